// Two channels through two Direct states at once, one channel per lane of a
// register. The per-sample recurrence makes every output wait for the one
// before it; a stereo signal through two filters of equal taps then waits
// twice as long as it must. Here each lane runs the per-sample step of its
// own state with the very operations of that step, so both channels come
// out bit for bit as from two separate runs, while they share one pass of
// the recurrence's latency. Anything else runs as two separate runs.
#include <emmintrin.h>
#if VP_LEVEL >= 3
#include <immintrin.h>
#endif

#include <cstring>

#include "vector/frame/level.h"
#include "vector/signal/iir_levels.h"
#include "vector/signal/iir_pair_wide.h"
#include "vector/signal/iir_state.h"
#include "vector/signal/iir_steps.h"

namespace vp::VP_NS {
namespace {

using iirk::Traits;

// Orders up to this keep the two delay lines in registers (and on the stack
// beyond them); higher orders run separately.
constexpr int32_t kPairMaxOrder = 16;

// Whether both states are Direct with the same order and a block of n
// samples takes the per-sample path of the filter run.
template <class T>
bool perSamplePair(const IirState* a, const IirState* b, int32_t n) {
  if (a->kind != iir::kKindDirect || b->kind != iir::kKindDirect) return false;
  const int32_t N = a->delayLength;
  if (N != b->delayLength || N < 1 || N > kPairMaxOrder || n > iir::kBlock) return false;
  const bool lowOrder = T::kBlockTable && N >= 2 && N <= 8;
  return lowOrder ? n <= N : n <= 4 * N;
}

// Whether two states of one order hold bit-equal taps.
bool equalTaps(const IirState* a, const IirState* b) {
  return std::memcmp(a->taps, b->taps, sizeof(double) * size_t(2 * a->delayLength + 1)) == 0;
}

// The per-sample step of directStep in both lanes: y = b0 x + d[0], then
// d[k] = (b(k+1) x - a(k+1) y) + d[k+1] (fused as directStep fuses them at
// the fused levels). Orders known at compile time keep d in registers.
template <class T, int32_t kOrder>
void stepPairs(double* x0, double* x1, int32_t n, IirState* s0, IirState* s1, int32_t order) {
  const int32_t N = kOrder > 0 ? kOrder : order;
  const double* b = s0->taps;
  const double* a = s0->taps + N;
  __m128d d[kPairMaxOrder + 1];
  for (int32_t k = 0; k <= N; ++k) d[k] = _mm_set_pd(s1->delayLine[k], s0->delayLine[k]);
  const int32_t even = T::kFused ? (N & ~1) : 0;
  for (int32_t t = 0; t < n; ++t) {
    const __m128d x = _mm_set_pd(x1[t], x0[t]);
    __m128d y;
#if VP_LEVEL >= 3
    y = _mm_fmadd_pd(x, _mm_set1_pd(b[0]), d[0]);
    for (int32_t k = 0; k < even; ++k)
      d[k] = _mm_fmsub_pd(x, _mm_set1_pd(b[k + 1]), _mm_fmsub_pd(y, _mm_set1_pd(a[k + 1]), d[k + 1]));
#else
    y = _mm_add_pd(_mm_mul_pd(_mm_set1_pd(b[0]), x), d[0]);
#endif
    for (int32_t k = even; k < N; ++k)
      d[k] = _mm_add_pd(_mm_sub_pd(_mm_mul_pd(_mm_set1_pd(b[k + 1]), x), _mm_mul_pd(_mm_set1_pd(a[k + 1]), y)),
                        d[k + 1]);
    _mm_storel_pd(x0 + t, y);
    _mm_storeh_pd(x1 + t, y);
  }
  for (int32_t k = 0; k < N; ++k) {
    _mm_storel_pd(s0->delayLine + k, d[k]);
    _mm_storeh_pd(s1->delayLine + k, d[k]);
  }
}

#if VP_LEVEL >= 3
// stepPairs for the band-limit's order at the fused levels (iir_pair_wide.h).
void stepPairsWide(double* x0, double* x1, int32_t n, IirState* s0, IirState* s1) {
  iir::WideDirectPair pair;
  pair.Load(s0, s1);
  for (int32_t t = 0; t < n; ++t) {
    const __m128d y = pair.Step(_mm_set_pd(x1[t], x0[t]));
    _mm_storel_pd(x0 + t, y);
    _mm_storeh_pd(x1 + t, y);
  }
  pair.Save(s0, s1);
}
#endif

// The pair's run; `sameTaps` is the caller's word that both states hold the
// same taps, which then are not compared.
VectorStatus filterPair(double* x0, double* x1, int32_t n, IirState* s0, IirState* s1, bool sameTaps) {
  if (!s0 || !s1 || !x0 || !x1) return iir::kNullPointer;
  if (n < 1) return iir::kLengthError;
  if (!iir::validKind(s0) || !iir::validKind(s1)) return iir::kWrongState;
  static_assert(Traits::kFused == (VP_LEVEL >= 3), "the fused levels are the FMA levels");
  if (s0 == s1 || !perSamplePair<Traits>(s0, s1, n) || !(sameTaps || equalTaps(s0, s1))) {
    IirFilterInPlaceF64(x0, n, s0);
    return IirFilterInPlaceF64(x1, n, s1);
  }
  // The order of the engine's input band-limit, unrolled (at the fused
  // levels, laid out for the recurrence's latency).
#if VP_LEVEL >= 3
  if (iir::widePairShape(s0, s1, n)) {
    stepPairsWide(x0, x1, n, s0, s1);
    return iir::kOk;
  }
#endif
  if (s0->delayLength == 12) {
    stepPairs<Traits, 12>(x0, x1, n, s0, s1, 12);
  } else {
    stepPairs<Traits, 0>(x0, x1, n, s0, s1, s0->delayLength);
  }
  return iir::kOk;
}

}  // namespace

VectorStatus IirFilterPairInPlaceF64(double* x0, double* x1, int32_t n, IirState* s0, IirState* s1) {
  return filterPair(x0, x1, n, s0, s1, false);
}

VectorStatus IirFilterPairSameTapsInPlaceF64(double* x0, double* x1, int32_t n, IirState* s0, IirState* s1) {
  return filterPair(x0, x1, n, s0, s1, true);
}

}  // namespace vp::VP_NS
