// Coverage mask drawn in one colour.
#include <algorithm>

#include "raster/pix_area.h"
#include "raster/pix_combine.h"

using namespace pix;

void PIX_DrawCoverageMask(PIX_IBitmap* dest, int x, int y, RasterPixel colour, const uint8_t* mask, int maskW, int maskH,
                          float alpha, int mode) {
  PIX_DrawCoverageMaskSpan(dest, x, y, colour, mask, maskW, maskH, maskW, alpha, mode);
}

void PIX_DrawCoverageMaskSpan(PIX_IBitmap* dest, int x, int y, RasterPixel colour, const uint8_t* mask, int maskW,
                              int maskH, int64_t maskSpan, float alpha, int mode) {
  if (!dest || !mask || x <= -int64_t(maskW) || y <= -int64_t(maskH)) return;
  int64_t w = maskW, h = maskH, x0 = x, y0 = y;
  const uint8_t* m = mask;
  if (x0 < 0) m -= x0, w += x0, x0 = 0;
  if (y0 < 0) m -= y0 * maskSpan, h += y0, y0 = 0;
  const PixelView v = ViewOf(dest);
  if (w < 0 || h < 0 || !v.row0 || x0 >= v.width || y0 >= v.height) return;
  w = std::min<int64_t>(w, v.width - x0);
  h = std::min<int64_t>(h, v.height - y0);
  if (w <= 0 || h <= 0) return;
  const int w8 = WeightOf(alpha);
  if (w8 == 0) return;
  const int a = PIX_PixelA(colour), r = PIX_PixelR(colour), g = PIX_PixelG(colour), b = PIX_PixelB(colour);
  WithMode(mode, [&](auto mt) {
    constexpr int M = decltype(mt)::value;
    for (int64_t j = 0; j < h; ++j) {
      RasterPixel* p = v.At(x0, y0 + j);
      const uint8_t* row = m + j * maskSpan;
      for (int64_t i = 0; i < w; ++i)
        if (row[i]) p[i] = Combine<M>::Apply(p[i], a, r, g, b, w8 * row[i] / 256);
    }
  });
}
