// Magnitude thresholds of complex samples: clip and replace for complex
// 16-bit integers, doubles and floats. Magnitudes are compared squared; an
// element that does not cross the level keeps its exact bits. One body per
// kernel, 128-bit SSE2 operations at every level (horizontal sums are formed
// by unpacking, which gives the same bits as the SSE3 horizontal add).
#include "vector/frame/start_recip_sqrt.h"
#include "vector/signal/arith_simd.h"
#include "vector/signal/lanes_simd.h"
#include "vector/signal/other_types.h"

namespace vp::VP_NS {
namespace {

// One complex double or complex float as a unit of the element-wise pass.
struct ComplexF64Bits {
  uint64_t re, im;
};
using ComplexF32Bits = uint64_t;
using ComplexI16Bits = uint32_t;

// ---------------------------------------------------------------------------
// Complex 16-bit magnitude clip.

// Rounding biases: above, toward zero except within 1.25e-11 below an
// integer; below, away from zero except within 4.18e-11 above one. Parts
// that are whole numbers in exact arithmetic stay whole.
constexpr uint64_t kAboveBias = 0x3DAB7CDFD9D7BDBBull;  // 1.25e-11
constexpr uint64_t kBelowBias = 0x3FEFFFFFFFFA4190ull;  // 0.9999999999582077

struct ClipComplexI16 {
  int16_t level;
  int64_t level2;
  double level2d, bias;
  bool above;
  __m128i level2v;

  ClipComplexI16(int32_t levelArg, int32_t relation)
      : level(static_cast<int16_t>(levelArg)),
        level2(static_cast<int64_t>(level) * level),
        level2d(static_cast<double>(level2)),
        bias(doubleFrom(relation != relation::kZeroTestBelow ? kAboveBias : kBelowBias)),
        above(relation != relation::kZeroTestBelow),
        level2v(_mm_set1_epi32(static_cast<int32_t>(level2))) {}

  int16_t scalePart(int64_t p, double factor) const {
    const double a = static_cast<double>(p < 0 ? -p : p) * factor + bias;
    int32_t q = _mm_cvttsd_si32(_mm_set_sd(a));
    if (q > 32767) q = 32767;
    return static_cast<int16_t>(p >= 0 ? q : -q);
  }

  // The element rule for one sample; false when it stays as it is.
  bool one(const int16_t* in, int16_t* out) const {
    const int64_t re = at(in, 0), im = at(in, 1), m = re * re + im * im;
    if (above ? !(m > level2) : !(m < level2)) return false;
    if (!above && m == 0) {
      put(out, 0, level);
      put<int16_t>(out, 1, 0);
      return true;
    }
    const double factor = sqrtOf(level2d / static_cast<double>(m));
    const int16_t r[2] = {scalePart(re, factor), scalePart(im, factor)};
    put(out, 0, r[0]);
    put(out, 1, r[1]);
    return true;
  }

