// Threshold kernels of real samples beside the in-place double entries:
// replace outside for doubles, floats and 16-bit integers; 32-bit clip below
// and above and replace outside; 16-bit replace below and above; float and
// 16-bit clips; doubles into a separate destination; and the sign-keeping
// magnitude clips. One body per kernel, 128-bit SSE2 operations at every
// level; the element rules follow the instructions named beside them.
#include "vector/signal/arith_simd.h"
#include "vector/signal/lanes_simd.h"
#include "vector/signal/other_types.h"

namespace vp::VP_NS {
namespace {

inline __m128 ps(__m128i v) { return _mm_castsi128_ps(v); }
inline __m128d pd(__m128i v) { return _mm_castsi128_pd(v); }
inline __m128i si(__m128 v) { return _mm_castps_si128(v); }
inline __m128i si(__m128d v) { return _mm_castpd_si128(v); }

// Byte mask of the first k lanes of `bytes`-wide elements, for tests on a
// partial register whose spare lanes must not count.
inline int laneBits(int64_t k, int bytes) { return (1 << (k * bytes)) - 1; }

// Replace outside: below = not (levelLo <= x) and above = levelHi < x for
// floating types (so NaN is below and never above); signed compares for
// integers. The element is (valueLo & below) | (valueHi & above) | (x & none).
inline __m128i outside(__m128i x, __m128i below, __m128i above, __m128i valueLo, __m128i valueHi) {
  return _mm_or_si128(_mm_or_si128(_mm_and_si128(valueLo, below), _mm_and_si128(valueHi, above)),
                      _mm_andnot_si128(_mm_or_si128(below, above), x));
}

struct OutsideF64 {
  __m128d lo, vlo, hi, vhi;
  __m128i operator()(__m128i v) const {
    const __m128d x = pd(v);
    return outside(v, si(_mm_cmpnle_pd(lo, x)), si(_mm_cmplt_pd(hi, x)), si(vlo), si(vhi));
  }
};
struct OutsideF32 {
  __m128 lo, vlo, hi, vhi;
  __m128i operator()(__m128i v) const {
    const __m128 x = ps(v);
    return outside(v, si(_mm_cmpnle_ps(lo, x)), si(_mm_cmplt_ps(hi, x)), si(vlo), si(vhi));
  }
};
struct OutsideI16 {
  __m128i lo, vlo, hi, vhi;
  __m128i operator()(__m128i x) const { return outside(x, _mm_cmpgt_epi16(lo, x), _mm_cmpgt_epi16(x, hi), vlo, vhi); }
};
struct OutsideI32 {
  __m128i lo, vlo, hi, vhi;
  __m128i below(__m128i x) const { return _mm_cmpgt_epi32(lo, x); }
  __m128i above(__m128i x) const { return _mm_cmpgt_epi32(x, hi); }
  __m128i operator()(__m128i x) const { return outside(x, below(x), above(x), vlo, vhi); }
};

inline OutsideI16 outsideI16(int32_t lo, int32_t vlo, int32_t hi, int32_t vhi) {
  return {_mm_set1_epi16(static_cast<int16_t>(lo)), _mm_set1_epi16(static_cast<int16_t>(vlo)),
          _mm_set1_epi16(static_cast<int16_t>(hi)), _mm_set1_epi16(static_cast<int16_t>(vhi))};
}

}  // namespace

void vpReplaceOutsideF64Kernel(const double* src, double* dst, int32_t n, const double* levelLo, const double* valueLo,
                               const double* levelHi, const double* valueHi) {
  mapTo(src, dst, n, OutsideF64{_mm_set1_pd(*levelLo), _mm_set1_pd(*valueLo), _mm_set1_pd(*levelHi), _mm_set1_pd(*valueHi)});
}

void vpReplaceOutsideF32InPlaceKernel(float* x, int32_t n, const float* levelLo, const float* valueLo,
                                      const float* levelHi, const float* valueHi) {
  mapTo(x, x, n, OutsideF32{_mm_set1_ps(*levelLo), _mm_set1_ps(*valueLo), _mm_set1_ps(*levelHi), _mm_set1_ps(*valueHi)});
}

void vpReplaceOutsideF32Kernel(const float* src, float* dst, int32_t n, const float* levelLo, const float* valueLo,
                               const float* levelHi, const float* valueHi) {
  mapTo(src, dst, n, OutsideF32{_mm_set1_ps(*levelLo), _mm_set1_ps(*valueLo), _mm_set1_ps(*levelHi), _mm_set1_ps(*valueHi)});
}

void vpReplaceOutsideI16InPlaceKernel(int16_t* x, int32_t n, int32_t levelLo, int32_t valueLo, int32_t levelHi,
                                      int32_t valueHi) {
  mapTo(x, x, n, outsideI16(levelLo, valueLo, levelHi, valueHi));
}

void vpReplaceOutsideI16Kernel(const int16_t* src, int16_t* dst, int32_t n, int32_t levelLo, int32_t valueLo,
                               int32_t levelHi, int32_t valueHi) {
  mapTo(src, dst, n, outsideI16(levelLo, valueLo, levelHi, valueHi));
}

// ---------------------------------------------------------------------------
// 32-bit clip below, 16-bit replace below and above.

// In place, blocks of eight with nothing below the level are not written;
// the head elements and the tail pieces always are.
void vpClipBelowI32InPlaceKernel(int32_t* x, int32_t count, int32_t level) {
  const __m128i l = _mm_set1_epi32(level);
  auto clip = [&](__m128i v) { return selectSi(_mm_cmpgt_epi32(l, v), l, v); };
  int64_t n = count;
  for (; n > 0 && (addressOf(x) & 12); --n, ++x) storePart(x, clip(loadPart(x, 1)), 1);
  for (; n >= 8; n -= 8, x += 8) {
    const __m128i v0 = loadu<__m128i>(x), v1 = loadu<__m128i>(x + 4);
    if (_mm_movemask_epi8(_mm_or_si128(_mm_cmpgt_epi32(l, v0), _mm_cmpgt_epi32(l, v1)))) {
      storeu(x, clip(v0));
      storeu(x + 4, clip(v1));
    }
  }
  if (n >= 4) storeu(x, clip(loadu<__m128i>(x))), n -= 4, x += 4;
  if (n > 0) storePart(x, clip(loadPart(x, n)), n);
}

void vpClipBelowI32Kernel(const int32_t* src, int32_t* dst, int32_t n, int32_t level) {
  const __m128i l = _mm_set1_epi32(level);
  mapTo(src, dst, n, [&](__m128i v) { return selectSi(_mm_cmpgt_epi32(l, v), l, v); });
}

// The chosen lanes are cleared by an unsigned saturating subtraction of the
// all-ones mask and receive the value.
void vpReplaceBelowI16Kernel(const int16_t* src, int16_t* dst, int32_t n, int32_t level, int32_t value) {
  const __m128i l = _mm_set1_epi16(static_cast<int16_t>(level)), v = _mm_set1_epi16(static_cast<int16_t>(value));
  mapTo(src, dst, n, [&](__m128i x) {
    const __m128i m = _mm_cmpgt_epi16(l, x);
    return _mm_or_si128(_mm_subs_epu16(x, m), _mm_and_si128(v, m));
  });
}

void vpReplaceAboveI16Kernel(const int16_t* src, int16_t* dst, int32_t n, int32_t level, int32_t value) {
  const __m128i l = _mm_set1_epi16(static_cast<int16_t>(level)), v = _mm_set1_epi16(static_cast<int16_t>(value));
  mapTo(src, dst, n, [&](__m128i x) {
    const __m128i m = _mm_cmpgt_epi16(x, l);
    return _mm_or_si128(_mm_subs_epu16(x, m), _mm_and_si128(v, m));
  });
}

// ---------------------------------------------------------------------------
// Float and 16-bit clips, float replace.

#if VP_LEVEL <= 1
// relation 1 clips above (minps with the element first), anything else
// below (maxps): the level's bits wherever the element is not strictly
// inside, NaN elements and a NaN level included.
void vpClipF32InPlaceKernel(const float* level, float* x, int32_t n, int32_t relation) {
  vpClipF32Kernel(level, x, x, n, relation);
}

void vpClipF32Kernel(const float* level, const float* src, float* dst, int32_t n, int32_t relation) {
  const __m128 l = _mm_set1_ps(*level);
  if (relation == relation::kOneTestAbove) mapTo(src, dst, n, [&](__m128i v) { return si(_mm_min_ps(ps(v), l)); });
  else mapTo(src, dst, n, [&](__m128i v) { return si(_mm_max_ps(ps(v), l)); });
}

// Kept where not (level < x): a NaN element stays, a NaN level keeps all.
void vpReplaceAboveF32Kernel(const float* src, float* dst, int32_t n, const float* level, const float* value) {
  const __m128 l = _mm_set1_ps(*level), v = _mm_set1_ps(*value);
  mapTo(src, dst, n, [&](__m128i x) { return si(selectPs(_mm_cmpnlt_ps(l, ps(x)), ps(x), v)); });
}
#endif

#if VP_LEVEL >= 1
// Kept where level <= x (ordered): a NaN element or a NaN level is replaced.
void vpReplaceBelowF32Kernel(const float* src, float* dst, int32_t n, const float* level, const float* value) {
  const __m128 l = _mm_set1_ps(*level), v = _mm_set1_ps(*value);
  mapTo(src, dst, n, [&](__m128i x) { return si(selectPs(_mm_cmple_ps(l, ps(x)), ps(x), v)); });
}
#endif

// relation 0 clips below, anything else above; exact signed minimum and
// maximum.
void vpClipI16Kernel(int32_t level, const int16_t* src, int16_t* dst, int32_t n, int32_t relation) {
  const __m128i l = _mm_set1_epi16(static_cast<int16_t>(level));
  if (relation == relation::kZeroTestBelow) mapTo(src, dst, n, [&](__m128i x) { return _mm_max_epi16(x, l); });
  else mapTo(src, dst, n, [&](__m128i x) { return _mm_min_epi16(x, l); });
}

// ---------------------------------------------------------------------------
// Doubles into a separate destination.

void vpClipF64Kernel(const double* level, const double* src, double* dst, int32_t n, int32_t relation) {
  const __m128d l = _mm_set1_pd(*level);
  if (relation == relation::kZeroTestBelow) mapTo(src, dst, n, [&](__m128i v) { return si(_mm_max_pd(pd(v), l)); });
  else mapTo(src, dst, n, [&](__m128i v) { return si(_mm_min_pd(pd(v), l)); });
}

void vpReplaceBelowF64Kernel(const double* src, double* dst, int32_t n, const double* level, const double* value) {
  const __m128d l = _mm_set1_pd(*level), v = _mm_set1_pd(*value);
  mapTo(src, dst, n, [&](__m128i x) { return si(selectPd(_mm_cmple_pd(l, pd(x)), pd(x), v)); });
}

void vpReplaceAboveF64Kernel(const double* src, double* dst, int32_t n, const double* level, const double* value) {
  const __m128d l = _mm_set1_pd(*level), v = _mm_set1_pd(*value);
  mapTo(src, dst, n, [&](__m128i x) { return si(selectPd(_mm_cmpnlt_pd(l, pd(x)), pd(x), v)); });
}

// ---------------------------------------------------------------------------
// 32-bit clip above and replace outside.

// In place, only what changes is written: a head element when it exceeds
// the level, a block of eight or a piece of four or two when one of its
// elements does; a last single element is always written.
void vpClipAboveI32InPlaceKernel(int32_t* x, int32_t count, int32_t level) {
  const __m128i l = _mm_set1_epi32(level);
  auto clip = [&](__m128i v) { return selectSi(_mm_cmpgt_epi32(v, l), l, v); };
  int64_t n = count;
  for (; n > 0 && (addressOf(x) & 12); --n, ++x)
    if (at(x, 0) > level) put(x, 0, level);
  for (; n >= 8; n -= 8, x += 8) {
    const __m128i v0 = loadu<__m128i>(x), v1 = loadu<__m128i>(x + 4);
    if (_mm_movemask_epi8(_mm_or_si128(_mm_cmpgt_epi32(v0, l), _mm_cmpgt_epi32(v1, l)))) {
      storeu(x, clip(v0));
      storeu(x + 4, clip(v1));
    }
  }
  for (int64_t piece : {4, 2}) {
    if (n < piece) continue;
    const __m128i v = loadPart(x, piece);
    if (_mm_movemask_epi8(_mm_cmpgt_epi32(v, l)) & laneBits(piece, 4)) storePart(x, clip(v), piece);
    n -= piece, x += piece;
  }
  if (n == 1) storePart(x, clip(loadPart(x, 1)), 1);
}

void vpClipAboveI32Kernel(const int32_t* src, int32_t* dst, int32_t n, int32_t level) {
  const __m128i l = _mm_set1_epi32(level);
  mapTo(src, dst, n, [&](__m128i v) { return selectSi(_mm_cmpgt_epi32(v, l), l, v); });
}

// In place, an element, a block of four or a piece of two is written only
// when one of its elements lies outside.
void vpReplaceOutsideI32InPlaceKernel(int32_t* x, int32_t count, int32_t levelLo, int32_t valueLo, int32_t levelHi,
                                      int32_t valueHi) {
  const OutsideI32 op{_mm_set1_epi32(levelLo), _mm_set1_epi32(valueLo), _mm_set1_epi32(levelHi),
                      _mm_set1_epi32(valueHi)};
  auto piece = [&](int64_t k) {
    const __m128i v = loadPart(x, k);
    if (_mm_movemask_epi8(_mm_or_si128(op.below(v), op.above(v))) & laneBits(k, 4)) storePart(x, op(v), k);
    x += k;
  };
  int64_t n = count;
  for (; n > 0 && (addressOf(x) & 12); --n) piece(1);
  for (; n >= 4; n -= 4) piece(4);
  if (n >= 2) piece(2), n -= 2;
  if (n == 1) piece(1);
}

void vpReplaceOutsideI32Kernel(const int32_t* src, int32_t* dst, int32_t n, int32_t levelLo, int32_t valueLo,
                               int32_t levelHi, int32_t valueHi) {
  mapTo(src, dst, n,
        OutsideI32{_mm_set1_epi32(levelLo), _mm_set1_epi32(valueLo), _mm_set1_epi32(levelHi), _mm_set1_epi32(valueHi)});
}

// ---------------------------------------------------------------------------
// Sign-keeping magnitude clips.

// Below: m = (0 - level) ^ level (the sign bit for a nonzero level);
// x' = max(x & ~m, level) | (x & m). Above: x' = max(min(x, level), 0 - level).
void vpClipBelowAbsF32Kernel(const float* src, float* dst, int32_t n, const float* level) {
  const __m128 l = _mm_set1_ps(*level);
  const __m128 m = _mm_xor_ps(_mm_sub_ps(_mm_setzero_ps(), l), l);
  mapTo(src, dst, n, [&](__m128i v) {
    const __m128 x = ps(v);
    return si(_mm_or_ps(_mm_max_ps(_mm_andnot_ps(m, x), l), _mm_and_ps(x, m)));
  });
}

void vpClipBelowAbsF64Kernel(const double* src, double* dst, int32_t n, const double* level) {
  const __m128d l = _mm_set1_pd(*level);
  const __m128d m = _mm_xor_pd(_mm_sub_pd(_mm_setzero_pd(), l), l);
  mapTo(src, dst, n, [&](__m128i v) {
    const __m128d x = pd(v);
    return si(_mm_or_pd(_mm_max_pd(_mm_andnot_pd(m, x), l), _mm_and_pd(x, m)));
  });
}

#if VP_LEVEL <= 1
void vpClipAboveAbsF32Kernel(const float* src, float* dst, int32_t n, const float* level) {
  const __m128 l = _mm_set1_ps(*level), nl = _mm_sub_ps(_mm_setzero_ps(), l);
  mapTo(src, dst, n, [&](__m128i v) { return si(_mm_max_ps(_mm_min_ps(ps(v), l), nl)); });
}

void vpClipAboveAbsF64Kernel(const double* src, double* dst, int32_t n, const double* level) {
  const __m128d l = _mm_set1_pd(*level), nl = _mm_sub_pd(_mm_setzero_pd(), l);
  mapTo(src, dst, n, [&](__m128i v) { return si(_mm_max_pd(_mm_min_pd(pd(v), l), nl)); });
}
#endif

// 16-bit: the clamp by signed minimum and maximum; the clip below on the
// unsigned patterns: t = max(u, level) by a saturating subtract and add,
// then min(t, -level) by two saturating subtractions.
void vpClipAboveAbsI16Kernel(const int16_t* src, int16_t* dst, int32_t n, int32_t level) {
  const __m128i l = _mm_set1_epi16(static_cast<int16_t>(level));
  const __m128i nl = _mm_sub_epi16(_mm_setzero_si128(), l);
  mapTo(src, dst, n, [&](__m128i x) { return _mm_max_epi16(_mm_min_epi16(x, l), nl); });
}

void vpClipBelowAbsI16Kernel(const int16_t* src, int16_t* dst, int32_t n, int32_t level) {
  const __m128i l = _mm_set1_epi16(static_cast<int16_t>(level));
  const __m128i k = _mm_sub_epi16(_mm_setzero_si128(), l);
  mapTo(src, dst, n, [&](__m128i u) {
    const __m128i t = _mm_adds_epu16(_mm_subs_epu16(u, l), l);
    return _mm_subs_epu16(t, _mm_subs_epu16(t, k));
  });
}

// 32-bit: compares and selects (SSE2 has no 32-bit minimum or maximum).
void vpClipAboveAbsI32Kernel(const int32_t* src, int32_t* dst, int32_t n, int32_t level) {
  const __m128i l = _mm_set1_epi32(level);
  const __m128i nl = _mm_sub_epi32(_mm_setzero_si128(), l);
  mapTo(src, dst, n, [&](__m128i x) {
    const __m128i a = selectSi(_mm_cmpgt_epi32(l, x), x, l);
    return selectSi(_mm_cmpgt_epi32(a, nl), a, nl);
  });
}

void vpClipBelowAbsI32Kernel(const int32_t* src, int32_t* dst, int32_t n, int32_t level) {
  const __m128i l = _mm_set1_epi32(level);
  const __m128i nl = _mm_sub_epi32(_mm_setzero_si128(), l), minus1 = _mm_set1_epi32(-1);
  mapTo(src, dst, n, [&](__m128i x) {
    const __m128i a = selectSi(_mm_cmpgt_epi32(x, l), x, l);
    const __m128i b = selectSi(_mm_cmpgt_epi32(nl, x), x, nl);
    return selectSi(_mm_cmpgt_epi32(x, minus1), a, b);
  });
}

}  // namespace vp::VP_NS
