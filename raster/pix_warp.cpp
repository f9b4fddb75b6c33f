/*
 * Draws blits whose source position moves by separate steps per column and per row, including
 * rotations and meshes of warped cells. The public blits check their arguments, then build a
 * SourceWindow, the part of the source that may be read, and a Warp, the walk in floating point.
 * PrepareWalk clips the Warp to the destination before converting it to Fixed, and Walk then
 * samples and combines pixel by pixel. The rotated blit derives its steps from the angle and joins
 * at DrawWarp, while ForEachCell splits a mesh into cells that go one by one through the public
 * warped blits.
 */
#include "raster/pix_warp.h"

#include <algorithm>
#include <cmath>

#include "raster/pix_sampling.h"

using namespace pix;

namespace {

// A blit after mirroring: position, size and the six steps in source pixels.
struct Warp {
  int64_t dx, dy, dw, dh;
  float srcX, srcY;
  // Source change per column (dsdx, dtdx) and per row (dsdy, dtdy); the last pair is what each new
  // row adds to the column steps, which bends the walk.
  double dsdx, dtdx, dsdy, dtdy, dsdxdy, dtdxdy;
};

// Runs before any conversion to integer, since converting a NaN or an infinity to an integer is
// undefined.
bool Finite(std::initializer_list<double> values) {
  for (double v : values)
    if (!std::isfinite(v)) return false;
  return true;
}

// The window is in whole source pixels, with U and V as sizes counted from left and top. A clipped
// srcX of 2.5 with srcW 4 gives left 2, right 6 and U 4. A rectangle outside the source yields a
// size of zero or less, which PrepareWalk turns away.
SourceWindow WindowOf(PIX_IBitmap* src, float srcX, float srcY, float srcW, float srcH, bool clipToSource) {
  double left = 0, top = 0, right = src->PixelWidth(), bottom = src->PixelHeight();
  if (clipToSource) {
    left = std::max(0.0, double(srcX)), top = std::max(0.0, double(srcY));
    right = std::min(right, double(srcX) + srcW), bottom = std::min(bottom, double(srcY) + srcH);
  }
  SourceWindow w;
  w.view = ViewOf(src);
  w.left = int64_t(left), w.top = int64_t(top);
  w.U = int64_t(right) - w.left, w.V = int64_t(bottom) - w.top;
  return w;
}

// Clips at the top left (moving the start by the hidden pixels) and to the
// destination; false when nothing is left.
bool ClipWarp(Warp& k, const PixelView& d, double* alpha, double dadx, double dady) {
  // The start must move before dx is reset, as it is computed from the hidden columns: dx -3, dw
  // 10 and dsdx 0.5 move srcX by +1.5 and leave dw 7 at dx 0. A fading alpha moves by the same
  // columns, so the visible pixels keep their weights.
  if (k.dx < 0) {
    k.srcX -= float(double(k.dx) * k.dsdx), k.srcY -= float(double(k.dx) * k.dtdx);
    if (alpha) *alpha -= double(k.dx) * dadx;
    k.dw += k.dx, k.dx = 0;
  }
  if (k.dy < 0) {
    k.srcX -= float(double(k.dy) * k.dsdy), k.srcY -= float(double(k.dy) * k.dtdy);
    if (alpha) *alpha -= double(k.dy) * dady;
    k.dh += k.dy, k.dy = 0;
  }
  if (k.dw < 1 || k.dh < 1 || !d.row0 || k.dx >= d.width || k.dy >= d.height) return false;
  // The rejection above guarantees that at least one column and one row remain here.
  k.dw = std::min<int64_t>(k.dw, d.width - k.dx);
  k.dh = std::min<int64_t>(k.dh, d.height - k.dy);
  return true;
}

// The Warp's start and steps in fixed point, with the start counted from the window's corner
// instead of the source's.
struct Fixed {
  int64_t sx, sy, dsdx, dtdx, dsdy, dtdy, dsdxdy, dtdxdy;
};

// Stops at the first value that ToFixed refuses, so f may be partly filled and must not be used
// after a false result.
bool ToFixedWalk(const Warp& k, const SourceWindow& w, Fixed* f) {
  return ToFixed(double(k.srcX) - double(w.left), &f->sx) && ToFixed(double(k.srcY) - double(w.top), &f->sy) &&
         ToFixed(k.dsdx, &f->dsdx) && ToFixed(k.dtdx, &f->dtdx) && ToFixed(k.dsdy, &f->dsdy) &&
         ToFixed(k.dtdy, &f->dtdy) && ToFixed(k.dsdxdy, &f->dsdxdy) && ToFixed(k.dtdxdy, &f->dtdxdy);
}

// The shared walk: put(pixel, sample, rowAlpha) for every pixel that has a
// sample; alpha (16.16) follows its own steps when fading.
template <class Sampler, class Put>
void Walk(const PixelView& d, const Warp& k, Fixed f, const Sampler& s, int64_t alpha, int64_t dadx, int64_t dady,
          int64_t dadxdy, Put put) {
  // Each row restarts from these row values rather than from where the previous row ended.
  int64_t rowX = f.sx, rowY = f.sy, rowA = alpha;
  for (int64_t j = 0; j < k.dh; ++j) {
    RasterPixel* out = d.At(k.dx, k.dy + j);
    int64_t x = rowX, y = rowY, a = rowA;
    for (int64_t i = 0; i < k.dw; ++i) {
      RasterPixel sample;
      // A position without a sample leaves the destination pixel as it was, but the steps below
      // still advance, so the walk can enter the source later in the row.
      if (s.Sample(x, y, &sample)) out[i] = put(out[i], sample, a);
      x += f.dsdx, y += f.dtdx, a += dadx;
    }
    rowX += f.dsdy, rowY += f.dtdy, rowA += dady;
    // The column steps change from row to row, which is why f is taken by value. With dsdx 65536
    // (1.0) and dsdxdy 16384 (0.25), row 2 steps by 98304 (1.5).
    f.dsdx += f.dsdxdy, f.dtdx += f.dtdxdy, dadx += dadxdy;
  }
}

// The walk with the sampler the mode's filter bits choose.
template <class Put>
void WalkFiltered(int mode, const PixelView& d, const Warp& k, const Fixed& f, const SourceWindow& win, int64_t alpha,
                  int64_t dadx, int64_t dady, int64_t dadxdy, Put put) {
  // The filter is tested once here, so the pixel loop is instantiated per sampler and carries no
  // test of its own.
  if ((mode & RasterFilterMask) == FilterBilinear)
    Walk(d, k, f, BilinearSampler{win}, alpha, dadx, dady, dadxdy, put);
  else
    Walk(d, k, f, NearestSampler{win}, alpha, dadx, dady, dadxdy, put);
}

// A blit's walk with negative destination sizes mirrored onto the source.
Warp MirroredWarp(int dx, int dy, int dw, int dh, float srcX, float srcY, float srcW, float srcH, double dsdx,
                  double dtdx, double dsdy, double dtdy, double dsdxdy, double dtdxdy) {
  // Only the start and size are mirrored; the six steps are used as given. For example, dx 20, dw
  // -8, srcX 3 and srcW 8 become dx 12, dw 8 and srcX 11.
  Warp k{dx, dy, dw, dh, srcX, srcY, dsdx, dtdx, dsdy, dtdy, dsdxdy, dtdxdy};
  if (k.dw < 0) k.dx += k.dw, k.dw = -k.dw, k.srcX += srcW;
  if (k.dh < 0) k.dy += k.dh, k.dh = -k.dh, k.srcY += srcH;
  return k;
}

// Clips the walk to the destination and puts it in fixed point; false when
// nothing is drawn. alpha (with its steps) follows the clip when fading.
bool PrepareWalk(const PixelView& d, const SourceWindow& win, Warp& k, double* alpha, double dadx, double dady,
                 Fixed* f) {
  // The order matters: ClipWarp moves the source start and, when fading, the alpha, and
  // ToFixedWalk must read the moved start. An empty window ends the draw before any conversion.
  return ClipWarp(k, d, alpha, dadx, dady) && win.view.row0 && win.U > 0 && win.V >= 1 && ToFixedWalk(k, win, f);
}

// Warped blit from the clipping step on (shared with the rotated blit).
void DrawWarp(PIX_IBitmap* dest, const SourceWindow& win, Warp k, float alpha, int mode) {
  // k is a copy because PrepareWalk clips it in place. The weight is constant, so no alpha is
  // passed to the clip, and the walk's alpha arguments are zeros that the combining function
  // ignores.
  const PixelView d = ViewOf(dest);
  const int w = WeightOf(alpha);
  Fixed f;
  if (w == 0 || !PrepareWalk(d, win, k, nullptr, 0, 0, &f)) return;
  // The blend mode and the alpha rule become compile-time constants here, so the combining code is
  // chosen before the loop starts.
  WithBlitRule(mode, [&](auto m, auto useAlpha) {
    constexpr int M = decltype(m)::value;
    constexpr bool UA = decltype(useAlpha)::value;
    WalkFiltered(mode, d, k, f, win, 0, 0, 0, 0,
                 [w](RasterPixel p, RasterPixel s, int64_t) { return CombineSample<M, UA>(p, s, w); });
  });
}

}  // namespace

