#pragma once
// Per-level routines that several families run: the four-lane float division
// of the constant-by-vector kernel (the float vector division runs it too),
// and the float block sum behind the blocked float sums. Only *.levels.cpp
// files include this: everything lands in vp::VP_NS, so each level keeps its
// own copy.
#include "vector/frame/start_recip.h"
#include "vector/signal/arith_simd.h"

namespace vp::VP_NS {

// The lanes whose divisor is zero or subnormal, as a bit mask. Their starts
// are infinite, and a refinement would turn infinity into NaN, so a block
// holding one goes lane by lane, as it does for a zero. Read on the bits, so
// that the block takes the same way whether denormals count as zero or not.
inline int tinyDivisors(__m128 x) {
  const __m128i magnitude = _mm_and_si128(_mm_castps_si128(x), _mm_set1_epi32(0x7FFFFFFF));
  return _mm_movemask_ps(_mm_castsi128_ps(_mm_cmplt_epi32(magnitude, _mm_set1_epi32(0x00800000))));
}

// The lanes of q that are infinite or NaN, as a bit mask.
inline int nonFiniteLanes(__m128 q) {
  const __m128i exponent = _mm_set1_epi32(0x7F800000);
  return _mm_movemask_ps(
      _mm_castsi128_ps(_mm_cmpeq_epi32(_mm_and_si128(_mm_castps_si128(q), exponent), exponent)));
}

// The lanes of q in `lanes` again, by one IEEE division each, where the
// steps went past the finite floats: an infinite quotient of finite
// operands (an overflow, which the refinement may also have turned into
// NaN), or a NaN from operands that carry none. Such a lane is the IEEE
// quotient, and raises the flag where that is not finite though both
// operands are. And where a divisor beyond 2^126 (whose start is zero) made
// a zero of a quotient that is a normal float, that quotient; one below the
// normal range stays the zero of the start. Rare, so out of line.
// (It returns the flag rather than taking the caller's by reference, so that
// the caller's flag stays in a register.)
struct Settled {
  __m128 q;
  int flag;
};
[[gnu::noinline]] inline Settled settleLanes(__m128 x, __m128 d, __m128 q, int lanes) {
  int flag = 0;
  float xs[4], ds[4], qs[4];
  storeu(xs, x);
  storeu(ds, d);
  storeu(qs, q);
  auto finite = [](float v) { return (bitsOf(v) & 0x7F800000u) != 0x7F800000u; };
  auto nan = [](float v) { return (bitsOf(v) & 0x7FFFFFFFu) > 0x7F800000u; };
  for (int l = 0; l < 4; ++l) {
    if (!(lanes >> l & 1)) continue;
    const bool finiteOperands = finite(xs[l]) && finite(ds[l]);
    if (qs[l] == 0.0f) {
      const float q = _mm_cvtss_f32(_mm_div_ss(_mm_set_ss(ds[l]), _mm_set_ss(xs[l])));
      if (finiteOperands && (bitsOf(q) & 0x7FFFFFFFu) >= 0x00800000u) qs[l] = q;
      continue;
    }
    if (!(finiteOperands || (nan(qs[l]) && !nan(xs[l]) && !nan(ds[l])))) continue;
    qs[l] = _mm_cvtss_f32(_mm_div_ss(_mm_set_ss(ds[l]), _mm_set_ss(xs[l])));
    if (finiteOperands && !finite(qs[l])) flag = 1;
  }
  return {loadu<__m128>(qs), flag};
}
// Four quotients of the steps, settled where they are not finite or are a
// zero of a nonzero dividend: one test of the results, and the rare lanes out
// of line.
inline __m128 settleQuotients(__m128 x, __m128 d, __m128 q, int& flag) {
  const __m128 zero = _mm_setzero_ps();
  const int lanes = nonFiniteLanes(q) | _mm_movemask_ps(_mm_and_ps(_mm_cmpeq_ps(q, zero), _mm_cmpneq_ps(d, zero)));
  if (lanes == 0) [[likely]] return q;
  const Settled settled = settleLanes(x, d, q, lanes);
  flag |= settled.flag;
  return settled.q;
}

// Four float quotients d / x lane by lane, lane 0 first, for a block that
// holds a zero or subnormal divisor: exact IEEE division where x is neither
// zero nor NaN (a subnormal divisor counts as zero where denormals do); a
// NaN divisor, or a zero one under a zero or NaN dividend, gives the quiet
// NaN 0x7FC00000; a zero divisor otherwise gives infinity with the sign of
// the dividend. Sets the flag.
inline __m128 vpDivF32Lanes4(__m128 x, __m128 d, int& flag) {
  flag = 1;
  float xs[4], ds[4], q[4];
  storeu(xs, x);
  storeu(ds, d);
  for (int l = 0; l < 4; ++l) {
    const float xl = xs[l], dl = ds[l];
    if (xl != 0.0f && xl == xl) {
      q[l] = _mm_cvtss_f32(_mm_div_ss(_mm_set_ss(dl), _mm_set_ss(xl)));
    } else if (xl != xl || dl == 0.0f || dl != dl) {
      q[l] = floatFrom(0x7FC00000u);
    } else {
      q[l] = floatFrom(dl > 0.0f ? 0x7F800000u : 0xFF800000u);
    }
  }
  return loadu<__m128>(q);
}

#if VP_LEVEL >= 3
// d / x from the correctly rounded reciprocal r of x: the product d r and one
// correction by its exact residual d - x (d r), which gives the correctly
// rounded quotient wherever nothing overflows or underflows. The reciprocal is
// not refined again (it is exact to the last bit). A reciprocal of zero
// (infinite or huge divisor) leaves the signed zero d r: the residual is taken
// against a divisor of zero there, so that infinity times zero never makes a
// NaN. Guarded = false: for divisors of the common range of the starts
// (start_edges.h), whose reciprocal is never zero, so the guard would change
// nothing.
template <bool Guarded = true>
inline __m128 quotientFromRounded(__m128 x, __m128 d, __m128 r) {
  __m128 xr = x;
  if constexpr (Guarded) xr = _mm_and_ps(_mm_cmpneq_ps(r, _mm_setzero_ps()), x);
  const __m128 q = _mm_mul_ps(d, r);
  return _mm_fmadd_ps(_mm_fnmadd_ps(xr, q, d), r, q);
}
#endif

// Four float quotients d / x: the refined reciprocal start (refine, then
// multiply by the dividend), or lane by lane when a lane's divisor is zero or
// subnormal; quotients past the finite floats are settled by division.
// Common: the caller has seen every divisor in the common range of
// start_recip.h (no zero, and a reciprocal that is never zero) and every
// dividend below 2^63 in magnitude (no quotient leaves the finite floats),
// which gives the same quotients with no test and no guard.
template <bool Common = false>
inline __m128 vpDivF32Block4(__m128 x, __m128 d, int& flag) {
  const __m128 zero = _mm_setzero_ps(), one = _mm_set1_ps(1.0f);
  if (!Common && tinyDivisors(x) != 0) return vpDivF32Lanes4(x, d, flag);
#if VP_LEVEL >= 3
  (void)zero, (void)one;
  if constexpr (Common) return quotientFromRounded<false>(x, d, start::recipRoundedCommon(x));
  return settleQuotients(x, d, quotientFromRounded(x, d, start::recipRounded(x)), flag);
#else
  const __m128 r = Common ? start::recipCommon(x) : start::recip(x);
  // A start of zero (infinite or huge divisor) gives e = 1 and a
  // signed zero quotient.
  const __m128 xr = Common ? x : _mm_and_ps(_mm_cmpneq_ps(r, zero), x);
  const __m128 e = _mm_sub_ps(one, _mm_mul_ps(xr, r));
  const __m128 r2 = _mm_add_ps(r, _mm_mul_ps(_mm_add_ps(_mm_mul_ps(e, r), r), e));
  if constexpr (Common) return _mm_mul_ps(d, r2);
  return settleQuotients(x, d, _mm_mul_ps(d, r2), flag);
#endif
}

#if VP_LEVEL <= 1

typedef double SumPair __attribute__((vector_size(16)));
typedef float SumQuad __attribute__((vector_size(16)));

// Float sum of m floats from p (m may be 0): four float lanes per register,
// four registers per turn of 16, returned as two partial sums (the floats
// at even and at odd offsets from p).
inline SumPair vpSumF32BlockKernel(const float* p, int64_t m) {
  SumQuad a = {0, 0, 0, 0};
  int64_t j = 0;
  if (m >= 16) {
    SumQuad b = a, c = a, e = a;
    for (; m - j >= 16; j += 16) {
      a += loadu<SumQuad>(p + j);
      b += loadu<SumQuad>(p + j + 4);
      c += loadu<SumQuad>(p + j + 8);
      e += loadu<SumQuad>(p + j + 12);
    }
    a = (a + c) + (b + e);
  }
  for (; m - j >= 4; j += 4) a += loadu<SumQuad>(p + j);
  if (m - j >= 2) {
    a[0] += at(p, j);
    a[1] += at(p, j + 1);
    j += 2;
  }
  if (m - j >= 1) a[0] += at(p, j);
  return SumPair{a[0] + a[2], a[1] + a[3]};
}

#endif

}  // namespace vp::VP_NS
