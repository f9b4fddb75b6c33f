// Gradient fill and the per-pixel operations.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "raster/pix_pixel_ops.h"
#include "raster_test_util.h"

namespace {

using rt::At;
using rt::Filled;

// The four values after the rectangle are the starting red, green, blue and alpha, and the next
// four are added per column. The last four stay zero throughout this test.
TEST(Gradient, ConstantStepsAndClipping) {
  auto b = Filled(4, 2, PIX_MakePixel(9, 9, 9, 9));
  PIX_GradientRect(b.get(), 0, 0, 4, 2, 1, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, Copy);
  EXPECT_EQ(At(b.get(), 3, 1), PIX_MakePixel(255, 255, 0, 0));  // start alpha 1.0: weight 256, A byte 255
  auto r = Filled(6, 1, 0);
  PIX_GradientRect(r.get(), 0, 0, 6, 1, 0, 0, 0, 1, 1.0f / 255, 0, 0, 0, 0, 0, 0, 0, Copy);
  for (int x = 0; x < 6; ++x) EXPECT_EQ(PIX_PixelR(At(r.get(), x, 0)), x);
  // Starting left of the bitmap: column 0 gets what pixel 10 would have had.
  auto c = Filled(6, 1, 0);
  // Ten columns are cut off at the left, and their steps must still be counted: 10 * 2 = 20 at
  // column 0.
  PIX_GradientRect(c.get(), -10, 0, 20, 1, 0, 0, 0, 1, 2.0f / 255, 0, 0, 0, 0, 0, 0, 0, Copy);
  EXPECT_EQ(PIX_PixelR(At(c.get(), 0, 0)), 20);
  // Values leaving 0..1 saturate rather than wrap.
  auto s = Filled(4, 1, 0);
  // At column 3 red would be 0.5 + 3 * 0.4 = 1.7 and green 0.5 - 1.2 = -0.7, which end at 255 and
  // 0.
  PIX_GradientRect(s.get(), 0, 0, 4, 1, 0.5f, 0.5f, 0, 1, 0.4f, -0.4f, 0, 0, 0, 0, 0, 0, Copy);
  EXPECT_EQ(PIX_PixelR(At(s.get(), 3, 0)), 255);
  EXPECT_EQ(PIX_PixelG(At(s.get(), 3, 0)), 0);
  // Values that do not fit 16.16 draw nothing.
  auto n = Filled(4, 1, 0);
  PIX_GradientRect(n.get(), 0, 0, 4, 1, 1e9f, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, Copy);
  PIX_GradientRect(n.get(), 0, 0, 4, 1, NAN, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, Copy);
  EXPECT_TRUE(rt::Changed(n.get(), 0).empty());
}

TEST(PixelOps, RectangleOperations) {
  auto b = Filled(4, 4, 0x11223344);
  PIX_AndOrRect(b.get(), 1, 1, 2, 2, 0xFFFFFF00, 0);
  EXPECT_EQ(At(b.get(), 1, 1), 0x11223300u);  // A byte cleared
  EXPECT_EQ(At(b.get(), 0, 0), 0x11223344u);
  // An AND mask of 0 drops the old pixel, so the OR value replaces it. Of this 2 by 2 rectangle
  // only 0,0 lies inside.
  PIX_AndOrRect(b.get(), -1, -1, 2, 2, 0, 0xCAFEBABE);
  EXPECT_EQ(At(b.get(), 0, 0), 0xCAFEBABEu);
  auto s = Filled(2, 2, PIX_MakePixel(201, 100, 51, 3));
  // Products are cut, not rounded: 201 * 0.5 = 100.5 becomes 100 and 3 * 0.5 becomes 1.
  PIX_ScaleAddRect(s.get(), 0, 0, 1, 1, 0.5f, 0.5f, 0.5f, 0.5f, 0, 0, 0, 0);
  EXPECT_EQ(At(s.get(), 0, 0), PIX_MakePixel(100, 50, 25, 1));
  PIX_ScaleAddRect(s.get(), 1, 1, 1, 1, 1, 1, 1, 1, 300, 300, 300, 300);
  EXPECT_EQ(At(s.get(), 1, 1), 0xFFFFFFFFu);
  PIX_ClearBitmap(s.get(), 0x01020304);
  EXPECT_EQ(rt::Changed(s.get(), 0x01020304).size(), 0u);
  std::vector<RasterPixel> visited;
  auto v = Filled(3, 3, 0);
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 3; ++x) rt::Set(v.get(), x, y, RasterPixel(10 * y + x));
  // The callback gets a pointer into the bitmap, so it can change pixels as well as read them. The
  // values 10 * y + x reveal the order, row by row, and the 5 by 5 request shrinks to the four
  // pixels inside.
  PIX_VisitRect(v.get(), 1, 1, 5, 5, [](RasterPixel* p, void* ctx) {
    static_cast<std::vector<RasterPixel>*>(ctx)->push_back(*p);
    *p = 0;
  }, &visited);
  EXPECT_EQ(visited, (std::vector<RasterPixel>{11, 12, 21, 22}));
  EXPECT_EQ(At(v.get(), 2, 2), 0u);
}

