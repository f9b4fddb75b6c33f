// Square roots of integer samples, scaled by 2^-s, rounded and saturated.
//
// The real kernels take a single-precision root of eight elements from the
// estimate start (start::recipSqrtEstimate, the processor's reciprocal-root
// estimate itself; refined by a Newton step where the results grow large
// enough to need it) and then correct the truncated root
// r with an exact integer test: round up when the value exceeds (r + 1/2)^2
// in the kernel's scale, an exact half going to the even neighbour. That
// makes every result the correctly rounded one whenever the floating root
// lies within half a unit, which holds on every path chosen below for any
// estimate within its bound of 1.5 * 2^-12 (the refined root is used from
// eight-fold up-scaling on, where the unrefined one could fall short). So
// the results are the same on every processor although the estimates differ
// between makers in their last bits, and the start needs no settling.
//
// The complex 16-bit kernels follow their own formulas: single precision
// with integer corrections, or doubles with the current rounding mode.
#include "vector/frame/start_recip_sqrt.h"
#include "vector/signal/lanes_simd.h"
#include "vector/signal/other_types.h"

namespace vp::VP_NS {
#if VP_LEVEL >= 1 && VP_LEVEL <= 3
namespace {

// Roots from the estimate start y of 1/sqrt(v), p = v * y (v a positive
// normal float on every path: zeros are replaced, biased or sent to the
// exact root first):
//   plainRoot:   p.
//   refinedRoot: (p * k) * (3 - y * p), sqrt(v) * 2k after one Newton step.
//   refinedNeg:  (p * k) * ((y * p) - 3), the same with a negative k.
inline __m128 plainRoot(__m128 v) { return _mm_mul_ps(v, start::recipSqrtEstimate(v)); }
inline __m128 refinedRoot(__m128 v, __m128 k) {
  const __m128 y = start::recipSqrtEstimate(v), p = _mm_mul_ps(v, y);
  return _mm_mul_ps(_mm_mul_ps(p, k), _mm_sub_ps(_mm_set1_ps(3.0f), _mm_mul_ps(y, p)));
}
inline __m128 refinedNeg(__m128 v, __m128 k) {
  const __m128 y = start::recipSqrtEstimate(v), p = _mm_mul_ps(v, y);
  return _mm_mul_ps(_mm_mul_ps(p, k), _mm_sub_ps(_mm_mul_ps(y, p), _mm_set1_ps(3.0f)));
}

// r + 1 where `up` is set (a mask of all ones).
inline __m128i plusOne(__m128i r, __m128i up) { return _mm_sub_epi32(r, up); }

// ---- signed 16-bit ----

enum class I16Path { Zero, Saturate, A, B, C, D, E, F };

struct I16Setup {
  __m128 scale;     // C: 4^-s
  __m128i shift;    // D-F: 2k (k = -s); C: s - 1
  __m128i limit;    // F: the largest x whose x * 4^k stays below 2^31
};

// Eight elements in, eight results out. A block holding a zero value takes
// the exact single-precision root for all its lanes (the estimate of 0 is
// infinite).
template <I16Path P>
__m128i rootI16Block(__m128i x, const I16Setup& c) {
  const __m128i zero = _mm_setzero_si128();
  if constexpr (P == I16Path::Zero) {
    return zero;
  } else if constexpr (P == I16Path::Saturate) {
    return _mm_and_si128(_mm_cmpgt_epi16(x, zero), _mm_set1_epi16(32767));
  } else {
    const __m128i xp = _mm_max_epi16(x, zero);
    __m128i val[2] = {_mm_unpacklo_epi16(xp, zero), _mm_unpackhi_epi16(xp, zero)};
    __m128 v[2];
    for (int h = 0; h < 2; ++h) {
      if constexpr (P == I16Path::F) val[h] = _mm_min_epi32(val[h], c.limit);
      if constexpr (P == I16Path::D || P == I16Path::E || P == I16Path::F) {
        val[h] = _mm_sll_epi32(val[h], c.shift);
        v[h] = _mm_cvtepi32_ps(val[h]);
      } else if constexpr (P == I16Path::C) {
        v[h] = _mm_mul_ps(_mm_cvtepi32_ps(val[h]), c.scale);
      } else {
        v[h] = _mm_cvtepi32_ps(val[h]);
      }
    }
    const __m128 fzero = _mm_setzero_ps();
    const bool exact = _mm_movemask_ps(_mm_or_ps(_mm_cmpeq_ps(v[0], fzero), _mm_cmpeq_ps(v[1], fzero))) != 0;
    __m128i out[2];
    for (int h = 0; h < 2; ++h) {
      __m128 t;
      if (exact) t = _mm_sqrt_ps(v[h]);
      else if constexpr (P == I16Path::E || P == I16Path::F) t = refinedNeg(v[h], _mm_set1_ps(-0.5f));
      else t = plainRoot(v[h]);
      __m128i r = _mm_cvttps_epi32(t);
      const __m128i one = _mm_set1_epi32(1);
      __m128i up;
      if constexpr (P == I16Path::B || P == I16Path::C) {
        if constexpr (P == I16Path::B) r = _mm_srli_epi32(r, 1);
        // x + (r & 1) > ((2r + 1) * 2^(s-1))^2: above the half, or on it
        // with r odd.
        __m128i q = _mm_add_epi32(_mm_add_epi32(r, r), one);
        if constexpr (P == I16Path::C) q = _mm_sll_epi32(q, c.shift);
        up = _mm_cmpgt_epi32(_mm_add_epi32(val[h], _mm_and_si128(r, one)), _mm_mullo_epi32(q, q));
      } else {
        if constexpr (P == I16Path::E || P == I16Path::F) r = _mm_min_epi32(r, _mm_set1_epi32(32767));
        // X > r^2 + r: the root lies above r + 1/2 (no ties for integers).
        up = _mm_cmpgt_epi32(_mm_sub_epi32(val[h], r), _mm_mullo_epi32(r, r));
      }
      out[h] = plusOne(r, up);
    }
    return _mm_packs_epi32(out[0], out[1]);
  }
}

// ---- unsigned 16-bit ----

enum class U16Path { Saturate, Down, Zero, Up, UpRefined, Far };

struct U16Setup {
  __m128i shiftDown;  // Down: s
  __m128i halfShift;  // Down: s - 1
  __m128i shiftUp;    // Up, UpRefined, Far: 2k
  __m128 k;           // Far: -0.5 * 2^k
};

template <U16Path P>
__m128i rootU16Block(__m128i x, const U16Setup& c) {
  const __m128i zero = _mm_setzero_si128();
  if constexpr (P == U16Path::Saturate) {
    return _mm_andnot_si128(_mm_cmpeq_epi16(x, zero), _mm_set1_epi32(-1));
  } else {
    // The bias keeps the estimate of a zero finite; its root truncates to 0.
    const __m128 bias = _mm_castsi128_ps(_mm_set1_epi32(0x04000000));
    const __m128i one = _mm_set1_epi32(1);
    __m128i out[2];
    for (int h = 0; h < 2; ++h) {
      const __m128i xv = h == 0 ? _mm_unpacklo_epi16(x, zero) : _mm_unpackhi_epi16(x, zero);
      __m128i r, up;
      if constexpr (P == U16Path::Down) {
        const __m128 v = _mm_add_ps(_mm_cvtepi32_ps(xv), bias);
        r = _mm_srl_epi32(_mm_min_epi32(_mm_cvttps_epi32(plainRoot(v)), _mm_set1_epi32(255)), c.shiftDown);
        __m128i q = _mm_sll_epi32(_mm_add_epi32(_mm_add_epi32(r, r), one), c.halfShift);
        up = _mm_cmpgt_epi32(_mm_add_epi32(xv, _mm_and_si128(r, one)), _mm_mullo_epi32(q, q));
      } else if constexpr (P == U16Path::Zero) {
        const __m128 v = _mm_add_ps(_mm_cvtepi32_ps(xv), bias);
        r = _mm_cvttps_epi32(plainRoot(v));
        up = _mm_cmpgt_epi32(_mm_sub_epi32(xv, _mm_mullo_epi32(r, r)), r);
      } else if constexpr (P == U16Path::Up || P == U16Path::UpRefined) {
        const __m128i big = _mm_sll_epi32(xv, c.shiftUp);
        const __m128 v = _mm_add_ps(_mm_cvtepi32_ps(big), bias);
        r = _mm_cvttps_epi32(P == U16Path::Up ? plainRoot(v) : refinedNeg(v, _mm_set1_ps(-0.5f)));
        up = _mm_cmpgt_epi32(_mm_sub_epi32(big, r), _mm_mullo_epi32(r, r));
      } else {
        // The root of x times 2^k, limited to 65535; the test in 32-bit
        // arithmetic modulo 2^32 (exact for every root that is not
        // saturated).
        const __m128 v = _mm_add_ps(_mm_cvtepi32_ps(xv), bias);
        r = _mm_cvttps_epi32(_mm_min_ps(refinedNeg(v, c.k), _mm_set1_ps(65535.0f)));
        const __m128i big = _mm_sll_epi32(xv, c.shiftUp);
        up = _mm_cmpgt_epi32(_mm_sub_epi32(big, _mm_mullo_epi32(r, r)), r);
      }
      out[h] = plusOne(r, up);
    }
    return _mm_packus_epi32(out[0], out[1]);
  }
}

// ---- 32-bit to 16-bit ----

enum class I32Path { Zero, Unscaled, Down, Up };

struct I32Setup {
  __m128 k;            // Down: 2^(-1-s)
  __m128i shift2s;     // Down: 2s; Up: 2k
  __m128i quarter;     // Down: 4^(s-1)
  __m128i limit;       // Up: the largest x whose x * 4^k stays below 2^31
};

template <I32Path P>
__m128i rootI32Half(__m128i x, const I32Setup& c) {
  const __m128i zero = _mm_setzero_si128(), one = _mm_set1_epi32(1);
  const __m128 half = _mm_set1_ps(0.5f);
  if constexpr (P == I32Path::Zero) {
    return zero;
  } else if constexpr (P == I32Path::Unscaled) {
    // Negative and zero elements become 0.5, whose estimate is finite.
    const __m128 v = _mm_max_ps(_mm_cvtepi32_ps(x), half);
    const __m128i r = _mm_cvttps_epi32(_mm_min_ps(refinedRoot(v, half), _mm_set1_ps(32767.0f)));
    return plusOne(r, _mm_cmpgt_epi32(_mm_sub_epi32(x, r), _mm_mullo_epi32(r, r)));
  } else if constexpr (P == I32Path::Down) {
    const __m128i xp = _mm_max_epi32(x, zero);
    const __m128 v = _mm_max_ps(_mm_cvtepi32_ps(x), c.k);
    const __m128i r = _mm_cvttps_epi32(refinedRoot(v, c.k));
    // x' > (r + 1/2)^2 * 4^s, an exact half going to the even r.
    const __m128i lhs = _mm_sub_epi32(_mm_add_epi32(_mm_sub_epi32(xp, c.quarter), _mm_and_si128(r, one)),
                                      _mm_sll_epi32(r, c.shift2s));
    const __m128i rhs = _mm_sll_epi32(_mm_mullo_epi32(r, r), c.shift2s);
    return plusOne(r, _mm_cmpgt_epi32(lhs, rhs));
  } else {
    // Values whose scaled form would pass 31 bits must saturate: they take
    // 32767 * 32767 - 1, which yields 32767.
    const __m128i xp = _mm_max_epi32(x, zero);
    const __m128i big = _mm_cmpgt_epi32(xp, c.limit);
    const __m128i X = selectSi(big, _mm_set1_epi32(32767 * 32767 - 1), _mm_sll_epi32(xp, c.shift2s));
    const __m128 v = _mm_max_ps(_mm_cvtepi32_ps(X), half);
    const __m128i r = _mm_cvttps_epi32(refinedRoot(v, half));
    return plusOne(r, _mm_cmpgt_epi32(_mm_sub_epi32(X, r), _mm_mullo_epi32(r, r)));
  }
}

// ---- complex 16-bit ----

// Rounded magnitude and the two roots through single precision, four
// elements (one per 32-bit lane: re low, im high). The two roots are
// converted in the caller's rounding mode, where a perfect square would
// give its root or one less depending on the estimate's last bits. Each
// refined root lies within about 2^-21 of the true one (relative), while
// the root of a non-square below 2^16 lies at least 2^-17 from an integer
// (and 2^-19 from a half, which matters only to nearest), so the factor
// `nudge` (1 + 2^-20 when rounding down or toward zero, 1 - 2^-20 up, 1 to
// nearest) carries a perfect square's root past its integer in the
// direction of the rounding and changes nothing else.
inline __m128i rootComplexI16(__m128i x, __m128 nudge) {
  const __m128i one = _mm_set1_epi32(1), zero = _mm_setzero_si128();
  const __m128 half = _mm_set1_ps(0.5f), fzero = _mm_setzero_ps();
  __m128i m = _mm_madd_epi16(x, x);
  // Only (-32768, -32768) passes 2^31 - 1 (and wraps): take 2^31 - 1.
  m = _mm_add_epi32(m, _mm_cmpeq_epi32(m, _mm_set1_epi32(INT32_MIN)));
  __m128 mf = _mm_cvtepi32_ps(m);
  mf = selectPs(_mm_cmpeq_ps(mf, fzero), half, mf);
  const __m128i r = _mm_cvttps_epi32(refinedRoot(mf, half));
  const __m128i rounded = plusOne(r, _mm_cmpgt_epi32(m, _mm_add_epi32(_mm_mullo_epi32(r, r), r)));
  const __m128i a = _mm_srai_epi32(_mm_slli_epi32(x, 16), 16), b = _mm_srai_epi32(x, 16);
  auto ceilHalf = [&](__m128i v) { return _mm_add_epi32(_mm_srli_epi32(v, 1), _mm_and_si128(v, one)); };
  // A zero operand gives 0 (its start would be infinite).
  auto root = [&](__m128i v) {
    const __m128 f = _mm_cvtepi32_ps(v);
    const __m128 isZero = _mm_cmpeq_ps(f, fzero);
    const __m128 t = _mm_mul_ps(refinedRoot(selectPs(isZero, half, f), half), nudge);
    return _mm_cvtps_epi32(_mm_andnot_ps(isZero, t));
  };
  const __m128i re = root(ceilHalf(_mm_add_epi32(rounded, a)));
  __m128i im = root(ceilHalf(_mm_sub_epi32(rounded, a)));
  const __m128i negB = _mm_cmplt_epi32(b, zero);
  im = _mm_sub_epi32(_mm_xor_si128(im, negB), negB);
  const __m128i re16 = _mm_packs_epi32(re, re), im16 = _mm_packs_epi32(im, im);
  return _mm_unpacklo_epi16(re16, im16);
}

// The factor for the rounding-control field of the control and status word
// (bits 13-14: to nearest, down, up, toward zero).
inline float nudgeFor(uint32_t csr) {
  const uint32_t mode = (csr >> 13) & 3;
  return mode == 0 ? 1.0f : (mode == 2 ? 1.0f - 0x1p-20f : 1.0f + 0x1p-20f);
}

// The 32-bit range in double, then conversion in the current rounding mode
// and signed 16-bit saturation.
inline int16_t toI16(double v) {
  const double limited = maxOf(minOf(2147483647.0, v), -2147483648.0);
  const int32_t i = _mm_cvtsd_si32(_mm_set_sd(limited));
  return static_cast<int16_t>(i > 32767 ? 32767 : (i < -32768 ? -32768 : i));
}
inline int16_t saturate16(int64_t v) { return static_cast<int16_t>(v > 32767 ? 32767 : (v < -32768 ? -32768 : v)); }

// 2^(-1-2s): exponent field 0x3FE - 2s, limited to the field's range.
inline double halfScale(int32_t s) {
  int64_t field = 0x3FE - 2 * static_cast<int64_t>(s);
  field = field < 0 ? 0 : (field > 0x7FF ? 0x7FF : field);
  return doubleFrom(static_cast<uint64_t>(field) << 52);
}

// The squared magnitude read as an unsigned value (2^31 for the one
// element that wraps), and its exact root.
inline double magnitude(int32_t a, int32_t b) {
  const uint32_t m = static_cast<uint32_t>(a * a) + static_cast<uint32_t>(b * b);
  return sqrtOf(static_cast<double>(m));
}

// Groups of four elements, each read whole before its results are stored,
// then the rest one by one.
template <class One>
inline void complexGroups(const int16_t* src, int16_t* dst, int64_t n, One one) {
  int64_t i = 0;
  for (; n - i >= 4; i += 4) {
    int16_t in[8], out[8];
    __builtin_memcpy(in, src + 2 * i, 16);
    for (int k = 0; k < 4; ++k) one(in[2 * k], in[2 * k + 1], out + 2 * k);
    __builtin_memcpy(dst + 2 * i, out, 16);
  }
  for (; i < n; ++i) {
    int16_t out[2];
    one(at(src, 2 * i), at(src, 2 * i + 1), out);
    __builtin_memcpy(dst + 2 * i, out, 4);
  }
}

// Elements before dst's 16-byte boundary (ignoring the lowest address bit)
// as one partial block, then whole blocks, then the rest as a partial
// block; `fill` builds a partial block from count elements.
template <class T, int L, class Block, class Fill>
inline void blockLoop(const T* src, int16_t* dst, int64_t n, Block block, Fill fill) {
  int64_t i = 0;
  auto part = [&](int64_t cnt) {
    T in[L];
    int16_t out[8];
    __builtin_memcpy(in, src + i, static_cast<size_t>(cnt) * sizeof(T));
    fill(in, cnt);
    storeu(out, block(in));
    __builtin_memcpy(dst + i, out, static_cast<size_t>(cnt) * 2);
    i += cnt;
  };
  const uintptr_t off = addressOf(dst) & 14;
  if (off != 0) part(static_cast<int64_t>(8 - off / 2) < n ? static_cast<int64_t>(8 - off / 2) : n);
  for (; n - i >= 8; i += 8) storeu(dst + i, block(src + i));
  if (i < n) part(n - i);
}

}  // namespace

int vpSqrtI16ScaledKernel(const int16_t* src, int16_t* dst, int32_t n, int32_t s) {
  using Block = __m128i (*)(__m128i, const I16Setup&);
  I16Setup c{};
  Block block;
  const int64_t k = -static_cast<int64_t>(s);
  if (s >= 9) {
    block = rootI16Block<I16Path::Zero>;
  } else if (s <= -16) {
    block = rootI16Block<I16Path::Saturate>;
  } else if (s == 0) {
    block = rootI16Block<I16Path::A>;
  } else if (s == 1) {
    block = rootI16Block<I16Path::B>;
  } else if (s > 1) {
    block = rootI16Block<I16Path::C>;
    c.scale = _mm_set1_ps(floatFrom(static_cast<uint32_t>(127 - 2 * s) << 23));
    c.shift = shiftCount(s - 1);
  } else {
    c.shift = shiftCount(2 * k);
    if (k <= 2) {
      block = rootI16Block<I16Path::D>;
    } else if (k <= 8) {
      block = rootI16Block<I16Path::E>;
    } else {
      block = rootI16Block<I16Path::F>;
      c.limit = _mm_set1_epi32(static_cast<int32_t>((int64_t{1} << (31 - 2 * k)) - 1));
    }
  }
  __m128i seen = _mm_setzero_si128();
  auto run = [&](const int16_t* p) {
    const __m128i x = loadu<__m128i>(p);
    seen = _mm_or_si128(seen, x);
    return block(x, c);
  };
  // Partial blocks repeat loaded elements in the free lanes, so the filler
  // neither raises the flag nor sends the block to the exact root.
  blockLoop<int16_t, 8>(src, dst, n, run, [](int16_t* in, int64_t cnt) {
    for (int64_t j = cnt; j < 8; ++j) in[j] = in[cnt >= 4 ? j - 4 : (cnt >= 2 ? j % 2 : 0)];
  });
  return (_mm_movemask_epi8(seen) & 0xAAAA) != 0;
}

void vpSqrtU16ScaledKernel(const uint16_t* src, uint16_t* dst, int32_t n, int32_t s) {
  if (s >= 9) {
    __builtin_memset(dst, 0, static_cast<size_t>(n) * 2);
    return;
  }
  using Block = __m128i (*)(__m128i, const U16Setup&);
  U16Setup c{};
  Block block;
  const int64_t k = -static_cast<int64_t>(s);
  if (s <= -16) {
    block = rootU16Block<U16Path::Saturate>;
  } else if (s > 0) {
    block = rootU16Block<U16Path::Down>;
    c.shiftDown = shiftCount(s);
    c.halfShift = shiftCount(s - 1);
  } else if (s == 0) {
    block = rootU16Block<U16Path::Zero>;
  } else {
    c.shiftUp = shiftCount(2 * k);
    if (k <= 2) {
      block = rootU16Block<U16Path::Up>;
    } else if (k <= 7) {
      block = rootU16Block<U16Path::UpRefined>;
    } else {
      block = rootU16Block<U16Path::Far>;
      c.k = _mm_set1_ps(-0.5f * static_cast<float>(1 << k));
    }
  }
  blockLoop<uint16_t, 8>(src, reinterpret_cast<int16_t*>(dst), n,
                         [&](const uint16_t* p) { return block(loadu<__m128i>(p), c); },
                         [](uint16_t* in, int64_t cnt) { for (int64_t j = cnt; j < 8; ++j) in[j] = 0; });
}

void vpSqrtU8TableKernel(const uint8_t* src, uint8_t* dst, int32_t n32, const uint8_t* table) {
  const int64_t n = n32;
  int64_t i = 0;
  for (; i < n && (addressOf(dst + i) & 3) != 0; ++i) dst[i] = table[src[i]];
  for (; n - i >= 4; i += 4) {
    const uint8_t b0 = table[src[i]], b1 = table[src[i + 1]], b2 = table[src[i + 2]], b3 = table[src[i + 3]];
    dst[i] = b0, dst[i + 1] = b1, dst[i + 2] = b2, dst[i + 3] = b3;
  }
  for (; i < n; ++i) dst[i] = table[src[i]];
}

int vpSqrtI32ToI16ScaledKernel(const int32_t* src, int16_t* dst, int32_t n, int32_t s) {
  using Half = __m128i (*)(__m128i, const I32Setup&);
  I32Setup c{};
  Half half;
  if (s == 0) {
    half = rootI32Half<I32Path::Unscaled>;
  } else if (s >= 17) {
    half = rootI32Half<I32Path::Zero>;
  } else if (s > 0) {
    half = rootI32Half<I32Path::Down>;
    c.k = _mm_set1_ps(floatFrom(static_cast<uint32_t>(126 - s) << 23));
    c.shift2s = shiftCount(2 * s);
    c.quarter = _mm_set1_epi32(1 << (2 * s - 2));
  } else {
    half = rootI32Half<I32Path::Up>;
    const int64_t twoK = -2 * static_cast<int64_t>(s);
    c.shift2s = shiftCount(twoK < 32 ? twoK : 32);
    c.limit = _mm_set1_epi32(twoK >= 31 ? 0 : INT32_MAX >> twoK);
  }
  __m128i seen = _mm_setzero_si128();
  auto run = [&](const int32_t* p) {
    const __m128i x0 = loadu<__m128i>(p), x1 = loadu<__m128i>(p + 4);
    seen = _mm_or_si128(seen, _mm_or_si128(x0, x1));
    return _mm_packs_epi32(half(x0, c), half(x1, c));
  };
  blockLoop<int32_t, 8>(src, dst, n, run, [](int32_t* in, int64_t cnt) { for (int64_t j = cnt; j < 8; ++j) in[j] = 0; });
  return (_mm_movemask_epi8(seen) & 0x8888) != 0;
}

void vpSqrtComplexI16Kernel(const int16_t* src, int16_t* dst, int32_t n32) {
  const int64_t n = n32;
  const __m128 nudge = _mm_set1_ps(nudgeFor(_mm_getcsr()));
  int64_t i = 0;
  // 1 to 4 elements through a local block with zero elements in the free
  // lanes.
  auto part = [&](int64_t cnt) {
    int16_t in[8] = {}, out[8];
    __builtin_memcpy(in, src + 2 * i, static_cast<size_t>(cnt) * 4);
    storeu(out, rootComplexI16(loadu<__m128i>(in), nudge));
    __builtin_memcpy(dst + 2 * i, out, static_cast<size_t>(cnt) * 4);
    i += cnt;
  };
  const uintptr_t off = addressOf(dst) & 12;
  if (off != 0) part(static_cast<int64_t>(4 - off / 4) < n ? static_cast<int64_t>(4 - off / 4) : n);
  for (; n - i >= 4; i += 4) storeu(dst + 2 * i, rootComplexI16(loadu<__m128i>(src + 2 * i), nudge));
  if (i < n) part(n - i);
  leaveWide();
}

void vpSqrtComplexI16ScaledKernel(const int16_t* src, int16_t* dst, int32_t n, int32_t s) {
  const double c = halfScale(s);
  complexGroups(src, dst, n, [&](int32_t a, int32_t b, int16_t* out) {
    const double m = magnitude(a, b);
    out[0] = toI16(sqrtOf((m + a) * c));
    const double lim = maxOf(minOf(2147483647.0, sqrtOf((m - a) * c)), -2147483648.0);
    const int64_t im = _mm_cvtsd_si32(_mm_set_sd(lim));
    out[1] = saturate16(b < 0 ? -im : im);
  });
  leaveWide();
}

void vpSqrtComplexI16ScaledQuotientKernel(const int16_t* src, int16_t* dst, int32_t n, int32_t s) {
  const double c = halfScale(s);
  complexGroups(src, dst, n, [&](int32_t a, int32_t b, int16_t* out) {
    const double m = magnitude(a, b);
    const double t = sqrtOf((m + (a < 0 ? -a : a)) * c);
    const double u = ((b < 0 ? -b : b) * c) / (t == 0.0 ? c : t);
    const double re = a < 0 ? u : t, im = a < 0 ? t : u;
    out[0] = toI16(re);
    out[1] = toI16(b < 0 ? -im : im);
  });
  leaveWide();
}

#endif
}  // namespace vp::VP_NS