  // Lanes of four samples that change. The squared magnitude of
  // (-32768, -32768) wraps to -2^31 in its 32-bit lane and counts as 2^31.
  int changes(__m128i x) const {
    const __m128i m = _mm_madd_epi16(x, x);
    const __m128i wrapped = _mm_cmpeq_epi32(m, _mm_set1_epi32(INT32_MIN));
    const __m128i mask = above ? _mm_or_si128(_mm_cmpgt_epi32(m, level2v), wrapped)
                               : _mm_andnot_si128(wrapped, _mm_cmpgt_epi32(level2v, m));
    return _mm_movemask_ps(_mm_castsi128_ps(mask));
  }
};

}  // namespace

void vpClipComplexI16Kernel(int32_t level, const int16_t* src, int16_t* dst, int32_t count, int32_t relation) {
  const ClipComplexI16 clip(level, relation);
  int64_t n = count;
  auto single = [&]() {
    int16_t r[2];
    std::memcpy(r, src, 4);
    clip.one(src, r);
    std::memcpy(dst, r, 4);
    src += 2, dst += 2, --n;
  };
  while (n > 0 && (addressOf(dst) & 12)) single();
  // In place on aligned data a block without a change is not written.
  const bool inPlace = src == dst && (addressOf(dst) & 15) == 0;
  for (; n >= 4; n -= 4, src += 8, dst += 8) {
    const __m128i x = loadu<__m128i>(src);
    const int lanes = clip.changes(x);
    if (!lanes && inPlace) continue;
    alignas(16) int16_t block[8];
    _mm_store_si128(reinterpret_cast<__m128i*>(block), x);
    for (int k = 0; k < 4; ++k)
      if (lanes & (1 << k)) clip.one(block + 2 * k, block + 2 * k);
    storeu(dst, _mm_load_si128(reinterpret_cast<const __m128i*>(block)));
  }
  while (n > 0) single();
}

// ---------------------------------------------------------------------------
// Complex-double magnitude clip and replace.

namespace {

// Squared magnitudes of two complex doubles: (re0^2 + im0^2, re1^2 + im1^2).
inline __m128d magnitudes(__m128d z0, __m128d z1) {
  const __m128d s0 = _mm_mul_pd(z0, z0), s1 = _mm_mul_pd(z1, z1);
  return _mm_add_pd(_mm_unpacklo_pd(s0, s1), _mm_unpackhi_pd(s0, s1));
}
inline __m128d magnitude(__m128d z) { return magnitudes(z, z); }

struct ClipComplexF64 {
  double level, level2;
  bool above;
  __m128d level2v;
  ClipComplexF64(double l, int32_t relation)
      : level(l), level2(l * l), above(relation != relation::kZeroTestBelow), level2v(_mm_set1_pd(level2)) {}

