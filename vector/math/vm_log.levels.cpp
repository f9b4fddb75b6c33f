// Natural logarithm. x = 2^E * 1.f; an estimate r of 1/(1.f) from a small
// set picks a table entry holding ln r and the exponent bias, and ln(1 + u)
// with u = r*m - 1 is a short polynomial.
#include "vector/frame/start_recip.h"
#include "vector/math/vm_explog_tables.h"
#include "vector/math/vm_kernel_frame.h"
#include "vector/math/vm_kernels.h"

namespace vp::VP_NS {
VM_EXPLOG_KERNELS(VM_DECLARE_ONE)

namespace {
using namespace vm;
using namespace vp::tables;

constexpr double kLn2Hi = dbl(0x3FE62E42FEFA0000);    // 36 significant bits
constexpr double kLn2Lo = dbl(0x3D7CF79ABC9E0000);
constexpr double kLn2Hi42 = dbl(0x3FE62E42FEFA3800);  // 42 significant bits
constexpr double kLn2Lo42 = dbl(0x3D2EF35793C76730);
constexpr double kLn2 = dbl(0x3FE62E42FEFA39EF);
// ln(1 + u) ~ u + u^2 (c2 + c3 u + c4 u^2 + c5 u^3) on |u| < 1.4e-3.
constexpr double kC2 = dbl(0xBFDFFFFFFFFFF81F), kC3 = dbl(0x3FD55555555543C5),
                 kC4 = dbl(0xBFD0000148058EE1), kC5 = dbl(0x3FC9999CACDB4D0A);
// Degree 9 for |u| up to 1/32 (Avx512), index = power.
[[maybe_unused]] constexpr double kA[10] = {0,
                                            0,
                                            dbl(0xBFDFFFFFFFFFFFC6),
                                            dbl(0x3FD5555555555466),
                                            dbl(0xBFD00000000C05BD),
                                            dbl(0x3FC9999999CC9F5C),
                                            dbl(0xBFC55553FB28DB06),
                                            dbl(0x3FC249229CEE81EF),
                                            dbl(0xBFC007357E93AF62),
                                            dbl(0x3FBC81CD309D7C70)};
// ln(1 + t) ~ t + t^2 * P8(t), ascending powers.
constexpr double kP8[7] = {dbl(0xBFE0000000000000), dbl(0x3FD5555555555613),
                           dbl(0xBFD0000000000262), dbl(0x3FC9999997B36C81),
                           dbl(0xBFC555555228B38F), dbl(0x3FC249C02481059D),
                           dbl(0xBFC000B405A2836D)};
// Avx512 Fast polynomial, index = power.
[[maybe_unused]] constexpr double kF[6] = {0, 0, dbl(0xBFDFFFFFCA9C9FAF), dbl(0x3FD55554DE51032A),
                                           dbl(0xBFD00355FDA0C953), dbl(0x3FC9A19BA80F61AB)};

// Scalar logarithm of one element, any argument; 18 for zeros, 19 below.
int32_t lnSpecial(const double* px, double* out) {
  double x = *px;
  uint64_t b = asBits(x);
  uint64_t e = b >> 52 & 0x7FF;
  if (e == 0x7FF) {
    if (!(b >> 63) || (b & 0x000FFFFFFFFFFFFFu)) {
      *out = x * x;
      return 0;
    }
    *out = dbl(kDefaultNaNBits);
    return status::kDomain;
  }
  double y = x;
  int64_t adj = 0;
  if (e == 0) {
    y = x * 0x1p60;
    adj = -60;
  }
  if (y == 0.0) {
    *out = -__builtin_inf();
    return status::kSingularity;
  }
  if (y < 0.0) {
    *out = dbl(kDefaultNaNBits);
    return status::kDomain;
  }
  auto p8 = [](double t) {
    double p = kP8[6];
    for (int i = 5; i >= 0; --i) p = mulAddS<kLevel == 3>(p, t, kP8[i]);
    return p;
  };
  double t = y - 1.0;
  if (__builtin_fabs(t) <= 0.009765625) {
    *out = t + (p8(t) * t) * t;
    return 0;
  }
  uint64_t yb = asBits(y);
  double k = static_cast<double>(adj + static_cast<int64_t>(yb >> 52) - 1023);
  double m = dbl((yb & 0x000FFFFFFFFFFFFFu) | 0x3FF0000000000000u);
  int j = static_cast<int>(asBits(m + 70368744177665.0) & 0x7F);
  double mHi = (m + 2097152.0) - 2097152.0;
  double mLo = m - mHi;
  const double* row = kLnSpecialCaseTable[j];
  double a = row[0] * mHi - 1.0;
  double bb = row[0] * mLo;
  double hi = a + (k * kLn2Hi42 + row[1]);
  double lo = bb + (k * kLn2Lo42 + row[2]);
  double u = a + bb;
  *out = hi + (lo + (p8(u) * u) * u);
  return 0;
}

// Biased exponent field of x less Bias, as a double, exactly.
template <int Bias = 0>
inline VD exponentField(VD x) {
#if VP_LEVEL == 2
  // Avx has no 256-bit integer shift: the four upper words gathered into
  // one 128-bit register, shifted and masked there and converted.
  const __m256 w = _mm256_castpd_ps(asM(x));
  const __m128i high = _mm_castps_si128(
      _mm_shuffle_ps(_mm256_castps256_ps128(w), _mm256_extractf128_ps(w, 1), _MM_SHUFFLE(3, 1, 3, 1)));
  __m128i field = _mm_and_si128(_mm_srli_epi32(high, 20), _mm_set1_epi32(0x7FF));
  if constexpr (Bias != 0) field = _mm_sub_epi32(field, _mm_set1_epi32(Bias));
  return asV(_mm256_cvtepi32_pd(field));
#else
  // 2^52 + field, less 2^52 + Bias in one exact subtraction.
  return fromBits((bits(x) >> 52 & 0x7FFu) | 0x4330000000000000u) - splat(0x1p52 + Bias);
#endif
}

// Below 2^-1022 (negatives, zeros, subnormals) or not at most the largest
// double (+inf, NaN).
[[maybe_unused]] inline VI rangeSpecial(VD x) { return highWordOutside<0x00100000u, 0x7FEFFFFFu>(x); }

// r = the integer nearest to 1/m (m in [2^-10, 2^-9) taken to single
// precision): 512..1024, from the estimate settled by one exact test.
[[maybe_unused]] inline VD integerReciprocal(VD m) { return nearestIntegerRecip(m); }

// r (an integer, 512..1024) per lane as a 32-bit integer, to index the
// tables lane by lane: one conversion puts every lane's index in one
// 128-bit register, where the 64-bit index built on r's bit pattern took
// three operations (at Avx on two halves) and an extract more.
[[maybe_unused]] inline VI32 tableRow(VD r) { return __builtin_convertvector(r, VI32); }

[[maybe_unused]] inline VD scaledMantissa(VD x) {
  return fromBits((bits(x) & 0x000FFFFFFFFFFFFFu) | 0x3F50000000000000u);
}

#if VP_LEVEL <= 3
// The two doubles of kLnHighTable's row r - 512 of each lane: one 16-byte
// load per row, and the rows paired into lanes by two unpacks (read double
// by double, each lane took two loads, each merged into a register the
// previous one had filled).
inline void highTableRows(VI32 row, VD& t0, VD& t1) {
  auto at = [&row](int i) { return _mm_loadu_pd(kLnHighTable[row[i] - 512]); };
#if VP_LEVEL <= 1
  const __m128d a = at(0), b = at(1);
  t0 = asV(_mm_unpacklo_pd(a, b));
  t1 = asV(_mm_unpackhi_pd(a, b));
#else
  const __m256d a = _mm256_insertf128_pd(_mm256_castpd128_pd256(at(0)), at(2), 1);
  const __m256d b = _mm256_insertf128_pd(_mm256_castpd128_pd256(at(1)), at(3), 1);
  t0 = asV(_mm256_unpacklo_pd(a, b));
  t1 = asV(_mm256_unpackhi_pd(a, b));
#endif
}

// High mode below Avx512 (fused at Avx2).
VM_BODY VD lnHigh(VD x, VI& special) {
  special = rangeSpecial(x);
  VD m = scaledMantissa(x);
  VD r = integerReciprocal(m);
  VD t0, t1;
  highTableRows(tableRow(r), t0, t1);
  VD k = exponentField(x);
  const VD c2 = splat(kC2), c3 = splat(kC3), c4 = splat(kC4), c5 = splat(kC5);
  if constexpr (kFused) {
    VD u = fma(r, m, splat(-1.0));
    VD a = fma(k, splat(kLn2Hi), t0);
    VD b = fma(k, splat(kLn2Lo), t1);
    VD s1 = fma(c3, u, c2), s2 = fma(c5, u, c4);
    VD u2 = u * u;
    VD p = fma(s2, u2, s1);
    VD s = u + a;
    VD e = u - (s - a);
    VD lo = b + e;
    VD q = fma(u2, p, lo);
    return s + q;
  } else {
    VD mHi = fromBits(bits(m) & 0xFFFFFFFFFC000000u);
    VD mLo = m - mHi;
    VD u = (mHi * r - splat(1.0)) + mLo * r;
    VD u2 = u * u;
    VD p = u2 * ((c3 * u + c2) + (c5 * u + c4) * u2);
    VD a = t0 + k * splat(kLn2Hi);
    VD s = u + a;
    VD err = u - (s - a);
    return s + (p + ((t1 + k * splat(kLn2Lo)) + err));
  }
}
#endif

// Medium and Fast below Avx512: one table double, k*ln2 folded in last.
// Degree 2 is Fast (u + u^2 (c2 + c3 u)), 3 Medium.
template <bool Medium>
VM_BODY VD lnShort(VD x, VI& special) {
  special = rangeSpecial(x);
  VD m = scaledMantissa(x);
  VD r = integerReciprocal(m);
  const VI32 row = tableRow(r);
  VD t;
  for (int i = 0; i < W; ++i) t[i] = kLnMediumTable[row[i] - 512];
  // The field less 1022, and one more where r > 724.
  VD k = exponentField<1022>(x) - fromBits((VU)(VI)(r > splat(724.0)) & bits(splat(1.0)));
  const VD c2 = splat(kC2), c3 = splat(kC3), c4 = splat(kC4), c5 = splat(kC5);
  if constexpr (kFused) {
    VD u = fma(r, m, splat(-1.0));
    VD u2 = u * u;
    VD p = Medium ? fma(fma(c5, u, c4), u2, fma(c3, u, c2)) : fma(c3, u, c2);
    VD q = fma(u2, p, u);
    return fma(k, splat(kLn2), t + q);
  } else {
    VD u;
    if constexpr (Medium) {
      VD mHi = fromBits(bits(m) & 0xFFFFFFFFFC000000u);
      u = (r * mHi - splat(1.0)) + r * (m - mHi);
    } else {
      u = r * m - splat(1.0);
    }
    VD u2 = u * u;
    VD p = Medium ? (c5 * u + c4) * u2 + (c3 * u + c2) : c3 * u + c2;
    VD q = u + u2 * p;
    return k * splat(kLn2) + (t + q);
  }
}

#if VP_LEVEL == 4

// Mantissa in [1, 2), exponent, r = 1/c rounded to the nearest 1/32, c the
// midpoint of the sixty-fourth that holds m - 2^-11 (start::recipOfCut), and
// the reduced argument r m - 1 (exact, |r m - 1| < 0.031); lanes with r < 0.75
// count against the next power of two. The shift by 2^-11 keeps r = 1 up to m =
// 1.0161, past 64/63, where 31/32 becomes the nearer: below it the result is u
// and the polynomial alone, with no table value to cancel.
struct Reduced16 {
  VD u, e;
  __m512i k;
};
// r < 0.75 exactly where m - 2^-11 lies in the sixty-fourth from 1 + 23/64
// on (1/c there is 0.7314 and below; one sixty-fourth lower it is 0.7399,
// which rounds to 0.75). The test reads m, so it runs beside the estimate
// instead of waiting for it.
constexpr double kLowFrom = 1.0 + 23.0 / 64.0 + 0x1p-11;
inline Reduced16 reduce16(VD x) {
  __m512d m = _mm512_getmant_pd(asM(x), _MM_MANT_NORM_1_2, _MM_MANT_SIGN_src);
  __m512d e = _mm512_getexp_pd(asM(x));
  // m - 2^-11 on the bit pattern: the same double as the subtraction for m
  // from 1 + 2^-11 up, and below it (where the subtraction leaves [1/2, 1))
  // a double of the same top seven bits, which is all the cut keeps; one
  // integer operation where the subtraction waits three cycles.
  const __m512i shifted = _mm512_sub_epi64(_mm512_castpd_si512(m), _mm512_set1_epi64(int64_t{1} << 41));
  const __m512d r = start::recipOfCut<6, 5>(_mm512_castsi512_pd(shifted));
  Reduced16 o;
  o.u = fma(asV(r), asV(m), splat(-1.0));
  __mmask8 low = _mm512_cmp_pd_mask(m, _mm512_set1_pd(kLowFrom), _CMP_GE_OQ);
  o.e = asV(_mm512_mask_add_pd(e, low, e, _mm512_set1_pd(1.0)));
  // The table index is the top four fraction bits of r; the two-table
  // permute reads only the low four bits of each index, so the exponent
  // bits above them need no mask.
  o.k = _mm512_srli_epi64(_mm512_castpd_si512(r), 48);
  return o;
}
// Zeros, infinities, negatives; NaN too when WithNaN. The fix-up
// instruction's class-to-value table gives -1 for those classes and +0 for
// every other number (positive subnormals too: the guard clears
// denormals-are-zero), so that the sign bit alone marks a lane: the frame
// reads only the sign bits of the special mask, and one instruction does
// what a class test and a mask-to-vector move did.
template <bool WithNaN>
inline VI classSpecial(VD x) {
  constexpr int64_t table = WithNaN ? 0x89998999 : 0x89998988;
  return (VI)_mm512_castpd_si512(
      _mm512_fixupimm_round_pd(_mm512_setzero_pd(), asM(x), _mm512_set1_epi64(table), 0, _MM_FROUND_NO_EXC));
}

VM_BODY VD lnHigh16(VD x, VI& special) {
  special = classSpecial<true>(x);
  Reduced16 d = reduce16(x);
  VD u = d.u;
  VD a = fma(d.e, splat(kLn2Hi), pick16(kLnHigh16Hi, d.k));
  VD b = fma(d.e, splat(kLn2Lo), pick16(kLnHigh16Lo, d.k));
  VD u2 = u * u, u4 = u2 * u2;
  VD p = fma(fma(fmaS(kA[9], u, kA[8]), u2, fmaS(kA[7], u, kA[6])), u4,
             fma(fmaS(kA[5], u, kA[4]), u2, fmaS(kA[3], u, kA[2])));
  // s + err = u + a exactly (|a| is 0 or above |u|). Special lanes' sums
  // are left as they come: the scalar routine writes every one of them.
  VD s = u + a;
  VD err = u - (s - a);
  VD q = fma(p, u2, err);
  return s + (b + q);
}

VM_BODY VD lnMedium16(VD x, VI& special) {
  special = classSpecial<false>(x);
  Reduced16 d = reduce16(x);
  VD u = d.u;
  VD u2 = u * u, u4 = u2 * u2;
  VD s1 = fmaS(kA[9], u, kA[8]), s2 = fmaS(kA[7], u, kA[6]);
  VD s3 = fmaS(kA[5], u, kA[4]), s4 = fmaS(kA[3], u, kA[2]);
  s1 = fma(s1, u2, s2);
  s3 = fma(s3, u2, s4);
  s1 = fma(s1, u4, s3);
  VD p = fma(s1, u2, u);
  // The 16-entry table of single doubles is the fast table.
  return fma(d.e, splat(kLn2), pick16(kLnFast16Table, d.k) + p);
}

VM_BODY VD lnFast16(VD x, VI& special) {
  special = classSpecial<false>(x);
  Reduced16 d = reduce16(x);
  VD u = d.u;
  VD u2 = u * u;
  VD q = fma(fma(fmaS(kF[5], u, kF[4]), u2, fmaS(kF[3], u, kF[2])), u2, u);
  return fma(d.e, splat(kLn2), pick16(kLnFast16Table, d.k) + q);
}
#endif

#if VP_LEVEL <= 1
// Fast kernel of the SSE levels: groups of four, a 513-entry reciprocal
// table instead of an estimate, degree-2 polynomial. A group holding any
// element outside the plain positive normals goes through the routine below,
// element by element; so does the remainder.
constexpr char kLnName[] = "vmLn";

double lnFastCore(double x, double adj) {
  uint64_t b = asBits(x);
  uint32_t h = static_cast<uint32_t>(b >> 32);
  uint32_t t = h >> 10 & 0x3FF;
  uint32_t j = (t + 1) >> 1;
  double R = kLnReciprocalTable[j][0], L = kLnReciprocalTable[j][1];
  double m = dbl((b & 0x000FFFFFFFFFFFFFu) | 0x3FF0000000000000u);
  double u = m * R - 1.0;
  double k = static_cast<double>(static_cast<int32_t>(h - 0x3FE7FC00u) >> 20);
  return (k * kLn2Hi42 + L) + ((u + (-0.5) * u * u) - adj);
}

void lnFastSpecial(int32_t index, const double* src, double* dst, int32_t* st) {
  double x = src[index];
  uint64_t b = asBits(x);
  uint32_t h = static_cast<uint32_t>(b >> 32), lo = static_cast<uint32_t>(b);
  uint32_t a = h & 0x7FFFFFFFu;
  int32_t warn = 0;
  double r;
  if (a > 0x7FF00000u || (a == 0x7FF00000u && lo != 0)) {
    r = 1.0 * x;
  } else if (a == 0x7FF00000u) {
    if (h == 0x7FF00000u) {
      r = x;
    } else {
      r = dbl(kDefaultNaNBits);
      warn = status::kDomain;
    }
  } else if (a == 0 && lo == 0) {
    r = -__builtin_inf();
    warn = status::kSingularity;
  } else if (h >= 0x80000000u) {
    r = dbl(kDefaultNaNBits);
    warn = status::kDomain;
  } else if (h < 0x00100000u) {
    // x * 2^52 built from the integer fraction, so that a caller running
    // with denormals-are-zero still gets each subnormal's own logarithm.
    double scaled = static_cast<double>(static_cast<int64_t>(b)) * 0x1p-1022;
    r = lnFastCore(scaled, 36.043653389117154);
  } else {
    r = lnFastCore(x, 0.0);
  }
  dst[index] = r;
  if (warn) {
    *st = warn;
    vpErrorHook(warn, index, src, src, dst, dst, kLnName);
  }
}

VectorStatus lnFastGroups(const double* src, double* dst, int32_t n) {
  if (n < 1) return status::kSizeError;
  if (src == nullptr || dst == nullptr) return status::kNullPointer;
  VmFpGuard guard;
  vmFpGuardEnterLight(guard);
  int32_t st = 0;
  const int32_t whole = n & ~3;
  for (int32_t i = 0; i < whole; i += 4) {
    bool plain = true;
    for (int32_t l = 0; l < 4; ++l) {
      uint32_t h = static_cast<uint32_t>(asBits(src[i + l]) >> 32);
      if (h - 0x00100001u >= 0x7FDFFFFFu) plain = false;
    }
    if (plain) {
      double r[4];
      for (int32_t l = 0; l < 4; ++l) r[l] = lnFastCore(src[i + l], 0.0);
      for (int32_t l = 0; l < 4; ++l) dst[i + l] = r[l];
    } else {
      for (int32_t l = 0; l < 4; ++l) lnFastSpecial(i + l, src, dst, &st);
    }
  }
  for (int32_t i = whole; i < n; ++i) lnFastSpecial(i, src, dst, &st);
  vmFpGuardExit(guard);
  return st;
}
#endif

}  // namespace

int32_t vmLnSpecialCase(const double* x, double* r) { return lnSpecial(x, r); }

VectorStatus vmLnHighKernel(const double* src, double* dst, int32_t n) {
#if VP_LEVEL == 4
  // Two registers per turn: the tables and coefficients fill most of the
  // register file, and with four, constants, masks and results went through
  // the stack every turn.
  return runUnary<2>(src, dst, n, lnHigh16, lnSpecial);
#else
  return runUnary<kLevel <= 2 ? 4 : 4>(src, dst, n, lnHigh, lnSpecial);
#endif
}

VectorStatus vmLnMediumKernel(const double* src, double* dst, int32_t n) {
#if VP_LEVEL == 4
  // Two registers per turn, as the High kernel.
  return runUnary<2>(src, dst, n, lnMedium16, lnSpecial);
#elif VP_LEVEL <= 1
  return vmLnHighKernel(src, dst, n);
#else
  return runUnary<4>(src, dst, n, lnShort<true>, lnSpecial);
#endif
}

VectorStatus vmLnFastKernel(const double* src, double* dst, int32_t n) {
#if VP_LEVEL == 4
  return runUnary<2>(src, dst, n, lnFast16, lnSpecial);
#elif VP_LEVEL <= 1
  return lnFastGroups(src, dst, n);
#else
  return runUnary<4>(src, dst, n, lnShort<false>, lnSpecial);
#endif
}

}  // namespace vp::VP_NS
