// Scaled integer divisions: every kernel against a scalar model of its
// steps at each level that has it (bit for bit, with its grouping), against
// the exact rule in 128-bit integers (exhaustive over the 8- and 16-bit
// operands), and the worked values of the texts.
#include <gtest/gtest.h>
#include <immintrin.h>

#include <atomic>
#include <bit>
#include <cmath>
#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "vector/kit/start_table.h"
#include "vector/kit/kit.h"
#include "vector/signal/arith_support.h"
#include "vector/signal/other_types.h"

namespace {

using Int128 = __int128;

// ---- instruction semantics used by the models ----

// The reciprocal start of a level: the plain one at levels 0-2, the
// correctly rounded one at levels 3-4.
float rcp(int level, float d) { return starttest::startsFor(level, true).recip(d); }
// The near reciprocal of a level, from the processor's estimate.
float rcpNear(int level, float d) {
  float in[4] = {d, d, d, d}, out[4];
  starttest::startsFor(level, true).recipNear4(in, out);
  return out[0];
}
int32_t cvt(double q) { return _mm_cvtsd_si32(_mm_set_sd(q)); }
int32_t cvt(float q) { return _mm_cvtss_si32(_mm_set_ss(q)); }
double minsd(double a, double b) { return a < b ? a : b; }  // second operand unless a < b
double maxsd(double a, double b) { return a > b ? a : b; }
float minss(float a, float b) { return a < b ? a : b; }
float maxss(float a, float b) { return a > b ? a : b; }
int16_t sat16(int32_t v) { return static_cast<int16_t>(v > 32767 ? 32767 : v < -32768 ? -32768 : v); }
uint8_t satU8(int32_t v) {  // packssdw then packuswb
  const int32_t w = sat16(v);
  return static_cast<uint8_t>(w > 255 ? 255 : w < 0 ? 0 : w);
}
double pow2(int e) { return std::ldexp(1.0, e); }
float pow2f(int e) { return std::bit_cast<float>(static_cast<uint32_t>(127 + e) << 23); }
double clamp16(double q) { return maxsd(minsd(q, 32767.0), -32768.0); }

// ---- the exact rule ----

// num / den rounded to nearest, ties to even; `gap` receives the distance
// of the quotient from the nearest half, relative to the quotient (0 for an
// exact half).
Int128 roundDiv(Int128 num, Int128 den, double* gap) {
  if (den < 0) num = -num, den = -den;
  Int128 q = num / den, r = num % den;
  if (r < 0) q -= 1, r += den;
  const Int128 off = 2 * r - den;
  *gap = static_cast<double>(off < 0 ? -off : off) / (2.0 * std::fabs(static_cast<double>(num)));
  if (off > 0 || (off == 0 && (q & 1))) q += 1;
  return q;
}
// num / den truncated toward zero.
Int128 truncDiv(Int128 num, Int128 den) { return num / den; }

struct Expected {
  int64_t value;
  double halfGap = 1.0;  // relative distance of the exact quotient from a half
};

// saturate(round(y * 2^-s / x)) into [lo, hi]; x != 0. Shifts beyond what
// can change the result are cut so the numbers fit 128 bits.
Expected exactScaled(int64_t y, int64_t x, int s, int64_t lo, int64_t hi, bool towardZero = false) {
  if (y == 0) return {0};
  if (s > 90) return {0};
  if (s <= -63) return {(y < 0) != (x < 0) ? lo : hi};  // |y| 2^63 / |x| saturates any type here
  const Int128 num = static_cast<Int128>(y) << (s < 0 ? -s : 0);
  const Int128 den = static_cast<Int128>(x) << (s > 0 ? s : 0);
  double gap = 1.0;
  Int128 q;
  if (!towardZero && num > -(Int128(1) << 62) && num < (Int128(1) << 62) && den > -(Int128(1) << 62) &&
      den < (Int128(1) << 62)) {
    // The same rule in 64 bits, for speed.
    int64_t nn = static_cast<int64_t>(num), dd = static_cast<int64_t>(den);
    if (dd < 0) nn = -nn, dd = -dd;
    int64_t qq = nn / dd, r = nn % dd;
    if (r < 0) qq -= 1, r += dd;
    const int64_t off = 2 * r - dd;
    gap = static_cast<double>(off < 0 ? -off : off) / (2.0 * std::fabs(static_cast<double>(nn)));
    if (off > 0 || (off == 0 && (qq & 1))) qq += 1;
    q = qq;
  } else {
    q = towardZero ? truncDiv(num, den) : roundDiv(num, den, &gap);
  }
  if (q > hi) return {hi};
  if (q < lo) return {lo};
  return {static_cast<int64_t>(q), gap};
}

// How close to a half a quotient may lie for a kernel to take either
// neighbour: exact halves only where one rounding in double decides; within
// a few float units where a float factor or a reciprocal estimate does.
constexpr double kExact = -1.0;     // no neighbour at all
constexpr double kHalves = 0.0;     // exact halves
constexpr double kFloat = 0x1p-20;  // float estimate or float factor

// The value a kernel gave is the exact one, or either neighbour of a
// quotient within `tolerance` of a half (after saturation).
bool acceptable(int64_t got, const Expected& e, int64_t lo, int64_t hi, double tolerance) {
  if (got == e.value) return true;
  if (!(e.halfGap <= tolerance)) return false;
  auto sat = [&](int64_t v) { return v < lo ? lo : v > hi ? hi : v; };
  return got == sat(e.value - 1) || got == sat(e.value + 1);
}

// ---- models: literal transcriptions of the steps, one element or one group at a time ----

struct Out {
  std::vector<uint8_t> bytes;
  bool flag = false;
};

template <class T>
T get(const void* p, int64_t i) {
  T v;
  std::memcpy(&v, static_cast<const char*>(p) + i * sizeof(T), sizeof(T));
  return v;
}
template <class T>
void set(std::vector<uint8_t>& v, int64_t i, T x) {
  std::memcpy(v.data() + i * sizeof(T), &x, sizeof(T));
}

// vpDivI32ScaledKernel, levels 1-4: (y * 2^-s) / x, both clamps.
int32_t modelI32Pair(int32_t x, int32_t y, int s, bool& flag) {
  if (x == 0) return flag = true, y > 0 ? INT32_MAX : y < 0 ? INT32_MIN : 0;
  const double q = (static_cast<double>(y) * pow2(-s)) / static_cast<double>(x);
  return cvt(maxsd(minsd(q, 2147483647.0), -2147483648.0));
}
// Level 0: y / (x * 2^s); s = 0 treats the divisor -1 apart, s < 0 clamps,
// s > 0 needs no clamp.
int32_t modelI32Level0(int32_t x, int32_t y, int s, bool& flag) {
  if (x == 0) return flag = true, y > 0 ? INT32_MAX : y < 0 ? INT32_MIN : 0;
  if (s == 0) {
    if (x == -1) return y == INT32_MIN ? INT32_MAX : -y;
    return cvt(static_cast<double>(y) / x);
  }
  double q = static_cast<double>(y) / (static_cast<double>(x) * pow2(s));
  if (s < 0) q = maxsd(minsd(q, 2147483647.0), -2147483648.0);
  return cvt(q);
}

// vpDivI16ScaledKernel, float path: the quotient from the reciprocal r of
// the divisor, scaled, lifted by `lift` units and cut to a multiple of
// 2^cut units.
int16_t quotientI16(float w, float r, int s, uint32_t lift, int cut) {
  const float q = w * r;
  uint32_t bits = std::bit_cast<uint32_t>(q);
  if (q != 0.0f) bits += (static_cast<uint32_t>(-s) << 23) + lift;
  bits &= ~((1u << cut) - 1);
  return sat16(cvt(std::bit_cast<float>(bits)));
}
// The near reciprocal with the level's lift and cut, except below level 3
// at s <= -3: the plain start refined once, lifted by one unit and cut to
// four. A zero divisor's lanes at s > 64 (outside the start's common range)
// take the settled start: levels 0-2 refine the plain one once, 3-4 take the
// rounded one as it is. (Its block's other lanes take it too, with the same
// results: at such scales every quotient of a nonzero divisor is 0.)
bool nearI16(int level, int s) { return level >= 3 || s > -3; }
uint32_t liftI16(int level, int s) { return nearI16(level, s) ? (level >= 3 ? 1 : 5) : 1; }
int cutI16(int level, int s) { return nearI16(level, s) ? (level >= 3 ? 2 : 3) : 2; }
int16_t modelI16(int level, int16_t x, int16_t y, int s, bool& flag) {
  if (s >= -5) {
    float d = static_cast<float>(x * 65536);
    if (x == 0) flag = true, d = pow2f(-s);
    const float w = static_cast<float>(y * 65536);
    float r;
    if ((x != 0 || s <= 64) && nearI16(level, s)) {
      r = rcpNear(level, d);
    } else {
      const float r0 = rcp(level, d);
      r = level >= 3 ? r0 : r0 * (2.0f - d * r0);
    }
    return quotientI16(w, r, s, liftI16(level, s), cutI16(level, s));
  }
  if (x == 0) return flag = true, static_cast<int16_t>(y > 0 ? 32767 : y < 0 ? -32768 : 0);
  const double q = static_cast<double>(y) / (static_cast<double>(x) * pow2(s));
  return static_cast<int16_t>(cvt(clamp16(q)));
}

// vpDivComplexI16ScaledKernel, one sample: exact N, P, Q; G = 2^-s / N.
void modelComplexI16(const int16_t* d, const int16_t* x, int16_t* out, int s, bool& flag) {
  const int64_t a = d[0], b = d[1], u = x[0], v = x[1];
  if (a == 0 && b == 0) {
    flag = true, out[0] = out[1] = 0;
    return;
  }
  const double g = pow2(-s) / static_cast<double>(a * a + b * b);
  out[0] = static_cast<int16_t>(cvt(clamp16(static_cast<double>(u * a + v * b) * g)));
  out[1] = static_cast<int16_t>(cvt(clamp16(static_cast<double>(v * a - u * b) * g)));
}

// vpDivConstComplexI16ScaledKernel: the rows and factors of the constant.
void modelConstComplexI16(uint32_t k, const int16_t* x, int16_t* out, int s) {
  const int16_t p = static_cast<int16_t>(k & 0xFFFF), q = static_cast<int16_t>(k >> 16);
  const double f = pow2(-s);
  int32_t r1[2], r2[2];
  double fre, fim;
  if (k == 0x80008000u) {
    r1[0] = 1, r1[1] = 1, r2[0] = -1, r2[1] = 1, fre = fim = f / -65536.0;
  } else {
    const double g = f / static_cast<double>(p * p + q * q);
    r1[0] = p, r1[1] = q, fre = g;
    if (q == -32768) r2[0] = q, r2[1] = -p, fim = -g;
    else r2[0] = -q, r2[1] = p, fim = g;
  }
  out[0] = static_cast<int16_t>(cvt(clamp16(static_cast<double>(x[0] * r1[0] + x[1] * r1[1]) * fre)));
  out[1] = static_cast<int16_t>(cvt(clamp16(static_cast<double>(x[0] * r2[0] + x[1] * r2[1]) * fim)));
}

// vpDivConstI16ScaledKernel.
int16_t modelConstI16(int16_t x, int32_t cArg, int s) {
  const int16_t c = static_cast<int16_t>(cArg);
  if (c == 0) return static_cast<int16_t>(x > 0 ? 32767 : x < 0 ? -32768 : 0);
  const float f = pow2f(-s) / static_cast<float>(c);
  const float m = 32768.0f * f;
  const bool clamp = !(std::fabs(m) <= 2147483520.0f);
  float y = static_cast<float>(x) * f;
  if (clamp) y = maxss(minss(y, 2147483520.0f), -2147483648.0f);
  return sat16(cvt(y));
}

// vpDivConstU8ScaledKernel.
uint8_t modelConstU8(uint8_t x, int32_t cArg, int s) {
  const uint8_t c = static_cast<uint8_t>(cArg);
  if (c == 0) return x > 0 ? 255 : 0;
  const float f = pow2f(-s) / static_cast<float>(c);
  return satU8(cvt(static_cast<float>(x) * f));
}

// The unsigned 8-bit kernel's estimate outside the start's common range:
// e = 1 - d r, q0 = x r, q = q0 + e q0 from the plain start; at levels 3-4
// q0 corrected once by its exact residual, q0 + (x - d q0) r, with the
// rounded start.
float refined(int level, float x, float d) {
  const float r = rcp(level, d), q0 = x * r;
  if (level >= 3) return std::fma(std::fma(-d, q0, x), r, q0);
  const float e = 1.0f - d * r, q1 = q0 + e * q0;
  return q1 + (e * e) * q1;
}
// The unsigned kernels' common paths: x times the near reciprocal of d,
// lifted and cut as the level does.
float settled(int level, float x, float r) {
  const uint32_t lift = level >= 3 ? 1 : 5, cut = level >= 3 ? 2 : 3;
  return std::bit_cast<float>((std::bit_cast<uint32_t>(x * r) + lift) & ~((1u << cut) - 1));
}
uint32_t shl32(uint32_t v, int by) { return by >= 32 ? 0u : v << by; }

// vpDivU8ScaledKernel: single steps until dst is on 8 bytes, groups of 8
// by the estimate, single steps for the tail.
Out modelU8(int level, const uint8_t* d, const uint8_t* x, int64_t n, int s, uintptr_t dstAddr) {
  Out o;
  o.bytes.resize(n);
  auto one = [&](int64_t i) -> uint8_t {
    if (d[i] == 0) return o.flag = true, x[i] > 0 ? 255 : 0;
    if (s >= 0) return static_cast<uint8_t>(cvt(static_cast<float>(x[i]) / static_cast<float>(static_cast<int32_t>(shl32(d[i], s)))));
    return satU8(cvt(static_cast<float>(static_cast<int32_t>(shl32(x[i], -s))) / static_cast<float>(d[i])));
  };
  int64_t i = 0;
  for (; i < n && ((dstAddr + i) & 7); ++i) o.bytes[i] = one(i);
  const float repl = s >= 0 ? pow2f(-15) : std::bit_cast<float>(static_cast<uint32_t>(112 - s) << 23);
  for (; i + 8 <= n; i += 8) {
    for (int64_t k = i; k < i + 8; ++k) {
      const uint32_t d16 = s >= 16 ? 0u : (static_cast<uint32_t>(d[k]) << (s > 0 ? s : 0)) & 0xFFFF;
      float dd = static_cast<float>(d16);
      if (d[k] == 0) o.flag = true, dd = dd + repl;
      const float xx = static_cast<float>(static_cast<int32_t>(shl32(x[k], s < 0 ? -s : 0)));
      const bool common = s <= 7 && s > -79;
      o.bytes[k] = satU8(cvt(common ? settled(level, xx, rcpNear(level, dd)) : refined(level, xx, dd)));
    }
  }
  for (; i < n; ++i) o.bytes[i] = one(i);
  return o;
}

// vpConstDivU16Kernel: single steps until dst is on 16 bytes, blocks of 8
// by the estimate (quotients limited to 0..65535, a divisor 1 giving c
// itself for c >= 32768), single steps for the tail.
Out modelConstDivU16(int level, const uint16_t* x, int32_t cArg, int64_t n, uintptr_t dstAddr) {
  Out o;
  o.bytes.resize(2 * n);
  const uint16_t c = static_cast<uint16_t>(cArg);
  auto one = [&](int64_t i) -> uint16_t {
    if (x[i] == 0) return o.flag = true, 65535;
    return static_cast<uint16_t>(cvt(static_cast<float>(c) / static_cast<float>(x[i])));
  };
  int64_t i = 0;
  for (; i < n && ((dstAddr + 2 * i) & 14); ++i) set<uint16_t>(o.bytes, i, one(i));
  for (; i + 8 <= n; i += 8) {
    for (int64_t k = i; k < i + 8; ++k) {
      uint16_t r;
      if (x[k] == 0) o.flag = true, r = 65535;
      else if (c >= 32768 && x[k] == 1) r = c;
      else {
        const float d = static_cast<float>(x[k]);
        const int32_t v = cvt(settled(level, static_cast<float>(c), rcpNear(level, d)));
        r = static_cast<uint16_t>(v < 0 ? 0 : v > 65535 ? 65535 : v);
      }
      set<uint16_t>(o.bytes, k, r);
    }
  }
  for (; i < n; ++i) set<uint16_t>(o.bytes, i, one(i));
  return o;
}

// vpDivI32ByI16ScaledKernel: single steps until dst is on 8 bytes, groups
// of four sharing w = 2^-s / (d0 d2, d1 d3), single steps for the tail.
Out modelI32ByI16(const int16_t* d, const int32_t* m, int64_t n, int s, uintptr_t dstAddr) {
  Out o;
  o.bytes.resize(2 * n);
  const double f = pow2(-s);
  const bool clamp = s <= 0;
  auto finish = [&](double q) { return sat16(cvt(clamp ? clamp16(q) : q)); };
  auto one = [&](int64_t i) -> int16_t {
    if (d[i] == 0) return o.flag = true, static_cast<int16_t>(m[i] > 0 ? 32767 : m[i] < 0 ? -32768 : 0);
    return finish((static_cast<double>(m[i]) / d[i]) * f);
  };
  int64_t i = 0;
  for (; i < n && ((dstAddr + 2 * i) & 6); ++i) set<int16_t>(o.bytes, i, one(i));
  for (; i + 4 <= n; i += 4) {
    double dd[4];
    for (int k = 0; k < 4; ++k) dd[k] = d[i + k] == 0 ? 1.0 : d[i + k];
    const double w[2] = {f / (dd[0] * dd[2]), f / (dd[1] * dd[3])};
    for (int k = 0; k < 4; ++k) {
      const double factor = k < 2 ? dd[k + 2] * w[k] : dd[k - 2] * w[k - 2];
      double q = static_cast<double>(m[i + k]) * factor;
      if (clamp) q = clamp16(q);
      if (d[i + k] == 0) {
        o.flag = true;
        if (m[i + k] != 0) q = m[i + k] > 0 ? 32767.0 : -32768.0;
      }
      set<int16_t>(o.bytes, i + k, sat16(cvt(q)));
    }
  }
  for (; i < n; ++i) set<int16_t>(o.bytes, i, one(i));
  return o;
}

// Operands copied out of buffers at any byte address.
template <class T>
std::vector<T> copyOf(const void* p, int64_t n) {
  std::vector<T> v(n);
  std::memcpy(v.data(), p, n * sizeof(T));
  return v;
}

// ---- the kernels under test, in one shape ----

enum class Operand { I16, I32, U8, U16, CI16 };
size_t sizeOf(Operand t) {
  switch (t) {
    case Operand::I16: case Operand::U16: return 2;
    case Operand::I32: case Operand::CI16: return 4;
    case Operand::U8: return 1;
  }
  return 0;
}

// One kernel: its operand types, its levels, how to call it and its model.
// `b` is null for the kernels that take a constant `c`.
struct Kernel {
  std::string name;
  Operand a, b, dst;
  bool hasB, hasFlag;
  std::array<std::function<int(const void* a, const void* b, void* d, int n, int s, int32_t c)>, 5> at;
  std::function<Out(const void* a, const void* b, int64_t n, int s, int32_t c, int level, uintptr_t dst)> model;
  std::vector<int> scales;
  std::vector<int32_t> constants;
};

template <class Fn>
auto levelFns(const vp::LevelTable<Fn>& t, std::function<int(Fn, const void*, const void*, void*, int, int, int32_t)> call) {
  std::array<std::function<int(const void*, const void*, void*, int, int, int32_t)>, 5> out;
  for (int l = 0; l < 5; ++l)
    if (t[l]) out[l] = [fn = t[l], call](const void* a, const void* b, void* d, int n, int s, int32_t c) {
      return call(fn, a, b, d, n, s, c);
    };
  return out;
}

// Element-wise models in the common shape.
template <class A, class B, class D>
Out elementwise(const void* a, const void* b, int64_t n, std::function<D(A, B, bool&)> one) {
  Out o;
  o.bytes.resize(n * sizeof(D));
  for (int64_t i = 0; i < n; ++i) set<D>(o.bytes, i, one(get<A>(a, i), get<B>(b, i), o.flag));
  return o;
}

const std::vector<Kernel>& kernels() {
  using namespace vp;
  static const std::vector<Kernel> k = [] {
    std::vector<Kernel> v;
    v.push_back({"DivI32Scaled", Operand::I32, Operand::I32, Operand::I32, true, true,
                 levelFns<decltype(&l0::vpDivI32ScaledKernel)>(
                     VP_LEVEL_TABLE(0, 4, vpDivI32ScaledKernel),
                     [](auto fn, const void* a, const void* b, void* d, int n, int s, int32_t) {
                       return fn(static_cast<const int32_t*>(a), static_cast<const int32_t*>(b), static_cast<int32_t*>(d), n, s);
                     }),
                 [](const void* a, const void* b, int64_t n, int s, int32_t, int level, uintptr_t) {
                   return elementwise<int32_t, int32_t, int32_t>(a, b, n, [&](int32_t x, int32_t y, bool& f) {
                     return level == 0 ? modelI32Level0(x, y, s, f) : modelI32Pair(x, y, s, f);
                   });
                 },
                 {0, 1, -1, 2, -2, 31, -31, 5, -5, 992, -1022, 60, -40},
                 {}});
    v.push_back({"DivI16Scaled", Operand::I16, Operand::I16, Operand::I16, true, true,
                 levelFns<decltype(&l0::vpDivI16ScaledKernel)>(
                     VP_LEVEL_TABLE(0, 4, vpDivI16ScaledKernel),
                     [](auto fn, const void* a, const void* b, void* d, int n, int s, int32_t) {
                       return fn(static_cast<const int16_t*>(a), static_cast<const int16_t*>(b), static_cast<int16_t*>(d), n, s);
                     }),
                 [](const void* a, const void* b, int64_t n, int s, int32_t, int level, uintptr_t) {
                   return elementwise<int16_t, int16_t, int16_t>(a, b, n, [&](int16_t x, int16_t y, bool& f) {
                     return modelI16(level, x, y, s, f);
                   });
                 },
                 {0, 1, -1, 4, -5, -6, -7, 15, 96, -20, -1022, 8, -2},
                 {}});
    v.push_back({"DivComplexI16Scaled", Operand::CI16, Operand::CI16, Operand::CI16, true, true,
                 levelFns<decltype(&l0::vpDivComplexI16ScaledKernel)>(
                     VP_LEVEL_TABLE(0, 4, vpDivComplexI16ScaledKernel),
                     [](auto fn, const void* a, const void* b, void* d, int n, int s, int32_t) {
                       return fn(static_cast<const int16_t*>(a), static_cast<const int16_t*>(b), static_cast<int16_t*>(d), n, s);
                     }),
                 [](const void* a, const void* b, int64_t n, int s, int32_t, int, uintptr_t) {
                   Out o;
                   o.bytes.resize(4 * n);
                   for (int64_t i = 0; i < n; ++i) {
                     int16_t d[2], x[2], r[2];
                     std::memcpy(d, static_cast<const char*>(a) + 4 * i, 4);
                     std::memcpy(x, static_cast<const char*>(b) + 4 * i, 4);
                     modelComplexI16(d, x, r, s, o.flag);
                     std::memcpy(o.bytes.data() + 4 * i, r, 4);
                   }
                   return o;
                 },
                 {0, 1, -1, -16, -17, 8, -30, 1022, -1023, 3, -8},
                 {}});
    v.push_back({"DivConstComplexI16Scaled", Operand::CI16, Operand::CI16, Operand::CI16, false, false,
                 levelFns<decltype(&l0::vpDivConstComplexI16ScaledKernel)>(
                     VP_LEVEL_TABLE(0, 4, vpDivConstComplexI16ScaledKernel),
                     [](auto fn, const void* a, const void*, void* d, int n, int s, int32_t c) {
                       fn(static_cast<const int16_t*>(a), static_cast<uint32_t>(c), static_cast<int16_t*>(d), n, s);
                       return 0;
                     }),
                 [](const void* a, const void*, int64_t n, int s, int32_t c, int, uintptr_t) {
                   Out o;
                   o.bytes.resize(4 * n);
                   for (int64_t i = 0; i < n; ++i) {
                     int16_t x[2], r[2];
                     std::memcpy(x, static_cast<const char*>(a) + 4 * i, 4);
                     modelConstComplexI16(static_cast<uint32_t>(c), x, r, s);
                     std::memcpy(o.bytes.data() + 4 * i, r, 4);
                   }
                   return o;
                 },
                 {0, 1, -1, -16, -17, 8, -30, 1022, -1023},
                 {0x00000001, static_cast<int32_t>(0x80008000u), static_cast<int32_t>(0x80000005u), 0x00010000, 0x7FFF7FFF, 0x0003FFFE,
                  static_cast<int32_t>(0x8000FFFFu), 0x00008000, 0x00020000}});
    v.push_back({"DivConstI16Scaled", Operand::I16, Operand::I16, Operand::I16, false, false,
                 levelFns<decltype(&l0::vpDivConstI16ScaledKernel)>(
                     VP_LEVEL_TABLE(0, 4, vpDivConstI16ScaledKernel),
                     [](auto fn, const void* a, const void*, void* d, int n, int s, int32_t c) {
                       fn(static_cast<const int16_t*>(a), c, static_cast<int16_t*>(d), n, s);
                       return 0;
                     }),
                 [](const void* a, const void*, int64_t n, int s, int32_t c, int, uintptr_t) {
                   return elementwise<int16_t, int16_t, int16_t>(a, a, n, [&](int16_t x, int16_t, bool&) {
                     return modelConstI16(x, c, s);
                   });
                 },
                 {0, 1, -1, -15, -16, -17, 3, 126, -127, 20},
                 {1, -1, 2, 3, 7, -2, 32767, -32768, 0, 0x10003, 100}});
    v.push_back({"DivU8Scaled", Operand::U8, Operand::U8, Operand::U8, true, true,
                 levelFns<decltype(&l0::vpDivU8ScaledKernel)>(
                     VP_LEVEL_TABLE(0, 4, vpDivU8ScaledKernel),
                     [](auto fn, const void* a, const void* b, void* d, int n, int s, int32_t) {
                       return fn(static_cast<const uint8_t*>(a), static_cast<const uint8_t*>(b), static_cast<uint8_t*>(d), n, s);
                     }),
                 [](const void* a, const void* b, int64_t n, int s, int32_t, int level, uintptr_t dst) {
                   return modelU8(level, static_cast<const uint8_t*>(a), static_cast<const uint8_t*>(b), n, s, dst);
                 },
                 {0, 1, -1, 2, -2, 8, 9, -16, -23, 20, 40},
                 {}});
    v.push_back({"DivConstU8Scaled", Operand::U8, Operand::U8, Operand::U8, false, false,
                 levelFns<decltype(&l0::vpDivConstU8ScaledKernel)>(
                     VP_LEVEL_TABLE(0, 2, vpDivConstU8ScaledKernel),
                     [](auto fn, const void* a, const void*, void* d, int n, int s, int32_t c) {
                       fn(static_cast<const uint8_t*>(a), c, static_cast<uint8_t*>(d), n, s);
                       return 0;
                     }),
                 [](const void* a, const void*, int64_t n, int s, int32_t c, int, uintptr_t) {
                   return elementwise<uint8_t, uint8_t, uint8_t>(a, a, n, [&](uint8_t x, uint8_t, bool&) {
                     return modelConstU8(x, c, s);
                   });
                 },
                 {0, 1, -1, 2, -2, 8, -23, 126},
                 {1, 2, 3, 255, 0, 7, 0x103}});
    v.push_back({"ConstDivU16", Operand::U16, Operand::U16, Operand::U16, false, true,
                 levelFns<decltype(&l0::vpConstDivU16Kernel)>(
                     VP_LEVEL_TABLE(0, 4, vpConstDivU16Kernel),
                     [](auto fn, const void* a, const void*, void* d, int n, int, int32_t c) {
                       return fn(static_cast<const uint16_t*>(a), c, static_cast<uint16_t*>(d), n);
                     }),
                 [](const void* a, const void*, int64_t n, int, int32_t c, int level, uintptr_t dst) {
                   return modelConstDivU16(level, copyOf<uint16_t>(a, n).data(), c, n, dst);
                 },
                 {0},
                 {0, 1, 2, 3, 1000, 32767, 32768, 40000, 65534, 65535, 0x1FFFF}});
    v.push_back({"DivI32ByI16Scaled", Operand::I16, Operand::I32, Operand::I16, true, true,
                 levelFns<decltype(&l0::vpDivI32ByI16ScaledKernel)>(
                     VP_LEVEL_TABLE(0, 4, vpDivI32ByI16ScaledKernel),
                     [](auto fn, const void* a, const void* b, void* d, int n, int s, int32_t) {
                       return fn(static_cast<const int16_t*>(a), static_cast<const int32_t*>(b), static_cast<int16_t*>(d), n, s);
                     }),
                 [](const void* a, const void* b, int64_t n, int s, int32_t, int, uintptr_t dst) {
                   return modelI32ByI16(copyOf<int16_t>(a, n).data(), copyOf<int32_t>(b, n).data(), n, s, dst);
                 },
                 {0, 1, -1, 2, -4, 16, 31, -16, 1022, -1023},
                 {}});
    return v;
  }();
  return k;
}

// Random operands with the values that matter often enough.
void fillRandom(Operand t, void* p, int64_t n, std::mt19937_64& rng) {
  std::uniform_int_distribution<int> pick(0, 9);
  auto r16 = [&]() -> int16_t {
    static const int16_t sp[] = {0, 1, -1, 2, 3, -3, 7, 128, -32768, 32767, 0, 5};
    if (pick(rng) < 3) return sp[rng() % std::size(sp)];
    return static_cast<int16_t>(pick(rng) < 5 ? static_cast<int>(rng() % 64) - 32 : static_cast<int>(rng()));
  };
  for (int64_t i = 0; i < n; ++i) {
    switch (t) {
      case Operand::I16: { const int16_t v = r16(); std::memcpy(static_cast<char*>(p) + 2 * i, &v, 2); break; }
      case Operand::U16: {
        static const uint16_t sp[] = {0, 1, 2, 3, 65535, 65534, 32768, 7};
        const uint16_t v = pick(rng) < 3 ? sp[rng() % std::size(sp)] : static_cast<uint16_t>(pick(rng) < 5 ? rng() % 40 : rng());
        std::memcpy(static_cast<char*>(p) + 2 * i, &v, 2);
        break;
      }
      case Operand::I32: {
        static const int32_t sp[] = {0, 1, -1, 2, INT32_MIN, INT32_MAX, 100000, -7, 3};
        const int32_t v = pick(rng) < 3 ? sp[rng() % std::size(sp)]
                                        : static_cast<int32_t>(pick(rng) < 5 ? static_cast<int64_t>(rng() % 200000) - 100000 : static_cast<int64_t>(rng()));
        std::memcpy(static_cast<char*>(p) + 4 * i, &v, 4);
        break;
      }
      case Operand::U8: {
        const uint8_t v = pick(rng) < 2 ? static_cast<uint8_t>(pick(rng) < 5 ? 0 : 255) : static_cast<uint8_t>(rng());
        static_cast<uint8_t*>(p)[i] = v;
        break;
      }
      case Operand::CI16: {
        int16_t v[2] = {r16(), r16()};
        if (pick(rng) == 0) v[0] = v[1] = (pick(rng) < 5 ? 0 : -32768);
        std::memcpy(static_cast<char*>(p) + 4 * i, v, 4);
        break;
      }
    }
  }
}

struct Mode {
  const char* name;
  uint32_t mxcsr;
};
// Default; denormals-are-zero and flush-to-zero; round toward zero.
constexpr Mode kModes[] = {{"default", 0x1F80}, {"daz+ftz", 0x1F80 | 0x8040}, {"toward zero", 0x1F80 | 0x6000}};

// ---- every kernel against its model ----

TEST(IntDivideKernels, MatchTheirModelsAtEveryLengthOffsetAndMode) {
  std::mt19937_64 rng(19);
  for (const Kernel& k : kernels()) {
    SCOPED_TRACE(k.name);
    const size_t sa = sizeOf(k.a), sb = sizeOf(k.b), sd = sizeOf(k.dst);
    // Beyond two main-loop turns plus the longest head and tail.
    const int maxN = sd == 1 ? 64 : sd == 2 ? 52 : 40;
    int round = 0;
    for (int n = 1; n <= maxN; ++n) {
      for (size_t off = 0; off < 16; off += n <= 40 || off % 4 == 0 ? 1 : 3, ++round) {
        const auto side = (n + off) % 2 ? vpkit::GuardSide::Front : vpkit::GuardSide::Back;
        const size_t offA = (off + 4 * (n % 3)) % 16, offB = (off * 3 + 8) % 16;
        vpkit::GuardedBytes a(n * sa, offA, side), b(n * sb, offB, side), d(n * sd, off, side);
        fillRandom(k.a, a.bytes(), n, rng);
        fillRandom(k.b, b.bytes(), n, rng);
        const int s = k.scales[round % k.scales.size()];
        const int32_t c = k.constants.empty() ? 0 : k.constants[round % k.constants.size()];
        for (int level = 0; level < 5; ++level) {
          if (!k.at[level] || !vpkit::levelSupported(level)) continue;
          for (const Mode& mode : kModes) {
            vpkit::MxcsrGuard guard;
            vpkit::writeMxcsr(mode.mxcsr);
            const Out want = k.model(a.bytes(), k.hasB ? b.bytes() : nullptr, n, s, c, level,
                                     reinterpret_cast<uintptr_t>(d.bytes()));
            std::memset(d.bytes(), 0x5A, n * sd);
            const int flag = k.at[level](a.bytes(), k.hasB ? b.bytes() : nullptr, d.bytes(), n, s, c);
            const uint32_t after = vpkit::readMxcsr();
            vpkit::writeMxcsr(guard.saved());
            ASSERT_EQ(after & ~0x3Fu, mode.mxcsr) << "level " << level << " " << mode.name;
            ASSERT_EQ(std::memcmp(d.bytes(), want.bytes.data(), n * sd), 0)
                << "level " << level << " n " << n << " dst offset " << off << " s " << s << " c " << c << " "
                << mode.name;
            if (k.hasFlag) {
              ASSERT_EQ(flag != 0, want.flag) << "level " << level << " n " << n;
            }
            ASSERT_TRUE(a.canariesIntact() && b.canariesIntact() && d.canariesIntact()) << "level " << level;
          }
        }
      }
    }
  }
}

// dst equal to a source gives the results of a separate destination.
TEST(IntDivideKernels, InPlaceEqualsOutOfPlace) {
  std::mt19937_64 rng(7);
  for (const Kernel& k : kernels()) {
    SCOPED_TRACE(k.name);
    const size_t sa = sizeOf(k.a), sb = sizeOf(k.b), sd = sizeOf(k.dst);
    for (int n : {1, 3, 8, 9, 17, 37}) {
      for (size_t off : {0, 2, 4, 6, 8, 12}) {
        std::vector<uint8_t> a(n * sa + 16), b(n * sb + 16), out(n * sd + 16), in(n * 4 + 16);
        fillRandom(k.a, a.data() + off, n, rng);
        fillRandom(k.b, b.data() + off, n, rng);
        const int s = k.scales[n % k.scales.size()];
        const int32_t c = k.constants.empty() ? 0 : k.constants[n % k.constants.size()];
        for (int level = 0; level < 5; ++level) {
          if (!k.at[level] || !vpkit::levelSupported(level)) continue;
          const int flag = k.at[level](a.data() + off, k.hasB ? b.data() + off : nullptr, out.data() + off, n, s, c);
          for (int which = 0; which < 2; ++which) {
            const Operand t = which ? k.b : k.a;
            if ((which && !k.hasB) || sizeOf(t) != sd) continue;
            std::memcpy(in.data() + off, (which ? b : a).data() + off, n * sd);
            const void* srcA = which ? a.data() + off : in.data() + off;
            const void* srcB = which ? in.data() + off : (k.hasB ? b.data() + off : nullptr);
            const int f2 = k.at[level](srcA, srcB, in.data() + off, n, s, c);
            ASSERT_EQ(std::memcmp(in.data() + off, out.data() + off, n * sd), 0) << "level " << level << " n " << n;
            ASSERT_EQ(f2 != 0, flag != 0);
          }
        }
      }
    }
  }
}

// ---- the exact rule, exhaustively ----

std::vector<int> levelsOf(const Kernel& k) {
  std::vector<int> out;
  for (int l = 0; l < 5; ++l)
    if (k.at[l] && vpkit::levelSupported(l)) out.push_back(l);
  return out;
}
const Kernel& kernel(const std::string& name) {
  for (const Kernel& k : kernels())
    if (k.name == name) return k;
  throw std::runtime_error(name);
}

// Every s of a range that changes anything, both extremes, and a sparse
// walk over the rest (where every result saturates or is 0).
std::vector<int> sweepScales(int lo, int hi, int busyLo, int busyHi) {
  std::vector<int> s;
  for (int v = lo; v <= hi; ++v)
    if ((v >= busyLo && v <= busyHi) || v == lo || v == hi || v % 127 == 0) s.push_back(v);
  return s;
}

template <class T>
void expectSweep(const std::vector<T>& got, const std::vector<Expected>& want, int64_t lo, int64_t hi, double tolerance,
                 const std::string& what) {
  for (size_t i = 0; i < got.size(); ++i)
    if (!acceptable(got[i], want[i], lo, hi, tolerance)) {
      ADD_FAILURE() << what << " element " << i << ": got " << int64_t(got[i]) << ", want " << want[i].value
                    << " (gap from a half " << want[i].halfGap << ")";
      return;
    }
}

TEST(IntDivideExact, DivI16ScaledOverEveryDividendAndEveryDivisor) {
  const Kernel& k = kernel("DivI16Scaled");
  const int16_t divisors[] = {0, 1, -1, 3, -7, 128, 32767, -32768};
  const int16_t dividends[] = {0, 1, -3, 5, 1100, 16385, 32767, -32768};
  std::vector<int16_t> all(65536), other(65536), got(65536);
  for (int i = 0; i < 65536; ++i) all[i] = static_cast<int16_t>(i - 32768);
  std::vector<Expected> want(65536);
  for (int s : sweepScales(-1022, 96, -33, 18)) {
    for (int pass = 0; pass < 2; ++pass) {
      for (int16_t fixed : pass ? dividends : divisors) {
        std::fill(other.begin(), other.end(), fixed);
        const std::vector<int16_t>& a = pass ? all : other;  // divisors
        const std::vector<int16_t>& b = pass ? other : all;  // dividends
        for (int i = 0; i < 65536; ++i)
          want[i] = a[i] == 0 ? Expected{b[i] > 0 ? 32767 : b[i] < 0 ? -32768 : 0}
                              : exactScaled(b[i], a[i], s, -32768, 32767);
        for (int level : levelsOf(k)) {
          const int flag = k.at[level](a.data(), b.data(), got.data(), 65536, s, 0);
          ASSERT_EQ(flag != 0, pass == 1 || fixed == 0);
          // Exact wherever the near start serves (and on the double path).
          expectSweep(got, want, -32768, 32767, s > -6 && !nearI16(level, s) ? kFloat : kExact,
                      "level " + std::to_string(level) + " s " + std::to_string(s) + " fixed " + std::to_string(fixed));
        }
      }
    }
  }
}

TEST(IntDivideExact, DivConstI16ScaledOverEveryDividendAndEveryConstant) {
  const Kernel& k = kernel("DivConstI16Scaled");
  const int16_t constants[] = {1, -1, 2, 3, -7, 100, 32767, -32768};
  const int16_t dividends[] = {1, -1, 3, -5, 100, 1000, 32767, -32768};
  std::vector<int16_t> all(65536), got(65536);
  for (int i = 0; i < 65536; ++i) all[i] = static_cast<int16_t>(i - 32768);
  std::vector<Expected> want(65536);
  for (int s : sweepScales(-127, 126, -32, 17)) {
    for (int16_t c : constants) {
      for (int i = 0; i < 65536; ++i) want[i] = exactScaled(all[i], c, s, -32768, 32767);
      for (int level : levelsOf(k)) {
        k.at[level](all.data(), nullptr, got.data(), 65536, s, c);
        expectSweep(got, want, -32768, 32767, kFloat, "level " + std::to_string(level) + " s " + std::to_string(s));
      }
    }
  }
  // Every constant against a table of dividends, at the scales near the
  // range edges of the products.
  std::vector<int16_t> out(std::size(dividends));
  for (int s : {-17, -16, -15, -1, 0, 1, 15}) {
    for (int c = -32768; c < 32768; ++c) {
      if (c == 0) continue;
      for (int level : levelsOf(k)) {
        k.at[level](dividends, nullptr, out.data(), static_cast<int>(out.size()), s, c);
        for (size_t i = 0; i < out.size(); ++i) {
          const Expected e = exactScaled(dividends[i], c, s, -32768, 32767);
          if (!acceptable(out[i], e, -32768, 32767, kFloat))
            FAIL() << "level " << level << " s " << s << " c " << c << " x " << dividends[i] << ": " << out[i];
        }
      }
    }
  }
}

TEST(IntDivideExact, DivI32ByI16ScaledOverEveryDivisor) {
  const Kernel& k = kernel("DivI32ByI16Scaled");
  const int32_t dividends[] = {1, -7, 100000, 65535, INT32_MAX, INT32_MIN, 1073741825, -3000};
  std::vector<int16_t> all(65536), got(65536);
  for (int i = 0; i < 65536; ++i) all[i] = static_cast<int16_t>(i - 32768);
  std::vector<int32_t> m(65536);
  std::vector<Expected> want(65536);
  for (int s : sweepScales(-1023, 1022, -32, 33)) {
    for (int32_t y : dividends) {
      std::fill(m.begin(), m.end(), y);
      for (int i = 0; i < 65536; ++i)
        want[i] = all[i] == 0 ? Expected{y > 0 ? 32767 : y < 0 ? -32768 : 0}
                              : exactScaled(y, all[i], s, -32768, 32767);
      for (int level : levelsOf(k)) {
        ASSERT_NE(k.at[level](all.data(), m.data(), got.data(), 65536, s, 0), 0);
        expectSweep(got, want, -32768, 32767, kHalves, "level " + std::to_string(level) + " s " + std::to_string(s));
      }
    }
  }
}

TEST(IntDivideExact, DivU8ScaledOverEveryPairAtEveryScale) {
  const Kernel& k = kernel("DivU8Scaled");
  std::vector<uint8_t> d(65536), x(65536), got(65536);
  for (int i = 0; i < 65536; ++i) d[i] = static_cast<uint8_t>(i >> 8), x[i] = static_cast<uint8_t>(i);
  std::vector<Expected> want(65536);
  for (int s = -23; s <= 33; ++s) {
    for (int i = 0; i < 65536; ++i)
      want[i] = d[i] == 0 ? Expected{x[i] > 0 ? 255 : 0} : exactScaled(x[i], d[i], s, 0, 255);
    for (int level : levelsOf(k)) {
      // Groups of eight, then the same pairs one by one (calls of seven
      // elements run only single steps).
      ASSERT_EQ(k.at[level](d.data(), x.data(), got.data(), 65536, s, 0), 1);
      // Exact within the start's common range (s from -78 to 7).
      expectSweep(got, want, 0, 255, s <= 7 ? kExact : kFloat,
                  "groups, level " + std::to_string(level) + " s " + std::to_string(s));
      for (int i = 0; i < 65536; i += 7) {
        const int len = i + 7 <= 65536 ? 7 : 65536 - i;
        k.at[level](d.data() + i, x.data() + i, got.data() + i, len, s, 0);
      }
      expectSweep(got, want, 0, 255, kExact, "single steps, level " + std::to_string(level) + " s " + std::to_string(s));
    }
  }
}

TEST(IntDivideExact, DivConstU8ScaledOverEveryPairAtEveryScale) {
  const Kernel& k = kernel("DivConstU8Scaled");
  std::vector<uint8_t> x(256), got(256);
  for (int i = 0; i < 256; ++i) x[i] = static_cast<uint8_t>(i);
  std::vector<Expected> want(256);
  for (int s = -23; s <= 126; ++s) {
    for (int c = 0; c < 256; ++c) {
      for (int i = 0; i < 256; ++i) want[i] = c == 0 ? Expected{i > 0 ? 255 : 0} : exactScaled(i, c, s, 0, 255);
      for (int level : levelsOf(k)) {
        k.at[level](x.data(), nullptr, got.data(), 256, s, c);
        expectSweep(got, want, 0, 255, kFloat, "level " + std::to_string(level) + " s " + std::to_string(s) + " c " + std::to_string(c));
      }
    }
  }
}

TEST(IntDivideExact, ConstDivU16OverEveryDivisor) {
  const Kernel& k = kernel("ConstDivU16");
  std::vector<uint16_t> x(65536), got(65536 + 8);
  for (int i = 0; i < 65536; ++i) x[i] = static_cast<uint16_t>(i);
  for (int32_t c : {0, 1, 2, 3, 1000, 32767, 32768, 40000, 65534, 65535}) {
    std::vector<Expected> want(65536);
    for (int i = 0; i < 65536; ++i) want[i] = i == 0 ? Expected{65535} : exactScaled(c, i, 0, 0, 65535);
    for (int level : levelsOf(k)) {
      // Aligned: blocks of eight throughout; one element further on: seven
      // single steps first, so every divisor meets both paths.
      for (int shift : {0, 1}) {
        uint16_t* out = got.data() + shift;
        ASSERT_NE(k.at[level](x.data(), nullptr, out, 65536, 0, c), 0);
        std::vector<uint16_t> view(out, out + 65536);
        expectSweep(view, want, 0, 65535, kExact, "level " + std::to_string(level) + " c " + std::to_string(c));
      }
    }
  }
}

// Random operands of the kernels whose domain cannot be swept: 32-bit and
// complex quotients against the exact rule (complex parts carry two
// roundings, so an exact half may go either way there).
TEST(IntDivideExact, WideAndComplexOperandsAgainstTheExactRule) {
  std::mt19937_64 rng(23);
  const int n = 4000;
  std::vector<int32_t> a(n), b(n), q(n);
  for (int level : levelsOf(kernel("DivI32Scaled"))) {
    for (int s : {0, 1, -1, 3, -3, 17, -17, 31, -31, 64, -64, 992, -1022}) {
      fillRandom(Operand::I32, a.data(), n, rng);
      fillRandom(Operand::I32, b.data(), n, rng);
      for (const Mode& mode : {kModes[0], kModes[2]}) {
        vpkit::MxcsrGuard guard;
        vpkit::writeMxcsr(mode.mxcsr);
        kernel("DivI32Scaled").at[level](a.data(), b.data(), q.data(), n, s, 0);
        vpkit::writeMxcsr(guard.saved());
        const bool rz = mode.mxcsr & 0x6000;
        for (int i = 0; i < n; ++i) {
          const Expected e = a[i] == 0 ? Expected{b[i] > 0 ? INT32_MAX : b[i] < 0 ? INT32_MIN : 0}
                                       : exactScaled(b[i], a[i], s, INT32_MIN, INT32_MAX, rz);
          ASSERT_EQ(q[i], e.value) << "level " << level << " s " << s << " " << b[i] << " / " << a[i] << " " << mode.name;
        }
      }
    }
  }
  std::vector<int16_t> cd(2 * n), cx(2 * n), cq(2 * n);
  const Kernel& cv = kernel("DivComplexI16Scaled");
  const Kernel& cc = kernel("DivConstComplexI16Scaled");
  for (int level : levelsOf(cv)) {
    for (int s : {0, 1, -1, 5, -5, -15, -16, -17, 14, 20}) {
      fillRandom(Operand::CI16, cd.data(), n, rng);
      fillRandom(Operand::CI16, cx.data(), n, rng);
      cv.at[level](cd.data(), cx.data(), cq.data(), n, s, 0);
      for (int i = 0; i < n; ++i) {
        const int64_t a0 = cd[2 * i], b0 = cd[2 * i + 1], u = cx[2 * i], v = cx[2 * i + 1];
        const int64_t norm = a0 * a0 + b0 * b0;
        for (int part = 0; part < 2; ++part) {
          const Expected e = norm == 0 ? Expected{0}
                                       : exactScaled(part ? v * a0 - u * b0 : u * a0 + v * b0, norm, s, -32768, 32767);
          ASSERT_TRUE(acceptable(cq[2 * i + part], e, -32768, 32767, kHalves))
              << "level " << level << " s " << s << " sample " << i << " part " << part << ": " << cq[2 * i + part]
              << " want " << e.value;
        }
      }
      // The constant form equals the vector form with every divisor k.
      for (int j = 0; j < 8; ++j) {
        uint32_t word;
        std::memcpy(&word, &cd[2 * (rng() % n)], 4);
        if (word == 0) word = 0x80008000u;
        std::vector<int16_t> same(2 * n), byVector(2 * n);
        for (int i = 0; i < n; ++i) std::memcpy(&same[2 * i], &word, 4);
        cv.at[level](same.data(), cx.data(), byVector.data(), n, s, 0);
        cc.at[level](cx.data(), nullptr, cq.data(), n, s, static_cast<int32_t>(word));
        ASSERT_EQ(cq, byVector) << "level " << level << " s " << s << " k " << std::hex << word;
      }
    }
  }
}

// ---- the values the texts work through ----

struct Case {
  const char* kernel;
  int s;
  int32_t c;
  std::vector<int64_t> a, b, want;  // a: divisors (or dividends of a constant form), b: dividends
};

template <class T>
std::vector<uint8_t> pack(const std::vector<int64_t>& v) {
  std::vector<uint8_t> out(v.size() * sizeof(T));
  for (size_t i = 0; i < v.size(); ++i) {
    const T x = static_cast<T>(v[i]);
    std::memcpy(out.data() + i * sizeof(T), &x, sizeof(T));
  }
  return out;
}
std::vector<uint8_t> packAs(Operand t, const std::vector<int64_t>& v) {
  switch (t) {
    case Operand::I16: case Operand::CI16: return pack<int16_t>(v);
    case Operand::U16: return pack<uint16_t>(v);
    case Operand::I32: return pack<int32_t>(v);
    case Operand::U8: return pack<uint8_t>(v);
  }
  return {};
}

// ---- the near start's integers do not depend on the processor ----
//
// The float paths of DivI16Scaled (where the near start serves),
// DivU8Scaled and ConstDivU16 take x times the near reciprocal of d, lifted
// and cut, then converted. For a given d every step after the reciprocal r
// is monotone in r, so for every estimate within the processor's bound the
// integer lies between those of the smallest and the largest r the bound
// allows. Both are found by running the level's refinement on every float
// within the bound, and both must give the exact integer (ties to even,
// saturated) for every dividend and scale: then no processor of the level
// can give another. Negative operands mirror positive ones (every step
// commutes with the sign). Default rounding mode. Long (minutes); run by
// hand:
//   test_vector_signal --gtest_also_run_disabled_tests --gtest_filter='IntDivideProof.*'

// The smallest and largest near reciprocal of d over every estimate within
// the level's bound (1.5 * 2^-12; 2^-14 for the 14-bit estimate of level 4).
std::pair<float, float> nearRange(int level, float d) {
  const double bound = level >= 4 ? 0x1p-14 : 1.5 * 0x1p-12;
  const uint32_t lo = std::bit_cast<uint32_t>(static_cast<float>((1 - bound) / d)) - 1;
  const uint32_t hi = std::bit_cast<uint32_t>(static_cast<float>((1 + bound) / d)) + 1;
  float mn = INFINITY, mx = 0.0f;
  float xs[4] = {d, d, d, d}, es[4], rs[4];
  int k = 0;
  auto flush = [&] {
    starttest::startsFor(level, true).recipNearFrom4(xs, es, rs);
    for (int j = 0; j < k; ++j) mn = std::fmin(mn, rs[j]), mx = std::fmax(mx, rs[j]);
    k = 0;
  };
  for (uint32_t u = lo; u <= hi; ++u) {
    const float e = std::bit_cast<float>(u);
    if (std::fabs(static_cast<double>(e) * d - 1.0) > bound) continue;
    es[k++] = e;
    if (k == 4) flush();
  }
  if (k) {
    for (int j = k; j < 4; ++j) es[j] = es[0];
    flush();
  }
  return {mn, mx};
}

// round(num / den), ties to even, num >= 0, den > 0.
int64_t roundHalfEven(int64_t num, int64_t den) {
  int64_t q = num / den;
  const int64_t off = 2 * (num - q * den) - den;
  if (off > 0 || (off == 0 && (q & 1))) ++q;
  return q;
}

// Runs body(i) for i in [0, n) on a few threads.
void parallelFor(int n, const std::function<void(int)>& body) {
  std::vector<std::thread> threads;
  std::atomic<int> next{0};
  for (int t = 0; t < 3; ++t)
    threads.emplace_back([&] {
      for (int i; (i = next++) < n;) body(i);
    });
  for (std::thread& t : threads) t.join();
}

std::vector<int> proofLevels() {
  std::vector<int> out;
  for (int level : {0, 3, 4})  // levels 1 and 2 run level 0's operations
    if (vpkit::levelSupported(level)) out.push_back(level);
  return out;
}

TEST(IntDivideProof, DISABLED_NearStartIntegersDoNotDependOnTheEstimate) {
  vpkit::MxcsrGuard guard;
  vpkit::writeMxcsr(0x1F80);
  for (int level : proofLevels()) {
    // DivI16Scaled: divisor and dividend carry the factor 65536; every
    // quotient of magnitude 32768 or more saturates either way.
    std::vector<std::pair<float, float>> r(32769);
    parallelFor(32768, [&](int i) { r[i + 1] = nearRange(level, static_cast<float>(i + 1) * 65536.0f); });
    for (int s = nearI16(level, -5) ? -5 : -2; s <= 17; ++s) {
      std::atomic<int64_t> wrong{0};
      parallelFor(32768, [&](int i) {
        const int x = i + 1;
        for (int y = 1; y <= 32768; ++y) {
          const float w = static_cast<float>(y) * 65536.0f;
          const int64_t want = roundHalfEven(static_cast<int64_t>(y) << (s < 0 ? -s : 0),
                                             static_cast<int64_t>(x) << (s > 0 ? s : 0));
          for (float rr : {r[x].first, r[x].second}) {
            // Before the 16-bit saturation: the conversion's own value.
            const float q = w * rr;
            uint32_t bits = std::bit_cast<uint32_t>(q) + (static_cast<uint32_t>(-s) << 23) + liftI16(level, s);
            bits &= ~((1u << cutI16(level, s)) - 1);
            const int64_t got = cvt(std::bit_cast<float>(bits));
            if (want >= 32768 ? got < 32768 : got != want) ++wrong;
          }
        }
      });
      EXPECT_EQ(wrong.load(), 0) << "DivI16Scaled level " << level << " s " << s;
    }
    // ConstDivU16: every constant over every nonzero divisor.
    std::vector<std::pair<float, float>> r16(65536);
    parallelFor(65535, [&](int i) { r16[i + 1] = nearRange(level, static_cast<float>(i + 1)); });
    std::atomic<int64_t> wrong16{0};
    parallelFor(65535, [&](int i) {
      const int x = i + 1;
      for (int c = 0; c < 65536; ++c)
        for (float rr : {r16[x].first, r16[x].second})
          if (cvt(settled(level, static_cast<float>(c), rr)) != roundHalfEven(c, x)) ++wrong16;
    });
    EXPECT_EQ(wrong16.load(), 0) << "ConstDivU16 level " << level;
    // DivU8Scaled over the start's common range: the divisor shifted by s
    // within 16 bits, or the dividend by -s; 255 and more saturate.
    int64_t wrong8 = 0;
    for (int s = -78; s <= 7; ++s) {
      for (int d = 1; d < 256; ++d) {
        const int64_t dd = static_cast<int64_t>(d) << (s > 0 ? s : 0);
        const auto [lo, hi] = nearRange(level, static_cast<float>(dd));
        for (int x = 0; x < 256; ++x) {
          // The dividend as the 32-bit shift leaves it (0 from 32 places
          // on; a wrapped negative one gives 0 after the saturations).
          const int32_t xs = static_cast<int32_t>(shl32(x, s < 0 ? -s : 0));
          const int64_t want = xs < 0 ? 0 : roundHalfEven(xs, dd);
          for (float rr : {lo, hi}) {
            const uint8_t got = satU8(cvt(settled(level, static_cast<float>(xs), rr)));
            if (got != (want > 255 ? 255 : want)) ++wrong8;
          }
        }
      }
    }
    EXPECT_EQ(wrong8, 0) << "DivU8Scaled level " << level;
  }
}

TEST(IntDivideExamples, ValuesOfTheTextsAtEveryLevelAndPosition) {
  const int32_t kMin = INT32_MIN, kMax = INT32_MAX;
  const std::vector<Case> cases = {
      {"DivI32Scaled", 0, 0, {0, 0, 0, -1, -1, 2, 2, 2, 2}, {5, -5, 0, kMin, 7, 1, 3, -3, 5}, {kMax, kMin, 0, kMax, -7, 0, 2, -2, 2}},
      {"DivI32Scaled", 1, 0, {1, 1}, {3, 5}, {2, 2}},
      {"DivI32Scaled", -1, 0, {1, 1}, {1073741824, -1073741824}, {kMax, kMin}},
      {"DivI32Scaled", 31, 0, {1, 1}, {kMax, 1073741824}, {1, 0}},
      {"DivI32Scaled", -1, 0, {1, -1}, {kMax, kMin}, {kMax, kMax}},
      {"DivI16Scaled", 0, 0, {3, 7, 27, 32767, -32768, -1, 2, 0, 0, 0}, {9, -49, 999, 32767, -32768, -32768, 6, 5, -5, 0},
       {3, -7, 37, 1, 1, 32767, 3, 32767, -32768, 0}},
      {"DivI16Scaled", -5, 0, {1, 1, 1, 1}, {1, 1000, 1100, -1100}, {32, 32000, 32767, -32768}},
      {"DivI16Scaled", 15, 0, {1, 1}, {16385, 1}, {1, 0}},
      {"DivI16Scaled", 4, 0, {7, 0, 0}, {0, 5, -5}, {0, 32767, -32768}},
      {"DivI16Scaled", -2, 0, {7, 0, 0}, {100, 5, -5}, {57, 32767, -32768}},
      {"DivI16Scaled", -1, 0, {1}, {-32768}, {-32768}},
      {"DivI16Scaled", -6, 0, {128, 128, 128, 1, 1, 1, 3, 1, 0, 0}, {1, 3, -3, 500, 512, -513, 1, 1000, 5, -5},
       {0, 2, -2, 32000, 32767, -32768, 21, 32767, 32767, -32768}},
      {"DivI16Scaled", -7, 0, {0, 0, 0}, {5, -5, 0}, {32767, -32768, 0}},
      // Complex parts interleaved (re, im).
      {"DivComplexI16Scaled", 0, 0, {0, 0, 1, 0, 0, 1, -1, 0, -32768, -32768, 0, -32768, 2, 0, 2, 0, 2, 0},
       {-32768, -32768, 5, 7, 5, 7, -32768, 5, -32768, -32768, 0, -32768, 1, 0, 3, 0, -3, 0},
       {0, 0, 5, 7, 7, -5, 32767, -5, 1, 0, 1, 0, 0, 0, 2, 0, -2, 0}},
      {"DivComplexI16Scaled", -16, 0, {1, 0, 0, -32768, -1, 0}, {1, -1, 1, 0, -32768, 0}, {32767, -32768, 0, 2, 32767, 0}},
      {"DivComplexI16Scaled", -17, 0, {1, 0, 1, 0, -1, 0}, {32767, -32768, 1, 0, -32768, 0}, {32767, -32768, 32767, 0, 32767, 0}},
      {"DivComplexI16Scaled", 1, 0, {1, 0}, {3, -3}, {2, -2}},
      {"DivComplexI16Scaled", -1, 0, {1, 0}, {32767, 32767}, {32767, 32767}},
      {"DivConstComplexI16Scaled", 0, 0x00000001, {5, 7, -32768, 1}, {}, {5, 7, -32768, 1}},
      {"DivConstComplexI16Scaled", 0, static_cast<int32_t>(0x80008000u), {-32768, -32768, 32767, 32767, 32767, -32768},
       {}, {1, 0, -1, 0, 0, 1}},
      {"DivConstComplexI16Scaled", -16, 0x00000001, {-32768, 0}, {}, {-32768, 0}},
      {"DivConstComplexI16Scaled", -16, static_cast<int32_t>(0x0000FFFFu), {-32768, 0}, {}, {32767, 0}},
      {"DivConstComplexI16Scaled", -17, static_cast<int32_t>(0x0000FFFFu), {-32768, 0, 1, 0}, {}, {32767, 0, -32768, 0}},
      {"DivConstComplexI16Scaled", -16, static_cast<int32_t>(0x80000000u), {1, 0}, {}, {0, 2}},
      {"DivConstI16Scaled", 0, 1, {5, -7, 32767, -32768}, {}, {5, -7, 32767, -32768}},
      {"DivConstI16Scaled", 0, -1, {-32768, 32767}, {}, {32767, -32767}},
      {"DivConstI16Scaled", 0, 2, {3, 5, -3, 1}, {}, {2, 2, -2, 0}},
      {"DivConstI16Scaled", 1, 1, {1, 3}, {}, {0, 2}},
      {"DivConstI16Scaled", 0, 3, {1, 2, 3, 10, -10, 11}, {}, {0, 1, 1, 3, -3, 4}},
      {"DivConstI16Scaled", 2, 7, {100}, {}, {4}},
      {"DivConstI16Scaled", -4, 7, {100}, {}, {229}},
      {"DivConstI16Scaled", -3, 3, {1000}, {}, {2667}},
      {"DivConstI16Scaled", -1, 1, {20000, -20000}, {}, {32767, -32768}},
      {"DivConstI16Scaled", -15, 1, {1, -1}, {}, {32767, -32768}},
      {"DivConstI16Scaled", -16, 1, {1, -1, 0}, {}, {32767, -32768, 0}},
      {"DivConstI16Scaled", -16, -1, {32767, -32768}, {}, {-32768, 32767}},
      {"DivConstI16Scaled", -17, -2, {-32768}, {}, {32767}},
      {"DivConstI16Scaled", 0, 0, {5, -5, 0}, {}, {32767, -32768, 0}},
      {"DivU8Scaled", 0, 0, {7, 1, 255, 0, 0, 3}, {200, 255, 1, 7, 0, 200}, {29, 255, 0, 255, 0, 67}},
      {"DivU8Scaled", 2, 0, {3}, {200}, {17}},
      {"DivU8Scaled", -1, 0, {3, 1, 3}, {200, 200, 100}, {133, 255, 67}},
      {"DivU8Scaled", -2, 0, {3}, {200}, {255}},
      {"DivU8Scaled", 8, 0, {1}, {200}, {1}},
      {"DivU8Scaled", 9, 0, {1, 255}, {255, 200}, {0, 0}},
      {"DivU8Scaled", 31, 0, {3}, {200}, {0}},
      {"DivU8Scaled", -16, 0, {1, 255}, {1, 1}, {255, 255}},
      {"DivConstU8Scaled", 0, 1, {0, 7, 255}, {}, {0, 7, 255}},
      {"DivConstU8Scaled", 0, 3, {255}, {}, {85}},
      {"DivConstU8Scaled", 0, 2, {5, 7}, {}, {2, 4}},
      {"DivConstU8Scaled", -1, 1, {128, 100}, {}, {255, 200}},
      {"DivConstU8Scaled", -2, 3, {1}, {}, {1}},
      {"DivConstU8Scaled", 8, 1, {200, 128}, {}, {1, 0}},
      {"DivConstU8Scaled", -23, 1, {255}, {}, {255}},
      {"DivConstU8Scaled", 0, 0, {0, 1, 255}, {}, {0, 255, 255}},
      {"ConstDivU16", 0, 1000, {0, 3}, {}, {65535, 333}},
      {"ConstDivU16", 0, 65535, {1, 2}, {}, {65535, 32768}},
      {"ConstDivU16", 0, 32768, {1, 2, 0}, {}, {32768, 16384, 65535}},
      {"ConstDivU16", 0, 40000, {3}, {}, {13333}},
      {"ConstDivU16", 0, 0, {1, 7, 0}, {}, {0, 0, 65535}},
      {"ConstDivU16", 0, 7, {3}, {}, {2}},
      {"ConstDivU16", 0, 65534, {2}, {}, {32767}},
      {"DivI32ByI16Scaled", 0, 0, {0, 0, 0, 1, 1, -1}, {5, -5, 0, kMax, kMin, kMin}, {32767, -32768, 0, 32767, -32768, 32767}},
      {"DivI32ByI16Scaled", 0, 0, {3}, {100000}, {32767}},
      {"DivI32ByI16Scaled", 1, 0, {3, -1, 1}, {100000, kMin, 65535}, {16667, 32767, 32767}},
      {"DivI32ByI16Scaled", 2, 0, {3}, {100000}, {8333}},
      {"DivI32ByI16Scaled", -4, 0, {1, 1, 1}, {3000, -3000, 1024}, {32767, -32768, 16384}},
      {"DivI32ByI16Scaled", 16, 0, {1}, {kMax}, {32767}},
      {"DivI32ByI16Scaled", 31, 0, {1}, {kMax}, {1}},
  };
  for (const Case& t : cases) {
    const Kernel& k = kernel(t.kernel);
    const bool complexCase = k.a == Operand::CI16;
    const int count = static_cast<int>(complexCase ? t.want.size() / 2 : t.want.size());
    const auto aBytes = packAs(k.a, t.a), bBytes = packAs(k.b, t.b), want = packAs(k.dst, t.want);
    const size_t ea = sizeOf(k.a), eb = sizeOf(k.b), ed = sizeOf(k.dst);
    for (int level : levelsOf(k)) {
      // Each listed element at every position of a longer vector: as a peel
      // or tail element and inside every lane of a main-loop block.
      for (int pos = 0; pos < 18; ++pos) {
        for (size_t off : {size_t(0), ed == 1 ? size_t(3) : ed, size_t(8)}) {
          const int len = count + pos + 5;
          std::vector<uint8_t> a(len * ea + 32, 0), b(len * eb + 32, 0), d(len * ed + 32, 0);
          std::mt19937_64 rng(pos);
          fillRandom(k.a, a.data() + off, len, rng);
          if (k.hasB) fillRandom(k.b, b.data() + off, len, rng);
          std::memcpy(a.data() + off + pos * ea, aBytes.data(), count * ea);
          if (k.hasB) std::memcpy(b.data() + off + pos * eb, bBytes.data(), count * eb);
          k.at[level](a.data() + off, b.data() + off, d.data() + off, len, t.s, t.c);
          ASSERT_EQ(std::memcmp(d.data() + off + pos * ed, want.data(), count * ed), 0)
              << t.kernel << " s " << t.s << " c " << t.c << " level " << level << " position " << pos << " offset " << off;
        }
      }
    }
  }
}

// Exact halves in the single steps go to the even neighbour (the groups
// may take either).
TEST(IntDivideExamples, HalvesInSingleStepsGoToEven) {
  const std::vector<Case> cases = {
      {"DivU8Scaled", 0, 0, {2, 2, 2}, {5, 7, 1}, {2, 4, 0}},
      {"ConstDivU16", 0, 3, {2}, {}, {2}},
      {"ConstDivU16", 0, 5, {2}, {}, {2}},
      {"ConstDivU16", 0, 1, {2}, {}, {0}},
      {"ConstDivU16", 0, 65535, {2}, {}, {32768}},
      {"DivI32ByI16Scaled", 0, 0, {2, 2, 2}, {7, 5, -7}, {4, 2, -4}},
  };
  for (const Case& t : cases) {
    const Kernel& k = kernel(t.kernel);
    const auto aBytes = packAs(k.a, t.a), bBytes = packAs(k.b, t.b), want = packAs(k.dst, t.want);
    const int n = static_cast<int>(t.want.size());
    for (int level : levelsOf(k)) {
      alignas(64) uint8_t d[64] = {};
      k.at[level](aBytes.data(), bBytes.data(), d, n, t.s, t.c);
      ASSERT_EQ(std::memcmp(d, want.data(), want.size()), 0) << t.kernel << " c " << t.c << " level " << level;
    }
  }
}

// A divisor 0 anywhere raises the flag; the spare lanes of partial vectors
// never do.
TEST(IntDivideExamples, FlagOnlyForARealZeroDivisor) {
  for (const Kernel& k : kernels()) {
    if (!k.hasFlag) continue;
    SCOPED_TRACE(k.name);
    for (int level : levelsOf(k)) {
      for (int n = 1; n <= 40; ++n) {
        for (int zeroAt = -1; zeroAt < n; zeroAt += (zeroAt < 0 ? 1 : 1 + n / 5)) {
          for (size_t off : {0, 2, 6, 10}) {
            std::vector<uint8_t> a(n * 4 + 16), b(n * 4 + 16), d(n * 4 + 16);
            const size_t ea = sizeOf(k.a);
            for (int i = 0; i < n; ++i) {
              const int64_t v = i == zeroAt ? 0 : 3 + i;
              std::vector<uint8_t> one = packAs(k.a, k.a == Operand::CI16 ? std::vector<int64_t>{v, v} : std::vector<int64_t>{v});
              std::memcpy(a.data() + off + i * ea, one.data(), ea);
            }
            const int flag = k.at[level](a.data() + off, b.data() + off, d.data() + off, n, k.scales[n % k.scales.size()], 7);
            ASSERT_EQ(flag != 0, zeroAt >= 0) << "level " << level << " n " << n << " zero at " << zeroAt;
          }
        }
      }
    }
  }
}

}  // namespace
