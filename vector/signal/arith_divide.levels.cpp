// Division: vector by vector (doubles), vector by constant (doubles, through
// the reciprocal), constant by vector (floats: at levels 0-2 the plain
// reciprocal start of start_recip.h refined to second order; at levels 3-4 the
// correctly rounded reciprocal and one exact-residual correction of the
// quotient).
//
// The double division differs between levels by design: level 0 shares one
// division between adjacent pairs of a group of eight, levels 1-3 share one
// division per group of eight split into two lanes and round the quotients
// on their bit patterns, level 4 divides every element exactly.
#include "vector/frame/start_recip.h"
#include "vector/signal/arith_blocks.h"
#include "vector/signal/arith_simd.h"
#include "vector/signal/arith_levels.h"

namespace vp::VP_NS {
namespace {

using status::kNullPointer;
using status::kOk;
using status::kSizeError;

constexpr uint64_t kSign = 0x8000000000000000ull;
constexpr uint64_t kInf = 0x7FF0000000000000ull;
[[maybe_unused]] constexpr uint64_t kQuietNaN = 0x7FF8000000000000ull;

[[maybe_unused]] inline bool isNaN(double x) { return x != x; }
[[maybe_unused]] inline int exponentField(double x) { return static_cast<int>(bitsOf(x) >> 52) & 0x7FF; }
[[maybe_unused]] inline double infWithSignOf(double b) { return doubleFrom((bitsOf(b) & kSign) | kInf); }
[[maybe_unused]] inline bool finite(double x) { return (bitsOf(x) & kInf) != kInf; }

// A quotient of finite operands that is not finite (an overflow) raises the
// flag as a zero divisor does: the warning that the vector holds a value its
// operands did not carry.
[[maybe_unused]] inline void noteOverflow(double a, double b, double q, int& flag) {
  if (!finite(q) && finite(a) && finite(b)) flag = 1;
}

#if VP_LEVEL == 0

// A zero or NaN divisor raises the flag and never reaches the division.
inline double divideOne(double a, double b, int& flag) {
  if (isNaN(a)) {
    flag = 1;
    return doubleFrom(kQuietNaN);
  }
  if (a == 0.0) {
    flag = 1;
    return (b == 0.0 || isNaN(b)) ? doubleFrom(kQuietNaN) : infWithSignOf(b);
  }
  const double q = b / a;
  noteOverflow(a, b, q, flag);
  return q;
}

// A group whose products are zero, subnormal, infinite or NaN, element by
// element (every quotient computed before the first store, so that an output
// over the dividends reads none of its own). Rare, so out of line, reading the
// operands again from memory: the group loop keeps its registers for the
// shared divisions, and the flag is returned so that the caller's stays in a
// register.
[[gnu::noinline]] int divideGroupByElement(const double* x, const double* y, double* d) {
  int flag = 0;
  double q[8];
  for (int k = 0; k < 8; ++k) q[k] = divideOne(at(x, k), at(y, k), flag);
  for (int k = 0; k < 8; ++k) put(d, k, q[k]);
  return flag;
}

int divKernel(const double* a, const double* b, double* d, int64_t n) {
  int flag = 0;
  int64_t i = 0;
  for (; i + 8 <= n; i += 8) {
    const double* x = a + i;
    const double* y = b + i;
    const double u01 = at(x, 0) * at(x, 1), u23 = at(x, 2) * at(x, 3), u45 = at(x, 4) * at(x, 5), u67 = at(x, 6) * at(x, 7);
    const double p0 = u01 * u23, p1 = u45 * u67;
    const int e0 = exponentField(p0), e1 = exponentField(p1);
    if (e0 == 0 || e0 == 0x7FF || e1 == 0 || e1 == 0x7FF) [[unlikely]] {
      flag |= divideGroupByElement(x, y, d + i);
      continue;
    }
    const double r0 = 1.0 / p0, r1 = 1.0 / p1;
    const double w01 = u23 * r0, w23 = u01 * r0, w45 = u67 * r1, w67 = u45 * r1;
    const double q[8] = {(w01 * at(x, 1)) * at(y, 0), (w01 * at(x, 0)) * at(y, 1), (w23 * at(x, 3)) * at(y, 2),
                         (w23 * at(x, 2)) * at(y, 3), (w45 * at(x, 5)) * at(y, 4), (w45 * at(x, 4)) * at(y, 5),
                         (w67 * at(x, 7)) * at(y, 6), (w67 * at(x, 6)) * at(y, 7)};
    // (The quotients of this shortcut are not looked at, for the loop's
    // speed: one that overflows is infinite, without the warning the element
    // rule gives.)
    for (int k = 0; k < 8; ++k) put(d, i + k, q[k]);
  }
  for (; i < n; ++i) put(d, i, divideOne(at(a, i), at(b, i), flag));
  return flag;
}

#elif VP_LEVEL <= 3

// Head, tail and single elements: a zero divisor raises the flag and gives
// infinity with the dividend's sign, or the default NaN for 0/0 and NaN/0.
inline double divideOne(double a, double b, int& flag) {
  if (a == 0.0) {
    flag = 1;
    return (b == 0.0 || isNaN(b)) ? doubleFrom(kQuietNaN) : infWithSignOf(b);
  }
  const double q = b / a;
  noteOverflow(a, b, q, flag);
  return q;
}

// The quotients q0..q7 of a group whose operands are still in memory, the
// flag raised where one of finite operands is not finite (rare: out of line,
// and the operands read again, so that the group keeps no registers for it;
// the flag is returned, so that the caller's stays in a register).
[[gnu::noinline]] inline int noteOverflows(const double* x, const double* y, __m128d q01, __m128d q23,
                                           __m128d q45, __m128d q67) {
  const __m128d q[4] = {q01, q23, q45, q67};
  int flag = 0;
  for (int k = 0; k < 8; ++k) noteOverflow(at(x, k), at(y, k), q[k / 2][k % 2], flag);
  return flag;
}
// Whether a lane of the registers may be infinite or NaN: their sum is where
// one of them is (or where finite values sum past the largest double, which
// costs only a look), and s - s is NaN exactly for a sum that is not finite.
inline bool maybeNonFinite(__m128d a, __m128d b, __m128d c, __m128d d) {
  const __m128d s = _mm_add_pd(_mm_add_pd(a, b), _mm_add_pd(c, d)), spread = _mm_sub_pd(s, s);
  return _mm_movemask_pd(_mm_cmpunord_pd(spread, spread)) != 0;
}

// Zero path of a group: the dividend is divided by 1.0 in place of a zero
// divisor, so 0/0 is a NaN with the dividend's sign and NaN/0 the dividend
// made quiet.
inline double divideZeroPath(double a, double b, int& flag) {
  if (a != 0.0) {
    const double q = b / a;
    noteOverflow(a, b, q, flag);
    return q;
  }
  flag = 1;
  if (isNaN(b)) return doubleFrom(bitsOf(b) | 0x0008000000000000ull);
  if (b == 0.0) return doubleFrom((bitsOf(b) & kSign) | kQuietNaN);
  return infWithSignOf(b);
}

// Eight elements; lane 0 holds elements 0, 2, 4, 6 and lane 1 elements
// 1, 3, 5, 7. One division of the lane products serves all eight.
inline void divGroup(const double* x, const double* y, double* d, int& flag) {
  const __m128d a01 = loadu<__m128d>(x), a23 = loadu<__m128d>(x + 2);
  const __m128d a45 = loadu<__m128d>(x + 4), a67 = loadu<__m128d>(x + 6);
  const __m128d b01 = loadu<__m128d>(y), b23 = loadu<__m128d>(y + 2);
  const __m128d b45 = loadu<__m128d>(y + 4), b67 = loadu<__m128d>(y + 6);
  const __m128d u = _mm_mul_pd(a01, a45), v = _mm_mul_pd(a23, a67);
  const __m128d p = _mm_mul_pd(u, v);
  const int e0 = exponentField(p[0]), e1 = exponentField(p[1]);
  if (e0 == 0 || e1 == 0) {
    double q[8];
    for (int k = 0; k < 8; ++k) q[k] = divideZeroPath(at(x, k), at(y, k), flag);
    __builtin_memcpy(d, q, sizeof q);
    return;
  }
  if (e0 == 0x7FF || e1 == 0x7FF) {
    const __m128d q01 = _mm_div_pd(b01, a01), q23 = _mm_div_pd(b23, a23);
    const __m128d q45 = _mm_div_pd(b45, a45), q67 = _mm_div_pd(b67, a67);
    if (maybeNonFinite(q01, q23, q45, q67)) flag |= noteOverflows(x, y, q01, q23, q45, q67);
    storeu(d, q01);
    storeu(d + 2, q23);
    storeu(d + 4, q45);
    storeu(d + 6, q67);
    return;
  }
  const __m128d r = _mm_div_pd(_mm_set1_pd(1.0), p);
  const __m128d s = _mm_mul_pd(v, r), t = _mm_mul_pd(u, r);
  const __m128d i01 = _mm_mul_pd(a45, s), i45 = _mm_mul_pd(a01, s);
  const __m128d i23 = _mm_mul_pd(a67, t), i67 = _mm_mul_pd(a23, t);
  // Round on the bit pattern: +2 (not for a NaN dividend), then clear the
  // two lowest bits.
  const __m128i two = _mm_set1_epi64x(2), keep = _mm_set1_epi64x(-4);
  auto round = [&](__m128d q, __m128d b) {
    const __m128i add = _mm_andnot_si128(_mm_castpd_si128(_mm_cmpunord_pd(b, b)), two);
    return _mm_castsi128_pd(_mm_and_si128(_mm_add_epi64(_mm_castpd_si128(q), add), keep));
  };
  // (The quotients of this shortcut are not looked at, for the loop's speed:
  // one that overflows is infinite, without the warning the other paths
  // give.)
  storeu(d, round(_mm_mul_pd(i01, b01), b01));
  storeu(d + 2, round(_mm_mul_pd(i23, b23), b23));
  storeu(d + 4, round(_mm_mul_pd(i45, b45), b45));
  storeu(d + 6, round(_mm_mul_pd(i67, b67), b67));
}

int divKernel(const double* a, const double* b, double* d, int64_t n) {
  int flag = 0;
  int64_t i = 0;
  if (reinterpret_cast<uintptr_t>(d) & 8) {
    put(d, 0, divideOne(at(a, 0), at(b, 0), flag));
    i = 1;
  }
  for (; i + 8 <= n; i += 8) divGroup(a + i, b + i, d + i, flag);
  for (; i < n; ++i) put(d, i, divideOne(at(a, i), at(b, i), flag));
  leaveWide();
  return flag;
}

#else  // level 4

// Exact division of eight lanes; lanes whose divisor compares equal to zero
// (also a subnormal one under denormals-are-zero) take the fixed
// zero-divisor value: 0x7FF7FFFFFFFFFFFF for a zero or NaN dividend,
// otherwise infinity signed by dividend XOR divisor.
inline void divBlock(const double* a, const double* b, double* d, __mmask8 m, int& flag) {
  const __m512d one = _mm512_set1_pd(1.0);
  __m512d den = _mm512_mask_loadu_pd(one, m, a);
  const __m512d num = _mm512_mask_loadu_pd(one, m, b);
  const __m512d zero = _mm512_setzero_pd();
  const __mmask8 z = _mm512_mask_cmp_pd_mask(m, den, zero, _CMP_EQ_OQ);
  if (z == 0) {
    const __m512d q = _mm512_div_pd(num, den);
    // A quotient that is not finite (NaN or an infinity) of finite operands
    // is an overflow: it raises the flag.
    constexpr int kNotFinite = 0x01 | 0x08 | 0x10 | 0x80;
    if (_mm512_fpclass_pd_mask(q, kNotFinite) != 0) [[unlikely]] {
      const __mmask8 finiteOperands =
          static_cast<__mmask8>(~(_mm512_fpclass_pd_mask(num, kNotFinite) | _mm512_fpclass_pd_mask(den, kNotFinite)));
      if ((_mm512_fpclass_pd_mask(q, kNotFinite) & finiteOperands & m) != 0) flag = 1;
    }
    _mm512_mask_storeu_pd(d, m, q);
    return;
  }
  flag = 1;
  const __m512i sign = _mm512_set1_epi64(static_cast<int64_t>(kSign));
  const __m512i signs =
      _mm512_and_si512(_mm512_xor_si512(_mm512_castpd_si512(num), _mm512_castpd_si512(den)), sign);
  const __m512d inf = _mm512_castsi512_pd(_mm512_or_si512(signs, _mm512_set1_epi64(static_cast<int64_t>(kInf))));
  const __mmask8 undefined =
      _mm512_cmp_pd_mask(num, zero, _CMP_EQ_OQ) | _mm512_cmp_pd_mask(num, num, _CMP_UNORD_Q);
  const __m512d nan = _mm512_castsi512_pd(_mm512_set1_epi64(0x7FF7FFFFFFFFFFFFll));
  den = _mm512_mask_blend_pd(z, den, one);
  __m512d q = _mm512_div_pd(num, den);
  // The other lanes' overflows need no test: the flag is raised already.
  q = _mm512_mask_blend_pd(z, q, _mm512_mask_blend_pd(undefined, inf, nan));
  _mm512_mask_storeu_pd(d, m, q);
}

int divKernel(const double* a, const double* b, double* d, int64_t n) {
  int flag = 0;
  int64_t i = 0;
  // A head block brings dst to a 64-byte line.
  const int64_t j = (reinterpret_cast<uintptr_t>(d) >> 3) & 7;
  if (j != 0) {
    const int64_t h = 8 - j < n ? 8 - j : n;
    divBlock(a, b, d, static_cast<__mmask8>((1u << h) - 1), flag);
    i = h;
  }
  for (; i + 8 <= n; i += 8) divBlock(a + i, b + i, d + i, 0xFF, flag);
  if (i < n) divBlock(a + i, b + i, d + i, static_cast<__mmask8>((1u << (n - i)) - 1), flag);
  leaveWide();
  return flag;
}

#endif

// ---- float constant divided by a vector ----

// Four quotients k / x: multiply by the constant first, then refine the
// product. Common: every divisor in the common range of the starts
// (start_edges.h), whose reciprocal is never zero, so the divisor needs no
// guard against it; there the plain start is within 2^-17 of 1/x, and one
// first-order correction leaves an error near 2^-34 before the last rounding.
template <bool Common>
inline __m128 constQuotient(__m128 x, __m128 kv) {
#if VP_LEVEL >= 3
  if constexpr (Common) return quotientFromRounded<false>(x, kv, start::recipRoundedCommon(x));
  return quotientFromRounded(x, kv, start::recipRounded(x));
#else
  const __m128 one = _mm_set1_ps(1.0f);
  if constexpr (Common) {
    const __m128 r = start::recipCommon(x);
    const __m128 p = _mm_mul_ps(kv, r);
    const __m128 e = _mm_sub_ps(one, _mm_mul_ps(x, r));
    return _mm_add_ps(p, _mm_mul_ps(p, e));
  }
  const __m128 r = start::recip(x);
  const __m128 xr = _mm_and_ps(_mm_cmpneq_ps(r, _mm_setzero_ps()), x);
  const __m128 p = _mm_mul_ps(kv, r);
  const __m128 e = _mm_sub_ps(one, _mm_mul_ps(xr, r));
  return _mm_add_ps(p, _mm_mul_ps(_mm_add_ps(_mm_mul_ps(e, p), p), e));
#endif
}

// Eight quotients whose divisors are not all in the common range, or whose
// constant may take a quotient past the finite floats. Rare, so out of line:
// the main loop keeps its registers for the common turn, and the flag is
// returned so that the caller's stays in a register.
[[gnu::noinline]] int constDivEdges(const float* src, float* dst, __m128 kv) {
  int flag = 0;
  const __m128 x0 = _mm_loadu_ps(src), x1 = _mm_loadu_ps(src + 4);
  if (start::anyLane(_mm_or_si128(start::recipEdges(x0), start::recipEdges(x1))) == 0) {
    // Common divisors under a large constant: the quotients settled.
    _mm_storeu_ps(dst, settleQuotients(x0, kv, constQuotient<true>(x0, kv), flag));
    _mm_storeu_ps(dst + 4, settleQuotients(x1, kv, constQuotient<true>(x1, kv), flag));
  } else if ((tinyDivisors(x0) | tinyDivisors(x1)) != 0) {
    // A zero or subnormal divisor: each block through the four-lane
    // routine, which takes the one holding it lane by lane.
    _mm_storeu_ps(dst, vpDivF32Block4(x0, kv, flag));
    _mm_storeu_ps(dst + 4, vpDivF32Block4(x1, kv, flag));
  } else {
    _mm_storeu_ps(dst, settleQuotients(x0, kv, constQuotient<false>(x0, kv), flag));
    _mm_storeu_ps(dst + 4, settleQuotients(x1, kv, constQuotient<false>(x1, kv), flag));
  }
  return flag;
}

int constDivKernel(const float* src, float k, float* dst, int64_t n) {
  int flag = 0;
  int64_t i = 0;
  const __m128 kv = _mm_set1_ps(k);
  // 1, 2 or 4 elements through the four-lane step; unused lanes hold 1.0,
  // which is never a zero divisor. Only the elements are read and written.
  auto part = [&](int64_t count) {
    float xs[4] = {1.0f, 1.0f, 1.0f, 1.0f}, q[4];
    __builtin_memcpy(xs, src + i, static_cast<size_t>(count) * sizeof(float));
    storeu(q, vpDivF32Block4(loadu<__m128>(xs), kv, flag));
    __builtin_memcpy(dst + i, q, static_cast<size_t>(count) * sizeof(float));
    i += count;
  };
  const uintptr_t s = reinterpret_cast<uintptr_t>(src), d = reinterpret_cast<uintptr_t>(dst);
  if (((s | d) & 3) == 0) {
    if (d & 4) {
      part(1);
      if (i == n) return flag;
    }
    if ((d + static_cast<uintptr_t>(i) * 4) & 8) {
      if (n - i >= 2) {
        part(2);
        if (i == n) return flag;
      }
    }
    if (n - i >= 2 && ((d + static_cast<uintptr_t>(i) * 4) & 15) == 0) {
      // The whole turns of eight end at `end`. A constant of 2^63 or more in
      // magnitude (or infinite, or NaN) can take a quotient past the finite
      // floats even from a divisor of the common range: then every turn goes
      // the settling way.
      const int64_t end = i + ((n - i) & ~int64_t{7});
      if ((bitsOf(k) & 0x7FFFFFFFu) >= 0x5F000000u) {
        for (; i < end; i += 8) flag |= constDivEdges(src + i, dst + i, kv);
      }
      // The intrinsic loads and stores keep the eight in registers (copies
      // through memory here cost the compiler a round trip over the stack).
      // The inner loop takes the common turns and holds no call (one in the
      // loop made the compiler keep fewer of its values in registers); a turn
      // with an edge leaves it for the out-of-line way and comes back.
      while (i < end) {
        for (; i < end; i += 8) {
          const __m128 x0 = _mm_loadu_ps(src + i), x1 = _mm_loadu_ps(src + i + 4);
          // One test over the eight finds the lanes whose start is not the
          // common-range one; the zero divisors are among them.
          if (start::anyLane(_mm_or_si128(start::recipEdges(x0), start::recipEdges(x1))) != 0) [[unlikely]] break;
          _mm_storeu_ps(dst + i, constQuotient<true>(x0, kv));
          _mm_storeu_ps(dst + i + 4, constQuotient<true>(x1, kv));
        }
        if (i == end) break;
        flag |= constDivEdges(src + i, dst + i, kv);
        i += 8;
      }
      if (n - i >= 4) part(4);
    }
  } else {
    while (n - i >= 4) part(4);
  }
  if (n - i >= 2) part(2);
  if (n - i >= 1) part(1);
  leaveWide();
  return flag;
}

// Division by a finite constant below 1 in magnitude, whose reciprocal r
// exceeds 1 or overflows. Out of line, so that the common case keeps no frame.
[[gnu::noinline]] VectorStatus divConstSmall(double* x, int32_t n, double k) {
  const double r = 1.0 / k;
  if (!finite(r)) {
    int flag = 0;
    for (int64_t i = 0; i < n; ++i) {
      const double q = at(x, i) / k;
      noteOverflow(k, at(x, i), q, flag);
      put(x, i, q);
    }
    return flag ? signal::kZeroDivisorWarning : kOk;
  }
  bool overflow = false;
  for (int64_t i = 0; i < n && !overflow; ++i) overflow = finite(at(x, i)) && !finite(at(x, i) * r);
  const VectorStatus status = MulConstInPlaceF64(x, n, r);
  return overflow ? signal::kZeroDivisorWarning : status;
}

}  // namespace

VectorStatus DivF64(const double* a, const double* b, double* d, int32_t n) {
  if (!a || !b || !d) return kNullPointer;
  if (n < 1) return kSizeError;
  return divKernel(a, b, d, n) ? signal::kZeroDivisorWarning : kOk;
}

VectorStatus DivInPlaceF64(const double* x, double* y, int32_t n) {
  if (!x || !y) return kNullPointer;
  if (n < 1) return kSizeError;
  return DivF64(x, y, y, n);
}

// x * (1 / k): the quotient may differ from x / k in the last bit. A
// constant whose reciprocal overflows (a subnormal one, where denormals count
// as they are) divides every element itself, since a product by infinity
// would be infinite or NaN where the quotient is finite. A quotient of a
// finite element that is not finite warns; with |1 / k| at most 1 (|k| at
// least 1, the engine's case) no product can overflow, and only a larger
// reciprocal takes a look at the elements first.
VectorStatus DivConstInPlaceF64(double* x, int32_t n, double k) {
  if (!x) return kNullPointer;
  if (n < 1) return kSizeError;
  if (k == 0.0) return signal::kDivideByZero;
  // The engine's case first, as a tail call with no frame of its own: a
  // constant of magnitude 1 or more (|1 / k| at most 1, so no product leaves
  // the finite doubles from a finite element), or one that carries the
  // infinity or NaN itself. Tested on k's bits, so that the test need not
  // wait for the division.
  if ((bitsOf(k) & ~kSign) >= bitsOf(1.0)) [[likely]] return MulConstInPlaceF64(x, n, 1.0 / k);
  return divConstSmall(x, n, k);
}

VectorStatus ConstDivF32(const float* src, float* dst, int32_t n, float k) {
  if (!src || !dst) return kNullPointer;
  if (n < 1) return kSizeError;
  return constDivKernel(src, k, dst, n) ? signal::kZeroDivisorWarning : kOk;
}

}  // namespace vp::VP_NS
