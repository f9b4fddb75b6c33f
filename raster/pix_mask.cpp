// Coverage mask drawn in one colour.
#include <algorithm>

#include "raster/pix_area.h"
#include "raster/pix_combine.h"

using namespace pix;

// For masks whose rows follow each other without padding: the row span equals the width.
void PIX_DrawCoverageMask(PIX_IBitmap* dest, int x, int y, RasterPixel colour, const uint8_t* mask, int maskW, int maskH,
                          float alpha, int mode) {
  PIX_DrawCoverageMaskSpan(dest, x, y, colour, mask, maskW, maskH, maskW, alpha, mode);
}

// maskSpan is the distance in bytes between mask rows, which lets a caller draw part of a wider
// mask.
void PIX_DrawCoverageMaskSpan(PIX_IBitmap* dest, int x, int y, RasterPixel colour, const uint8_t* mask, int maskW,
                              int maskH, int64_t maskSpan, float alpha, int mode) {
  if (!dest || !mask) return;
  int64_t w = maskW, h = maskH, x0 = x, y0 = y;
  const PixelView v = ViewOf(dest);
  // x and y keep the unclipped position, because the mask offset is the difference: x = -3 clipped
  // to 0 skips three mask columns.
  if (!ClipToView(v, &x0, &y0, &w, &h)) return;
  // The mask starts where the clipped area does.
  const uint8_t* m = mask + (x0 - x) + (y0 - y) * maskSpan;
  const int w8 = WeightOf(alpha);
  if (w8 == 0) return;
  const int a = PIX_PixelA(colour), r = PIX_PixelR(colour), g = PIX_PixelG(colour), b = PIX_PixelB(colour);
  WithMode(mode, [&](auto mt) {
    constexpr int M = decltype(mt)::value;
    for (int64_t j = 0; j < h; ++j) {
      RasterPixel* p = v.At(x0, y0 + j);
      const uint8_t* row = m + j * maskSpan;
      // Zero coverage leaves the pixel untouched in every mode. Otherwise the byte scales the
      // weight: w8 = 128 with coverage 200 gives 100.
      for (int64_t i = 0; i < w; ++i)
        if (row[i]) p[i] = Combine<M>::Apply(p[i], a, r, g, b, w8 * row[i] / 256);
    }
  });
}
