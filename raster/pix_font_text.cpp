// Text layout of the cached font: UTF-8 decoding, line breaks, alignment,
// clipping, and the choice between the platform path and the glyph path.
#include <algorithm>

#include "raster/emu_text.h"
#include "raster/pix_area.h"
#include "raster/pix_combine.h"
#include "raster/pix_font.h"
#include "raster/pix_font_canvas.h"

using namespace pix;

namespace {

// PlatformPathAllowed passes this to the target's ExtensionCall; any nonzero answer keeps that
// target off the platform path.
constexpr int kNoExtension = 0x59555678;

// One character from p, never reading at or past end (null end: the text is
// zero-terminated, and a zero byte is never a continuation byte).
int NextChar(const uint8_t* p, const uint8_t* end, uint16_t* cp) {
  // With a null end, the && chains in the callers stop at the first byte that is not a
  // continuation, so nothing after the terminating zero is read.
  auto cont = [&](int k) { return (!end || p + k < end) && (p[k] & 0xC0) == 0x80; };
  const unsigned c = p[0];
  int len = 1;
  // A byte that starts no complete sequence stands for itself with length 1, so broken input still
  // advances: 0xE9 followed by 'a' gives 0xE9, then 'a'.
  unsigned value = c;
  if (c >= 0xC2 && c <= 0xDF && cont(1)) {
    len = 2, value = (c & 0x1F) << 6 | (p[1] & 0x3F);
  } else if (c >= 0xE0 && c <= 0xEF && cont(1) && cont(2)) {
    // E2 82 AC gives 0x2000 | 0x80 | 0x2C = 0x20AC.
    len = 3, value = (c & 0x0F) << 12 | (p[1] & 0x3F) << 6 | (p[2] & 0x3F);
  } else if (c >= 0xF0 && c <= 0xF4 && cont(1) && cont(2) && cont(3)) {
    // Code points from four bytes do not fit the 16-bit result, so the whole sequence becomes one
    // blank.
    len = 4, value = 32;
  }
  if (cp) *cp = uint16_t(value);
  return len;
}

// Walks the characters of text (length < 0: up to its zero byte).
template <class F>
void ForEachChar(const char* text, int length, F f) {
  const auto* p = reinterpret_cast<const uint8_t*>(text);
  // length counts bytes, not characters. With a length given, a zero byte does not end the text
  // and reaches f as character 0.
  const uint8_t* end = length >= 0 ? p + length : nullptr;
  while (end ? p < end : *p != 0) {
    uint16_t cp;
    p += NextChar(p, end, &cp);
    f(int(cp));
  }
}

// The glyph path's line breaking: carriage returns are skipped, a line feed
// calls newline() (or is a blank on single lines), every other character
// calls glyph(cp).
template <class NewLine, class Glyph>
void ForEachLaidOutChar(const char* text, int length, int flags, NewLine newline, Glyph glyph) {
  ForEachChar(text, length, [&](int cp) {
    if (cp == 13) return;
    if (cp == 10) {
      if (!(flags & EmuTextSingleLine)) {
        newline();
        return;
      }
      cp = 32;
    }
    glyph(cp);
  });
}

int Rgb(RasterPixel p) { return PIX_PixelR(p) << 16 | PIX_PixelG(p) << 8 | PIX_PixelB(p); }

}  // namespace

// p must be zero-terminated. The terminator itself decodes as character 0 with length 1, so a
// caller has to test for it before stepping on; only a null p returns 0.
int PIX_NextUtf8Char(const uint8_t* p, uint16_t* codepoint) { return p ? NextChar(p, nullptr, codepoint) : 0; }

// The target's refusal outranks everything else. After that, a line height of 256 or more forces
// the platform path whatever the flags say; smaller fonts need FontPlatformPath, none of the 0x1F7
// bits, a font object, and call flags with the top two bits clear.
bool PIX_CachedFont::PlatformPathAllowed(PIX_IBitmap* dest, int flags) {
  if (dest && dest->ExtensionCall(kNoExtension, nullptr) != 0) return false;
  const bool fontAllows = (mFlags & FontPlatformPath) && !(mFlags & 0x1F7) && uint32_t(flags) <= 0x3FFFFFFFu && mFont;
  return fontAllows || mLineHeight >= 256;
}

