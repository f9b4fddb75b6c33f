// Warped, rotated, fading and mesh blits.
#include <gtest/gtest.h>

#include <cmath>

#include "raster/pix_warp.h"
#include "raster_test_util.h"

namespace {

using rt::At;
using rt::Filled;

// Draws small bitmaps through the warped, rotated, fading and mesh blits and reads the target's
// pixels back. In a source from rt::Numbered, red grows by 10 per column and green by 10 per row,
// so a pixel read back tells which source position it came from. Some calls are checked against
// each other: a fade without slope must equal the plain warp, and a regular mesh must equal one
// warp of the same step. Each test makes its own bitmaps, so none depends on another's order.
TEST(Warped, UnitStepsCopyOrInterpolate) {
  auto src = rt::Numbered(10, 10, 10);
  auto d = Filled(4, 4, 0);
  PIX_DrawBitmapWarped(d.get(), src.get(), 0, 0, 4, 4, 3, 2, 4, 4, 1, 0, 0, 1, 0, 0, false, 1.0f, Copy);
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 4; ++x) ASSERT_EQ(At(d.get(), x, y), At(src.get(), 3 + x, 2 + y));
  // Source x 3.5 lies halfway between column 3 (red 30) and column 4 (red 40), hence 35, while y
  // stays on row 2, hence green 20. Positions count from the pixel index, without a half-pixel
  // offset.
  PIX_DrawBitmapWarped(d.get(), src.get(), 0, 0, 4, 4, 3.5f, 2, 4, 4, 1, 0, 0, 1, 0, 0, false, 1.0f,
                       Copy | FilterBilinear);
  EXPECT_EQ(PIX_PixelR(At(d.get(), 0, 0)), 35);
  EXPECT_EQ(PIX_PixelG(At(d.get(), 0, 0)), 20);
}

TEST(Warped, ClipToSourceReadsOnlyTheRectangle) {
  auto src = rt::Numbered(12, 4, 10);
  auto d = Filled(6, 1, 0xEEEEEEEE);
  // The target is 6 wide but the source rectangle only 4. Column 0 still reads source column 3, so
  // the mapping starts at the rectangle's left edge and is not centred.
  PIX_DrawBitmapWarped(d.get(), src.get(), 0, 0, 6, 1, 3, 0, 4, 1, 1, 0, 0, 1, 0, 0, false, 1.0f, Copy);
  EXPECT_EQ(PIX_PixelR(At(d.get(), 0, 0)), 30);
  auto c = Filled(6, 1, 0xEEEEEEEE);
  // Window 5..9 of the source: positions 3 and 4 lie left of it.
  PIX_DrawBitmapWarped(c.get(), src.get(), 0, 0, 6, 1, 5, 0, 4, 1, 1, 0, 0, 1, 0, 0, true, 1.0f, Copy);
  EXPECT_EQ(PIX_PixelR(At(c.get(), 2, 0)), 70);  // source position 7.0 is column 7
  EXPECT_EQ(At(c.get(), 4, 0), 0xEEEEEEEEu);      // column 9 is past the window
  auto b = Filled(6, 1, 0xEEEEEEEE);
  PIX_DrawBitmapWarped(b.get(), src.get(), 0, 0, 6, 1, 5, 0, 4, 1, 1, 0, 0, 1, 0, 0, true, 1.0f, Copy);
  // Column 4 must survive both blits, for different reasons: the first would read source column 9
  // there, past its window, and the second covers target columns -2 to 3 only.
  PIX_DrawBitmapWarped(b.get(), src.get(), -2, 0, 6, 1, 3, 0, 6, 1, 1, 0, 0, 1, 0, 0, true, 1.0f, Copy);
  EXPECT_EQ(At(b.get(), 4, 0), 0xEEEEEEEEu);
}

TEST(Rotated, ZeroAngleIsAPlainCopy) {
  auto src = rt::Numbered(10, 10, 10);
  auto d = Filled(5, 5, 0);
  PIX_DrawBitmapRotated(d.get(), src.get(), 0, 0, 5, 5, 2, 3, 5, 5, 0.0f, false, 1.0f, Copy, 0, 0);
  for (int y = 0; y < 5; ++y)
    for (int x = 0; x < 5; ++x) ASSERT_EQ(At(d.get(), x, y), At(src.get(), 2 + x, 3 + y));
}

