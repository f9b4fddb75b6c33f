// Circles, arcs and rounded rectangles: one octant walk (antialiased or
// midpoint) mirrored into all eight, writing pixels, column runs and row runs.
#include "raster/pix_circle.h"

#include <algorithm>
#include <cmath>

#include "raster/pix_area.h"
#include "raster/pix_circle_masks.h"
#include "raster/pix_combine.h"
#include "raster/pix_line.h"

using namespace pix;

namespace {

constexpr float kTwoPi = 6.2831855f;
constexpr float kHalfPi = 1.5707964f;
constexpr float kPi = 3.1415927f;

// Writes single pixels, column runs and row runs (ends inclusive) through op,
// skipping whatever lies outside the clip when clipping is needed.
template <class Op>
struct Plotter {
  RasterPixel* base;
  int64_t stride;
  RasterRect clip;
  bool clipNeeded;
  Op op;

  void Pixel(int x, int y, int w) {
    if (clipNeeded && (x < clip.left || x >= clip.right || y < clip.top || y >= clip.bottom)) return;
    op(base + int64_t(y) * stride + x, w);
  }
  // Ends that cross, whether passed in that way or cut so by the clip, make an empty loop. Axes at
  // radius 0 and FillStep on the diagonal count on this.
  void Column(int x, int ya, int yb, int w) {
    if (clipNeeded) {
      if (x < clip.left || x >= clip.right) return;
      ya = std::max(ya, clip.top), yb = std::min(yb, clip.bottom - 1);
    }
    for (int y = ya; y <= yb; ++y) op(base + int64_t(y) * stride + x, w);
  }
  void Row(int y, int xa, int xb, int w) {
    if (clipNeeded) {
      if (y < clip.top || y >= clip.bottom) return;
      xa = std::max(xa, clip.left), xb = std::min(xb, clip.right - 1);
    }
    RasterPixel* row = base + int64_t(y) * stride;
    for (int x = xa; x <= xb; ++x) op(row + x, w);
  }
};

// The centre cross at radius r: filled, the columns above and below the
// centre and the whole middle row; outlined, the four pixels on the axes.
template <class P>
void Axes(P& p, int icx, int icy, int r, int w, bool filled) {
  if (filled) {
    p.Column(icx, icy - r, icy - 1, w);
    p.Column(icx, icy + 1, icy + r, w);
    p.Row(icy, icx - r, icx + r, w);
  } else {
    p.Pixel(icx, icy - r, w);
    p.Pixel(icx + r, icy, w);
    p.Pixel(icx, icy + r, w);
    p.Pixel(icx - r, icy, w);
  }
}

// The inside at step a of the octant walk whose edge lies at b: the columns
// a left and right of the centre and the rows a above and below it, each
// from the edge to the diagonal.
template <class P>
void FillStep(P& p, int icx, int icy, int a, int b, int w) {
  // Columns stop one short of the diagonal and rows include it, so no pixel is combined twice.
  // With a = 1 and b = 3 the columns cover distances 2 to 3 and the rows 1 to 3. With a = b only
  // the four diagonal pixels remain, and with b = a - 1 nothing does.
  for (int x : {icx - a, icx + a}) {
    p.Column(x, icy - b, icy - a - 1, w);
    p.Column(x, icy + a + 1, icy + b, w);
  }
  for (int y : {icy - a, icy + a}) {
    p.Row(y, icx - b, icx - a, w);
    p.Row(y, icx + a, icx + b, w);
  }
}

// For each offset i the exact edge distance D is split between two pixels: the next one outward
// gets the fraction of D as its weight, the one at the whole part gets the rest. With r = 5, i = 1
// and ia = 256, D is 4.899, so the pixel at 5 gets 230 and, outlined, the pixel at 4 gets 26.
// Filled, everything up to 4 gets the full ia.
template <class P>
void WalkAntialiased(P& p, float cx, float cy, float r, int ia, bool filled) {
  const int icx = int(cx + 0.5f), icy = int(cy + 0.5f), ir = int(r);
  const int wr = int((double(r) - std::floor(double(r))) * ia);
  p.Pixel(icx, icy - ir - 1, wr);
  p.Pixel(icx, icy + ir + 1, wr);
  p.Pixel(icx - ir - 1, icy, wr);
  p.Pixel(icx + ir + 1, icy, wr);
  Axes(p, icx, icy, ir, filled ? ia : ia - wr, filled);
  const float rr = r * r;
  for (int i = 1;; ++i) {
    const double radicand = double(rr) - double(i) * double(i);
    if (radicand < 0) break;
    const double D = std::sqrt(radicand);
    const int cnt = int(D + 0.5);
    if (i > cnt) break;
    const int iD = int(D), wD = int((D - std::floor(D)) * ia);
    p.Pixel(icx - i, icy - iD - 1, wD);
    p.Pixel(icx - i, icy + iD + 1, wD);
    p.Pixel(icx + i, icy - iD - 1, wD);
    p.Pixel(icx + i, icy + iD + 1, wD);
    // On the diagonal both sets can name the same pixels. With r = 7 and i = 5, D is 4.899, iD is
    // 4 and cnt is 5, so the four pixels above already lie at offset 5 on both axes.
    if (i != cnt) {
      p.Pixel(icx - iD - 1, icy - i, wD);
      p.Pixel(icx + iD + 1, icy - i, wD);
      p.Pixel(icx - iD - 1, icy + i, wD);
      p.Pixel(icx + iD + 1, icy + i, wD);
    }
    if (filled) {
      FillStep(p, icx, icy, i, iD, ia);
    } else {
      const int w = ia - wD;
      p.Pixel(icx - iD, icy - i, w);
      p.Pixel(icx + iD, icy - i, w);
      p.Pixel(icx - i, icy + iD, w);
      p.Pixel(icx + i, icy + iD, w);
      if (i != cnt) {
        p.Pixel(icx - i, icy - iD, w);
        p.Pixel(icx + i, icy - iD, w);
        p.Pixel(icx - iD, icy + i, w);
        p.Pixel(icx + iD, icy + i, w);
      }
    }
  }
}

// Midpoint circle.
template <class P>
void WalkPlain(P& p, float cx, float cy, float r, int ia, bool filled) {
  const int icx = int(cx + 0.5f), icy = int(cy + 0.5f), R = int(r + 0.5f);
  Axes(p, icx, icy, R, ia, filled);
  if (R < 2) return;
  // The sign of err decides when the edge moves in: negative keeps y, otherwise y drops before the
  // pixel is placed. R = 4 starts at err = -4 and visits (1, 4), (2, 4) and (3, 3), while err goes
  // to -1, 4 and 5.
  int x = 1, y = R, err = -R;
  while (x < y) {
    int d;
    if (err >= 0) {
      --y;
      d = x - y;
    } else {
      d = x;
    }
    if (filled) {
      FillStep(p, icx, icy, x, y, ia);
    } else {
      p.Pixel(icx - x, icy - y, ia);
      p.Pixel(icx + x, icy - y, ia);
      p.Pixel(icx - x, icy + y, ia);
      p.Pixel(icx + x, icy + y, ia);
      if (x != y) {
        p.Pixel(icx - y, icy - x, ia);
        p.Pixel(icx + y, icy - x, ia);
        p.Pixel(icx - y, icy + x, ia);
        p.Pixel(icx + y, icy + x, ia);
      }
    }
    err += 2 * d + 1;
    ++x;
  }
}

bool Sane(float a, float b, float c) { return SaneCoord(a) && SaneCoord(b) && SaneCoord(c); }

// The checks shared by the filled and outlined circle; false when nothing is drawn.
bool CircleVisible(PIX_IBitmap* dest, float cx, float cy, float r, RasterRect* clip, bool* clipNeeded) {
  const int W = dest->PixelWidth(), H = dest->PixelHeight();
  if (r < 0 || W <= 0 || H <= 0) return false;
  const int64_t icx = int64_t(cx), icy = int64_t(cy), ir = int64_t(r);
  // The slack of 2 leaves room for centre rounding and for the antialiased pixel one beyond the
  // radius. With W = 100 and r = 5, a centre at x = 110 is rejected because 105 > 102.
  if (icx + ir < -2 || icy + ir < -2 || icx - ir > W + 2 || icy - ir > H + 2) return false;
  *clip = {0, 0, W, H};
  *clipNeeded = !(cx - r - 2 >= 0 && cy - r - 2 >= 0 && W > cx + r + 2 && H > cy + r + 2);
  return true;
}

float MirrorY(PIX_IBitmap* dest, float y) { return float(dest->PixelHeight() - 1) - y; }

}  // namespace

