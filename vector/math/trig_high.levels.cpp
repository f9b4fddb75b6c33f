// High sine, cosine and sine-cosine: reduction by a multiple of pi/256
// (level 4: pi/16) carried in head and tail, a table step and a compensated
// reconstruction; beyond the reduction limit the table-driven large path.
// NaN and infinities through the special-argument companion.
#include "vector/math/trig_frame.h"
#include "vector/math/trig_kernels.h"
#include "vector/math/trig_large.h"

namespace vp::VP_NS {
VM_TRIG_KERNELS(VM_DECLARE_ONE)

namespace {
using namespace vm;
namespace tab = ::vp::mathtab;

constexpr double kShifter = dbl(0x4338000000000000);
constexpr double kReductionLimit = dbl(0x40F000000E4DB24C);
constexpr double kInvStep = dbl(0x40545F306DC9C883);
constexpr double kStep1 = dbl(0x3F8921FB54400000), kStep2 = dbl(0x3D60B4611A600000),
                 kStep3 = dbl(0x3B33198A2E037073);
// Level 4: pi/16 steps.
constexpr double kLargeLimit4 = dbl(0x4170000000000000);
constexpr double kInvPi16 = dbl(0x40145F306DC9C883);
constexpr double kPi16a = dbl(0x3FC921FB54442D18), kPi16b = dbl(0x3C61A62633000000),
                 kPi16c = dbl(0x3A645C06E0E68948);
constexpr double kSinP3 = dbl(0xBFC5555555555555), kSinP5 = dbl(0x3F8111111110E99D),
                 kSinP7 = dbl(0xBF2A01A00ED01EDE), kSinP9 = dbl(0x3EC71C97D22A73DD);
constexpr double kCosP2 = dbl(0xBFDFFFFFFFFFFFFC), kCosP4 = dbl(0x3FA555555554E8D6),
                 kCosP6 = dbl(0xBF56C16C075D73F8), kCosP8 = dbl(0x3EF9FFD7D9D749BC);

constexpr double kLimit = kLevel == 4 ? kLargeLimit4 : kReductionLimit;

inline VI exponentAllOnes(VD x) {
  return (VI)((bits(x) & 0x7FF0000000000000ull) == 0x7FF0000000000000ull);
}

// Levels 0 to 3: v = j pi/256 + th + thLo with j = k mod 512; v is |x| for
// the sines and x itself for the cosine.
[[maybe_unused]] inline large::Reduced reduceStep(VD v) {
  large::Reduced o;
  if constexpr (!kFused) {
    VD t = v * kInvStep;
    t = t + kShifter;
    VD k = t - kShifter;
    o.j = bits(t) & 0x1FFull;
    VD u = v - k * kStep1;
    o.th = u - k * kStep2;
    o.thLo = ((u - o.th) - k * kStep2) - k * kStep3;
  } else {
    VD t = vfma(v, splat(kInvStep), splat(kShifter));
    VD k = t - kShifter;
    o.j = bits(t) & 0x1FFull;
    VD u = vfma(-k, splat(kStep1), v);
    o.th = vfma(-k, splat(kStep2), u);
    o.thLo = vfma(-k, splat(kStep3), vfma(splat(-kStep2), k, u - o.th));
  }
  return o;
}

// Level 4: x = j pi/16 + r + rLo (j = k mod 16), with the polynomials
// sin r = r + r^3 P and cos r = 1 + r^2 Q and the table entries of j.
struct Pi16 {
  VU b;  // pattern of t: bits 0-3 j, bit 4 the half-period parity
  VD r, rLo, z, P, Q, S, C, tC, tS;
};
[[maybe_unused]] inline Pi16 reducePi16(VD x) {
  Pi16 o;
  VD t = vfma(x, splat(kInvPi16), splat(kShifter));
  VD k = t - kShifter;
  o.b = bits(t);
  VD u = vfma(-k, splat(kPi16a), x);
  VD v = vfma(-k, splat(kPi16b), u);
  VD w = vfma(splat(-kPi16b), k, u - v);
  o.r = vfma(-k, splat(kPi16c), v);
  o.rLo = w - vfma(k, splat(kPi16c), o.r - v);
  o.z = o.r * o.r;
  VD z = o.z;
  o.P = vfma(z, vfma(z, vfma(splat(kSinP9), z, splat(kSinP7)), splat(kSinP5)), splat(kSinP3));
  o.Q = vfma(z, vfma(z, vfma(splat(kCosP8), z, splat(kCosP6)), splat(kCosP4)), splat(kCosP2));
  o.S = lookup16(tab::kPi16SinTable, o.b);
  o.C = lookup16(tab::kPi16CosTable, o.b);
  // tC is the whole word; tS its lower half moved up.
  VD word = lookup16(reinterpret_cast<const double*>(tab::kPi16TailTable), o.b);
  o.tC = word;
  o.tS = fromBits(bits(word) << 32);
  return o;
}

// sin(j pi/16 + r + rLo) before the half-period sign; h its leading term.
[[maybe_unused]] inline VD sinPi16(const Pi16& p, VD& h) {
  h = vfma(p.r, p.C, p.S);
  VD eh = vfma(p.r, p.C, -(h - p.S));
  VD A = vfma(p.r, p.tC, eh);
  VD cr = p.C * p.r;
  VD d = vfma(-p.r, p.S, p.C);
  VD sq = p.S * p.Q;
  VD B = vfma(d, p.rLo, p.tS);
  VD E = vfma(cr, p.P, sq);
  VD D = B + A;
  VD F = vfma(p.z, E, D);
  return h + F;
}

[[maybe_unused]] inline VU parity16(VU b) { return (b >> 4) << 63; }

VM_BODY VD sinHighBody(VD x, VI& special) {
  VD a = vabs(x);
  VD y;
  if constexpr (kLevel <= 3) {
    large::Reduced rd = reduceStep(a);
    y = large::recon<kFused>(large::row(tab::kSinAngleTable, rd.j), rd.th, rd.thLo);
    y = xorBits(y, signOf(x));
  } else {
    Pi16 p = reducePi16(x);
    // -0 flips the parity so that the result keeps its sign.
    p.b = p.b ^ ((VU)(bits(x) == kSignBit) & 0x10u);
    VD h;
    y = xorBits(sinPi16(p, h), parity16(p.b));
  }
  VI isLarge = ~(VI)(a <= kLimit);
  special = VI{};
  if (anyLane(isLarge)) [[unlikely]] {
    VD big = xorBits(large::path<kFused>(a, false, tab::kSinAngleTable), signOf(x));
    y = select(isLarge, big, y);
    special = exponentAllOnes(x);
  }
  return y;
}

VM_BODY VD cosHighBody(VD x, VI& special) {
  VD y;
  if constexpr (kLevel <= 3) {
    large::Reduced rd = reduceStep(x);
    y = large::recon<kFused>(large::row(tab::kCosAngleTable, rd.j), rd.th, rd.thLo);
  } else {
    Pi16 p = reducePi16(x);
    VD h = vfma(-p.S, p.r, p.C);
    VD hd = p.C - h;
    VD eh = vfma(p.r, p.S, -hd);
    VD f = vfma(p.C, p.r, p.S);
    VD sr = p.S * p.r;
    VD cq = p.C * p.Q;
    VD m = vfma(-p.P, sr, cq);
    VD pp = vfma(-f, p.rLo, p.tC);
    VD g = vfma(p.tS, p.r, eh);
    VD v = pp - g;
    y = xorBits(h + vfma(m, p.z, v), parity16(p.b));
  }
  VI isLarge = ~(VI)(vabs(x) <= kLimit);
  special = VI{};
  if (anyLane(isLarge)) [[unlikely]] {
    y = select(isLarge, large::path<kFused>(x, true, tab::kCosAngleTable), y);
    special = exponentAllOnes(x);
  }
  return y;
}

// Sine and cosine polynomials of th in the High order (plain or fused).
[[maybe_unused]] inline void highPolys(VD th, VD& sp, VD& cp) { large::polys<kFused>(th, sp, cp); }

VI sinCosHighBody(VD x, VD& s, VD& c) {
  VD a = vabs(x);
  VU sign = signOf(x);
  if constexpr (kLevel <= 3) {
    large::Reduced rd = reduceStep(a);
    VD sp, cp;
    highPolys(rd.th, sp, cp);
    s = large::reconHighSinCos<kFused>(large::row(tab::kSinAngleTable, rd.j), rd.th, rd.thLo,
                                       sp, cp);
    c = large::reconHighSinCos<kFused>(large::row(tab::kSinAngleTable, (rd.j + 128u) & 0x1FFu),
                                       rd.th, rd.thLo, sp, cp);
    s = xorBits(s, sign);
  } else {
    Pi16 p = reducePi16(x);
    VD h;
    VD ys = sinPi16(p, h);
    VD d = vfma(-p.r, p.S, p.C);
    VD ec = vfma(p.r, p.S, -(p.C - d));
    VD ec2 = vfma(p.r, p.tS, ec);
    VD a2 = vfma(-p.rLo, h, p.tC);
    VD G = a2 - ec2;
    VD H = vfma(-(p.S * p.r), p.P, p.C * p.Q);
    VD Fc = vfma(H, p.z, G);
    VD yc = d + Fc;
    VU q = parity16(p.b);
    s = xorBits(ys, q ^ (sign & (VU)(x == 0.0)));
    c = xorBits(yc, q);
  }
  VI isLarge = ~(VI)(a <= kLimit);
  if (!anyLane(isLarge)) [[likely]]
    return VI{};
  large::Reduced rd = large::reduce<kFused>(a, false);
  VD sp, cp;
  large::polys<kFused>(rd.th, sp, cp);
  VD bs = large::reconHighSinCos<kFused>(large::row(tab::kSinAngleTable, rd.j), rd.th, rd.thLo,
                                         sp, cp);
  VD bc = large::reconHighSinCos<kFused>(
      large::row(tab::kSinAngleTable, (rd.j + 128u) & 0x1FFu), rd.th, rd.thLo, sp, cp);
  s = select(isLarge, xorBits(bs, sign), s);
  c = select(isLarge, bc, c);
  return exponentAllOnes(x);
}

}  // namespace

VectorStatus vpSinHighKernel(const double* src, double* dst, int32_t n) {
  static const char name[4] = {};
  constexpr int perPass = kLevel == 4 ? 16 : 8;
  return runUnary<perPass / W>(src, dst, n, sinHighBody, trigSpecialArg, name);
}

VectorStatus vpCosHighKernel(const double* src, double* dst, int32_t n) {
  static const char name[4] = {};
  constexpr int perPass = kLevel <= 1 ? 4 : (kLevel == 4 ? 16 : 8);
  return runUnary<perPass / W>(src, dst, n, cosHighBody, trigSpecialArg, name);
}

VectorStatus vpSinCosHighKernel(const double* src, double* sinDst, double* cosDst, int32_t n) {
  static const char name[4] = {};
  constexpr int perPass = kLevel <= 1 ? 4 : (kLevel == 4 ? 16 : 8);
  return runSinCos<perPass / W>(src, sinDst, cosDst, n, sinCosHighBody, trigSpecialArgSinCos, name);
}

}  // namespace vp::VP_NS
