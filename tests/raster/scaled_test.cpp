// Scaled blits.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "raster/pix_area.h"
#include "raster/pix_scaled.h"
#include "raster_test_util.h"

namespace {

using rt::At;
using rt::Filled;

// R = 3 (x mod 10)^2, G = 3 (y mod 10)^2: box averages differ from the centre pixel.
std::unique_ptr<PIX_MemBitmap> Squares(int w, int h) {
  // The largest value is 3 * 81 = 243, which fits a byte. Because the values grow as squares, an
  // average over several pixels differs from the middle one, which shows the filter that was used.
  auto b = Filled(w, h, 0);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) rt::Set(b.get(), x, y, PIX_MakePixel(255, 3 * (x % 10) * (x % 10), 3 * (y % 10) * (y % 10), 7));
  return b;
}

// Equal source and target sizes allow a plain copy from the nearest column: 10.4 starts at 10 and
// 10.6 at 11. With the bilinear flag, 10.02 is still close enough to a whole column to be copied,
// while 10.1 has to be interpolated.
TEST(Scaled, SameSizeGoesToThePlainBlit) {
  auto src = rt::Numbered(30, 10, 1);
  struct Case {
    float srcX;
    int mode, firstColumn;  // -1: interpolated, not a plain blit
  } cases[] = {{10.0f, Copy, 10}, {10.4f, Copy, 10}, {10.6f, Copy, 11},
               {10.02f, Copy | FilterBilinear, 10}, {10.1f, Copy | FilterBilinear, -1}};
  for (const Case& c : cases) {
    auto d = Filled(8, 4, 0);
    PIX_DrawBitmapScaled(d.get(), src.get(), 0, 0, 8, 4, c.srcX, 0, 8, 4, 1.0f, c.mode);
    if (c.firstColumn >= 0)
      EXPECT_EQ(At(d.get(), 0, 0), At(src.get(), c.firstColumn, 0)) << c.srcX;
    else
      EXPECT_EQ(PIX_PixelR(At(d.get(), 0, 0)), 10) << c.srcX;  // 10 x 0.9 + 11 x 0.1, truncated
    // Red rises by one per source column, so neighbouring targets must differ by one whether they
    // were copied or interpolated.
    EXPECT_EQ(PIX_PixelR(At(d.get(), 0, 0)) + 1, PIX_PixelR(At(d.get(), 1, 0)));
  }
}

TEST(Scaled, NegativeWidthMirrors) {
  auto src = rt::Numbered(10, 1, 1);
  auto d = Filled(30, 1, 0xEEEEEEEE);
  // A width of -20 from x 25 covers columns 5 to 24, read from right to left at half a source
  // column each. Column 24 samples at 0.5 and gives 0, column 23 at 1.0 gives 1, and column 6 at
  // 9.5 gives 9. That is why 0 appears only once in the list.
  PIX_DrawBitmapScaled(d.get(), src.get(), 25, 0, -20, 1, 0, 0, 10, 1, 1.0f, Copy);
  EXPECT_EQ(At(d.get(), 5, 0), 0xEEEEEEEEu);  // samples at 10.0: past the sampling limit
  std::vector<int> columns;
  for (int x = 6; x < 25; ++x) columns.push_back(PIX_PixelR(At(d.get(), x, 0)));
  EXPECT_EQ(columns, (std::vector<int>{9, 9, 8, 8, 7, 7, 6, 6, 5, 5, 4, 4, 3, 3, 2, 2, 1, 1, 0}));
  EXPECT_EQ(At(d.get(), 25, 0), 0xEEEEEEEEu);
}

