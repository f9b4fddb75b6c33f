// The step sequences (sequences.h), one pass each. An element goes through
// the very operations of the entries a sequence replaces, in registers of
// the level's width and then one at a time at the end, so it comes out as
// the level's element-wise entries leave it.
#include <immintrin.h>

#include <cmath>

#include "vector/signal/arith_levels.h"
#include "vector/signal/arith_simd.h"
#include "vector/signal/sequences_levels.h"

namespace vp::VP_NS {
namespace {

using status::kNullPointer;
using status::kOk;
using status::kSizeError;

// With U = double this reads one element, so one step body serves both the registers and the tail.
template <class U>
inline U ld(const double* p) {
  return loadu<U>(p);
}

template <class U>
inline U bc(double k) {
  if constexpr (sizeof(U) == sizeof(double)) return k;
  else return splat<U>(k);
}

// The per-element steps are inlined into the pass whatever the compiler's
// estimate of their size.
#define VP_INLINE __attribute__((always_inline))

// step(U{}, i) over [0, n): two registers a turn, one register, then single
// elements.
template <class Step>
inline void pass(int64_t n, Step step) {
  // The step's first argument carries only a type, which picks register or single-element code.
  // With L = 4 and n = 11, one turn covers 0 to 7, no further register fits (8 + 4 > 11), and 8, 9
  // and 10 go singly. The 64-bit index keeps i + 2 * L from overflowing for n near the int32_t
  // limit.
  constexpr int64_t L = kLanesD;
  int64_t i = 0;
  for (; i + 2 * L <= n; i += 2 * L) {
    step(VecD{}, i);
    step(VecD{}, i + L);
  }
  for (; i + L <= n; i += L) step(VecD{}, i);
  for (; i < n; ++i) step(double{}, i);
}

// A constant as one element and as a register, made once per call.
struct Splat {
  // The two get overloads are chosen by the step's type tag, so a step writes get(t) for either
  // width.
  explicit Splat(double x) : one(x), lanes(bc<VecD>(x)) {}
  double get(double) const { return one; }
  VecD get(VecD) const { return lanes; }
  double one;
  VecD lanes;
};

// The shortcuts of vpMulConstF64 (1 copies, 0 stores +0.0), chosen once per
// call: each case is a pass of its own.
enum ScaleCase { kCopy, kZero, kMultiply };
// A k of -0.0 also compares equal to 0.0 and takes kZero; a NaN fails both tests and is
// multiplied. The enum values index the first dimension of the kPasses tables, so their order must
// match.
inline int scaleCaseOf(double k) { return k == 1.0 ? kCopy : k == 0.0 ? kZero : kMultiply; }
template <int kCase, class U>
inline U scaled(U x, const Splat& k) {
  // The copy and zero cases never read k. Zero is a real shortcut, not a product: an infinite or
  // NaN x gives +0.0 where x * 0 would be NaN, and a negative x does not give -0.0.
  if constexpr (kCase == kCopy) return x;
  else if constexpr (kCase == kZero) return U{};
  else return x * k.get(x);
}

#if VP_LEVEL >= 2
// A value is unordered with itself only when it is a NaN, so exactly the NaN lanes come back with
// all bits set.
inline VecD unordered(VecD x) { return _mm256_cmp_pd(x, x, _CMP_UNORD_Q); }
inline VecD orOf(VecD a, VecD b) { return _mm256_or_pd(a, b); }
inline int signs(VecD m) { return _mm256_movemask_pd(m); }
// Above 1, below -1, or NaN.
inline int outsideOne(VecD v) {
  // The negated comparisons are true for unordered operands, which is how a NaN lane gets caught
  // too. Lanes at exactly 1.0 or -1.0 are not flagged.
  return signs(orOf(_mm256_cmp_pd(v, bc<VecD>(1.0), _CMP_NLE_UQ), _mm256_cmp_pd(v, bc<VecD>(-1.0), _CMP_NGE_UQ)));
}
#else
inline VecD unordered(VecD x) { return _mm_cmpunord_pd(x, x); }
inline VecD orOf(VecD a, VecD b) { return _mm_or_pd(a, b); }
inline int signs(VecD m) { return _mm_movemask_pd(m); }
inline int outsideOne(VecD v) {
  return signs(orOf(_mm_cmpnle_pd(v, bc<VecD>(1.0)), _mm_cmpnge_pd(v, bc<VecD>(-1.0))));
}
#endif

// The largest magnitude of the elements added, and whether one was a NaN
// (then the largest is not asked for).
class Peak {
 public:
  // The NaN mark is sticky and kept apart from the maximum, so the answer does not depend on what
  // maxOf does with a NaN. Single elements and registers accumulate separately and meet only in
  // sawNan and largest.
  void add(double x) {
    nanOne_ |= x != x;
    one_ = maxOf(one_, absOf(x));
  }
  void add(VecD x) {
    nanLanes_ = orOf(nanLanes_, unordered(x));
    lanes_ = maxOf(lanes_, absOf(x));
  }
  bool sawNan() const { return nanOne_ || signs(nanLanes_) != 0; }
  // Lanes that no register step reached still hold their initial 0.0, which cannot beat a
  // magnitude, so blocks shorter than a register need no special case.
  double largest() const {
    double m = one_;
    for (int l = 0; l < kLanesD; ++l) m = maxOf(m, lanes_[l]);
    return m;
  }
  // The largest, or a NaN when one was seen.
  double value() const { return sawNan() ? doubleFrom(0x7FF8000000000000ull) : largest(); }

