#pragma once
// Blits in which every destination pixel maps to its own source position:
// an affine walk with a bending term (warped), the same with a changing
// alpha (fade), a rotation, and meshes of warped cells. The mode word reads
// as for the scaled blit (blend mode, BlendUseAlpha, filter bits).
#include "raster/pix_types.h"

// Destination pixel (i, j) samples s = srcX + i (dsdx + j dsdxdy) + j dsdy,
// t = srcY + i (dtdx + j dtdxdy) + j dtdy. With clipToSource only the source
// rectangle is read, otherwise the whole source.
void PIX_DrawBitmapWarped(PIX_IBitmap* dest, PIX_IBitmap* src, int dx, int dy, int dw, int dh, float srcX, float srcY,
                          float srcW, float srcH, double dsdx, double dtdx, double dsdy, double dtdy, double dsdxdy,
                          double dtdxdy, bool clipToSource, float alpha, int mode);
// The weight of pixel (i, j) is alpha + i (dadx + j dadxdy) + j dady (1.0 = full);
// it may leave 0..1, and each byte then saturates.
void PIX_DrawBitmapWarpedFade(PIX_IBitmap* dest, PIX_IBitmap* src, int dx, int dy, int dw, int dh, float srcX,
                              float srcY, float srcW, float srcH, double dsdx, double dtdx, double dsdy, double dtdy,
                              double dsdxdy, double dtdxdy, bool clipToSource, float alpha, int mode, double dadx,
                              double dady, double dadxdy);
// Turns the source rectangle by angle (radians) about its centre plus the offsets.
void PIX_DrawBitmapRotated(PIX_IBitmap* dest, PIX_IBitmap* src, int dx, int dy, int dw, int dh, float srcX, float srcY,
                           float srcW, float srcH, float angle, bool clipToSource, float alpha, int mode,
                           float centreOffsetX, float centreOffsetY);
// points: gridH rows of gridW (x, y) source positions; each grid cell is one
// warped blit onto its share of the destination rectangle.
void PIX_DrawBitmapMesh(PIX_IBitmap* dest, PIX_IBitmap* src, int dx, int dy, int dw, int dh, const float* points,
                        int gridW, int gridH, float alpha, int mode);
void PIX_DrawBitmapMeshD(PIX_IBitmap* dest, PIX_IBitmap* src, int dx, int dy, int dw, int dh, const double* points,
                         int gridW, int gridH, float alpha, int mode);
// points: (x, y, alpha) triples.
void PIX_DrawBitmapMeshFade(PIX_IBitmap* dest, PIX_IBitmap* src, int dx, int dy, int dw, int dh, const double* points,
                            int gridW, int gridH, int mode);
// Second entries of the three mesh blits, with the same arguments.
void PIX_DrawBitmapMeshEntry(PIX_IBitmap* dest, PIX_IBitmap* src, int dx, int dy, int dw, int dh, const float* points,
                             int gridW, int gridH, float alpha, int mode);
void PIX_DrawBitmapMeshDEntry(PIX_IBitmap* dest, PIX_IBitmap* src, int dx, int dy, int dw, int dh,
                              const double* points, int gridW, int gridH, float alpha, int mode);
void PIX_DrawBitmapMeshFadeEntry(PIX_IBitmap* dest, PIX_IBitmap* src, int dx, int dy, int dw, int dh,
                                 const double* points, int gridW, int gridH, int mode);
