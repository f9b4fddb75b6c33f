// Text drawn and measured into drawing contexts (box-glyph engine).
#include <gtest/gtest.h>

#include <string>

#include "raster/emu_text.h"
#include "raster/pix_sysbitmap.h"
#include "raster_test_util.h"
#include "text_test_util.h"

namespace {

using rt::At;

class EmuText : public rt::BoxEngineTest {
 protected:
  void SetUp() override {
    BoxEngineTest::SetUp();
    bitmap = std::make_unique<PIX_SysBitmap>(120, 60);
    ctx = bitmap->DrawingContext();
    font = rt::FontObject("Futura", 12);
    EmuBindObject(ctx, font);
  }
  void TearDown() override {
    EmuBindObject(ctx, EmuKindCode(3));
    EmuReleaseObject(font);
    bitmap.reset();
    BoxEngineTest::TearDown();
  }
  RasterRect Measure(const char* text, int flags = 0, int length = -1) {
    RasterRect r{10, 20, 10, 20};
    last = EmuPaintText(ctx, text, length, &r, flags | EmuTextMeasure);
    return r;
  }
  std::unique_ptr<PIX_SysBitmap> bitmap;
  EmuContext* ctx = nullptr;
  EmuObject* font = nullptr;
  int last = 0;
};

// Size 12: advance 7.2 per character; a line is floor(9 + 3 + 1.5 + 1.5) = 15
// high, and the text one more.
TEST_F(EmuText, MeasuresWidthAndHeight) {
  struct Case {
    const char* text;
    int flags, width, height;
  } cases[] = {
      {"AB", 0, 14, 16},
      {"A&B", 0, 14, 16},          // '&' dropped
      {"A&&B", 0, 22, 16},         // two give one
      {"A&B", EmuTextLiteralAmp, 22, 16},
      {"A&&B", EmuTextLiteralAmp, 29, 16},
      {"AB&", 0, 14, 16},          // a last '&' ends the text
      {"one\ntwo", 0, 22, 31},     // two lines: 15 + 15 + 1
      {"one\ntwo", EmuTextSingleLine, 50, 16},  // "one two"
      {"a\r\nb\r", 0, 7, 31},      // carriage returns dropped
      {"abc\n", 0, 22, 16},        // a final line feed opens no line
  };
  for (const Case& c : cases) {
    const RasterRect r = Measure(c.text, c.flags);
    EXPECT_EQ(r.left, 10);
    EXPECT_EQ(r.right - 10, c.width) << c.text;
    EXPECT_EQ(r.bottom - 20, c.height) << c.text;
    EXPECT_EQ(last, c.height) << c.text;
  }
}

TEST_F(EmuText, NothingToDrawReturnsZero) {
  for (const char* text : {"", "\r\r\r", "&", "\xC0\x80", "ab\xE2\x82"}) {
    const RasterRect r = Measure(text);
    EXPECT_EQ(last, 0) << text;
    EXPECT_EQ(r.right, 10);  // unchanged
  }
  RasterRect r{0, 0, 50, 20};
  EXPECT_EQ(EmuPaintText(nullptr, "a", -1, &r, 0), 0);
  EXPECT_EQ(EmuPaintText(ctx, "abc", 0, &r, 0), 0);
  EXPECT_EQ(Measure("abcdef", 0, 2).right - 10, 14);  // length counts bytes
}

// A text longer than the buffer is cut after its last whole character, so a
// character split at byte 4095 does not lose the whole text.
TEST_F(EmuText, LongTextIsCutAtACharacterBoundary) {
  std::string text(4094, 'a');
  text += "\xC3\xA9tail";
  EXPECT_EQ(Measure(text.c_str()).right - 10, int(4094 * 7.2 + 0.5));
  const std::string ascii(5000, 'b');
  EXPECT_EQ(Measure(ascii.c_str()).right - 10, int(4095 * 7.2 + 0.5));
}

TEST_F(EmuText, FontMetricsAndFallback) {
  EmuTextMetrics m{};
  EXPECT_FALSE(EmuMeasureFont(nullptr, &m));
  EXPECT_EQ(m.height, 16);
  EXPECT_EQ(m.averageWidth, 10);
  ASSERT_TRUE(EmuMeasureFont(ctx, &m));
  EXPECT_EQ(m.ascent, 9);
  EXPECT_EQ(m.descent, 3);
  EXPECT_EQ(m.leading, 1);
  EXPECT_EQ(m.height, 14);
  EXPECT_EQ(m.averageWidth, 8);
  // Without a selected font: the label font of size 10.
  EmuBindObject(ctx, EmuKindCode(3));
  ASSERT_TRUE(EmuMeasureFont(ctx, &m));
  EXPECT_EQ(m.height, 11);
  EXPECT_EQ(Measure("ab").right - 10, 12);
}

TEST_F(EmuText, AlignmentInTheRectangle) {
  // Ink of the first character covers 1.2 .. 6 right of the pen and the rows
  // from 0.6 below the text's top down to its baseline at 9: its first pixel
  // with at least 80 % coverage lies one right of and one below the pen.
  struct Case {
    int flags, penX, penY;
  } cases[] = {
      {0, 20, 10},
      {EmuTextRight, 86, 10},    // 100 - 14
      {EmuTextCentreH, 53, 10},  // 20 + 40 - 7
      {EmuTextBottom, 20, 34},   // 50 - 16
      {EmuTextCentreV, 20, 22},  // 10 + 20 - 8
  };
  for (const Case& c : cases) {
    bitmap = std::make_unique<PIX_SysBitmap>(120, 60);
    ctx = bitmap->DrawingContext();
    EmuBindObject(ctx, font);
    EmuAssignTextColor(ctx, 0xFFFFFF);
    RasterRect r{20, 10, 100, 50};
    EXPECT_EQ(EmuPaintText(ctx, "AB", -1, &r, c.flags), 16);
    int firstX = -1, firstY = -1;
    for (int y = 0; y < 60 && firstY < 0; ++y)
      for (int x = 0; x < 120; ++x)
        if (PIX_PixelR(At(bitmap.get(), x, y)) > 200) {
          firstY = y, firstX = x;
          break;
        }
    EXPECT_EQ(firstY, c.penY + 1) << c.flags;
    EXPECT_EQ(firstX, c.penX + 1) << c.flags;
  }
}

TEST_F(EmuText, ClipsToTheRectangleUnlessTold) {
  EmuAssignTextColor(ctx, 0xFFFFFF);
  RasterRect r{10, 10, 20, 40};  // narrower than "ABCD" (29 wide)
  EmuPaintText(ctx, "ABCD", -1, &r, 0);
  for (int y = 0; y < 60; ++y) EXPECT_EQ(At(bitmap.get(), 26, y), 0u) << y;
  EXPECT_NE(At(bitmap.get(), 19, 15), 0u);
  EmuPaintText(ctx, "ABCD", -1, &r, EmuTextNoClip);
  EXPECT_NE(At(bitmap.get(), 26, 15), 0u);
}

TEST_F(EmuText, AntialiasingAndBackgroundBox) {
  EmuAssignTextColor(ctx, 0xFFFFFF);
  RasterRect r{0, 0, 60, 20};
  font->antialias = 3;  // off: the half-covered top row stays dark
  EmuPaintText(ctx, "A", -1, &r, 0);
  EXPECT_EQ(PIX_PixelR(At(bitmap.get(), 3, 0)), 0);
  font->antialias = 4;
  EmuPaintText(ctx, "A", -1, &r, 0);
  EXPECT_GT(PIX_PixelR(At(bitmap.get(), 3, 0)), 90);  // 0.4 covered
  EXPECT_LT(PIX_PixelR(At(bitmap.get(), 3, 0)), 110);
  EXPECT_EQ(ctx->antialias, 1);  // the context's own setting is restored
  // Background mode 1 fills the text box in R, G, B; the A byte stays.
  EmuAssignBackMode(ctx, 1);
  EmuAssignBackColor(ctx, 0x102030);
  RasterRect b{0, 30, 60, 50};
  EmuPaintText(ctx, "A", -1, &b, 0);
  EXPECT_EQ(At(bitmap.get(), 6, 32), PIX_MakePixel(0, 0x10, 0x20, 0x30));  // right of the ink, inside the box
  EXPECT_EQ(At(bitmap.get(), 7, 32), 0u);                                   // the box is the text's 7 x 16
}

}  // namespace