TEST(WarpedFade, ConstantAlphaAndSaturation) {
  auto src = rt::Numbered(8, 8, 10);
  auto a = Filled(8, 8, 0x40404040), b = Filled(8, 8, 0x40404040);
  PIX_DrawBitmapWarped(a.get(), src.get(), 0, 0, 8, 8, 0, 0, 8, 8, 1, 0, 0, 1, 0, 0, false, 0.6f, Copy);
  // The last three arguments are the fade's slopes. With all of them 0 the alpha stays 0.6
  // everywhere, so the result must match the plain warp bit for bit.
  PIX_DrawBitmapWarpedFade(b.get(), src.get(), 0, 0, 8, 8, 0, 0, 8, 8, 1, 0, 0, 1, 0, 0, false, 0.6f, Copy, 0, 0, 0);
  EXPECT_EQ(rt::Changed(a.get(), 0), rt::Changed(b.get(), 0));
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 8; ++x) ASSERT_EQ(At(a.get(), x, y), At(b.get(), x, y));
  // 0 to 1 across the width: the left column stays, the right is nearly the source.
  auto f = Filled(8, 8, 0x40404040);
  // Alpha starts at 0 and gains 1/7 per column, so it reaches 1 at column 7, where the source's
  // red is 70.
  PIX_DrawBitmapWarpedFade(f.get(), src.get(), 0, 0, 8, 8, 0, 0, 8, 8, 1, 0, 0, 1, 0, 0, false, 0.0f, Copy, 1.0 / 7,
                           0, 0);
  EXPECT_EQ(At(f.get(), 0, 3), 0x40404040u);
  EXPECT_NEAR(PIX_PixelR(At(f.get(), 7, 3)), 70, 1);
  // Weights beyond 256 or below 0 saturate instead of wrapping.
  auto s = Filled(2, 1, 0x80808080);
  auto white = Filled(2, 1, 0xFFFFFFFF);
  // It is the blended channel that is held to 0..255, not the weight. From 128 towards 255, alpha
  // 3 gives 128 + 3 x 127 = 509, held at 255; alpha 3 - 5 = -2 gives 128 - 254 = -126, held at 0.
  // A weight clamped to 0 would leave 0x80808080 in column 1.
  PIX_DrawBitmapWarpedFade(s.get(), white.get(), 0, 0, 2, 1, 0, 0, 2, 1, 1, 0, 0, 1, 0, 0, false, 3.0f, Copy, -5.0,
                           0, 0);
  EXPECT_EQ(At(s.get(), 0, 0), 0xFFFFFFFFu);  // weight 768
  EXPECT_EQ(At(s.get(), 1, 0), 0u);           // weight -512
}

TEST(Mesh, RegularGridStretchesCellByCell) {
  auto src = rt::Numbered(8, 8, 10);
  // Nine source points as x, y pairs, row by row. Each cell spans 4 x 4 source pixels and fills 8
  // x 8 of the target, which is the step of 0.5 in the warp below.
  const float grid[] = {0, 0, 4, 0, 8, 0, 0, 4, 4, 4, 8, 4, 0, 8, 4, 8, 8, 8};
  auto m = Filled(16, 16, 0), s = Filled(16, 16, 0);
  PIX_DrawBitmapMesh(m.get(), src.get(), 0, 0, 16, 16, grid, 3, 3, 1.0f, Copy);
  PIX_DrawBitmapWarped(s.get(), src.get(), 0, 0, 16, 16, 0, 0, 8, 8, 0.5, 0, 0, 0.5, 0, 0, false, 1.0f, Copy);
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 16; ++x) ASSERT_EQ(At(m.get(), x, y), At(s.get(), x, y)) << x << "," << y;
  // One cell from 2 x 2 points; rows rounded to no height are skipped.
  const double cell[] = {0, 0, 8, 0, 0, 8, 8, 8};
  auto one = Filled(8, 8, 0);
  PIX_DrawBitmapMeshD(one.get(), src.get(), 0, 0, 8, 8, cell, 2, 2, 1.0f, Copy);
  EXPECT_EQ(At(one.get(), 5, 6), At(src.get(), 5, 6));
  auto flat = Filled(8, 8, 0);
  // Two rows of cells share one pixel row, so one of them gets no height; the other must still
  // fill all 8 pixels.
  PIX_DrawBitmapMesh(flat.get(), src.get(), 0, 0, 8, 1, grid, 3, 3, 1.0f, Copy);
  EXPECT_EQ(rt::Changed(flat.get(), 0).size(), 8u);
}

