// The installed font engine: name mapping and labels in the editor's styles.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "raster/pix_font.h"
#include "raster/pix_sysbitmap.h"
#include "raster/text_engine.h"
#include "raster_test_util.h"

namespace {

TEST(FreeTypeEngine, MappingTableResolvesToInstalledFaces) {
  EmuUseTextEngine(TextEngineKind::FreeType);
  struct Case {
    const char* name;
    const char* face;
  } cases[] = {
      {"Futura", "DejaVuSans"},          {"Futura Bold", "DejaVuSans-Bold"},
      {"Futura Italic", "DejaVuSans-Oblique"},
      {"Arial", "LiberationSans"},       {"Arial Bold", "LiberationSans-Bold"},
      {"Arial Italic", "LiberationSans-Italic"},
      {"Monaco", "DejaVuSansMono"},      {"Monaco Bold", "DejaVuSansMono-Bold"},
      {"DejaVuSans-Bold", "DejaVuSans-Bold"},  // a face's own name finds that face
  };
  for (const Case& c : cases) {
    char face[128];
    ASSERT_TRUE(EmuResolveFontName(c.name, face, sizeof face)) << c.name;
    EXPECT_STREQ(face, c.face) << c.name;
  }
  std::string label;
  EXPECT_NE(EmuTextEngineOf(TextEngineKind::FreeType)->Resolve(nullptr, &label), nullptr);
  EXPECT_EQ(label, "DejaVuSans");  // the system label font
  char face[128];
  EXPECT_TRUE(EmuResolveFontName("Some Unknown Family", face, sizeof face));  // fontconfig's best match
  EXPECT_FALSE(EmuResolveFontName("Futura", face, 4));                         // does not fit
}

// A raster font for a text style as the toolkit makes it: the face's own name
// of the full name, one re-creation when the line advance differs from the size.
std::unique_ptr<PIX_CachedFont> StyleFont(const char* name, bool bold, int size) {
  const std::string full = std::string(name) + (bold ? " Bold" : "");
  char face[128] = "";
  EmuResolveFontName(full.c_str(), face, sizeof face);
  auto font = std::make_unique<PIX_CachedFont>();
  int h = std::max(size, 2);
  for (bool first = true;; first = false) {
    EmuObject* o = EmuCreateObject(EmuKindFont);
    o->font = EmuCreateFontWithName(face, h);
    if (!o->font) o->font = EmuCreateLabelFont(h);
    o->antialias = 0;
    font->UsePlatformFont(o, 0x600);
    if (!first || font->LineAdvance() == h || font->LineAdvance() == 0) break;
    h = int(double(h) * h / font->LineAdvance() + 0.5);
  }
  return font;
}

TEST(FreeTypeEngine, EditorLabelsMatchReference) {
  EmuUseTextEngine(TextEngineKind::FreeType);
  struct Style {
    const char* name;
    bool bold;
    int size;
    RasterPixel colour;
  } styles[] = {
      {"Futura", true, 11, PIX_MakePixel(220, 255, 255, 255)}, {"Futura", true, 12, PIX_MakePixel(220, 205, 205, 205)},
      {"Futura", true, 13, PIX_MakePixel(255, 115, 115, 125)}, {"Futura", true, 14, PIX_MakePixel(255, 155, 155, 160)},
      {"Futura", true, 15, PIX_MakePixel(255, 170, 170, 170)}, {"Arial", true, 15, PIX_MakePixel(250, 205, 205, 205)},
      {"Arial", true, 10, PIX_MakePixel(255, 200, 200, 200)},  {"Arial", false, 10, PIX_MakePixel(255, 150, 150, 150)},
      {"Monaco", false, 10, PIX_MakePixel(255, 230, 230, 230)},
  };
  PIX_SysBitmap b(170, 9 * 20);
  for (int y = 0; y < b.PixelHeight(); ++y)
    for (int x = 0; x < b.PixelWidth(); ++x) rt::Set(&b, x, y, PIX_MakePixel(255, 30, 30, 35));
  int top = 0;
  for (const Style& s : styles) {
    auto font = StyleFont(s.name, s.bold, s.size);
    font->ExchangeTextColor(s.colour);
    // As the toolkit draws a centred label: unclipped, translucent colours on the glyph path.
    const int flags = 0x100 | 0x4 | (PIX_PixelA(s.colour) != 255 ? TextTranslucent : 0);
    RasterRect r{0, top, 170, top + 20};
    EXPECT_GT(font->RenderText(&b, "FEEDBACK 12.5 dB", -1, &r, flags), 0) << s.name << " " << s.size;
    top += 20;
  }
  EXPECT_TRUE(rt::MatchesGoldenWithin(&b, "labels_freetype", 48, 0.01));
}

}  // namespace