// Takes cy in memory rows, so for a bottom-up bitmap the caller mirrors it first. Weight, clip and
// mode are settled before the walk starts, and the walk is compiled separately for each put
// operation, so no mode test runs per pixel.
void PIX_RasterizeCircle(PIX_IBitmap* dest, RasterPixel colour, int ia, bool antialias, bool filled, int mode, float cx,
                         float cy, float r, const RasterRect* clip, bool clipNeeded) {
  // Without the flag no clip is read, so it may be null; with the flag there
  // is no rectangle to cut to and nothing is drawn.
  if (!dest || (!clip && clipNeeded) || ia <= 0 || (mode & 0xFF) > HsvAdjust || !Sane(cx, cy, r)) return;
  ia = std::min(ia, 256);
  RasterPixel* base = dest->PixelData();
  if (!base) return;
  // Never write outside the bitmap, whatever the caller's clip says.
  const int W = dest->PixelWidth(), H = dest->PixelHeight();
  RasterRect c = clip ? *clip : RasterRect{0, 0, W, H};
  if (!clipNeeded && !(cx - r - 2 >= 0 && cy - r - 2 >= 0 && W > cx + r + 2 && H > cy + r + 2)) {
    clipNeeded = true;
    c = {0, 0, W, H};
  }
  // A clip that misses the bitmap comes out with left >= right or top >= bottom, and the plotter
  // then drops every pixel and run.
  if (clipNeeded) {
    c.left = std::max(c.left, 0), c.top = std::max(c.top, 0);
    c.right = std::min(c.right, W), c.bottom = std::min(c.bottom, H);
  }
  const int64_t stride = dest->RowStride();
  // The midpoint walk draws every pixel at the full weight.
  WithSolidPut(mode, colour, ia, !antialias, [&](auto op) {
    Plotter<decltype(op)> p{base, stride, c, clipNeeded, op};
    if (antialias)
      WalkAntialiased(p, cx, cy, r, ia, filled);
    else
      WalkPlain(p, cx, cy, r, ia, filled);
  });
}

