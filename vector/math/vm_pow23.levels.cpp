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

// ((1 + t)^(2/3) - 1)/t by mode, index = power of t.
[[maybe_unused]] constexpr double kFastP[3] = {dbl(0x3FE5555555555555), dbl(0xBFBC71C71C71C71C),
                                               dbl(0x3FA948B0FCD6E9E0)};
[[maybe_unused]] constexpr double kMediumP[6] = {dbl(0x3FE5555555555555), dbl(0xBFBC71C71C71D521),
                                                 dbl(0x3FA948B0FA0AC59D), dbl(0xBF9D7F79165BAFAF),
                                                 dbl(0x3F93AB53150873BC), dbl(0xBF8C6A85E62359AB)};
[[maybe_unused]] constexpr double kHighP[7] = {dbl(0x3FE5555555555555), dbl(0xBFBC71C71C71CD70),
                                               dbl(0x3FA948B0FCD71F02), dbl(0xBF9D7F791D664B46),
                                               dbl(0x3F93AA50B1954E55), dbl(0xBF8C69D9BF1D426F),
                                               dbl(0x3F85A6EAA3EFFAF7)};
constexpr double kRoutineP[8] = {dbl(0x3FE5555555555555), dbl(0xBFBC71C71C71C71C),
                                 dbl(0x3FA948B0FCD6E9E0), dbl(0xBF9D7F7926FABB86),
                                 dbl(0x3F93AA50C4A727AF), dbl(0xBF8C67C9FF9C1CE0),
                                 dbl(0x3F85A46924462E61), dbl(0xBF812228920CE4B8)};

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
  const double m = dbl(uint64_t{(h & 0x000FFFFFu) + 0x3FF00000u} << 32 | (b & 0xFFFFFFFFu));
  const double cmid = dbl(uint64_t{(h & 0x000F8000u) + 0x3FF04000u} << 32);
  const uint32_t j = (h & 0x000F8000u) >> 15;
  const double t = (m - cmid) * kPowThreeHalvesRecipTable[j];
  double p = kRoutineP[7];
  for (int c = 6; c >= 0; --c) p = mulAddS<Fused>(p, t, kRoutineP[c]);
  const double scale =
      dbl(uint64_t{(static_cast<uint32_t>(q) << 21) + 0x15500000u} << 32);
  const double* row = kPowTwoThirdsPairTable[32 * r + static_cast<int32_t>(j)];
  const double th = row[0] * scale;
  if constexpr (Fused) *out = th + __builtin_fma(row[1], scale, th * (t * p));
  else *out = th + (row[1] * scale + (t * p) * th);
  return 0;
}

int32_t pow23Routine(const double* x, double* r) { return pow23Special<kLevel == 3>(x, r); }

#if VP_LEVEL <= 3
template <Mode M>
VM_BODY VD pow23Table(VD x, VI& special) {
  const ThirdsTable r = thirdsTable(x, special);
  VD scale = fromBits(((r.q << 21) + 0x15500000u) << 32);
  VD hi, lo = VD{};
  for (int i = 0; i < W; ++i) {
    hi[i] = kPowTwoThirdsPairTable[r.k[i]][0];
    if constexpr (M == Mode::High) lo[i] = kPowTwoThirdsPairTable[r.k[i]][1];
  }
  constexpr int kTerms = M == Mode::Fast ? 3 : (M == Mode::Medium ? 6 : 7);
  const double* c = M == Mode::Fast ? kFastP : (M == Mode::Medium ? kMediumP : kHighP);
  VD p = horner<kTerms - 1, 0>(c, r.t);
  return thirdsFinish<M>(hi * scale, lo, scale, r.t, p);
}
#endif

#if VP_LEVEL == 4
// A NaN argument gives that NaN made quiet, in every lane position. The
// arithmetic alone does not say which NaN a lane ends with: the reduction's
// reciprocal carries a NaN of its own (the cut significand with a midpoint
// bit set and the low bits gone), and which of two NaN operands an
// instruction passes on follows the operand order the compiler chose, which
// differs between the main loop and the tail steps. In High mode they chose
// differently (the tail gave the reciprocal's NaN); there one fix-up
// instruction settles it from the exponent k, which is NaN exactly in the NaN
// lanes and then the argument made quiet (the exponent extraction and the
// steps after it have no other NaN operand), and which is live until the
// last step anyway (class-to-value table: quiet and signalling NaN give k
// made quiet, every other class keeps y). Medium and Fast give the
// argument's NaN everywhere as compiled, which the edge tests hold.
inline VD argumentNaN(VD y, VD k) {
  return asV(_mm512_fixupimm_round_pd(asM(y), asM(k), _mm512_set1_epi64(0x22), 0, _MM_FROUND_NO_EXC));
}

template <Mode M>
VM_BODY VD pow23Avx512(VD x, VI& special) {
  special = VI{};
  const ThirdsSplit<2> c = thirdsSplit<2>(x);
  const VD t = c.t, k = c.q;
  const __m512i s = c.i, gi = c.k;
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
  VD p = pairPoly10(pc, t, t * t);
  VD L = pick8(kThirdPowersOfTwoLo, s);
  if constexpr (M == Mode::Medium) {
    VD y = H + fma(p, H * t, L);
    return asV(_mm512_scalef_pd(asM(G), asM(k))) * y;
  }
  VD GL = pick16(kPowTwoThirdsMantissaLo, gi);
  VD A = H * G;
  VD B = fma(L, G, fma(H, GL, fma(H, G, -A)));
  VD y = fma(p, t * A, B) + A;
  return argumentNaN(asV(_mm512_scalef_pd(asM(y), asM(k))), k);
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
