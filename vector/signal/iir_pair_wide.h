#pragma once
// The per-sample step of two Direct states of order 12 and equal taps, laid
// out for the recurrence's latency: the pair run takes it at the fused
// levels (iir_pair.levels.cpp), and a caller with a per-sample loop of its
// own may take it into that loop, so that the two recurrences wait out their
// latencies together. Each function carries the instruction set it needs, so
// that a caller compiled for less may still call it from a function built
// for the fused levels (one whose target includes "avx2,fma").
//
// One register holds two neighbouring memories of both channels, (d[k]
// left, d[k] right, d[k+1] left, d[k+1] right), so one fused step updates
// four memories and a sample takes half the steps; each memory still comes
// from the Direct step's own operations, d[k] = x b(k+1) - (y a(k+1) -
// d[k+1]). d[0] is also kept doubled in `first`, so the output comes out in
// all four lanes, ready for the next steps, with no shuffle between one
// sample's memory and its output: the wait per sample is the three fused
// steps of the recurrence itself.
#include <immintrin.h>

#include <cstdint>

#include "vector/signal/iir_state.h"

namespace vp::iir {

// The order the wide steps are built for: the engine's input band-limit.
inline constexpr int32_t kWidePairOrder = 12;

// Whether the pair run of `n` samples through s0 and s1 (taps known equal)
// takes the wide steps at the fused levels: two distinct Direct states of
// the wide order, and a block the pair run takes sample by sample.
inline bool widePairShape(const IirState* s0, const IirState* s1, int32_t n) {
  return s0 && s1 && s0 != s1 && s0->kind == kKindDirect && s1->kind == kKindDirect &&
         s0->delayLength == kWidePairOrder && s1->delayLength == kWidePairOrder && n >= 1 &&
         n <= 4 * kWidePairOrder;
}

#define VP_WIDE_PAIR_TARGET __attribute__((target("avx2,fma"), always_inline))

class WideDirectPair {
 public:
  VP_WIDE_PAIR_TARGET inline void Load(const IirState* s0, const IirState* s1) {
    const double* b = s0->taps;
    const double* a = s0->taps + kOrder;
    const double* m0 = s0->delayLine;
    const double* m1 = s1->delayLine;
    for (int32_t j = 0; j < kPairs; ++j) {
      mB[j] = _mm256_set_pd(b[2 * j + 2], b[2 * j + 2], b[2 * j + 1], b[2 * j + 1]);
      mA[j] = _mm256_set_pd(a[2 * j + 2], a[2 * j + 2], a[2 * j + 1], a[2 * j + 1]);
      mD[j] = _mm256_set_pd(m1[2 * j + 1], m0[2 * j + 1], m1[2 * j], m0[2 * j]);
    }
    mD[kPairs] = _mm256_set_pd(0.0, 0.0, m1[kOrder], m0[kOrder]);  // the line's end, never written
    mB0 = _mm256_set1_pd(b[0]);
    mB1 = _mm256_set1_pd(b[1]);
    mA1 = _mm256_set1_pd(a[1]);
    mFirst = _mm256_permute2f128_pd(mD[0], mD[0], 0x00);
  }

  // One sample of each channel in, (left, right); their outputs out.
  VP_WIDE_PAIR_TARGET inline __m128d Step(__m128d in) {
    const __m256d x = _mm256_insertf128_pd(_mm256_castpd128_pd256(in), in, 1);
    const __m256d y = _mm256_fmadd_pd(x, mB0, mFirst);
    // The next memories, (d[k+1], d[k+2]) of each pair, and d[1] doubled.
    __m256d next[kPairs];
    for (int32_t j = 0; j < kPairs; ++j) next[j] = _mm256_permute2f128_pd(mD[j], mD[j + 1], 0x21);
    const __m256d second = _mm256_permute2f128_pd(mD[0], mD[0], 0x11);
    for (int32_t j = 0; j < kPairs; ++j) mD[j] = _mm256_fmsub_pd(x, mB[j], _mm256_fmsub_pd(y, mA[j], next[j]));
    mFirst = _mm256_fmsub_pd(x, mB1, _mm256_fmsub_pd(y, mA1, second));
    return _mm256_castpd256_pd128(y);
  }

  VP_WIDE_PAIR_TARGET inline void Save(IirState* s0, IirState* s1) const {
    for (int32_t j = 0; j < kPairs; ++j) {
      alignas(32) double v[4];
      _mm256_store_pd(v, mD[j]);
      s0->delayLine[2 * j] = v[0];
      s1->delayLine[2 * j] = v[1];
      s0->delayLine[2 * j + 1] = v[2];
      s1->delayLine[2 * j + 1] = v[3];
    }
  }

 private:
  static constexpr int32_t kOrder = kWidePairOrder;
  static constexpr int32_t kPairs = kOrder / 2;
  __m256d mB[kPairs], mA[kPairs], mD[kPairs + 1];
  __m256d mB0, mB1, mA1, mFirst;
};

#undef VP_WIDE_PAIR_TARGET

}  // namespace vp::iir
