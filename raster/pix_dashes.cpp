// Dashed lines, rectangle clipping of segments, fills between a segment and
// a row or column, and the outlined rectangle.
#include <algorithm>
#include <cmath>

#include "raster/pix_area.h"
#include "raster/pix_combine.h"
#include "raster/pix_curves.h"
#include "raster/pix_line.h"
#include "raster/pix_polygon.h"

using namespace pix;

namespace {

// Calls draw(first, count) for the dashes of a run from p to end (exclusive).
template <class Draw>
void Dashes(int64_t p, int64_t end, int64_t on, int64_t off, Draw draw) {
  // Whole dashes are drawn while at least one pixel of the run follows them; the last dash, cut
  // short if need be, is left to the code below. A run from 0 to 7 with on = 3 and off = 2 draws 0
  // to 2, stops at p = 5 and then draws 5 and 6. The loop ends only if on + off is at least 1,
  // which the caller checks.
  while (p < end - on) {
    draw(p, on);
    p += on + off;
  }
  const int64_t last = std::min(on, end - p);
  if (last > 0) draw(p, last);
}

}  // namespace

// Cuts the segment to the bitmap, orders its ends and walks it as a one-dimensional run, stepping
// by the stride for a column and by 1 for a row. The pattern starts at the upper or left end of
// the cut segment, whichever way round the caller gave the points.
void PIX_StrokeDashedLine(PIX_IBitmap* dest, int x1, int y1, int x2, int y2, int pixelsOn, int pixelsOff,
                          RasterPixel colour, float alpha, int mode) {
  if (!dest) return;
  if (!PIX_ClipSegment(&x1, &y1, &x2, &y2, dest->PixelWidth(), dest->PixelHeight())) return;
  RasterPixel* base = dest->PixelData();
  if (!base) return;
  // A pattern that never moves on would never end.
  if (pixelsOn < 1 || int64_t(pixelsOn) + pixelsOff < 1) return;
  const int64_t stride = dest->RowStride();
  if (y1 > y2) std::swap(x1, x2), std::swap(y1, y2);
  alpha = ClampAlpha(alpha);
  // Alternate pixels of an opaque column are stored directly. The end stays excluded: y1 = 0 and
  // y2 = 5 write rows 0, 2 and 4.
  if (pixelsOn == 1 && pixelsOff == 1 && x1 == x2 && alpha == 1.0f && (mode & 0xFF) == Copy) {
    for (int64_t i = 0; i < (int64_t(y2) - y1 + 1) / 2 && y1 != y2; ++i) base[(y1 + 2 * i) * stride + x1] = colour;
    return;
  }
  const int w = WeightOf(alpha);
  if (x1 > x2) std::swap(x1, x2);
  if (w == 0) return;
  const bool vertical = x1 == x2;
  if (!vertical && y1 != y2) return;
  const int64_t step = vertical ? stride : 1;
  RasterPixel* line = base + int64_t(y1) * stride + x1;
  const int64_t from = vertical ? y1 : x1, to = vertical ? y2 : x2;
  WithSolidPut(mode, colour, w, true, [&](auto put) {
    Dashes(from, to, pixelsOn, pixelsOff, [&](int64_t first, int64_t n) {
      RasterPixel* p = line + (first - from) * step;
      for (int64_t i = 0; i < n; ++i, p += step) put(p, w);
    });
  });
}

// Moves the segment so that the rectangle starts at 0, 0, clips it against the width and height,
// and moves it back. Differences are taken in 64 bits and clamped, so extreme coordinates do not
// wrap. The coordinates are written back even when the result is false.
bool PIX_ClipSegmentToRect(int* x1, int* y1, int* x2, int* y2, int left, int top, int right, int bottom) {
  int ax = ClampToInt(int64_t(*x1) - left), ay = ClampToInt(int64_t(*y1) - top);
  int bx = ClampToInt(int64_t(*x2) - left), by = ClampToInt(int64_t(*y2) - top);
  const bool inside =
      PIX_ClipSegment(&ax, &ay, &bx, &by, ClampToInt(int64_t(right) - left), ClampToInt(int64_t(bottom) - top));
  *x1 = ClampToInt(int64_t(ax) + left), *y1 = ClampToInt(int64_t(ay) + top);
  *x2 = ClampToInt(int64_t(bx) + left), *y2 = ClampToInt(int64_t(by) + top);
  return inside;
}

bool PIX_ClipSegmentToRectF(float* x1, float* y1, float* x2, float* y2, float left, float top, float right,
                            float bottom) {
  if (!SaneCoord(left) || !SaneCoord(top) || !SaneCoord(right) || !SaneCoord(bottom)) return false;
  float ax = *x1 - left, ay = *y1 - top, bx = *x2 - left, by = *y2 - top;
  // The size is truncated to whole pixels: left = 0.5 and right = 10 give a width of 9.
  const bool inside = PIX_ClipSegmentF(&ax, &ay, &bx, &by, int(right - left), int(bottom - top));
  *x1 = ax + left, *y1 = ay + top, *x2 = bx + left, *y2 = by + top;
  return inside;
}