  // Flags of two elements (ordered compares: NaN is never flagged).
  int flags(__m128d m) const {
    return _mm_movemask_pd(above ? _mm_cmplt_pd(level2v, m) : _mm_cmplt_pd(m, level2v));
  }
  // A flagged element: times sqrt(L / m), or in the below form with m == 0
  // the level as its real part.
  __m128d fix(__m128d z, double m) const {
    if (!above && m == 0.0) return _mm_move_sd(z, _mm_set_sd(level));
    return _mm_mul_pd(z, _mm_set1_pd(sqrtOf(level2 / m)));
  }
};

}  // namespace

void vpClipComplexF64Kernel(const double* level, const double* src, double* dst, int32_t count, int32_t relation) {
  const ClipComplexF64 clip(*level, relation);
  const int64_t n = count;
  // In place on 16-byte boundaries a pair with nothing flagged is not written.
  const bool inPlace = src == dst && ((addressOf(src) | addressOf(dst)) & 15) == 0;
  int64_t i = 0;
  for (; i + 2 <= n; i += 2) {
    __m128d z0 = loadu<__m128d>(src + 2 * i), z1 = loadu<__m128d>(src + 2 * i + 2);
    const __m128d m = magnitudes(z0, z1);
    const int flagged = clip.flags(m);
    if (!flagged && inPlace) continue;
    if (flagged == 3 && (clip.above || !_mm_movemask_pd(_mm_cmpeq_pd(m, _mm_setzero_pd())))) {
      // Both flagged and scaled: one two-lane division and square root.
      const __m128d f = _mm_sqrt_pd(_mm_div_pd(clip.level2v, m));
      z0 = _mm_mul_pd(z0, _mm_unpacklo_pd(f, f));
      z1 = _mm_mul_pd(z1, _mm_unpackhi_pd(f, f));
    } else {
      if (flagged & 1) z0 = clip.fix(z0, _mm_cvtsd_f64(m));
      if (flagged & 2) z1 = clip.fix(z1, _mm_cvtsd_f64(_mm_unpackhi_pd(m, m)));
    }
    storeu(dst + 2 * i, z0);
    storeu(dst + 2 * i + 2, z1);
  }
  if (i < n) {
    __m128d z = loadu<__m128d>(src + 2 * i);
    const __m128d m = magnitude(z);
    if (clip.flags(m) & 1) z = clip.fix(z, _mm_cvtsd_f64(m));
    storeu(dst + 2 * i, z);
  }
}

namespace {

// Replace below: m < L (ordered, NaN never); above: not (m <= L) (NaN always).
struct ReplaceComplexF64 {
  __m128d level2, value;
  bool above;
  ReplaceComplexF64(const double* level, const double* v, bool aboveForm)
      : level2(_mm_set1_pd(*level * *level)), value(loadu<__m128d>(v)), above(aboveForm) {}
  int flags(__m128d m) const { return _mm_movemask_pd(above ? _mm_cmpnle_pd(m, level2) : _mm_cmplt_pd(m, level2)); }
};

// In place: only flagged elements are written, each with its own store.
void replaceComplexF64InPlace(double* x, int64_t n, const ReplaceComplexF64& r) {
  int64_t i = 0;
  for (; i + 2 <= n; i += 2) {
    const int flagged = r.flags(magnitudes(loadu<__m128d>(x + 2 * i), loadu<__m128d>(x + 2 * i + 2)));
    if (flagged & 1) storeu(x + 2 * i, r.value);
    if (flagged & 2) storeu(x + 2 * i + 2, r.value);
  }
  if (i < n && (r.flags(magnitude(loadu<__m128d>(x + 2 * i))) & 1)) storeu(x + 2 * i, r.value);
}

void replaceComplexF64(const double* src, double* dst, int64_t n, const ReplaceComplexF64& r) {
  mapTo(reinterpret_cast<const ComplexF64Bits*>(src), reinterpret_cast<ComplexF64Bits*>(dst), n, [&](__m128i v) {
    const __m128d z = _mm_castsi128_pd(v);
    return (r.flags(magnitude(z)) & 1) ? _mm_castpd_si128(r.value) : v;
  });
}

}  // namespace

void vpReplaceBelowComplexF64InPlaceKernel(double* x, int32_t n, const double* level, const double* value) {
  replaceComplexF64InPlace(x, n, ReplaceComplexF64(level, value, false));
}
void vpReplaceBelowComplexF64Kernel(const double* src, double* dst, int32_t n, const double* level, const double* value) {
  replaceComplexF64(src, dst, n, ReplaceComplexF64(level, value, false));
}
void vpReplaceAboveComplexF64InPlaceKernel(double* x, int32_t n, const double* level, const double* value) {
  replaceComplexF64InPlace(x, n, ReplaceComplexF64(level, value, true));
}
void vpReplaceAboveComplexF64Kernel(const double* src, double* dst, int32_t n, const double* level, const double* value) {
  replaceComplexF64(src, dst, n, ReplaceComplexF64(level, value, true));
}

// ---------------------------------------------------------------------------
// Complex 16-bit magnitude replace.

namespace {

// m - 1 is exact for every sample, the wrapped 2^31 included; below keeps
// where m - 1 > L - 2 (m >= L), above where L > m - 1 (m <= L).
void replaceComplexI16(const int16_t* src, int16_t* dst, int64_t n, int32_t level, const int16_t* value, bool above) {
  const int32_t l = static_cast<int16_t>(level);
  const __m128i bound = _mm_set1_epi32(above ? l * l : l * l - 2);
  const __m128i minus1 = _mm_set1_epi32(-1);
  uint32_t word;
  std::memcpy(&word, value, 4);
  const __m128i v = _mm_set1_epi32(static_cast<int32_t>(word));
  mapTo(reinterpret_cast<const ComplexI16Bits*>(src), reinterpret_cast<ComplexI16Bits*>(dst), n, [&](__m128i x) {
    const __m128i m1 = _mm_add_epi32(_mm_madd_epi16(x, x), minus1);
    const __m128i keep = above ? _mm_cmpgt_epi32(bound, m1) : _mm_cmpgt_epi32(m1, bound);
    return selectSi(keep, x, v);
  });
}

}  // namespace

void vpReplaceBelowComplexI16Kernel(const int16_t* src, int16_t* dst, int32_t n, int32_t level, const int16_t* value) {
  replaceComplexI16(src, dst, n, level, value, false);
}
void vpReplaceAboveComplexI16Kernel(const int16_t* src, int16_t* dst, int32_t n, int32_t level, const int16_t* value) {
  replaceComplexI16(src, dst, n, level, value, true);
}

// ---------------------------------------------------------------------------
// Complex-float magnitude clip and replace.

namespace {

// Squared magnitudes of complex floats, each in both lanes of its element:
// the squares plus the squares with re and im swapped.
inline __m128 swapParts(__m128 v) { return _mm_shuffle_ps(v, v, _MM_SHUFFLE(2, 3, 0, 1)); }
#if VP_LEVEL >= 2
inline __m256 swapParts(__m256 v) { return _mm256_shuffle_ps(v, v, _MM_SHUFFLE(2, 3, 0, 1)); }
#endif
template <class V>
inline V magnitudesF32(V z) {
  const V sq = z * z;
  return sq + swapParts(sq);
}

// Selection per element: above L^2 < s (ordered), below not (L^2 <= s), which
// also selects NaN. A selected element is multiplied by f = (y h)(3 - (s y) y),
// y the second-order reciprocal-square-root start of s (start_recip_sqrt.h; the
// step is built for the estimates' 12 bits, which that start gives with two to
// spare) and h = L / 2: one Newton step towards L / sqrt(s). In the below form
// a selected zero element (s == 0, subnormal s under DAZ too) first gets 2h = L
// added to its real part and then the factor of s = L^2. Elements not selected
// keep their bits. Written once for registers of either width.
struct ClipComplexF32 {
  __m128 level2, half, three;
  float level2f, halff, threef;
  bool above;
  ClipComplexF32(float level, int32_t relation)
      : level2(_mm_set1_ps(level * level)),
        half(_mm_set1_ps(level * 0.5f)),
        three(_mm_set1_ps(3.0f)),
        level2f(level * level),
        halff(level * 0.5f),
        threef(3.0f),
        above(relation == relation::kOneTestAbove) {}
  // A constant at the register width V: the narrow register as it is (an
  // operand read from memory), the wide one broadcast from the float.
  template <class V>
  static V constant(const __m128& c, float f) {
    if constexpr (sizeof(V) == 16) return c;
#if VP_LEVEL >= 2
    else return _mm256_set1_ps(f);
#endif
  }
  template <class V>
  V selection(V s) const {
    const V l2 = constant<V>(level2, level2f);
    return above ? lessF(l2, s) : andNotF(lessEqualF(l2, s), floatsOf(fillWords<V>(~0u)));
  }

