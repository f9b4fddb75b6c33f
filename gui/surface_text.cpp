// Text of the surface: every label is drawn by DrawTextBox through a raster
// font made once per (size, orientation, style, font name) and kept in the
// process-wide font cache and in the style itself.
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>

#include "gui/igraphics_surface.h"
#include "gui/raster_calls.h"
#include "gui/toolkit_caches.h"
#include "raster/emu_context.h"
#include "raster/emu_font_cache.h"
#include "raster/text_engine.h"

namespace {

// Antialiasing of a font object by the style's quality: 0 leaves the
// context's setting, 3 is off, 4 on.
uint8_t antialiasOf(int32_t quality) {
  switch (quality) {
    case 0: return 0;
    case 2:
    case 3: return 4;
    default: return 3;
  }
}

// The face name a full font name resolves to, resolved once per process
// and remembered in the font-name cache.
std::string platformName(const std::string& full) {
  EmuFontCacheTable& cache = EmuFontCache();
  {
    std::lock_guard<std::recursive_mutex> lock(cache.Mutex());
    bool found = false;
    const int i = cache.Find(full.c_str(), &found);
    if (found) return cache.ValueAt(i) ? cache.ValueAt(i) : "";
  }
  // Resolving may be slow; it runs outside the lock, and a thread that
  // resolved the same name meanwhile is simply overwritten.
  char face[512];
  std::string name = EmuResolveFontName(full.c_str(), face, sizeof face) ? std::string(face) : full;
  char* value = static_cast<char*>(std::malloc(name.size() + 1));
  if (!value) return name;
  std::memcpy(value, name.c_str(), name.size() + 1);
  std::lock_guard<std::recursive_mutex> lock(cache.Mutex());
  bool found = false;
  const int i = cache.Find(full.c_str(), &found);
  if (found) cache.ReplaceValueAt(i, value);
  else cache.InsertAt(i, full.c_str(), value);
  return name;
}

// A platform font object of height h for the style.
EmuObject* createFontObject(const IText& style, int32_t h) {
  EmuObject* obj = EmuCreateObject(EmuKindFont);
  if (!obj) return nullptr;
  obj->orientation = float(style.orientation);
  std::string full(style.fontName.data(), strnlen(style.fontName.data(), style.fontName.size()));
  if (style.style == 2) full += " Italic";
  else if (style.style == 1) full += " Bold";
  const std::string platform = full.empty() ? std::string() : platformName(full);
  const double points = (std::abs(h) < 2 || std::abs(h) > 8192) ? 10.0 : double(std::abs(h));
  EmuFont* font = EmuCreateFontWithName(platform.c_str(), points);
  if (!font) font = EmuCreateLabelFont(points);
  obj->font = font;
  obj->antialias = antialiasOf(style.quality);
  return obj;
}

// The cached raster font of a style, made on first use.
PIX_CachedFont* fontFor(IText* style) {
  if (style->cachedFont) return static_cast<PIX_CachedFont*>(style->cachedFont);
  ToolkitCaches& caches = ToolkitCaches::Get();
  std::lock_guard<std::mutex> lock(caches.fontLock);
  for (int32_t i = 0; i < caches.fonts.Count(); ++i) {
    FontCacheEntry* e = caches.fonts.Get(i);
    if (e->size == style->size && e->orientation == style->orientation && e->style == style->style &&
        std::strncmp(e->fontName, style->fontName.data(), style->fontName.size()) == 0) {
      if (!e->font) break;
      style->cachedFont = e->font;
      return e->font;
    }
  }
  auto* font = new PIX_CachedFont;
  int32_t h = style->size;
  bool first = true;
  for (;;) {
    h = std::max(h, 2);
    font->UsePlatformFont(createFontObject(*style, h), 0x600);
    const int32_t advance = font->LineAdvance();
    // Made again once at the height that gives the wanted line advance; a
    // font that reports no advance at all is kept as it is.
    if (first && advance != h && advance != 0) {
      h = int32_t(int64_t(h) * h / double(advance) + 0.5);
      first = false;
      continue;
    }
    break;
  }
  auto* entry = new FontCacheEntry{style->size, style->orientation, style->style, {}, font};
  std::memcpy(entry->fontName, style->fontName.data(), style->fontName.size());
  if (!caches.fonts.Add(entry)) {
    // Not remembered: the style keeps it, and it lives until exit with it.
    entry->font = nullptr;
    delete entry;
  }
  style->cachedFont = font;
  return font;
}

}  // namespace

bool IGraphicsSurface::DrawTextBox(IText* style, const char* text, IRECT* rect, bool measure) {
  if (!text || !*text || !style || !rect) return true;
  PIX_CachedFont* font = fontFor(style);
  const IColor& c = style->colour;
  font->ExchangeTextColor(PIX_MakePixel(c.A, c.R, c.G, c.B));
  int32_t flags = 0x100;
  if (c.A != 255) flags |= 0x40000000;
  if (style->alignment == 1) flags |= 0x4;
  else if (style->alignment != 0) flags |= 0x20;
  if (!measure) {
    RasterRect r{rect->L, rect->T, rect->R, rect->B};
    font->RenderText(mDrawBitmap, text, -1, &r, flags);
    return true;
  }
  RasterRect m{0, 0, 0, 0};
  font->RenderText(mDrawBitmap, text, -1, &m, flags | 0x1);
  const int32_t width = m.right, height = m.bottom;
  if (style->alignment == 1) {
    rect->L = int32_t((rect->L + rect->R) * 0.5) - width / 2;
    rect->R = rect->L + width;
  } else if (style->alignment == 0) {
    rect->R = rect->L + width;
  } else {
    rect->L = rect->R - width;
  }
  rect->B = rect->T + height;
  return true;
}