void PIX_SolidCircle(PIX_IBitmap* dest, float cx, float cy, float r, RasterPixel colour, float alpha, int mode,
                     bool antialias) {
  if (!dest || !Sane(cx, cy, r)) return;
  if (dest->IsBottomUp()) cy = MirrorY(dest, cy);
  const int ia = WeightOf(alpha);
  if (ia == 0) return;
  RasterRect clip;
  bool clipNeeded;
  if (!CircleVisible(dest, cx, cy, r, &clip, &clipNeeded)) return;
  PIX_RasterizeCircle(dest, colour, ia, antialias, true, mode, cx, cy, r, &clip, clipNeeded);
}

void PIX_StrokeCircle(PIX_IBitmap* dest, float cx, float cy, float r, RasterPixel colour, float alpha, int mode,
                      bool antialias) {
  if (!dest || !Sane(cx, cy, r)) return;
  RasterRect clip;
  bool clipNeeded;
  if (!CircleVisible(dest, cx, cy, r, &clip, &clipNeeded)) return;
  // Only an exact radius match takes the mask, which is passed the caller's own cy and alpha,
  // before any mirroring. With cx = 10 and r = 2 its 5 columns run from 8 to 12.
  if (const CircleMask* m = FindCircleMask(r)) {
    PIX_DrawCoverageMask(dest, int(cx - r), int(cy - r), colour, antialias ? m->antialiased : m->plain, m->side, m->side,
                         alpha, mode);
    return;
  }
  // clipNeeded was worked out from the unmirrored cy; PIX_RasterizeCircle repeats the test with
  // the mirrored one.
  if (dest->IsBottomUp()) cy = MirrorY(dest, cy);
  const int ia = WeightOf(alpha);
  if (ia == 0) return;
  PIX_RasterizeCircle(dest, colour, ia, antialias, false, mode, cx, cy, r, &clip, clipNeeded);
}