// Chooses the path for both drawing and measuring. A null dest is accepted only together with
// EmuTextMeasure, so DrawGlyphs can rely on having a target.
int PIX_CachedFont::RenderText(PIX_IBitmap* dest, const char* text, int length, RasterRect* rect, int flags) {
  if (!text || !rect || (!dest && !(flags & EmuTextMeasure))) return 0;
  if (PlatformPathAllowed(dest, flags)) return RenderPlatform(dest, text, length, rect, flags);
  if (flags & EmuTextMeasure) return MeasureGlyphs(text, length, rect, flags);
  return DrawGlyphs(dest, text, length, rect, flags);
}

// The font's colours and background mode go to the context that draws.
static void ApplyColours(EmuContext* ctx, RasterPixel text, RasterPixel back, int backMode) {
  EmuAssignTextColor(ctx, Rgb(text));
  EmuAssignBackMode(ctx, backMode);
  if (backMode == 1) EmuAssignBackColor(ctx, Rgb(back));
}

// A target with its own drawing context is painted directly. Otherwise the text is measured on a
// scratch canvas, the target's pixels are copied there, the text is painted over them and the
// result is copied back.
int PIX_CachedFont::RenderPlatform(PIX_IBitmap* dest, const char* text, int length, RasterRect* rect, int flags) {
  if (EmuContext* ctx = dest ? dest->DrawingContext() : nullptr) {
    EmuObject* previous = EmuBindObject(ctx, mFont);
    ApplyColours(ctx, mTextColor, mBackColor, mBackMode);
    // Painting works on a copy, so the caller's rect changes only when measuring was asked for.
    RasterRect r = *rect;
    const int h = EmuPaintText(ctx, text, length, &r, (flags & 0x7FFFFFFF) | EmuTextLiteralAmp);
    if (flags & EmuTextMeasure) *rect = r;
    if (previous) EmuBindObject(ctx, previous);
    return h;
  }
  PIX_SysBitmap* canvas = TextCanvas(4, 4);
  EmuContext* ctx = canvas ? canvas->DrawingContext() : nullptr;
  if (!ctx) return 0;
  EmuObject* previous = EmuBindObject(ctx, mFont);
  // Measuring from an origin of 0,0 makes m.right the width itself.
  RasterRect m{0, 0, 0, 0};
  const int height = EmuPaintText(ctx, text, length, &m, (flags & 0x7FFFFF48) | EmuTextMeasure | EmuTextLiteralAmp);
  const int width = m.right;
  if (flags & EmuTextMeasure) {
    rect->right = rect->left + width;
    rect->bottom = rect->top + height;
    if (previous) EmuBindObject(ctx, previous);
    return height;
  }
  // The text's box, cut to the bitmap and (unless unclipped) to rect.
  const int64_t bx = flags & EmuTextRight  ? int64_t(rect->right) - width
                     : flags & EmuTextCentreH ? (int64_t(rect->left) + rect->right - width) / 2
                                             : rect->left;
  // Bottom wins over centre when both are set, as right does for bx above. The sums are 64-bit
  // because rect edges near the int limits would overflow.
  const int64_t by = flags & EmuTextBottom  ? int64_t(rect->bottom) - height
                     : flags & EmuTextCentreV ? (int64_t(rect->top) + rect->bottom - height) / 2
                                             : rect->top;
  int64_t l = std::max<int64_t>(bx, 0), t = std::max<int64_t>(by, 0);
  int64_t r = std::min<int64_t>(bx + width, dest->PixelWidth()), b = std::min<int64_t>(by + height, dest->PixelHeight());
  if (!(flags & EmuTextNoClip)) {
    l = std::max<int64_t>(l, rect->left), t = std::max<int64_t>(t, rect->top);
    r = std::min<int64_t>(r, rect->right), b = std::min<int64_t>(b, rect->bottom);
  }
  // With nothing visible the painting is skipped, but the measured height is still returned.
  if (l < r && t < b) {
    canvas = TextCanvas(int(r - l), int(b - t));
    // Growing may have replaced the context (perhaps by the same pooled
    // record, cleared): select the font again unless it still is.
    ctx = canvas ? canvas->DrawingContext() : nullptr;
    EmuObject* again = EmuBindObject(ctx, mFont);
    // If another object was selected, the context has changed, and that object is the one to put
    // back at the end. If mFont was still selected, the object remembered from the first binding
    // stays the right one.
    if (again != mFont) previous = again;
    // The canvas can still be smaller than requested, so its size is tested before pixels are
    // copied into it.
    if (ctx && canvas->PixelWidth() >= r - l && canvas->PixelHeight() >= b - t) {
      const RasterRect box{int(l), int(t), int(r), int(b)};
      // The text needs the target's present pixels beneath it, since the whole box is copied back
      // afterwards.
      PIX_DrawBitmapRect(canvas, dest, 0, 0, &box, 1.0f, Copy);
      ApplyColours(ctx, mTextColor, mBackColor, mBackMode);
      // The text keeps its full box relative to the canvas. With bx = -5 and l = 0, ox is -5, so
      // the first five columns fall off the canvas and the sixth lands at column 0.
      const int ox = int(bx - l), oy = int(by - t);
      RasterRect at{ox, oy, ox + width, oy + height};
      EmuPaintText(ctx, text, length, &at, (flags & ~0x137) | EmuTextLiteralAmp);
      PIX_DrawBitmap(dest, canvas, box.left, box.top, 0, 0, box.right - box.left, box.bottom - box.top, mAlpha, Copy);
    }
  }
  if (previous) EmuBindObject(ctx, previous);
  return height;
}

