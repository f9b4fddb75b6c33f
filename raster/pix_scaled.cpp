/*
 * Steps 16.16 source positions across the destination pixels to draw a source rectangle at another
 * size. The entry point hands suitable same-size blits to PIX_DrawBitmapRect; otherwise it
 * mirrors, clips to the destination, converts to fixed point and clips to the source, in that
 * order, because each stage adjusts the start that the next one reads. The result is a Walk, which
 * Run traverses with a sampler and a combining function picked once from the mode.
 */
#include "raster/pix_scaled.h"

#include <algorithm>
#include <cmath>

#include "raster/pix_area.h"
#include "raster/pix_sampling.h"

using namespace pix;

namespace {

struct Walk {
  PixelView dest;
  int64_t dx, dy, dw, dh;
  // Source start and steps in 16.16 fixed point: 65536 is one source pixel, and a mirrored axis
  // has a negative step.
  int64_t sx, sy, xStep, yStep;
};

// Every destination pixel of the walk takes one sample and combines it.
template <class Sampler, class Put>
void Run(const Walk& k, const Sampler& s, Put put) {
  int64_t y = k.sy;
  for (int64_t j = 0; j < k.dh; ++j, y += k.yStep) {
    if (!s.RowUsable(y)) continue;
    RasterPixel* row = k.dest.At(k.dx, k.dy + j);
    int64_t x = k.sx;
    for (int64_t i = 0; i < k.dw; ++i, x += k.xStep) {
      RasterPixel sample;
      if (s.Sample(x, y, &sample)) row[i] = put(row[i], sample);
    }
  }
}

// Drops the first destination columns (rows) that would sample before the
// source and the last ones that would sample past it, for positive steps.
void ClipToSource(int64_t* pos, int64_t step, int64_t* d, int64_t* size, int64_t sourceSize) {
  if (step <= 0) return;
  if (*pos < 0) {
    // Rounds up to the first position at or after 0: pos -98304 (-1.5) with step 65536 gives k = 2
    // and pos 32768 (0.5).
    const int64_t k = (step - 1 - *pos) / step;
    *size -= k, *d += k, *pos += k * step;
  }
  if ((*pos + (*size - 1) * step) / 65536 >= sourceSize)
    *size = std::min(*size, ((sourceSize - 1) * 65536 - *pos) / step);
}

}  // namespace

void PIX_DrawBitmapScaled(PIX_IBitmap* dest, PIX_IBitmap* src, int dx, int dy, int dw, int dh, float srcX, float srcY,
                          float srcW, float srcH, float alpha, int mode) {
  if (!dest || !src || dw == 0 || dh == 0) return;
  if (!SaneCoord(srcX) || !SaneCoord(srcY) || !SaneCoord(srcW) || !SaneCoord(srcH)) return;
  alpha = ClampAlpha(alpha);
  if (alpha == 0.0f) return;
  const bool bilinear = (mode & RasterFilterMask) == FilterBilinear;
  if (std::fabs(double(srcW - float(dw))) < 0.001 && std::fabs(double(srcH - float(dh))) < 0.001) {
    const bool onPixels = std::fabs(srcX - std::floor(srcX + 0.5f)) < 0.03f && std::fabs(srcY - std::floor(srcY + 0.5f)) < 0.03f;
    // Starting within 0.03 of whole pixels, a same-size blit needs no interpolation; other filters
    // take this path wherever they start.
    if (!bilinear || onPixels) {
      const int left = int(srcX + 0.5f), top = int(srcY + 0.5f);
      const RasterRect r{left, top, ClampToInt(int64_t(left) + dw), ClampToInt(int64_t(top) + dh)};
      PIX_DrawBitmapRect(dest, src, dx, dy, &r, alpha, mode);
      return;
    }
  }
  int64_t x0 = dx, y0 = dy, w = dw, h = dh;
  // A mirrored axis starts at the far source edge and walks back: dx 20, dw -10, srcX 0, srcW 5
  // become x0 10, w 10, srcX 5 and an advance of -0.5.
  if (w < 0) x0 += w, w = -w, srcX += srcW, srcW = -srcW;
  if (h < 0) y0 += h, h = -h, srcY += srcH, srcH = -srcH;
  const double xAdvance = double(srcW / float(w)), yAdvance = double(srcH / float(h));
  if (x0 < 0) srcX -= float(double(x0) * xAdvance), w += x0, x0 = 0;
  if (y0 < 0) srcY -= float(double(y0) * yAdvance), h += y0, y0 = 0;
  const PixelView d = ViewOf(dest);
  if (w <= 0 || h <= 0 || x0 >= dest->PixelWidth() || y0 >= dest->PixelHeight()) return;
  w = std::min<int64_t>(w, dest->PixelWidth() - x0);
  h = std::min<int64_t>(h, dest->PixelHeight() - y0);
  int64_t xStep, yStep, sx, sy;
  if (!ToFixed(xAdvance, &xStep) || !ToFixed(yAdvance, &yStep) || !ToFixed(srcX, &sx) || !ToFixed(srcY, &sy)) return;
  ClipToSource(&sx, xStep, &x0, &w, src->PixelWidth());
  ClipToSource(&sy, yStep, &y0, &h, src->PixelHeight());
  if (w <= 0 || h <= 0) return;
  SourceWindow win;
  win.view = ViewOf(src);
  if (!d.row0 || !win.view.row0) return;
  // Rounding up keeps a partly covered last pixel: 1.25 + 2.5 gives 4. A mirrored axis has a
  // negative srcW, so there srcX itself is the right edge.
  win.U = std::min<int64_t>(int64_t(double(std::max(0.0f, srcW) + srcX) + 0.999999), src->PixelWidth());
  win.V = std::min<int64_t>(int64_t(double(std::max(0.0f, srcH) + srcY) + 0.999999), src->PixelHeight());
  if (win.U < 1 || win.V < 1) return;
  const int wt = int(double(alpha) * 256.0);
  const Walk k{d, x0, y0, w, h, sx, sy, xStep, yStep};
  const NearestSampler nearest{win};

  // Plain Copy at half weight mixes on the whole word (full weight is the
  // general rule's own shortcut).
  if ((mode & 0x1FFFF) == 0 && wt == 128) {
    Run(k, nearest, [](RasterPixel p, RasterPixel s) { return Half(p) + Half(s); });
    return;
  }
  if (wt == 0) return;
  WithBlitRule(mode, [&](auto m, auto useAlpha) {
    constexpr int M = decltype(m)::value;
    constexpr bool UA = decltype(useAlpha)::value;
    auto put = [wt](RasterPixel p, RasterPixel s) { return CombineSample<M, UA>(p, s, wt); };
    if (bilinear && xAdvance >= 1.7 && yAdvance >= 1.7) {
      // 0x30000 is a step of three source pixels: 2.5 averages 3 x 3, 4 averages 5 x 5. Mirrored
      // axes fail the 1.7 test and stay bilinear.
      if (std::max(xStep, yStep) <= 0x30000)
        Run(k, BoxSampler<3>{win}, put);
      else
        Run(k, BoxSampler<5>{win}, put);
    } else if (bilinear) {
      Run(k, BilinearSampler{win}, put);
    } else {
      Run(k, nearest, put);
    }
  });
}