 private:
  VecD lanes_{}, nanLanes_{};
  double one_ = 0.0;
  bool nanOne_ = false;
};

// An infinity gives the bound (the formula would give NaN), a NaN gives 0:
// what goes round a feedback loop must not stay non-finite.
double softLimitOne(double v) {
  // For v = 2 this is 1 + (0.5 * 1) / 2 = 1.25. The infinity test comes first because the quotient
  // would be infinity over infinity.
  if (v > 1.0) return v == HUGE_VAL ? 1.5 : 1.0 + 0.5 * (v - 1.0) / v;
  if (v < -1.0) return v == -HUGE_VAL ? -1.5 : -1.0 - 0.5 * (v + 1.0) / v;
  return v == v ? v : 0.0;
}
inline double softLimit(double v) { return softLimitOne(v); }
inline VecD softLimit(VecD v) {
  // Registers wholly within [-1, 1] return unchanged after one test. Otherwise every lane goes
  // through softLimitOne, which leaves the inner lanes as they are, so registers and tail agree.
  if (!outsideOne(v)) return v;
  VecD r = v;
  for (int l = 0; l < kLanesD; ++l) r[l] = softLimitOne(v[l]);
  return r;
}

// kOffset is false when c is zero. The addition is then left out rather than done with 0.0,
// because -0.0 + 0.0 gives +0.0 under the default rounding and would change the element.
template <int kCase, bool kOffset>
double gainSplit(const double* src, double* dry, double* dst, int64_t n, double g, double k, double c) {
  Peak p;
  const Splat gs(g), ks(k), cs(c);
  pass(n, [&](auto t, int64_t i) VP_INLINE {
    using U = decltype(t);
    const U x = gs.get(t) * ld<U>(src + i);
    // The peak is taken before k and c are applied, so it measures neither output's scaling nor
    // offset.
    p.add(x);
    storeu(dry + i, scaled<kCase>(x, ks));
    if constexpr (kOffset) {
      storeu(dst + i, x + cs.get(t));
    } else {
      storeu(dst + i, x);
    }
  });
  return p.value();
}

}  // namespace

VectorStatus GainSplitF64(const double* src, double* dry, double* dst, int32_t n, double g, double k, double c,
                          double* peak) {
  if (!src || !dry || !dst || !peak) return kNullPointer;
  if (n < 1) return kSizeError;
  // Rows follow ScaleCase and columns whether c is nonzero. A NaN c compares unequal to 0.0 and so
  // takes the adding pass.
  static constexpr decltype(&gainSplit<kCopy, false>) kPasses[3][2] = {
      {&gainSplit<kCopy, false>, &gainSplit<kCopy, true>},
      {&gainSplit<kZero, false>, &gainSplit<kZero, true>},
      {&gainSplit<kMultiply, false>, &gainSplit<kMultiply, true>}};
  *peak = kPasses[scaleCaseOf(k)][c != 0.0](src, dry, dst, n, g, k, c);
  leaveWide();
  return kOk;
}

VectorStatus PeakAbsPairF64(const double* a, const double* b, int32_t n, double* result) {
  if (!a || !b || !result) return kNullPointer;
  if (n < 1) return kSizeError;
  // One accumulator serves both blocks, since without NaNs the larger of two peaks is the peak of
  // all elements together.
  Peak p;
  pass(n, [&](auto t, int64_t i) VP_INLINE {
    using U = decltype(t);
    p.add(ld<U>(a + i));
    p.add(ld<U>(b + i));
  });
  leaveWide();
  if (!p.sawNan()) {
    *result = p.largest();
    return kOk;
  }
  // With a NaN each peak keeps its own order of steps.
  double pa = 0.0, pb = 0.0;
  // The joint pass cannot tell which block held the NaN, so both are measured again. If pa is NaN
  // the result is pb, and the reverse: NaN and 2 give 2. Only when both are NaN does a NaN come
  // out.
  PeakAbsF64(a, n, &pa);
  PeakAbsF64(b, n, &pb);
  *result = pa != pa ? pb : pb != pb ? pa : pa > pb ? pa : pb;
  return kOk;
}

namespace {

// kCount destinations, or `count` of them with kCount 0.
template <int32_t kCount>
void mulPairTo(const double* a0, const double* a1, const double* b, double* const* dst, int32_t count, int64_t n) {
  // A positive kCount makes the inner loop's length a compile-time constant; kCount 0 reads it
  // from count.
  const int32_t m = kCount > 0 ? kCount : count;
  pass(n, [&](auto t, int64_t i) VP_INLINE {
    using U = decltype(t);
    // Both products are formed once per step and then stored to every destination, so more
    // destinations cost only stores.
    const U p0 = ld<U>(a0 + i) * ld<U>(b + i), p1 = ld<U>(a1 + i) * ld<U>(b + i);
    for (int32_t j = 0; j < m; ++j) {
      storeu(dst[j] + i, p0);
      storeu(dst[j] + n + i, p1);
    }
  });
}

}  // namespace

VectorStatus MulPairToF64(const double* a0, const double* a1, const double* b, double* const* dst, int32_t count,
                          int32_t n) {
  if (!a0 || !a1 || !b || !dst) return kNullPointer;
  // A negative count skips this loop and is refused below. The pointers are read before n is
  // tested, so a null destination wins over a bad n.
  for (int32_t j = 0; j < count; ++j)
    if (!dst[j]) return kNullPointer;
  if (n < 1 || count < 0) return kSizeError;
  static constexpr decltype(&mulPairTo<0>) kPasses[4] = {&mulPairTo<0>, &mulPairTo<1>, &mulPairTo<2>, &mulPairTo<3>};
  // Counts 1 to 3 have passes of their own. A count of 5 takes entry 0 and loops five times; a
  // count of 0 takes it too and stores nothing.
  kPasses[count <= 3 ? count : 0](a0, a1, b, dst, count, n);
  leaveWide();
  return kOk;
}

namespace {

template <int kCase>
void softLimitMix(const double* x, const double* z, double* limit, double* y, int64_t n, double k, double m) {
  const Splat ks(k), ms(m);
  pass(n, [&](auto t, int64_t i) VP_INLINE {
    using U = decltype(t);
    const U v = ld<U>(x + i);
    storeu(limit + i, softLimit(v));
    // The sum starts from the unlimited v, not from what went into limit. A NaN in x is therefore
    // 0 in limit but still reaches y, unless k is zero and the scaled term is plain +0.0.
    storeu(y + i, mulAdd(ld<U>(z + i), ms.get(t), scaled<kCase>(v, ks)));
  });
}

// kSum 0: no sum; 1: the sum; 2: the sum swapped.
template <bool kFirst, bool kWidth, int kSum>
double panLevelWidth(const double* in, const double* pan, const double* level, double* out, double* acc, int64_t n,
                     double a, double w) {
  Peak p;
  const Splat ones(1.0), as(a), ws(w);
  pass(n, [&](auto t, int64_t i) VP_INLINE {
    using U = decltype(t);
    const U one = ones.get(t), pn = ld<U>(pan + i), lv = ld<U>(level + i);
    // The cap at 1 means pan only lowers the side it moves away from: pan 0.5 with level 0.8 gives
    // gL = 0.4 and gR = 0.8.
    const U gL = minOf(one - pn, one) * lv, gR = minOf(one + pn, one) * lv;
    const U l = ld<U>(in + i), r = ld<U>(in + n + i);
    U oL, oR;
    // The two orders differ once w is nonzero. With l = 1, r = 0, a = 1, w = 0.5, gL = 0.5 and gR
    // = 1, mixing first gives (0.5, 0.5), while applying the gains first gives (0.5, 0.25),
    // because the crossed part then carries the other side's gain.
    if constexpr (!kFirst) {
      if constexpr (kWidth) {
        oL = (as.get(t) * l + ws.get(t) * r) * gL;
        oR = (as.get(t) * r + ws.get(t) * l) * gR;
      } else {
        oL = l * gL;
        oR = r * gR;
      }
    } else {
      // The factors stand in the opposite order to the mix-first branch, as in the entries each
      // replaces; this can matter only for which NaN survives when both are NaN.
      const U pL = gL * l, pR = gR * r;
      if constexpr (kWidth) {
        oL = as.get(t) * pL + ws.get(t) * pR;
        oR = as.get(t) * pR + ws.get(t) * pL;
      } else {
        oL = pL;
        oR = pR;
      }
    }
    storeu(out + i, oL);
    storeu(out + n + i, oR);
    if constexpr (kSum == 1) {
      storeu(acc + i, ld<U>(acc + i) + oL);
      storeu(acc + n + i, ld<U>(acc + n + i) + oR);
    } else if constexpr (kSum == 2) {
      storeu(acc + i, ld<U>(acc + i) + oR);
      storeu(acc + n + i, ld<U>(acc + n + i) + oL);
    }
    // The peak covers this call's output alone, not the accumulated sum.
    p.add(oL);
    p.add(oR);
  });
  return p.value();
}

}  // namespace

VectorStatus SoftLimitMixF64(const double* x, const double* z, double* limit, double* y, int32_t n, double k,
                             double m) {
  if (!x || !z || !limit || !y) return kNullPointer;
  if (n < 1) return kSizeError;
  static constexpr decltype(&softLimitMix<kCopy>) kPasses[3] = {&softLimitMix<kCopy>, &softLimitMix<kZero>,
                                                                &softLimitMix<kMultiply>};
  kPasses[scaleCaseOf(k)](x, z, limit, y, n, k, m);
  leaveWide();
  return kOk;
}

VectorStatus PanLevelWidthF64(const double* in, const double* pan, const double* level, double* out, double* acc,
                              int32_t n, double a, double w, int32_t panFirst, int32_t accMode, double* peak) {
  // acc must be non-null even for an accMode that leaves it untouched.
  if (!in || !pan || !level || !out || !acc || !peak) return kNullPointer;
  if (n < 1) return kSizeError;
  using Pass = decltype(&panLevelWidth<false, false, 0>);
  // Indexed by gains first, width used, then kSum. The initializer must keep the order of the
  // template arguments.
  static constexpr Pass kPasses[2][2][3] = {
      {{&panLevelWidth<false, false, 0>, &panLevelWidth<false, false, 1>, &panLevelWidth<false, false, 2>},
       {&panLevelWidth<false, true, 0>, &panLevelWidth<false, true, 1>, &panLevelWidth<false, true, 2>}},
      {{&panLevelWidth<true, false, 0>, &panLevelWidth<true, false, 1>, &panLevelWidth<true, false, 2>},
       {&panLevelWidth<true, true, 0>, &panLevelWidth<true, true, 1>, &panLevelWidth<true, true, 2>}}};
  const int sum = accMode == 0 ? 1 : accMode == 1 ? 2 : 0;
  *peak = kPasses[panFirst != 0][w != 0.0][sum](in, pan, level, out, acc, n, a, w);
  leaveWide();
  return kOk;
}

VectorStatus AddScaledBlocksF64(const double* const* x, const double* k, int32_t count, double* y, int32_t n) {
  if (!x || !k || !y) return kNullPointer;
  for (int32_t j = 0; j < count; ++j)
    if (!x[j]) return kNullPointer;
  if (n < 1 || count < 0) return kSizeError;
  // Four registers of y stay in place while every block adds to them.
  constexpr int64_t L = kLanesD;
  int64_t i = 0;
  // With L = 4 and n = 23, this loop takes 0 to 15, the next one 16 to 19, and the last 20 to 22.
  // Each stretch of y is loaded and stored once however many blocks there are, which relies on no
  // x[j] overlapping y.
  for (; i + 4 * L <= n; i += 4 * L) {
    VecD r0 = ld<VecD>(y + i), r1 = ld<VecD>(y + i + L), r2 = ld<VecD>(y + i + 2 * L), r3 = ld<VecD>(y + i + 3 * L);
    // The blocks must be added in ascending j, here and in both loops below: floating-point
    // addition is not associative, so another order could change the last bits. With count 0, y is
    // written back as it was.
    for (int32_t j = 0; j < count; ++j) {
      const double* s = x[j] + i;
      const VecD f = bc<VecD>(k[j]);
      r0 = mulAdd(ld<VecD>(s), f, r0);
      r1 = mulAdd(ld<VecD>(s + L), f, r1);
      r2 = mulAdd(ld<VecD>(s + 2 * L), f, r2);
      r3 = mulAdd(ld<VecD>(s + 3 * L), f, r3);
    }
    storeu(y + i, r0);
    storeu(y + i + L, r1);
    storeu(y + i + 2 * L, r2);
    storeu(y + i + 3 * L, r3);
  }
  for (; i + L <= n; i += L) {
    VecD r = ld<VecD>(y + i);
    for (int32_t j = 0; j < count; ++j) r = mulAdd(ld<VecD>(x[j] + i), bc<VecD>(k[j]), r);
    storeu(y + i, r);
  }
  for (; i < n; ++i) {
    double r = y[i];
    for (int32_t j = 0; j < count; ++j) r = mulAdd(at(x[j], i), k[j], r);
    y[i] = r;
  }
  leaveWide();
  return kOk;
}

VectorStatus WidenF32F64(const float* src, double* dst, int32_t n, int32_t* nonFinite) {
  if (!src || !dst || !nonFinite) return kNullPointer;
  if (n < 1) return kSizeError;
  // A float is a NaN or an infinity exactly when its exponent bits are all set.
  const __m128i exponent = _mm_set1_epi32(0x7F800000);
  __m128i bad = _mm_setzero_si128();
  int64_t i = 0;
  for (; i + 4 <= n; i += 4) {
    const __m128i b = loadu<__m128i>(src + i);
    // Masking drops sign and fraction, so 0xFF800000 (minus infinity) matches, while the largest
    // finite float, 0x7F7FFFFF, leaves 0x7F000000 and does not. Hits gather in bad and are read
    // once after the loop.
    bad = _mm_or_si128(bad, _mm_cmpeq_epi32(_mm_and_si128(b, exponent), exponent));
    const __m128 f = _mm_castsi128_ps(b);
#if VP_LEVEL >= 2
    storeu(dst + i, _mm256_cvtps_pd(f));
#else
    storeu(dst + i, _mm_cvtps_pd(f));
    // The conversion widens only the two low floats, so the high pair is moved down first.
    storeu(dst + i + 2, _mm_cvtps_pd(_mm_movehl_ps(f, f)));
#endif
  }
  bool found = _mm_movemask_epi8(bad) != 0;
  for (; i < n; ++i) {
    const float f = at(src, i);
    found |= (bitsOf(f) & 0x7F800000u) == 0x7F800000u;
    put(dst, i, double(f));
  }
  *nonFinite = found ? 1 : 0;
  leaveWide();
  return kOk;
}

VectorStatus NarrowF64F32(const double* src, float* dst, int32_t n) {
  if (!src || !dst) return kNullPointer;
  if (n < 1) return kSizeError;
  int64_t i = 0;
  for (; i + 4 <= n; i += 4) {
#if VP_LEVEL >= 2
    storeu(dst + i, _mm256_cvtpd_ps(ld<__m256d>(src + i)));
#else
    // Each conversion leaves two floats in the low half of its register; the move joins the halves
    // in source order.
    storeu(dst + i, _mm_movelh_ps(_mm_cvtpd_ps(ld<__m128d>(src + i)), _mm_cvtpd_ps(ld<__m128d>(src + i + 2))));
#endif
  }
  // The cast rounds under the same current mode as the register conversions, so an element's
  // result does not depend on whether it falls in the tail.
  for (; i < n; ++i) put(dst, i, float(at(src, i)));
  leaveWide();
  return kOk;
}

}  // namespace vp::VP_NS