void PIX_DrawBitmapWarped(PIX_IBitmap* dest, PIX_IBitmap* src, int dx, int dy, int dw, int dh, float srcX, float srcY,
                          float srcW, float srcH, double dsdx, double dtdx, double dsdy, double dtdy, double dsdxdy,
                          double dtdxdy, bool clipToSource, float alpha, int mode) {
  if (!dest || !src || dw == 0 || dh == 0) return;
  if (!Finite({srcX, srcY, srcW, srcH, dsdx, dtdx, dsdy, dtdy, dsdxdy, dtdxdy})) return;
  // The window is built from the rectangle as the caller gave it, while the start is moved for
  // mirroring separately.
  DrawWarp(dest, WindowOf(src, srcX, srcY, srcW, srcH, clipToSource),
           MirroredWarp(dx, dy, dw, dh, srcX, srcY, srcW, srcH, dsdx, dtdx, dsdy, dtdy, dsdxdy, dtdxdy), alpha, mode);
}

void PIX_DrawBitmapWarpedFade(PIX_IBitmap* dest, PIX_IBitmap* src, int dx, int dy, int dw, int dh, float srcX,
                              float srcY, float srcW, float srcH, double dsdx, double dtdx, double dsdy, double dtdy,
                              double dsdxdy, double dtdxdy, bool clipToSource, float alpha, int mode, double dadx,
                              double dady, double dadxdy) {
  if (!dest || !src || dw == 0 || dh == 0) return;
  if (!Finite({srcX, srcY, srcW, srcH, dsdx, dtdx, dsdy, dtdy, dsdxdy, dtdxdy, alpha, dadx, dady, dadxdy})) return;
  // When alpha hardly changes over the area, the constant-weight blit does the work: a dw of 100
  // with dadx 0.0000005 changes it by just 0.00005 across a row.
  if (std::fabs(dw * dadx) < 0.0001 && std::fabs(dh * dady) < 0.0001 && std::fabs(dh * dadxdy) < 0.0001) {
    PIX_DrawBitmapWarped(dest, src, dx, dy, dw, dh, srcX, srcY, srcW, srcH, dsdx, dtdx, dsdy, dtdy, dsdxdy, dtdxdy,
                         clipToSource, alpha, mode);
    return;
  }
  const SourceWindow win = WindowOf(src, srcX, srcY, srcW, srcH, clipToSource);
  Warp k = MirroredWarp(dx, dy, dw, dh, srcX, srcY, srcW, srcH, dsdx, dtdx, dsdy, dtdy, dsdxdy, dtdxdy);
  const PixelView d = ViewOf(dest);
  double a = alpha;
  Fixed f;
  int64_t a0, fx, fy, fxy;
  // PrepareWalk has to come first: it moves a past the clipped columns and rows, and ToFixed then
  // converts the moved value into the walk's starting alpha.
  if (!PrepareWalk(d, win, k, &a, dadx, dady, &f) || !ToFixed(a, &a0) || !ToFixed(dadx, &fx) || !ToFixed(dady, &fy) ||
      !ToFixed(dadxdy, &fxy))
    return;
  // The weight a >> 8 may leave 0..256: every byte saturates.
  WithMode(mode, [&](auto m) {
    constexpr int M = decltype(m)::value;
    // The shift turns 16.16 alpha into a weight where 256 is full: 1.0 is 65536 and gives 256, 0.5
    // gives 128. The sample is passed as separate bytes in the order A, R, G, B.
    WalkFiltered(mode, d, k, f, win, a0, fx, fy, fxy, [](RasterPixel p, RasterPixel s, int64_t wa) {
      return WideCombine<M>(p, s & 255, s >> 8 & 255, s >> 16 & 255, s >> 24, wa >> 8);
    });
  });
}

