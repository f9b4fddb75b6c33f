// Images by resource id, frame blits clipped to the draw rectangle, and
// text through the process-wide raster-font cache.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <thread>

#include "gui_fixture.h"
#include "platform/cf.h"
#include "raster/pix_font.h"
#include "raster/pix_png.h"
#include "raster/text_engine.h"
#include "raster/pix_sysbitmap.h"

namespace guitest {
namespace {

// The test program is a bundle of its own: its images are files in
// <folder of the program>/Contents/Resources.
class ImageTest : public EditorFixture {
 protected:
  void SetUp() override {
    EditorFixture::SetUp();
    // The id is tied to this program by the address of one of its own functions; editors that name
    // the same id look for their images in this bundle.
    CFBundleRef bundle = CFBundleRegisterModule("com.example.gui-test", reinterpret_cast<const void*>(&WriteImage));
    CFURLRef url = CFBundleCopyBundleURL(bundle);
    CFStringRef path = CFURLCopyFileSystemPath(url, kCFURLPOSIXPathStyle);
    // The text is copied into folder here because the string it points into is released on the
    // next line.
    folder = std::string(CFStringGetCStringPtr(path, kCFStringEncodingUTF8)) + "/Contents/Resources";
    CFRelease(path);
    CFRelease(url);
    // "/Resources" is 10 characters long, so this makes Contents first: mkdir creates no parents.
    // Results are ignored, as the folders may be left from an earlier test.
    mkdir((folder.substr(0, folder.size() - 10)).c_str(), 0755);
    mkdir(folder.c_str(), 0755);
  }
  void TearDown() override {
    // Files go after each test, the folders stay. A leftover would break a test that first expects
    // its image to be missing.
    for (const std::string& f : written) unlink(f.c_str());
    EditorFixture::TearDown();
  }
  // An image whose pixel (x, y) has R = x and G = y.
  static bool WriteImage(const std::string& path, int w, int h) {
    // Blue 7 and alpha 255 keep even pixel (0, 0) different from an untouched 0. R and G hold a
    // coordinate each, so sizes must stay within 256.
    PIX_MemBitmap b(w, h, 4);
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) b.PixelData()[y * b.RowStride() + x] = PIX_MakePixel(255, x, y, 7);
    return PIX_WritePngFile(path.c_str(), &b, true);
  }
  void Write(const std::string& name, int w, int h) {
    const std::string path = folder + "/" + name;
    // A failed ASSERT leaves this helper but not the test that called it; the path is then not
    // recorded for removal.
    ASSERT_TRUE(WriteImage(path, w, h));
    written.push_back(path);
  }
  uint32_t At(int x, int y) const {
    return g->GetDrawBitmap()->PixelData()[int64_t(y) * g->GetDrawBitmap()->RowStride() + x];
  }

  std::string folder;
  std::vector<std::string> written;
};

TEST_F(ImageTest, CacheByIdAndMissingImages) {
  Write("gui_test_a.png", 8, 6);
  Write("gui_test_b.png", 3, 3);
  const BitmapDescriptor a = g->FetchBitmap(9005, "Resources/img/gui_test_a.png", 2);
  ASSERT_NE(a.bitmap, nullptr);
  EXPECT_EQ(a.width, 8);
  EXPECT_EQ(a.height, 6);
  // Same id, other file and frame count: the 8 x 6 bitmap comes back although the name says the 3
  // x 3 one, while the frame count is taken from this call.
  const BitmapDescriptor again = g->FetchBitmap(9005, "Resources/img/gui_test_b.png", 3);
  EXPECT_EQ(again.bitmap, a.bitmap);  // the id decides
  EXPECT_EQ(again.frames, 3);
  // Capital extension loads; another extension or a missing file gives an
  // empty picture that is not remembered.
  EXPECT_NE(g->FetchBitmap(9006, "gui_test_b.PNG", 1).bitmap, nullptr);
  const BitmapDescriptor jpg = g->FetchBitmap(9007, "Resources/img/gui_test_a.jpg", 1);
  EXPECT_EQ(jpg.bitmap, nullptr);
  EXPECT_EQ(jpg.width, 0);
  EXPECT_EQ(jpg.height, 0);
  EXPECT_EQ(g->FetchBitmap(9008, "Resources/img/gui_test_late.png", 1).bitmap, nullptr);
  Write("gui_test_late.png", 2, 2);
  EXPECT_NE(g->FetchBitmap(9008, "Resources/img/gui_test_late.png", 1).bitmap, nullptr);
}

TEST_F(ImageTest, FrameBlitIsClippedToTheDrawRectangle) {
  Write("gui_test_grid.png", 100, 60);
  Attach();
  const BitmapDescriptor grid = g->FetchBitmap(9010, "gui_test_grid.png", 1);
  // Set by hand in place of a paint. Of dest's columns 10 to 49, those from 20 on remain; the
  // source origin still belongs to dest's corner (10, 10), so clipping must not shift the picture.
  g->mDrawRECT = IRECT(20, 0, 100, 100);
  const IRECT dest(10, 10, 50, 30);
  g->DrawBitmapFrame(&grid, &dest, 5, 7, nullptr);
  EXPECT_EQ(At(20, 10), PIX_MakePixel(255, 15, 7, 7));   // source (5 + 10, 7)
  // The last pixel inside, as right and bottom edges are exclusive: source (5 + 39, 7 + 19) = (44,
  // 26).
  EXPECT_EQ(At(49, 29), PIX_MakePixel(255, 44, 26, 7));
  EXPECT_EQ(At(19, 10), 0u);
  EXPECT_EQ(At(50, 10), 0u);
  // Touching the draw rectangle's right edge, or ending on its left edge,
  // draws nothing.
  const IRECT right(100, 40, 120, 50), left(0, 40, 20, 50);
  g->DrawBitmapFrame(&grid, &right, 0, 0, nullptr);
  g->DrawBitmapFrame(&grid, &left, 0, 0, nullptr);
  EXPECT_EQ(At(99, 45), 0u);
  EXPECT_EQ(At(20, 45), 0u);
  // A descriptor without a bitmap draws nothing.
  const BitmapDescriptor none{};
  g->DrawBitmapFrame(&none, &dest, 0, 0, nullptr);
}

TEST_F(ImageTest, EditorsBuiltOnSeveralThreadsShareTheCaches) {
  Write("gui_test_shared.png", 16, 16);
  std::vector<std::thread> threads;
  // Sized before the threads start and never resized, so each thread writes its own element
  // without a lock.
  std::vector<PIX_IBitmap*> seen(4, nullptr);
  std::vector<PIX_IFont*> fonts(4, nullptr);
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([t, &seen, &fonts] {
      FakePlug plug;
      auto* editor = new IGraphicsMac(&plug, 64, 32, 25, "com.example.gui-test");
      plug.AttachEditor(editor);
      // Repeated so that the threads' lookups are likely to overlap, the first load included.
      for (int i = 0; i < 50; ++i) seen[size_t(t)] = editor->FetchBitmap(9020, "gui_test_shared.png", 1).bitmap;
      IText style;
      style.fontName = FontName("Thread Sans");
      IRECT r(0, 0, 64, 32);
      editor->DrawTextBox(&style, "abc", &r, false);
      fonts[size_t(t)] = style.cachedFont;
    });
  }
  // Joining comes before the reads below: it makes the threads' writes visible here.
  for (auto& th : threads) th.join();
  for (int t = 1; t < 4; ++t) {
    // Pointers are compared, not followed, so this holds whatever becomes of the editors.
    EXPECT_EQ(seen[size_t(t)], seen[0]);
    EXPECT_EQ(fonts[size_t(t)], fonts[0]);
  }
  // Without this, four failed loads would pass as equal.
  EXPECT_NE(seen[0], nullptr);
}

