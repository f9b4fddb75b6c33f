// Small smoothing filter: half the centre plus its four direct neighbours,
// each term divided per byte on the whole word.
#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "raster/pix_area.h"
#include "raster/pix_combine.h"

using namespace pix;

namespace {

// One destination row from the source row and its neighbours (up and down
// null at the first and last row of the area).
void SoftenRow(RasterPixel* out, const RasterPixel* up, const RasterPixel* cur, const RasterPixel* down, int w) {
  for (int i = 0; i < w; ++i) {
    uint32_t sum = Half(cur[i]);
    if (i == 0)
      sum += Quarter(cur[1]);
    else if (i == w - 1)
      sum += Quarter(cur[w - 2]);
    else
      sum += Eighth(cur[i - 1]) + Eighth(cur[i + 1]);
    if (!up)
      sum += Quarter(down[i]);
    else if (!down)
      sum += Quarter(up[i]);
    else
      sum += Eighth(up[i]) + Eighth(down[i]);
    out[i] = sum;
  }
}

constexpr int kStackRow = 1024;

}  // namespace

void PIX_SoftenArea(PIX_IBitmap* dest, PIX_IBitmap* src, int dstX, int dstY, int srcX, int srcY, int w, int h) {
  if (!dest || !src) return;
  int64_t left = std::max<int64_t>(srcX, 0), top = std::max<int64_t>(srcY, 0);
  int64_t right = std::min<int64_t>(int64_t(srcX) + w, src->PixelWidth());
  int64_t bottom = std::min<int64_t>(int64_t(srcY) + h, src->PixelHeight());
  int64_t dx = dstX, dy = dstY;
  if (dx < 0) left -= dx, dx = 0;
  if (dy < 0) top -= dy, dy = 0;
  const PixelView d = ViewOf(dest), s = ViewOf(src);
  if (!d.row0 || !s.row0 || dx >= d.width || dy >= d.height) return;
  right = std::min(right, left + d.width - dx);
  bottom = std::min(bottom, top + d.height - dy);
  const int64_t aw = right - left, ah = bottom - top;
  if (aw < 2 || ah < 2) return;
  const int cw = int(aw), chh = int(ah);

  if (dest != src) {
    for (int j = 0; j < chh; ++j) {
      const RasterPixel* cur = s.At(left, top + j);
      SoftenRow(d.At(dx, dy + j), j ? s.At(left, top + j - 1) : nullptr, cur,
                j < chh - 1 ? s.At(left, top + j + 1) : nullptr, cw);
    }
    return;
  }
  // In place: every row is saved before it is overwritten, and the next row
  // reads its upper neighbours from that copy. Without room for the copies
  // the area is left as it is rather than filtered from written rows.
  RasterPixel stackRows[2 * kStackRow];
  RasterPixel* rows = stackRows;
  RasterPixel* heapRows = nullptr;
  if (cw > kStackRow) {
    heapRows = static_cast<RasterPixel*>(std::malloc(size_t(cw) * 2 * sizeof(RasterPixel)));
    if (!heapRows) return;
    rows = heapRows;
  }
  RasterPixel* prev = rows;
  RasterPixel* cur = rows + cw;
  for (int j = 0; j < chh; ++j) {
    RasterPixel* out = d.At(dx, dy + j);
    std::memcpy(cur, s.At(left, top + j), size_t(cw) * sizeof(RasterPixel));
    SoftenRow(out, j ? prev : nullptr, cur, j < chh - 1 ? s.At(left, top + j + 1) : nullptr, cw);
    std::swap(prev, cur);
  }
  std::free(heapRows);
}
