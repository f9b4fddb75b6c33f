// In-place square root of doubles: one routine at every level.
//
// Groups of four ordinary positive values take a division-free path: the
// exponent is split off, the reciprocal square root of the remaining factor
// starts in single precision (start_recip_sqrt.h) and is refined by three
// Newton steps, and the halved exponent is added back as an integer; eight or
// two groups go through these steps side by side where all qualify. Groups
// holding a zero, subnormal, negative, infinite or NaN value, a head element
// before the 16-byte boundary and the last one to three elements take the exact
// root.
#include "vector/frame/start_recip_sqrt.h"
#include "vector/signal/arith_simd.h"
#include "vector/signal/arith_levels.h"

namespace vp::VP_NS {
namespace {

inline double exactRoot(double x, int& flag) {
  if (x < 0.0) flag = 1;  // ordered: -0.0 and NaN do not count
  return _mm_cvtsd_f64(_mm_sqrt_sd(_mm_setzero_pd(), _mm_set_sd(x)));
}

// The group's operations are written once over the registers that hold
// four doubles: one wide register from level 2 on, two narrow ones below
// (the same bits either way). The comparisons keep their ordered and
// unordered senses. The only integer operations are the two that put the
// exponent back (halvedExponent, addBits); level 2 has no wide integer
// instructions and does them on the two halves.
#if VP_LEVEL >= 2
using Reg = __m256d;
inline Reg same(double v) { return _mm256_set1_pd(v); }
inline Reg bitsAll(int64_t b) { return _mm256_castsi256_pd(_mm256_set1_epi64x(b)); }
inline Reg mul(Reg a, Reg b) { return _mm256_mul_pd(a, b); }
inline Reg sub(Reg a, Reg b) { return _mm256_sub_pd(a, b); }
inline Reg andOf(Reg a, Reg b) { return _mm256_and_pd(a, b); }
inline Reg orOf(Reg a, Reg b) { return _mm256_or_pd(a, b); }
inline Reg above(Reg a, Reg b) { return _mm256_cmp_pd(a, b, _CMP_GT_OS); }
inline Reg below(Reg a, Reg b) { return _mm256_cmp_pd(a, b, _CMP_LT_OS); }
inline Reg unequal(Reg a, Reg b) { return _mm256_cmp_pd(a, b, _CMP_NEQ_UQ); }
inline int signs(Reg a) { return _mm256_movemask_pd(a); }
inline Reg root(Reg a) { return _mm256_sqrt_pd(a); }
#if VP_LEVEL >= 3
inline __m256i asInt(Reg a) { return _mm256_castpd_si256(a); }
inline Reg halvedExponent(Reg a) { return _mm256_castsi256_pd(_mm256_srli_epi64(asInt(a), 1)); }
inline Reg addBits(Reg a, Reg b) { return _mm256_castsi256_pd(_mm256_add_epi64(asInt(a), asInt(b))); }
#else
template <class Op>
inline Reg byHalves(Reg a, Reg b, Op op) {
  const __m128i lo = op(_mm_castpd_si128(_mm256_castpd256_pd128(a)), _mm_castpd_si128(_mm256_castpd256_pd128(b)));
  const __m128i hi = op(_mm_castpd_si128(_mm256_extractf128_pd(a, 1)), _mm_castpd_si128(_mm256_extractf128_pd(b, 1)));
  return _mm256_insertf128_pd(_mm256_castpd128_pd256(_mm_castsi128_pd(lo)), _mm_castsi128_pd(hi), 1);
}
inline Reg halvedExponent(Reg a) {
  return byHalves(a, a, [](__m128i x, __m128i) { return _mm_srli_epi64(x, 1); });
}
inline Reg addBits(Reg a, Reg b) {
  return byHalves(a, b, [](__m128i x, __m128i y) { return _mm_add_epi64(x, y); });
}
#endif
inline constexpr int kRegs = 1;
// The group's four doubles as four floats, and back.
inline __m128 narrow(const Reg (&m)[kRegs]) { return _mm256_cvtpd_ps(m[0]); }
inline void widen(__m128 y, Reg (&out)[kRegs]) { out[0] = _mm256_cvtps_pd(y); }
#else
using Reg = __m128d;
inline Reg same(double v) { return _mm_set1_pd(v); }
inline Reg bitsAll(int64_t b) { return _mm_castsi128_pd(_mm_set1_epi64x(b)); }
inline Reg mul(Reg a, Reg b) { return _mm_mul_pd(a, b); }
inline Reg sub(Reg a, Reg b) { return _mm_sub_pd(a, b); }
inline Reg andOf(Reg a, Reg b) { return _mm_and_pd(a, b); }
inline Reg orOf(Reg a, Reg b) { return _mm_or_pd(a, b); }
inline Reg above(Reg a, Reg b) { return _mm_cmpgt_pd(a, b); }
inline Reg below(Reg a, Reg b) { return _mm_cmplt_pd(a, b); }
inline Reg unequal(Reg a, Reg b) { return _mm_cmpneq_pd(a, b); }
inline int signs(Reg a) { return _mm_movemask_pd(a); }
inline Reg root(Reg a) { return _mm_sqrt_pd(a); }
inline __m128i asInt(Reg a) { return _mm_castpd_si128(a); }
inline Reg halvedExponent(Reg a) { return _mm_castsi128_pd(_mm_srli_epi64(asInt(a), 1)); }
inline Reg addBits(Reg a, Reg b) { return _mm_castsi128_pd(_mm_add_epi64(asInt(a), asInt(b))); }
inline constexpr int kRegs = 2;
inline __m128 narrow(const Reg (&m)[kRegs]) { return _mm_movelh_ps(_mm_cvtpd_ps(m[0]), _mm_cvtpd_ps(m[1])); }
inline void widen(__m128 y, Reg (&out)[kRegs]) {
  out[0] = _mm_cvtps_pd(y);
  out[1] = _mm_cvtps_pd(_mm_movehl_ps(y, y));
}
#endif
inline constexpr int kPerReg = 4 / kRegs;
using Group = Reg[kRegs];

inline void loadGroup(const double* s, Group& x) {
  for (int k = 0; k < kRegs; ++k) x[k] = loadu<Reg>(s + k * kPerReg);
}

// True when all four values take the division-free path: above the
// smallest normal double and not infinite (a NaN fails the first test).
inline bool ordinary(const Group& x) {
  const Reg tiny = bitsAll(0x0010000000000000ll), inf = bitsAll(0x7FF0000000000000ll);
  Reg ok = andOf(above(x[0], tiny), unequal(x[0], inf));
  for (int k = 1; k < kRegs; ++k) ok = andOf(ok, andOf(above(x[k], tiny), unequal(x[k], inf)));
  return signs(ok) == (1 << kPerReg) - 1;
}

// A group holding any other value: the exact roots.
inline void exactGroup(const Group& x, double* d, int& flag) {
  const Reg zero = bitsAll(0);
  Reg negative = below(x[0], zero);
  for (int k = 1; k < kRegs; ++k) negative = orOf(negative, below(x[k], zero));
  if (signs(negative)) flag = 1;
  for (int k = 0; k < kRegs; ++k) storeu(d + k * kPerReg, root(x[k]));
}

// The reciprocal root of the floats of G groups' factors (in [0.5, 2],
// inside the start's common range: no edge test) with one Newton step in
// single precision. From level 2 on, two groups' floats share one wide
// register (the same operations lane by lane, so the same bits).
template <int G>
inline void floatSteps(const __m128 (&f)[G], __m128 (&y)[G]) {
  auto step = [](auto v, auto y0) {
    using V = decltype(v);
    return (y0 * y0 * v - fill<V>(3.0f)) * (y0 * fill<V>(-0.5f));
  };
#if VP_LEVEL >= 2
  if constexpr (G % 2 == 0) {
    constexpr int W = G / 2;
    __m256 fw[W], y0[W];
    for (int w = 0; w < W; ++w) fw[w] = _mm256_set_m128(f[2 * w + 1], f[2 * w]);
    start::recipSqrtCommon(fw, y0);
    for (int w = 0; w < W; ++w) {
      const __m256 y1 = step(fw[w], y0[w]);
      y[2 * w] = _mm256_castps256_ps128(y1);
      y[2 * w + 1] = _mm256_extractf128_ps(y1, 1);
    }
    return;
  }
#endif
  __m128 y0[G];
  start::recipSqrtCommon(f, y0);
  for (int g = 0; g < G; ++g) y[g] = step(f[g], y0[g]);
}

// G groups of ordinary values. Each step is taken for every group before
// the next step: the groups' long chains of dependent multiplies then run
// side by side instead of one after the other.
template <int G>
inline void rootGroups(const Group (&x)[G], double* d) {
  const Reg mantissa = bitsAll(0x001FFFFFFFFFFFFFll), half = bitsAll(0x3FE0000000000000ll);
  const Reg exponent = bitsAll(0x7FE0000000000000ll);
  const Reg three = same(3.0), mhalf = same(-0.5), mhalfScaled = same(-0x1p-512);
  // m in [0.5, 2) with x = m * 4^k. The root of m comes out scaled by
  // 2^-511 (folded into its last multiply by -0.5, exact for these
  // magnitudes), and x's exponent field without its lowest bit, halved,
  // is then added to the pattern: 2^-511 * 2^(k + 511) = 2^k.
  Group m[G], e[G], y[G];
  for (int g = 0; g < G; ++g)
    for (int k = 0; k < kRegs; ++k) {
      m[g][k] = orOf(andOf(x[g][k], mantissa), half);
      e[g][k] = halvedExponent(andOf(x[g][k], exponent));
    }
  __m128 f[G], y1[G];
  for (int g = 0; g < G; ++g) f[g] = narrow(m[g]);
  floatSteps(f, y1);
  for (int g = 0; g < G; ++g) widen(y1[g], y[g]);
  // A Newton step in double precision, then the root from the reciprocal
  // root with its own correction.
  Reg u[G][kRegs], y2[G][kRegs], sq[G][kRegs];
  for (int g = 0; g < G; ++g)
    for (int k = 0; k < kRegs; ++k) u[g][k] = mul(mul(y[g][k], y[g][k]), m[g][k]);
  for (int g = 0; g < G; ++g)
    for (int k = 0; k < kRegs; ++k) y2[g][k] = mul(sub(u[g][k], three), mul(y[g][k], mhalf));
  for (int g = 0; g < G; ++g)
    for (int k = 0; k < kRegs; ++k) sq[g][k] = mul(m[g][k], y2[g][k]);
  for (int g = 0; g < G; ++g)
    for (int k = 0; k < kRegs; ++k) u[g][k] = sub(mul(y2[g][k], sq[g][k]), three);
  for (int g = 0; g < G; ++g)
    for (int k = 0; k < kRegs; ++k)
      storeu(d + 4 * g + k * kPerReg, addBits(mul(u[g][k], mul(sq[g][k], mhalfScaled)), e[g][k]));
}

inline void rootGroup(const double* s, double* d, int& flag) {
  Group x[1];
  loadGroup(s, x[0]);
  if (ordinary(x[0])) rootGroups<1>(x, d);
  else exactGroup(x[0], d, flag);
}

int sqrtKernel(const double* s, double* d, int64_t n) {
  const uint32_t saved = _mm_getcsr();
  __asm__ volatile("" ::: "memory");
  int flag = 0;
  int64_t i = 0;
  if (reinterpret_cast<uintptr_t>(d) & 8) {
    put(d, 0, exactRoot(at(s, 0), flag));
    i = 1;
  }
  // Eight groups at a time while all are ordinary: each group's chain of
  // dependent steps is long, and eight of them side by side keep the
  // multipliers busy where two or four left them waiting (faster at every
  // level, though below level 2 some values spill).
  for (; i + 32 <= n; i += 32) {
    Group x[8];
    bool all = true;
    for (int g = 0; g < 8; ++g) loadGroup(s + i + 4 * g, x[g]), all &= ordinary(x[g]);
    if (all) [[likely]] {
      rootGroups<8>(x, d + i);
      continue;
    }
    for (int g = 0; g < 8; ++g) rootGroup(s + i + 4 * g, d + i + 4 * g, flag);
  }
  // Two groups at a time while both are ordinary.
  for (; i + 8 <= n; i += 8) {
    Group x[2];
    loadGroup(s + i, x[0]);
    loadGroup(s + i + 4, x[1]);
    if (ordinary(x[0]) && ordinary(x[1])) [[likely]] {
      rootGroups<2>(x, d + i);
      continue;
    }
    rootGroup(s + i, d + i, flag);
    rootGroup(s + i + 4, d + i + 4, flag);
  }
  if (i + 4 <= n) rootGroup(s + i, d + i, flag), i += 4;
  if (n - i >= 2) {
    put(d, i, exactRoot(at(s, i), flag));
    put(d, i + 1, exactRoot(at(s, i + 1), flag));
    i += 2;
  }
  if (i < n) put(d, i, exactRoot(at(s, i), flag));
  // Put back the invalid-operation flag the negative elements and NaN
  // comparisons raised; every other bit stays as the caller has it.
  __asm__ volatile("" ::: "memory");
  const uint32_t now = _mm_getcsr();
  if ((now & 1u) != (saved & 1u)) _mm_setcsr((now & ~1u) | (saved & 1u));
  leaveWide();
  return flag;
}

}  // namespace

VectorStatus SqrtInPlaceF64(double* x, int32_t n) {
  if (!x) return status::kNullPointer;
  if (n < 1) return status::kSizeError;
  return sqrtKernel(x, x, n) ? signal::kSqrtNegativeWarning : status::kOk;
}

}  // namespace vp::VP_NS
