#pragma once
// Two-lane double helpers of the kernels for other sample types, one copy per
// level (included by *.levels.cpp files only). SSE2 only, so that level 0
// runs them, and the same instructions at every level, so that every level
// gives the same bits. Loads and stores go through these helpers because the
// samples may lie at any address.
#include <emmintrin.h>

#include <bit>
#include <cstdint>
#include <cstring>

#include "vector/frame/level.h"
#include "vector/signal/iir_other_types.h"

namespace vp::VP_NS::pairops {

inline __m128d load(const void* p) { return _mm_loadu_pd(static_cast<const double*>(p)); }
inline void store(void* p, __m128d v) { _mm_storeu_pd(static_cast<double*>(p), v); }
inline __m128d loadAligned(const double* p) { return _mm_load_pd(p); }
inline __m128d splat(double v) { return _mm_set1_pd(v); }
inline __m128d lowLane(__m128d v) { return _mm_unpacklo_pd(v, v); }
inline __m128d highLane(__m128d v) { return _mm_unpackhi_pd(v, v); }

// (a0 - b0, a1 + b1). Formed from a separate subtraction and addition, which
// is what the alternating subtract-add instruction computes bit for bit.
inline __m128d subAdd(__m128d a, __m128d b) {
  return _mm_move_sd(_mm_add_pd(a, b), _mm_sub_pd(a, b));
}

// Product of a complex value x = (re, im) with an expanded complex tap
// w = (cr, ci, ci, cr): (re*w0 - im*w2, re*w1 + im*w3), each product rounded.
inline __m128d cmul(__m128d x, const double* w) {
  return subAdd(_mm_mul_pd(lowLane(x), loadAligned(w)),
                _mm_mul_pd(highLane(x), loadAligned(w + 2)));
}

// The double 2^-s made on the bit pattern of 1.0 (wrapping outside
// -1023..1022, as the callers' contract allows).
inline double scaleFactor(int32_t s) {
  return std::bit_cast<double>(uint64_t{0x3FF0000000000000} -
                               (static_cast<uint64_t>(static_cast<int64_t>(s)) << 52));
}

// v clamped to [lo, hi] with the instructions' operand rule: the minimum
// returns its second operand when the first is NaN, so NaN becomes hi.
inline __m128d clamp(__m128d v, __m128d lo, __m128d hi) {
  return _mm_max_pd(_mm_min_pd(v, hi), lo);
}

// Loads of 4 and 8 bytes at any address, into the low lanes.
inline __m128i load4(const void* p) {
  int32_t v;
  std::memcpy(&v, p, 4);
  return _mm_cvtsi32_si128(v);
}
inline __m128i load8(const void* p) {
  return _mm_loadl_epi64(static_cast<const __m128i*>(p));
}
inline void store4(void* p, __m128i v) {
  const int32_t w = _mm_cvtsi128_si32(v);
  std::memcpy(p, &w, 4);
}
inline void store8(void* p, __m128i v) { _mm_storel_epi64(static_cast<__m128i*>(p), v); }

// Two 16-bit integers (one 4-byte unit) to two doubles, sign-extended.
inline __m128d widenI16x2(__m128i v) {
  return _mm_cvtepi32_pd(_mm_srai_epi32(_mm_unpacklo_epi16(v, v), 16));
}
// Two floats (one 8-byte unit) to two doubles.
inline __m128d widenF32x2(__m128i v) { return _mm_cvtps_pd(_mm_castsi128_ps(v)); }

// Samples to doubles, exactly. widenOne: one real sample. widenTwo: two
// neighbouring real samples, or one complex sample, into the two lanes.
inline double widenOne(const float* p) { return _mm_cvtsd_f64(_mm_cvtss_sd(_mm_setzero_pd(), _mm_load_ss(p))); }
inline double widenOne(const int32_t* p) { return _mm_cvtsd_f64(_mm_cvtsi32_sd(_mm_setzero_pd(), *p)); }
inline double widenOne(const int16_t* p) { return _mm_cvtsd_f64(_mm_cvtsi32_sd(_mm_setzero_pd(), *p)); }
inline __m128d widenTwo(const float* p) { return widenF32x2(load8(p)); }
inline __m128d widenTwo(const int32_t* p) { return _mm_cvtepi32_pd(load8(p)); }
inline __m128d widenTwo(const int16_t* p) { return widenI16x2(load4(p)); }
inline __m128d widenTwo(const ComplexF64* p) { return load(p); }
inline __m128d widenTwo(const ComplexF32* p) { return widenTwo(&p->re); }
inline __m128d widenTwo(const ComplexI32* p) { return widenTwo(&p->re); }
inline __m128d widenTwo(const ComplexI16* p) { return widenTwo(&p->re); }

}  // namespace vp::VP_NS::pairops