// Target pixel (1, 1) samples at one step from the origin. At step 4 the box covers columns 2 to
// 6, whose values 12, 27, 48, 75 and 108 average 54. At step 1.67 the exact mix of 3 and 12 is 9,
// and the expected 8 pins the truncation. In the last case only x shrinks, so it reads column 2
// (12) and row 1 (3).
TEST(Scaled, FilterChoiceWhenShrinking) {
  auto src = Squares(100, 100);
  struct Case {
    int dw, dh, r, g;
  } cases[] = {
      {50, 50, 14, 14},  // steps 2.0: 3 x 3 box, mean of 3, 12, 27
      {25, 25, 54, 54},  // steps 4.0: 5 x 5 box
      {60, 60, 8, 8},    // steps 1.67: bilinear between columns 1 and 2
      {50, 100, 12, 3},  // one step below 1.7: bilinear, here on whole pixels
  };
  for (const Case& c : cases) {
    auto d = Filled(c.dw, c.dh, 0);
    PIX_DrawBitmapScaled(d.get(), src.get(), 0, 0, c.dw, c.dh, 0, 0, 100, 100, 1.0f, Copy | FilterBilinear);
    EXPECT_EQ(PIX_PixelR(At(d.get(), 1, 1)), c.r) << c.dw << "x" << c.dh;
    EXPECT_EQ(PIX_PixelG(At(d.get(), 1, 1)), c.g) << c.dw << "x" << c.dh;
  }
}

TEST(Scaled, HalfWeightAndBlendUseAlpha) {
  auto src = Filled(4, 4, 0xFFFFFFFF);
  auto d = Filled(8, 8, 0);
  // Half of 255 is 127.5. This path cuts it to 0x7F, while the general formula below gives 0x80,
  // so the two results tell which path ran.
  PIX_DrawBitmapScaled(d.get(), src.get(), 0, 0, 8, 8, 0, 0, 4, 4, 0.5f, Copy);
  EXPECT_EQ(At(d.get(), 3, 3), 0x7F7F7F7Fu);  // word average
  d = Filled(8, 8, 0);
  PIX_DrawBitmapScaled(d.get(), src.get(), 0, 0, 8, 8, 0, 0, 4, 4, 0.5f, Copy | 0x200);
  EXPECT_EQ(At(d.get(), 3, 3), 0x80808080u);  // a filter bit: the general formula
  // The source is white but has alpha 0. With BlendUseAlpha it must leave the target alone in each
  // of the three modes, even at weight 0.8.
  auto clear = Filled(4, 4, PIX_MakePixel(0, 255, 255, 255));
  for (int mode : {Copy, Add, Multiply}) {
    auto e = Filled(8, 8, 0x44444444);
    PIX_DrawBitmapScaled(e.get(), clear.get(), 0, 0, 8, 8, 0, 0, 4, 4, 0.8f, mode | BlendUseAlpha);
    EXPECT_TRUE(rt::Changed(e.get(), 0x44444444).empty()) << mode;
  }
  // Four calls that must draw nothing share one target: a mode past the last one, a weight too
  // small to change a byte (0.001 * 255 is about 0.26), a source position that is not a number,
  // and a source width far beyond the bitmap.
  auto n = Filled(8, 8, 0);
  PIX_DrawBitmapScaled(n.get(), src.get(), 0, 0, 8, 8, 0, 0, 4, 4, 1.0f, 6);
  PIX_DrawBitmapScaled(n.get(), src.get(), 0, 0, 8, 8, 0, 0, 4, 4, 0.001f, Copy | FilterBilinear);
  PIX_DrawBitmapScaled(n.get(), src.get(), 0, 0, 8, 8, NAN, 0, 4, 4, 1.0f, Copy);
  PIX_DrawBitmapScaled(n.get(), src.get(), 0, 0, 8, 8, 0, 0, 4e9f, 4, 1.0f, Copy);
  EXPECT_TRUE(rt::Changed(n.get(), 0).empty());
}