void PIX_SolidSegmentToY(PIX_IBitmap* dest, int x1, int y1, int x2, int y2, int fillY, RasterPixel colour, float alpha,
                         int mode) {
  if (x2 < x1) return;
  if (x1 == x2) {
    int64_t bottom = std::max(y2, fillY);
    if (bottom != fillY) --bottom;
    PIX_StrokeLine(dest, x2, std::min(y1, fillY), x2, int(bottom), colour, alpha, mode, false);
    return;
  }
  // An end above fillY gets the far edge fillY + 1, any other end gets fillY: with fillY = 10, y1
  // = 4 gives 11 and y1 = 12 gives 10.
  const int f1 = ClampToInt(y1 < fillY ? int64_t(fillY) + 1 : fillY), f2 = ClampToInt(y2 < fillY ? int64_t(fillY) + 1 : fillY);
  if ((y1 < fillY) == (y2 < fillY)) {
    const int xs[4] = {x1, x1, x2, x2}, ys[4] = {y1, f1, y2, f1};
    PIX_SolidConvexPolygon(dest, xs, ys, 4, colour, alpha, mode);
    return;
  }
  // The ends lie on different sides of fillY, so y1 and y2 differ and the division is defined.
  // From (0, 0) to (10, 20) with fillY = 5 the crossing is 10 * 5 / 20 = 2.5, cut to xm = 2. The
  // triangles are then (0, 0), (0, 6), (2, 6) and (2, 5), (10, 5), (10, 20).
  const int xm = ClampToInt(int64_t(x1) + int64_t(std::trunc(double(int64_t(x2) - x1) * (double(fillY) - y1) /
                                                         double(int64_t(y2) - y1))));
  const int ax[3] = {x1, x1, xm}, ay[3] = {y1, f1, f1};
  const int bx[3] = {xm, x2, x2}, by[3] = {f2, f2, y2};
  PIX_SolidConvexPolygon(dest, ax, ay, 3, colour, alpha, mode);
  PIX_SolidConvexPolygon(dest, bx, by, 3, colour, alpha, mode);
}

void PIX_SolidSegmentToX(PIX_IBitmap* dest, int x1, int y1, int x2, int y2, int fillX, RasterPixel colour, float alpha,
                         int mode) {
  if (y2 < y1) return;
  if (y1 == y2) {
    int64_t right = std::max(x2, fillX);
    if (right != fillX) --right;
    PIX_StrokeLine(dest, std::min(x1, fillX), y2, int(right), y2, colour, alpha, mode, false);
    return;
  }
  const int f1 = ClampToInt(x1 < fillX ? int64_t(fillX) + 1 : fillX), f2 = ClampToInt(x2 < fillX ? int64_t(fillX) + 1 : fillX);
  if ((x1 < fillX) == (x2 < fillX)) {
    // The far edge lies one row below y2, unlike the row-bound fill.
    const int below = ClampToInt(int64_t(y2) + 1);
    const int xs[4] = {x1, f1, x2, f1}, ys[4] = {y1, y1, below, below};
    PIX_SolidConvexPolygon(dest, xs, ys, 4, colour, alpha, mode);
    return;
  }
  const int ym = ClampToInt(int64_t(y1) + int64_t(std::trunc(double(int64_t(y2) - y1) * (double(fillX) - x1) /
                                                         double(int64_t(x2) - x1))));
  const int ax[3] = {x1, f1, f1}, ay[3] = {y1, y1, ym};
  const int bx[3] = {f2, f2, x2}, by[3] = {ym, y2, y2};
  PIX_SolidConvexPolygon(dest, ax, ay, 3, colour, alpha, mode);
  PIX_SolidConvexPolygon(dest, bx, by, 3, colour, alpha, mode);
}

void PIX_SolidOutlinedRect(PIX_IBitmap* dest, int x, int y, int w, int h, RasterPixel fillColour,
                           RasterPixel outlineColour, float alpha, int mode) {
  // Fill and outline share no pixel, so a translucent border is not combined twice. With x = 0 and
  // w = 4 the fill takes columns 1 to 3 and the outline's sides are columns 0 and 4.
  PIX_SolidRect(dest, ClampToInt(int64_t(x) + 1), ClampToInt(int64_t(y) + 1), ClampToInt(int64_t(w) - 1), ClampToInt(int64_t(h) - 1),
                fillColour, alpha, mode);
  PIX_StrokeRect(dest, x, y, w, h, outlineColour, alpha, mode);
}
