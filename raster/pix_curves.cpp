// Quadratic and cubic Bezier curves as chains of fractional line segments,
// and the areas between a cubic curve and a row or column.
#include "raster/pix_curves.h"

#include <algorithm>
#include <cmath>

#include "raster/pix_combine.h"
#include "raster/pix_line.h"

using namespace pix;

namespace {

bool Sane(std::initializer_list<float> values) {
  for (float v : values)
    if (!SaneCoord(v)) return false;
  return true;
}

// The most segments a curve gets. It only guards against runaway loops: no
// curve whose control points lie inside the largest bitmap reaches it at a
// tolerance of 0.01, so ordinary curves keep their full count.
constexpr int64_t kMaxSegments = int64_t(1) << 24;

// Segments of a curve part of the given length. A tolerance of 0 or less
// counts as 1; an infinite one gives a single straight segment. The caller
// has already refused a NaN tolerance.
int64_t SegmentCount(double length, float tolerance) {
  // The tolerance acts as a segment length: 50 pixels at a tolerance of 2 give 25 segments.
  const double n = length / (tolerance > 0 ? double(tolerance) : 1.0);
  if (!(n >= 1.0)) return 1;
  // Compared as a double first, because a tiny tolerance can give a quotient that int64_t cannot
  // hold.
  return n < double(kMaxSegments) ? int64_t(n) : kMaxSegments;
}

double Distance(double ax, double ay, double bx, double by) { return std::hypot(bx - ax, by - ay); }

// The polynomial form of a cubic curve through its four control points.
void SetCoefficients(CubicCurve* c, float x0, float y0, float x1, float y1, float x2, float y2, float x3, float y3) {
  // The order matters, since bx uses cx and ax uses both. Together with x0 they add up to x3, the
  // point at t = 1.
  c->cx = 3.0 * (double(x1) - x0), c->bx = 3.0 * (double(x2) - x1) - c->cx, c->ax = double(x3) - x0 - c->cx - c->bx;
  c->cy = 3.0 * (double(y1) - y0), c->by = 3.0 * (double(y2) - y1) - c->cy, c->ay = double(y3) - y0 - c->cy - c->by;
  c->x0 = x0, c->y0 = y0;
}

// Clamps first, because casting a double outside the int range is undefined.
int Trunc(double v) { return int(std::clamp(v, -2147483648.0, 2147483647.0)); }

}  // namespace

// Finds where the curve crosses column x. It needs x0 <= x2; an x at or beyond either end gives
// that end.
float PIX_SolveQuadCurveX(double* tOut, float x0, float x1, float x2, float y0, float y1, float y2, float x) {
  double t;
  double y;
  if (x <= x0) {
    t = 0, y = y0;
  } else if (x2 <= x) {
    t = 1, y = y2;
  } else {
    const double A = double(x2) - 2.0 * x1 + x0;
    if (A != 0) {
      const double B = 2.0 * (double(x1) - x0);
      // Here x0 < x < x2, so the curve rises through x exactly once, and the root with the
      // positive square root is that crossing for either sign of A. With x0 = x1 = 0, x2 = 4 and x
      // = 1, A is 4 and B is 0, so t = 4 / 8 = 0.5.
      t = (std::sqrt(B * B - 4 * A * (double(x0) - x)) - B) / (2 * A);
      y = y0 * (1 - t) * (1 - t) + 2 * y1 * (1 - t) * t + y2 * t * t;
    } else if (x0 != x2) {
      // x is linear in t here, but y is still the quadratic: taking the
      // chord's y instead would start a clipped curve off the curve.
      t = (double(x) - x0) / (double(x2) - x0);
      y = y0 * (1 - t) * (1 - t) + 2 * y1 * (1 - t) * t + y2 * t * t;
    } else {
      t = 0, y = y0;
    }
  }
  if (tOut) *tOut = t;
  return float(y);
}

