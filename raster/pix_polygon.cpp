/*
 * Fills a convex polygon by sorting its vertices by row, walking a left and a right edge chain
 * downwards and drawing a trapezoid for the rows up to the nearer chain end. FindPolygonEdgeEnd
 * picks the next vertex of a chain, and EdgeX gives the columns at a band's first and last row.
 * PIX_SolidTrapezoid clips the band vertically and turns its edges into fixed-point steps;
 * FillBand then clips horizontally and writes the pixels.
 */
#include "raster/pix_polygon.h"

#include <algorithm>
#include <cstdlib>
#include <new>

#include "raster/pix_combine.h"

using namespace pix;

namespace {

constexpr int kStackPoints = 512;

// One side of a band, stepped a row at a time. Keeping the sign apart from the magnitude makes
// edges leaning left and right round alike, both toward their starting column.
struct Edge {
  int64_t x;
  int64_t magnitude;  // 16.16 step per row, at most 2^29
  int64_t direction;  // +1 or -1
  int64_t acc;        // fraction 0..0xFFFF
};

// Runs op over every pixel of every row of the band.
template <class Op>
void FillBand(const PixelView& v, Edge l, Edge r, int64_t first, int64_t last, Op op) {
  // Rows are not checked here, so first..last must lie inside the bitmap. The edges still step on
  // rows where nothing is visible, otherwise later rows would be shifted.
  for (int64_t y = first; y <= last; ++y) {
    const int64_t x0 = std::max<int64_t>(l.x, 0), x1 = std::min<int64_t>(r.x + 1, v.width);
    if (x0 < x1) {
      RasterPixel* row = v.Row(y);
      for (int64_t x = x0; x < x1; ++x) row[x] = op(row[x]);
    }
    for (Edge* e : {&l, &r}) {
      // With magnitude 0x18000 (1.5 columns) the first row moves x by 1 and keeps 0x8000; the
      // second reaches 0x20000 and moves it by 2.
      e->acc += e->magnitude;
      if (e->acc >= 0x10000) {
        e->x += e->direction * (e->acc >> 16);
        e->acc &= 0xFFFF;
      }
    }
  }
}

// x of an edge (its two end points) at row y.
int64_t EdgeX(const int* a, const int* b, int64_t y) {
  const int* t = a[1] <= b[1] ? a : b;
  const int* u = a[1] <= b[1] ? b : a;
  // Rows at or beyond an end point take that point's x. This also catches horizontal edges, so the
  // division below never sees a zero height.
  if (y <= t[1]) return t[0];
  if (y >= u[1]) return u[0];
  const float q = float(int64_t(u[0]) - t[0]) / float(int64_t(u[1]) - t[1]) * float(y - t[1]);
  return t[0] + int64_t(q);
}

}  // namespace

int ComparePolygonPoints(const void* a, const void* b) {
  // Coordinates are compared rather than subtracted, since a difference of two ints can overflow.
  const int* p = static_cast<const int*>(a);
  const int* q = static_cast<const int*>(b);
  if (p[1] != q[1]) return p[1] < q[1] ? -1 : 1;
  if (p[0] != q[0]) return p[0] < q[0] ? -1 : 1;
  return 0;
}

int FindPolygonEdgeEnd(const int* points, int start, int n, int direction) {
  int result = start;
  if (start + 1 >= n) return result;
  const int xs = points[2 * start], ys = points[2 * start + 1];
  bool accepted = false;
  float last = 0;
  for (int j = start + 1; j < n; ++j) {
    const int xj = points[2 * j], yj = points[2 * j + 1];
    if (yj == ys) continue;
    const float slope = float(int64_t(xj) - xs) / float(int64_t(yj) - ys);
    // The smallest dx/dy is the leftmost edge, the largest the rightmost. Equal slopes move on to
    // the later vertex, so collinear points merge into one edge: from (0,0), direction -1 passes
    // (-2,2) and ends at (-4,4).
    if (!accepted || slope == last || (direction == -1 && slope < last) || (direction == 1 && slope > last)) {
      result = j;
      last = slope;
      accepted = true;
    }
  }
  return result;
}

void PIX_SolidTrapezoid(PIX_IBitmap* dest, int x1a, int x1b, int y1, int x2a, int x2b, int y2, RasterPixel colour,
                        float alpha, int mode) {
  if (!dest) return;
  if (y1 > y2) std::swap(y1, y2), std::swap(x1a, x2a), std::swap(x1b, x2b);
  const int64_t tl = std::min(x1a, x1b), tr = std::max(x1a, x1b), bl = std::min(x2a, x2b), br = std::max(x2a, x2b);
  const int64_t top = y1, bottom = y2;
  const PixelView v = ViewOf(dest);
  if (!v.row0) return;
  const int W = v.width, H = v.height;
  if ((tr < 0 && br < 0) || (tl >= W && bl >= W) || bottom < 0 || top >= H) return;
  // A single-row band gets slope 0 and uses the columns given for that row. The limit of 2^29, or
  // 8192 columns per row, keeps the product with the skipped rows below within 64 bits.
  const double q = top == bottom ? 0.0 : 65536.0 / double(bottom - top);
  auto slopeOf = [q](int64_t d) { return int64_t(std::clamp(double(d) * q, -536870912.0, 536870912.0)); };
  const int64_t ls = slopeOf(bl - tl), rs = slopeOf(br - tr);
  Edge l{tl, std::llabs(ls), ls >= 0 ? 1 : -1, 0}, r{tr, std::llabs(rs), rs >= 0 ? 1 : -1, 0};
  int64_t first = top;
  if (top < 0) {
    for (Edge* e : {&l, &r}) {
      // Rows above the bitmap are skipped in one multiplication, leaving the edge as if it had
      // stepped through them. With top -3 and magnitude 98304, t is 294912: x moves 4 columns and
      // 32768 stays as the fraction.
      const int64_t t = e->magnitude * -top;
      if (t >= 65536) {
        e->x += e->direction * (t >> 16);
        e->acc = t & 0xFFFF;
      } else {
        e->acc = t;
      }
    }
    first = 0;
  }
  const int64_t last = std::min<int64_t>(bottom, H - 1);
  const int ia = WeightOf(alpha);
  if (ia == 0) return;
  if ((mode & 0xFF) == Copy && WithQuarterCopy(ia, colour, [&](auto op) { FillBand(v, l, r, first, last, op); }))
    return;
  const Channels s(colour);
  WithMode(mode, [&](auto m) {
    constexpr int M = decltype(m)::value;
    FillBand(v, l, r, first, last, [&s, ia](RasterPixel d) { return Mix<M>(d, s, ia); });
  });
}

