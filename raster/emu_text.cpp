/*
 * Measures and paints text in the font selected into a context. EmuPaintText copies the bytes into
 * a fixed buffer while handling ampersands and line ends, decodes them strictly to code points,
 * and asks the font's engine for metrics and line widths. A measuring call then only writes the
 * size into rect; a drawing call places the text, fills backgrounds and has the engine draw the
 * lines. The context's clip and antialias fields are changed for the drawing only, so an early
 * return added there must restore them.
 */
#include "raster/emu_text.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "raster/text_engine.h"
#include "raster/text_engines.h"

namespace {

constexpr int kTextBuffer = 4096;

// The platform font of the selected font record, or the fallback font.
EmuFont* SelectedFont(EmuContext* ctx, EmuObject** record) {
  // The slot may hold null, a bare kind code or a recycled record, so the code test comes before
  // any field is read. A valid record without a platform font is still handed out, for its
  // antialias setting.
  EmuObject* o = ctx->selected[EmuKindFont - 1];
  const bool valid = o && !EmuIsKindCode(o) && !o->pooled && o->kind == EmuKindFont;
  if (record) *record = valid ? o : nullptr;
  if (valid && o->font) return o->font;
  return EmuFallbackFont();
}

// Strict UTF-8 to code points; false for any malformed, overlong or
// surrogate sequence (the platform refuses such text as UTF-8, and as ASCII
// because it holds bytes above 127).
bool DecodeUtf8(const unsigned char* s, int n, std::vector<char32_t>& out) {
  out.clear();
  for (int i = 0; i < n;) {
    const unsigned c = s[i];
    int len;
    char32_t cp;
    // lo and hi bound only the first continuation byte: E0 and F0 raise lo against overlong forms,
    // ED lowers hi against surrogates, F4 against values above 10FFFF. E2 82 AC gives 2, then
    // 0x82, then 0x20AC.
    unsigned lo = 0x80, hi = 0xBF;
    if (c < 0x80) {
      out.push_back(c);
      ++i;
      continue;
    } else if (c >= 0xC2 && c <= 0xDF) {
      len = 2, cp = c & 0x1F;
    } else if (c >= 0xE0 && c <= 0xEF) {
      len = 3, cp = c & 0x0F;
      if (c == 0xE0) lo = 0xA0;
      if (c == 0xED) hi = 0x9F;
    } else if (c >= 0xF0 && c <= 0xF4) {
      len = 4, cp = c & 0x07;
      if (c == 0xF0) lo = 0x90;
      if (c == 0xF4) hi = 0x8F;
    } else {
      return false;
    }
    if (i + len > n) return false;
    for (int k = 1; k < len; ++k) {
      const unsigned b = s[i + k];
      if (b < (k == 1 ? lo : 0x80) || b > (k == 1 ? hi : 0xBF)) return false;
      cp = cp << 6 | (b & 0x3F);
    }
    out.push_back(cp);
    i += len;
  }
  return true;
}

// Length of text without an unfinished UTF-8 sequence at its end.
int CutToCharacter(const unsigned char* s, int n) {
  for (int back = 1; back <= 3 && back <= n; ++back) {
    const unsigned c = s[n - back];
    if ((c & 0xC0) == 0x80) continue;  // continuation byte: keep looking for the lead
    const int need = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1;
    // A text ending in E2 82 finds its lead at back 2 but needs 3 bytes, so both are dropped; a
    // complete E2 82 AC stays.
    return need > back ? n - back : n;
  }
  return n;
}

// start and count index code points, not bytes, and width is the engine's unrounded measure.
struct Line {
  int start;
  int count;
  double width;
};

void FillBox(EmuContext* ctx, double x, double y, double w, double h, int rgb) {
  RasterPixel* pixels = EmuContextPixels(ctx);
  const TextArea area = DrawableTextArea(ctx);
  // Edges are rounded before clipping and the far ones are exclusive: x 10.4 with w 5.2 covers
  // columns 10 to 15.
  const int64_t x0 = std::max<int64_t>(std::llround(x), area.left), x1 = std::min<int64_t>(std::llround(x + w), area.right);
  const int64_t y0 = std::max<int64_t>(std::llround(y), area.top), y1 = std::min<int64_t>(std::llround(y + h), area.bottom);
  // The background is painted in R, G and B; the A byte stays.
  const RasterPixel c = RasterPixel(rgb >> 16 & 255) << 8 | RasterPixel(rgb >> 8 & 255) << 16 | RasterPixel(rgb & 255) << 24;
  for (int64_t py = y0; py < y1; ++py)
    for (int64_t px = x0; px < x1; ++px) {
      RasterPixel& p = pixels[py * ctx->width + px];
      p = (p & 255u) | c;
    }
}

int ColourOf(const EmuColor* c) {
  if (!c) return 0;
  auto byte = [](float v) { return int(std::lround(std::clamp(v, 0.0f, 1.0f) * 255.0f)); };
  return byte(c->red) << 16 | byte(c->green) << 8 | byte(c->blue);
}

}  // namespace

bool EmuMeasureFont(EmuContext* ctx, EmuTextMetrics* m) {
  if (m) *m = {16, 12, 4, 3, 10};
  if (!ctx || !m || ctx->pooled) return false;
  EmuFont* font = SelectedFont(ctx, nullptr);
  if (!font) return true;
  TextMetrics tm;
  if (!font->engine->Metrics(font->face, font->pointSize, &tm)) return true;  // the defaults stand
  // Each part is truncated before adding: 11.6, 3.2 and 0.4 give ascent 11, descent 3 and leading
  // 0, averageWidth 9 from a height of 14, and a final height of 15.
  m->leading = int32_t(tm.leading);
  m->ascent = int32_t(tm.ascent);
  m->descent = int32_t(tm.descent);
  m->height = m->ascent + m->descent + m->leading;
  m->averageWidth = m->height * 2 / 3;
  if (m->height != 0) m->height += 1;
  return true;
}

