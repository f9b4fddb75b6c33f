// Blit of a rectangle of one bitmap onto another.
#include <algorithm>
#include <cstring>

#include "raster/pix_area.h"
#include "raster/pix_sampling.h"

using namespace pix;

namespace {

// Runs op(destRow, srcRow, n) over the rows of the clipped area.
template <class Op>
void ForEachRowPair(const PixelView& d, const PixelView& s, int dx, int dy, int sx, int sy, int w, int h, Op op) {
  for (int j = 0; j < h; ++j) op(d.At(dx, dy + j), s.At(sx, sy + j), w);
}

}  // namespace

// Clipping runs in 64 bits, because differences such as dstX - left can leave the int range; the
// clipped area lies within both bitmaps and fits int again.
void PIX_DrawBitmapRect(PIX_IBitmap* dest, PIX_IBitmap* src, int dstX, int dstY, const RasterRect* srcRect, float alpha,
                        int mode) {
  if (!dest || !src) return;
  alpha = ClampAlpha(alpha);
  if (alpha == 0.0f) return;
  const int srcW = src->PixelWidth(), srcH = src->PixelHeight();
  int64_t left = 0, top = 0, right = srcW, bottom = srcH, dx = dstX, dy = dstY;
  if (srcRect) {
    left = srcRect->left, top = srcRect->top;
    right = std::min<int64_t>(srcRect->right, srcW), bottom = std::min<int64_t>(srcRect->bottom, srcH);
    // A source edge cut off moves the destination by as much: left -3 with dstX 10 gives left 0
    // and dx 13. Likewise below, dx -4 adds 4 to left and becomes 0.
    if (left < 0) dx -= left, left = 0;
    if (top < 0) dy -= top, top = 0;
  }
  if (dx < 0) left -= dx, dx = 0;
  if (dy < 0) top -= dy, dy = 0;
  const int destW = dest->PixelWidth(), destH = dest->PixelHeight();
  if (dx >= destW || dy >= destH || left >= right || top >= bottom) return;
  // Starting at column 90 of a destination 100 wide leaves room for 10 source columns.
  right = std::min(right, left + destW - dx);
  bottom = std::min(bottom, top + destH - dy);
  if (right - left <= 0 || bottom - top <= 0) return;
  const PixelView d = ViewOf(dest), s = ViewOf(src);
  if (!d.row0 || !s.row0) return;
  const int w = int(right - left), h = int(bottom - top);
  const int ix = int(dx), iy = int(dy), sx = int(left), sy = int(top);

  if ((mode & BlendChannelCopy) == BlendChannelCopy) {
    // Mode bits 0 and 1 pick the source byte, bits 2 and 3 the destination byte: low bits of 6
    // copy bits 16..23 into bits 8..15. A non-zero alpha has no effect on this path.
    const int dShift = ((mode >> 2) & 3) * 8, sShift = (mode & 3) * 8;
    const uint32_t keep = ~(0xFFu << dShift);
    ForEachRowPair(d, s, ix, iy, sx, sy, w, h, [=](RasterPixel* dp, const RasterPixel* sp, int n) {
      for (int i = 0; i < n; ++i) dp[i] = (dp[i] & keep) | ((sp[i] >> sShift & 0xFFu) << dShift);
    });
    return;
  }
  if ((mode & 0xFF) == Copy && !(mode & BlendUseAlpha)) {
    if (alpha == 1.0f) {
      ForEachRowPair(d, s, ix, iy, sx, sy, w, h, [](RasterPixel* dp, const RasterPixel* sp, int n) {
        // memmove, because source and destination may overlap within a row when both are the same
        // bitmap.
        std::memmove(dp, sp, size_t(n) * sizeof(RasterPixel));
      });
      return;
    }
    if (alpha == 0.5f) {
      ForEachRowPair(d, s, ix, iy, sx, sy, w, h, [](RasterPixel* dp, const RasterPixel* sp, int n) {
        for (int i = 0; i < n; ++i) dp[i] = Half(dp[i]) + Half(sp[i]);
      });
      return;
    }
  }
  // 0.25 becomes 64, while an alpha below 1/256 becomes 0 and draws nothing.
  const int w8 = int(double(alpha) * 256.0);
  if (w8 == 0) return;
  // The rule reaches the lambda as compile-time constants, so the pixel loop does not test mode
  // for each pixel.
  WithBlitRule(mode, [&](auto m, auto useAlpha) {
    constexpr int M = decltype(m)::value;
    constexpr bool UA = decltype(useAlpha)::value;
    ForEachRowPair(d, s, ix, iy, sx, sy, w, h, [w8](RasterPixel* dp, const RasterPixel* sp, int n) {
      for (int i = 0; i < n; ++i) dp[i] = CombineSample<M, UA>(dp[i], sp[i], w8);
    });
  });
}

void PIX_DrawBitmap(PIX_IBitmap* dest, PIX_IBitmap* src, int dstX, int dstY, int srcX, int srcY, int srcW, int srcH,
                    float alpha, int mode) {
  // The far edges are summed in 64 bits, as srcX + srcW may exceed int. A negative width puts
  // right below left, and nothing is drawn.
  const RasterRect r{srcX, srcY, ClampToInt(int64_t(srcX) + srcW), ClampToInt(int64_t(srcY) + srcH)};
  PIX_DrawBitmapRect(dest, src, dstX, dstY, &r, alpha, mode);
}
