// Square roots of integer samples. The real kernels must give the exact
// rule (the correctly rounded scaled root, ties to even, saturated) for
// every 16-bit value at every scale factor, and for structured and random
// 32-bit values; the complex 16-bit kernels follow their own formulas, which
// scalar models reproduce with the same reciprocal-root start.
#include <gtest/gtest.h>
#include <immintrin.h>

#include <algorithm>
#include <bit>
#include <cstdio>
#include <cmath>
#include <cstdint>
#include <random>
#include <string>
#include <type_traits>
#include <vector>

#include "vector/signal/int_rules.h"
#include "vector/signal/kernel_sweep.h"
#include "vector/signal/other_types.h"

namespace {

using introot::i128;
using introot::rootRound;
using introot::saturate;

// Each table is indexed by a level taken from sweep::levelsOf. The complex tests walk the levels
// of kSqrtComplex and index the scaled and quotient tables with them, so these three tables must
// cover the same levels.
constexpr auto kSqrtI16 = VP_LEVEL_TABLE(1, 3, vpSqrtI16ScaledKernel);
constexpr auto kSqrtU16 = VP_LEVEL_TABLE(1, 3, vpSqrtU16ScaledKernel);
constexpr auto kSqrtU8 = VP_LEVEL_TABLE(1, 3, vpSqrtU8TableKernel);
constexpr auto kSqrtI32 = VP_LEVEL_TABLE(1, 3, vpSqrtI32ToI16ScaledKernel);
constexpr auto kSqrtComplex = VP_LEVEL_TABLE(1, 3, vpSqrtComplexI16Kernel);
constexpr auto kSqrtComplexScaled = VP_LEVEL_TABLE(1, 3, vpSqrtComplexI16ScaledKernel);
constexpr auto kSqrtComplexQuotient = VP_LEVEL_TABLE(1, 3, vpSqrtComplexI16ScaledQuotientKernel);

// Negative input is turned to 0 before rootRound, which needs x >= 0. The root saturates after
// rounding: x = 1 at s = -15 gives 32768 and so 32767.
int16_t ruleI16(int64_t x, int64_t s) { return saturate<int16_t>(x < 0 ? 0 : rootRound(x, s), 0, 32767); }
uint16_t ruleU16(uint16_t x, int64_t s) { return saturate<uint16_t>(rootRound(x, s), 0, 65535); }

// Both ends of lo..hi are included. The five fixed scales lie far outside any useful range and
// include both int32_t limits, where negating or doubling s in 32 bits would overflow; the rules
// take s as int64_t for that reason.
std::vector<int32_t> scales(int lo, int hi) {
  std::vector<int32_t> v = {INT32_MIN, INT32_MIN + 1, -1000, 1000, INT32_MAX};
  for (int s = lo; s <= hi; ++s) v.push_back(s);
  return v;
}

// ---- real kernels: the exact rule ----

TEST(IntSqrt, EverySixteenBitValueAtEveryScale) {
  std::vector<int16_t> in(65536), out(65536);
  std::vector<uint16_t> inU(65536), outU(65536);
  // The cast puts 0..32767 in the first half of in and -32768..-1 in the second. The call on 32768
  // elements below depends on this order to see no negative value.
  for (int i = 0; i < 65536; ++i) in[i] = static_cast<int16_t>(i), inU[i] = static_cast<uint16_t>(i);
  for (int level : sweep::levelsOf(kSqrtI16)) {
    // The range runs one step past the point where results settle: at s = -16 each nonzero input
    // saturates even the unsigned type, and at s = 9 even sqrt(65535) / 512 = 0.49999 rounds to 0.
    for (int32_t s : scales(-17, 10)) {
      const int flag = kSqrtI16[level](in.data(), out.data(), 65536, s);
      EXPECT_NE(flag, 0);
      for (int i = 0; i < 65536; ++i) ASSERT_EQ(out[i], ruleI16(in[i], s)) << "level " << level << " x " << in[i] << " s " << s;
      // Only the non-negative half: no flag.
      EXPECT_EQ(kSqrtI16[level](in.data(), out.data(), 32768, s), 0);
      kSqrtU16[level](inU.data(), outU.data(), 65536, s);
      for (int i = 0; i < 65536; ++i) ASSERT_EQ(outU[i], ruleU16(inU[i], s)) << "level " << level << " x " << i << " s " << s;
    }
  }
}

// Squares, their neighbours, rounding ties, the saturation limits and
// random values.
std::vector<int32_t> structured32(int32_t s, std::mt19937_64& rng) {
  // At s = 0 the last two values straddle a rounding step: 32767 * 32768 has a root just under
  // 32767.5 and gives 32767, while one more rounds to 32768 and saturates. The list holds negative
  // values at every scale, which the caller's flag check needs.
  std::vector<int32_t> v = {0, 1, 2, 3, -1, -7, INT32_MIN, INT32_MAX, 1 << 30, (1 << 30) + 1,
                            32767 * 32767, 32767 * 32767 - 1, 32767 * 32768, 32767 * 32768 + 1};
  // Candidates are built in 128 bits and dropped here if they don't fit, so the generators below
  // need no range checks of their own.
  auto push = [&](i128 x) {
    if (x >= INT32_MIN && x <= INT32_MAX) v.push_back(static_cast<int32_t>(x));
  };
  for (int k = 0; k < 40; ++k) {
    // 46340 is the largest integer whose square fits in int32_t.
    const i128 r = static_cast<i128>(rng() % 46341);
    for (int d = -1; d <= 1; ++d) push(r * r + d);
    if (s >= 1 && s <= 16) {
      // With q = r >> s this is the square of (q + 1/2) * 2^s, so its scaled root is an exact
      // half. For s = 1 and r = 5, q is 2 and the tie is 25: 5 / 2 = 2.5 goes to the even 2, while
      // 26 gives 3. Below s = 1 an integer has no such tie, and above s = 16 even the smallest,
      // 2^(2s - 2), is too large for int32_t.
      const i128 tie = (2 * (r >> s) + 1) * (2 * (r >> s) + 1) << (2 * s - 2);
      for (int d = -1; d <= 1; ++d) push(tie + d);
    }
  }
  if (s < 0 && s > -16) {
    // The largest x for which x * 2^(-2s) still fits in int32_t, pushed together with its
    // successor. At s = -1 it is 536870911: four times that is 2147483644, and four times the next
    // value is 2^31. The bound on s keeps the shift at 30 or less.
    const int32_t limit = INT32_MAX >> (-2 * s);
    push(limit);
    push(i128{limit} + 1);
  }
  for (int k = 0; k < 200; ++k) v.push_back(static_cast<int32_t>(rng()));
  for (int k = 0; k < 200; ++k) v.push_back(static_cast<int32_t>(rng() % (1 << 20)));
  return v;
}

TEST(IntSqrt, ThirtyTwoBitValuesAtEveryScale) {
  std::mt19937_64 rng(61);
  for (int level : sweep::levelsOf(kSqrtI32)) {
    for (int32_t s : scales(-17, 18)) {
      // The generator runs on across scales and levels, so each pass draws new random values.
      const std::vector<int32_t> in = structured32(s, rng);
      std::vector<int16_t> out(in.size());
      EXPECT_NE(kSqrtI32[level](in.data(), out.data(), static_cast<int>(in.size()), s), 0);
      for (size_t i = 0; i < in.size(); ++i) ASSERT_EQ(out[i], ruleI16(in[i], s)) << "level " << level << " x " << in[i] << " s " << s;
    }
  }
}

// A negative element in the head, a block or the tail raises the flag; no
// negative element, no flag.
TEST(IntSqrt, NegativeFlagAtEveryPosition) {
  for (int level : sweep::levelsOf(kSqrtI16)) {
    for (int n = 1; n <= 17; ++n) {
      for (size_t off = 0; off < 16; off += 2) {
        sweep::Vec<int16_t> x16(n, off, vpkit::GuardSide::Back), d16(n, off, vpkit::GuardSide::Back);
        // Twice the 16-bit offset keeps the offset a multiple of sizeof(int32_t).
        sweep::Vec<int32_t> x32(n, 2 * off, vpkit::GuardSide::Back);
        sweep::Vec<int16_t> d32(n, off, vpkit::GuardSide::Back);
        // neg = -1 stands for the run without a negative element, so one comparison with neg >= 0
        // checks both the raised and the clear flag.
        for (int neg = -1; neg < n; ++neg) {
          std::vector<int16_t> v(n, 9);
          std::vector<int32_t> w(n, 9);
          if (neg >= 0) v[neg] = -3, w[neg] = -3;
          x16.set(v);
          x32.set(w);
          for (int32_t s : {0, 1, 4, -2, -5, -12}) {
            EXPECT_EQ(kSqrtI16[level](x16.data(), d16.data(), n, s) != 0, neg >= 0) << n << ' ' << off << ' ' << neg;
            EXPECT_EQ(kSqrtI32[level](x32.data(), d32.data(), n, s) != 0, neg >= 0) << n << ' ' << off << ' ' << neg;
            if (neg >= 0) {
              EXPECT_EQ(d16.get()[neg], 0);
              EXPECT_EQ(d32.get()[neg], 0);
            }
          }
        }
      }
    }
  }
}

// ---- complex kernels: models ----

float toFloat(int32_t v) { return _mm_cvtss_f32(_mm_cvtsi32_ss(_mm_setzero_ps(), v)); }
// These conversions round in the MXCSR mode in force, unlike a static_cast, which truncates. The
// models thus follow the mode a test has set. NaN and values outside int32_t come back as
// INT32_MIN, so the scaled models go through limit32 first.
int32_t toInt(float v) { return _mm_cvtss_si32(_mm_set_ss(v)); }
int32_t toInt(double v) { return _mm_cvtsd_si32(_mm_set_sd(v)); }
double hwSqrt(double x) { return _mm_cvtsd_f64(_mm_sqrt_sd(_mm_setzero_pd(), _mm_set_sd(x))); }
int16_t sat16(int64_t v) { return static_cast<int16_t>(v > 32767 ? 32767 : (v < -32768 ? -32768 : v)); }
// NaN fails the first comparison and is caught by v != v, giving -2147483648. It does arise: for a
// zero input at s = -1000 the scaled model multiplies 0 by infinity, and the result ends as -32768
// after sat16.
double limit32(double v) { return v > 2147483647.0 ? 2147483647.0 : (v < -2147483648.0 || v != v ? -2147483648.0 : v); }

// sqrt(v) rounded in the rounding mode in force (no root of an integer is
// a half).
int64_t rootInMode(int64_t v) {
  const int64_t f = static_cast<int64_t>(introot::isqrt(v));
  // Bits 13 and 14 of MXCSR hold the rounding mode: 0 nearest, 1 down, 2 up, 3 toward zero. A root
  // is not negative, so 1 and 3 both give the floor.
  switch ((_mm_getcsr() >> 13) & 3) {
    // (f + 1/2)^2 is f * f + f + 1/4, so for an integer v the root lies above the half exactly
    // when v > f * f + f. For f = 2, 6 stays at 2 and 7 goes to 3.
    case 0: return v > f * f + f ? f + 1 : f;
    case 2: return v > f * f ? f + 1 : f;
    default: return f;
  }
}

// The unscaled kernel: the exact roots, the magnitude rounded to nearest
// and the two components' roots rounded in the caller's mode.
void complexModel(int16_t a, int16_t b, int16_t* out) {
  const int64_t m64 = int64_t{a} * a + int64_t{b} * b;
  // Only a = b = -32768 gets here with 2^31, one more than INT32_MAX; the sum is cut to
  // 2147483647, whose rounded root is 46341.
  const int64_t m = m64 > INT32_MAX ? INT32_MAX : m64;
  const int64_t f = static_cast<int64_t>(introot::isqrt(m)), rounded = m > f * f + f ? f + 1 : f;
  auto ceilHalf = [](int64_t v) { return (v >> 1) + (v & 1); };
  // The components are sqrt((|z| + a) / 2) and sqrt((|z| - a) / 2), with the halves rounded up to
  // integers first. For (3, 4), rounded is 5, the halves are 4 and 1, and the result is (2, 1).
  // Since rounded >= |a|, neither argument is negative.
  const int64_t re = rootInMode(ceilHalf(rounded + a)), im = rootInMode(ceilHalf(rounded - a));
  out[0] = sat16(re);
  out[1] = sat16(b < 0 ? -im : im);
}

// Builds 2^(-2s - 1) straight from its exponent field, so that sqrt((m + a) * c) is sqrt((m + a) /
// 2) * 2^-s. At s = 0 the field 0x3FE gives 0.5, at s = 1 it gives 0.125. Extreme scales clamp to
// field 0, which is zero, or 0x7FF, which is infinity.
double halfScale(int32_t s) {
  int64_t field = 0x3FE - 2 * int64_t{s};
  field = field < 0 ? 0 : (field > 0x7FF ? 0x7FF : field);
  return std::bit_cast<double>(static_cast<uint64_t>(field) << 52);
}

void scaledModel(int16_t a, int16_t b, int32_t s, int16_t* out) {
  const double c = halfScale(s);
  // Each square is at most 2^30 and fits in int, but their sum can reach 2^31, so the addition is
  // unsigned.
  const double m = hwSqrt(static_cast<double>(uint32_t(a * a) + uint32_t(b * b)));
  out[0] = sat16(toInt(limit32(hwSqrt((m + a) * c))));
  // The sign of b is applied after the conversion, so a directed mode rounds the magnitude.
  // quotientModel negates before converting: rounding down, a root of 1.5 with b < 0 gives -1 here
  // and -2 there.
  const int64_t im = toInt(limit32(hwSqrt((m - a) * c)));
  out[1] = sat16(b < 0 ? -im : im);
}

void quotientModel(int16_t a, int16_t b, int32_t s, int16_t* out) {
  const double c = halfScale(s);
  const double m = hwSqrt(static_cast<double>(uint32_t(a * a) + uint32_t(b * b)));
  // t is the larger component. The product of the two is |b| * c, so the smaller comes from a
  // division, without the subtraction m - |a|. For (3, 4) at s = 0, t = sqrt(8 * 0.5) = 2 and u =
  // 4 * 0.5 / 2 = 1. A negative a swaps their places.
  const double t = hwSqrt((m + std::abs(a)) * c);
  // A zero t is replaced by c, so a zero input yields u = 0 for an ordinary scale. If c is itself
  // zero, as at s = 1000, u is 0 / 0 and limit32 turns the NaN into -2147483648.
  const double u = (std::abs(b) * c) / (t == 0.0 ? c : t);
  const double re = a < 0 ? u : t, im = a < 0 ? t : u;
  out[0] = sat16(toInt(limit32(re)));
  out[1] = sat16(toInt(limit32(b < 0 ? -im : im)));
}

int16_t randomPart(std::mt19937_64& rng) {
  // One draw in three comes from this list, because uniform 16-bit draws would rarely hit zero or
  // the type's limits.
  static const int16_t edges[] = {0, 1, -1, 4, -4, 32767, -32768};
  return rng() % 3 == 0 ? edges[rng() % 7] : static_cast<int16_t>(rng());
}

TEST(IntSqrt, ComplexKernelsMatchTheirModels) {
  std::mt19937_64 rng(62);
  std::vector<int16_t> in;
  for (int k = 0; k < 8000; ++k) in.push_back(randomPart(rng));
  for (int16_t a : {0, 1, -1, 3, -4, 32767, -32768})
    for (int16_t b : {0, 1, -1, 4, -4, 32767, -32768}) in.push_back(a), in.push_back(b);
  const int n = static_cast<int>(in.size() / 2);
  std::vector<int16_t> out(in.size());
  for (int level : sweep::levelsOf(kSqrtComplex)) {
    for (uint32_t mode : {0x1F80u, 0x3F80u, 0x5F80u, 0x7F80u}) {  // every rounding mode
      vpkit::MxcsrGuard keep;
      // Kernel and model must both run under this mode: toInt, hwSqrt and rootInMode read it, and
      // so does the double arithmetic of the scaled models.
      vpkit::writeMxcsr(mode);
      kSqrtComplex[level](in.data(), out.data(), n);
      for (int i = 0; i < n; ++i) {
        int16_t want[2];
        complexModel(in[2 * i], in[2 * i + 1], want);
        ASSERT_EQ(out[2 * i], want[0]) << in[2 * i] << ' ' << in[2 * i + 1];
        ASSERT_EQ(out[2 * i + 1], want[1]) << in[2 * i] << ' ' << in[2 * i + 1];
      }
      // Only the fixed scales from scales() reach the clamps in halfScale; at -1000 the field
      // would be 3022 and at 1000 it would be -978.
      for (int32_t s : scales(-33, 20)) {
        for (int q = 0; q < 2; ++q) {
          (q ? kSqrtComplexQuotient : kSqrtComplexScaled)[level](in.data(), out.data(), n, s);
          for (int i = 0; i < n; ++i) {
            int16_t want[2];
            (q ? quotientModel : scaledModel)(in[2 * i], in[2 * i + 1], s, want);
            ASSERT_EQ(out[2 * i], want[0]) << in[2 * i] << ' ' << in[2 * i + 1] << " s " << s << " q " << q;
            ASSERT_EQ(out[2 * i + 1], want[1]) << in[2 * i] << ' ' << in[2 * i + 1] << " s " << s << " q " << q;
          }
        }
      }
    }
  }
}

TEST(IntSqrt, ComplexExamples) {
  struct Case {
    int16_t a, b, re, im;
  };
  // Expected values are written out by hand, so they also hold the kernels to something other than
  // the models. At scale 0 all three kernels must agree on them.
  const Case roots[] = {{4, 0, 2, 0}, {-4, 0, 0, 2}, {3, 4, 2, 1}, {3, -4, 2, -1}, {0, 0, 0, 0}};
  for (int level : sweep::levelsOf(kSqrtComplex)) {
    SCOPED_TRACE(level);
    for (const Case& c : roots) {
      const int16_t x[2] = {c.a, c.b};
      int16_t y[2];
      kSqrtComplex[level](x, y, 1);
      EXPECT_EQ(y[0], c.re);
      EXPECT_EQ(y[1], c.im);
      for (auto* k : {kSqrtComplexScaled[level], kSqrtComplexQuotient[level]}) {
        k(x, y, 1, 0);
        EXPECT_EQ(y[0], c.re);
        EXPECT_EQ(y[1], c.im);
      }
    }
    // The one input whose sum of squares passes INT32_MAX; the signs alone are checked here.
    const int16_t corner[2] = {-32768, -32768};
    int16_t y[2];
    kSqrtComplex[level](corner, y, 1);
    EXPECT_GT(y[0], 0);
    EXPECT_LT(y[1], 0);
    // Paired by index with scaleOf. At s = -31 the root of 1 becomes 2^31, just outside int32_t,
    // and must still saturate to 32767; the last case does the same through the imaginary part.
    const Case scaled[] = {{16, 0, 2, 0}, {1, 0, 256, 0}, {32767, 0, 32767, 0}, {1, 0, 32767, 0}, {-1, 0, 0, 32767}};
    const int32_t scaleOf[] = {1, -8, -24, -31, -31};
    for (int k = 0; k < 5; ++k) {
      const int16_t x[2] = {scaled[k].a, scaled[k].b};
      for (auto* fn : {kSqrtComplexScaled[level], kSqrtComplexQuotient[level]}) {
        fn(x, y, 1, scaleOf[k]);
        EXPECT_EQ(y[0], scaled[k].re) << k;
        EXPECT_EQ(y[1], scaled[k].im) << k;
      }
    }
  }
}

// ---- layouts ----

template <class S, class D, class Fn, class Rule>
void sweepScaled(const vp::LevelTable<Fn>& table, std::vector<int32_t> pick, int per, size_t srcAlign, int nMax,
                 std::function<S(std::mt19937_64&)> gen, Rule rule, uint64_t seed) {
  sweep::Unary<S, D> u;
  u.per = per;
  u.nMax = nMax;
  u.srcAlign = srcAlign;
  u.dstAlign = 1;
  u.inPlace = sizeof(S) == sizeof(D);
  u.levels = sweep::levelsOf(table);
  // setup picks s for a round, and call and model read the same variable by reference. The lambdas
  // refer to locals, so u.run has to finish inside this function.
  int32_t s = 0;
  u.setup = [&](std::mt19937_64& rng) {
    s = pick[rng() % pick.size()];
    return "s " + std::to_string(s);
  };
  u.gen = gen;
  u.call = [&](int l, const S* x, D* d, int n) {
    // A kernel that returns void has no flag to convert, so the call yields 0, and the rules for
    // such kernels return 0 too.
    if constexpr (std::is_void_v<std::invoke_result_t<Fn, const S*, D*, int32_t, int32_t>>) {
      table[l](x, d, n, s);
      return 0;
    } else {
      return static_cast<int>(table[l](x, d, n, s));
    }
  };
  u.model = [&](int, const std::vector<S>& in, int, uintptr_t, uintptr_t, std::vector<D>& out) { return rule(in, s, out); };
  u.run(seed);
}

// Mostly non-negative values, so that calls with and without the flag occur.
template <class T>
T mostlyPositive(std::mt19937_64& rng) {
  const T v = static_cast<T>(rng());
  // About one value in sixteen stays negative. -(v + 1) maps -1 to 0 and the type's minimum to its
  // maximum, where a plain -v would overflow for int32_t.
  return rng() % 8 == 0 ? v : static_cast<T>(v < 0 ? -(v + 1) : v);
}

TEST(IntSqrt, EveryLayout) {
  sweepScaled<int16_t, int16_t>(kSqrtI16, {0, 1, 2, 8, 9, -1, -3, -8, -9, -15, -16}, 1, 1, 40, mostlyPositive<int16_t>,
                                [](const std::vector<int16_t>& in, int32_t s, std::vector<int16_t>& out) {
                                  int flag = 0;
                                  for (size_t i = 0; i < in.size(); ++i) out[i] = ruleI16(in[i], s), flag |= in[i] < 0;
                                  return flag;
                                }, 63);
  sweepScaled<uint16_t, uint16_t>(kSqrtU16, {0, 1, 5, 9, -1, -3, -7, -8, -12, -16}, 1, 1, 40,
                                  [](std::mt19937_64& rng) { return static_cast<uint16_t>(rng()); },
                                  [](const std::vector<uint16_t>& in, int32_t s, std::vector<uint16_t>& out) {
                                    for (size_t i = 0; i < in.size(); ++i) out[i] = ruleU16(in[i], s);
                                    return 0;
                                  }, 64);
  sweepScaled<int32_t, int16_t>(kSqrtI32, {0, 1, 16, 17, -1, -15, -16}, 1, 4, 40, mostlyPositive<int32_t>,
                                [](const std::vector<int32_t>& in, int32_t s, std::vector<int16_t>& out) {
                                  int flag = 0;
                                  for (size_t i = 0; i < in.size(); ++i) out[i] = ruleI16(in[i], s), flag |= in[i] < 0;
                                  return flag;
                                }, 65);
  sweepScaled<int16_t, int16_t>(kSqrtComplexScaled, {0, 3, -5, -20}, 2, 1, 12, randomPart,
                                [](const std::vector<int16_t>& in, int32_t s, std::vector<int16_t>& out) {
                                  for (size_t i = 0; i < in.size(); i += 2) scaledModel(in[i], in[i + 1], s, &out[i]);
                                  return 0;
                                }, 66);
  sweepScaled<int16_t, int16_t>(kSqrtComplexQuotient, {0, 3, -5, -20}, 2, 1, 12, randomPart,
                                [](const std::vector<int16_t>& in, int32_t s, std::vector<int16_t>& out) {
                                  for (size_t i = 0; i < in.size(); i += 2) quotientModel(in[i], in[i + 1], s, &out[i]);
                                  return 0;
                                }, 67);

  // This kernel takes no scale, so it is set up directly instead of through sweepScaled.
  sweep::Unary<int16_t, int16_t> c;
  c.per = 2;
  c.nMax = 14;
  c.srcAlign = c.dstAlign = 1;
  c.levels = sweep::levelsOf(kSqrtComplex);
  c.gen = randomPart;
  c.call = [](int l, const int16_t* x, int16_t* d, int n) { return kSqrtComplex[l](x, d, n), 0; };
  c.model = [](int, const std::vector<int16_t>& in, int, uintptr_t, uintptr_t, std::vector<int16_t>& out) {
    for (size_t i = 0; i < in.size(); i += 2) complexModel(in[i], in[i + 1], &out[i]);
    return 0;
  };
  c.run(68);

  std::mt19937_64 rng(69);
  std::vector<uint8_t> table(256);
  // Random entries, not roots, so the kernel must really look up the table it is handed.
  for (uint8_t& t : table) t = static_cast<uint8_t>(rng());
  sweep::Unary<uint8_t, uint8_t> t;
  t.nMax = 20;
  t.srcAlign = t.dstAlign = 1;
  t.levels = sweep::levelsOf(kSqrtU8);
  t.gen = [](std::mt19937_64& r) { return static_cast<uint8_t>(r()); };
  t.call = [&](int l, const uint8_t* x, uint8_t* d, int n) { return kSqrtU8[l](x, d, n, table.data()), 0; };
  t.model = [&](int, const std::vector<uint8_t>& in, int, uintptr_t, uintptr_t, std::vector<uint8_t>& out) {
    for (size_t i = 0; i < in.size(); ++i) out[i] = table[in[i]];
    return 0;
  };
  t.run(70);
}

// ---- independence of the estimate (run by hand) ----
//
// The kernels take their roots from the processor's reciprocal-root
// estimate, whose last bits differ between makers. These replay every root
// a kernel can take with the estimate at both ends of its bound (relative
// error 1.5 * 2^-12) and at the float nearest the true value (the refined
// root is largest there), and check that the truncated root r leaves the
// integer test the exact result: r is the rounded result R or R - 1 (or at
// the cap, when R lies beyond it). Exhaustive; a minute or so.

float estimateAt(float v, int end) {
  // end selects the low limit (-1), the nearest float (0) or the high limit (1) of the estimate.
  // Rounding target to float can step past the bound, and nextafter then moves it back by one
  // float.
  const double y = 1.0 / std::sqrt(static_cast<double>(v)), bound = 1.5 * 0x1p-12;
  if (end == 0) return static_cast<float>(y);
  const double target = y * (1.0 + end * bound);
  float f = static_cast<float>(target);
  // Inside the bound.
  if (end < 0 && f < target) f = std::nextafter(f, 1e30f);
  if (end > 0 && f > target) f = std::nextafter(f, 0.0f);
  return f;
}
// The kernels' three roots of v from the estimate y, in the same operations.
[[gnu::noinline]] float plainAt(float v, float y) { return v * y; }
// One Newton step when k is 0.5: for v = 4 and y = 0.5, p is 2 and the result is 1 * (3 - 1) = 2.
// An estimate off by a relative e leaves an error near -1.5 * e^2, about 2e-7 at the bound, so a
// miss on either side lowers the root.
[[gnu::noinline]] float refinedAt(float v, float k, float y) {
  const float p = v * y;
  return (p * k) * (3.0f - y * p);
}
// The same step with the bracket's sign flipped, so k must be negative. A caller can also fold a
// power of two into k to scale the root.
[[gnu::noinline]] float refinedNegAt(float v, float k, float y) {
  const float p = v * y;
  return (p * k) * ((y * p) - 3.0f);
}
int64_t truncOf(float t) { return _mm_cvttss_si32(_mm_set_ss(t)); }
// If a root is off by less than 1/2, truncating it gives R or R - 1, and one integer comparison
// can settle which.
bool leavesExact(int64_t r, i128 R, int64_t cap) { return R > cap ? r >= cap - 1 : (r == R || r == R - 1); }

TEST(IntSqrt, DISABLED_SixteenBitResultsDoNotDependOnTheEstimate) {
  const float bias = std::bit_cast<float>(0x04000000u);
  for (int end : {-1, 0, 1}) {
    for (int64_t s = -15; s <= 8; ++s) {
      const int64_t k = -s;
      for (int64_t x = 1; x < 65536; ++x) {
        const i128 R = rootRound(x, s);
        auto y = [&](float v) { return estimateAt(v, end); };
        if (x < 32768) {  // signed 16-bit (zero blocks take the exact root)
          int64_t r;
          if (s == 0 || s == 1) {
            const float v = toFloat(static_cast<int32_t>(x));
            r = truncOf(plainAt(v, y(v))) >> s;
          } else if (s > 1) {
            // The float with exponent field 127 - 2s is 2^(-2s), so the scaling happens before the
            // root. For x = 400 and s = 2, v is 400 / 16 = 25 and the root 5.
            const float v = toFloat(static_cast<int32_t>(x)) * std::bit_cast<float>(static_cast<uint32_t>(127 - 2 * s) << 23);
            r = truncOf(plainAt(v, y(v)));
          } else {
            // Beyond k = 8 the shift could overflow int32_t, so x is capped first. At k = 9 the
            // cap is 8191, and 8191 << 18 has a root near 46338, still above 32767, so the
            // saturated result is unchanged.
            const int64_t limit = k <= 8 ? x : std::min<int64_t>(x, (int64_t{1} << (31 - 2 * k)) - 1);
            const float v = toFloat(static_cast<int32_t>(limit << (2 * k)));
            // The plain product is enough up to k = 2, where roots stay near 724 and the bound
            // allows an error of about 0.27. At k = 3 they near 1448 and the error could pass 1/2,
            // hence the refined root.
            r = k <= 2 ? truncOf(plainAt(v, y(v))) : std::min<int64_t>(truncOf(refinedNegAt(v, -0.5f, y(v))), 32767);
          }
          ASSERT_TRUE(leavesExact(r, R, 32767)) << "i16 x " << x << " s " << s << " end " << end << " r " << r;
        }
        int64_t r;  // unsigned 16-bit
        if (s >= 0) {
          const float v = toFloat(static_cast<int32_t>(x)) + bias;
          // The true root of a 16-bit value is below 256, but a high estimate can lift sqrt(65535)
          // to about 256.09, hence the cap at 255 before the shift.
          r = s == 0 ? truncOf(plainAt(v, y(v))) : std::min<int64_t>(truncOf(plainAt(v, y(v))), 255) >> s;
        } else if (k <= 7) {
          const float v = toFloat(static_cast<int32_t>(x << (2 * k))) + bias;
          r = truncOf(k <= 2 ? plainAt(v, y(v)) : refinedNegAt(v, -0.5f, y(v)));
        } else {
          const float v = toFloat(static_cast<int32_t>(x)) + bias;
          // From k = 8 on, x << (2k) no longer fits in int32_t for large x, so 2^k goes into the
          // factor of the refinement step and the cap is applied while still in float.
          r = truncOf(std::min(refinedNegAt(v, -0.5f * static_cast<float>(1 << k), y(v)), 65535.0f));
        }
        ASSERT_TRUE(leavesExact(r, R, 65535)) << "u16 x " << x << " s " << s << " end " << end << " r " << r;
      }
    }
  }
}

// The 32-bit kernel at s = 0 and the complex kernel's magnitude take the
// same refined root of float(x), x < 2^31; the kernel's other scales take
// the root of the same values (s < 0) or the same root times 2^-s (s > 0,
// an exact power of two), so a largest error below 1/2 here covers them.
// The complex kernel's component roots (of values below 2^16) are checked
// in every rounding mode with the kernel's nudge.
TEST(IntSqrt, DISABLED_ThirtyTwoBitAndComplexResultsDoNotDependOnTheEstimate) {
  double worst = 0.0;
  for (int end : {-1, 0, 1}) {
    // The counter is 64-bit because the loop includes INT32_MAX.
    for (int64_t x = 1; x <= INT32_MAX; ++x) {
      const float v = toFloat(static_cast<int32_t>(x));
      const float t = refinedAt(v, 0.5f, estimateAt(v, end));
      const double err = std::fabs(static_cast<double>(t) - std::sqrt(static_cast<double>(x)));
      if (err > worst) worst = err;
      if (err >= 0.5) FAIL() << "x " << x << " end " << end << " t " << t;
    }
  }
  std::printf("largest error of the 32-bit refined root: %.6g\n", worst);
  for (uint32_t mode : {0x1F80u, 0x3F80u, 0x5F80u, 0x7F80u}) {
    vpkit::MxcsrGuard keep;
    vpkit::writeMxcsr(mode);
    // In a directed mode a root of a perfect square that is off by one float would round to the
    // wrong integer, so it is pushed slightly against the rounding direction. For roots below 256
    // the push is under 0.00025, while the nearest non-square root is about 0.00196 from an
    // integer, so no other result changes.
    const float nudge = (mode >> 13 & 3) == 0 ? 1.0f : ((mode >> 13 & 3) == 2 ? 1.0f - 0x1p-20f : 1.0f + 0x1p-20f);
    for (int end : {-1, 0, 1}) {
      for (int32_t x = 1; x < 65536; ++x) {
        const float v = toFloat(x);
        const int64_t got = toInt(refinedAt(v, 0.5f, estimateAt(v, end)) * nudge);
        ASSERT_EQ(got, rootInMode(x)) << "x " << x << " mode " << std::hex << mode << " end " << end;
      }
    }
  }
}

}  // namespace
