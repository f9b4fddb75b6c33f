/*
 * Recolours matching runs, compares two bitmaps, halves one and copies one, with no state shared
 * between the routines. Most of them walk the pixel rows themselves, while copying sizes the
 * destination and leaves the pixels to PIX_DrawBitmapRect. Comparison without a box stops at the
 * first difference; with a box it scans from the top, then from the bottom, and then only outside
 * the columns found so far.
 */
#include "raster/pix_bitmap_utils.h"

#include <algorithm>
#include <cstring>

#include "raster/pix_area.h"
#include "raster/pix_combine.h"

using namespace pix;

void PIX_FillRunsThroughColumn(PIX_IBitmap* dest, int x, int y, RasterPixel orBits, RasterPixel compareMask,
                               RasterPixel andMask) {
  const PixelView v = ViewOf(dest);
  if (!v.Contains(x, y)) return;
  // Rows follow memory order: "down" is the next row in memory.
  RasterPixel* base = dest->PixelData();
  const int64_t stride = dest->RowStride();
  // Read before any pixel changes, since recolouring may alter the bits under compareMask.
  const RasterPixel key = base[int64_t(y) * stride + x] & compareMask;
  auto fillRow = [&](int64_t r) {
    RasterPixel* row = base + r * stride;
    if ((row[x] & compareMask) != key) return false;
    row[x] = (row[x] & andMask) | orBits;
    for (int i = x + 1; i < v.width && (row[i] & compareMask) == key; ++i) row[i] = (row[i] & andMask) | orBits;
    for (int i = x - 1; i >= 0 && (row[i] & compareMask) == key; --i) row[i] = (row[i] & andMask) | orBits;
    return true;
  };
  // Each direction ends at the first row whose pixel in column x does not match, so matching
  // pixels beyond it stay. The upward pass starts at y - 1 because row y is already recoloured and
  // may no longer match.
  for (int64_t r = y; r < v.height && fillRow(r);) ++r;
  for (int64_t r = int64_t(y) - 1; r >= 0 && fillRow(r);) --r;
}

int PIX_CompareBitmapsMasked(PIX_IBitmap* a, PIX_IBitmap* b, RasterPixel mask, RasterBox* diffOut) {
  if (!a || !b) return a ? 1 : (b ? -1 : 0);
  if (a->PixelWidth() != b->PixelWidth()) return b->PixelWidth() - a->PixelWidth();
  if (a->PixelHeight() != b->PixelHeight()) return b->PixelHeight() - a->PixelHeight();
  // Reached only with equal sizes; a null bitmap or a size mismatch leaves diffOut unwritten.
  if (diffOut) *diffOut = {0, 0, 0, 0};
  const PixelView va = ViewOf(a), vb = ViewOf(b);
  if (!va.row0 || !vb.row0) return 0;
  const int w = va.width, h = va.height;
  auto differs = [mask](RasterPixel p, RasterPixel q) { return ((p ^ q) & mask) != 0; };
  if (!diffOut) {
    for (int y = 0; y < h; ++y) {
      const RasterPixel *ra = va.Row(y), *rb = vb.Row(y);
      if (mask == 0xFFFFFFFFu) {
        if (int c = std::memcmp(ra, rb, size_t(w) * 4)) return c;
      } else {
        for (int x = 0; x < w; ++x)
          if (differs(ra[x], rb[x])) return 1;
      }
    }
    return 0;
  }
  int top = -1, left = w, right = -1;
  for (int y = 0; y < h && top < 0; ++y) {
    const RasterPixel *ra = va.Row(y), *rb = vb.Row(y);
    for (int x = 0; x < w; ++x)
      if (differs(ra[x], rb[x])) {
        if (top < 0) top = y, left = x;
        right = x;
      }
  }
  if (top < 0) return 0;
  int bottom = top;
  // Differences at (5, 2), (3, 4) and (9, 7) give top 2 and left 5, then bottom 7 and right 9, and
  // the middle rows move left to 3: the box is {3, 2, 7, 6}.
  for (int y = h - 1; y > top; --y) {
    const RasterPixel *ra = va.Row(y), *rb = vb.Row(y);
    bool any = false;
    for (int x = 0; x < w; ++x)
      if (differs(ra[x], rb[x])) {
        any = true;
        left = std::min(left, x);
        right = std::max(right, x);
      }
    if (any) {
      bottom = y;
      break;
    }
  }
  // Rows in between can only widen the box: scan the columns outside it.
  for (int y = top + 1; y < bottom && (left > 0 || right < w - 1); ++y) {
    const RasterPixel *ra = va.Row(y), *rb = vb.Row(y);
    for (int x = 0; x < left; ++x)
      if (differs(ra[x], rb[x])) {
        left = x;
        break;
      }
    for (int x = w - 1; x > right; --x)
      if (differs(ra[x], rb[x])) {
        right = x;
        break;
      }
  }
  *diffOut = {left, top, right - left + 1, bottom - top + 1};
  return 1;
}

// Without diffOut a pixel difference returns memcmp's value, so the sign may be either.
int PIX_CompareBitmaps(PIX_IBitmap* a, PIX_IBitmap* b, RasterBox* diffOut) {
  return PIX_CompareBitmapsMasked(a, b, 0xFFFFFFFFu, diffOut);
}

void PIX_DownsampleHalf(PIX_IBitmap* dest, PIX_IBitmap* src) {
  if (!dest || !src || !dest->PixelData() || !src->PixelData()) return;
  // A 5 x 5 source fills 2 x 2 pixels: its odd last column and row are left out.
  const int w = std::min(dest->PixelWidth(), src->PixelWidth() / 2);
  const int h = std::min(dest->PixelHeight(), src->PixelHeight() / 2);
  if (w < 1 || h < 1) return;
  const int64_t ds = dest->RowStride(), ss = src->RowStride();
  for (int r = 0; r < h; ++r) {
    RasterPixel* out = dest->PixelData() + r * ds;
    const RasterPixel* s0 = src->PixelData() + 2 * r * ss;
    const RasterPixel* s1 = s0 + ss;
    // Quartering comes before adding, as four bytes of 200 add up to 800 and would carry into the
    // next byte.
    for (int c = 0; c < w; ++c)
      out[c] = Quarter(s0[2 * c]) + Quarter(s0[2 * c + 1]) + Quarter(s1[2 * c]) + Quarter(s1[2 * c + 1]);
  }
}

void PIX_CopyBitmap(PIX_IBitmap* dest, PIX_IBitmap* src) {
  if (!dest || !src) return;
  // Sizing comes first because the blit clips to the destination.
  dest->SetSize(src->PixelWidth(), src->PixelHeight());
  PIX_DrawBitmapRect(dest, src, 0, 0, nullptr, 1.0f, Copy);
}
