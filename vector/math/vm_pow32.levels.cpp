// x^(3/2). The table method takes (2^p c_j)^(3/2) from 32 midpoints c_j of
// [1, 2) as a double pair and corrects for m/c_j by a polynomial; the
// estimate method refines g ~ sqrt(x) from the reciprocal-square-root
// estimate (at Avx512 from the start settled from it) and returns x*g. The
// scalar routine serves everything outside the vector range by the table
// method and reports negative arguments (19) and overflows (12).
#include "vector/math/vm_kernels.h"
#include "vector/math/vm_root_common.h"
#include "vector/math/vm_root_pow_tables.h"

namespace vp::VP_NS {
VM_EXPLOG_KERNELS(VM_DECLARE_ONE)

namespace {
using namespace vm;
using tables::kPowThreeHalvesPowerTable;

// ((1 + r)^(3/2) - 1)/r, vector (a0..a6) and routine (b0..b7).
[[maybe_unused]] constexpr double kA[7] = {1.5,
                                           dbl(0x3FD80000000000C6),
                                           dbl(0xBFB00000000004D4),
                                           dbl(0x3F97FFFFFC21E7D7),
                                           dbl(0xBF87FFFFF677FFEA),
                                           dbl(0x3F7C018C0C6839E2),
                                           dbl(0xBF720173E4F13A7F)};
constexpr double kB[8] = {1.5,
                          0.375,
                          dbl(0xBFB000000000024E),
                          dbl(0x3F980000000016F2),
                          dbl(0xBF87FFFFFA12D892),
                          dbl(0x3F7BFFFFED69DBFD),
                          dbl(0xBF720126FDB2336D),
                          dbl(0x3F68C275DDE58DDE)};

// Table method on a positive normal x in [2^-680, 2^683).
template <bool Fused>
double pow32Table(double x) {
  uint64_t b = asBits(x);
  uint32_t a = static_cast<uint32_t>(b >> 32) & 0x7FFFFFFFu;
  uint32_t e = a >> 20;
  uint32_t j = a >> 15 & 31;
  double mh = dbl(uint64_t{(a & 0x000FFFFFu) | 0x3FF00000u} << 32 | (b & 0xFFFFFFFFu));
  double ch = dbl(uint64_t{(a & 0x000F8000u) + 0x3FF04000u} << 32);
  uint32_t u = e - 1, p = u & 1, s = u >> 1;
  double scale = dbl(uint64_t{3 * s * 0x100000u - 0x1FE00000u} << 32);
  double r = (mh - ch) * tables::kPowThreeHalvesRecipTable[j];
  double q = kB[7];
  for (int i = 6; i >= 0; --i) q = mulAddS<Fused>(q, r, kB[i]);
  const double* row = kPowThreeHalvesPowerTable[32 * p + j];
  double hi = scale * row[0];
  if constexpr (Fused) return hi + __builtin_fma(scale, row[1], hi * (r * q));
  else return hi + (scale * row[1] + hi * (r * q));
}

template <bool Fused>
int32_t pow32Special(const double* px, double* out) {
  double x = *px;
  uint64_t b = asBits(x);
  uint32_t e = static_cast<uint32_t>(b >> 52) & 0x7FF;
  if (e == 0x7FF && (b & kFracMask)) {
    *out = x;
    return 0;
  }
  if ((b << 1) == 0) {
    *out = 0.0;
    return 0;
  }
  if (b >> 63) {
    *out = dbl(kDefaultNaNBits);
    return status::kDomain;
  }
  // A finite argument whose power lies beyond the largest double gives
  // +infinity, reported as an overflow; +infinity itself is its own answer.
  if (e > 0x6A9) {  // x >= 2^683: beyond the largest double
    *out = x * x;
    return e == 0x7FF ? 0 : status::kOverflow;
  }
  if (e == 0x6A9) {  // [2^682, 2^683): finite up to about 2^682.67
    *out = pow32Table<Fused>(x * 0x1p-60) * 0x1p90;
    return __builtin_isinf(*out) ? status::kOverflow : 0;
  }
  uint32_t a = static_cast<uint32_t>(b >> 32) & 0x7FFFFFFFu;
  if (a < 0x15700000u) {
    if (a < 0x132FF000u) {
      *out = x * x;
      return 0;
    }
    *out = pow32Table<Fused>(x * 0x1p60) * 0x1p-90;
    return 0;
  }
  *out = pow32Table<Fused>(x);
  return 0;
}

int32_t pow32Routine(const double* x, double* r) { return pow32Special<kLevel == 3>(x, r); }

#if VP_LEVEL <= 2
// Table method of the High kernels below Avx2, [2^-680, 2^682); no fusing.
VM_BODY VD pow32TableVec(VD x, VI& special) {
  VU X = bits(x);
  VU e = X >> 52 & 0x7FF;
  special = highWordOutside<0x15700000u, 0x6A8FFFFFu>(x);
  VU j = X >> 47 & 31;
  VD negC = fromBits((X & 0x000FC00000000000u) | 0xBFF0400000000000u);
  VD negM = fromBits((X | 0xBFF0000000000000u) & 0xBFFFFFFFFFFFFFFFu);
  VU p = (e & 1) ^ 1;
  VU k = (e - p) >> 1;
  VD scale = fromBits((3 * k - 510) << 52);
  VD nr, hi, lo;
  for (int i = 0; i < W; ++i) {
    nr[i] = tables::kPowThreeHalvesNegRecipTable[j[i]];
    hi[i] = kPowThreeHalvesPowerTable[32 * p[i] + j[i]][0];
    lo[i] = kPowThreeHalvesPowerTable[32 * p[i] + j[i]][1];
  }
  VD r = nr * (negM - negC);
  VD q = splat(kA[6]);
  for (int i = 5; i >= 0; --i) q = q * r + splat(kA[i]);
  VD h = hi * scale;
  return h + (lo * scale + q * (r * h));
}
#endif

// Estimate method, [2^-680, 2^681 (1 + 2^-20)). Avx512 marks the lanes it
// serves, by two compares of x itself, the second under the first's mask.
#if VP_LEVEL == 4
using EstimateMarks = OrdinaryLanes;
#else
using EstimateMarks = VI;
#endif
template <Mode M>
VM_BODY VD pow32Estimate(VD x, EstimateMarks& special) {
#if VP_LEVEL == 4
  // Served: x from 2^-680 up to below the double whose high word is
  // 0x6A800001 (NaN fails both).
  special.mask = _mm512_mask_cmp_pd_mask(_mm512_cmp_pd_mask(asM(x), _mm512_set1_pd(0x1p-680), _CMP_GE_OQ), asM(x),
                                         _mm512_set1_pd(dbl(0x6A80000100000000u)), _CMP_LT_OQ);
  // From the settled start: sqrt(x) = g (1 - e)^(-1/2) as in the square
  // root; Medium and High keep x g unrounded in the last fused step, and
  // High adds back g's rounding error q (the exact residual).
  const auto r = rootResidual<M == Mode::High>(x);
  const VD ge = mulQ(r.g, r.e);
  if constexpr (M == Mode::Fast) return mulQ(x, fmaQ(ge, rootSeries<2>(r.e), r.g));
  if constexpr (M == Mode::Medium) return fmaQ(x, r.g, mulQ(mulQ(x, ge), rootSeries<4>(r.e)));
  return fmaQ(x, r.g, mulQ(x, fmaQ(ge, rootSeries<4>(r.e), r.q)));
#else
  special = highWordOutside<0x15700000u, 0x6A800000u>(x);
  const VD one = splat(1.0), half = splat(0.5), threeHalves = splat(1.5);
  VD y = rootSeed(x);
  VD g = x * y, h = half * y;
  if constexpr (!kFused) {
    VD r = half - g * h;
    VD d = r * (threeHalves * r + one);
    VD g1 = g + g * d;
    if constexpr (M == Mode::Fast) return x * g1;
    VD h1 = h + h * d;
    VD r1 = half - g1 * h1;
    return x * (g1 + g1 * r1);
  } else {
    // The fused start is within 2^-21 (relative) of 1/sqrt(x), so r is
    // below 2^-20.8 in size, and one step serves every mode: g (1 + r) is
    // off by about (3/2) r^2 < 2^-41, inside Fast's bound; g (1 + r +
    // (3/2) r^2) by about (5/2) r^3 < 2^-61, so Medium rests on its
    // roundings alone, and High corrects its last rounding by the residual
    // x - g1^2.
    VD r = fma(-g, h, half);
    if constexpr (M == Mode::Fast) return x * fma(g, r, g);
    VD d = r * fma(threeHalves, r, one);
    VD g1 = fma(g, d, g);
    if constexpr (M == Mode::Medium) return x * g1;
    VD h1 = fma(h, d, h);
    VD e = fma(-g1, g1, x);
    return fma(g1, x, e * (x * h1));
  }
#endif
}

}  // namespace

int32_t vmPowThreeHalvesSpecialCase(const double* x, double* r) { return pow32Routine(x, r); }

VectorStatus vmPowThreeHalvesHighKernel(const double* src, double* dst, int32_t n) {
#if VP_LEVEL <= 2
  return runUnary<4>(src, dst, n, pow32TableVec, pow32Routine);
#else
  return runUnary<kLevel == 4 ? 2 : 8>(src, dst, n, pow32Estimate<Mode::High>, pow32Routine);
#endif
}

VectorStatus vmPowThreeHalvesMediumKernel(const double* src, double* dst, int32_t n) {
  return runUnary<kLevel == 4 ? 2 : 8>(src, dst, n, pow32Estimate<Mode::Medium>, pow32Routine);
}

VectorStatus vmPowThreeHalvesFastKernel(const double* src, double* dst, int32_t n) {
  return runUnary<kLevel == 4 ? 4 : 8>(src, dst, n, pow32Estimate<Mode::Fast>, pow32Routine);
}

}  // namespace vp::VP_NS