TEST(Scaled, BilinearEdgesAndClippedStart) {
  auto src = Filled(2, 2, 0);
  rt::Set(src.get(), 0, 0, PIX_MakePixel(255, 0, 0, 0));
  rt::Set(src.get(), 1, 0, PIX_MakePixel(255, 200, 0, 0));
  rt::Set(src.get(), 0, 1, PIX_MakePixel(255, 0, 200, 0));
  rt::Set(src.get(), 1, 1, PIX_MakePixel(255, 100, 100, 100));
  auto d = Filled(4, 4, 0);
  // Two source pixels spread over four, so target x samples at x / 2. Pixel (1, 0) lies at 0.5
  // between red 0 and 200 and gives 100. Pixel (3, 1) has no column to its right, so it averages
  // (200, 0, 0) and (100, 100, 100) downwards to (150, 50, 50).
  PIX_DrawBitmapScaled(d.get(), src.get(), 0, 0, 4, 4, 0, 0, 2, 2, 1.0f, Copy | FilterBilinear);
  EXPECT_EQ(At(d.get(), 3, 3), PIX_MakePixel(255, 100, 100, 100));  // the last corner is copied
  EXPECT_EQ(At(d.get(), 1, 0), PIX_MakePixel(255, 100, 0, 0));     // last row: along x only
  EXPECT_EQ(At(d.get(), 3, 1), PIX_MakePixel(255, 150, 50, 50));   // last column: along y only
  // A rectangle starting left of the bitmap samples as if its hidden part had been drawn.
  auto full = Filled(12, 1, 0), part = Filled(12, 1, 0);
  auto row = rt::Numbered(6, 1, 1);
  PIX_DrawBitmapScaled(full.get(), row.get(), 0, 0, 12, 1, 0, 0, 6, 1, 1.0f, Copy);
  // Four hidden columns at half a source column each mean that the first visible pixel must sample
  // at 2.0, not at 0.
  PIX_DrawBitmapScaled(part.get(), row.get(), -4, 0, 12, 1, 0, 0, 6, 1, 1.0f, Copy);
  for (int x = 0; x < 8; ++x) EXPECT_EQ(At(part.get(), x, 0), At(full.get(), x + 4, 0)) << x;
}

TEST(Scaled, SamplingMatchesReference) {
  auto src = Squares(20, 20);
  // Replaces every other 5 x 5 cell with pixels whose alpha rises with x, so the blend that uses
  // alpha meets partly transparent pixels. The hard cell borders make the filters easy to tell
  // apart.
  for (int y = 0; y < 20; ++y)
    for (int x = 0; x < 20; ++x)
      if ((x / 5 + y / 5) % 2) rt::Set(src.get(), x, y, PIX_MakePixel(40 + x * 10, 230, 200 - y * 9, 60));
  auto d = rt::Gradient(128, 64);
  PIX_DrawBitmapScaled(d.get(), src.get(), 0, 0, 30, 30, 0, 0, 20, 20, 1.0f, Copy);
  PIX_DrawBitmapScaled(d.get(), src.get(), 32, 0, 30, 30, 0.5f, 0.5f, 19, 19, 1.0f, Copy | FilterBilinear);
  // Steps of 2.2 here and 4 in the next call are large enough for the box filter; the call before
  // enlarges and interpolates.
  PIX_DrawBitmapScaled(d.get(), src.get(), 64, 0, 9, 9, 0, 0, 20, 20, 1.0f, Copy | FilterBilinear);
  PIX_DrawBitmapScaled(d.get(), src.get(), 76, 0, 5, 5, 0, 0, 20, 20, 1.0f, Copy | FilterBilinear);
  // The negative width covers columns 2 to 29 mirrored; the next call does the same with its
  // height, from row 34 upwards.
  PIX_DrawBitmapScaled(d.get(), src.get(), 30, 34, -28, 28, 0, 0, 20, 20, 0.7f, Add);
  PIX_DrawBitmapScaled(d.get(), src.get(), 98, 34, 28, -28, 2.3f, 1.7f, 14, 14, 1.0f, Multiply | FilterBilinear);
  // Reaches column 150 and row 80 of a 128 x 64 target, so the right and bottom edges clip it.
  PIX_DrawBitmapScaled(d.get(), src.get(), 110, 40, 40, 40, 0, 0, 20, 20, 0.6f, Overlay | BlendUseAlpha);
  EXPECT_TRUE(rt::MatchesGolden(d.get(), "scaled_blits"));
}

}  // namespace