  // Two elements; `lanes` limits the selection to the loaded ones. Returns
  // the new register and whether anything was selected.
  __m128 apply(__m128 z, __m128 lanes, bool& any) const {
    __m128 s = magnitudesF32(z);
    const __m128 selected = _mm_and_ps(selection(s), lanes);
    any = _mm_movemask_ps(selected) != 0;
    if (!any) return z;
    prepare(z, s, selected);
    return selectF(selected, z * factor(s, start::recipSqrtQuad(s)), z);
  }

  // 2P registers, every lane loaded: one start serves the squared
  // magnitudes of two registers (each element's sits in both of its lanes,
  // the same value, as addition commutes), and the P starts run side by
  // side. any[j] tells whether block j (registers 2j and 2j + 1) had a
  // selected element; registers without one come back unchanged.
  template <int P, class V>
  void applyPairs(V (&z)[2 * P], bool (&any)[P]) const {
    V s[2 * P], selected[2 * P];
    for (int k = 0; k < 2 * P; ++k) {
      s[k] = magnitudesF32(z[k]);
      selected[k] = selection(s[k]);
    }
    bool anyAtAll = false;
    for (int j = 0; j < P; ++j) {
      any[j] = signsOf(orF(selected[2 * j], selected[2 * j + 1])) != 0;
      anyAtAll |= any[j];
    }
    if (!anyAtAll) return;
    for (int k = 0; k < 2 * P; ++k) prepare(z[k], s[k], selected[k]);
    // Every other lane of two registers: one magnitude per element.
    V pairs[P], unused;
    WordsFor<V> edges{};
    for (int j = 0; j < P; ++j) {
      splitParts(s[2 * j], s[2 * j + 1], pairs[j], unused);
      edges |= start::commonRangeOffset(pairs[j]);
    }
    V y[P];
    if (start::outsideCommonRange(edges) == 0) {
      start::recipSqrtQuadCommon(pairs, y);
    } else {
      for (int j = 0; j < P; ++j) y[j] = start::recipSqrtQuad(pairs[j]);
    }
    // The factors of the elements of two registers in one, then spread to
    // both lanes of each element.
    for (int j = 0; j < P; ++j) {
      V f0, f1;
      const V f = factor(pairs[j], y[j]);
      joinParts(f, f, f0, f1);
      z[2 * j] = selectF(selected[2 * j], z[2 * j] * f0, z[2 * j]);
      z[2 * j + 1] = selectF(selected[2 * j + 1], z[2 * j + 1] * f1, z[2 * j + 1]);
    }
  }

#if VP_LEVEL <= 1
  // applyPairs<2> with the parts apart (four real and four imaginary lanes
  // per block, put back together at the end), for the narrow levels: the
  // same operations on the same values lane by lane, so the same bits. re
  // re + im im adds the squares in the order magnitudesF32 does, one lane
  // per element, so the selection and the factor need no spreading to both
  // lanes of an element. About an eighth fewer vector operations than the
  // interleaved form, which bound these levels.
  void applySplit(__m128 (&z)[4], bool (&any)[2]) const {
    __m128 re[2], im[2], s[2], selected[2];
    for (int j = 0; j < 2; ++j) {
      split4(z[2 * j], z[2 * j + 1], re[j], im[j]);
      s[j] = re[j] * re[j] + im[j] * im[j];
      selected[j] = selection(s[j]);
      any[j] = signsOf(selected[j]) != 0;
    }
    if (!any[0] && !any[1]) return;
    if (!above) {
      for (int j = 0; j < 2; ++j) {
        const __m128 zero = andF(equalF(s[j], fill<__m128>(0.0f)), selected[j]);
        re[j] = selectF(zero, re[j] + (half + half), re[j]);
        s[j] = selectF(zero, level2, s[j]);
      }
    }
    __m128 y[2];
    if (start::outsideCommonRange(start::commonRangeOffset(s[0]) | start::commonRangeOffset(s[1])) == 0) {
      start::recipSqrtQuadCommon(s, y);
    } else {
      for (int j = 0; j < 2; ++j) y[j] = start::recipSqrtQuad(s[j]);
    }
    for (int j = 0; j < 2; ++j) {
      const __m128 f = factor(s[j], y[j]);
      join4(selectF(selected[j], re[j] * f, re[j]), selectF(selected[j], im[j] * f, im[j]), z[2 * j], z[2 * j + 1]);
    }
  }
#endif

