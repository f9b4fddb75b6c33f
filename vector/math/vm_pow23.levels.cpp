// |x|^(2/3), never negative. Below Avx512: (2^r c_j)^(2/3) from a table over
// 32 mantissa intervals, a polynomial in the distance t from the midpoint
// and the exponent split by three; zeros, subnormals, infinities and NaN go
// to a scalar routine. At Avx512: get-exponent and get-mantissa, a
// reduction by the reciprocal estimate on sixteenths and a polynomial, with
// no special lanes. Nothing is ever reported.
#include "vector/math/vm_kernels.h"
#include "vector/math/vm_root_common.h"
#include "vector/math/vm_root_pow_tables.h"

namespace vp::VP_NS {
VM_EXPLOG_KERNELS(VM_DECLARE_ONE)

namespace {
using namespace vm;
using namespace vp::tables;

#define VM_D(b) __builtin_bit_cast(double, uint64_t{b})
// ((1 + t)^(2/3) - 1)/t by mode, index = power of t.
constexpr double kFastP[3] = {VM_D(0x3FE5555555555555), VM_D(0xBFBC71C71C71C71C),
                              VM_D(0x3FA948B0FCD6E9E0)};
constexpr double kMediumP[6] = {VM_D(0x3FE5555555555555), VM_D(0xBFBC71C71C71D521),
                                VM_D(0x3FA948B0FA0AC59D), VM_D(0xBF9D7F79165BAFAF),
                                VM_D(0x3F93AB53150873BC), VM_D(0xBF8C6A85E62359AB)};
constexpr double kHighP[7] = {VM_D(0x3FE5555555555555), VM_D(0xBFBC71C71C71CD70),
                              VM_D(0x3FA948B0FCD71F02), VM_D(0xBF9D7F791D664B46),
                              VM_D(0x3F93AA50B1954E55), VM_D(0xBF8C69D9BF1D426F),
                              VM_D(0x3F85A6EAA3EFFAF7)};
constexpr double kRoutineP[8] = {VM_D(0x3FE5555555555555), VM_D(0xBFBC71C71C71C71C),
                                 VM_D(0x3FA948B0FCD6E9E0), VM_D(0xBF9D7F7926FABB86),
                                 VM_D(0x3F93AA50C4A727AF), VM_D(0xBF8C67C9FF9C1CE0),
                                 VM_D(0x3F85A46924462E61), VM_D(0xBF812228920CE4B8)};
#undef VM_D

template <bool Fused>
int32_t pow23Special(const double* px, double* out) {
  double x = *px;
  uint32_t h = static_cast<uint32_t>(asBits(x) >> 32) & 0x7FFFFFFFu;
  if (h >= 0x7FF00000u || x == 0.0) {
    *out = x * x;
    return 0;
  }
  int32_t k = 0;
  if (h < 0x00100000u) {
    x = x * 0x1p99;
    k = -33;
  }
  const uint64_t b = asBits(x);
  h = static_cast<uint32_t>(b >> 32) & 0x7FFFFFFFu;
  const int32_t e = static_cast<int32_t>(h >> 20);
  int32_t q = e / 3;
  const int32_t r = e - 3 * q;
  q += k;
  const double m = asDouble(uint64_t{(h & 0x000FFFFFu) + 0x3FF00000u} << 32 | (b & 0xFFFFFFFFu));
  const double cmid = asDouble(uint64_t{(h & 0x000F8000u) + 0x3FF04000u} << 32);
  const uint32_t j = (h & 0x000F8000u) >> 15;
  const double t = (m - cmid) * kPowThreeHalvesRecipTable[j];
  double p = kRoutineP[7];
  for (int c = 6; c >= 0; --c) p = mulAddS<Fused>(p, t, kRoutineP[c]);
  const double scale =
      asDouble(uint64_t{(static_cast<uint32_t>(q) << 21) + 0x15500000u} << 32);
  const double* row = kPowTwoThirdsPairTable[32 * r + static_cast<int32_t>(j)];
  const double th = row[0] * scale;
  if constexpr (Fused) *out = th + __builtin_fma(row[1], scale, th * (t * p));
  else *out = th + (row[1] * scale + (t * p) * th);
  return 0;
}

int32_t pow23Routine(const double* x, double* r) { return pow23Special<kLevel == 3>(x, r); }

enum class Mode { Medium, High, Fast };

#if VP_LEVEL <= 3
template <Mode M>
VD pow23Table(VD x, VI& special) {
  const VU X = bits(x);
  const VU h = (X >> 32) & 0x7FFFFFFFu;
  special = (VI)(((h - 0x00100000u) & 0xFFFFFFFFu) >= 0x7FE00000u);
  VU e = X >> 52 & 0x7FF;
  VU q = (e * 0x1556u) >> 14;
  VU j = (h & 0x000F8000u) >> 15;
  VU k = 32 * (e - 3 * q) + j;
  VD scale = fromBits(((q << 21) + 0x15500000u) << 32);
  VD negM = fromBits((X & kFracMask) | 0xBFF0000000000000u);
  VD negC = fromBits((X & 0x000FC00000000000u) | 0xBFF0400000000000u);
  VD n, hi, lo;
  for (int i = 0; i < W; ++i) {
    n[i] = kPowThreeHalvesNegRecipTable[j[i]];
    hi[i] = kPowTwoThirdsPairTable[k[i]][0];
    if constexpr (M == Mode::High) lo[i] = kPowTwoThirdsPairTable[k[i]][1];
  }
  VD t = n * (negM - negC);
  constexpr int kTerms = M == Mode::Fast ? 3 : (M == Mode::Medium ? 6 : 7);
  const double* c = M == Mode::Fast ? kFastP : (M == Mode::Medium ? kMediumP : kHighP);
  VD p = splat(c[kTerms - 1]);
  for (int i = kTerms - 2; i >= 0; --i) {
    if constexpr (kFused) p = fma(p, t, splat(c[i]));
    else p = p * t + splat(c[i]);
  }
  VD th = hi * scale;
  if constexpr (M == Mode::High) {
    if constexpr (kFused) return th + fma(lo, scale, p * (t * th));
    return th + (lo * scale + p * (t * th));
  }
  if constexpr (kFused) return fma(p, t * th, th);
  return th + p * (t * th);
}
#endif

#if VP_LEVEL == 4
constexpr int kNoExc = _MM_FROUND_NO_EXC;
inline VD fmaS(double a, VD b, double c) { return fma(splat(a), b, splat(c)); }
inline VD pick8(const double* t, __m512i i) {
  return asV(_mm512_permutexvar_pd(i, _mm512_load_pd(t)));
}
inline VD pick16(const double* t, __m512i k) {
  return asV(_mm512_permutex2var_pd(_mm512_load_pd(t), k, _mm512_load_pd(t + 8)));
}

template <Mode M>
VD pow23Avx512(VD x, VI& special) {
  special = VI{};
  __m512d xv = asM(x);
  VD m = asV(_mm512_getmant_pd(xv, _MM_MANT_NORM_1_2, _MM_MANT_SIGN_src));
  VD e = asV(_mm512_getexp_pd(xv));
  VD r = asV(_mm512_roundscale_pd(_mm512_rcp14_pd(asM(m)), 0x40 | kNoExc));
  VD t = fma(m, r, splat(-1.0));
  VD z = (e + e) + splat(6755399441055744.0);
  VD k = asV(_mm512_roundscale_pd(
      asM(fma(splat(__builtin_bit_cast(double, uint64_t{0x3FD5555555555556})), z,
              splat(-2251799813685248.0))),
      _MM_FROUND_TO_NEG_INF | kNoExc));
  __m512i s = _mm512_and_si512(_mm512_castpd_si512(asM(fma(splat(-3.0), k, z))),
                               _mm512_set1_epi64(7));
  __m512i gi =
      _mm512_and_si512(_mm512_srli_epi64(_mm512_castpd_si512(asM(r)), 49), _mm512_set1_epi64(15));
  VD H = pick8(kThirdPowersOfTwoHi, s);
  VD G = pick16(kPowTwoThirdsMantissaHi, gi);
  if constexpr (M == Mode::Fast) {
    VD p = fma(fmaS(-0.02892685243858933, t, 0.049476678320657344), t * t,
               fmaS(-0.11111084016257491, t, 0.6666665748791505));
    VD y = fma(H * t, p, H);
    return asV(_mm512_scalef_pd(asM(G), asM(k))) * y;
  }
  static constexpr uint64_t pc[10] = {0x3FE5555555555556, 0xBFBC71C71C71C72B, 0x3FA948B0FCD63C5B,
                                      0xBF9D7F7926F812D4, 0x3F93AA50CB7F1091, 0xBF8C67CA14562A8A,
                                      0x3F85A44BC5AFF4FC, 0xBF812204B061F118, 0x3F7C240D84C33054,
                                      0xBF777D9A85E1D9DA};
  auto P = [](int i) { return __builtin_bit_cast(double, pc[i]); };
  VD t2 = t * t;
  VD p = fmaS(P(9), t, P(8));
  p = fma(p, t2, fmaS(P(7), t, P(6)));
  p = fma(p, t2, fmaS(P(5), t, P(4)));
  p = fma(p, t2, fmaS(P(3), t, P(2)));
  p = fma(p, t2, fmaS(P(1), t, P(0)));
  VD L = pick8(kThirdPowersOfTwoLo, s);
  if constexpr (M == Mode::Medium) {
    VD y = H + fma(p, H * t, L);
    return asV(_mm512_scalef_pd(asM(G), asM(k))) * y;
  }
  VD GL = pick16(kPowTwoThirdsMantissaLo, gi);
  VD A = H * G;
  VD B = fma(L, G, fma(H, GL, fma(H, G, -A)));
  VD y = fma(p, t * A, B) + A;
  return asV(_mm512_scalef_pd(asM(y), asM(k)));
}
#endif

}  // namespace

int32_t vmPowTwoThirdsSpecialCase(const double* x, double* r) { return pow23Routine(x, r); }

VectorStatus vmPowTwoThirdsHighKernel(const double* src, double* dst, int32_t n) {
#if VP_LEVEL == 4
  return runUnary<4>(src, dst, n, pow23Avx512<Mode::High>, pow23Routine);
#else
  return runUnary<4>(src, dst, n, pow23Table<Mode::High>, pow23Routine);
#endif
}

VectorStatus vmPowTwoThirdsMediumKernel(const double* src, double* dst, int32_t n) {
#if VP_LEVEL == 4
  return runUnary<4>(src, dst, n, pow23Avx512<Mode::Medium>, pow23Routine);
#else
  return runUnary<4>(src, dst, n, pow23Table<Mode::Medium>, pow23Routine);
#endif
}

VectorStatus vmPowTwoThirdsFastKernel(const double* src, double* dst, int32_t n) {
#if VP_LEVEL == 4
  return runUnary<4>(src, dst, n, pow23Avx512<Mode::Fast>, pow23Routine);
#else
  return runUnary<4>(src, dst, n, pow23Table<Mode::Fast>, pow23Routine);
#endif
}

}  // namespace vp::VP_NS
