// x^b for a scalar exponent b. A short list of exponents is answered by a
// fill, a copy, a chain of products or another record of this level's
// table; every other b takes log2(x) in extended precision (High, Medium)
// or ln(x) from a single-precision seed (Fast), the product with b and 2^z
// from a table. Lanes whose base is not a positive normal number, whose b is
// huge or not finite, or whose result would leave the normal range go to
// the scalar routine, which reports zero bases with b < 0 and negative bases
// with a non-integer b (19), and for b = -2, -3, -4 an infinity from a
// finite base (12), as the reciprocal does in the other modes.
#include "vector/frame/start_recip.h"
#include "vector/math/vm_explog_tables.h"
#include "vector/math/vm_kernels.h"
#include "vector/math/vm_root_common.h"
#include "vector/math/vm_root_pow_tables.h"

namespace vp::VP_NS {
VM_EXPLOG_KERNELS(VM_DECLARE_ONE)

namespace {
using namespace vm;
using namespace vp::tables;

constexpr double kLh = dbl(0x3FF7154740000000);  // log2(e), 22 fraction bits
constexpr double kShift45 = dbl(0x42C8000000000000);
// Vector log2 polynomial c1..c6 and exp2 polynomial e1..e5.
constexpr double kC[7] = {0,
                          dbl(0x3E79C3A6966457EE),
                          dbl(0xBFD62E4346694107),
                          dbl(0x3FC47FD462B3B816),
                          dbl(0xBFB550472A8BB463),
                          dbl(0x3FA7A334DDFC9F86),
                          dbl(0xBF9B4EA0E9419F52)};
constexpr double kE[6] = {0,
                          dbl(0x3FE62E42FEFA39EF),
                          dbl(0x3FCEBFBDFF82C58E),
                          dbl(0x3FAC6B08D704A0BF),
                          dbl(0x3F83B2AB6FBA4E77),
                          dbl(0x3F55D87FE78A6731)};
// The routine's polynomials.
constexpr double kRd[5] = {0, dbl(0x3E79C3A6966457E8), dbl(0xBFD62E4346694107),
                           dbl(0x3FC47FD462B6DEE1), dbl(0xBFB550472A9012D8)};
constexpr double kRe[6] = {0,
                           dbl(0x3FE62E42FEFA39EF),
                           dbl(0x3FCEBFBDFF82C58F),
                           dbl(0x3FAC6B08D704A0C0),
                           dbl(0x3F83B2AB6FBA4E77),
                           dbl(0x3F55D87FE78A6731)};
// Fast general path.
constexpr double kFastLc2 = dbl(0xBFDFFFFFFFFFF81F), kFastLc3 = dbl(0x3FD55555555543C5);
constexpr double kLn2 = dbl(0x3FE62E42FEFA39EF);
constexpr double kFastK = dbl(0x40A71547652B82FE);  // 2048/ln 2
constexpr double kShift52 = dbl(0x4338000000000000);
constexpr double kFastU = dbl(0x3F362F3904051FA1);  // 2^(1/2048) - 1

// --- Scalar routine ------------------------------------------------------------

// 2 even (zeros, |b| >= 2^53 included), 1 odd, 0 not an integer.
int integerClass(uint64_t b) {
  if ((b << 1) == 0) return 2;
  int biased = static_cast<int>(b >> 52 & 0x7FF);
  if (biased < 1023 || biased == 2047) return 0;
  int e = biased - 1023;
  if (e >= 53) return 2;
  uint64_t sig = (b & kFracMask) | (uint64_t{1} << 52);
  int below = 52 - e;
  if (below > 0 && (sig & ((uint64_t{1} << below) - 1))) return 0;
  return (sig >> below & 1) ? 1 : 2;
}

inline uint32_t hi32(double d) { return static_cast<uint32_t>(asBits(d) >> 32); }
inline int expField(double d) { return static_cast<int>(asBits(d) >> 52 & 0x7FF); }
inline void dekker(double v, double& h, double& l) {
  double t = v * 134217729.0;
  h = t - (t - v);
  l = v - h;
}

// One element of x^b with every special value of the pow function; the
// Avx2 copy fuses the Horner steps and two products of the low part.
template <bool Fused>
int32_t powSpecial(const double* px, const double* pb, double* out) {
  const double x = *px, y = *pb;
  const uint64_t xb = asBits(x), yb = asBits(y);
  const int yc = integerClass(yb);
  const double s = ((xb >> 63) && yc == 1) ? -1.0 : 1.0;
  const double inf = __builtin_inf();
  if (xb == 0x3FF0000000000000u || (yb << 1) == 0) {
    *out = 1.0;
    return 0;
  }
  if (x != x || y != y) {
    *out = x + y;
    return 0;
  }
  if (x == 0.0) {
    if (yb >> 63) {
      *out = s * inf;
      return status::kDomain;
    }
    *out = s * 0.0;
    return 0;
  }
  const bool yInf = (yb << 1) == 0xFFE0000000000000u;
  if (x == -1.0 && (yc != 0 || yInf)) {
    *out = yc == 1 ? -1.0 : 1.0;
    return 0;
  }
  if (yInf || (xb << 1) == 0xFFE0000000000000u) {
    if (__builtin_fabs(x) < 1.0) *out = y > 0.0 ? 0.0 : inf;
    else *out = (yb >> 63) ? s * 0.0 : ((x * x) * y) * s;
    return 0;
  }
  if ((xb >> 63) && yc == 0) {
    *out = dbl(kDefaultNaNBits);
    return status::kDomain;
  }

  // log2 |x| in three reduction stages.
  double a = __builtin_fabs(x);
  int kadj = 0;
  if (expField(a) == 0) {
    a = a * 0x1p200;
    kadj = -200;
  }
  int k = (static_cast<int32_t>(hi32(a) - 0x3FE7C000u) >> 20) + kadj;
  double m = dbl((asBits(a) & kFracMask) | 0x3FF0000000000000u);
  int i1 = static_cast<int>(((hi32(m) & 0xFC000u) + 0x4000u) >> 15);
  double p1 = m * kPowSpecialR1[i1];
  int i2 = static_cast<int>(((hi32(p1) & 0xFC00u) + 0x400u) >> 11);
  double p2 = p1 * kPowSpecialR2[i2];
  int i3 = static_cast<int>(((hi32(p2) & 0xFF0u) + 0x10u) >> 5);
  double p3 = p2 * kPowSpecialR3[i3];
  double rp = (kPowSpecialR1[i1] * kPowSpecialR2[i2]) * kPowSpecialR3[i3];
  double acc = ((static_cast<double>(k) + kPowSpecialLog1[i1][0]) + kPowSpecialLog2[i2][0]) +
               kPowSpecialLog3[i3][0];
  double mh, ml, rh, rl;
  dekker(m, mh, ml);
  dekker(rp, rh, rl);
  double err = (((mh * rh - p3) + rh * ml) + mh * rl) + ml * rl;
  double u = p3 - kLh;
  double sum = acc + u;
  double sl = (acc - sum) + u;

  int screen = expField(y) + expField(sum);
  if (screen >= 2057) {
    double o = (yb >> 63) == (asBits(sum) >> 63) ? 0x1p1023 : 0x1p-1022;
    *out = s * (o * o);
    return 0;
  }
  if (screen <= 1984) {
    *out = s * (1.0 + 0x1p-1022);
    return 0;
  }
  double v = u + err;
  double t = kRd[4];
  for (int c = 3; c >= 1; --c) t = mulAddS<Fused>(t, v, kRd[c]);
  double qv = v * t;
  double lo = (kPowSpecialLog1[i1][1] + (kPowSpecialLog2[i2][1] + kPowSpecialLog3[i3][1])) +
              (err + sl);
  double h1 = sum + qv;
  double h2 = h1 + lo;
  double low = ((h1 - h2) + lo) + ((sum - h1) + qv);

  // b * log2 |x| and 2^ of it.
  double h2h, h2l, yh, yl;
  dekker(h2, h2h, h2l);
  dekker(y, yh, yl);
  double zh = yh * h2h;
  double big = zh + kShift45;
  double rounded = big - kShift45;
  double pl;
  if constexpr (Fused) {
    pl = yl * h2l;
    pl = __builtin_fma(yh, h2l, pl);
    pl = __builtin_fma(yl, h2h, pl);
    pl = pl + low * y;
  } else {
    pl = ((yh * h2l + h2l * yl) + h2h * yl) + low * y;
  }
  double f = (zh - rounded) + pl;
  int32_t nIdx = static_cast<int32_t>(static_cast<uint32_t>(asBits(big)));
  int jj = nIdx & 127;
  int qq = nIdx >> 7;
  t = kRe[5];
  for (int c = 4; c >= 1; --c) t = mulAddS<Fused>(t, f, kRe[c]);
  double pf = f * t;
  const double ehi = kPowConstExp2Table[jj][0], elo = kPowConstExp2Table[jj][1];
  double g = pf * ehi + elo;
  double res = ehi + g;
  int e = expField(res) + qq - 1023;
  const double tiny = 0x1p-1022;
  if (e >= 1024) {
    *out = s * (0x1p1023 * 0x1p1023);
  } else if (e >= -1022) {
    uint64_t field = static_cast<uint64_t>(e + 1023) << 52;
    *out = s * dbl((asBits(res) & ~0x7FF0000000000000u) | field);
  } else if (e >= -1084) {
    double s2 = dbl(static_cast<uint64_t>((qq + 1223) & 2047) << 52);
    double sg = s * 0x1p-200;
    if (e >= -1032) {
      double gl = g + (ehi - res);
      double resh, resl;
      dekker(res, resh, resl);
      *out = ((resh * s2) * sg + ((resl + gl) * s2) * sg) + tiny * tiny;
    } else {
      *out = sg * (res * s2) + tiny * tiny;
    }
  } else {
    *out = s * (tiny * tiny);
  }
  return 0;
}

constexpr bool kFusedRoutine = kLevel == 3;

// --- Vector general paths ------------------------------------------------------

// Table reads lane by lane (faster here than the gather instructions).
inline VD gather(const double* t, VI idx) {
  alignas(64) int64_t at[W];
  std::memcpy(at, &idx, sizeof at);
  VD r;
  for (int i = 0; i < W; ++i) r[i] = t[at[i]];
  return r;
}

#if VP_LEVEL == 4
// The gather instruction: for the Fast path's two single-double tables it
// takes less than the eight loads and inserts (the High and Medium paths,
// with more work between their reads, run faster with those).
inline VD gatherInstr(const double* t, VI idx) {
  // The masked form from zero, as for the level-3 row below.
  return asV(_mm512_mask_i64gather_pd(_mm512_setzero_pd(), 0xFF, __builtin_bit_cast(__m512i, idx), t, 8));
}
#endif

// Rows of a table of (hi, lo) pairs, one 16-byte load per lane.
inline void gatherPairs(const double (*t)[2], VI idx, VD& hi, VD& lo) {
#if VP_LEVEL == 4
  alignas(64) int64_t at[8];
  std::memcpy(at, &idx, sizeof at);
  __m128d p[8];
  for (int i = 0; i < 8; ++i) p[i] = _mm_loadu_pd(t[at[i]]);
  __m512d a = _mm512_insertf64x2(
      _mm512_insertf64x2(_mm512_insertf64x2(_mm512_castpd128_pd512(p[0]), p[1], 1), p[2], 2),
      p[3], 3);
  __m512d b = _mm512_insertf64x2(
      _mm512_insertf64x2(_mm512_insertf64x2(_mm512_castpd128_pd512(p[4]), p[5], 1), p[6], 2),
      p[7], 3);
  hi = asV(_mm512_permutex2var_pd(a, _mm512_setr_epi64(0, 2, 4, 6, 8, 10, 12, 14), b));
  lo = asV(_mm512_permutex2var_pd(a, _mm512_setr_epi64(1, 3, 5, 7, 9, 11, 13, 15), b));
#else
  for (int i = 0; i < W; ++i) {
    hi[i] = t[idx[i]][0];
    lo[i] = t[idx[i]][1];
  }
#endif
}

// Negatives, zeros, subnormals, infinities and NaN.
inline VI notPositiveNormal(VD x) { return highWordOutside<0x00100000u, 0x7FEFFFFFu>(x); }
// |v| with an upper word of at least Word, or NaN.
template <uint32_t Word>
inline VI magnitudeAtLeast(VD v) {
  return magnitudeWordOutside<0, Word - 1>(v);
}

struct Exponent {
  VD b, bHi, bLo;
  VI huge;  // |b| >= 2^1017, infinite or NaN: every lane special
};
Exponent exponentOf(double b) {
  Exponent e;
  e.b = splat(b);
  e.bHi = fromBits(bits(e.b) & kSplit27);
  e.bLo = e.b - e.bHi;
  bool huge = (asBits(b) >> 32 & 0x7FFFFFFFu) >= 0x7F800000u;
  e.huge = huge ? ~VI{} : VI{};
  return e;
}

// High and Medium: log2 x as H + Hl from the 1025-entry tables, b*log2 x as
// P + Q, 2^P from the 128-entry table. Fused steps as each level has them.
template <Mode M>
[[gnu::always_inline]] inline VD powLog2(VD x, VI& special, const Exponent& ex) {
  constexpr bool kFuse = kLevel >= 3;      // the split products, Horner steps, e2/e4 terms
  constexpr bool kFuseAll = kLevel == 3;   // also the last term of Q and the exp2 sums
  const VU X = bits(x);
  const VU hx = X >> 32;
  VI j = (VI)(((hx & 0x000FFE00u) + 0x200u) >> 10);
  VI k = (VI)((hx - 0x3FE7FE00u) << 32) >> 52;
  const VD kShift20 = splat(1572864.0);
  VD kd = fromBits(bits(kShift20) + ((VU)k << 32)) - kShift20;
  VD m = fromBits((X & kFracMask) | 0x3FF0000000000000u);
  VD rc = gather(kPowConstLog2RecipTable, j);
  VD lh, ll;
  gatherPairs(kPowConstLog2Table, j, lh, ll);
  VD p = m * rc;
  VD mHi = fromBits(bits(m) & kSplit27);
  VD mLo = m - mHi;
  VD err;
  if constexpr (kFuse) err = fma(mLo, rc, fma(mHi, rc, -p));
  else err = (mHi * rc - p) + mLo * rc;
  VD u = p + splat(-kLh);
  VD a = kd + lh;
  VD s1 = a + u;
  VD s2 = s1 + err;
  VD l1 = (a - s1) + u;
  VD l2 = (s1 - s2) + err;
  VD uu = u + err;
  VD poly, t;
  if constexpr (kFuse) {
    poly = fma(splat(kC[6]), uu, splat(kC[5]));
    for (int c = 4; c >= 1; --c) poly = fma(poly, uu, splat(kC[c]));
    t = fma(poly, uu, ll + (l1 + l2));
  } else {
    poly = splat(kC[5]) + uu * splat(kC[6]);
    for (int c = 4; c >= 1; --c) poly = splat(kC[c]) + uu * poly;
    t = (ll + (l1 + l2)) + uu * poly;
  }
  VD h = s2 + t;
  VD hl = t - (h - s2);
  VD hHi = fromBits(bits(h) & kSplit27);
  VD hLo = h - hHi;
  VD P = hHi * ex.bHi;
  VD Q;
  if constexpr (kFuse) {
    Q = ex.bLo * hLo;
    Q = fma(hLo, ex.bHi, Q);
    Q = fma(hHi, ex.bLo, Q);
    if constexpr (kFuseAll) Q = fma(hl, ex.b, Q);
    else Q = Q + hl * ex.b;
  } else {
    Q = ((ex.bLo * hLo + hLo * ex.bHi) + hHi * ex.bLo) + hl * ex.b;
  }
  special = notPositiveNormal(x) | ex.huge | magnitudeAtLeast<0x408FEFFFu>(P);

  const VD shifter = splat(kShift45);
  VD Y = P + shifter;
  VI n = (VI)(bits(Y) << 32) >> 32;
  VD R = Y - shifter;
  VD f = (P - R) + Q;
  VI jj = n & 127;
  VD scale = fromBits((((VU)(n << 13) + 0x3FF00000u) & 0xFFF00000u) << 32);
  VD eh, el;
  if constexpr (M == Mode::High) gatherPairs(kPowConstExp2Table, jj, eh, el);
  else eh = gather(&kPowConstExp2Table[0][0], jj + jj);
  if constexpr (M == Mode::High) {
    VD ff = f * f;
    VD a1 = splat(kE[1]) * f;
    VD c23, c45;
    if constexpr (kFuse) {
      c23 = fma(f, splat(kE[3]), splat(kE[2]));
      c45 = fma(f, splat(kE[5]), splat(kE[4]));
    } else {
      c23 = splat(kE[2]) + splat(kE[3]) * f;
      c45 = splat(kE[4]) + splat(kE[5]) * f;
    }
    VD a2 = ff * c23;
    VD a4 = (ff * ff) * c45;
    VD sum;
    if constexpr (kFuseAll) sum = fma(a1, eh, fma(a2, eh, fma(a4, eh, el)));
    else sum = ((el + a4 * eh) + a2 * eh) + a1 * eh;
    return scale * (eh + sum);
  } else {
    VD se = scale * eh;
    if constexpr (kFuse) {
      VD z = fma(splat(kE[5]), f, splat(kE[4]));
      z = fma(z, f, splat(kE[3]));
      z = fma(z, f, splat(kE[2]));
      z = fma(z, f, splat(kE[1]));
      return fma(z, f * se, se);
    } else {
      VD z = splat(kE[5]) * f;
      z = z + splat(kE[4]);
      z = z * f;
      z = z + splat(kE[3]);
      z = z * f;
      z = z + splat(kE[2]);
      z = f * z;
      z = z + splat(kE[1]);
      VD w = f * se;
      w = w * z;
      return se + w;
    }
  }
}

// Fast: ln x from r, the integer nearest to 1/m (the estimate settled by one
// exact test), a 513-entry table and a cubic;
// e^y by a chord in a 2048-interval table of 2^(j/2048).
[[gnu::always_inline]] inline VD powFast(VD x, VI& special, const Exponent& ex) {
  constexpr bool kFuse = kLevel >= 3;
  const VD one = splat(1.0);
  VD m = fromBits((bits(x) & kFracMask) | 0x3F50000000000000u);
  VD r;
#if VP_LEVEL == 4
  r = asV(start::recipOnGrid<9>(asM(m)));
#else
  r = nearestIntegerRecip(m);
#endif
  VD z = kFuse ? fma(m, r, -one) : m * r - one;
  VD t1 = kFuse ? fma(splat(kFastLc3), z, splat(kFastLc2)) : splat(kFastLc3) * z + splat(kFastLc2);
  VD z2 = z * z;
  VD p = kLevel == 3 ? fma(t1, z2, z) : z + t1 * z2;
  // ln(512/r) up to r = 724, ln(1024/r) above.
#if VP_LEVEL == 4
  VI idx = (VI)(bits(r + splat(0x1p52)) & 0x7FFu) - 512;
  VD tl = gatherInstr(kLnMediumTable, idx);
#else
  // The row from one 32-bit conversion of r, the lanes' indices in one
  // 128-bit register (three operations fewer than the bit-pattern index).
  const VI32 row = __builtin_convertvector(r, VI32);
  VD tl;
#if VP_LEVEL == 3
  // Avx2's gather instruction, faster here than four loads and inserts. The
  // masked form with every lane set and a zero source: the unmasked
  // intrinsic starts from an undefined register, which GCC reports as
  // possibly uninitialised wherever it is inlined.
  tl = asV(_mm256_mask_i32gather_pd(_mm256_setzero_pd(), kLnMediumTable,
                                    _mm_sub_epi32(__builtin_bit_cast(__m128i, row), _mm_set1_epi32(512)),
                                    _mm256_castsi256_pd(_mm256_set1_epi64x(-1)), 8));
#else
  for (int i = 0; i < W; ++i) tl[i] = kLnMediumTable[row[i] - 512];
#endif
#endif
#if VP_LEVEL == 4
  // The exponent less 1022 up to r = 724, less 1023 above: the exponent
  // instruction (x is a positive normal on every lane that counts) and one
  // masked add.
  const __m512d x0 = _mm512_getexp_pd(asM(x));
  VD e = asV(_mm512_mask_add_pd(x0, _mm512_cmp_pd_mask(asM(r), _mm512_set1_pd(724.0), _CMP_LE_OQ), x0,
                                _mm512_set1_pd(1.0)));
#else
  // The exponent field less 1022, and one more where r > 724: 2^52 + field
  // less 2^52 + 1022 in one exact subtraction, and a masked one.
  VD e = fromBits((bits(x) >> 52 & 0x7FFu) | 0x4330000000000000u) - splat(0x1p52 + 1022.0);
  e = e - fromBits((VU)(VI)(r > splat(724.0)) & bits(splat(1.0)));
#endif
  VD L = kLevel == 3 ? fma(e, splat(kLn2), tl + p) : e * splat(kLn2) + (tl + p);
  VD y = ex.b * L;
  special = notPositiveNormal(x) | ex.huge | magnitudeAtLeast<0x4086232Bu>(y);
  VD t = y * splat(kFastK);
  const VD shifter = splat(kShift52);
  VD s = (t - splat(0.5)) + shifter;
  VD n = s - shifter;
  VD w = (t - n) * splat(kFastU);
  VU sb = bits(s);
  VI j2 = (VI)(sb & 0x7FFu);
  VU scale = (sb >> 11) << 52;
#if VP_LEVEL == 4
  VD E = gatherInstr(kPowConstFastExp2Table, j2);
#elif VP_LEVEL == 3
  VD E = asV(_mm256_i64gather_pd(kPowConstFastExp2Table, __builtin_bit_cast(__m256i, j2), 8));
#else
  VD E = gather(kPowConstFastExp2Table, j2);
#endif
  VD v = kFuse ? fma(E, w, E) : E + E * w;
  return fromBits(bits(v) + scale);
}

// --- Exponent cases ----------------------------------------------------------

template <class Fn>
VectorStatus eachElement(const double* src, double* dst, int32_t n, Fn fn) {
  if (n < 1) return status::kSizeError;
  if (src == nullptr || dst == nullptr) return status::kNullPointer;
  VmFpGuard guard;
  if constexpr (kLevel == 4) vmFpGuardEnterSse(guard);
  else vmFpGuardEnter(guard);
  const int64_t count = n;
  for (int64_t i = 0; i < count; ++i) fn(src + i, dst + i);
  vmFpGuardExit(guard);
  return status::kOk;
}

VectorStatus chain(const double* src, double* dst, int32_t n, int k) {
  return eachElement(src, dst, n, [k](const double* s, double* d) {
    double x = *s, p = x * x;
    for (int i = 2; i < k; ++i) p = p * x;
    *d = p;
  });
}

using K = VmFunctionKind;
inline VmUnaryKernel slotOf(K kind, VmAccuracy a) {
  return kVmFunctionTable[kind].kernelAs<VmUnaryKernel>(a);
}

// The exponent cases of every mode; returns false when b takes the general
// path.
bool exponentCase(const double* src, double b, double* dst, int32_t n, VmAccuracy acc,
                  VectorStatus& st) {
  const uint64_t bb = asBits(b);
  const bool withChains = acc != VmAccuracy::High;
  if ((bb << 1) == 0) {
    st = eachElement(src, dst, n, [](const double*, double* d) { *d = 1.0; });
    return true;
  }
  if (bb == 0x3FF0000000000000u) {
    st = eachElement(src, dst, n, [](const double* s, double* d) {
      uint64_t v;
      std::memcpy(&v, s, sizeof v);
      std::memcpy(d, &v, sizeof v);
    });
    return true;
  }
  const bool smallInteger = b >= 3.0 && b <= 9.0 && b == __builtin_trunc(b);
  if (bb == 0x4000000000000000u || (withChains && smallInteger)) {
    st = chain(src, dst, n, static_cast<int>(b));
    return true;
  }
  if (bb == 0xBFF0000000000000u) {
    st = slotOf(K::Recip, acc)(src, dst, n);
    return true;
  }
  if (withChains && (bb == 0xC000000000000000u || bb == 0xC008000000000000u ||
                     bb == 0xC010000000000000u)) {
    st = chain(src, dst, n, static_cast<int>(-b));
    if (st == status::kOk) st = slotOf(K::Recip, acc)(dst, dst, n);
    return true;
  }
  K kind;
  switch (bb) {
    case 0x3FE0000000000000u: kind = K::Sqrt; break;
    case 0xBFE0000000000000u: kind = K::RecipSqrt; break;
    case 0x3FD5555555555555u: kind = K::Cbrt; break;
    case 0xBFD5555555555555u: kind = K::RecipCbrt; break;
    case 0x3FE5555555555555u: kind = K::PowTwoThirds; break;
    case 0x3FF8000000000000u: kind = K::PowThreeHalves; break;
    default: return false;
  }
  bool third = kind == K::Cbrt || kind == K::RecipCbrt || kind == K::PowTwoThirds;
  if (third && acc != VmAccuracy::Fast) return false;
  st = slotOf(kind, acc)(src, dst, n);
  return true;
}

// The general paths as types, so that each inlines into its loop.
struct HighPath {
  [[gnu::always_inline]] VD operator()(VD x, VI& sp, const Exponent& e) const {
    return powLog2<Mode::High>(x, sp, e);
  }
};
struct MediumPath {
  [[gnu::always_inline]] VD operator()(VD x, VI& sp, const Exponent& e) const {
    return powLog2<Mode::Medium>(x, sp, e);
  }
};
struct FastPath {
  [[gnu::always_inline]] VD operator()(VD x, VI& sp, const Exponent& e) const {
    return powFast(x, sp, e);
  }
};

// b = -2, -3 or -4: the reciprocal of a power. In Medium and Fast mode the
// reciprocal kernel reports an infinity from a finite nonzero base as an
// overflow; High mode takes these exponents on the general path and reports
// the same lanes (all of them reach the routine: their results leave the
// normal range), so that the answer's status does not hang on the mode.
bool reciprocalOfPower(double b) { return b == -2.0 || b == -3.0 || b == -4.0; }

template <class Body>
VectorStatus general(const double* src, double b, double* dst, int32_t n, Body body) {
  const Exponent ex = exponentOf(b);
  // The routine runs for special lanes only; it alone looks at b again, so
  // the loop carries nothing more than before.
  return runUnary<4>(
      src, dst, n,
      [&ex, body](VD x, VI& sp) __attribute__((always_inline)) { return body(x, sp, ex); },
      [b](const double* x, double* r) {
        const int32_t st = powSpecial<kFusedRoutine>(x, &b, r);
        if (st == 0 && __builtin_isinf(*r) && __builtin_isfinite(*x) && reciprocalOfPower(b)) return status::kOverflow;
        return st;
      });
}

}  // namespace

int32_t vmPowConstSpecialCase(const double* x, const double* b, double* r) {
  return powSpecial<kFusedRoutine>(x, b, r);
}

VectorStatus vmPowConstHighKernel(const double* src, double b, double* dst, int32_t n) {
  VectorStatus st;
  if (exponentCase(src, b, dst, n, VmAccuracy::High, st)) return st;
  return general(src, b, dst, n, HighPath{});
}

VectorStatus vmPowConstMediumKernel(const double* src, double b, double* dst, int32_t n) {
  VectorStatus st;
  if (exponentCase(src, b, dst, n, VmAccuracy::Medium, st)) return st;
  return general(src, b, dst, n, MediumPath{});
}

VectorStatus vmPowConstFastKernel(const double* src, double b, double* dst, int32_t n) {
  VectorStatus st;
  if (exponentCase(src, b, dst, n, VmAccuracy::Fast, st)) return st;
  return general(src, b, dst, n, FastPath{});
}

}  // namespace vp::VP_NS
