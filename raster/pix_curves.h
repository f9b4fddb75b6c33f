#pragma once
// Dashed lines, segment clipping to a rectangle, quadratic and cubic Bezier
// curves drawn as chains of fractional line segments, areas between a cubic
// curve and a row or column, and a filled rectangle with an outline.
#include "raster/pix_types.h"

// Horizontal and vertical lines only; the end point x2/y2 itself is not drawn.
// A pattern that never advances (pixelsOn < 1 or pixelsOn + pixelsOff < 1)
// draws nothing.
void PIX_StrokeDashedLine(PIX_IBitmap* dest, int x1, int y1, int x2, int y2, int pixelsOn, int pixelsOff,
                          RasterPixel colour, float alpha, int mode);
bool PIX_ClipSegmentToRect(int* x1, int* y1, int* x2, int* y2, int left, int top, int right, int bottom);
bool PIX_ClipSegmentToRectF(float* x1, float* y1, float* x2, float* y2, float left, float top, float right,
                            float bottom);

// tolerance: the rough length in pixels of one segment. A tolerance of 0 or
// less counts as 1, plus infinity gives one straight segment, NaN draws
// nothing; the segment count never exceeds 2^24.
void PIX_StrokeQuadCurve(PIX_IBitmap* dest, float xStart, float yStart, float xControl, float yControl, float xEnd,
                         float yEnd, RasterPixel colour, float alpha, int mode, bool antialias, float tolerance);
// y of the quadratic curve at x (the curve's x must grow with t); *tOut receives t.
float PIX_SolveQuadCurveX(double* tOut, float x0, float x1, float x2, float y0, float y1, float y2, float x);
void PIX_StrokeCubicCurve(PIX_IBitmap* dest, float x0, float y0, float x1, float y1, float x2, float y2, float x3,
                          float y3, RasterPixel colour, float alpha, int mode, bool antialias, float tolerance);

// A cubic curve ready to draw: polynomial coefficients, the end points and
// parameter range cut to the bitmap's width, and the number of segments.
struct CubicCurve {
  double ax, bx, cx, x0, ay, by, cy, y0;
  float xLow, yLow, xHigh, yHigh;
  double tLow, tHigh;
  double X(double t) const { return ((ax * t + bx) * t + cx) * t + x0; }
  double Y(double t) const { return ((ay * t + by) * t + cy) * t + y0; }
};
// Orders the curve by x (or y) and returns the segment count, 0 = nothing to draw.
int PIX_PrepareCubicCurve(PIX_IBitmap* dest, bool orderByX, float x0, float y0, float x1, float y1, float x2, float y2,
                          float x3, float y3, float tolerance, CubicCurve* out);
// y of the cubic curve at x by bisection; every output may be null.
float PIX_SolveCubicCurveX(float* xHighOut, float* slopeOut, double* tLowOut, double* tHighOut, float x0, float x1,
                           float x2, float x3, float y0, float y1, float y2, float y3, float x);

// Fills between the curve and row fillY (column fillX).
void PIX_SolidCubicCurveToY(PIX_IBitmap* dest, float x0, float y0, float x1, float y1, float x2, float y2, float x3,
                            float y3, int fillY, RasterPixel colour, int mode, float alpha, float tolerance);
void PIX_SolidCubicCurveToX(PIX_IBitmap* dest, float x0, float y0, float x1, float y1, float x2, float y2, float x3,
                            float y3, int fillX, RasterPixel colour, int mode, float alpha, float tolerance);
// Fills between a segment and row fillY (column fillX) with convex polygons.
void PIX_SolidSegmentToY(PIX_IBitmap* dest, int x1, int y1, int x2, int y2, int fillY, RasterPixel colour, float alpha,
                         int mode);
void PIX_SolidSegmentToX(PIX_IBitmap* dest, int x1, int y1, int x2, int y2, int fillX, RasterPixel colour, float alpha,
                         int mode);

// The fill covers exactly the inside of the outline (which covers w + 1 x h + 1).
void PIX_SolidOutlinedRect(PIX_IBitmap* dest, int x, int y, int w, int h, RasterPixel fillColour,
                           RasterPixel outlineColour, float alpha, int mode);