void PIX_StrokeQuadCurve(PIX_IBitmap* dest, float xStart, float yStart, float xControl, float yControl, float xEnd,
                         float yEnd, RasterPixel colour, float alpha, int mode, bool antialias, float tolerance) {
  if (!dest || std::isnan(tolerance)) return;
  if (!Sane({xStart, yStart, xControl, yControl, xEnd, yEnd})) return;
  const int W = dest->PixelWidth();
  // The solver needs rising ends, so a curve given right to left is turned round; its single
  // control point stays the same.
  const bool startFirst = xStart <= xEnd;
  const float p0x = startFirst ? xStart : xEnd, p0y = startFirst ? yStart : yEnd;
  const float p2x = startFirst ? xEnd : xStart, p2y = startFirst ? yEnd : yStart;
  const float p1x = xControl, p1y = yControl;
  double t0 = 0, t1 = 1;
  float sx = p0x, sy = p0y, ex = p2x, ey = p2y;
  if (p0x < 0) sx = 0, sy = PIX_SolveQuadCurveX(&t0, p0x, p1x, p2x, p0y, p1y, p2y, 0);
  if (p2x >= W) ex = float(W - 1), ey = PIX_SolveQuadCurveX(&t1, p0x, p1x, p2x, p0y, p1y, p2y, float(W - 1));
  // This catches a curve wholly beside the bitmap: on the left sx is 0 and ex is negative, on the
  // right sx is at least W and ex is W - 1.
  if (sx > ex || !std::isfinite(t0) || !std::isfinite(t1)) return;
  // The control polygon is never shorter than the curve, so it serves as a cheap upper bound for
  // the length.
  const double length = Distance(p2x, p2y, p1x, p1y) + Distance(p1x, p1y, p0x, p0y);
  const int64_t n = SegmentCount(length * (t1 - t0), tolerance);
  float px = sx, py = sy;
  double t = t0;
  for (int64_t i = 1; i < n; ++i) {
    t += (t1 - t0) / double(n);
    const double u = 1 - t;
    const float nx = float(u * u * p0x + 2 * u * t * p1x + t * t * p2x);
    const float ny = float(u * u * p0y + 2 * u * t * p1y + t * t * p2y);
    PIX_StrokeLineF(dest, px, py, nx, ny, colour, alpha, mode, antialias);
    px = nx, py = ny;
  }
  // The last segment goes to the stored end, not to a computed point, so rounding built up in t
  // cannot leave a gap.
  PIX_StrokeLineF(dest, px, py, ex, ey, colour, alpha, mode, antialias);
}

// Bisects t eight times, down to a step of 1/256, then interpolates linearly within it. It needs
// x0 <= x3. For x below x0, or at or above x3, it returns that end's y and leaves tLowOut and
// tHighOut unwritten, so callers set them beforehand.
float PIX_SolveCubicCurveX(float* xHighOut, float* slopeOut, double* tLowOut, double* tHighOut, float x0, float x1,
                           float x2, float x3, float y0, float y1, float y2, float y3, float x) {
  if (x0 > x || x3 <= x) {
    if (xHighOut) *xHighOut = x0 > x ? x0 : x3;
    if (slopeOut) *slopeOut = 0;
    return x0 > x ? y0 : y3;
  }
  CubicCurve c;
  SetCoefficients(&c, x0, y0, x1, y1, x2, y2, x3, y3);
  double tLow = 0, tHigh = 1;
  for (int i = 0; i < 8; ++i) {
    const double tm = (tLow + tHigh) / 2, xm = c.X(tm);
    if (xm < x) {
      tLow = tm;
    } else if (xm > x) {
      tHigh = tm;
    } else {
      // An exact hit still needs two different parameters for the slope. As x - xl is then 0, the
      // result is Y(tm) itself.
      tLow = tm, tHigh = std::min(1.0, tm + 1.0 / 256);
      break;
    }
  }
  const double xl = c.X(tLow), xh = c.X(tHigh);
  const double slope = xh != xl ? (c.Y(tHigh) - c.Y(tLow)) / (xh - xl) : 0.0;
  if (xHighOut) *xHighOut = float(xh);
  if (slopeOut) *slopeOut = float(slope);
  if (tLowOut) *tLowOut = tLow;
  if (tHighOut) *tHighOut = tHigh;
  return float(c.Y(tLow) + (double(x) - xl) * slope);
}

int PIX_PrepareCubicCurve(PIX_IBitmap* dest, bool orderByX, float x0, float y0, float x1, float y1, float x2, float y2,
                          float x3, float y3, float tolerance, CubicCurve* c) {
  if (!dest || !c || std::isnan(tolerance)) return 0;
  if (!Sane({x0, y0, x1, y1, x2, y2, x3, y3})) return 0;
  const float W = float(dest->PixelWidth());
  // Reversing all four points keeps the same curve and only changes its direction.
  if (orderByX ? x0 > x3 : y0 > y3) std::swap(x0, x3), std::swap(y0, y3), std::swap(x1, x2), std::swap(y1, y2);
  SetCoefficients(c, x0, y0, x1, y1, x2, y2, x3, y3);
  c->xLow = x0, c->yLow = y0, c->xHigh = x3, c->yHigh = y3;
  c->tLow = 0, c->tHigh = 1;
  if (c->xLow < 0) {
    double lo = 0, hi = 0;
    c->yLow = PIX_SolveCubicCurveX(nullptr, nullptr, &lo, &hi, x0, x1, x2, x3, y0, y1, y2, y3, 0);
    // tLow takes the solver's upper parameter and tHigh below takes the lower one, so both lean
    // inwards, while the low and high points hold the cut itself.
    c->xLow = 0, c->tLow = hi;
  }
  if (c->xHigh > W) {
    double lo = 1, hi = 1;
    c->yHigh = PIX_SolveCubicCurveX(nullptr, nullptr, &lo, &hi, x0, x1, x2, x3, y0, y1, y2, y3, W);
    c->xHigh = W, c->tHigh = lo;
  }
  if (orderByX ? c->xHigh < c->xLow : c->yHigh < c->yLow) return 0;
  const double length = Distance(x3, y3, x2, y2) + Distance(x2, y2, x1, y1) + Distance(x1, y1, x0, y0);
  return int(SegmentCount((c->tHigh - c->tLow) * length, tolerance));
}

