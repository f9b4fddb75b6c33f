// Integer lines, rectangle outlines and fractional antialiased lines.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <map>
#include <vector>

#include "raster/pix_line.h"
#include "raster_test_util.h"

namespace {

using rt::At;
using rt::Filled;
using rt::Weights;

constexpr RasterPixel kBlack0 = 0;  // all bytes 0: a Copy of white at weight w leaves min(w, 255) in each byte

// Both ends are drawn: coincident ends give one pixel, and the line from row 7 up to row 5 gives
// three, so the direction of travel does not matter. Horizontal and vertical lines have no side
// pixels, which is why one expectation serves with and without antialiasing. The changed positions
// are listed row by row, and the expected vectors must keep that order.
TEST(StrokeLine, CasesAndSinglePoints) {
  for (bool aa : {false, true}) {
    auto b = Filled(8, 8, kBlack0);
    PIX_StrokeLine(b.get(), 3, 4, 3, 4, rt::kWhite, 1.0f, Copy, aa);
    EXPECT_EQ(rt::Changed(b.get(), 0), std::vector<std::string>{"3,4"});
    b = Filled(8, 8, kBlack0);
    PIX_StrokeLine(b.get(), 1, 2, 5, 2, rt::kWhite, 1.0f, Copy, aa);
    PIX_StrokeLine(b.get(), 6, 7, 6, 5, rt::kWhite, 1.0f, Copy, aa);
    EXPECT_EQ(rt::Changed(b.get(), 0),
              (std::vector<std::string>{"1,2", "2,2", "3,2", "4,2", "5,2", "6,5", "6,6", "6,7"}));
  }
}

TEST(StrokeLine, CopyFastPathsAndModeBits) {
  struct Case {
    float alpha;
    int mode;
    RasterPixel expected;
  } cases[] = {
      {0.5f, Copy, 0xFEFEFEFE},           // word halves: 127 + 127
      {0.501f, Copy, 0xFFFFFFFF},         // weight 128: byte average (255 + 255) >> 1
      {0.25f, Copy, 0xFDFDFDFD},          // half + quarter of the old byte, quarter of the colour: 253
      {1.0f, 0x10000, 0x80808080},        // BlendUseAlpha means nothing to lines
      {1.0f, 6, 0xFFFFFFFF},              // modes above 5 draw nothing
  };
  for (const Case& c : cases) {
    auto b = Filled(4, 1, 0xFFFFFFFF);
    PIX_StrokeLine(b.get(), 0, 0, 3, 0, 0x80808080u, c.alpha, c.mode, false);
    // Partial Copy weights are checked with white over white on a fresh bitmap, so whatever is
    // missing from 255 is rounding loss alone. Exactly 0.5 halves both sides separately and ends
    // at 254, while 0.501 averages the sum and keeps 255. The other cases keep the first stroke,
    // whose A byte of 0x80 would show as a blend if it were used as a weight.
    if (c.mode == Copy && c.alpha != 1.0f) {
      b = Filled(4, 1, 0xFFFFFFFF);
      PIX_StrokeLine(b.get(), 0, 0, 3, 0, 0xFFFFFFFF, c.alpha, c.mode, false);
    }
    EXPECT_EQ(At(b.get(), 2, 0), c.expected) << c.alpha << " mode " << c.mode;
  }
}

TEST(StrokeLine, AntialiasedDiagonalQuarters) {
  auto b = Filled(6, 6, kBlack0);
  // Three pixels lie on the diagonal and two beside each of its two steps, which makes the seven
  // counted below.
  PIX_StrokeLine(b.get(), 1, 1, 3, 3, rt::kWhite, 1.0f, Copy, true);
  EXPECT_EQ(At(b.get(), 1, 1), 0xBEBEBEBEu);  // half + quarter of 255, each rounded down
  EXPECT_EQ(At(b.get(), 3, 3), 0xBEBEBEBEu);
  EXPECT_EQ(At(b.get(), 2, 1), 0x3F3F3F3Fu);  // one quarter on the side pixels
  EXPECT_EQ(At(b.get(), 1, 2), 0x3F3F3F3Fu);
  EXPECT_EQ(rt::Changed(b.get(), 0).size(), 7u);
}

TEST(StrokeLine, GeneralLinePixelsAndWeights) {
  // At column x the line is at height 0.3 x. Without antialiasing the nearest row is taken: 0.6 at
  // x = 2 goes to row 1, and the tie of 1.5 at x = 5 stays on row 1.
  auto plain = Filled(12, 5, kBlack0);
  PIX_StrokeLine(plain.get(), 0, 0, 10, 3, rt::kWhite, 1.0f, Copy, false);
  EXPECT_EQ(rt::Changed(plain.get(), 0), (std::vector<std::string>{"0,0", "1,0", "2,1", "3,1", "4,1", "5,1", "6,2",
                                                                     "7,2", "8,2", "9,3", "10,3"}));
  auto aa = Filled(12, 5, kBlack0);
  PIX_StrokeLine(aa.get(), 0, 0, 10, 3, rt::kWhite, 1.0f, Copy, true);
  // Each column between the ends shares 255 between two rows: at x = 3 the height is 0.9, so row 1
  // gets 230 and row 0 the remaining 25. The table is symmetric about the middle, x = 1 and x = 9
  // both holding 179 and 76, so the reversed line can be held to the same values.
  const std::map<std::string, int> expected = {
      {"0,0", 255}, {"10,3", 255}, {"1,0", 179}, {"1,1", 76},  {"2,0", 102}, {"2,1", 153}, {"3,0", 25},
      {"3,1", 230}, {"4,1", 204},  {"4,2", 51},  {"5,1", 128}, {"5,2", 127}, {"9,3", 179}, {"9,2", 76},
      {"8,3", 102}, {"8,2", 153},  {"7,3", 25},  {"7,2", 230}, {"6,2", 204}, {"6,1", 51}};
  EXPECT_EQ(Weights(aa.get()), expected);
  EXPECT_EQ(At(aa.get(), 0, 0), rt::kWhite);  // the end pixels at full weight
  // The same line walked from the other end draws the same pixels.
  auto reversed = Filled(12, 5, kBlack0);
  PIX_StrokeLine(reversed.get(), 10, 3, 0, 0, rt::kWhite, 1.0f, Copy, true);
  EXPECT_EQ(Weights(reversed.get()), expected);
}

TEST(StrokeLine, Clipping) {
  auto b = Filled(10, 10, kBlack0);
  PIX_StrokeLine(b.get(), -10, 5, 20, 5, rt::kWhite, 1.0f, Copy, false);
  EXPECT_EQ(rt::Changed(b.get(), 0).size(), 10u);
  auto c = Filled(10, 10, kBlack0);
  // The first line stops one column left of the bitmap and the second starts on row 10, the first
  // row below it, so neither may leave a pixel.
  PIX_StrokeLine(c.get(), -5, 0, -1, 9, rt::kWhite, 1.0f, Copy, false);
  PIX_StrokeLine(c.get(), 0, 10, 9, 14, rt::kWhite, 1.0f, Copy, false);
  EXPECT_TRUE(rt::Changed(c.get(), 0).empty());
  struct Case {
    int x1, y1, x2, y2;
    bool inside;
    int cx1, cy1, cx2, cy2;
  } cases[] = {
      {-10, 5, 20, 5, true, 0, 5, 9, 5},
      {-4, -4, 14, 14, true, 0, 0, 9, 9},
      {5, -10, 5, 30, true, 5, 0, 5, 9},
      {-2, 2, 4, 14, true, 0, 6, 2, 9},  // the bottom crossing is computed at y = 10, placed on row 9
      {-1, 0, 0, 20, false, 0, 20, 0, 20},  // reaches x = 0 only below the last row
      {-3, 0, -1, 9, false, -3, 0, -1, 9},
  };
  // The ends are compared for refused segments too. One wholly left of the bitmap keeps its ends,
  // but -1,0 to 0,20 has its first end moved to 0,20 before it is refused, so a caller must not
  // rely on the coordinates after a false result. For -2,2 to 4,14 the slope is 2: x = 0 gives y =
  // 6, and y = 10 gives x = 2.
  for (const Case& k : cases) {
    int x1 = k.x1, y1 = k.y1, x2 = k.x2, y2 = k.y2;
    EXPECT_EQ(PIX_ClipSegment(&x1, &y1, &x2, &y2, 10, 10), k.inside);
    EXPECT_EQ((std::vector<int>{x1, y1, x2, y2}), (std::vector<int>{k.cx1, k.cy1, k.cx2, k.cy2})) << k.x1 << "," << k.y1;
  }
  int x1 = 0, y1 = 0, x2 = 3, y2 = 3;
  EXPECT_FALSE(PIX_ClipSegment(&x1, &y1, &x2, &y2, 0, 5));
}

// Width and height are distances between opposite sides: from 1,1 a size of 3 by 2 spans columns 1
// to 4 and rows 1 to 3, and the inner pixels 2,2 and 3,2 stay black.
TEST(StrokeRect, CoversOneMoreThanItsSize) {
  auto b = Filled(6, 6, kBlack0);
  PIX_StrokeRect(b.get(), 1, 1, 3, 2, rt::kWhite, 1.0f, Copy);
  EXPECT_EQ(rt::Changed(b.get(), 0), (std::vector<std::string>{"1,1", "2,1", "3,1", "4,1", "1,2", "4,2", "1,3", "2,3",
                                                                "3,3", "4,3"}));
  // A zero-sized outline draws its pixel four times: at weight 128 the byte
  // average is taken four times.
  auto c = Filled(2, 2, kBlack0);
  PIX_StrokeRect(c.get(), 0, 0, 0, 0, rt::kWhite, 0.501f, Copy);
  EXPECT_EQ(PIX_PixelR(At(c.get(), 0, 0)), 239);  // 127, 191, 223, 239
}

TEST(StrokeLine, SlopesModesAndClippingMatchReference) {
  auto b = rt::Gradient(64, 48);
  const RasterPixel c = PIX_MakePixel(255, 255, 250, 200);
  // The spokes are 22.5 degrees apart. Even ones are horizontal, vertical or exactly diagonal and
  // drawn plain; odd ones have general slopes and are antialiased. Those pointing left end as far
  // out as x = -6, so they also cross the clip at the left edge.
  for (int i = 0; i < 16; ++i) {
    const double a = i * 3.14159265358979 / 8;
    const int ex = 16 + int(std::lround(std::cos(a) * 22)), ey = 24 + int(std::lround(std::sin(a) * 22));
    PIX_StrokeLine(b.get(), 16, 24, ex, ey, c, 1.0f, Copy, i % 2 == 1);
  }
  int y = 2;
  // Each mode gets its own band of 7 rows. The first line runs to x = 70 in a bitmap 64 wide, so
  // every mode is also drawn with a clipped end.
  for (int mode = 0; mode < 6; ++mode, y += 7) {
    PIX_StrokeLine(b.get(), 40, y, 70, y + 5, c, 0.7f, mode, true);
    PIX_StrokeLine(b.get(), 40, y + 2, 56, y + 6, c, 0.75f, mode, false);
    PIX_StrokeLine(b.get(), 58, y, 62, y + 4, c, 0.6f, mode, true);
  }
  PIX_StrokeLine(b.get(), 36, 46, 63, 46, c, 0.25f, Copy, false);
  PIX_StrokeLine(b.get(), 38, 30, 38, 60, c, 0.5f, Copy, false);
  PIX_StrokeRect(b.get(), 33, 1, 5, 4, c, 0.5f, Multiply);
  EXPECT_TRUE(rt::MatchesGolden(b.get(), "lines"));
}

TEST(StrokeLineF, PlainLinesTakeTruncatedEnds) {
  auto a = Filled(8, 2, kBlack0), b = Filled(8, 2, kBlack0);
  // Rounding instead of truncating would move this line to row 1 and its last column to 6.
  PIX_StrokeLineF(a.get(), 0.9f, 0.9f, 5.9f, 0.9f, rt::kWhite, 1.0f, Copy, false);
  PIX_StrokeLine(b.get(), 0, 0, 5, 0, rt::kWhite, 1.0f, Copy, false);
  EXPECT_EQ(rt::Changed(a.get(), 0), rt::Changed(b.get(), 0));
}

TEST(StrokeLineF, CoverageSplitWeights) {
  struct Case {
    const char* name;
    float x1, y1, x2, y2;
    std::map<std::string, int> expected;
  } cases[] = {
      {"half row", 2.0f, 10.5f, 4.0f, 10.5f, {{"2,10", 127}, {"2,11", 128}, {"3,10", 127}, {"3,11", 128}, {"4,10", 127}, {"4,11", 128}}},
      {"whole row", 2.0f, 10.0f, 4.0f, 10.0f, {{"2,10", 255}, {"3,10", 255}, {"4,10", 255}}},
      {"slope 0.5", 1.5f, 2.25f, 6.5f, 4.75f,
       {{"2,2", 127}, {"2,3", 128}, {"3,3", 255}, {"4,3", 127}, {"4,4", 128}, {"5,4", 255}, {"6,4", 127}, {"6,5", 128}}},
      {"mirrored", 1.5f, 4.75f, 6.5f, 2.25f,
       {{"2,5", 128}, {"2,4", 127}, {"3,4", 255}, {"4,4", 128}, {"4,3", 127}, {"5,3", 255}, {"6,3", 128}, {"6,2", 127}}},
      {"exact diagonal walks along y", 0.5f, 0.0f, 3.5f, 3.0f,
       {{"0,0", 127}, {"1,0", 128}, {"1,1", 127}, {"2,1", 128}, {"2,2", 127}, {"3,2", 128}, {"3,3", 127}, {"4,3", 128}}},
      {"shorter than a pixel", 2.2f, 5.0f, 2.8f, 5.0f, {}},
      {"zero length", 3.0f, 3.0f, 3.0f, 3.0f, {}},
  };
  // Whole coordinates name a row or column exactly, and a fraction moves weight to the next one: y
  // = 10.5 splits into 127 and 128, y = 10.0 gives row 10 everything. Only whole steps between the
  // ends are drawn, so 1.5 to 6.5 covers columns 2 to 6, and 2.2 to 2.8 contains none and draws
  // nothing.
  for (const Case& c : cases) {
    auto b = Filled(12, 14, kBlack0);
    PIX_StrokeLineF(b.get(), c.x1, c.y1, c.x2, c.y2, rt::kWhite, 1.0f, Copy, true);
    EXPECT_EQ(Weights(b.get()), c.expected) << c.name;
  }
}

// An antialiased point at x = 8.5 shares its weight between columns 8 and 9, both inside a width
// of 10, so it is kept. At 9.0 the second column of the pair would be 10, and the end is pulled
// back to 8.0.
TEST(StrokeLineF, ClipKeepsThePairInside) {
  float x1 = 10 - 1.5f, y1 = 2, x2 = 3, y2 = 2;
  EXPECT_TRUE(PIX_ClipSegmentF(&x1, &y1, &x2, &y2, 10, 10));
  EXPECT_EQ(x1, 8.5f);
  x1 = 9.0f, y1 = 2, x2 = 3, y2 = 2;
  EXPECT_TRUE(PIX_ClipSegmentF(&x1, &y1, &x2, &y2, 10, 10));
  EXPECT_EQ(x1, 8.0f);
  x1 = -5, y1 = -5, x2 = -1, y2 = 20;
  EXPECT_FALSE(PIX_ClipSegmentF(&x1, &y1, &x2, &y2, 10, 10));
  // Lines through the last row and column never write outside the bitmap.
  auto b = Filled(5, 5, kBlack0);
  // In a 5 by 5 bitmap, y near 4.9 pairs row 4 with row 5, and x = 4.99 pairs column 4 with column
  // 5, so both lines put the second pixel of the pair at risk.
  PIX_StrokeLineF(b.get(), -3.3f, 4.9f, 9.7f, 3.2f, rt::kWhite, 1.0f, Copy, true);
  PIX_StrokeLineF(b.get(), 4.99f, -1.0f, 4.1f, 7.0f, rt::kWhite, 1.0f, Add, true);
}

// The third line is finite, but -3e9 does not fit a 32-bit int. Converting such a value, a NaN or
// an infinity to int is undefined in C++, so these must be turned away before any conversion, on
// the plain path as well as the antialiased one.
TEST(StrokeLineF, NonFiniteCoordinatesDrawNothing) {
  const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
  auto b = Filled(8, 8, kBlack0);
  for (bool aa : {false, true}) {
    PIX_StrokeLineF(b.get(), nan, 1, 5, 5, rt::kWhite, 1.0f, Copy, aa);
    PIX_StrokeLineF(b.get(), 1, 1, inf, 5, rt::kWhite, 1.0f, Copy, aa);
    PIX_StrokeLineF(b.get(), 1, -3e9f, 5, 5, rt::kWhite, 1.0f, Copy, aa);
  }
  EXPECT_TRUE(rt::Changed(b.get(), 0).empty());
}

TEST(StrokeLineF, CurvesOfSegmentsMatchReference) {
  auto b = rt::Gradient(48, 32);
  const RasterPixel c = PIX_MakePixel(255, 255, 255, 220);
  float px = 1.0f, py = 16.0f;
  // Each segment starts at the previous end and is one column wide, with slopes up to about 2.5,
  // so the curve switches between walking along x and along y.
  for (int i = 1; i <= 46; ++i) {
    const float x = 1.0f + i, y = 16.0f + 12.0f * std::sin(i * 0.21f);
    PIX_StrokeLineF(b.get(), px, py, x, y, c, 1.0f, Copy, true);
    px = x, py = y;
  }
  PIX_StrokeLineF(b.get(), 2.3f, 2.7f, 45.6f, 8.1f, c, 0.6f, Add, true);
  const RasterPixel dark = PIX_MakePixel(255, 30, 60, 200);
  PIX_StrokeLineF(b.get(), 40.2f, 1.1f, 30.9f, 30.4f, dark, 1.0f, Multiply, true);
  PIX_StrokeLineF(b.get(), -6.0f, 25.5f, 60.0f, 29.2f, dark, 0.8f, Overlay, true);
  EXPECT_TRUE(rt::MatchesGolden(b.get(), "lines_fractional"));
}

}  // namespace
