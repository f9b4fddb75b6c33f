// The cached font's glyph cache: rendering single glyphs through the text
// engine into coverage bytes, and compositing them in the font's blend mode.
#include <algorithm>
#include <cstring>
#include <utility>
#include <vector>

#include "raster/emu_text.h"
#include "raster/pix_area.h"
#include "raster/pix_combine.h"
#include "raster/pix_font.h"
#include "raster/pix_font_canvas.h"

using namespace pix;

namespace {

// Writes 1 to 3 bytes without a terminator and returns their number, which is enough up to 0xFFFF.
// 0xE9 becomes 0xC3 0xA9.
int EncodeUtf8(int cp, char* out) {
  if (cp < 0x80) {
    out[0] = char(cp);
    return 1;
  }
  if (cp < 0x800) {
    out[0] = char(0xC0 | cp >> 6);
    out[1] = char(0x80 | (cp & 0x3F));
    return 2;
  }
  out[0] = char(0xE0 | cp >> 12);
  out[1] = char(0x80 | (cp >> 6 & 0x3F));
  out[2] = char(0x80 | (cp & 0x3F));
  return 3;
}

// Coverage above 130 becomes 255, the rest 0.
void Threshold(uint8_t* g, int64_t n) {
  for (int64_t i = 0; i < n; ++i) g[i] = g[i] > 130 ? 255 : 0;
}

}  // namespace

PIX_CachedFont::PIX_CachedFont() { FontCreated(); }

PIX_CachedFont::~PIX_CachedFont() {
  if (mFlags & FontOwnsObject) EmuReleaseObject(mFont);
  mIndex.SetByteSize(0, true);
  mPixels.SetByteSize(0, true);
  FontDestroyed();
}

int PIX_CachedFont::LiveCount() { return LiveFonts(); }

RasterPixel PIX_CachedFont::ExchangeTextColor(RasterPixel c) { return std::exchange(mTextColor, c); }
RasterPixel PIX_CachedFont::ExchangeBackColor(RasterPixel c) { return std::exchange(mBackColor, c); }
RasterPixel PIX_CachedFont::ExchangeEffectColor(RasterPixel c) { return std::exchange(mEffectColor, c); }
int PIX_CachedFont::ExchangeBackMode(int mode) { return std::exchange(mBackMode, mode); }
void PIX_CachedFont::SetBlend(int mode, float alpha) {
  mBlendMode = mode;
  mAlpha = alpha;
}

// Switching fonts or flags empties the whole cache, because stored glyphs depend on both. The
// ownership test must come before mFlags is overwritten, since it asks whether the old font was
// owned. A null font leaves mLineHeight as it was.
void PIX_CachedFont::UsePlatformFont(EmuObject* font, int flags) {
  if ((mFlags & FontOwnsObject) && mFont != font) EmuReleaseObject(mFont);
  mFlags = flags;
  mFont = font;
  if (font) {
    PIX_SysBitmap* canvas = GlyphCanvas(256, 256);
    EmuContext* ctx = canvas ? canvas->DrawingContext() : nullptr;
    EmuObject* previous = EmuBindObject(ctx, font);
    EmuTextMetrics m;
    EmuMeasureFont(ctx, &m);
    // The canvas is shared by all fonts, so this font must not stay bound to its context after
    // measuring.
    if (previous) EmuBindObject(ctx, previous);
    mLineHeight = m.height;
  }
  std::memset(mLow, 0, sizeof mLow);
  mIndex.SetByteSize(0, true);
  mPixels.SetByteSize(0, true);
  // Comes last because CacheGlyph reads the new flags, font and line height and appends to the
  // emptied buffers.
  if (flags & FontLowOnly)
    for (int cp = 0; cp < 128; ++cp) CacheGlyph(cp);
}