void PIX_StrokeCubicCurve(PIX_IBitmap* dest, float x0, float y0, float x1, float y1, float x2, float y2, float x3,
                          float y3, RasterPixel colour, float alpha, int mode, bool antialias, float tolerance) {
  CubicCurve c;
  const int n = PIX_PrepareCubicCurve(dest, true, x0, y0, x1, y1, x2, y2, x3, y3, tolerance, &c);
  if (n == 0) return;
  float px = c.xLow, py = c.yLow;
  double t = c.tLow;
  // The loop stops after n - 2 steps and the last segment covers the rest. With n = 10 that is
  // eight steps and then the final two tenths; n = 1 or 2 draws one straight line.
  for (int k = 1; k <= n - 2; ++k) {
    t += (c.tHigh - c.tLow) / n;
    const float nx = float(c.X(t)), ny = float(c.Y(t));
    PIX_StrokeLineF(dest, px, py, nx, ny, colour, alpha, mode, antialias);
    px = nx, py = ny;
  }
  PIX_StrokeLineF(dest, px, py, c.xHigh, c.yHigh, colour, alpha, mode, antialias);
}

void PIX_SolidCubicCurveToY(PIX_IBitmap* dest, float x0, float y0, float x1, float y1, float x2, float y2, float x3,
                            float y3, int fillY, RasterPixel colour, int mode, float alpha, float tolerance) {
  CubicCurve c;
  const int n = PIX_PrepareCubicCurve(dest, true, x0, y0, x1, y1, x2, y2, x3, y3, tolerance, &c);
  if (n == 0 || !SaneCoord(c.yLow) || !SaneCoord(c.yHigh)) return;
  int xPrev = Trunc(c.xLow), yPrev = Trunc(c.yLow + 0.5);
  double t = c.tLow;
  for (int k = 1; k <= n - 2; ++k) {
    t += (c.tHigh - c.tLow) / n;
    const int xi = Trunc(c.X(t));
    if (xi < xPrev) continue;  // points that do not advance in x are skipped
    const int yi = Trunc(double(float(c.Y(t))) + 0.5);
    PIX_SolidSegmentToY(dest, xPrev, yPrev, xi, yi, fillY, colour, alpha, mode);
    // The next strip starts one column on, so that strips share no column and none is combined
    // twice: 4 to 7 is followed by a strip from 8.
    xPrev = xi + 1, yPrev = yi;
  }
  // The area ends one column before xHigh, so a curve cut at W = 100 stops at column 99.
  const int xEnd = Trunc(double(c.xHigh) - 1.0);
  if (xPrev <= xEnd) PIX_SolidSegmentToY(dest, xPrev, yPrev, xEnd, Trunc(double(c.yHigh) + 0.5), fillY, colour, alpha, mode);
}

// The same walk with x and y exchanged: the ends are ordered by y, each strip is a run of rows,
// and a point whose row goes back is skipped.
void PIX_SolidCubicCurveToX(PIX_IBitmap* dest, float x0, float y0, float x1, float y1, float x2, float y2, float x3,
                            float y3, int fillX, RasterPixel colour, int mode, float alpha, float tolerance) {
  CubicCurve c;
  const int n = PIX_PrepareCubicCurve(dest, false, x0, y0, x1, y1, x2, y2, x3, y3, tolerance, &c);
  if (n == 0 || !SaneCoord(c.yLow) || !SaneCoord(c.yHigh)) return;
  int yPrev = Trunc(c.yLow), xPrev = Trunc(double(c.xLow) + 0.5);
  double t = c.tLow;
  for (int k = 1; k <= n - 2; ++k) {
    t += (c.tHigh - c.tLow) / n;
    const int yi = Trunc(c.Y(t));
    if (yi < yPrev) continue;
    const int xi = Trunc(double(float(c.X(t))) + 0.5);
    PIX_SolidSegmentToX(dest, xPrev, yPrev, xi, yi, fillX, colour, alpha, mode);
    yPrev = yi + 1, xPrev = xi;
  }
  const int yEnd = Trunc(double(c.yHigh) - 1.0);
  if (yPrev <= yEnd) PIX_SolidSegmentToX(dest, xPrev, yPrev, Trunc(double(c.xHigh) + 0.5), yEnd, fillX, colour, alpha, mode);
}
