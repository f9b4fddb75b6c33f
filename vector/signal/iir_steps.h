#pragma once
// Per-sample recurrences of the double-precision IIR steps, one copy per
// level (included by *.levels.cpp files only). The filter run uses them for
// short blocks; at levels 0 and 1 the steps of the other sample types run the
// very same recurrences, with conversions around them.
#include <cstdint>

#include "vector/frame/level.h"
#include "vector/signal/iir_kernels.h"
#include "vector/signal/iir_state.h"

namespace vp::VP_NS::iirk {

// Where the levels differ: fused steps and look-ahead at 3-4, the block table
// at 2-4, the step-tap cascade step at 0-1.
template <int L>
struct IirTraits {
  static constexpr bool kFused = L >= 3;
  static constexpr bool kBlockTable = L >= 2;
  static constexpr bool kStepTapCascade = L <= 1;
  static constexpr bool kPlainCascadeD0 = L == 2;
};
using Traits = IirTraits<kLevel>;

// One sample through a Direct state of order N = delayLength; N = 0 scales.
template <class T>
inline double directStep(double x, IirState* s) {
  const int32_t N = s->delayLength;
  const double* b = s->taps;
  const double* a = s->taps + N;  // a[k] = a'_k
  double* d = s->delayLine;
  if (N == 0) return b[0] * x;
  double y;
  if constexpr (T::kFused) {
    y = fused(x, b[0], d[0]);
    const int32_t even = N & ~1;
    int32_t k = 0;
    for (; k < even; ++k) d[k] = fused(x, b[k + 1], -fused(y, a[k + 1], -d[k + 1]));
    for (; k < N; ++k) d[k] = (b[k + 1] * x - a[k + 1] * y) + d[k + 1];
  } else {
    y = b[0] * x + d[0];
    for (int32_t k = 0; k < N; ++k) d[k] = (b[k + 1] * x - a[k + 1] * y) + d[k + 1];
  }
  return y;
}

// Section k of a Cascade state with its delay values d[0], d[1]: returns the
// section's output and updates d.
template <class T>
inline double cascadeSection(double x, const IirState* s, int32_t k, double* d) {
  double y;
  if constexpr (T::kStepTapCascade) {
    const double* st = s->stepTaps + 6 * k;
    y = st[0] * x + d[0];
    d[0] = st[2] * x + (st[4] * y + d[1]);
    d[1] = st[3] * x + st[5] * y;
  } else {
    const double* t = s->taps + 5 * k;
    if constexpr (T::kFused) {
      y = fused(x, t[0], d[0]);
      d[0] = fused(-y, t[3], fused(x, t[1], d[1]));
      d[1] = fused(-y, t[4], t[2] * x);
    } else {
      y = t[0] * x + d[0];
      d[0] = (t[1] * x + d[1]) - t[3] * y;
      d[1] = t[2] * x - t[4] * y;
    }
  }
  return y;
}

// One sample through every section of a Cascade state.
template <class T>
inline double cascadeStep(double x, IirState* s) {
  double* d = s->delayLine;
  const int32_t sections = s->delayLength / 2;
  for (int32_t k = 0; k < sections; ++k, d += 2) x = cascadeSection<T>(x, s, k, d);
  return x;
}

}  // namespace vp::VP_NS::iirk