 private:
  // The below form's selected zero elements: L added to the real part, and
  // s = L^2.
  template <class V>
  void prepare(V& z, V& s, V selected) const {
    if (above) return;
    WordsFor<V> real{};
    for (int i = 0; i < kFloatLanes<V>; i += 2) real[i] = ~0u;
    const V zero = andF(equalF(s, fill<V>(0.0f)), selected);
    const V h = constant<V>(half, halff);
    z = selectF(andF(zero, floatsOf(real)), z + (h + h), z);
    s = selectF(zero, constant<V>(level2, level2f), s);
  }
  // One Newton step from the start y of 1/sqrt(s), times L.
  template <class V>
  V factor(V s, V y) const {
    return (y * constant<V>(half, halff)) * (constant<V>(three, threef) - (s * y) * y);
  }
};

inline __m128 lanesOf(int64_t elements) {
  return elements >= 2 ? _mm_castsi128_ps(_mm_set1_epi32(-1)) : _mm_castsi128_ps(_mm_set_epi32(0, 0, -1, -1));
}

// `inPlace` skips the store of a piece in which nothing is selected.
void clipComplexF32(const ClipComplexF32& clip, const float* src, float* dst, int64_t n, bool inPlace) {
  auto piece = [&](int64_t k) {  // one or two elements
    bool any;
    const __m128 z = clip.apply(_mm_castsi128_ps(loadPart(src, 2 * k)), lanesOf(k), any);
    if (any || !inPlace) storePart(dst, _mm_castps_si128(z), 2 * k);
    src += 2 * k, dst += 2 * k, n -= k;
  };
  if (addressOf(src) & 8) piece(1);
#if VP_LEVEL >= 2
  // Sixteen elements at a time in four wide registers (below level 2, eight
  // narrow registers would not stay in the sixteen the level has).
  constexpr int kPairs = 16 / kLanesF;
  for (; n >= 16; n -= 16, src += 16 * 2, dst += 16 * 2) {
    VecF z[2 * kPairs];
    bool any[kPairs];
    for (int k = 0; k < 2 * kPairs; ++k) z[k] = loadu<VecF>(src + kLanesF * k);
    clip.applyPairs<kPairs>(z, any);
    for (int j = 0; j < kPairs; ++j) {
      if (!inPlace || any[j]) storeu(dst + 2 * kLanesF * j, z[2 * j]), storeu(dst + 2 * kLanesF * j + kLanesF, z[2 * j + 1]);
    }
  }
#endif
  // Then two blocks of four elements at a time; a last single block runs
  // with a copy of itself as its partner, whose results are not stored.
  auto blocks = [&](__m128 (&z)[4], bool both) {
    bool any[2];
#if VP_LEVEL <= 1
    clip.applySplit(z, any);
#else
    clip.applyPairs<2>(z, any);
#endif
    if (!inPlace || any[0]) _mm_storeu_ps(dst, z[0]), _mm_storeu_ps(dst + 4, z[1]);
    if (both && (!inPlace || any[1])) _mm_storeu_ps(dst + 8, z[2]), _mm_storeu_ps(dst + 12, z[3]);
  };
  for (; n >= 8; n -= 8, src += 8 * 2, dst += 8 * 2) {
    __m128 z[4] = {_mm_loadu_ps(src), _mm_loadu_ps(src + 4), _mm_loadu_ps(src + 8), _mm_loadu_ps(src + 12)};
    blocks(z, true);
  }
  if (n >= 4) {
    const __m128 z0 = _mm_loadu_ps(src), z1 = _mm_loadu_ps(src + 4);
    __m128 z[4] = {z0, z1, z0, z1};
    blocks(z, false);
    n -= 4, src += 8, dst += 8;
  }
  if (n >= 2) piece(2);
  if (n == 1) piece(1);
}

}  // namespace

void vpClipComplexF32InPlaceKernel(const float* level, float* x, int32_t n, int32_t relation) {
  clipComplexF32(ClipComplexF32(*level, relation), x, x, n, true);
}

void vpClipComplexF32Kernel(const float* level, const float* src, float* dst, int32_t n, int32_t relation) {
  clipComplexF32(ClipComplexF32(*level, relation), src, dst, n, false);
}

namespace {

// Replace below keeps not (s < L^2) (NaN kept), above keeps s <= L^2 (NaN
// replaced); both parts of an element are selected together.
void replaceComplexF32(const float* src, float* dst, int64_t n, const float* level, const float* value, bool above) {
  const __m128 level2 = _mm_set1_ps(*level * *level);
  const __m128 v = _mm_castsi128_ps(_mm_set1_epi64x(loadu<int64_t>(value)));
  mapTo(reinterpret_cast<const ComplexF32Bits*>(src), reinterpret_cast<ComplexF32Bits*>(dst), n, [&](__m128i x) {
    const __m128 z = _mm_castsi128_ps(x), s = magnitudesF32(z);
    const __m128 keep = above ? _mm_cmple_ps(s, level2) : _mm_cmpnlt_ps(s, level2);
    return _mm_castps_si128(selectPs(keep, z, v));
  });
}

}  // namespace

void vpReplaceBelowComplexF32Kernel(const float* src, float* dst, int32_t n, const float* level, const float* value) {
  replaceComplexF32(src, dst, n, level, value, false);
}
void vpReplaceAboveComplexF32Kernel(const float* src, float* dst, int32_t n, const float* level, const float* value) {
  replaceComplexF32(src, dst, n, level, value, true);
}

}  // namespace vp::VP_NS
