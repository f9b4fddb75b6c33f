// Integer lines: horizontal and vertical runs, diagonals, and the general
// case walked from both ends at once.
#include "raster/pix_line.h"

#include <algorithm>
#include <cstdlib>

#include "raster/pix_combine.h"

using namespace pix;

namespace {

// Pixels of a line addressed in memory order (the caller mirrors bottom-up
// bitmaps itself).
struct Canvas {
  RasterPixel* base;
  int64_t stride;
  RasterPixel* At(int64_t x, int64_t y) const { return base + y * stride + x; }
};

// A horizontal or vertical run of n pixels, step apart.
void StrokeRun(RasterPixel* p, int64_t step, int64_t n, RasterPixel colour, float alpha, int mode) {
  // Only exact quarter alphas take the whole-word mix (an alpha just above
  // one has the same weight but goes through the combine).
  const int exact = alpha == 1.0f ? 256 : alpha == 0.75f ? 192 : alpha == 0.5f ? 128 : alpha == 0.25f ? 64 : 0;
  if ((mode & 0xFF) == Copy && WithQuarterCopy(exact, colour, [&](auto op) {
        for (int64_t i = 0; i < n; ++i) p[i * step] = op(p[i * step]);
      }))
    return;
  const int ia = WeightOf(alpha);
  if (ia == 0) return;
  WithSolidPut(mode, colour, ia, true, [&](auto put) {
    for (int64_t i = 0; i < n; ++i) put(p + i * step, ia);
  });
}

// A diagonal of n steps from p; sx and sy are the memory steps of one pixel
// along x and y toward the other end.
void StrokeDiagonal(RasterPixel* p, int64_t sx, int64_t sy, int64_t n, RasterPixel colour, float alpha, int mode,
                    bool antialias) {
  if ((mode & 0xFF) == Copy && alpha == 1.0f && antialias) {
    // Three quarters on the diagonal, one quarter on the two side pixels.
    const uint32_t c3 = Half(colour) + Quarter(colour), c1 = Quarter(colour);
    *p = Quarter(*p) + c3;
    for (int64_t i = 0; i < n; ++i) {
      p[sx] = Half(p[sx]) + Quarter(p[sx]) + c1;
      p[sy] = Half(p[sy]) + Quarter(p[sy]) + c1;
      p += sx + sy;
      *p = Quarter(*p) + c3;
    }
    return;
  }
  const int ia = WeightOf(alpha);
  if (ia == 0) return;
  WithSolidPut(mode, colour, ia, !antialias, [&](auto put) {
    if (antialias) {
      const int wd = 3 * ia / 4, ws = ia / 4;
      put(p, wd);
      for (int64_t i = 0; i < n; ++i) {
        put(p + sx, ws);
        put(p + sy, ws);
        p += sx + sy;
        put(p, wd);
      }
    } else {
      for (int64_t i = 0; i <= n; ++i) put(p + i * (sx + sy), ia);
    }
  });
}

// The general case: P walks from the start, Q from the end toward it, each
// major step moving both; slope is the 16.16 minor advance per major step.
// Plain lines pick one pixel per step (put(pixel, weight) with the full weight);
// antialiased lines split each step between a pixel pair.
template <class PutPixel>
void WalkGeneral(RasterPixel* p, RasterPixel* q, int64_t major, int64_t minor, int64_t n, int slope, int ia,
                 bool antialias, PutPixel put) {
  const int64_t count = (n + 1) / 2;
  if (!antialias) {
    int acc = 0;
    for (int64_t i = 0; i < count; ++i) {
      put(p, ia);
      put(q, ia);
      acc += slope;
      if (acc >= 0x8000) {
        p += minor, q -= minor;
        acc -= 0x10000;
      }
      p += major, q -= major;
    }
    if (n % 2 == 0) put(p, ia);
    return;
  }
  put(p, ia);
  put(q, ia);
  int acc = slope;
  for (int64_t i = 1; i < count; ++i) {
    const int f = acc >> 8, wA = ((255 - f) * ia) >> 8, wB = (f * ia) >> 8;
    put(p + major, wA);
    put(q - major, wA);
    put(p + major + minor, wB);
    put(q - major - minor, wB);
    if (acc + slope > 0xFFFF) {
      p += major + minor, q -= major + minor;
      acc += slope - 0x10000;
    } else {
      p += major, q -= major;
      acc += slope;
    }
  }
  if (n % 2 == 0) {
    const int f = acc >> 8;
    put(p + major, ((255 - f) * ia) >> 8);
    put(p + major + minor, (f * ia) >> 8);
  }
}

void StrokeGeneral(const Canvas& c, int x1, int y1, int x2, int y2, RasterPixel colour, float alpha, int mode,
                   bool antialias) {
  const int64_t dx = int64_t(x2) - x1, dy = int64_t(y2) - y1;
  const bool xMajor = std::llabs(dx) > std::llabs(dy);
  const int64_t n = xMajor ? std::llabs(dx) : std::llabs(dy), m = xMajor ? std::llabs(dy) : std::llabs(dx);
  const int slope = int(double(m) / double(n) * 65536.0);
  // Start at the end with the smaller major coordinate.
  if ((xMajor ? dx : dy) < 0) std::swap(x1, x2), std::swap(y1, y2);
  const int64_t major = xMajor ? 1 : c.stride;
  const int64_t minorSign = (xMajor ? (y2 > y1) : (x2 > x1)) ? 1 : -1;
  const int64_t minor = (xMajor ? c.stride : 1) * minorSign;
  RasterPixel* p = c.At(x1, y1);
  RasterPixel* q = c.At(x2, y2);
  const int ia = WeightOf(alpha);
  if (ia == 0) return;
  WithSolidPut(mode, colour, ia, !antialias,
               [&](auto put) { WalkGeneral(p, q, major, minor, n, slope, ia, antialias, put); });
}

int Mirror(int y, int h) { return ClampToInt(int64_t(h) - 1 - y); }

}  // namespace