void PIX_DrawBitmapRotated(PIX_IBitmap* dest, PIX_IBitmap* src, int dx, int dy, int dw, int dh, float srcX, float srcY,
                           float srcW, float srcH, float angle, bool clipToSource, float alpha, int mode,
                           float centreOffsetX, float centreOffsetY) {
  if (!dest || !src || dw == 0 || dh == 0) return;
  if (!Finite({srcX, srcY, srcW, srcH, angle, centreOffsetX, centreOffsetY})) return;
  // Taken before mirroring, because the lines below negate srcW and srcH and WindowOf needs the
  // rectangle as given.
  const SourceWindow win = WindowOf(src, srcX, srcY, srcW, srcH, clipToSource);
  int64_t x0 = dx, y0 = dy, w = dw, h = dh;
  if (w < 0) x0 += w, w = -w, srcX += srcW, srcW = -srcW;
  if (h < 0) y0 += h, h = -h, srcY += srcH, srcH = -srcH;
  const double c = std::cos(double(angle)), s = std::sin(double(angle));
  const float kx = srcW / float(w), ky = srcH / float(h);
  // At angle 0 this is plain scaling by kx and ky. At a quarter turn the cosine vanishes, so a
  // step to the right changes only t, by -ky, and a step down changes only s, by kx. The bending
  // terms are zero, as a rotation keeps its steps in every row.
  Warp k{x0, y0, w, h, srcX, srcY, c * kx, -s * ky, s * kx, c * ky, 0.0, 0.0};
  // The centre of the destination maps to the centre of the source rectangle (plus the offsets).
  k.srcX -= float(((double(w) * k.dsdx + double(h) * k.dsdy) - srcW) * 0.5 - centreOffsetX);
  // Half the difference between the walked extent and the source size is taken off the start. For
  // a 100 x 100 destination, a 50 x 50 source and a quarter turn, t runs from 50 above srcY back
  // towards it, while srcX stays put.
  k.srcY -= float(((double(w) * k.dtdx + double(h) * k.dtdy) - srcH) * 0.5 - centreOffsetY);
  DrawWarp(dest, win, k, alpha, mode);
}