// Position 0 means not cached yet, a positive one is usable and a negative one makes the caller
// skip the character without advancing. The lookup is repeated after CacheGlyph because the first
// may have found no record.
const GlyphRecord* PIX_CachedFont::UsableGlyph(int cp) {
  const GlyphRecord* r = FindGlyph(cp);
  if (!r || r->position == 0) {
    if (!CacheGlyph(cp)) return nullptr;
    r = FindGlyph(cp);
    if (!r || r->position == 0) return nullptr;
  }
  return r->position > 0 ? r : nullptr;
}

// Moves a pen over the text without drawing and keeps the largest extent reached. Only glyphs
// enlarge the box, so a line feed at the end adds no height.
int PIX_CachedFont::MeasureGlyphs(const char* text, int length, RasterRect* rect, int flags) {
  const bool vertical = mFlags & FontVertical;
  int64_t x = 0, y = 0, width = 0, height = 0;
  auto newline = [&] {
    if (vertical)
      x += mLineHeight, y = 0;
    else
      y += mLineHeight, x = 0;
  };
  ForEachLaidOutChar(text, length, flags, newline, [&](int cp) {
    const GlyphRecord* g = UsableGlyph(cp);
    if (!g) return;
    if (vertical) {
      width = std::max(width, x + g->width);
      height = std::max({height, y + g->advance, y + g->height});
      y += g->advance;
    } else {
      // A glyph may be wider than its advance. Two glyphs of advance 8 and width 10 measure max(8
      // + 8, 8 + 10) = 18.
      width = std::max({width, x + g->advance, x + g->width});
      height = std::max(height, y + g->height);
      x += g->advance;
    }
  });
  rect->right = int(std::min<int64_t>(int64_t(rect->left) + width, INT32_MAX));
  rect->bottom = int(std::min<int64_t>(int64_t(rect->top) + height, INT32_MAX));
  // The result is the extent across the lines: the width of the columns for vertical fonts,
  // otherwise the height.
  return int(std::min<int64_t>(vertical ? width : height, INT32_MAX));
}

