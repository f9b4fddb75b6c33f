#pragma once
// Sampling of a source bitmap at 16.16 fixed-point positions, shared by the
// scaled, warped and rotated blits; and the per-pixel rules they combine a
// sample with. Positions are carried in 64 bits so that long walks cannot
// overflow; the pixel index is position >> 16, the fraction its low 16 bits.
#include <cstdint>

#include "raster/pix_combine.h"

namespace pix {

// A window of the source: column c and row r of the sampler are source pixel
// (left + c, top + r); only 0 <= c < U and 0 <= r < V are ever read.
struct SourceWindow {
  PixelView view;
  int64_t left = 0, top = 0;
  int64_t U = 0, V = 0;
  RasterPixel At(int64_t c, int64_t r) const { return *view.At(left + c, top + r); }
};

struct NearestSampler {
  const SourceWindow& w;
  bool RowUsable(int64_t y) const { return uint64_t(y >> 16) < uint64_t(w.V); }
  bool Sample(int64_t x, int64_t y, RasterPixel* out) const {
    const int64_t c = x >> 16, r = y >> 16;
    if (uint64_t(c) >= uint64_t(w.U) || uint64_t(r) >= uint64_t(w.V)) return false;
    *out = w.At(c, r);
    return true;
  }
};

struct BilinearSampler {
  const SourceWindow& w;
  bool RowUsable(int64_t) const { return true; }
  bool Sample(int64_t x, int64_t y, RasterPixel* out) const {
    const int64_t c = x >> 16, r = y >> 16;
    if (c < 0 || r < 0 || c >= w.U || r >= w.V) return false;
    const uint32_t fx = uint32_t(x & 0xFFFF), fy = uint32_t(y & 0xFFFF);
    const bool lastCol = c == w.U - 1, lastRow = r == w.V - 1;
    const RasterPixel p00 = w.At(c, r);
    if (lastCol && lastRow) {
      *out = p00;
      return true;
    }
    uint32_t result = 0;
    if (lastRow) {
      const RasterPixel p01 = w.At(c + 1, r);
      for (int k = 0; k < 32; k += 8) result |= (((p00 >> k & 255) * (65536 - fx) + (p01 >> k & 255) * fx) >> 16) << k;
    } else if (lastCol) {
      const RasterPixel p10 = w.At(c, r + 1);
      for (int k = 0; k < 32; k += 8) result |= (((p00 >> k & 255) * (65536 - fy) + (p10 >> k & 255) * fy) >> 16) << k;
    } else {
      const RasterPixel p01 = w.At(c + 1, r), p10 = w.At(c, r + 1), p11 = w.At(c + 1, r + 1);
      const uint32_t w11 = (fx * fy) >> 16, w01 = fx - w11, w10 = fy - w11, w00 = 65536 - fx - fy + w11;
      for (int k = 0; k < 32; k += 8)
        result |= (((p00 >> k & 255) * w00 + (p01 >> k & 255) * w01 + (p10 >> k & 255) * w10 + (p11 >> k & 255) * w11) >> 16)
                  << k;
    }
    *out = result;
    return true;
  }
};

// The average of an n x n box of taps centred on the sample pixel, cut to the window.
template <int N>
struct BoxSampler {
  const SourceWindow& w;
  bool RowUsable(int64_t y) const { return y >= 0 && (y >> 16) < w.V; }
  bool Sample(int64_t x, int64_t y, RasterPixel* out) const {
    if (x < 0 || (x >> 16) >= w.U) return false;
    constexpr int64_t o = -(N / 2);
    const int64_t c0 = std::max<int64_t>((x >> 16) + o, 0), c1 = std::min<int64_t>((x >> 16) + o + N, w.U);
    const int64_t r0 = std::max<int64_t>((y >> 16) + o, 0), r1 = std::min<int64_t>((y >> 16) + o + N, w.V);
    if (c0 >= c1 || r0 >= r1) return false;
    int64_t sum[4] = {};
    for (int64_t r = r0; r < r1; ++r)
      for (int64_t c = c0; c < c1; ++c) {
        const RasterPixel p = w.At(c, r);
        for (int k = 0; k < 4; ++k) sum[k] += int64_t(p >> (8 * k) & 255);
      }
    const int64_t taps = (c1 - c0) * (r1 - r0);
    *out = 0;
    for (int k = 0; k < 4; ++k) *out |= uint32_t(sum[k] / taps) << (8 * k);
    return true;
  }
};

// A number as 16.16 fixed point; false when it is not finite or does not fit 32 bits.
inline bool ToFixed(double v, int64_t* out) {
  const double f = v * 65536.0;
  if (!(f > -2147483648.0 && f < 2147483648.0)) return false;
  *out = int64_t(f);
  return true;
}

// Byte formulas for weights and channels beyond 0..255 (gradient, fade and
// clamped combines): computed in 64 bits, every result clamped to 0..255.
// Channels and weights are first limited to +-2^20, far beyond the point
// where each result saturates, so that no product can overflow.
inline int64_t Wide(int64_t v) { return std::clamp<int64_t>(v, -(int64_t(1) << 20), int64_t(1) << 20); }

template <int M>
inline int WideByte(int64_t d, int64_t s, int64_t w) {
  s = Wide(s), w = Wide(w);
  if constexpr (M == Copy) {
    return int(Clamp255(s + (d - s) * (256 - w) / 256));
  } else if constexpr (M == Add) {
    return int(Clamp255(d + s * w / 256));
  } else if constexpr (M == Dodge) {
    const int64_t q = 256 - s * w / 256;
    return int(Clamp255(q >= 2 ? d * 256 / q : d * 256));
  } else if constexpr (M == Multiply) {
    return int(Clamp255(((s * w + (256 - w) * 256) * d) >> 16));
  } else {
    const int64_t m = s * w + (256 - w) * 128;
    return int(Clamp255((((32768 - m) * d / 256 + m) * d) >> 15));
  }
}

// All four bytes with wide formulas; HsvAdjust takes its own 64-bit shifts.
template <int M>
inline uint32_t WideCombine(uint32_t d, int64_t a, int64_t r, int64_t g, int64_t b, int64_t w) {
  if constexpr (M == HsvAdjust) {
    const uint32_t p = HsvAdjustPixel(d, 0, int(Wide(r)), int(Wide(g)), int(Wide(b)), int(Wide(w)));
    return (p & 0xFFFFFF00u) | uint32_t(Clamp255(a));
  } else {
    return Pack(WideByte<M>(d & 255, a, w), WideByte<M>(d >> 8 & 255, r, w), WideByte<M>(d >> 16 & 255, g, w),
                WideByte<M>(d >> 24, b, w));
  }
}

// The blit's rule for one sample (with or without BlendUseAlpha).
template <int M, bool UseAlpha>
inline uint32_t CombineSample(uint32_t d, uint32_t s, int w) {
  if constexpr (UseAlpha) {
    if (M == Copy && w == 256) return CopyUseAlphaFull(d, s);
    return CombineUseAlpha<M>(d, s, w);
  } else {
    if (M == Copy && w == 256) return s;
    return CombineWord<M>(d, s, w);
  }
}

// Calls f(mode constant, use-alpha constant) for mode word & 0x100FF in
// 0..5 and 0x10000..0x10005; anything else calls nothing.
template <class F>
inline void WithBlitRule(int mode, F&& f) {
  const int rule = mode & 0x100FF;
  if (rule & BlendUseAlpha)
    WithMode(rule & 0xFF, [&](auto m) { f(m, std::true_type{}); });
  else
    WithMode(rule, [&](auto m) { f(m, std::false_type{}); });
}

}  // namespace pix
