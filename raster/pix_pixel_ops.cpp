/*
 * Changes single pixels, rectangles and whole bitmaps in place, and applies the combine rule to
 * one pixel with the mode given as a number. The rectangle operations copy their arguments into
 * 64-bit locals, let ClipToView trim them against the bitmap and stop when it answers false;
 * ForEach checks no bounds, so this has to come first. Mode numbers become compile-time constants
 * outside the pixel loops, which keeps the mode test out of the gradient's inner loop. The combine
 * functions at the end share CombineOne and differ in how they limit weight and channels
 * beforehand.
 */
#include "raster/pix_pixel_ops.h"

#include <algorithm>
#include <cmath>

#include "raster/pix_sampling.h"

using namespace pix;

namespace {

template <class Op>
void ForEach(const PixelView& v, int64_t x, int64_t y, int64_t w, int64_t h, Op op) {
  for (int64_t j = 0; j < h; ++j) {
    RasterPixel* row = v.At(x, y + j);
    for (int64_t i = 0; i < w; ++i) op(row + i);
  }
}

// The blit's rule for one pixel, mode chosen at run time. Channels are
// bytes; with `wide` they may lie beyond 0..255 and every byte is clamped.
void CombineOne(RasterPixel* dest, int64_t r, int64_t g, int64_t b, int64_t a, int w, int mode, bool wide) {
  // Weight 0 leaves the pixel as it is, whatever the mode. A mode that WithBlitRule does not know
  // has the same effect, because the lambda is never called.
  if (w == 0) return;
  WithBlitRule(mode, [&](auto m, auto useAlpha) {
    constexpr int M = decltype(m)::value;
    constexpr bool UA = decltype(useAlpha)::value;
    if (wide && !UA) {
      *dest = M == Copy && w == 256 ? Pack(int(Clamp255(a)), int(Clamp255(r)), int(Clamp255(g)), int(Clamp255(b)))
                                    : WideCombine<M>(*dest, a, r, g, b, w);
      return;
    }
    // The use-alpha rule works on packed bytes, so wide channels are cut to 0..255 before Pack: r
    // = 300 goes in as 255.
    if (wide)
      r = Clamp255(r), g = Clamp255(g), b = Clamp255(b), a = Clamp255(a);
    *dest = CombineSample<M, UA>(*dest, Pack(int(a), int(r), int(g), int(b)), w);
  });
}

}  // namespace

void PIX_GradientRect(PIX_IBitmap* dest, int x, int y, int w, int h, float r, float g, float b, float a, float drdx,
                      float dgdx, float dbdx, float dadx, float drdy, float dgdy, float dbdy, float dady, int mode) {
  // Colours scale to 0..255 but alpha to 0..256, because alpha doubles as the weight and 256 means
  // full. At alpha 1 the stored A would be 256, which the combine clamps to 255.
  float start[4] = {r * 255.0f, g * 255.0f, b * 255.0f, a * 256.0f};
  const float sx[4] = {drdx * 255.0f, dgdx * 255.0f, dbdx * 255.0f, dadx * 256.0f};
  const float sy[4] = {drdy * 255.0f, dgdy * 255.0f, dbdy * 255.0f, dady * 256.0f};
  int64_t cx = x, cy = y, cw = w, ch = h;
  // Columns left of the bitmap are skipped by moving the start values along: x = -3 adds three
  // horizontal steps and takes 3 off the width. This must precede ClipToView, which gets no access
  // to the start values.
  if (cx < 0) {
    for (int k = 0; k < 4; ++k) start[k] -= float(cx) * sx[k];
    cw += cx, cx = 0;
  }
  if (cy < 0) {
    for (int k = 0; k < 4; ++k) start[k] -= float(cy) * sy[k];
    ch += cy, cy = 0;
  }
  const PixelView v = ViewOf(dest);
  if (!ClipToView(v, &cx, &cy, &cw, &ch)) return;
  // Values that do not fit 16.16 draw nothing.
  int64_t acc0[4], stepX[4], stepY[4];
  for (int k = 0; k < 4; ++k)
    if (!ToFixed(start[k], &acc0[k]) || !ToFixed(sx[k], &stepX[k]) || !ToFixed(sy[k], &stepY[k])) return;
  WithMode(mode, [&](auto m) {
    constexpr int M = decltype(m)::value;
    int64_t rowStart[4] = {acc0[0], acc0[1], acc0[2], acc0[3]};
    for (int64_t j = 0; j < ch; ++j) {
      RasterPixel* row = v.At(cx, cy + j);
      int64_t acc[4] = {rowStart[0], rowStart[1], rowStart[2], rowStart[3]};
      for (int64_t i = 0; i < cw; ++i) {
        // Division rounds toward zero where a shift would round down: -32768 (-0.5) gives 0, not
        // -1. The accumulators are 64-bit, so they may run far outside the byte range across a
        // wide rectangle without overflowing.
        const int64_t R = acc[0] / 65536, G = acc[1] / 65536, B = acc[2] / 65536, A = acc[3] / 65536;
        // The weight is the source's own A (so Add raises A by A x A / 256).
        row[i] = WideCombine<M>(row[i], A, R, G, B, A);
        for (int k = 0; k < 4; ++k) acc[k] += stepX[k];
      }
      for (int k = 0; k < 4; ++k) rowStart[k] += stepY[k];
    }
  });
}