// Code points below 128 index mLow directly and yield a record even if it is not rendered yet;
// higher ones are found by binary search, which needs mIndex sorted by code point. A pointer into
// mIndex goes stale when another glyph is added, as the block may move and is sorted again.
GlyphRecord* PIX_CachedFont::Record(int cp, int* indexPosition) {
  if (indexPosition) *indexPosition = -1;
  if (cp < 0) return nullptr;
  if (cp < 128) return &mLow[cp];
  const int n = mIndex.Size() / int32_t(sizeof(GlyphRecord));
  if (n < 1) return nullptr;
  auto* records = static_cast<GlyphRecord*>(mIndex.Data());
  int lo = 0, hi = n - 1;
  while (lo <= hi) {
    const int mid = lo + (hi - lo) / 2;
    const int c = records[mid].codepoint - cp;
    if (c == 0) {
      if (indexPosition) *indexPosition = mid;
      return &records[mid];
    }
    if (c < 0)
      lo = mid + 1;
    else
      hi = mid - 1;
  }
  return nullptr;
}

const GlyphRecord* PIX_CachedFont::FindGlyph(int cp) { return Record(cp, nullptr); }

const uint8_t* PIX_CachedFont::GlyphPixels(const GlyphRecord* r) {
  if (!r || r->position < 1) return nullptr;
  // Positions are stored plus 1, so a glyph at the very start of mPixels has position 1 and 0 can
  // mean not rendered.
  const int64_t start = int64_t(r->position) - 1, bytes = int64_t(r->width) * r->height;
  if (bytes < 0 || start + bytes > mPixels.Size()) return nullptr;
  return static_cast<const uint8_t*>(mPixels.Data()) + start;
}