namespace {

// An engine whose every call fails.
class FailingEngine : public TextEngine {
 public:
  TextFace* Resolve(const char*, std::string*) override { return &face; }
  bool Metrics(TextFace*, double, TextMetrics*) override { return false; }
  bool MeasureLine(TextFace*, double, const char32_t*, int, double*) override { return false; }
  bool DrawLine(TextFace*, double, const char32_t*, int, EmuContext*, double, double, int) override { return false; }
  void Shutdown() override {}
  TextFace face;
};

TEST(EmuTextEngineFailure, PaintTextReturnsZero) {
  FailingEngine engine;
  EmuFont font{&engine, &engine.face, 12.0, 1};
  EmuObject* o = EmuCreateObject(EmuKindFont);
  o->font = &font;
  PIX_SysBitmap b(20, 20);
  EmuBindObject(b.DrawingContext(), o);
  RasterRect r{0, 0, 20, 20};
  EXPECT_EQ(EmuPaintText(b.DrawingContext(), "ab", -1, &r, 0), 0);
  EXPECT_EQ(EmuPaintText(b.DrawingContext(), "ab", -1, &r, EmuTextMeasure), 0);
  EXPECT_EQ(r.right, 20);
  EmuTextMetrics m{};
  EXPECT_TRUE(EmuMeasureFont(b.DrawingContext(), &m));
  EXPECT_EQ(m.height, 16);  // the defaults stand
  EmuBindObject(b.DrawingContext(), EmuKindCode(3));
  o->font = nullptr;  // not made by the engines: not theirs to release
  EmuReleaseObject(o);
}

}  // namespace