namespace {

// Cells of the grid: draw(cellLeft, cellTop, cellW, cellH, P, Q, R, S) with
// the indices of the cell's four corner points.
template <class Acc, class Draw>
void ForEachCell(int dx, int dy, int dw, int dh, int gridW, int gridH, Draw draw) {
  // Cell edges are rounded from a running sum, and each cell starts where the last one ended, so
  // cells neither overlap nor leave gaps. A dh of 10 over three cells gives edges at 3, 7 and 10,
  // hence heights 3, 4 and 3.
  float yAcc = float(dy);
  int top = dy;
  for (int r = 0; r < gridH - 1; ++r) {
    yAcc += float(dh) / float(gridH - 1);
    const int bottom = int(yAcc + 0.5f);
    const int cellH = bottom - top;
    if (cellH != 0) {
      Acc xAcc = Acc(dx);
      int left = dx;
      for (int c = 0; c < gridW - 1; ++c) {
        xAcc += float(dw) / float(gridW - 1);
        const int right = int(xAcc + 0.5);
        const int cellW = right - left;
        // With more cells than pixels some cells round to no width. They must be skipped because
        // the draw callbacks divide by the cell size.
        if (cellW != 0) {
          // Indexed in 64 bits so that a large grid cannot overflow int. The corners are top left,
          // top right, bottom left and bottom right.
          const int64_t p = int64_t(r) * gridW + c;
          draw(left, top, cellW, cellH, p, p + 1, p + gridW, p + gridW + 1);
        }
        left = right;
      }
    }
    top = bottom;
  }
}

// The cell edges are accumulated in floating point and converted to int, so
// the whole rectangle must lie well inside the int range.
bool MeshUsable(PIX_IBitmap* dest, PIX_IBitmap* src, int dx, int dy, int dw, int dh, const void* points, int gridW,
                int gridH) {
  // Widening to 64 bits first keeps both the absolute value and the sum from overflowing. At least
  // two points per axis are needed for one cell, and ForEachCell divides by the grid size minus
  // one.
  constexpr int64_t kLimit = int64_t(1) << 30;
  return dest && src && points && dw > 0 && dh > 0 && gridW > 1 && gridH > 1 && std::abs(int64_t(dx)) + dw < kLimit &&
         std::abs(int64_t(dy)) + dh < kLimit;
}

template <class T>
void Mesh(PIX_IBitmap* dest, PIX_IBitmap* src, int dx, int dy, int dw, int dh, const T* pts, int gridW, int gridH,
          float alpha, int mode) {
  if (!MeshUsable(dest, src, dx, dy, dw, dh, pts, gridW, gridH)) return;
  auto draw = [&](int left, int top, int cw, int ch, int64_t P, int64_t Q, int64_t R, int64_t S) {
    const double px = pts[2 * P], py = pts[2 * P + 1], qx = pts[2 * Q], qy = pts[2 * Q + 1];
    const double rx = pts[2 * R], ry = pts[2 * R + 1], sx = pts[2 * S], sy = pts[2 * S + 1];
    const double iw = 1.0 / cw, ih = 1.0 / ch;
    // The top edge gives the column step, and the bending term spreads its difference from the
    // bottom edge over the rows. In a 10 x 10 cell with s running 0 to 10 on top and 0 to 20
    // below, dsdx is 1 and dsdxdy 0.1, so row 5 steps by 1.5.
    const double dsdx = (qx - px) * iw, dtdx = (qy - py) * iw;
    PIX_DrawBitmapWarped(dest, src, left, top, cw, ch, float(px), float(py), float(qx - px), float(qy - py), dsdx,
                         dtdx, (rx - px) * ih, (ry - py) * ih, ((sx - rx) * iw - dsdx) * ih,
                         ((sy - ry) * iw - dtdx) * ih, false, alpha, mode);
  };
  // The column edges accumulate in the type of the points, so the float and double meshes may
  // round an edge differently.
  if constexpr (std::is_same_v<T, double>)
    ForEachCell<double>(dx, dy, dw, dh, gridW, gridH, draw);
  else
    ForEachCell<float>(dx, dy, dw, dh, gridW, gridH, draw);
}

}  // namespace