// Finds or appends the record, draws the character on the shared canvas, copies its red channel to
// the end of mPixels and then trims, turns and recolours those bytes in place. It does not check
// for an earlier rendering: a second call for the same code point appends a second copy. A glyph
// that renders to nothing also returns true.
bool PIX_CachedFont::CacheGlyph(int cp) {
  if (mLineHeight > 1023 || cp < 0 || cp > 0xFFFF) return false;
  int slot = -1;
  bool appended = false;
  if (cp >= 128 && !Record(cp, &slot)) {
    if (mFlags & FontLowOnly) return false;
    const int n = mIndex.Size() / int32_t(sizeof(GlyphRecord));
    const int64_t want = int64_t(n + 1) * int64_t(sizeof(GlyphRecord));
    if (!mIndex.SetByteSize(want, false) || mIndex.Size() != want) return false;
    static_cast<GlyphRecord*>(mIndex.Data())[n] = {0, 0, 0, 0, cp};
    slot = n;
    appended = true;
  }
  // The index block does not move below this point, so the record stays put.
  GlyphRecord* record = cp < 128 ? &mLow[cp] : &static_cast<GlyphRecord*>(mIndex.Data())[slot];
  // A new record sits unsorted at the end of the index until this runs, so every exit after the
  // append must go through it or the binary search breaks. Sorting moves records, so record must
  // not be used afterwards.
  auto finish = [&](bool ok) {
    if (appended && mIndex.Size() >= int32_t(2 * sizeof(GlyphRecord))) {
      auto* records = static_cast<GlyphRecord*>(mIndex.Data());
      std::sort(records, records + mIndex.Size() / int32_t(sizeof(GlyphRecord)),
                [](const GlyphRecord& a, const GlyphRecord& b) { return a.codepoint < b.codepoint; });
    }
    return ok;
  };
  // Position -1 marks the glyph as tried, which tells it apart from one not rendered yet.
  auto empty = [&] {
    *record = {-1, 0, 0, 0, cp};
    return finish(true);
  };

  const int side = mLineHeight > 0 ? 2 * mLineHeight + 8 : 10;
  PIX_SysBitmap* canvas = GlyphCanvas(side, side);
  EmuContext* ctx = canvas ? canvas->DrawingContext() : nullptr;
  if (!ctx) return empty();
  EmuObject* previous = mFont ? EmuBindObject(ctx, mFont) : nullptr;
  // Extra columns to the right of the advance catch pixels that overhang it: 2 for a line height
  // of 10, 4 for 32.
  const int margin = mLineHeight < 16 ? 2 : mLineHeight / 16 + 2;
  char utf8[4];
  const int len = EncodeUtf8(cp, utf8);
  RasterRect m{0, 0, 0, 0};
  EmuPaintText(ctx, utf8, len, &m, EmuTextMeasure | EmuTextSingleLine | EmuTextLiteralAmp);
  int advance = m.right, height = m.bottom, boxW = advance + margin;
  // The canvas still holds the previous glyph, so the box is blacked out first.
  PIX_SolidRect(canvas, 0, 0, boxW, height, 0, 1.0f, Copy);
  RasterRect box{0, 0, boxW, height};
  EmuPaintText(ctx, utf8, len, &box, EmuTextSingleLine | EmuTextLiteralAmp);
  // The copy loop below reads the canvas memory directly, so the box must not reach beyond the
  // bitmap.
  advance = std::min(advance, canvas->PixelWidth());
  boxW = std::min(boxW, canvas->PixelWidth());
  height = std::min(height, canvas->PixelHeight());
  if (previous) EmuBindObject(ctx, previous);
  if (advance < 1 || height < 1) return empty();
  record->advance = advance;
  if (mFlags & FontSoften) PIX_SoftenArea(canvas, canvas, 0, 0, 0, 0, boxW, height);

  const int64_t start = mPixels.Size(), bytes = int64_t(boxW) * height;
  if (!mPixels.SetByteSize(start + bytes, false) || mPixels.Size() != start + bytes) return empty();
  uint8_t* g = static_cast<uint8_t*>(mPixels.Data()) + start;
  const RasterPixel* px = canvas->PixelData();
  const int64_t stride = canvas->RowStride();
  int width = advance;
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < boxW; ++x) {
      const int v = PIX_PixelR(px[y * stride + x]);
      g[int64_t(y) * boxW + x] = uint8_t(mFlags & FontInverted ? 255 - v : v);
      // The width starts at the advance and grows to the last lit column: with advance 10, boxW 14
      // and a lit pixel at x = 11 it becomes 12. The test uses v before inversion, so inverted
      // background does not widen the glyph.
      if (v && x >= width) width = x + 1;
    }
  if (width < boxW) {
    // Closes the gaps left by the unused columns. Row 0 is already in place, and going downwards
    // each row moves towards the start without overwriting rows still to be moved.
    for (int y = 1; y < height; ++y) std::memmove(g + int64_t(y) * width, g + int64_t(y) * boxW, size_t(width));
    mPixels.SetByteSize(start + int64_t(width) * height, true);
    // Resizing may move the block, so the pointer is taken again.
    g = static_cast<uint8_t*>(mPixels.Data()) + start;
  }
  int w = width, h = height;
  if (mFlags & FontVertical) {
    // Each source column becomes a row. For w = 2 and h = 3 the top left pixel lands at the right
    // end of the first row when turned clockwise, and at the left end of the last row with
    // FontUpward.
    std::vector<uint8_t> turned(size_t(w) * size_t(h));
    for (int i = 0; i < w; ++i)
      for (int j = 0; j < h; ++j)
        turned[size_t(i) * size_t(h) + size_t(j)] =
            mFlags & FontUpward ? g[int64_t(j) * w + (w - 1 - i)] : g[int64_t(h - 1 - j) * w + i];
    std::memcpy(g, turned.data(), turned.size());
    std::swap(w, h);
  }
  const int64_t n = int64_t(w) * h;
  if (mFlags & (FontMonochrome | FontShadow | FontOutline)) Threshold(g, n);
  if (mFlags & (FontShadow | FontOutline)) {
    // Empty pixels beside the glyph become 128: to the right and below for
    // the shadow, on all four sides for the outline. The new 128s never
    // count as neighbours.
    const bool shadow = (mFlags & FontShadow) != 0;
    auto full = [&](int x, int y) { return x >= 0 && y >= 0 && x < w && y < h && g[int64_t(y) * w + x] == 255; };
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        uint8_t& p = g[int64_t(y) * w + x];
        if (p) continue;
        const bool beside = shadow ? full(x - 1, y) || full(x, y - 1) || full(x - 1, y - 1)
                                   : full(x - 1, y) || full(x + 1, y) || full(x, y - 1) || full(x, y + 1);
        if (beside) p = 128;
      }
  }
  record->position = int32_t(start + 1);
  record->width = w;
  record->height = h;
  record->codepoint = cp;
  return finish(true);
}