void PIX_SolidConvexPolygon(PIX_IBitmap* dest, const int* x, const int* y, int n, RasterPixel colour, float alpha,
                            int mode) {
  if (!dest || !x || !y || n < 3) return;
  int stackPoints[2 * kStackPoints];
  int* pts = stackPoints;
  int* heap = nullptr;
  if (n > kStackPoints) {
    // Without room for the points the polygon is not drawn.
    heap = static_cast<int*>(std::malloc(size_t(n) * 2 * sizeof(int)));
    if (!heap) return;
    pts = heap;
  }
  const int W = dest->PixelWidth(), H = dest->PixelHeight();
  const bool bottomUp = dest->IsBottomUp();
  int minX = W, maxX = 0;
  for (int i = 0; i < n; ++i) {
    pts[2 * i] = x[i];
    // The mirrored row is computed in 64 bits and then limited, because H - 1 - y can exceed an
    // int when y is very negative.
    pts[2 * i + 1] = bottomUp ? ClampToInt(int64_t(H) - 1 - y[i]) : y[i];
    minX = std::min(minX, x[i]);
    maxX = std::max(maxX, x[i]);
  }
  std::qsort(pts, size_t(n), 2 * sizeof(int), ComparePolygonPoints);
  const int y0 = pts[1];
  auto Y = [pts](int i) { return int64_t(pts[2 * i + 1]); };
  // The points are sorted, so equal first and last rows mean a flat polygon, drawn as one row.
  if (Y(n - 1) == y0) {
    if (y0 >= 0 && minX <= maxX && y0 < H) PIX_SolidTrapezoid(dest, minX, maxX, y0, minX, maxX, y0, colour, alpha, mode);
    std::free(heap);
    return;
  }
  int leftStart = 0, rightStart = 0;
  // A flat top has two corners, and the chains start at opposite ends of it. For (2,0), (2,0),
  // (8,0) the left chain starts at index 1, the last duplicate, and the right one at 2.
  for (int i = 0; i < n && pts[2 * i + 1] == y0; ++i) {
    if (pts[2 * i] == pts[0]) leftStart = i;
    rightStart = i;
  }
  int leftEnd = FindPolygonEdgeEnd(pts, leftStart, n, -1), rightEnd = FindPolygonEdgeEnd(pts, rightStart, n, 1);
  if (leftEnd == leftStart && rightEnd == rightStart) {
    std::free(heap);
    return;
  }
  int64_t cy = y0;
  do {
    // For (0,0), (10,4), (0,10) the right chain ends first, giving rows 0..4; it then continues
    // from (10,4), and the second band covers 5..10.
    const int64_t yEnd = std::min(Y(leftEnd), Y(rightEnd));
    const int* ls = pts + 2 * leftStart;
    const int* le = pts + 2 * leftEnd;
    const int* rs = pts + 2 * rightStart;
    const int* re = pts + 2 * rightEnd;
    PIX_SolidTrapezoid(dest, ClampToInt(EdgeX(ls, le, cy)), ClampToInt(EdgeX(rs, re, cy)), ClampToInt(cy),
                       ClampToInt(EdgeX(ls, le, yEnd)), ClampToInt(EdgeX(rs, re, yEnd)), ClampToInt(yEnd), colour, alpha,
                       mode);
    // Both chains may end on the same row, so both are tested. A chain with no lower vertex gets
    // its start back as its end, which is what stops the loop.
    if (Y(leftEnd) == yEnd) {
      leftStart = leftEnd;
      leftEnd = FindPolygonEdgeEnd(pts, leftEnd, n, -1);
    }
    if (Y(rightEnd) == yEnd) {
      rightStart = rightEnd;
      rightEnd = FindPolygonEdgeEnd(pts, rightEnd, n, 1);
    }
    // Bands include their last row, so the next one starts a row further on; sharing the vertex
    // row would blend it twice at partial alpha.
    cy = cy <= yEnd ? yEnd + 1 : yEnd - 1;
  } while (leftStart != leftEnd || rightStart != rightEnd);
  std::free(heap);
}

void PIX_SolidTriangle(PIX_IBitmap* dest, int x1, int y1, int x2, int y2, int x3, int y3, RasterPixel colour,
                       float alpha, int mode) {
  // Three points fit the stack buffer, so a triangle never depends on an allocation.
  const int xs[3] = {x1, x2, x3}, ys[3] = {y1, y2, y3};
  PIX_SolidConvexPolygon(dest, xs, ys, 3, colour, alpha, mode);
}
