// The combine step and memory bitmaps.
#include <gtest/gtest.h>

#include "raster/pix_combine.h"
#include "raster/pix_membitmap.h"

namespace {

uint32_t CombineAt(int mode, uint32_t d, uint32_t s, int w) {
  uint32_t out = d;
  pix::WithMode(mode, [&](auto m) { out = pix::CombineWord<decltype(m)::value>(d, s, w); });
  return out;
}
uint32_t Grey(int v) { return PIX_MakePixel(v, v, v, v); }

TEST(Combine, ByteFormulasAtTheirEdges) {
  struct Case {
    int mode, d, s, w, expected;
  } cases[] = {
      {Copy, 0, 255, 128, 128},       // truncation toward zero of -127.5
      {Copy, 10, 200, 256, 200},      // full weight gives the source
      {Copy, 10, 200, 0, 10},         // zero weight the destination
      {Copy, 255, 0, 128, 127},
      {Add, 200, 100, 256, 255},      // saturates
      {Add, 100, 100, 128, 150},
      {Dodge, 1, 255, 256, 255},      // q < 2: 255 for any d > 0
      {Dodge, 0, 255, 256, 0},        // and 0 for d = 0
      {Dodge, 100, 128, 256, 200},    // q = 128
      {Multiply, 255, 255, 256, 254}, // white at full weight is not quite neutral
      {Multiply, 200, 0, 128, 100},
      {Overlay, 100, 200, 256, 134},
      {Overlay, 200, 50, 256, 173},
  };
  for (const Case& c : cases)
    EXPECT_EQ(CombineAt(c.mode, Grey(c.d), Grey(c.s), c.w), Grey(c.expected))
        << "mode " << c.mode << " d " << c.d << " s " << c.s << " w " << c.w;
}

TEST(Combine, HsvAdjustShiftsHueSaturationAndValue) {
  struct Case {
    uint32_t d, s;
    int w;
    uint32_t expected;
  } cases[] = {
      // Neutral source: the round trip through hue and saturation truncates.
      {PIX_MakePixel(255, 200, 100, 50), PIX_MakePixel(9, 128, 128, 128), 256, PIX_MakePixel(9, 200, 99, 50)},
      // Source R = 255 at full weight moves the hue by 190 units (red to 190).
      {PIX_MakePixel(255, 255, 0, 0), PIX_MakePixel(255, 255, 128, 128), 256, PIX_MakePixel(255, 0, 255, 247)},
      // A grey pixel has saturation 0: only the value moves.
      {PIX_MakePixel(255, 100, 100, 100), PIX_MakePixel(0, 255, 128, 192), 256, PIX_MakePixel(0, 228, 228, 228)},
      {PIX_MakePixel(255, 100, 100, 100), PIX_MakePixel(0, 255, 128, 0), 256, PIX_MakePixel(0, 0, 0, 0)},
  };
  for (const Case& c : cases) EXPECT_EQ(CombineAt(HsvAdjust, c.d, c.s, c.w), c.expected) << std::hex << c.d;
}

TEST(Combine, BlendUseAlphaRules) {
  const uint32_t d = PIX_MakePixel(10, 0, 0, 0);
  // sA = 0 leaves Copy, Add and Multiply untouched.
  EXPECT_EQ(pix::CombineUseAlpha<Copy>(d, PIX_MakePixel(0, 255, 255, 255), 200), d);
  EXPECT_EQ(pix::CombineUseAlpha<Multiply>(d, PIX_MakePixel(0, 255, 255, 255), 200), d);
  // ws = trunc(128 x 256 / 256) = 128; A grows by ws.
  EXPECT_EQ(pix::CombineUseAlpha<Copy>(d, PIX_MakePixel(255, 255, 255, 255), 128), PIX_MakePixel(138, 128, 128, 128));
  // At full weight Copy mixes by 255 - sA and adds sA to the A byte.
  EXPECT_EQ(pix::CopyUseAlphaFull(d, PIX_MakePixel(128, 255, 255, 255)), PIX_MakePixel(138, 129, 129, 129));
  EXPECT_EQ(pix::CopyUseAlphaFull(d, PIX_MakePixel(255, 1, 2, 3)), PIX_MakePixel(255, 1, 2, 3));
}

TEST(MemBitmap, SizesAndBuffer) {
  PIX_MemBitmap b(0, 10, 4);
  EXPECT_EQ(b.PixelWidth(), 0);
  EXPECT_EQ(b.PixelHeight(), 0);
  EXPECT_EQ(b.PixelData(), nullptr);
  EXPECT_TRUE(b.SetSize(10, 10));
  ASSERT_NE(b.PixelData(), nullptr);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(b.PixelData()) % 64, 0u);
  EXPECT_EQ(b.RowStride(), 12);
  EXPECT_FALSE(b.SetSize(10, 10));
  RasterPixel* pixels = b.PixelData();
  EXPECT_TRUE(b.SetSize(5, 5));
  EXPECT_EQ(b.PixelData(), pixels);  // a shrink keeps the block
  EXPECT_TRUE(b.SetSize(-1, 5));
  EXPECT_EQ(b.PixelWidth(), 0);
  EXPECT_EQ(b.PixelHeight(), 0);
  EXPECT_EQ(b.PixelData(), nullptr);
  EXPECT_EQ(b.DrawingContext(), nullptr);
  EXPECT_FALSE(b.IsBottomUp());
  EXPECT_EQ(b.ExtensionCall(0x59555678, nullptr), 0);
}

TEST(MemBitmap, RowAlignment) {
  struct Case {
    unsigned alignment;
    int width, stride;
  } cases[] = {{4, 10, 12}, {1, 10, 10}, {0, 10, 10}, {64, 10, 16}, {12, 10, 12}, {16, 17, 32}};
  for (const Case& c : cases) EXPECT_EQ(PIX_MemBitmap(c.width, 2, c.alignment).RowStride(), c.stride) << c.alignment;
}

TEST(MemBitmap, SizeBeyondThirtyTwoBitsLeavesAnEmptyBitmap) {
  PIX_MemBitmap b(4, 4, 4);
  EXPECT_TRUE(b.SetSize(40000, 40000));
  EXPECT_EQ(b.PixelWidth(), 0);
  EXPECT_EQ(b.PixelData(), nullptr);
}

}  // namespace
