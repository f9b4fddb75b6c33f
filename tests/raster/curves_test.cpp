// Dashed lines, curves, curve fills and the outlined rectangle.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "raster/pix_curves.h"
#include "raster/pix_line.h"
#include "raster/pix_pixel_ops.h"
#include "raster/pix_polygon.h"
#include "raster_test_util.h"

namespace {

using rt::At;
using rt::Filled;

// Lists the rows from the top down whatever way the line was drawn, and takes any nonzero pixel as
// lit, so a blended dash counts like a solid one.
std::vector<int> RowsOfColumn(PIX_IBitmap* b, int x) {
  std::vector<int> rows;
  for (int y = 0; y < b->PixelHeight(); ++y)
    if (At(b, x, y)) rows.push_back(y);
  return rows;
}

TEST(DashedLine, PatternsAndEnds) {
  // The second alpha is just under full weight, so the blended result is held to the same rows as
  // the opaque one.
  for (float alpha : {1.0f, 0.999f}) {
    auto b = Filled(12, 14, 0);
    PIX_StrokeDashedLine(b.get(), 5, 0, 5, 10, 3, 2, rt::kWhite, alpha, Copy);
    // Three on and two off repeat every 5 rows: 0 to 2, then 5 to 7. Row 10 would open a third
    // dash, but the far end is not drawn.
    EXPECT_EQ(RowsOfColumn(b.get(), 5), (std::vector<int>{0, 1, 2, 5, 6, 7}));
    b = Filled(12, 14, 0);
    PIX_StrokeDashedLine(b.get(), 5, 11, 5, 0, 3, 2, rt::kWhite, alpha, Copy);
    // Drawn upwards, the pattern still counts from row 0, and the larger end, 11, is the one left
    // out. The third dash therefore keeps only row 10.
    EXPECT_EQ(RowsOfColumn(b.get(), 5), (std::vector<int>{0, 1, 2, 5, 6, 7, 10}));
  }
  auto dots = Filled(4, 8, 0);  // the one-on-one-off shortcut
  PIX_StrokeDashedLine(dots.get(), 1, 0, 1, 6, 1, 1, rt::kWhite, 1.0f, Copy);
  EXPECT_EQ(RowsOfColumn(dots.get(), 1), (std::vector<int>{0, 2, 4}));
  auto h = Filled(10, 2, 0);
  // Given right to left, yet the dashes count from x = 0: two on, one off, with x = 9 left out as
  // the larger end.
  PIX_StrokeDashedLine(h.get(), 9, 1, 0, 1, 2, 1, rt::kWhite, 0.501f, Copy);
  EXPECT_EQ(rt::Changed(h.get(), 0), (std::vector<std::string>{"0,1", "1,1", "3,1", "4,1", "6,1", "7,1"}));
  EXPECT_EQ(At(h.get(), 0, 1), 0x7F7F7F7Fu);  // byte average at weight 128
  auto none = Filled(10, 10, 0);
  PIX_StrokeDashedLine(none.get(), 0, 0, 9, 9, 2, 1, rt::kWhite, 1.0f, Copy);  // diagonal
  PIX_StrokeDashedLine(none.get(), 3, 3, 3, 3, 2, 1, rt::kWhite, 1.0f, Copy);  // one pixel
  PIX_StrokeDashedLine(none.get(), 0, 2, 9, 2, 0, 5, rt::kWhite, 1.0f, Copy);  // never advances
  // Dash and gap add up to a period of 0, so a loop stepping by the period would never end. The
  // call must draw nothing.
  PIX_StrokeDashedLine(none.get(), 0, 2, 9, 2, 3, -3, rt::kWhite, 1.0f, Copy);
  EXPECT_TRUE(rt::Changed(none.get(), 0).empty());
}

// The last four arguments are the edges left, top, right and bottom, with right and bottom
// exclusive. The integer version therefore ends at 19, the last column inside, while the float
// version stops one column earlier, at 18.
TEST(ClipSegmentToRect, OffsetsTheClip) {
  int x1 = 0, y1 = 15, x2 = 40, y2 = 15;
  EXPECT_TRUE(PIX_ClipSegmentToRect(&x1, &y1, &x2, &y2, 10, 10, 20, 20));
  EXPECT_EQ((std::vector<int>{x1, y1, x2, y2}), (std::vector<int>{10, 15, 19, 15}));
  float a = 0, b = 15, c = 40, d = 15;
  EXPECT_TRUE(PIX_ClipSegmentToRectF(&a, &b, &c, &d, 10, 10, 20, 20));
  EXPECT_EQ(a, 10.0f);
  EXPECT_EQ(c, 18.0f);
}

TEST(QuadCurve, StraightClippedAndTolerance) {
  auto line = Filled(20, 10, 0), straight = Filled(20, 10, 0);
  // The control point lies on the chord, so the curve is a horizontal line cut into short
  // segments. It must give the same pixels as one stroke: a joint blended twice at partial
  // coverage would stand out.
  PIX_StrokeQuadCurve(line.get(), 2, 4.5f, 8, 4.5f, 16, 4.5f, rt::kWhite, 1.0f, Copy, true, 1.0f);
  PIX_StrokeLineF(straight.get(), 2, 4.5f, 16, 4.5f, rt::kWhite, 1.0f, Copy, true);
  for (int x = 2; x <= 16; ++x) EXPECT_EQ(At(line.get(), x, 4), At(straight.get(), x, 4)) << x;
  // Cut at x = 0 and at the last column, the cut points found in closed form.
  auto wide = Filled(15, 20, 0);
  // The control x of 5 is midway between -10 and 20, so x = -10 + 30t. The curve enters at t = 1/3
  // and reaches column 14 at t = 0.8. Both edge columns must be lit, or the cut has lost a piece
  // of the curve.
  PIX_StrokeQuadCurve(wide.get(), -10, 2, 5, 30, 20, 2, rt::kWhite, 1.0f, Copy, false, 1.0f);
  EXPECT_FALSE(RowsOfColumn(wide.get(), 0).empty());
  EXPECT_FALSE(RowsOfColumn(wide.get(), 14).empty());
  double t = -1;
  // The arguments are the three x values, the three y values, then the x to solve for. At t = 1/3
  // the y is 2 + 12.44 = 14.44.
  EXPECT_FLOAT_EQ(PIX_SolveQuadCurveX(&t, -10, 5, 20, 2, 30, 2, 0), float(2 + 2 * 28 * (1.0 / 3) * (2.0 / 3)));
  EXPECT_DOUBLE_EQ(t, 1.0 / 3);
  // Where x is linear in t (A = 0) the cut point still lies on the curve,
  // not on the chord, so a clipped curve does not start with a kink.
  t = -1;
  // x = 5 falls at t = 0.5, where y is 0.5 + 15 + 0.5 = 16. The chord would give 2 there.
  const float yCut = PIX_SolveQuadCurveX(&t, -10, 5, 20, 2, 30, 2, 5);
  EXPECT_DOUBLE_EQ(t, 0.5);
  EXPECT_FLOAT_EQ(yCut, float(0.25 * 2 + 0.5 * 30 + 0.25 * 2));
  // All three x values are 4, so no single t belongs to x = 4, and the answer is the start point's
  // y, 7.
  EXPECT_FLOAT_EQ(PIX_SolveQuadCurveX(&t, 4, 4, 4, 7, 1, 3, 4), 7.0f);  // x <= x0 wins
}

// A quadratic curve from P0 to P2 drawn as exactly n segments, the points
// taken at equal steps of t.
void QuadAsSegments(PIX_IBitmap* b, double p0x, double p0y, double p1x, double p1y, double p2x, double p2y, int n) {
  float px = float(p0x), py = float(p0y);
  double t = 0;
  for (int i = 1; i < n; ++i) {
    // The step is added up rather than computed as i / n, and the points are rounded to float
    // before drawing. The two ways can differ in the last bits, and the callers compare the
    // weights for equality.
    t += 1.0 / n;
    const double u = 1 - t;
    const float nx = float(u * u * p0x + 2 * u * t * p1x + t * t * p2x);
    const float ny = float(u * u * p0y + 2 * u * t * p1y + t * t * p2y);
    PIX_StrokeLineF(b, px, py, nx, ny, rt::kWhite, 1.0f, Copy, true);
    px = nx, py = ny;
  }
  // Ends on the given point itself and not on one evaluated near t = 1, where the summed steps may
  // be slightly off. With n = 1 the loop does not run and this is the whole curve.
  PIX_StrokeLineF(b, px, py, float(p2x), float(p2y), rt::kWhite, 1.0f, Copy, true);
}

// A cubic curve drawn as n - 1 segments at steps of 1/n, the last one to the end.
void CubicAsSegments(PIX_IBitmap* b, const float* p, int n) {
  CubicCurve c;
  // Called only to fill in c for X() and Y(): the tolerance of 1e9 is far above the curve's
  // length, so the count comes out as 1. A failed ASSERT leaves this helper but not the test that
  // called it.
  ASSERT_EQ(PIX_PrepareCubicCurve(b, true, p[0], p[1], p[2], p[3], p[4], p[5], p[6], p[7], 1e9f, &c), 1);
  float px = p[0], py = p[1];
  double t = 0;
  // Stops at t = (n - 2) / n, so the closing line spans two steps. For n of 2 or less there is
  // only that one line.
  for (int k = 1; k <= n - 2; ++k) {
    t += 1.0 / n;
    const float nx = float(c.X(t)), ny = float(c.Y(t));
    PIX_StrokeLineF(b, px, py, nx, ny, rt::kWhite, 1.0f, Copy, true);
    px = nx, py = ny;
  }
  PIX_StrokeLineF(b, px, py, p[6], p[7], rt::kWhite, 1.0f, Copy, true);
}

TEST(CurveSegments, CountIsTheControlPolygonLengthOverTheTolerance) {
  // The control point lies outside the end points' x span: the count still
  // follows the whole control polygon, trunc(121.7) = 121 segments.
  auto quad = Filled(80, 40, 0), want = Filled(80, 40, 0), fewer = Filled(80, 40, 0);
  // The sides of the control polygon are sqrt(58^2 + 28^2) = 64.4 and sqrt(50^2 + 28^2) = 57.3,
  // which divided by the tolerance of 1 gives 121.7.
  PIX_StrokeQuadCurve(quad.get(), 2, 2, 60, 30, 10, 2, rt::kWhite, 1.0f, Copy, true, 1.0f);
  QuadAsSegments(want.get(), 2, 2, 60, 30, 10, 2, 121);
  QuadAsSegments(fewer.get(), 2, 2, 60, 30, 10, 2, 74);
  EXPECT_EQ(rt::Weights(quad.get()), rt::Weights(want.get()));
  // Guards the check above: if 74 segments gave the same weights as 121, equality would say
  // nothing about the count.
  ASSERT_NE(rt::Weights(fewer.get()), rt::Weights(want.get()));
  // Cubic: trunc(68 + 72.8 + 68) = 209.
  const float cubic[8] = {2, 2, 70, 2, 2, 30, 70, 30};
  CubicCurve c;
  auto cb = Filled(80, 40, 0), cwant = Filled(80, 40, 0);
  // The middle side runs from (70, 2) to (2, 30) and is sqrt(68^2 + 28^2) = 73.54 long, so the
  // total is 209.54 before truncation.
  EXPECT_EQ(PIX_PrepareCubicCurve(cb.get(), true, 2, 2, 70, 2, 2, 30, 70, 30, 1.0f, &c), 209);
  PIX_StrokeCubicCurve(cb.get(), 2, 2, 70, 2, 2, 30, 70, 30, rt::kWhite, 1.0f, Copy, true, 1.0f);
  CubicAsSegments(cwant.get(), cubic, 209);
  EXPECT_EQ(rt::Weights(cb.get()), rt::Weights(cwant.get()));
  auto cfewer = Filled(80, 40, 0);
  CubicAsSegments(cfewer.get(), cubic, 194);
  // As with the quadratic curve, a smaller count has to be visible in the weights for the
  // comparison to mean something.
  ASSERT_NE(rt::Weights(cfewer.get()), rt::Weights(cwant.get()));
  // A tiny tolerance is capped by the fixed ceiling alone.
  EXPECT_EQ(PIX_PrepareCubicCurve(cb.get(), true, 2, 2, 70, 2, 2, 30, 70, 30, 1e-6f, &c), 1 << 24);
}

TEST(CurveSegments, ToleranceEdges) {
  auto at1 = Filled(40, 20, 0), cubicAt1 = Filled(40, 20, 0);
  // These two drawings at tolerance 1 are the references for the loop below.
  PIX_StrokeQuadCurve(at1.get(), 2, 2, 20, 18, 36, 4, rt::kWhite, 1.0f, Copy, true, 1.0f);
  PIX_StrokeCubicCurve(cubicAt1.get(), 2, 2, 10, 18, 30, 18, 36, 4, rt::kWhite, 1.0f, Copy, true, 1.0f);
  // 0 or less, minus infinity included, counts as 1.
  for (float tol : {0.0f, -1.0f, -INFINITY}) {
    auto q = Filled(40, 20, 0), cu = Filled(40, 20, 0);
    PIX_StrokeQuadCurve(q.get(), 2, 2, 20, 18, 36, 4, rt::kWhite, 1.0f, Copy, true, tol);
    PIX_StrokeCubicCurve(cu.get(), 2, 2, 10, 18, 30, 18, 36, 4, rt::kWhite, 1.0f, Copy, true, tol);
    EXPECT_EQ(rt::Weights(q.get()), rt::Weights(at1.get())) << tol;
    EXPECT_EQ(rt::Weights(cu.get()), rt::Weights(cubicAt1.get())) << tol;
  }
  // Plus infinity: one straight segment from end to end.
  auto q = Filled(40, 20, 0), cu = Filled(40, 20, 0), line = Filled(40, 20, 0);
  // A length divided by infinity is 0, so the count has to be raised to 1, or the curve would
  // vanish.
  PIX_StrokeQuadCurve(q.get(), 2, 2, 20, 18, 36, 4, rt::kWhite, 1.0f, Copy, true, INFINITY);
  PIX_StrokeCubicCurve(cu.get(), 2, 2, 10, 18, 30, 18, 36, 4, rt::kWhite, 1.0f, Copy, true, INFINITY);
  PIX_StrokeLineF(line.get(), 2, 2, 36, 4, rt::kWhite, 1.0f, Copy, true);
  EXPECT_EQ(rt::Weights(q.get()), rt::Weights(line.get()));
  EXPECT_EQ(rt::Weights(cu.get()), rt::Weights(line.get()));
  CubicCurve c;
  EXPECT_EQ(PIX_PrepareCubicCurve(q.get(), true, 2, 2, 10, 18, 30, 18, 36, 4, INFINITY, &c), 1);
  // NaN draws nothing.
  auto none = Filled(40, 20, 0);
  // NaN compares false with everything, so a test for 0 or less does not catch it. It must not
  // fall into the case that counts as 1.
  PIX_StrokeQuadCurve(none.get(), 2, 2, 20, 18, 36, 4, rt::kWhite, 1.0f, Copy, true, NAN);
  PIX_StrokeCubicCurve(none.get(), 2, 2, 10, 18, 30, 18, 36, 4, rt::kWhite, 1.0f, Copy, true, NAN);
  PIX_SolidCubicCurveToY(none.get(), 2, 2, 10, 18, 30, 18, 36, 4, 19, rt::kWhite, Copy, 1.0f, NAN);
  EXPECT_TRUE(rt::Changed(none.get(), 0).empty());
  // A count of 0 is how the preparation says there is nothing to draw.
  EXPECT_EQ(PIX_PrepareCubicCurve(none.get(), true, 2, 2, 10, 18, 30, 18, 36, 4, NAN, &c), 0);
}

TEST(CubicCurve, SolverSegmentsAndOrder) {
  float xHigh = 0, slope = 0;
  double tLow = -1, tHigh = -1;
  // The control points are evenly spaced on the line y = x / 2, so x = 12 has the known answer y =
  // 6 with slope 0.5.
  const float y = PIX_SolveCubicCurveX(&xHigh, &slope, &tLow, &tHigh, 0, 10, 20, 30, 0, 5, 10, 15, 12);
  EXPECT_NEAR(y, 6.0f, 1e-4);
  // The root at t = 0.4 is only bracketed, to within 1/256. Across that bracket y changes by up to
  // 15/256, about 0.06, so the 1e-4 demanded above needs interpolation inside it.
  EXPECT_LE(tHigh - tLow, 1.0 / 256 + 1e-12);
  EXPECT_NEAR(slope, 0.5f, 1e-5);
  // A tolerance giving n = 2 draws one straight segment.
  CubicCurve c;
  auto b = Filled(40, 20, 0);
  // The control polygon is 13.3 + 20 + 13.9 = 47.3 long, and 47.3 / 22 truncates to 2. A cubic is
  // drawn as n - 1 segments, here just one.
  ASSERT_EQ(PIX_PrepareCubicCurve(b.get(), true, 2, 2, 5, 15, 25, 15, 30, 2, 22.0f, &c), 2);
  auto one = Filled(40, 20, 0), seg = Filled(40, 20, 0);
  PIX_StrokeCubicCurve(one.get(), 2, 2, 5, 15, 25, 15, 30, 2, rt::kWhite, 1.0f, Copy, true, 22.0f);
  PIX_StrokeLineF(seg.get(), 2, 2, 30, 2, rt::kWhite, 1.0f, Copy, true);
  EXPECT_EQ(rt::Changed(one.get(), 0), rt::Changed(seg.get(), 0));
  // Given right to left, the curve is reversed and drawn or filled alike.
  auto ltr = Filled(40, 20, 0), rtl = Filled(40, 20, 0);
  PIX_StrokeCubicCurve(ltr.get(), 2, 2, 5, 15, 25, 15, 38, 6, rt::kWhite, 1.0f, Copy, true, 1.0f);
  PIX_StrokeCubicCurve(rtl.get(), 38, 6, 25, 15, 5, 15, 2, 2, rt::kWhite, 1.0f, Copy, true, 1.0f);
  // Changed() lists the coordinates of the changed pixels, so this compares which pixels were
  // touched and not how strongly.
  EXPECT_EQ(rt::Changed(ltr.get(), 0), rt::Changed(rtl.get(), 0));
  auto fl = Filled(40, 20, 0), fr = Filled(40, 20, 0);
  PIX_SolidCubicCurveToY(fl.get(), 2, 2, 5, 15, 25, 15, 38, 6, 18, rt::kWhite, Copy, 1.0f, 1.0f);
  PIX_SolidCubicCurveToY(fr.get(), 38, 6, 25, 15, 5, 15, 2, 2, 18, rt::kWhite, Copy, 1.0f, 1.0f);
  EXPECT_EQ(rt::Changed(fl.get(), 0), rt::Changed(fr.get(), 0));
  EXPECT_EQ(PIX_PrepareCubicCurve(b.get(), true, -9, 2, -8, 5, -7, 5, -6, 2, 1.0f, &c), 0);  // left of the bitmap
}

TEST(SegmentFill, TrianglesAcrossTheRow) {
  auto b = Filled(12, 10, 0);
  // The segment crosses the row y = 5 at x = 10 x (5 - 2) / (8 - 2) = 5. The fill lies below the
  // segment to the left of that point and above it to the right.
  PIX_SolidSegmentToY(b.get(), 0, 2, 10, 8, 5, rt::kWhite, 1.0f, Copy);
  auto t = Filled(12, 10, 0);
  // The left triangle has its base at 6, one past the row, while the right one starts at 5 itself.
  PIX_SolidTriangle(t.get(), 0, 2, 0, 6, 5, 6, rt::kWhite, 1.0f, Copy);
  PIX_SolidTriangle(t.get(), 5, 5, 10, 5, 10, 8, rt::kWhite, 1.0f, Copy);
  EXPECT_EQ(rt::Changed(b.get(), 0), rt::Changed(t.get(), 0));
}

TEST(OutlinedRect, FillsTheInsideOfTheOutline) {
  auto b = Filled(12, 12, 0);
  const RasterPixel fill = PIX_MakePixel(255, 1, 2, 3), edge = PIX_MakePixel(255, 9, 9, 9);
  // A size of 10 puts the outline on columns and rows 0 and 10, so it spans 11 pixels each way and
  // leaves 9 x 9 for the fill.
  PIX_SolidOutlinedRect(b.get(), 0, 0, 10, 10, fill, edge, 1.0f, Copy);
  for (int y = 0; y < 12; ++y)
    for (int x = 0; x < 12; ++x) {
      // The two upper limits are needed because x == 0 or y == 0 alone would also match pixels
      // beyond the corner, such as (11, 0).
      const bool outline = (x == 0 || x == 10 || y == 0 || y == 10) && x <= 10 && y <= 10;
      const bool inside = x >= 1 && x <= 9 && y >= 1 && y <= 9;
      // Every pixel is checked, so an outline overwritten by the fill, a gap between them or a
      // stray pixel outside would show up.
      ASSERT_EQ(At(b.get(), x, y), outline ? edge : inside ? fill : 0u) << x << "," << y;
    }
}

TEST(Periphery, GradientsDashesAndCurvesMatchReference) {
  // Starts from a gradient and not from a blank bitmap, so that the blended and adjusting modes
  // have varied pixels to work on.
  auto b = rt::Gradient(96, 64);
  PIX_GradientRect(b.get(), 2, 2, 40, 20, 1, 0.2f, 0, 0.2f, -0.02f, 0.01f, 0.02f, 0.02f, 0, 0.03f, 0, 0, Copy);
  // Starts at x = -6, so the left part of the gradient is clipped away.
  PIX_GradientRect(b.get(), -6, 24, 30, 14, 0.1f, 0.8f, 0.9f, 0.9f, 0.03f, 0, -0.02f, 0, 0, -0.04f, 0, -0.05f, Add);
  // Lies over the right end of the dashed line's row to come, and HsvAdjust works on the pixels
  // already there, so the order of these calls is part of the expected image.
  PIX_GradientRect(b.get(), 30, 24, 14, 14, 0.5f, 0.5f, 0.5f, 1, 0.05f, 0, 0, 0, 0, 0.05f, 0, 0, HsvAdjust);
  const RasterPixel c = PIX_MakePixel(255, 250, 250, 210);
  PIX_StrokeDashedLine(b.get(), 46, 2, 46, 62, 4, 2, c, 1.0f, Copy);
  PIX_StrokeDashedLine(b.get(), 2, 40, 44, 40, 3, 3, c, 0.6f, Add);
  PIX_StrokeQuadCurve(b.get(), 50, 60, 70, -20, 94, 58, c, 1.0f, Copy, true, 2.0f);
  // The end point at x = 110 is outside the 96 columns, so the curve is cut on the right. The fill
  // below starts at x = -5 and is cut on the left.
  PIX_StrokeCubicCurve(b.get(), 48, 10, 60, 60, 80, -30, 110, 40, c, 0.8f, Copy, true, 1.5f);
  PIX_SolidCubicCurveToY(b.get(), -5, 50, 10, 30, 30, 70, 44, 46, 62, PIX_MakePixel(255, 30, 60, 200), Copy, 0.7f, 2.0f);
  PIX_SolidCubicCurveToX(b.get(), 60, 44, 90, 50, 50, 56, 80, 63, 94, PIX_MakePixel(255, 200, 40, 40), Copy, 0.8f, 1.0f);
  PIX_SolidOutlinedRect(b.get(), 78, 2, 14, 10, PIX_MakePixel(255, 20, 20, 30), c, 1.0f, Copy);
  EXPECT_TRUE(rt::MatchesGolden(b.get(), "gradients_dashes_curves"));
}

}  // namespace
