// Circles, arcs and rounded rectangles.
#include <gtest/gtest.h>

#include <map>
#include <vector>

#include "raster/pix_circle.h"
#include "raster/pix_line.h"
#include "raster_test_util.h"

namespace {

using rt::At;
using rt::Filled;
using rt::Weights;

// The same weight for a list of pixels.
void Expect(std::map<std::string, int>& m, std::initializer_list<std::pair<int, int>> pixels, int w) {
  // Keys have the "x,y" form that rt::Weights uses, so the maps compare directly. Assignment means
  // that a pixel listed twice keeps its last weight.
  for (auto [x, y] : pixels) m[std::to_string(x) + "," + std::to_string(y)] = w;
}

// Radius 0 is a single pixel with or without antialiasing. Radii from 0.5 up to 1.49 all give the
// same five-pixel cross when filled, and the outline of radius 1 is that cross without its centre.
TEST(Circle, SmallestRadii) {
  for (bool aa : {false, true}) {
    auto b = Filled(9, 9, 0);
    PIX_SolidCircle(b.get(), 4, 4, 0, rt::kWhite, 1.0f, Copy, aa);
    EXPECT_EQ(rt::Changed(b.get(), 0), std::vector<std::string>{"4,4"}) << aa;
  }
  for (float r : {0.5f, 1.0f, 1.49f}) {
    auto b = Filled(9, 9, 0);
    PIX_SolidCircle(b.get(), 4, 4, r, rt::kWhite, 1.0f, Copy, false);
    EXPECT_EQ(rt::Changed(b.get(), 0), (std::vector<std::string>{"4,3", "3,4", "4,4", "5,4", "4,5"})) << r;
  }
  auto b = Filled(9, 9, 0);
  PIX_StrokeCircle(b.get(), 4, 4, 1.0f, rt::kWhite, 1.0f, Copy, false);  // no mask for radius 1
  EXPECT_EQ(rt::Changed(b.get(), 0), (std::vector<std::string>{"4,3", "3,4", "5,4", "4,5"}));
}

// At radius 2 the centre is truncated, not rounded: 5.9 and 5.7 both act as 5, where rounding
// would shift the ring to 6. A radius only slightly larger, 2.01, already gives a different ring
// of 12 pixels instead of 8.
TEST(Circle, MaskRadiiIgnoreTheCentresFraction) {
  auto a = Filled(12, 12, 0), b = Filled(12, 12, 0);
  PIX_StrokeCircle(a.get(), 5.0f, 5.0f, 2.0f, rt::kWhite, 1.0f, Copy, false);
  PIX_StrokeCircle(b.get(), 5.9f, 5.7f, 2.0f, rt::kWhite, 1.0f, Copy, false);
  EXPECT_EQ(rt::Changed(a.get(), 0), rt::Changed(b.get(), 0));
  EXPECT_EQ(rt::Changed(a.get(), 0), (std::vector<std::string>{"5,3", "4,4", "6,4", "3,5", "7,5", "4,6", "6,6", "5,7"}));
  auto c = Filled(12, 12, 0);
  PIX_StrokeCircle(c.get(), 5.0f, 5.0f, 2.01f, rt::kWhite, 1.0f, Copy, false);  // through the rasterizer
  EXPECT_EQ(rt::Changed(c.get(), 0), (std::vector<std::string>{"4,3", "5,3", "6,3", "3,4", "7,4", "3,5", "7,5", "3,6",
                                                                "7,6", "4,7", "5,7", "6,7"}));
}

TEST(Circle, PlainOutlineAndFill) {
  auto b = Filled(21, 21, 0);
  // The half weight exposes double drawing where the symmetric pieces of the circle meet: a pixel
  // averaged twice with white would end near 191 instead of 127.
  PIX_StrokeCircle(b.get(), 10, 10, 5, rt::kWhite, 0.501f, Copy, false);  // byte average: every pixel once = 127
  std::map<std::string, int> expected;
  Expect(expected, {{8, 5}, {9, 5}, {10, 5}, {11, 5}, {12, 5}, {8, 15}, {9, 15}, {10, 15}, {11, 15}, {12, 15}}, 127);
  Expect(expected, {{7, 6}, {13, 6}, {7, 14}, {13, 14}, {6, 7}, {14, 7}, {6, 13}, {14, 13}}, 127);
  for (int y = 8; y <= 12; ++y) Expect(expected, {{5, y}, {15, y}}, 127);
  EXPECT_EQ(Weights(b.get()), expected);
  auto f = Filled(21, 21, 0);
  PIX_SolidCircle(f.get(), 10, 10, 5, rt::kWhite, 1.0f, Copy, false);
  // The fill must cover the entire outline of the same radius, so the two shapes share their outer
  // edge.
  for (auto& [key, w] : expected) EXPECT_EQ(Weights(f.get())[key], 255) << key;
  EXPECT_EQ(At(f.get(), 10, 10), rt::kWhite);
  EXPECT_EQ(At(f.get(), 7, 7), rt::kWhite);
  // The rows hold 5, 7 and 9 pixels, then five rows of 11, then 9, 7 and 5: 42 + 55 = 97.
  EXPECT_EQ(rt::Changed(f.get(), 0).size(), 97u);
}

TEST(Circle, AntialiasedWeights) {
  auto f = Filled(21, 21, 0);
  PIX_SolidCircle(f.get(), 10, 10, 2.5f, rt::kWhite, 1.0f, Copy, true);
  std::map<std::string, int> expected;
  for (int x = 9; x <= 11; ++x) Expect(expected, {{x, 8}, {x, 12}}, 255);
  for (int y = 9; y <= 11; ++y)
    for (int x = 8; x <= 12; ++x) Expect(expected, {{x, y}}, 255);
  // The weights match the fraction by which the circle's edge reaches into a pixel, measured along
  // a column or row. At offset 0 the edge is at 2.5, which gives 0.5 x 256 = 128. At offset 2 it
  // is at sqrt(6.25 - 4) = 1.5, again 128.
  Expect(expected, {{10, 7}, {10, 13}, {7, 10}, {13, 10}, {8, 8}, {12, 8}, {8, 12}, {12, 12}}, 128);
  // At offset 1 the edge is at sqrt(6.25 - 1) = 2.291, and 0.291 x 256 truncates to 74.
  Expect(expected, {{9, 7}, {11, 7}, {9, 13}, {11, 13}, {7, 9}, {13, 9}, {7, 11}, {13, 11}}, 74);
  EXPECT_EQ(Weights(f.get()), expected);

  auto o = Filled(21, 21, 0);
  PIX_StrokeCircle(o.get(), 10, 10, 2.6f, rt::kWhite, 1.0f, Copy, true);  // 2.6: no mask
  auto half = Filled(21, 21, 0);
  PIX_RasterizeCircle(half.get(), rt::kWhite, 256, true, false, Copy, 10, 10, 2.5f, nullptr, true);
  EXPECT_TRUE(rt::Changed(half.get(), 0).empty());  // clipping asked for, but no rectangle: nothing
  const RasterRect all{0, 0, 21, 21};
  // Without the clipping flag no clip record is read: a null one draws alike.
  auto noClip = Filled(21, 21, 0), withClip = Filled(21, 21, 0);
  PIX_RasterizeCircle(noClip.get(), rt::kWhite, 256, true, false, Copy, 10, 10, 2.5f, nullptr, false);
  PIX_RasterizeCircle(withClip.get(), rt::kWhite, 256, true, false, Copy, 10, 10, 2.5f, &all, false);
  EXPECT_EQ(Weights(noClip.get()), Weights(withClip.get()));
  // Guards the comparison above, which two empty bitmaps would also pass.
  EXPECT_FALSE(Weights(noClip.get()).empty());
  // Near the corner the forced clipping keeps it inside the bitmap.
  auto corner = Filled(21, 21, 0), cornerClip = Filled(21, 21, 0);
  // Centred at (1,1) with radius 6, the circle reaches to -5 in both directions, so unclipped
  // writes would fall outside the pixel memory.
  PIX_RasterizeCircle(corner.get(), rt::kWhite, 256, false, true, Copy, 1, 1, 6.0f, nullptr, false);
  PIX_RasterizeCircle(cornerClip.get(), rt::kWhite, 256, false, true, Copy, 1, 1, 6.0f, &all, true);
  EXPECT_EQ(Weights(corner.get()), Weights(cornerClip.get()));
  // The bitmap is still all zero because the earlier call with a null rectangle drew nothing, so
  // these weights come from this call alone.
  PIX_RasterizeCircle(half.get(), rt::kWhite, 256, true, false, Copy, 10, 10, 2.5f, &all, true);
  std::map<std::string, int> outline;
  Expect(outline, {{10, 7}, {10, 13}, {7, 10}, {13, 10}, {8, 8}, {12, 8}, {8, 12}, {12, 12}}, 128);
  Expect(outline, {{9, 7}, {11, 7}, {9, 13}, {11, 13}, {7, 9}, {13, 9}, {7, 11}, {13, 11}}, 74);
  // The pixels just inside the edge get the complement of their outer neighbours: 256 - 128 = 128
  // here and 256 - 74 = 182 below.
  Expect(outline, {{10, 8}, {10, 12}, {8, 10}, {12, 10}}, 128);
  Expect(outline, {{8, 9}, {12, 9}, {9, 12}, {11, 12}}, 182);
  // Combined twice: first at 182, then at 128 (255 + (182 - 255) x 128 / 256).
  Expect(outline, {{9, 8}, {11, 8}, {8, 11}, {12, 11}}, 219);
  EXPECT_EQ(Weights(half.get()), outline);

  // A whole-number radius: the axis pixels outside get weight 0 (unchanged).
  auto w = Filled(21, 21, 0);
  // At radius 3 the edge falls exactly on a pixel, so the fraction passed outward is 0: (10,7), at
  // distance 3, is full white and (10,6), at distance 4, stays 0.
  PIX_RasterizeCircle(w.get(), rt::kWhite, 256, true, false, Copy, 10, 10, 3.0f, &all, true);
  EXPECT_EQ(At(w.get(), 10, 6), 0u);
  EXPECT_EQ(At(w.get(), 10, 7), rt::kWhite);
}

TEST(Circle, ModeWordBitsAndBadArguments) {
  auto a = Filled(12, 12, PIX_MakePixel(255, 200, 100, 50)), b = Filled(12, 12, PIX_MakePixel(255, 200, 100, 50));
  // The mode 0x10003 must colour like Multiply although the colour's A is 0. The A bytes
  // themselves may differ, so the comparison masks out the low byte.
  PIX_SolidCircle(a.get(), 5, 5, 3, PIX_MakePixel(0, 128, 128, 128), 1.0f, 0x10003, true);
  PIX_SolidCircle(b.get(), 5, 5, 3, PIX_MakePixel(255, 128, 128, 128), 1.0f, Multiply, true);
  // The colour's A byte is a source channel, not a weight: only A bytes differ.
  for (int y = 0; y < 12; ++y)
    for (int x = 0; x < 12; ++x) EXPECT_EQ(At(a.get(), x, y) & 0xFFFFFF00u, At(b.get(), x, y) & 0xFFFFFF00u);
  auto c = Filled(12, 12, 0);
  const float nan = std::numeric_limits<float>::quiet_NaN();
  // These five calls share one bitmap that must stay empty: a NaN centre, a radius too large for
  // the integer range, a negative radius, a NaN angle and mode 7, which is past the last mode.
  PIX_SolidCircle(c.get(), nan, 5, 3, rt::kWhite, 1.0f, Copy, true);
  PIX_SolidCircle(c.get(), 5, 5, 1e30f, rt::kWhite, 1.0f, Copy, true);
  PIX_SolidCircle(c.get(), 5, 5, -2, rt::kWhite, 1.0f, Copy, true);
  PIX_StrokeArc(c.get(), 5, 5, 3, 0, nan, rt::kWhite, 1.0f, Copy, true);
  PIX_SolidCircle(c.get(), 5, 5, 3, rt::kWhite, 1.0f, 7, true);
  EXPECT_TRUE(rt::Changed(c.get(), 0).empty());
}

TEST(Arc, PiecesAndFullTurns) {
  const float pi = 3.1415927f;
  auto full = Filled(30, 30, 0), circle = Filled(30, 30, 0);
  // Compared with antialiasing on, because pieces that overlapped or left gaps at their joins
  // would change the edge weights, not just the set of pixels.
  PIX_StrokeArc(full.get(), 14, 14, 9, 0, 2 * pi, rt::kWhite, 1.0f, Copy, true);
  PIX_StrokeCircle(circle.get(), 14, 14, 9, rt::kWhite, 1.0f, Copy, true);
  EXPECT_EQ(Weights(full.get()), Weights(circle.get()));
  auto none = Filled(30, 30, 0);
  // Equal start and end angles mean an empty arc, not a full turn.
  PIX_StrokeArc(none.get(), 14, 14, 9, 1.0f, 1.0f, rt::kWhite, 1.0f, Copy, true);
  EXPECT_TRUE(rt::Changed(none.get(), 0).empty());
  auto high = Filled(30, 30, 0), low = Filled(30, 30, 0);
  // Angles beyond a full turn wrap: 3 pi to 3.5 pi is one turn past pi to 1.5 pi and must reach
  // the same pixels. The final check rules out that both arcs are simply empty.
  PIX_StrokeArc(high.get(), 14, 14, 9, 3 * pi, 3.5f * pi, rt::kWhite, 1.0f, Copy, false);
  PIX_StrokeArc(low.get(), 14, 14, 9, pi, 1.5f * pi, rt::kWhite, 1.0f, Copy, false);
  EXPECT_EQ(rt::Changed(high.get(), 0), rt::Changed(low.get(), 0));
  EXPECT_FALSE(rt::Changed(low.get(), 0).empty());

  // A quarter from the top to the right: one piece, box {50, 40, 62, 51}.
  auto arc = Filled(100, 100, 0), ring = Filled(100, 100, 0);
  PIX_StrokeArc(arc.get(), 50, 50, 10, 0, pi / 2, rt::kWhite, 1.0f, Copy, false);
  PIX_StrokeCircle(ring.get(), 50, 50, 10, rt::kWhite, 1.0f, Copy, false);
  for (int y = 0; y < 100; ++y)
    for (int x = 0; x < 100; ++x) {
      // The box excludes its right and bottom edges, so it holds columns 50..61 and rows 40..50.
      // Row 50 is the centre's own row and has to be included for the arc to reach its rightmost
      // pixel at x 60.
      const bool inBox = x >= 50 && x < 62 && y >= 40 && y < 51;
      ASSERT_EQ(At(arc.get(), x, y), inBox ? At(ring.get(), x, y) : 0u) << x << "," << y;
    }
}

TEST(RoundRect, RadiusLimitsAndSides) {
  auto a = Filled(30, 30, 0), b = Filled(30, 30, 0);
  // The radius is limited to half the shorter side, 6 / 2 = 3.
  PIX_StrokeRoundRect(a.get(), 2, 2, 6, 20, 5, rt::kWhite, 1.0f, Copy, false);
  PIX_StrokeRoundRect(b.get(), 2, 2, 6, 20, 3, rt::kWhite, 1.0f, Copy, false);
  EXPECT_EQ(rt::Changed(a.get(), 0), rt::Changed(b.get(), 0));  // radius 5 is limited to 3
  auto plain = Filled(30, 30, 0), outline = Filled(30, 30, 0);
  // A radius of 1 is too small to round anything: even with antialiasing the result equals the
  // plain rectangle outline.
  PIX_StrokeRoundRect(plain.get(), 2, 2, 6, 8, 1, rt::kWhite, 1.0f, Copy, true);
  PIX_StrokeRect(outline.get(), 2, 2, 6, 8, rt::kWhite, 1.0f, Copy);
  EXPECT_EQ(Weights(plain.get()), Weights(outline.get()));
}

TEST(Circle, ShapesMatchReference) {
  auto b = rt::Gradient(64, 48);
  const RasterPixel c = PIX_MakePixel(255, 250, 240, 120);
  float x = 5;
  for (float r : {1.5f, 2.0f, 2.5f, 3.0f, 3.5f, 4.0f}) {
    PIX_StrokeCircle(b.get(), x, 5, r, c, 1.0f, Copy, false);
    PIX_StrokeCircle(b.get(), x, 15, r, c, 1.0f, Copy, true);
    // The step keeps neighbours apart as the radii grow: the centres fall at 5, 11, 18, 26, 35 and
    // 45, which leaves 2.5 between one circle's edge and the next.
    x += 2 * r + 3;
  }
  PIX_SolidCircle(b.get(), 8, 30, 6.3f, c, 1.0f, Copy, true);
  PIX_SolidCircle(b.get(), 22, 30, 6.3f, c, 0.7f, Add, false);
  PIX_StrokeCircle(b.get(), 36, 30, 6.7f, c, 1.0f, Copy, true);
  // At 0.501 this fill goes through the byte average, the path that the outline test checks pixel
  // by pixel.
  PIX_SolidCircle(b.get(), 50, 30, 6.0f, PIX_MakePixel(255, 40, 60, 200), 0.501f, Copy, false);
  PIX_SolidCircle(b.get(), 62, 44, 9.0f, c, 1.0f, Overlay, true);  // clipped at two edges
  // The negative start angle makes the arc cross angle 0, at the top of the circle.
  PIX_StrokeArc(b.get(), 52, 8, 6.5f, -1.0f, 2.5f, c, 1.0f, Copy, true);
  PIX_StrokeRoundRect(b.get(), 2, 38, 20, 8, 3, c, 1.0f, Copy, true);
  PIX_StrokeRoundRect(b.get(), 25, 39, 14, 7, 2, c, 0.6f, Multiply, false);
  PIX_SolidCircle(b.get(), 45, 44, 3.5f, c, 1.0f, HsvAdjust, true);
  EXPECT_TRUE(rt::MatchesGolden(b.get(), "circles"));
}

}  // namespace
