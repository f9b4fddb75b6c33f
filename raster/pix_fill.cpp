// Rectangle fill.
#include <algorithm>

#include "raster/pix_area.h"
#include "raster/pix_combine.h"

using namespace pix;

namespace {

template <class Op>
void ForEachRow(const PixelView& v, int x, int y, int w, int h, Op op) {
  for (int j = 0; j < h; ++j) op(v.At(x, y + j), w);
}

}  // namespace

void PIX_SolidRect(PIX_IBitmap* dest, int x, int y, int w, int h, RasterPixel colour, float alpha, int mode) {
  if (!dest) return;
  alpha = ClampAlpha(alpha);
  // The low byte of colour scales alpha: 128 with alpha 1 gives about 0.502, which becomes w8 =
  // 128 below.
  if (mode & BlendUseAlpha) alpha *= float(colour & 255) / 255.0f;
  int64_t x0 = x, y0 = y, w0 = w, h0 = h;
  const PixelView v = ViewOf(dest);
  if (alpha == 0.0f || !ClipToView(v, &x0, &y0, &w0, &h0)) return;
  const int cx = int(x0), cy = int(y0), cw = int(w0), ch = int(h0);
  const int w8 = int(double(alpha) * 256.0);
  // A nonzero alpha below 1/256 truncates to weight 0 and draws nothing.
  if (w8 <= 0) return;
  const int r = PIX_PixelR(colour), g = PIX_PixelG(colour), b = PIX_PixelB(colour);

  // The result of WithQuarterCopy tells whether the fill is done; on false the general loop below
  // does it.
  if ((mode & 0xFF) == Copy && WithQuarterCopy(w8, colour, [&](auto op) {
        ForEachRow(v, cx, cy, cw, ch, [op](RasterPixel* p, int n) {
          for (int i = 0; i < n; ++i) p[i] = op(p[i]);
        });
      }))
    return;
  // The mode is turned into a compile-time constant once per fill, outside the pixel loop.
  WithMode(mode, [&](auto m) {
    constexpr int M = decltype(m)::value;
    ForEachRow(v, cx, cy, cw, ch, [=](RasterPixel* p, int n) {
      for (int i = 0; i < n; ++i) p[i] = Combine<M>::Apply(p[i], w8, r, g, b, w8);
    });
  });
}
