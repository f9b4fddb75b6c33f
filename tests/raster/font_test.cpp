// The cached font: path choice, glyph cache, layout and drawing (box-glyph engine).
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "raster/emu_text.h"
#include "raster/pix_area.h"
#include "raster/pix_font.h"
#include "raster/pix_sysbitmap.h"
#include "raster_test_util.h"
#include "text_test_util.h"

namespace {

using rt::At;

// A memory bitmap that asks the font to keep off the platform path.
class NoPlatformBitmap : public PIX_MemBitmap {
 public:
  NoPlatformBitmap(int w, int h) : PIX_MemBitmap(w, h, 4) {}
  intptr_t ExtensionCall(int code, void*) override { return code == 0x59555678 ? 1 : 0; }
};

class CachedFont : public rt::BoxEngineTest {
 protected:
  // Size 12: line advance (EmuMeasureFont height) 14; glyphs 7 wide and 16 high.
  std::unique_ptr<PIX_CachedFont> Make(int flags = 0x600, double size = 12) {
    auto f = std::make_unique<PIX_CachedFont>();
    f->UsePlatformFont(rt::FontObject("Futura", size), flags | FontOwnsObject);
    f->ExchangeTextColor(rt::kWhite);
    return f;
  }
  static int Measure(PIX_IFont* f, PIX_IBitmap* dest, const char* text, int flags, RasterRect* r) {
    *r = {10, 20, 10, 20};
    return f->RenderText(dest, text, -1, r, flags | EmuTextMeasure);
  }
};

// Pixels whose A byte the drawing raised: the glyph path combines A = 255
// into every covered pixel; the platform path leaves the A byte alone.
int RaisedAlpha(PIX_IBitmap* b) {
  int n = 0;
  for (int y = 0; y < b->PixelHeight(); ++y)
    for (int x = 0; x < b->PixelWidth(); ++x) n += PIX_PixelA(At(b, x, y)) != 0;
  return n;
}
int Inked(PIX_IBitmap* b) {
  int n = 0;
  for (int y = 0; y < b->PixelHeight(); ++y)
    for (int x = 0; x < b->PixelWidth(); ++x) n += (At(b, x, y) & 0xFFFFFF00u) != 0;
  return n;
}

TEST_F(CachedFont, PathChoice) {
  auto f = Make();
  EXPECT_EQ(f->LineAdvance(), 14);
  struct Case {
    const char* name;
    int flags;
    bool sysBitmap, noPlatform, glyphPath;
  } cases[] = {
      {"opaque text on a system bitmap", 0, true, false, false},
      {"opaque text through the text canvas", 0, false, false, false},
      {"translucent text", TextTranslucent, false, false, true},
      {"forced glyph path", TextGlyphPath, true, false, true},
      {"bitmap refusing the platform path", 0, false, true, true},
  };
  for (const Case& c : cases) {
    std::unique_ptr<PIX_IBitmap> b;
    if (c.sysBitmap)
      b = std::make_unique<PIX_SysBitmap>(60, 30);
    else if (c.noPlatform)
      b = std::make_unique<NoPlatformBitmap>(60, 30);
    else
      b = rt::Filled(60, 30, 0);
    RasterRect r{2, 2, 58, 28};
    EXPECT_EQ(f->RenderText(b.get(), "AB", -1, &r, c.flags), 16) << c.name;
    EXPECT_GT(Inked(b.get()), 0) << c.name;
    EXPECT_EQ(RaisedAlpha(b.get()) > 0, c.glyphPath) << c.name;
  }
  // Without the platform flag, or with a flag of 0x1F7, only glyphs are used.
  for (int flags : {0x200, 0x600 | FontMonochrome}) {
    auto g = Make(flags);
    PIX_SysBitmap b(60, 30);
    RasterRect r{2, 2, 58, 28};
    g->RenderText(&b, "AB", -1, &r, 0);
    EXPECT_GT(RaisedAlpha(&b), 0) << flags;
  }
}

TEST_F(CachedFont, PlatformPathIgnoresFontAlphaOnSystemBitmaps) {
  auto f = Make();
  f->SetBlend(Copy, 0.25f);
  PIX_SysBitmap a(40, 20), b(40, 20);
  RasterRect r{0, 0, 40, 20};
  f->RenderText(&a, "A", -1, &r, 0);
  RasterRect q{0, 0, 40, 20};
  EmuObject* prev = EmuBindObject(b.DrawingContext(), f->CurrentPlatformFont());
  EmuAssignTextColor(b.DrawingContext(), 0xFFFFFF);
  EmuPaintText(b.DrawingContext(), "A", -1, &q, 0x80);
  EmuBindObject(b.DrawingContext(), prev);
  for (int y = 0; y < 20; ++y)
    for (int x = 0; x < 40; ++x) ASSERT_EQ(At(&a, x, y), At(&b, x, y));
}

TEST_F(CachedFont, MeasuringOnBothPaths) {
  auto f = Make();
  PIX_SysBitmap sys(40, 20);
  auto mem = rt::Filled(40, 20, 0);
  RasterRect r;
  // Empty text: 0; the canvas and the glyph path leave a 0 x 0 rectangle at
  // its corner, a destination with a context leaves it as it was.
  EXPECT_EQ(Measure(f.get(), &sys, "", 0, &r), 0);
  EXPECT_EQ(r.right, 10);
  r = {10, 20, 99, 99};
  EXPECT_EQ(f->RenderText(&sys, "", -1, &r, EmuTextMeasure), 0);
  EXPECT_EQ(r.right, 99);
  r = {10, 20, 99, 99};
  EXPECT_EQ(f->RenderText(mem.get(), "", -1, &r, EmuTextMeasure), 0);
  EXPECT_EQ(r.right, 10);
  EXPECT_EQ(r.bottom, 20);
  r = {10, 20, 99, 99};
  EXPECT_EQ(f->RenderText(nullptr, "", -1, &r, EmuTextMeasure | TextGlyphPath), 0);
  EXPECT_EQ(r.bottom, 20);
  // The platform path takes '&' literally.
  EXPECT_EQ(Measure(f.get(), &sys, "A&B", 0, &r), 16);
  EXPECT_EQ(r.right - 10, 22);
  // Glyph path: a line feed adds the line advance (14) to the last line's glyphs (16).
  EXPECT_EQ(Measure(f.get(), nullptr, "ab\nc", TextGlyphPath, &r), 30);
  EXPECT_EQ(r.right - 10, 14);
  EXPECT_EQ(Measure(f.get(), nullptr, "ab\nc", TextGlyphPath | EmuTextSingleLine, &r), 16);
  EXPECT_EQ(r.right - 10, 28);  // the line feed takes a blank's width
  EXPECT_EQ(Measure(f.get(), nullptr, "a\r\rb", TextGlyphPath, &r), 16);
  EXPECT_EQ(r.right - 10, 14);
  EXPECT_EQ(Measure(f.get(), nullptr, "\r\r", TextGlyphPath, &r), 0);
  EXPECT_EQ(Measure(f.get(), &sys, "\r\r", 0, &r), 0);
}

TEST_F(CachedFont, Utf8OnTheGlyphPath) {
  auto f = Make();
  RasterRect r;
  // A four-byte character is a blank; 0xC0 0x80 are two 1-byte characters.
  EXPECT_EQ(Measure(f.get(), nullptr, "a\xF0\x9F\x98\x80" "b", TextGlyphPath, &r), 16);
  EXPECT_EQ(r.right - 10, 21);
  EXPECT_EQ(Measure(f.get(), nullptr, "\xC0\x80", TextGlyphPath, &r), 16);
  EXPECT_EQ(r.right - 10, 14);
  auto b = rt::Filled(40, 20, 0);
  RasterRect d{0, 0, 40, 20};
  f->RenderText(b.get(), "a\xF0\x9F\x98\x80" "b", -1, &d, TextGlyphPath);
  for (int y = 0; y < 20; ++y)
    for (int x = 7; x < 14; ++x) EXPECT_EQ(At(b.get(), x, y), 0u) << x << "," << y;  // the blank
  uint16_t cp = 0;
  const uint8_t seqs[][5] = {{0x41}, {0xC3, 0xA9}, {0xE2, 0x82, 0xAC}, {0xF0, 0x9F, 0x98, 0x80}, {0xC0, 0x80}, {0xE2, 0x41}, {0x80}, {0xF5, 0x80}};
  const int lengths[] = {1, 2, 3, 4, 1, 1, 1, 1};
  const uint16_t cps[] = {0x41, 0xE9, 0x20AC, 32, 0xC0, 0xE2, 0x80, 0xF5};
  for (int i = 0; i < 8; ++i) {
    EXPECT_EQ(PIX_NextUtf8Char(seqs[i], &cp), lengths[i]) << i;
    EXPECT_EQ(cp, cps[i]) << i;
  }
}

TEST_F(CachedFont, TranslucentTextWithZeroAlphaDrawsNothing) {
  auto f = Make();
  f->ExchangeTextColor(PIX_MakePixel(0, 255, 255, 255));
  auto b = rt::Filled(40, 20, 0);
  RasterRect r{0, 0, 40, 20};
  EXPECT_EQ(f->RenderText(b.get(), "AB", -1, &r, TextTranslucent), 0);
  EXPECT_EQ(Inked(b.get()), 0);
  EXPECT_EQ(f->RenderText(nullptr, "AB", -1, &r, 0), 0);  // drawing needs a destination
}

TEST_F(CachedFont, CentredGlyphTextIsClippedAtTheRectangle) {
  auto f = Make();
  auto b = rt::Filled(80, 20, 0);
  RasterRect r{30, 0, 40, 20};  // "ABCD" is 28 wide: it starts at 30 + (10 - 28) / 2 = 21
  EXPECT_EQ(f->RenderText(b.get(), "ABCD", -1, &r, TextGlyphPath | EmuTextCentreH), 16);
  for (int y = 0; y < 20; ++y)
    for (int x = 0; x < 80; ++x) {
      if (x < 30 || x >= 40) {
        ASSERT_EQ(At(b.get(), x, y), 0u) << x << "," << y;
      }
    }
  EXPECT_NE(At(b.get(), 30, 8), 0u);  // the second character's ink starts at 28.2
  auto u = rt::Filled(80, 20, 0);
  f->RenderText(u.get(), "ABCD", -1, &r, TextGlyphPath | EmuTextCentreH | EmuTextNoClip);
  EXPECT_NE(At(u.get(), 23, 8), 0u);
}

TEST_F(CachedFont, CanvasPlacementOfAlignedText) {
  auto f = Make();
  RasterRect r{10, 0, 70, 20};
  for (int flags : {EmuTextRight, EmuTextCentreH}) {
    auto b = rt::Filled(80, 20, 0);
    f->RenderText(b.get(), "AB", -1, &r, flags);  // 14 wide
    int left = 80, right = -1;
    for (int y = 0; y < 20; ++y)
      for (int x = 0; x < 80; ++x)
        if (At(b.get(), x, y)) left = std::min(left, x), right = std::max(right, x);
    const int box = flags == EmuTextRight ? 70 - 14 : (10 + 70 - 14) / 2;
    EXPECT_EQ(left, box + 1) << flags;        // ink of "A" starts 1.2 into the box
    EXPECT_EQ(right, box + 13) << flags;      // ink of "B" ends at 7.2 + 6.0
  }
}

TEST_F(CachedFont, LowOnlyFontsNeverDrawHighCodePoints) {
  auto f = Make(0x604);
  EXPECT_NE(f->FindGlyph('A'), nullptr);
  EXPECT_GT(f->FindGlyph('A')->position, 0);
  auto b = rt::Filled(40, 20, 0);
  RasterRect r{0, 0, 40, 20};
  EXPECT_EQ(f->RenderText(b.get(), "\xC3\xA9\xE2\x82\xAC", -1, &r, TextGlyphPath), 0);
  EXPECT_EQ(Inked(b.get()), 0);
  EXPECT_FALSE(f->CacheGlyph(0xE9));
  EXPECT_EQ(f->FindGlyph(0xE9), nullptr);
}

TEST_F(CachedFont, ANewPlatformFontEmptiesTheCache) {
  auto f = Make();
  ASSERT_TRUE(f->CacheGlyph(0x20AC));
  ASSERT_TRUE(f->CacheGlyph('A'));
  ASSERT_TRUE(f->CacheGlyph(0xE9));
  EXPECT_EQ(f->FindGlyph(0xE9)->codepoint, 0xE9);  // the index stays sorted
  EXPECT_EQ(f->FindGlyph(0x20AC)->width, 7);
  f->UsePlatformFont(rt::FontObject("Futura", 20), 0x600 | FontOwnsObject);
  EXPECT_EQ(f->FindGlyph(0x20AC), nullptr);
  EXPECT_EQ(f->FindGlyph('A')->position, 0);
  RasterRect r;
  Measure(f.get(), nullptr, "A", TextGlyphPath, &r);
  EXPECT_EQ(f->FindGlyph('A')->advance, 12);
  // Characters that render to nothing are kept as empty records.
  EXPECT_TRUE(f->CacheGlyph(13));
  EXPECT_EQ(f->FindGlyph(13)->position, -1);
}

TEST_F(CachedFont, SharedCanvasesLiveWithTheFonts) {
  const int before = PIX_CachedFont::LiveCount();
  {
    auto a = Make();
    auto b = Make();
    EXPECT_EQ(PIX_CachedFont::LiveCount(), before + 2);
  }
  EXPECT_EQ(PIX_CachedFont::LiveCount(), before);
}

// Glyph flags and blend modes on the glyph path, and platform text with
// background boxes and multi-line centring.
TEST_F(CachedFont, GlyphStylesMatchReference) {
  auto b = rt::Gradient(96, 96);
  const int styles[] = {0, FontMonochrome, FontShadow, FontOutline, FontInverted, FontSoften,
                        FontVertical, FontVertical | FontUpward};
  int y = 0;
  for (int i = 0; i < 8; ++i) {
    auto f = Make(styles[i] | 0x200, 10);
    f->ExchangeTextColor(PIX_MakePixel(255, 255, 250, 120));
    f->ExchangeEffectColor(PIX_MakePixel(255, 20, 20, 90));
    RasterRect r = i < 6 ? RasterRect{1, y, 48, y + 11} : RasterRect{50 + (i - 6) * 14, 0, 64 + (i - 6) * 14, 60};
    f->RenderText(b.get(), "Ab&\xC3\xA9", -1, &r, 0);
    if (i < 6) y += 11;
  }
  auto f = Make(0x600, 10);
  f->ExchangeTextColor(PIX_MakePixel(255, 255, 250, 120));
  const float alphas[] = {1.0f, 0.5f, 1.0f, 0.7f, 1.0f, 1.0f};
  for (int mode = 0; mode < 6; ++mode) {
    f->SetBlend(mode, alphas[mode]);
    RasterRect r{1 + (mode % 3) * 16, 68 + (mode / 3) * 12, 17 + (mode % 3) * 16, 80 + (mode / 3) * 12};
    f->RenderText(b.get(), "Mw", -1, &r, TextGlyphPath);
  }
  f->SetBlend(Copy, 1.0f);
  f->ExchangeBackMode(1);
  f->ExchangeBackColor(PIX_MakePixel(255, 20, 30, 60));
  RasterRect multi{50, 64, 95, 95};
  f->RenderText(b.get(), "ab\nabcd\nx", -1, &multi, 0);
  EXPECT_TRUE(rt::MatchesGolden(b.get(), "text_box_engine"));
}

}  // namespace
