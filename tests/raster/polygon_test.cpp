// Convex polygons, triangles and trapezoids.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "raster/pix_polygon.h"
#include "raster_test_util.h"

namespace {

using rt::At;
using rt::Filled;

// Filled columns of each row as "y:x0-x1" runs.
std::vector<std::string> Runs(PIX_IBitmap* b) {
  // A pixel counts as filled when its word is not zero, so the drawing must start on a zero bitmap
  // and use a nonzero colour. Both ends of a run are inclusive: "2:2-11" is ten pixels in row 2.
  std::vector<std::string> out;
  for (int y = 0; y < b->PixelHeight(); ++y) {
    int x = 0;
    while (x < b->PixelWidth()) {
      if (!At(b, x, y)) {
        ++x;
        continue;
      }
      int e = x;
      while (e + 1 < b->PixelWidth() && At(b, e + 1, y)) ++e;
      out.push_back(std::to_string(y) + ":" + std::to_string(x) + "-" + std::to_string(e));
      x = e + 1;
    }
  }
  return out;
}

// Edges and vertices belong to the shape. Row k runs from 0 to 10 - k, so row 0 has eleven pixels
// and row 10 still has one.
TEST(Polygon, RightTriangleRows) {
  auto b = Filled(16, 16, 0);
  PIX_SolidTriangle(b.get(), 0, 0, 10, 0, 0, 10, rt::kWhite, 1.0f, Copy);
  std::vector<std::string> expected;
  for (int k = 0; k <= 10; ++k) expected.push_back(std::to_string(k) + ":0-" + std::to_string(10 - k));
  EXPECT_EQ(Runs(b.get()), expected);
  // Any vertex order fills the same pixels.
  const int orders[][6] = {{10, 0, 0, 10, 0, 0}, {0, 10, 10, 0, 0, 0}, {0, 0, 0, 10, 10, 0}};
  for (const auto& o : orders) {
    auto c = Filled(16, 16, 0);
    PIX_SolidTriangle(c.get(), o[0], o[1], o[2], o[3], o[4], o[5], rt::kWhite, 1.0f, Copy);
    EXPECT_EQ(Runs(c.get()), expected);
  }
}

TEST(Polygon, DegenerateTriangles) {
  auto row = Filled(16, 4, 0);
  // With all vertices in one row the span goes from the smallest to the largest column, 2 to 11,
  // although the first vertex lies between them.
  PIX_SolidTriangle(row.get(), 7, 2, 2, 2, 11, 2, rt::kWhite, 1.0f, Copy);
  EXPECT_EQ(Runs(row.get()), std::vector<std::string>{"2:2-11"});
  auto segment = Filled(16, 4, 0);
  // Two equal vertices leave a line with one pixel per row. The column grows by 10 / 3 and is cut
  // to a whole number: 3.33 gives 3 and 6.67 gives 6. The last row is expected at 9, not at the
  // vertex column 10.
  PIX_SolidTriangle(segment.get(), 0, 0, 0, 0, 10, 3, rt::kWhite, 1.0f, Copy);
  EXPECT_EQ(Runs(segment.get()), (std::vector<std::string>{"0:0-0", "1:3-3", "2:6-6", "3:9-9"}));
  auto point = Filled(16, 4, 0);
  PIX_SolidTriangle(point.get(), 5, 1, 5, 1, 5, 1, rt::kWhite, 1.0f, Copy);
  EXPECT_EQ(Runs(point.get()), std::vector<std::string>{"1:5-5"});
}

TEST(Polygon, ClippingEntersBandsAtRowZero) {
  // The band from row -10 arrives at row 0 with both edges already moved.
  auto b = Filled(12, 6, 0);
  // The span runs from -20..20 in row -10 to 0..0 in row 10. Row 0 is halfway, at -10..10, and
  // clips to 0-10; after that the right edge moves in by one column a row.
  PIX_SolidTrapezoid(b.get(), -20, 20, -10, 0, 0, 10, rt::kWhite, 1.0f, Copy);
  EXPECT_EQ(Runs(b.get()), (std::vector<std::string>{"0:0-10", "1:0-9", "2:0-8", "3:0-7", "4:0-6", "5:0-5"}));
  auto left = Filled(12, 6, 0);
  // Both edges stay left of column 0, so nothing may be drawn.
  PIX_SolidTrapezoid(left.get(), -9, -3, 0, -8, -1, 5, rt::kWhite, 1.0f, Copy);
  EXPECT_TRUE(rt::Changed(left.get(), 0).empty());
}

TEST(Polygon, WeightsAndModeBits) {
  auto b = Filled(4, 4, 0xFFFFFFFF);
  PIX_SolidTriangle(b.get(), 0, 0, 3, 0, 0, 3, 0xFFFFFFFF, 0.5f, Copy);
  EXPECT_EQ(At(b.get(), 0, 0), 0xFEFEFEFEu);  // word halves
  auto add = Filled(4, 4, 0x10101010), plain = Filled(4, 4, 0x10101010);
  PIX_SolidTriangle(add.get(), 0, 0, 3, 0, 0, 3, 0x20202020, 0.5f, 0x10001);
  PIX_SolidTriangle(plain.get(), 0, 0, 3, 0, 0, 3, 0x20202020, 0.5f, Add);
  EXPECT_EQ(rt::Changed(add.get(), 0), rt::Changed(plain.get(), 0));
  // Half of 0x20 added to 0x10 gives 0x20 in each byte; the high bit in mode 0x10001 must not
  // change that.
  EXPECT_EQ(At(add.get(), 0, 0), 0x20202020u);
  auto q = Filled(2, 1, 0);
  // Equal corners in a single row make a one-pixel shape, which isolates the weight arithmetic. A
  // quarter of 255 is cut to 63, or 0x3F. Three quarters come out as 127 + 63 = 190, or 0xBE: a
  // half and a quarter cut separately, where cutting 191.25 once would give 0xBF.
  PIX_SolidTrapezoid(q.get(), 0, 0, 0, 0, 0, 0, 0xFFFFFFFF, 0.25f, Copy);
  PIX_SolidTrapezoid(q.get(), 1, 1, 0, 1, 1, 0, 0xFFFFFFFF, 0.75f, Copy);
  EXPECT_EQ(At(q.get(), 0, 0), 0x3F3F3F3Fu);
  EXPECT_EQ(At(q.get(), 1, 0), 0xBEBEBEBEu);
}

TEST(Polygon, ManyVerticesUseTheHeap) {
  std::vector<int> xs, ys;
  // Rounding 700 points onto a circle of radius 15 makes many neighbours equal, so repeated
  // vertices are covered along with the large count.
  for (int i = 0; i < 700; ++i) {
    xs.push_back(int(std::lround(20 + 15 * std::cos(i * 2 * 3.14159265 / 700))));
    ys.push_back(int(std::lround(20 + 15 * std::sin(i * 2 * 3.14159265 / 700))));
  }
  auto b = Filled(40, 40, 0);
  PIX_SolidConvexPolygon(b.get(), xs.data(), ys.data(), int(xs.size()), rt::kWhite, 1.0f, Copy);
  EXPECT_EQ(At(b.get(), 20, 20), rt::kWhite);
  EXPECT_EQ(At(b.get(), 20, 5), rt::kWhite);
  EXPECT_EQ(At(b.get(), 3, 3), 0u);
  // Two vertices are too few for a polygon. Had the call drawn with its colour 0, the white centre
  // checked below could have been erased.
  PIX_SolidConvexPolygon(b.get(), xs.data(), ys.data(), 2, 0, 1.0f, Copy);
  EXPECT_EQ(At(b.get(), 20, 20), rt::kWhite);
}

TEST(Polygon, ShapesMatchReference) {
  auto b = rt::Gradient(64, 48);
  const RasterPixel c = PIX_MakePixel(255, 250, 240, 120);
  const float alphas[] = {1.0f, 0.5f, 0.25f, 0.75f, 0.3f, 1.0f};
  // Draws one triangle per combine mode, 10 columns apart, each with its own weight. They lie over
  // a gradient, so a wrong mode or a shifted edge changes the image.
  for (int mode = 0; mode < 6; ++mode)
    PIX_SolidTriangle(b.get(), 2 + mode * 10, 2, 10 + mode * 10, 6, 4 + mode * 10, 16, c, alphas[mode], mode);
  const int hx[] = {14, 24, 29, 24, 14, 9}, hy[] = {20, 20, 28, 36, 36, 28};
  PIX_SolidConvexPolygon(b.get(), hx, hy, 6, c, 0.8f, Copy);
  const int cx[] = {50, 70, 66, 40}, cy[] = {18, 24, 54, 44};  // beyond the right and bottom edges
  PIX_SolidConvexPolygon(b.get(), cx, cy, 4, PIX_MakePixel(255, 40, 60, 200), 0.6f, Overlay);
  PIX_SolidTrapezoid(b.get(), -4, 6, 38, 2, 4, 47, c, 1.0f, Copy);
  // The first vertex lies above the bitmap, so this triangle enters at row 0 with its edges
  // already under way.
  PIX_SolidTriangle(b.get(), 30, -5, 38, 12, 33, 30, c, 0.2f, Add);
  EXPECT_TRUE(rt::MatchesGolden(b.get(), "polygons"));
}

}  // namespace