class TextTest : public EditorFixture {
 protected:
  static IText Style(const char* name, int32_t size) {
    IText t;
    t.fontName = FontName(name);
    t.size = size;
    return t;
  }
  // Gives -1 when drawing left no platform font, which no expected size equals, so a missing font
  // fails the comparison instead of crashing.
  static double PointSize(const IText& t) {
    auto* font = static_cast<PIX_CachedFont*>(t.cachedFont);
    return font && font->CurrentPlatformFont() && font->CurrentPlatformFont()->font
               ? font->CurrentPlatformFont()->font->pointSize
               : -1;
  }
};

TEST_F(TextTest, FontsAreSharedByKeyAndMadeAtTheRightHeight) {
  Attach();
  // b is copied before any drawing, so it cannot inherit a's font and has to reach it through the
  // cache. Colour, alignment and quality differ below and must not be part of the key.
  IText a = Style("Share Sans", 11), b = a;
  b.colour = IColor{255, 1, 2, 3};
  b.alignment = 2;
  b.quality = 2;
  IRECT r(0, 0, 100, 20);
  g->DrawTextBox(&a, "x", &r, false);
  g->DrawTextBox(&b, "x", &r, false);
  ASSERT_NE(a.cachedFont, nullptr);
  EXPECT_EQ(a.cachedFont, b.cachedFont);
  IText bold = a;
  // bold was copied after a was drawn and carries its font; cleared, it has to be looked up by its
  // own style.
  bold.cachedFont = nullptr;
  bold.style = 1;
  g->DrawTextBox(&bold, "x", &r, false);
  EXPECT_NE(bold.cachedFont, a.cachedFont);
  // Size 1 is made at height 2; with fixed metrics height 12 advances 14
  // lines, so it is made again at trunc(144 / 14 + 0.5) = 10, and kept.
  IText tiny = Style("Tiny Sans", 1), twelve = Style("Twelve Sans", 12);
  g->DrawTextBox(&tiny, "x", &r, true);
  g->DrawTextBox(&twelve, "x", &r, true);
  EXPECT_EQ(PointSize(tiny), 2.0);
  EXPECT_EQ(PointSize(twelve), 10.0);
}

TEST_F(TextTest, MeasuringAlignsTheExtent) {
  Attach();
  IText left = Style("Measure Sans", 10);
  left.alignment = 0;
  IRECT l(100, 20, 200, 40);
  g->MeasureTextBox(&left, "AB", &l);
  // Left alignment keeps L at 100 and moves R to the end of the text, so the difference is the
  // text's width.
  const int32_t width = l.R - 100;
  EXPECT_GT(width, 0);
  EXPECT_EQ(l.L, 100);
  EXPECT_GT(l.B, 20);
  IText centred = left;
  centred.alignment = 1;
  IRECT c(100, 20, 200, 40);
  g->MeasureTextBox(&centred, "AB", &c);
  // 150 is the middle of 100 to 200. The half is rounded down: a width of 13 would give L = 144
  // and R = 157.
  EXPECT_EQ(c.L, 150 - width / 2);
  EXPECT_EQ(c.R, c.L + width);
  EXPECT_EQ(c.B, l.B);
  IRECT unchanged(1, 2, 3, 4);
  // Empty text has no extent to write, so the caller's rectangle must come back as it was, not
  // collapsed to zero width.
  g->MeasureTextBox(&left, "", &unchanged);
  EXPECT_EQ(unchanged, IRECT(1, 2, 3, 4));
}

}  // namespace
}  // namespace guitest