void PIX_DrawBitmapMesh(PIX_IBitmap* dest, PIX_IBitmap* src, int dx, int dy, int dw, int dh, const float* points,
                        int gridW, int gridH, float alpha, int mode) {
  Mesh(dest, src, dx, dy, dw, dh, points, gridW, gridH, alpha, mode);
}

void PIX_DrawBitmapMeshD(PIX_IBitmap* dest, PIX_IBitmap* src, int dx, int dy, int dw, int dh, const double* points,
                         int gridW, int gridH, float alpha, int mode) {
  Mesh(dest, src, dx, dy, dw, dh, points, gridW, gridH, alpha, mode);
}

// Points are triples, hence the stride of 3, and the column edges accumulate in float although the
// points are double.
void PIX_DrawBitmapMeshFade(PIX_IBitmap* dest, PIX_IBitmap* src, int dx, int dy, int dw, int dh, const double* pts,
                            int gridW, int gridH, int mode) {
  if (!MeshUsable(dest, src, dx, dy, dw, dh, pts, gridW, gridH)) return;
  ForEachCell<float>(dx, dy, dw, dh, gridW, gridH,
                     [&](int left, int top, int cw, int ch, int64_t P, int64_t Q, int64_t R, int64_t S) {
                       const double* p = pts + 3 * P;
                       const double* q = pts + 3 * Q;
                       const double* r = pts + 3 * R;
                       const double* s = pts + 3 * S;
                       const double iw = 1.0 / cw, ih = 1.0 / ch;
                       // Alpha is interpolated like a third coordinate: 0 to 1 across a cell 4
                       // wide gives dadx 0.25 and top-row weights 0, 0.25, 0.5 and 0.75, with the
                       // next cell starting at 1.
                       const double dsdx = (q[0] - p[0]) * iw, dtdx = (q[1] - p[1]) * iw, dadx = (q[2] - p[2]) * iw;
                       PIX_DrawBitmapWarpedFade(dest, src, left, top, cw, ch, float(p[0]), float(p[1]),
                                                float(q[0] - p[0]), float(q[1] - p[1]), dsdx, dtdx,
                                                (r[0] - p[0]) * ih, (r[1] - p[1]) * ih, ((s[0] - r[0]) * iw - dsdx) * ih,
                                                ((s[1] - r[1]) * iw - dtdx) * ih, false, float(p[2]), mode, dadx,
                                                (r[2] - p[2]) * ih, ((s[2] - r[2]) * iw - dadx) * ih);
                     });
}

void PIX_DrawBitmapMeshEntry(PIX_IBitmap* dest, PIX_IBitmap* src, int dx, int dy, int dw, int dh, const float* points,
                             int gridW, int gridH, float alpha, int mode) {
  PIX_DrawBitmapMesh(dest, src, dx, dy, dw, dh, points, gridW, gridH, alpha, mode);
}

void PIX_DrawBitmapMeshDEntry(PIX_IBitmap* dest, PIX_IBitmap* src, int dx, int dy, int dw, int dh,
                              const double* points, int gridW, int gridH, float alpha, int mode) {
  PIX_DrawBitmapMeshD(dest, src, dx, dy, dw, dh, points, gridW, gridH, alpha, mode);
}

void PIX_DrawBitmapMeshFadeEntry(PIX_IBitmap* dest, PIX_IBitmap* src, int dx, int dy, int dw, int dh,
                                 const double* points, int gridW, int gridH, int mode) {
  PIX_DrawBitmapMeshFade(dest, src, dx, dy, dw, dh, points, gridW, gridH, mode);
}
