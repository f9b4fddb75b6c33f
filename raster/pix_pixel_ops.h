#pragma once
// Gradient fill, whole-bitmap and rectangle operations on single pixels,
// single-pixel access, and the blit's combine rule for one pixel with the
// mode chosen at run time.
#include "raster/pix_types.h"

// Channels (0..1) at the top-left pixel change by the d?dx values per pixel
// to the right and the d?dy values per row down; the alpha channel is the
// weight. Every resulting byte saturates at 0 and 255.
void PIX_GradientRect(PIX_IBitmap* dest, int x, int y, int w, int h, float r, float g, float b, float a, float drdx,
                      float dgdx, float dbdx, float dadx, float drdy, float dgdy, float dbdy, float dady, int mode);
void PIX_ClearBitmap(PIX_IBitmap* dest, RasterPixel value);
// Each pixel becomes (pixel & andMask) | orBits.
void PIX_AndOrRect(PIX_IBitmap* dest, int x, int y, int w, int h, RasterPixel andMask, RasterPixel orBits);
// Each byte becomes (byte x scale + add) clamped; add in byte units.
void PIX_ScaleAddRect(PIX_IBitmap* dest, int x, int y, int w, int h, float scaleR, float scaleG, float scaleB,
                      float scaleA, float addR, float addG, float addB, float addA);
// Calls visit(pixel, context) for every pixel of the rectangle, row by row.
void PIX_VisitRect(PIX_IBitmap* dest, int x, int y, int w, int h, void (*visit)(RasterPixel* pixel, void* context),
                   void* context);
// 0 outside the bitmap.
RasterPixel PIX_ReadPixel(PIX_IBitmap* dest, int x, int y);
// The colour's own A byte is the source A (PIX_SolidRect uses the weight instead).
void PIX_WritePixel(PIX_IBitmap* dest, int x, int y, RasterPixel colour, float alpha, int mode);
// A byte 0 where the pixel without its A byte equals key, 255 everywhere else.
void PIX_KeyColorToAlpha(PIX_IBitmap* dest, RasterPixel key);
// The blit's per-pixel rule (with or without BlendUseAlpha) for one pixel.
RasterPixel PIX_CombinePixelValue(RasterPixel dest, RasterPixel src, int mode, float alpha);
// The same in place with the source as channel values and the weight given
// directly (limited to 0..256); channels are taken as bytes.
void PIX_CombineIntoPixel(RasterPixel* dest, int r, int g, int b, int a, int weight, int mode);
// For channel values outside 0..255: every stored byte is clamped.
void PIX_CombineIntoPixelClamped(RasterPixel* dest, int r, int g, int b, int a, int weight, int mode);