TEST(Warped, BadArgumentsDrawNothing) {
  auto src = rt::Numbered(8, 8, 10);
  // The calls below share this target and it is checked once at the end, so a failure does not
  // tell which call drew.
  auto d = Filled(8, 8, 0);
  const double nan = std::nan("");
  PIX_DrawBitmapWarped(d.get(), src.get(), 0, 0, 8, 8, 0, 0, 8, 8, nan, 0, 0, 1, 0, 0, false, 1.0f, Copy);
  // Finite but far too large: by column 3 the source position would be 3e9, beyond a 32-bit
  // integer.
  PIX_DrawBitmapWarped(d.get(), src.get(), 0, 0, 8, 8, 0, 0, 8, 8, 1e9, 0, 0, 1, 0, 0, false, 1.0f, Copy);
  PIX_DrawBitmapRotated(d.get(), src.get(), 0, 0, 8, 8, 0, 0, 8, 8, INFINITY, false, 1.0f, Copy, 0, 0);
  PIX_DrawBitmapWarped(d.get(), src.get(), 0, 0, 8, 8, 0, 0, 8, 8, 1, 0, 0, 1, 0, 0, false, 1.0f, 7);
  const float grid[] = {0, 0, NAN, 0, 0, 8, 8, 8};
  PIX_DrawBitmapMesh(d.get(), src.get(), 0, 0, 8, 8, grid, 2, 2, 1.0f, Copy);
  EXPECT_TRUE(rt::Changed(d.get(), 0).empty());
}

TEST(Warped, WarpsRotationsAndMeshesMatchReference) {
  auto src = Filled(16, 16, 0);
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 16; ++x)
      rt::Set(src.get(), x, y, ((x / 4 + y / 4) % 2) ? PIX_MakePixel(255, 250, 220, 40) : PIX_MakePixel(200, 30, 60, 160));
  auto d = rt::Gradient(96, 64);
  // A quadrilateral: the steps bend the rows.
  PIX_DrawBitmapWarped(d.get(), src.get(), 2, 2, 28, 28, 0, 0, 16, 16, 0.5, 0.1, -0.1, 0.5, 0.01, 0.0, false, 1.0f,
                       Copy | FilterBilinear);
  PIX_DrawBitmapRotated(d.get(), src.get(), 34, 2, 28, 28, 0, 0, 16, 16, 0.5f, true, 1.0f, Copy, 0, 0);
  PIX_DrawBitmapRotated(d.get(), src.get(), 66, 2, 28, 28, 0, 0, 16, 16, -1.2f, true, 0.8f, Add | FilterBilinear, 2, 0);
  const float wave[] = {0, 0, 8, 2, 16, 0, 1, 8, 8, 9, 15, 8, 0, 16, 8, 14, 16, 16};
  PIX_DrawBitmapMesh(d.get(), src.get(), 2, 34, 28, 28, wave, 3, 3, 1.0f, Copy | BlendUseAlpha);
  // Mesh points with a fade carry three values, x, y and alpha, so this call takes no separate
  // alpha.
  const double fade[] = {0, 0, 0.0, 16, 0, 1.0, 0, 16, 1.0, 16, 16, 0.2};
  PIX_DrawBitmapMeshFade(d.get(), src.get(), 34, 34, 28, 28, fade, 2, 2, Copy);
  // The rectangle ends at column 106 of a target 96 wide, so this blit is also cut at the right
  // edge. Alpha falls from 1.5 through 1 at its column 10 to 0.05 at column 29, the last one
  // visible.
  PIX_DrawBitmapWarpedFade(d.get(), src.get(), 66, 34, 40, 28, 0, 0, 16, 16, 0.5, 0, 0, 0.5, 0, 0, false, 1.5f,
                           Multiply, -0.05, 0, 0);
  EXPECT_TRUE(rt::MatchesGolden(d.get(), "warped_blits"));
}

}  // namespace
