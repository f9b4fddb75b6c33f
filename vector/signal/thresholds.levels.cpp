// Clip and replace in place. One code at every level (128-bit operations);
// every element is read and written once, and a replacement writes the
// element's own bits or the replacement's bits unchanged.
#include "vector/signal/arith_simd.h"
#include "vector/signal/arith_levels.h"
#include "vector/signal/lanes_simd.h"

namespace vp::VP_NS {
namespace {

constexpr int32_t kBelow = 0;  // relation: elements below the level
constexpr int32_t kAbove = 4;  // relation: elements above the level

// Two doubles per register; the vector is read and written in increasing
// address order.
template <class Op>
inline void eachPair(double* x, int64_t n, Op op) {
  int64_t i = 0;
  for (; i + 2 <= n; i += 2) storeu(x + i, op(loadu<__m128d>(x + i)));
  if (i < n) put(x, i, _mm_cvtsd_f64(op(_mm_set_sd(at(x, i)))));
  leaveWide();
}

}  // namespace

// Clip below keeps x only when x > level, clip above only when x < level;
// otherwise (equal, or NaN in either) the level's own bits are written.
VectorStatus ClipInPlaceF64(double* x, int32_t n, int32_t relation, double level) {
  if (!x) return status::kNullPointer;
  if (n < 1) return status::kSizeError;
  if (relation != kBelow && relation != kAbove) return signal::kBadRelation;
  const __m128d l = _mm_set1_pd(level);
  if (relation == kBelow) eachPair(x, n, [&](__m128d v) { return _mm_max_pd(v, l); });
  else eachPair(x, n, [&](__m128d v) { return _mm_min_pd(v, l); });
  return status::kOk;
}

VectorStatus ClipAboveInPlaceF64(double* x, int32_t n, double level) {
  return ClipInPlaceF64(x, n, kAbove, level);
}

VectorStatus ClipBelowInPlaceF64(double* x, int32_t n, double level) {
  return ClipInPlaceF64(x, n, kBelow, level);
}

// Keeps x where level <= x (ordered: a NaN element or level is replaced).
VectorStatus ReplaceBelowInPlaceF64(double* x, int32_t n, double level, double value) {
  if (!x) return status::kNullPointer;
  if (n < 1) return status::kSizeError;
  const __m128d l = _mm_set1_pd(level), v = _mm_set1_pd(value);
  eachPair(x, n, [&](__m128d e) { return selectPd(_mm_cmple_pd(l, e), e, v); });
  return status::kOk;
}

// Keeps x where not (level < x) (a NaN element or level keeps x).
VectorStatus ReplaceAboveInPlaceF64(double* x, int32_t n, double level, double value) {
  if (!x) return status::kNullPointer;
  if (n < 1) return status::kSizeError;
  const __m128d l = _mm_set1_pd(level), v = _mm_set1_pd(value);
  eachPair(x, n, [&](__m128d e) { return selectPd(_mm_cmpnlt_pd(l, e), e, v); });
  return status::kOk;
}

// Both tests at once, combined bitwise: with a NaN low level an element above
// the high level receives valueLo | valueHi.
VectorStatus ReplaceOutsideInPlaceF64(double* x, int32_t n, double levelLo, double valueLo,
                                      double levelHi, double valueHi) {
  if (!x) return status::kNullPointer;
  if (n < 1) return status::kSizeError;
  if (levelLo > levelHi) return signal::kLevelsReversed;  // ordered: NaN passes
  const __m128d lo = _mm_set1_pd(levelLo), vlo = _mm_set1_pd(valueLo);
  const __m128d hi = _mm_set1_pd(levelHi), vhi = _mm_set1_pd(valueHi);
  eachPair(x, n, [&](__m128d e) {
    const __m128d keepLo = _mm_cmple_pd(lo, e), keepHi = _mm_cmpnlt_pd(hi, e);
    return _mm_or_pd(_mm_or_pd(_mm_and_pd(_mm_and_pd(e, keepLo), keepHi), _mm_andnot_pd(keepLo, vlo)),
                     _mm_andnot_pd(keepHi, vhi));
  });
  return status::kOk;
}

}  // namespace vp::VP_NS