int EmuPaintText(EmuContext* ctx, const char* text, int length, RasterRect* rect, int flags) {
  if (!ctx || ctx->pooled || !text || !rect) return 0;
  unsigned char buf[kTextBuffer];
  int n = 0;
  bool multiLine = false, cut = false;
  for (int64_t i = 0;; ++i) {
    // length is tested before text[i] is read, so the text needs no terminator when a length is
    // given.
    if ((length >= 0 && i >= length) || !text[i]) break;
    if (n == kTextBuffer - 1) {
      cut = true;
      break;
    }
    unsigned char c = static_cast<unsigned char>(text[i]);
    // The byte after '&' is not tested for '&' again, so "&&" yields one '&' and "&File" yields
    // "File".
    if (!(flags & EmuTextLiteralAmp) && c == '&') {
      ++i;
      if ((length >= 0 && i >= length) || !text[i]) break;
      c = static_cast<unsigned char>(text[i]);
    }
    if (c == 13) continue;
    if (c == 10) {
      if (flags & EmuTextSingleLine)
        c = ' ';
      else
        multiLine = true;
    }
    buf[n++] = c;
  }
  // A text longer than the buffer is cut after its last whole character.
  if (cut) n = CutToCharacter(buf, n);
  if (n == 0) return 0;
  std::vector<char32_t> cps;
  if (!DecodeUtf8(buf, n, cps)) return 0;

  EmuObject* record = nullptr;
  EmuFont* font = SelectedFont(ctx, &record);
  if (!font) return 0;
  TextEngine* engine = font->engine;
  TextMetrics tm;
  if (!engine->Metrics(font->face, font->pointSize, &tm)) return 0;
  const double lineHeight = tm.ascent + tm.descent + tm.leading;

  std::vector<Line> lines;
  int width = 0, height = 0;
  if (!multiLine) {
    double w;
    if (!engine->MeasureLine(font->face, font->pointSize, cps.data(), int(cps.size()), &w)) return 0;
    lines.push_back({0, int(cps.size()), w});
    width = int(std::floor(w + 0.5));
    // A line height of 14.4 gives 15 here and 16 after the final increment.
    height = int(std::floor(lineHeight + 1.5));
  } else {
    // Lines break only at line feeds; a final line feed opens no new line.
    int start = 0;
    // The loop runs one past the end to close the last line. "a\n\nb" gives lines of 1, 0 and 1
    // code points; "a\n" gives one line.
    for (int i = 0; i <= int(cps.size()); ++i) {
      if (i < int(cps.size()) && cps[size_t(i)] != U'\n') continue;
      if (i == int(cps.size()) && start == i && !lines.empty()) break;
      double w;
      if (!engine->MeasureLine(font->face, font->pointSize, cps.data() + start, i - start, &w)) return 0;
      lines.push_back({start, i - start, w});
      width = std::max(width, int(std::floor(w + 0.5)));
      height += int(std::floor(lineHeight + 1.5));
      start = i + 1;
    }
  }
  if (height != 0) height += 1;

  if (flags & EmuTextMeasure) {
    rect->right = rect->left + width;
    rect->bottom = rect->top + height;
    return height;
  }
  int x = rect->left, y = rect->top;
  if (flags & EmuTextRight)
    x = rect->right - width;
  else if (flags & EmuTextCentreH)
    x = rect->left + (rect->right - rect->left) / 2 - width / 2;
  if (flags & EmuTextBottom)
    y = rect->bottom - height;
  else if (flags & EmuTextCentreV)
    y = rect->top + (rect->bottom - rect->top) / 2 - height / 2;

  // Drawing state lives only for this call.
  const RasterRect savedClip = ctx->clip;
  const uint8_t savedClipped = ctx->clipped, savedAntialias = ctx->antialias;
  if (!(flags & EmuTextNoClip)) {
    ctx->clip = *rect;
    ctx->clipped = 1;
  }
  const bool background = ctx->backMode == 1;
  if (record && record->antialias) ctx->antialias = record->antialias == 4;
  const int rgb = ColourOf(ctx->platformTextColor);
  bool drawn = true;
  if (!multiLine) {
    // The box goes first, or it would cover the glyphs. DrawLine gets the baseline, which lies the
    // ascent below the top.
    if (background) FillBox(ctx, x, y, width, height, ctx->backColor);
    drawn = engine->DrawLine(font->face, font->pointSize, cps.data(), int(cps.size()), ctx, x, y + tm.ascent, rgb);
  } else {
    double ly = y;
    for (const Line& line : lines) {
      // Lines are centred in rect one by one from their own widths; x is not used here.
      const double lx = (rect->left + (rect->right - rect->left) / 2) - 0.5 * line.width;
      if (background) FillBox(ctx, lx, ly, line.width, lineHeight, ctx->backColor);
      // DrawLine stands left of && so that a failed line does not keep later ones from being
      // drawn, though the method then returns 0.
      drawn = engine->DrawLine(font->face, font->pointSize, cps.data() + line.start, line.count, ctx, lx,
                               ly + tm.ascent, rgb) && drawn;
      ly += std::floor(lineHeight + 0.5);
    }
  }
  ctx->clip = savedClip;
  ctx->clipped = savedClipped;
  ctx->antialias = savedAntialias;
  return drawn ? height : 0;
}