// Draws only glyphs already in the cache and does not render missing ones; false means there was
// nothing to draw or no overlap with the clip and bitmap.
bool PIX_CachedFont::PaintGlyph(PIX_IBitmap* dest, int cp, int x, int y, const RasterRect* clip) {
  const GlyphRecord* r = Record(cp, nullptr);
  const uint8_t* g = GlyphPixels(r);
  if (!dest || !clip || !g) return false;
  const int64_t gw = r->width, gh = r->height;
  if (x >= clip->right || y >= clip->bottom || x + gw <= clip->left || y + gh <= clip->top) return false;
  const PixelView v = ViewOf(dest);
  if (!v.row0) return false;
  const int64_t x0 = std::max<int64_t>({x, clip->left, 0}), y0 = std::max<int64_t>({y, clip->top, 0});
  const int64_t x1 = std::min<int64_t>({x + gw, clip->right, v.width}), y1 = std::min<int64_t>({y + gh, clip->bottom, v.height});
  if (x0 >= x1 || y0 >= y1) return false;
  // The background covers only the visible part of this glyph's box. BlendUseAlpha is removed so
  // that the low byte of mBackColor does not scale the alpha.
  if (mBackMode == 1)
    PIX_SolidRect(dest, int(x0), int(y0), int(x1 - x0), int(y1 - y0), mBackColor, mAlpha, mBlendMode & ~BlendUseAlpha);
  const int w8 = int(double(ClampAlpha(mAlpha)) * 256.0);
  const Channels text(PIX_MakePixel(255, PIX_PixelR(mTextColor), PIX_PixelG(mTextColor), PIX_PixelB(mTextColor)));
  const Channels effect(PIX_MakePixel(255, PIX_PixelR(mEffectColor), PIX_PixelG(mEffectColor), PIX_PixelB(mEffectColor)));
  const bool twoColour = (mFlags & (FontShadow | FontOutline)) != 0;
  // Runs op(pixel, coverage) over every covered pixel of the cut box.
  auto each = [&](auto op) {
    for (int64_t py = y0; py < y1; ++py) {
      RasterPixel* row = v.Row(py);
      // Shifted back by x so that cov can be indexed with the destination column: px = x reads the
      // glyph's column 0.
      const uint8_t* cov = g + (py - y) * gw - x;
      for (int64_t px = x0; px < x1; ++px)
        if (cov[px]) op(row + px, int(cov[px]));
    }
  };
  if (twoColour || (mFlags & FontMonochrome)) {
    if (mAlpha == 1.0f && (mBlendMode & 0xFF) == Copy) {
      // In two-colour fonts 255 marks the glyph itself and 128 its shadow or outline.
      each([&](RasterPixel* p, int m) { *p = twoColour && m != 255 ? mEffectColor : mTextColor; });
      return true;
    }
    const int w = std::min(w8, 256);
    if (w == 0) return true;
    WithMode(mBlendMode, [&](auto mt) {
      constexpr int M = decltype(mt)::value;
      each([&](RasterPixel* p, int m) { *p = Mix<M>(*p, twoColour && m != 255 ? effect : text, w); });
    });
    return true;
  }
  WithMode(mBlendMode, [&](auto mt) {
    constexpr int M = decltype(mt)::value;
    // At full alpha m + 1 lets coverage 255 reach the full weight 256, which w8 * m / 256 would
    // miss at 255. At w8 = 128 the same coverage gives 127.
    if (w8 == 256)
      each([&](RasterPixel* p, int m) { *p = Mix<M>(*p, text, m + 1); });
    else
      each([&](RasterPixel* p, int m) { *p = Mix<M>(*p, text, std::min(256, w8 * m / 256)); });
  });
  return true;
}