// Finds the start point, measuring first if alignment or upward text needs it, then paints glyph
// by glyph inside the clip. The result covers only glyphs that were painted, so clipped text can
// return less than MeasureGlyphs reports.
int PIX_CachedFont::DrawGlyphs(PIX_IBitmap* dest, const char* text, int length, RasterRect* rect, int flags) {
  float alpha = mAlpha;
  if (flags & TextTranslucent) alpha *= float(PIX_PixelA(mTextColor)) / 255.0f;
  if (alpha == 0.0f) return 0;
  int64_t x0 = rect->left, y0 = rect->top;
  bool measured = false;
  int width = 0, height = 0;
  auto measure = [&] {
    RasterRect m{0, 0, 0, 0};
    // EmuTextMeasure keeps RenderText from coming back to DrawGlyphs, so this cannot recurse.
    RenderText(dest, text, length, &m, (flags & int(0x80000040u)) | EmuTextMeasure);
    width = m.right, height = m.bottom;
    measured = true;
  };
  // The text is aligned as one block: each new line starts again at the same x0. In a rect from 0
  // to 100, text 40 wide starts at 30; text wider than the rect sticks out equally on both sides.
  if (flags & (EmuTextCentreV | EmuTextCentreH | EmuTextBottom | EmuTextRight)) {
    measure();
    if (flags & EmuTextCentreH)
      x0 += (int64_t(rect->right) - rect->left - width) / 2;
    else if (flags & EmuTextRight)
      x0 = int64_t(rect->right) - width;
    if (flags & EmuTextCentreV)
      y0 += (int64_t(rect->bottom) - rect->top - height) / 2;
    else if (flags & EmuTextBottom)
      y0 = int64_t(rect->bottom) - height;
  }
  const bool vertical = mFlags & FontVertical, upward = vertical && (mFlags & FontUpward);
  // Upward text starts at the lower edge of its box and climbs, so the height is needed even
  // without alignment.
  if (upward) {
    if (!measured) measure();
    y0 += height;
  }
  RasterRect clip{0, 0, dest->PixelWidth(), dest->PixelHeight()};
  if (!(flags & EmuTextNoClip))
    clip = {std::max(rect->left, 0), std::max(rect->top, 0), std::min(rect->right, clip.right),
            std::min(rect->bottom, clip.bottom)};
  if (clip.left >= clip.right || clip.top >= clip.bottom) return 0;

  const float saved = mAlpha;
  // Must stay paired with the restore after the loop. A return in between would leave the reduced
  // alpha in the font, and the next call would reduce it again.
  mAlpha = alpha;  // the font's alpha for this call only
  int64_t x = x0, y = y0, bottom = y0, right = x0;
  // Half the int range leaves room to add glyph sizes to the clamped position without overflow.
  auto toInt = [](int64_t v) { return int(std::clamp<int64_t>(v, INT32_MIN / 2, INT32_MAX / 2)); };
  auto newline = [&] {
    if (vertical)
      x += mLineHeight, y = y0;
    else
      y += mLineHeight, x = x0;
  };
  ForEachLaidOutChar(text, length, flags, newline, [&](int cp) {
    const GlyphRecord* g = UsableGlyph(cp);
    if (!g) return;
    // For upward text y is the glyph's lower edge. With y = 100, height 12 and advance 10, the
    // glyph is painted at 88 and the next lower edge is 90.
    const int64_t gy = upward ? y - g->height : y;
    const bool drawn = PaintGlyph(dest, cp, toInt(x), toInt(gy), &clip);
    if (vertical) {
      y = upward ? gy + g->height - g->advance : gy + g->advance;
      if (drawn) right = std::max(right, x + g->width);
    } else {
      x += g->advance;
      if (drawn) bottom = std::max(bottom, gy + g->height);
    }
  });
  mAlpha = saved;
  return int(std::clamp<int64_t>(vertical ? right - x0 : bottom - y0, 0, INT32_MAX));
}