// Cuts the angle range at quarter turns and walks the whole outline once per piece, clipped to the
// box between the piece's end pixels. Within a quarter turn the circle moves only one way in x and
// one way in y, so the box picks out that part of the outline.
void PIX_StrokeArc(PIX_IBitmap* dest, float cx, float cy, float r, float angle1, float angle2, RasterPixel colour,
                   float alpha, int mode, bool antialias) {
  if (!dest || !Sane(cx, cy, r) || !SaneCoord(angle1) || !SaneCoord(angle2)) return;
  const float callerCy = cy;
  if (dest->IsBottomUp()) {
    cy = MirrorY(dest, cy);
    // Turning the rows over leaves right (pi / 2) in place and swaps up (0) with down (pi). It
    // also reverses the order of the angles, so lo and hi must be picked afterwards.
    angle1 = kPi - angle1;
    angle2 = kPi - angle2;
  }
  float lo = std::min(angle1, angle2), hi = std::max(angle1, angle2);
  if (hi - lo >= kTwoPi) {
    // PIX_StrokeCircle mirrors cy itself, so it needs the caller's value; the mirrored one would
    // be turned back.
    PIX_StrokeCircle(dest, cx, callerCy, r, colour, alpha, mode, antialias);
    return;
  }
  // Both ends move by the same number of whole turns, which keeps the span: 7 to 8 becomes about
  // 0.717 to 1.717.
  if (hi >= kTwoPi) {
    const float t = float(std::fmod(double(hi), double(kTwoPi)));
    lo = lo - (hi - t);
    hi = t;
  } else if (lo <= -kTwoPi) {
    const float t = float(std::fmod(double(lo), double(kTwoPi)));
    hi = hi - (lo - t);
    lo = t;
  }
  const int ia = WeightOf(alpha);
  if (ia == 0) return;
  const int W = dest->PixelWidth(), H = dest->PixelHeight();
  // lo is above minus one turn by now, so the added turn keeps start positive and fmod measures
  // forward from the last quarter boundary. For lo = 1, start is 7.283 and the first piece ends at
  // 7.854 (2.5 pi) at the latest.
  const double start = double(lo) + kTwoPi, end = double(hi) + kTwoPi;
  if (!(end > start)) return;
  // One piece per quarter turn, each clipped to the box of its end pixels.
  auto endPixel = [&](double a, int* x, int* y) {
    *x = int(r * std::sin(a) + cx + 0.5);
    *y = int(cy - r * std::cos(a) + 0.5);
  };
  double a = start;
  double b = std::min(end, start - std::fmod(start, double(kHalfPi)) + kHalfPi);
  for (;;) {
    int xa, ya, xb, yb;
    endPixel(a, &xa, &ya);
    endPixel(b, &xb, &yb);
    const int maxX = std::max(xa, xb), maxY = std::max(ya, yb);
    RasterRect box;
    box.left = std::max(std::min(xa, xb), 0);
    box.top = std::max(std::min(ya, yb), 0);
    // The first 1 makes the edge exclusive, the second makes room for the outer antialiased pixel.
    // With cx = 50 and r = 10, the quarter from 0 to pi / 2 gets columns 50 to 61, while the one
    // from pi to 1.5 pi ends at the centre column 50 and gets no extra.
    box.right = int(std::min<int64_t>(int64_t(maxX) + 1 + (float(maxX) != cx ? 1 : 0), W));
    box.bottom = int(std::min<int64_t>(int64_t(maxY) + 1 + (float(maxY) != cy ? 1 : 0), H));
    PIX_RasterizeCircle(dest, colour, ia, antialias, false, mode, cx, cy, r, &box, true);
    if (!(end > b)) break;
    a = b;
    b = std::min(end, b + kHalfPi);
  }
}

void PIX_StrokeRoundRect(PIX_IBitmap* dest, float x, float y, float w, float h, int radius, RasterPixel colour,
                         float alpha, int mode, bool antialias) {
  if (!dest || !SaneCoord(x) || !SaneCoord(y) || !SaneCoord(w) || !SaneCoord(h)) return;
  float rr = 0;
  if (radius > 0) {
    rr = float(radius);
    if (rr > w * 0.5f) rr = w * 0.5f;
    if (rr > h * 0.5f) rr = h * 0.5f;
    rr = std::floor(rr);
  }
  if (radius <= 0 || rr < 2) {
    PIX_StrokeRect(dest, int(x), int(y), int(w), int(h), colour, alpha, mode);
    return;
  }
  PIX_StrokeLine(dest, int(x + rr), int(y), int(x + w - rr), int(y), colour, alpha, mode, antialias);
  PIX_StrokeLine(dest, int(x + rr - 1), int(y + h), int(x + w - rr), int(y + h), colour, alpha, mode, antialias);
  PIX_StrokeLine(dest, int(x + w), int(y + rr), int(x + w), int(y + h - rr), colour, alpha, mode, antialias);
  PIX_StrokeLine(dest, int(x), int(y + rr - 1), int(x), int(y + h - rr), colour, alpha, mode, antialias);
  // A quarter arc stays below the full-turn test, so corners are walked even at radii 2, 3 and 4,
  // where a full circle would use a mask.
  PIX_StrokeArc(dest, x + rr, y + rr, rr, -kHalfPi, 0.0f, colour, alpha, mode, antialias);
  PIX_StrokeArc(dest, x + w - rr, y + rr, rr, 0.0f, kHalfPi, colour, alpha, mode, antialias);
  PIX_StrokeArc(dest, x + w - rr, y + h - rr, rr, kHalfPi, kPi, colour, alpha, mode, antialias);
  PIX_StrokeArc(dest, x + rr, y + h - rr, rr, kPi, 4.712389f, colour, alpha, mode, antialias);
}
