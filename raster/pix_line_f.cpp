// Antialiased lines between fractional end points: each whole major
// position splits 8-bit coverage between two pixels, starting from the
// line's exact fractional position.
#include <cmath>
#include <cstdlib>

#include "raster/pix_combine.h"
#include "raster/pix_line.h"

using namespace pix;

// Moves one outside end at a time onto a border, the first end before the second, and classifies
// it again. The step limit ends the loop even if rounding keeps an end outside.
bool PIX_ClipSegmentF(float* x1, float* y1, float* x2, float* y2, int width, int height) {
  const float W = float(width), H = float(height);
  auto code = [&](float x, float y) {
    return (x < 0 ? 1 : x >= W - 1 ? 2 : 0) | (y < 0 ? 4 : y >= H - 1 ? 8 : 0);
  };
  int c1 = code(*x1, *y1), c2 = code(*x2, *y2);
  for (int step = 0; step < 33; ++step) {
    if (!(c1 | c2)) return true;
    if (c1 & c2) return false;
    const int c = c1 ? c1 : c2;
    const float ax = *x1, ay = *y1, bx = *x2, by = *y2;
    float nx, ny;
    // The divisor cannot be zero here: the other end lacks this border's bit, or the segment would
    // have been rejected, so the two coordinates differ. The same holds for the other three
    // borders.
    if (c & 8) {
      nx = (H - 1 - ay) * (bx - ax) / (by - ay) + ax, ny = H - 2;
    } else if (c & 4) {
      nx = (bx - ax) * ay / (ay - by) + ax, ny = 0;
    } else if (c & 2) {
      nx = W - 2, ny = (by - ay) * (W - 1 - ax) / (bx - ax) + ay;
    } else {
      nx = 0, ny = (by - ay) * ax / (ax - bx) + ay;
    }
    if (c1) {
      *x1 = nx, *y1 = ny, c1 = code(nx, ny);
    } else {
      *x2 = nx, *y2 = ny, c2 = code(nx, ny);
    }
  }
  return false;
}

void PIX_StrokeLineF(PIX_IBitmap* dest, float x1, float y1, float x2, float y2, RasterPixel colour, float alpha,
                     int mode, bool antialias) {
  // Must come before the conversions to int, which are undefined for values out of range.
  if (!dest || !SaneCoord(x1) || !SaneCoord(y1) || !SaneCoord(x2) || !SaneCoord(y2)) return;
  if (!antialias) {
    PIX_StrokeLine(dest, int(x1), int(y1), int(x2), int(y2), colour, alpha, mode, false);
    return;
  }
  const int W = dest->PixelWidth(), H = dest->PixelHeight();
  if (dest->IsBottomUp()) y1 = float(H - 1) - y1, y2 = float(H - 1) - y2;
  if (!PIX_ClipSegmentF(&x1, &y1, &x2, &y2, W, H)) return;
  // A single point would make the slope 0 / 0. Past this test MD is greater than zero.
  if (x1 == x2 && y1 == y2) return;
  RasterPixel* pixels = dest->PixelData();
  if (!pixels || dest->RowStride() < W) return;
  const int64_t stride = dest->RowStride();

  const float dx = x2 - x1, dy = y2 - y1;
  const bool xMajor = std::fabs(dx) > std::fabs(dy);
  // The ends are ordered so that the walk always runs toward larger major coordinates.
  const bool firstIsLow = xMajor ? x1 <= x2 : y1 <= y2;
  const float a0 = xMajor ? (firstIsLow ? x1 : x2) : (firstIsLow ? y1 : y2);
  const float a1 = xMajor ? (firstIsLow ? x2 : x1) : (firstIsLow ? y2 : y1);
  const float m0 = xMajor ? (firstIsLow ? y1 : y2) : (firstIsLow ? x1 : x2);
  const float mEnd = xMajor ? (firstIsLow ? y2 : y1) : (firstIsLow ? x2 : x1);
  const float MD = a1 - a0, md = mEnd - m0;
  const float slope = md / MD;
  const int dir = md >= 0 ? 1 : -1;
  const int64_t majorStep = xMajor ? 1 : stride;
  const int64_t minorStep = (xMajor ? stride : 1) * dir;

  // The walk starts at the first whole position on the line. From a0 = 2.25, m0 = 5 and slope 0.5
  // it starts at 3 with mStart = 5.375, so pixel 5 gets weight 159 and pixel 6 gets 96.
  const float startMajor = std::ceil(a0);
  const float mStart = (startMajor - a0) * slope + m0;
  const int frac = int((mStart - std::floor(mStart)) * 65536.0f);
  int64_t minorPos = int64_t(mStart);
  int acc = frac;
  // A falling line takes the higher pixel first, so the fraction is reversed. At 5.375, pixel 6
  // comes first with 96 and pixel 5 second with 159.
  if (dir < 0) {
    minorPos += 1;
    acc = 0xFFFF - frac;
  }
  // From 2.2 to 2.8 there is no whole position; the count is 2 - 3 = -1 and the loop does not run.
  const int64_t count = int64_t(double(std::floor(a1)) - double(startMajor));
  const int increment = int(double(std::fabs(slope)) * 65536.0);
  const int ia = WeightOf(alpha);
  if (ia == 0 || (mode & 0xFF) > HsvAdjust) return;
  RasterPixel* p = xMajor ? pixels + minorPos * stride + int64_t(startMajor)
                          : pixels + int64_t(startMajor) * stride + minorPos;
  const Channels s(colour);
  WithMode(mode, [&](auto mt) {
    constexpr int M = decltype(mt)::value;
    for (int64_t i = 0; i <= count; ++i) {
      const int f = acc >> 8;
      *p = Mix<M>(*p, s, ((255 - f) * ia) >> 8);
      p[minorStep] = Mix<M>(p[minorStep], s, (f * ia) >> 8);
      acc += increment;
      // The slope is at most 1, so one minor step per major step is enough to bring acc back below
      // 0x10000.
      if (acc >= 0x10000) {
        p += minorStep;
        acc -= 0x10000;
      }
      p += majorStep;
    }
  });
}
