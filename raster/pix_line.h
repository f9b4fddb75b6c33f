#pragma once
// One-pixel lines: integer end points (plain or antialiased), the rectangle
// outline, and antialiased lines between fractional end points.
#include "raster/pix_types.h"

// End points inclusive; only the mode's low byte is read.
void PIX_StrokeLine(PIX_IBitmap* dest, int x1, int y1, int x2, int y2, RasterPixel colour, float alpha, int mode,
                    bool antialias);
// Moves the end points onto the part inside 0..width-1 x 0..height-1; false
// when nothing is inside. The points are written back in both cases.
bool PIX_ClipSegment(int* x1, int* y1, int* x2, int* y2, int width, int height);
// Four plain lines covering (w + 1) x (h + 1) pixels.
void PIX_StrokeRect(PIX_IBitmap* dest, int x, int y, int w, int h, RasterPixel colour, float alpha, int mode);

// Antialiased: an 8-bit two-pixel coverage split walked from the line's exact
// position; otherwise the truncated end points go to PIX_StrokeLine.
// Coordinates that are not finite or lie far outside the int range draw nothing.
void PIX_StrokeLineF(PIX_IBitmap* dest, float x1, float y1, float x2, float y2, RasterPixel colour, float alpha,
                     int mode, bool antialias);
// Clips into x < width - 1, y < height - 1 (clipped points land on width - 2
// and height - 2); false when the segment misses or is not resolved in 33 steps.
bool PIX_ClipSegmentF(float* x1, float* y1, float* x2, float* y2, int width, int height);