TEST(PixelOps, SinglePixels) {
  auto b = Filled(3, 3, 0xFFFFFFFF);
  // Reading outside the bitmap gives 0, which a caller cannot tell from a stored pixel of 0.
  EXPECT_EQ(PIX_ReadPixel(b.get(), -1, 0), 0u);
  EXPECT_EQ(PIX_ReadPixel(b.get(), 3, 0), 0u);
  EXPECT_EQ(PIX_ReadPixel(b.get(), 2, 2), 0xFFFFFFFFu);
  PIX_WritePixel(b.get(), 0, 0, 0, 0.5f, Copy);
  EXPECT_EQ(At(b.get(), 0, 0), 0x7F7F7F7Fu);  // half + half
  // For the A byte, (255 * 180 + 50 * 76) / 256 gives 194; cutting the two products separately
  // would give 193.
  PIX_WritePixel(b.get(), 1, 0, PIX_MakePixel(50, 0, 0, 0), 0.3f, Copy);  // weight 76, source A = the colour's 50
  EXPECT_EQ(At(b.get(), 1, 0), PIX_MakePixel(194, 179, 179, 179));
  PIX_WritePixel(b.get(), 5, 0, 0, 1.0f, Copy);
  auto k = Filled(3, 1, 0);
  rt::Set(k.get(), 0, 0, PIX_MakePixel(77, 255, 0, 255));
  rt::Set(k.get(), 1, 0, PIX_MakePixel(0, 255, 0, 254));
  rt::Set(k.get(), 2, 0, PIX_MakePixel(12, 255, 0, 255));
  // Only the colour bytes are compared: the stored A of 77 or 12 does not prevent a match. Blue
  // 254 misses the key by one, and that pixel's A is raised from 0 to 255, so the old A byte is
  // lost either way.
  PIX_KeyColorToAlpha(k.get(), PIX_MakePixel(0, 255, 0, 255));
  EXPECT_EQ(At(k.get(), 0, 0), PIX_MakePixel(0, 255, 0, 255));
  EXPECT_EQ(At(k.get(), 1, 0), PIX_MakePixel(255, 255, 0, 254));
  EXPECT_EQ(At(k.get(), 2, 0), PIX_MakePixel(0, 255, 0, 255));
}

TEST(PixelOps, CombineOnePixel) {
  const RasterPixel d = PIX_MakePixel(10, 20, 30, 40), s = PIX_MakePixel(200, 100, 50, 250);
  EXPECT_EQ(PIX_CombinePixelValue(d, s, Copy, 0.0f), d);
  EXPECT_EQ(PIX_CombinePixelValue(d, s, Copy, 1.0f), s);
  EXPECT_EQ(PIX_CombinePixelValue(d, PIX_MakePixel(0, 1, 2, 3), Copy | BlendUseAlpha, 1.0f), d);
  EXPECT_EQ(PIX_CombinePixelValue(d, s, 9, 1.0f), d);
  RasterPixel p = d;
  // The channels are passed as red, green, blue, alpha, unlike PIX_MakePixel, which takes alpha
  // first. Weight 256 is full strength.
  PIX_CombineIntoPixel(&p, 100, 50, 250, 200, 256, Copy);
  EXPECT_EQ(p, s);
  p = PIX_MakePixel(0, 200, 0, 0);
  // Inputs are limited to 0..255 first, then weighted and added: red 300 becomes 255, half of it
  // is 127, and 200 + 127 is limited to 255 again. Blue gives 128 / 2 = 64.
  PIX_CombineIntoPixelClamped(&p, 300, -20, 128, 255, 128, Add);
  EXPECT_EQ(p, PIX_MakePixel(127, 255, 0, 64));  // every byte clamped
  p = 0;
  PIX_CombineIntoPixelClamped(&p, 300, -20, 128, 999, 256, Copy);
  EXPECT_EQ(p, PIX_MakePixel(255, 255, 0, 128));
}

}  // namespace