void PIX_ClearBitmap(PIX_IBitmap* dest, RasterPixel value) {
  const PixelView v = ViewOf(dest);
  if (!v.row0) return;
  // Filling row by row writes v.width pixels and leaves any padding between rows untouched.
  for (int y = 0; y < v.height; ++y) std::fill_n(v.Row(y), v.width, value);
}

void PIX_AndOrRect(PIX_IBitmap* dest, int x, int y, int w, int h, RasterPixel andMask, RasterPixel orBits) {
  int64_t cx = x, cy = y, cw = w, ch = h;
  const PixelView v = ViewOf(dest);
  if (!ClipToView(v, &cx, &cy, &cw, &ch)) return;
  ForEach(v, cx, cy, cw, ch, [=](RasterPixel* p) { *p = (*p & andMask) | orBits; });
}

void PIX_ScaleAddRect(PIX_IBitmap* dest, int x, int y, int w, int h, float scaleR, float scaleG, float scaleB,
                      float scaleA, float addR, float addG, float addB, float addA) {
  int64_t cx = x, cy = y, cw = w, ch = h;
  const PixelView v = ViewOf(dest);
  if (!ClipToView(v, &cx, &cy, &cw, &ch)) return;
  // The order A, R, G, B follows the bytes of a pixel from the lowest up, so index k matches the
  // shift 8 * k below.
  const float scales[4] = {scaleA, scaleR, scaleG, scaleB}, adds[4] = {addA, addR, addG, addB};
  int64_t s[4], a[4];
  for (int k = 0; k < 4; ++k) {
    // Scale and add both carry 8 fraction bits. Byte 100 with scale 1.5 and add 10 gives (100 *
    // 384 + 2560) >> 8 = 160. The negated comparisons also reject NaN, and one bad value cancels
    // the whole call before a pixel changes.
    const double ss = double(scales[k]) * 256.0, aa = double(adds[k]) * 256.0;
    if (!(std::fabs(ss) < 2147483648.0) || !(std::fabs(aa) < 2147483648.0)) return;
    s[k] = int64_t(ss), a[k] = int64_t(aa);
  }
  ForEach(v, cx, cy, cw, ch, [&](RasterPixel* p) {
    uint32_t out = 0;
    for (int k = 0; k < 4; ++k) out |= uint32_t(Clamp255((int64_t(*p >> (8 * k) & 255) * s[k] + a[k]) >> 8)) << (8 * k);
    *p = out;
  });
}

void PIX_VisitRect(PIX_IBitmap* dest, int x, int y, int w, int h, void (*visit)(RasterPixel*, void*), void* context) {
  if (!visit) return;
  int64_t cx = x, cy = y, cw = w, ch = h;
  const PixelView v = ViewOf(dest);
  if (!ClipToView(v, &cx, &cy, &cw, &ch)) return;
  ForEach(v, cx, cy, cw, ch, [&](RasterPixel* p) { visit(p, context); });
}

RasterPixel PIX_ReadPixel(PIX_IBitmap* dest, int x, int y) {
  const PixelView v = ViewOf(dest);
  if (!v.Contains(x, y)) return 0;
  return *v.At(x, y);
}

void PIX_WritePixel(PIX_IBitmap* dest, int x, int y, RasterPixel colour, float alpha, int mode) {
  const PixelView v = ViewOf(dest);
  if (!v.Contains(x, y)) return;
  RasterPixel* p = v.At(x, y);
  const int w = WeightOf(alpha);
  if (w == 0) return;
  // A Copy is first offered to WithQuarterCopy; the general formula runs when that answers false.
  if ((mode & 0xFF) == Copy && WithQuarterCopy(w, colour, [p](auto op) { *p = op(*p); })) return;
  WithMode(mode, [&](auto m) { *p = CombineWord<decltype(m)::value>(*p, colour, w); });
}

void PIX_KeyColorToAlpha(PIX_IBitmap* dest, RasterPixel key) {
  const PixelView v = ViewOf(dest);
  if (!v.row0) return;
  // The key is compared with the A byte masked out of the pixel, so its own low byte must be 0;
  // otherwise nothing matches and every A becomes 255.
  ForEach(v, 0, 0, v.width, v.height, [key](RasterPixel* p) { *p = (*p & 0xFFFFFF00u) | ((*p & 0xFFFFFF00u) == key ? 0u : 255u); });
}

RasterPixel PIX_CombinePixelValue(RasterPixel dest, RasterPixel src, int mode, float alpha) {
  RasterPixel out = dest;
  CombineOne(&out, PIX_PixelR(src), PIX_PixelG(src), PIX_PixelB(src), PIX_PixelA(src), WeightOf(alpha), mode, false);
  return out;
}

void PIX_CombineIntoPixel(RasterPixel* dest, int r, int g, int b, int a, int weight, int mode) {
  // Channels are packed unclamped here, so they must already lie in 0..255; the weight may be
  // anything, 300 counting as 256.
  if (dest) CombineOne(dest, r, g, b, a, std::clamp(weight, 0, 256), mode, false);
}

void PIX_CombineIntoPixelClamped(RasterPixel* dest, int r, int g, int b, int a, int weight, int mode) {
  if (dest) CombineOne(dest, r, g, b, a, std::clamp(weight, 0, 256), mode, true);
}
