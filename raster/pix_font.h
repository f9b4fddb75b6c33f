#pragma once
// The cached bitmap font: draws UTF-8 text into any bitmap, either whole
// strings through the text engine (platform path) or glyph by glyph from a
// cache of coverage bytes combined in the font's blend mode (glyph path).
#include <cstdint>

#include "framework/kit_heapbuf.h"
#include "raster/emu_context.h"
#include "raster/pix_types.h"

// Font flags (UsePlatformFont).
constexpr int FontVertical = 0x1;       // glyphs turned a quarter clockwise, pen moves down
constexpr int FontUpward = 0x2;         // with FontVertical: counter-clockwise, pen moves up
constexpr int FontLowOnly = 0x4;        // code points 0..127 cached at once, no others
constexpr int FontSoften = 0x10;
constexpr int FontInverted = 0x20;
constexpr int FontMonochrome = 0x40;
constexpr int FontShadow = 0x80;
constexpr int FontOutline = 0x100;
constexpr int FontOwnsObject = 0x200;
constexpr int FontPlatformPath = 0x400;

// RenderText flags beyond those of EmuPaintText (0x1 .. 0x100).
constexpr int TextTranslucent = 0x40000000;  // alpha times the text colour's A / 255; glyph path
constexpr int TextGlyphPath = int(0x80000000u);

class PIX_IFont {
 public:
  virtual ~PIX_IFont() = default;
  virtual void UsePlatformFont(EmuObject* font, int flags) = 0;
  virtual RasterPixel ExchangeTextColor(RasterPixel colour) = 0;
  virtual RasterPixel ExchangeBackColor(RasterPixel colour) = 0;
  virtual RasterPixel ExchangeEffectColor(RasterPixel colour) = 0;
  virtual int ExchangeBackMode(int mode) = 0;
  virtual void SetBlend(int mode, float alpha) = 0;
  // Height of the text (width for vertical fonts), 0 when nothing was measured
  // or drawn; with flag 0x1 rect.right and rect.bottom receive its extent.
  virtual int RenderText(PIX_IBitmap* dest, const char* utf8, int length, RasterRect* rect, int flags) = 0;
  virtual RasterPixel CurrentTextColor() = 0;
  virtual EmuObject* CurrentPlatformFont() = 0;
  virtual int LineAdvance() = 0;
  virtual bool PaintGlyph(PIX_IBitmap* dest, int codepoint, int x, int y, const RasterRect* clip) = 0;
};

struct GlyphRecord {
  int32_t position;  // data position + 1; 0 = not rendered yet, -1 = renders to nothing
  int32_t width;
  int32_t height;
  int32_t advance;
  int32_t codepoint;  // meaningful in the glyph index
};

class PIX_CachedFont : public PIX_IFont {
 public:
  PIX_CachedFont();
  ~PIX_CachedFont() override;
  PIX_CachedFont(const PIX_CachedFont&) = delete;
  PIX_CachedFont& operator=(const PIX_CachedFont&) = delete;

  void UsePlatformFont(EmuObject* font, int flags) override;
  RasterPixel ExchangeTextColor(RasterPixel colour) override;
  RasterPixel ExchangeBackColor(RasterPixel colour) override;
  RasterPixel ExchangeEffectColor(RasterPixel colour) override;
  int ExchangeBackMode(int mode) override;
  void SetBlend(int mode, float alpha) override;
  int RenderText(PIX_IBitmap* dest, const char* utf8, int length, RasterRect* rect, int flags) override;
  RasterPixel CurrentTextColor() override { return mTextColor; }
  EmuObject* CurrentPlatformFont() override { return mFont; }
  int LineAdvance() override { return mLineHeight; }
  bool PaintGlyph(PIX_IBitmap* dest, int codepoint, int x, int y, const RasterRect* clip) override;

  // Renders one code point into the cache; false when nothing could be cached.
  bool CacheGlyph(int codepoint);
  // The record of a code point without rendering it; null when there is none.
  const GlyphRecord* FindGlyph(int codepoint);
  // Coverage bytes of a rendered glyph (width x height, row after row).
  const uint8_t* GlyphPixels(const GlyphRecord* record);
  int Flags() const { return mFlags; }
  // Live fonts in the process (the shared canvases go with the last one).
  static int LiveCount();

 private:
  GlyphRecord* Record(int codepoint, int* indexPosition);
  bool PlatformPathAllowed(PIX_IBitmap* dest, int flags);
  int RenderPlatform(PIX_IBitmap* dest, const char* text, int length, RasterRect* rect, int flags);
  int MeasureGlyphs(const char* text, int length, RasterRect* rect, int flags);
  int DrawGlyphs(PIX_IBitmap* dest, const char* text, int length, RasterRect* rect, int flags);
  // The next drawable glyph's record for a code point, caching it on first use.
  const GlyphRecord* UsableGlyph(int codepoint);

  RasterPixel mTextColor = 0;
  RasterPixel mBackColor = 0xFFFFFFFF;
  RasterPixel mEffectColor = 0xFFFFFFFF;
  int32_t mBackMode = 0;
  int32_t mBlendMode = 0;
  float mAlpha = 1.0f;
  int32_t mFlags = 0;
  int32_t mLineHeight = 0;
  GlyphRecord mLow[128] = {};
  KIT_HeapBuf mIndex{4096};
  KIT_HeapBuf mPixels{65536};
  EmuObject* mFont = nullptr;
};

// Decodes one character: 1 to 3 bytes give its code point; a valid 4-byte
// sequence counts as a blank (32); a lead byte without its continuation
// bytes, a stray continuation byte, 0xC0, 0xC1 and bytes above 0xF4 are
// 1-byte characters of their own value. Returns the bytes consumed.
int PIX_NextUtf8Char(const uint8_t* p, uint16_t* codepoint);
