// Rectangle fill, blit, coverage mask and softening.
#include <gtest/gtest.h>

#include <limits>
#include <vector>

#include "raster/pix_area.h"
#include "raster_test_util.h"

namespace {

using rt::At;
using rt::Filled;

// A rectangle that starts left of the bitmap keeps its right edge: x -5 with width 10 covers
// -5..4, so only columns 0..4 of row 1 change. The second half uses one bitmap for four calls that
// must all draw nothing: mode 6, just past the modes 0..5, alpha 0, a NaN alpha and a null bitmap.
// A write by any of the first three would show up in the single check at the end.
TEST(SolidRect, ClipsNegativeOriginAndIgnoresBadModes) {
  auto b = Filled(10, 3, 0);
  PIX_SolidRect(b.get(), -5, 1, 10, 1, rt::kWhite, 1.0f, Copy);
  EXPECT_EQ(rt::Changed(b.get(), 0), (std::vector<std::string>{"0,1", "1,1", "2,1", "3,1", "4,1"}));
  auto c = Filled(4, 4, 0);
  PIX_SolidRect(c.get(), 0, 0, 4, 4, rt::kWhite, 1.0f, 6);
  PIX_SolidRect(c.get(), 0, 0, 4, 4, rt::kWhite, 0.0f, Copy);
  PIX_SolidRect(c.get(), 0, 0, 4, 4, rt::kWhite, std::numeric_limits<float>::quiet_NaN(), Copy);
  PIX_SolidRect(nullptr, 0, 0, 4, 4, rt::kWhite, 1.0f, Copy);
  EXPECT_TRUE(rt::Changed(c.get(), 0).empty());
}

TEST(SolidRect, BlendUseAlphaScalesByTheColoursAlpha) {
  auto b = Filled(2, 1, 0);
  // With the flag set, a colour whose A is 0 leaves the bitmap untouched even at alpha 1.0, and
  // one whose A is 255 arrives exactly, its own A byte included.
  PIX_SolidRect(b.get(), 0, 0, 2, 1, PIX_MakePixel(0, 255, 255, 255), 1.0f, Copy | BlendUseAlpha);
  EXPECT_TRUE(rt::Changed(b.get(), 0).empty());
  PIX_SolidRect(b.get(), 0, 0, 2, 1, PIX_MakePixel(255, 1, 2, 3), 1.0f, Copy | BlendUseAlpha);
  EXPECT_EQ(At(b.get(), 1, 0), PIX_MakePixel(255, 1, 2, 3));
}

TEST(SolidRect, CopyShortcutsDifferFromTheGeneralFormula) {
  struct Case {
    float alpha;
    RasterPixel under, colour, expected;
  } cases[] = {
      // Black A 0 over white A 255 at 0.5: half + half in every byte.
      {0.5f, PIX_MakePixel(255, 255, 255, 255), PIX_MakePixel(0, 0, 0, 0), 0x7F7F7F7F},
      {0.5f, 0, 0xFFFFFFFF, 0x7F7F7F7F},                           // word halves, not 128
      {0.25f, 0, 0xFFFFFFFF, 0x3F3F3F3F},                          // quarter of the colour: 63
      {0.75f, 0, 0xFFFFFFFF, 0xBEBEBEBE},                          // half + quarter: 190
      {0.5009765625f, 0, 0xFFFFFFFF, 0x7F7F7F7F},                   // w8 trunc(128.25) = 128: the shortcut too
      {0.51171875f, 0, 0xFFFFFFFF, PIX_MakePixel(68, 131, 131, 131)},  // w8 131: general formula, source A = w8
      {1.0f, 0, PIX_MakePixel(7, 1, 2, 3), PIX_MakePixel(7, 1, 2, 3)},
  };
  // Each case gets a fresh one-pixel bitmap holding its own background, so no result can build on
  // the one before. The alpha is printed on failure to tell the cases apart.
  for (const Case& c : cases) {
    auto b = Filled(1, 1, c.under);
    PIX_SolidRect(b.get(), 0, 0, 1, 1, c.colour, c.alpha, Copy);
    EXPECT_EQ(At(b.get(), 0, 0), c.expected) << c.alpha;
  }
}

// Lays out a 6 x 6 grid of 8-pixel tiles that exactly fills the 48 x 48 bitmap: one row per mode,
// one column per weight. No tiles overlap, so each shows a single blend over the gradient, and a
// mismatch in the reference image points to one mode and weight.
TEST(SolidRect, EveryModeAndWeightClassMatchesItsReference) {
  auto b = rt::Gradient(48, 48);
  const float alphas[] = {0.25f, 0.5f, 0.75f, 1.0f, 0.39f};
  const RasterPixel colour = PIX_MakePixel(200, 240, 120, 30);
  for (int mode = 0; mode < 6; ++mode) {
    for (int i = 0; i < 5; ++i) PIX_SolidRect(b.get(), i * 8, mode * 8, 8, 8, colour, alphas[i], mode);
    // The sixth column takes its weight from the colour's A byte, 128, instead of from the alpha
    // argument, which stays at 1.0.
    PIX_SolidRect(b.get(), 40, mode * 8, 8, 8, PIX_MakePixel(128, 240, 120, 30), 1.0f, mode | BlendUseAlpha);
  }
  EXPECT_TRUE(rt::MatchesGolden(b.get(), "fill_modes"));
}

TEST(DrawBitmapRect, NegativeSourceLeftMovesTheDestination) {
  auto src = Filled(10, 1, 0);
  // The source holds 1..10 and no zero, so a copied pixel can't be mistaken for the untouched
  // background.
  for (int x = 0; x < 10; ++x) rt::Set(src.get(), x, 0, RasterPixel(x + 1));
  auto d = Filled(16, 1, 0);
  // The three columns left of the source are skipped and the destination moves right by as much.
  // Source column 0 therefore lands at x 3 and column 9 at x 12, which gives the expected value x
  // - 2 there; destination columns 0..2 stay 0.
  const RasterRect r{-3, 0, 10, 10};
  PIX_DrawBitmapRect(d.get(), src.get(), 0, 0, &r, 1.0f, Copy);
  for (int x = 0; x < 16; ++x) EXPECT_EQ(At(d.get(), x, 0), x >= 3 && x <= 12 ? RasterPixel(x - 2) : 0u) << x;
}

TEST(DrawBitmapRect, CopyUseAlphaAndChannelCopy) {
  auto src = Filled(2, 1, 0);
  rt::Set(src.get(), 0, 0, PIX_MakePixel(0, 255, 255, 255));
  rt::Set(src.get(), 1, 0, PIX_MakePixel(128, 255, 0, 0));
  const RasterPixel under = PIX_MakePixel(100, 0, 0, 0);
  auto d = Filled(2, 1, under);
  PIX_DrawBitmapRect(d.get(), src.get(), 0, 0, nullptr, 1.0f, Copy);
  EXPECT_EQ(At(d.get(), 0, 0), At(src.get(), 0, 0));  // A bytes copied too
  d = Filled(2, 1, under);
  // Source pixel 0 has A 0 and must leave the background alone. For pixel 1 the expected A of 228
  // is 100 + 128: the A bytes add up, whereas an interpolation between 100 and 128 could never
  // exceed 128.
  PIX_DrawBitmapRect(d.get(), src.get(), 0, 0, nullptr, 1.0f, Copy | BlendUseAlpha);
  EXPECT_EQ(At(d.get(), 0, 0), under);
  EXPECT_EQ(At(d.get(), 1, 0), PIX_MakePixel(228, 129, 0, 0));
  d = Filled(2, 1, under);
  // Bits 2..3 pick the source channel and bits 0..1 the destination channel. Only the chosen byte
  // is replaced; the background's A of 100 must survive.
  PIX_DrawBitmapRect(d.get(), src.get(), 0, 0, nullptr, 1.0f, BlendChannelCopy | (3 << 2) | 0);
  EXPECT_EQ(At(d.get(), 1, 0), PIX_MakePixel(100, 0, 0, 128));  // source A into destination B
  // Alpha exactly 0.5 takes word halves; 0.501 the general formula.
  d = Filled(2, 1, 0);
  // Halving by shift gives 128 / 2 = 64 for A and 255 / 2 = 127 for R.
  PIX_DrawBitmapRect(d.get(), src.get(), 0, 0, nullptr, 0.5f, Copy);
  EXPECT_EQ(At(d.get(), 1, 0), PIX_MakePixel(64, 127, 0, 0));
  d = Filled(2, 1, 0);
  // Here R is 127.5 rounded up to 128. The weight 0.501 x 256 truncates to 128, which would still
  // select the shortcut in PIX_SolidRect, so the two functions must not share one threshold test.
  PIX_DrawBitmapRect(d.get(), src.get(), 0, 0, nullptr, 0.501f, Copy);
  EXPECT_EQ(At(d.get(), 1, 0), PIX_MakePixel(64, 128, 0, 0));
}

// Each blit lands on its own part of the gradient, so its effect can be read separately in the
// reference image. The source's channels run in different directions and stay within 0..255, which
// makes a swapped channel or a shifted row or column visible.
TEST(DrawBitmapRect, ClippingAlphaAndChannelCopyMatchReference) {
  auto src = Filled(12, 12, 0);
  for (int y = 0; y < 12; ++y)
    for (int x = 0; x < 12; ++x) rt::Set(src.get(), x, y, PIX_MakePixel(x * 23, 250 - y * 20, 40 + x * 15, y * 21));
  auto d = rt::Gradient(64, 34);
  // Clipped at the top left: only the source's last 8 columns and 9 rows are visible.
  PIX_DrawBitmap(d.get(), src.get(), -4, -3, 0, 0, 12, 12, 1.0f, Copy);
  PIX_DrawBitmap(d.get(), src.get(), 14, 2, 0, 0, 12, 12, 0.5f, Copy);
  PIX_DrawBitmap(d.get(), src.get(), 28, 2, 0, 0, 12, 12, 1.0f, Copy | BlendUseAlpha);
  PIX_DrawBitmap(d.get(), src.get(), 42, 2, 0, 0, 12, 12, 0.7f, Copy | BlendUseAlpha);
  PIX_DrawBitmap(d.get(), src.get(), 58, 2, 0, 0, 12, 12, 1.0f, Dodge | BlendUseAlpha);
  // This rectangle overshoots the 12-row source at the left and the bottom. Source columns 0..8 go
  // to x 2..10, and rows 3..11 go to y 18..26.
  const RasterRect partial{-2, 3, 9, 20};
  PIX_DrawBitmapRect(d.get(), src.get(), 0, 18, &partial, 0.8f, Add);
  PIX_DrawBitmap(d.get(), src.get(), 14, 18, 0, 0, 12, 12, 0.6f, Multiply | BlendUseAlpha);
  PIX_DrawBitmap(d.get(), src.get(), 28, 18, 0, 0, 12, 12, 0.9f, Overlay);
  PIX_DrawBitmap(d.get(), src.get(), 42, 18, 0, 0, 12, 12, 1.0f, HsvAdjust | BlendUseAlpha);
  // Placed at (56, 26) in a 64 x 34 bitmap, the 12 x 12 source is cut to 8 x 8 at the right and
  // bottom edges.
  PIX_DrawBitmap(d.get(), src.get(), 56, 26, 0, 0, 12, 12, 1.0f, BlendChannelCopy | (1 << 2) | 3);
  EXPECT_TRUE(rt::MatchesGolden(d.get(), "blit_modes"));
}

TEST(CoverageMask, WeightsFollowTheMaskBytes) {
  const uint8_t zeros[4] = {};
  auto b = Filled(2, 2, 0);
  // A mask byte of 0 means no effect, even with alpha 1.0 and mode Copy.
  PIX_DrawCoverageMask(b.get(), 0, 0, rt::kWhite, zeros, 2, 2, 1.0f, Copy);
  EXPECT_TRUE(rt::Changed(b.get(), 0).empty());
  // 255 at alpha 1.0: weight 255, and the colour comes out exactly.
  const uint8_t full[1] = {255};
  auto c = Filled(1, 1, 0);
  PIX_DrawCoverageMask(c.get(), 0, 0, PIX_MakePixel(200, 10, 20, 30), full, 1, 1, 1.0f, Copy);
  EXPECT_EQ(At(c.get(), 0, 0), PIX_MakePixel(200, 10, 20, 30));
}

TEST(CoverageMask, ModesAndClippingMatchReference) {
  uint8_t mask[10 * 10];
  for (int y = 0; y < 10; ++y)
    for (int x = 0; x < 10; ++x) {
      // Distances use doubled coordinates so that the centre, at 4.5, stays a whole number. Pixel
      // (4,4) has d2 = 2 and gets 255 - 5 = 250, pixel (0,4) has d2 = 82 and gets 255 - 209 = 46,
      // and the corners, at 162, get 0. The cut at 100 keeps the value from going negative.
      const int d2 = (2 * x - 9) * (2 * x - 9) + (2 * y - 9) * (2 * y - 9);
      mask[y * 10 + x] = uint8_t(d2 >= 100 ? 0 : 255 - d2 * 255 / 100);
    }
  auto b = rt::Gradient(40, 24);
  const RasterPixel colour = PIX_MakePixel(255, 255, 230, 40);
  // Together the calls clip at every side: this one at the left and top, the one at x 34 on the
  // right, and the one at y 16 at the bottom.
  PIX_DrawCoverageMask(b.get(), -3, -2, colour, mask, 10, 10, 1.0f, Copy);
  PIX_DrawCoverageMask(b.get(), 10, 1, colour, mask, 10, 10, 0.6f, Copy);
  PIX_DrawCoverageMask(b.get(), 21, 1, colour, mask, 10, 10, 1.0f, Add);
  PIX_DrawCoverageMask(b.get(), 34, 3, colour, mask, 10, 10, 1.0f, Multiply);
  PIX_DrawCoverageMask(b.get(), 2, 13, colour, mask, 10, 10, 0.8f, Dodge | BlendUseAlpha);
  PIX_DrawCoverageMask(b.get(), 14, 13, colour, mask, 10, 10, 1.0f, Overlay);
  PIX_DrawCoverageMask(b.get(), 26, 16, colour, mask, 10, 10, 1.0f, HsvAdjust);
  EXPECT_TRUE(rt::MatchesGolden(b.get(), "coverage_masks"));
}

TEST(SoftenArea, UniformAreaAndDegenerateHeight) {
  auto b = Filled(5, 4, 0xFFFFFFFF);
  // An area one row high must be left as it is. White shows this well, since the next call proves
  // that softening does change it.
  PIX_SoftenArea(b.get(), b.get(), 0, 0, 0, 0, 5, 1);
  EXPECT_TRUE(rt::Changed(b.get(), 0xFFFFFFFF).empty());
  // Uniform white isn't preserved. It drops by 4 inside, 3 on an edge and 2 in a corner, the same
  // as the number of side neighbours the pixel has within the area.
  PIX_SoftenArea(b.get(), b.get(), 0, 0, 0, 0, 5, 4);
  auto byte = [&](int x, int y) { return PIX_PixelR(At(b.get(), x, y)); };
  EXPECT_EQ(byte(2, 1), 251);  // inside
  EXPECT_EQ(byte(0, 1), 252);  // edge column
  EXPECT_EQ(byte(2, 0), 252);  // edge row
  EXPECT_EQ(byte(0, 0), 253);  // corners
  EXPECT_EQ(byte(4, 3), 253);
}

// In place, every row reads the original values of the row above it; a wide
// area (heap row buffer) must give the same result as a separate destination.
TEST(SoftenArea, InPlaceEqualsSeparateDestination) {
  for (int width : {16, 1500}) {
    auto src = Filled(width, 6, 0);
    for (int y = 0; y < 6; ++y)
      for (int x = 0; x < width; ++x) rt::Set(src.get(), x, y, PIX_MakePixel(x * 37 + y, y * 50, (x ^ y) * 9, 200 - y));
    auto separate = Filled(width, 6, 0);
    // The separate destination must be drawn first, because the in-place call overwrites the
    // source that both results depend on.
    PIX_SoftenArea(separate.get(), src.get(), 0, 0, 0, 0, width, 6);
    PIX_SoftenArea(src.get(), src.get(), 0, 0, 0, 0, width, 6);
    // ASSERT stops at the first difference; the wide case alone compares 9000 pixels.
    for (int y = 0; y < 6; ++y)
      for (int x = 0; x < width; ++x) ASSERT_EQ(At(src.get(), x, y), At(separate.get(), x, y)) << width << " " << x << "," << y;
  }
}

}  // namespace