bool PIX_ClipSegment(int* x1, int* y1, int* x2, int* y2, int width, int height) {
  const double W = width, H = height;
  auto code = [&](int x, int y) { return (x < 0 ? 1 : x >= width ? 2 : 0) | (y < 0 ? 4 : y >= height ? 8 : 0); };
  int c1 = code(*x1, *y1), c2 = code(*x2, *y2);
  for (;;) {
    if (!(c1 | c2)) return true;
    if (c1 & c2) return false;
    const int c = c1 ? c1 : c2;
    const double ax = *x1, ay = *y1, bx = *x2, by = *y2;
    double nx, ny;
    if (c & 8) {
      nx = ax + std::trunc((bx - ax) * (H - ay) / (by - ay)), ny = H - 1;
    } else if (c & 4) {
      nx = ax + std::trunc((bx - ax) * (0 - ay) / (by - ay)), ny = 0;
    } else if (c & 2) {
      nx = W - 1, ny = ay + std::trunc((by - ay) * (W - ax) / (bx - ax));
    } else {
      nx = 0, ny = ay + std::trunc((by - ay) * (0 - ax) / (bx - ax));
    }
    if (c1) {
      *x1 = int(nx), *y1 = int(ny), c1 = code(*x1, *y1);
    } else {
      *x2 = int(nx), *y2 = int(ny), c2 = code(*x2, *y2);
    }
  }
}

void PIX_StrokeLine(PIX_IBitmap* dest, int x1, int y1, int x2, int y2, RasterPixel colour, float alpha, int mode,
                    bool antialias) {
  if (!dest) return;
  const int W = dest->PixelWidth(), H = dest->PixelHeight();
  if (dest->IsBottomUp()) y1 = Mirror(y1, H), y2 = Mirror(y2, H);
  if (!PIX_ClipSegment(&x1, &y1, &x2, &y2, W, H)) return;
  RasterPixel* pixels = dest->PixelData();
  if (!pixels || dest->RowStride() < W) return;
  const Canvas c{pixels, dest->RowStride()};
  alpha = ClampAlpha(alpha);
  const int64_t adx = std::llabs(int64_t(x2) - x1), ady = std::llabs(int64_t(y2) - y1);
  if (y1 == y2) {
    StrokeRun(c.At(std::min(x1, x2), y1), 1, adx + 1, colour, alpha, mode);
  } else if (x1 == x2) {
    StrokeRun(c.At(x1, std::min(y1, y2)), c.stride, ady + 1, colour, alpha, mode);
  } else if (adx == ady) {
    StrokeDiagonal(c.At(x1, y1), x2 > x1 ? 1 : -1, y2 > y1 ? c.stride : -c.stride, adx, colour, alpha, mode,
                   antialias);
  } else {
    StrokeGeneral(c, x1, y1, x2, y2, colour, alpha, mode, antialias);
  }
}

void PIX_StrokeRect(PIX_IBitmap* dest, int x, int y, int w, int h, RasterPixel colour, float alpha, int mode) {
  const int r = ClampToInt(int64_t(x) + w), b = ClampToInt(int64_t(y) + h);
  PIX_StrokeLine(dest, x, y, r, y, colour, alpha, mode, false);
  PIX_StrokeLine(dest, r, y, r, b, colour, alpha, mode, false);
  PIX_StrokeLine(dest, r, b, x, b, colour, alpha, mode, false);
  PIX_StrokeLine(dest, x, b, x, y, colour, alpha, mode, false);
}
