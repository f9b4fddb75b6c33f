#pragma once
// Filled circles, circle outlines, arcs and rounded-rectangle outlines, all
// drawn by one rasterizer that walks an octant and mirrors it.
#include "raster/pix_types.h"

// Centres and radii are in pixels (pixel centres at whole numbers). A
// negative radius, or a coordinate that is not finite or lies far outside
// the int range, draws nothing.
void PIX_SolidCircle(PIX_IBitmap* dest, float cx, float cy, float r, RasterPixel colour, float alpha, int mode,
                     bool antialias);
// Radii 1.5, 2, 2.5, 3, 3.5 and 4 are drawn from fixed coverage masks.
void PIX_StrokeCircle(PIX_IBitmap* dest, float cx, float cy, float r, RasterPixel colour, float alpha, int mode,
                      bool antialias);
// Angles in radians clockwise from straight up; the arc runs from the smaller
// to the larger angle.
void PIX_StrokeArc(PIX_IBitmap* dest, float cx, float cy, float r, float angle1, float angle2, RasterPixel colour,
                   float alpha, int mode, bool antialias);
// Radii below 2 (after limiting to half the width and height) draw a plain
// rectangle outline.
void PIX_StrokeRoundRect(PIX_IBitmap* dest, float x, float y, float w, float h, int radius, RasterPixel colour,
                         float alpha, int mode, bool antialias);
// The common rasterizer; ia is the weight 0..256. With clipNeeded no pixel
// outside clip is touched; without it the caller guarantees the circle and a
// margin of 2 pixels lie inside the bitmap.
void PIX_RasterizeCircle(PIX_IBitmap* dest, RasterPixel colour, int ia, bool antialias, bool filled, int mode, float cx,
                         float cy, float r, const RasterRect* clip, bool clipNeeded);