namespace {

// Rows stored bottom-up: memory row 0 is the image's last row.
class BottomUpBitmap : public PIX_MemBitmap {
 public:
  BottomUpBitmap(int w, int h) : PIX_MemBitmap(w, h, 1) {}
  // Reporting true makes image row y live in memory row height - 1 - y, while PixelData() still
  // exposes the raw memory order.
  bool IsBottomUp() override { return true; }
};

TEST(BottomUp, RowsAreAddressedFromTheLastMemoryRow) {
  BottomUpBitmap b(4, 3);
  // Cleared through the raw memory, all 4 x 3 pixels, so the setup doesn't depend on the row
  // addressing under test.
  for (int i = 0; i < 12; ++i) b.PixelData()[i] = 0;
  // With three rows, image row 0 is memory row 2, so the pixel at x 1 is index 2 * 4 + 1 = 9.
  // Index 1 is where top-down addressing would have put it, hence the check that it stays 0.
  PIX_SolidRect(&b, 1, 0, 2, 1, rt::kWhite, 1.0f, Copy);  // image row 0
  EXPECT_EQ(b.PixelData()[2 * 4 + 1], rt::kWhite);
  EXPECT_EQ(b.PixelData()[1], 0u);
  auto src = rt::Filled(1, 1, 0x12345678);
  PIX_DrawBitmap(&b, src.get(), 3, 2, 0, 0, 1, 1, 1.0f, Copy);  // image row 2
  EXPECT_EQ(b.PixelData()[3], 0x12345678u);
}

}  // namespace
