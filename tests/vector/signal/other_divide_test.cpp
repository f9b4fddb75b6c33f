// Division of float and complex vectors. The float kernels' results depend
// on which elements share a block (refined start or exact division), so each
// level is compared with a scalar model of its grouping built on the same
// reciprocal start, which is defined the same on every processor.
// Complex doubles divide exactly; the models pin the shared divisions.
#include <gtest/gtest.h>
#include <immintrin.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <vector>

#include "vector/kit/start_table.h"
#include "vector/signal/arith_support.h"
#include "vector/signal/kernel_sweep.h"
#include "vector/signal/other_types.h"

namespace {

using arithtest::bits;
using arithtest::dbl;
using arithtest::flt;

constexpr auto kDivF32 = VP_LEVEL_TABLE(0, 1, vpDivF32Kernel);
constexpr auto kDivComplexF32 = VP_LEVEL_TABLE(0, 4, vpDivComplexF32Kernel);
constexpr auto kDivComplexF64 = VP_LEVEL_TABLE(0, 4, vpDivComplexF64Kernel);

// The plain start (level 1's floats) and the one-step start (level 0's
// floats, complex floats below level 4).
float rcp(float x) { return starttest::plainStarts().recip(x); }
float rcpLinear(float x) { return starttest::plainStarts().recipLinear(x); }

// ---- float division models ----

bool finiteF(float v) { return (bits(v) & 0x7F800000u) != 0x7F800000u; }
bool tinyF(float x) { return (bits(x) & 0x7FFFFFFFu) < 0x00800000u; }

// A quotient of the steps settled: an infinite one of finite operands, or a
// NaN of operands that carry none, is the IEEE quotient (flagged where that
// is not finite though the operands are); a zero of a nonzero dividend is
// the IEEE quotient where that is a normal float.
float settle(float x, float d, float q, int& flag) {
  const bool finiteOperands = finiteF(x) && finiteF(d);
  if (q == 0.0f) {
    if (d == 0.0f) return q;
    const float e = d / x;
    return finiteOperands && !tinyF(e) ? e : q;
  }
  if (finiteF(q)) return q;
  if (!(finiteOperands || (q != q && x == x && d == d))) return q;
  const float e = d / x;
  if (finiteOperands && !finiteF(e)) flag = 1;
  return e;
}

// Level 1's lane rule for a block holding a zero or subnormal divisor.
float laneRule1(float x, float d) {
  if (x != 0.0f && x == x) return d / x;
  if (x != x || d == 0.0f || d != d) return flt(0x7FC00000u);
  return flt(d > 0.0f ? 0x7F800000u : 0xFF800000u);
}

// Refine the estimate, then multiply by the dividend.
float estimate1(float x, float d) {
  const float r = rcp(x);
  const float xr = r == 0.0f ? 0.0f : x;
  const float e = 1.0f - xr * r;
  const float r2 = r + ((e * r) + r) * e;
  return d * r2;
}

// Blocks of `lanes` values (partial blocks filled with 1.0 / 1.0): all by
// the lane rule when one divisor is zero, else by the estimate.
bool commonF(float x) {
  const uint32_t m = bits(x) & 0x7FFFFFFFu;
  return m >= 0x1F800000u && m < 0x5F800000u;
}

// A turn of eight whose divisors all lie in the starts' common range keeps
// the steps' quotients and raises no flag for an overflow.
int block1(const float* x, const float* d, float* q, int count) {
  bool zero = false, common = count == 8;
  int flag = 0;
  for (int k = 0; k < count; ++k) zero |= tinyF(x[k]), common &= commonF(x[k]);
  for (int k = 0; k < count; ++k)
    q[k] = zero ? laneRule1(x[k], d[k]) : settle(x[k], d[k], estimate1(x[k], d[k]), flag);
  return zero || (flag && !common);
}

int divF32Level1(const float* a, const float* b, float* q, int n, sweep::Addrs at) {
  int flag = 0, i = 0;
  auto part = [&](int count) { flag |= block1(a + i, b + i, q + i, count), i += count; };
  if ((at.a | at.b | at.d) & 3) {
    while (n - i >= 4) part(4);
  } else {
    if (at.d & 4) part(1);
    if (i < n && ((at.d + 4 * i) & 8) && n - i >= 2) part(2);
    if (i < n && ((at.d + 4 * i) & 15) == 0) {
      for (; n - i >= 8;) part(8);
      if (n - i >= 4) part(4);
    }
  }
  if (i < n && n - i >= 2) part(2);
  if (i < n) part(1);
  return flag;
}

// A subnormal divisor raises the flag as a zero one does, and so does a
// quotient of finite operands past the finite floats.
float laneRule0(float x, float d, int& flag) {
  if (x == 0.0f) {
    flag = 1;
    if (d == 0.0f || d != d) return flt(0x7FBFFFFFu);
    return flt((bits(d) & 0x80000000u) | 0x7F800000u);
  }
  const float q = d / x;
  if (tinyF(x) || (finiteF(x) && finiteF(d) && !finiteF(q))) flag = 1;
  return q;
}

float estimate0(float x, float d) {
  const float r = rcpLinear(x);
  const float xr = r == 0.0f ? 0.0f : x;
  const float e = xr * r - 1.0f;
  const float r2 = ((e * r) - r) * e + r;
  return r2 * d;
}

// Head to the 16-byte boundary exactly, turns of sixteen by the estimate
// when every divisor lies above the smallest normal, the rest exactly.
int divF32Level0(const float* a, const float* b, float* q, int n, uintptr_t dst) {
  int flag = 0, i = 0;
  for (; i < n && ((dst + 4 * i) & 12); ++i) q[i] = laneRule0(a[i], b[i], flag);
  for (; n - i >= 16; i += 16) {
    bool fast = true, common = true;
    for (int k = 0; k < 16; ++k) fast &= (bits(a[i + k]) & 0x7FFFFFFFu) > 0x00800000u, common &= commonF(a[i + k]);
    // A turn whose divisors all lie in the common range raises no flag for
    // an overflow.
    int turnFlag = 0;
    for (int k = 0; k < 16; ++k)
      q[i + k] = fast ? settle(a[i + k], b[i + k], estimate0(a[i + k], b[i + k]), turnFlag)
                      : laneRule0(a[i + k], b[i + k], turnFlag);
    if (!common) flag |= turnFlag;
  }
  for (; i < n; ++i) q[i] = laneRule0(a[i], b[i], flag);
  return flag;
}

// ---- complex float models ----

struct Terms {
  float m, re, im;
};
Terms terms(const float* a, const float* b) {
  return {a[0] * a[0] + a[1] * a[1], a[0] * b[0] + b[1] * a[1], a[0] * b[1] - a[1] * b[0]};
}

// A complex quotient settled: a divisor of finite parts whose squared
// magnitude is outside the starts' common range and subnormal, above 2^126
// or infinite, or gives a quotient not finite though the parts are, is
// formed again in double precision (flagged where it is not finite); a
// squared magnitude equal to zero keeps the zero-divisor rule.
void settleComplex(const float* a, const float* b, float* q, int& flag) {
  if (!(finiteF(a[0]) && finiteF(a[1]) && finiteF(b[0]) && finiteF(b[1]))) return;
  const float m = a[0] * a[0] + a[1] * a[1];
  if (m == 0.0f) return;
  const uint32_t mm = bits(m) & 0x7FFFFFFFu;
  if (mm >= 0x1F800000u && mm < 0x5F800000u) return;  // the starts' common range keeps the formula
  if (mm >= 0x00800000u && mm <= 0x7E800000u && finiteF(q[0]) && finiteF(q[1])) return;
  const double pr = a[0], pi = a[1], ur = b[0], ui = b[1], md = pr * pr + pi * pi;
  q[0] = static_cast<float>((pr * ur + pi * ui) / md);
  q[1] = static_cast<float>((pr * ui - pi * ur) / md);
  if (!finiteF(q[0]) || !finiteF(q[1])) flag = 1;
}

// Levels 1-4: every element on its own (the zero branch of a block changes
// only its zero lanes). Levels 1-3 refine the one-step start once; level 4
// takes the correctly rounded reciprocal as it is.
int divComplexF32Upper(int level, const float* a, const float* b, float* q, int n) {
  int flag = 0;
  const bool rounded = level >= 4;
  const auto rec = rounded ? starttest::roundedStarts(level).recip : starttest::plainStarts().recipLinear;
  for (int k = 0; k < n; ++k) {
    const Terms t = terms(a + 2 * k, b + 2 * k);
    const float m = t.m == 0.0f ? 2.0f : t.m, r = rec(m);
    float w = rounded ? r : (2.0f - m * r) * r;
    if (t.m == 0.0f) {
      flag = 1;
      w = w + flt(0x7FC00000u);
    }
    q[2 * k] = t.re * w;
    q[2 * k + 1] = t.im * w;
    settleComplex(a + 2 * k, b + 2 * k, q + 2 * k, flag);
  }
  return flag;
}

int divComplexF32Level0(const float* a, const float* b, float* q, int n, uintptr_t dst) {
  int flag = 0, i = 0;
  auto one = [&](int k) {
    const Terms t = terms(a + 2 * k, b + 2 * k);
    if (t.m == 0.0f || t.m != t.m) {
      flag = 1;
      q[2 * k] = q[2 * k + 1] = flt(0x7FBFFFFFu);
      return;
    }
    const float w = 1.0f / t.m;
    q[2 * k] = t.re * w;
    q[2 * k + 1] = t.im * w;
    settleComplex(a + 2 * k, b + 2 * k, q + 2 * k, flag);
  };
  auto exact = [&](int k) {
    const Terms t = terms(a + 2 * k, b + 2 * k);
    if (t.m == 0.0f) flag = 1;
    const float w = 1.0f / (t.m == 0.0f ? flt(0x7FBFFFFFu) : t.m);
    q[2 * k] = t.re * w;
    q[2 * k + 1] = t.im * w;
    settleComplex(a + 2 * k, b + 2 * k, q + 2 * k, flag);
  };
  if (dst & 8) one(i++);
  for (; n - i >= 8; i += 8) {
    bool fast = true;
    for (int k = 0; k < 8; ++k) fast &= static_cast<int32_t>(bits(terms(a + 2 * (i + k), b).m)) >= 0x00800000;
    for (int k = 0; k < 8; ++k) {
      if (!fast) {
        exact(i + k);
        continue;
      }
      const Terms t = terms(a + 2 * (i + k), b + 2 * (i + k));
      const float r = rcpLinear(t.m);
      const float w = (t.m * r - 2.0f) * -r;
      q[2 * (i + k)] = t.re * w;
      q[2 * (i + k) + 1] = t.im * w;
      settleComplex(a + 2 * (i + k), b + 2 * (i + k), q + 2 * (i + k), flag);
    }
  }
  for (; n - i >= 2; ++i) exact(i);
  if (i < n) one(i);
  return flag;
}

// ---- complex double models ----

struct TermsD {
  double m, re, im;
};
TermsD terms(const double* a, const double* b) {
  return {a[0] * a[0] + a[1] * a[1], a[0] * b[0] + a[1] * b[1], a[0] * b[1] - a[1] * b[0]};
}
bool normalFinite(double p) {
  const int e = static_cast<int>(bits(p) >> 52) & 0x7FF;
  return e != 0 && e != 0x7FF;
}

// A divisor of finite parts whose squared magnitude is subnormal: formed
// again with both operands scaled by powers of two, the result scaled back
// once (flagged where it is not finite). A zero squared magnitude keeps its
// rule, a normal or infinite one the formula.
void settleComplexD(const double* a, const double* b, double* q, int& flag) {
  for (double v : {a[0], a[1], b[0], b[1]})
    if (!std::isfinite(v)) return;
  const double m = a[0] * a[0] + a[1] * a[1];
  if (m == 0.0 || m >= 0x1p-1022) return;
  int ea = 0, eb = 0;
  std::frexp(std::max(std::fabs(a[0]), std::fabs(a[1])), &ea);
  std::frexp(std::max(std::fabs(b[0]), std::fabs(b[1])), &eb);
  const double p = std::ldexp(a[0], -ea), r = std::ldexp(a[1], -ea);
  const double u = std::ldexp(b[0], -eb), v = std::ldexp(b[1], -eb), ms = p * p + r * r;
  q[0] = std::ldexp((p * u + r * v) / ms, eb - ea);
  q[1] = std::ldexp((p * v - r * u) / ms, eb - ea);
  if (!std::isfinite(q[0]) || !std::isfinite(q[1])) flag = 1;
}

int divComplexF64Model(int level, const double* a, const double* b, double* q, int n) {
  const uint64_t nan = level == 0 ? 0xFFF8000000000000ull : 0x7FF8000000000000ull;
  int flag = 0, i = 0;
  auto put = [&](int k, double r) {
    const TermsD t = terms(a + 2 * k, b + 2 * k);
    q[2 * k] = t.re * r;
    q[2 * k + 1] = t.im * r;
  };
  auto alone = [&](int k) {
    const double m = terms(a + 2 * k, b + 2 * k).m;
    if (m == 0.0 || m != m) {
      if (m == 0.0) flag = 1;
      q[2 * k] = q[2 * k + 1] = dbl(nan);
    } else {
      put(k, 1.0 / m);
    }
  };
  const int group = level == 0 ? 4 : 2;
  for (; n - i >= group; i += group) {
    double m[4];
    for (int k = 0; k < group; ++k) m[k] = terms(a + 2 * (i + k), b).m;
    bool shared = true;
    // A subnormal squared magnitude never shares.
    for (int k = 0; k < group; k += 2) shared &= normalFinite(m[k] * m[k + 1]) && std::min(m[k], m[k + 1]) >= 0x1p-1022;
    if (shared) {
      for (int k = 0; k < group; k += 2) {
        const double t = 1.0 / (m[k] * m[k + 1]);
        put(i + k, m[k + 1] * t);
        put(i + k + 1, m[k] * t);
      }
    } else if (level == 0) {
      for (int k = 0; k < 4; ++k) alone(i + k);
    } else {
      // Both divided at once, a zero magnitude replaced by the NaN first.
      for (int k = 0; k < 2; ++k) {
        if (m[k] == 0.0) flag = 1;
        put(i + k, 1.0 / (m[k] == 0.0 ? dbl(nan) : m[k]));
      }
    }
  }
  for (; i < n; ++i) alone(i);
  for (int k = 0; k < n; ++k) settleComplexD(a + 2 * k, b + 2 * k, q + 2 * k, flag);
  return flag;
}

// ---- generators ----

float randomDivisorF32(std::mt19937_64& rng) {
  switch (rng() % 12) {
    case 0: return rng() % 2 ? 0.0f : -0.0f;
    case 1: return flt(0x00000001u + static_cast<uint32_t>(rng() % 0x7FFFFF));  // subnormal
    case 2: return flt(0x00800000u);                                             // 2^-126
    case 3: return rng() % 2 ? 0x1p127f : -0x1.8p126f;                           // estimate 0
    default: return arithtest::randomFloat(rng);
  }
}

// Complex values: whole elements of one kind (both parts zero, tiny, huge,
// infinite or NaN parts, or ordinary).
template <class T>
struct ComplexGen {
  int kind = 0;
  bool second = false;
  T operator()(std::mt19937_64& rng) {
    if (!second) kind = static_cast<int>(rng() % 10);
    second = !second;
    switch (kind) {
      case 0: return rng() % 2 ? T(0) : -T(0);
      case 1: return sizeof(T) == 4 ? T(1e-30) : T(1e-200);
      case 2: return sizeof(T) == 4 ? T(3e19) : T(1e200);
      case 3: return sizeof(T) == 4 ? T(1e-20) : T(1e-160);
      case 4: {
        if constexpr (sizeof(T) == 4) return arithtest::randomFloat(rng);
        else return arithtest::randomDouble(rng);
      }
      default: {
        std::uniform_real_distribution<T> u(-4, 4);
        return u(rng);
      }
    }
  }
};

// ---- sweeps ----

// Divisors above the smallest normal only (huge ones whose start is zero
// among them): level 0's turns of sixteen then take the estimate, which the
// mixed divisors above rarely let them do.
float normalDivisorF32(std::mt19937_64& rng) {
  if (rng() % 8 == 0) return rng() % 2 ? 0x1p127f : -0x1.8p126f;
  const float x = arithtest::randomFloat(rng, false);
  return x == 0.0f ? 1.0f : x;
}

TEST(OtherDivide, FloatsAtEveryLevelAndLayout) {
  for (auto gen : {randomDivisorF32, normalDivisorF32}) {
    sweep::Binary<float> s;
    s.nMax = 50;
    s.align = 2;  // misaligned floats take the unaligned blocks of level 1
    s.levels = sweep::levelsOf(kDivF32);
    s.genA = gen;
    s.genB = [](std::mt19937_64& rng) { return arithtest::randomFloat(rng); };
    s.call = [](int l, const float* a, const float* b, float* d, int n) { return kDivF32[l](a, b, d, n); };
    s.model = [](int level, const std::vector<float>& a, const std::vector<float>& b, int n, sweep::Addrs at,
                 std::vector<float>& q) {
      return level == 0 ? divF32Level0(a.data(), b.data(), q.data(), n, at.d)
                        : divF32Level1(a.data(), b.data(), q.data(), n, at);
    };
    s.run(21);
  }
}

TEST(OtherDivide, ComplexFloatsAtEveryLevelAndLayout) {
  sweep::Binary<float> s;
  s.per = 2;
  s.nMax = 24;
  s.levels = sweep::levelsOf(kDivComplexF32);
  s.genA = ComplexGen<float>{};
  s.genB = ComplexGen<float>{};
  s.call = [](int l, const float* a, const float* b, float* d, int n) { return kDivComplexF32[l](a, b, d, n); };
  s.model = [](int level, const std::vector<float>& a, const std::vector<float>& b, int n, sweep::Addrs at,
               std::vector<float>& q) {
    return level == 0 ? divComplexF32Level0(a.data(), b.data(), q.data(), n, at.d)
                      : divComplexF32Upper(level, a.data(), b.data(), q.data(), n);
  };
  s.run(22);
}

TEST(OtherDivide, ComplexDoublesAtEveryLevelAndLayout) {
  sweep::Binary<double> s;
  s.per = 2;
  s.nMax = 12;
  s.levels = sweep::levelsOf(kDivComplexF64);
  s.genA = ComplexGen<double>{};
  s.genB = ComplexGen<double>{};
  s.call = [](int l, const double* a, const double* b, double* d, int n) { return kDivComplexF64[l](a, b, d, n); };
  s.model = [](int level, const std::vector<double>& a, const std::vector<double>& b, int n, sweep::Addrs,
               std::vector<double>& q) { return divComplexF64Model(level, a.data(), b.data(), q.data(), n); };
  s.run(23);
}

// ---- worked examples ----

TEST(OtherDivide, FloatZeroDivisorsAndNaNPatterns) {
  for (int level : sweep::levelsOf(kDivF32)) {
    SCOPED_TRACE(level);
    const uint32_t nan = level == 0 ? 0x7FBFFFFFu : 0x7FC00000u;
    // One element, then the same inside a block of eight.
    for (int n : {1, 8, 16}) {
      std::vector<float> a(n, 2.0f), b(n, 3.0f), q(n);
      a[0] = -0.0f;
      b[0] = -5.0f;
      EXPECT_NE(kDivF32[level](a.data(), b.data(), q.data(), n), 0);
      EXPECT_EQ(q[0], -INFINITY);
      b[0] = 0.0f;
      kDivF32[level](a.data(), b.data(), q.data(), n);
      EXPECT_EQ(bits(q[0]), nan);
      b[0] = NAN;
      kDivF32[level](a.data(), b.data(), q.data(), n);
      EXPECT_EQ(bits(q[0]), nan);
      // A NaN divisor alone does not raise the flag.
      a[0] = NAN;
      b[0] = 1.0f;
      EXPECT_EQ(kDivF32[level](a.data(), b.data(), q.data(), n), 0);
      EXPECT_TRUE(std::isnan(q[0]));
      // b / +-infinity: a zero with the product of the signs.
      a[0] = -INFINITY;
      b[0] = 3.0f;
      kDivF32[level](a.data(), b.data(), q.data(), n);
      EXPECT_EQ(bits(q[0]), 0x80000000u);
    }
  }
}

// At level 0 fewer than sixteen elements are divided exactly throughout.
TEST(OtherDivide, BaselineShortFloatVectorsAreExact) {
  std::mt19937_64 rng(24);
  alignas(16) float a[15], b[15], q[15];
  for (int k = 0; k < 15; ++k) a[k] = arithtest::randomFloat(rng, false) + 8.0f, b[k] = arithtest::randomFloat(rng, false);
  kDivF32[0](a, b, q, 15);
  for (int k = 0; k < 15; ++k) EXPECT_EQ(bits(q[k]), bits(b[k] / a[k])) << k;
}

TEST(OtherDivide, ComplexFloatZeroDivisors) {
  for (int level : sweep::levelsOf(kDivComplexF32)) {
    SCOPED_TRACE(level);
    for (int n : {1, 4, 8}) {
      std::vector<float> a(2 * n, 1.0f), b(2 * n, 2.0f), q(2 * n);
      a[0] = a[1] = 0.0f;
      EXPECT_NE(kDivComplexF32[level](a.data(), b.data(), q.data(), n), 0);
      EXPECT_TRUE(std::isnan(q[0]) && std::isnan(q[1]));
      if (level == 0 && n == 1) {
        EXPECT_EQ(bits(q[0]), 0x7FBFFFFFu);
      }
      if (n > 1) {
        EXPECT_NEAR(q[2], 2.0f, 1e-6f);  // (2 + 2i) / (1 + i) = 2
      }
      // A squared magnitude that underflows counts as zero.
      a[0] = 1e-30f;
      a[1] = 0.0f;
      EXPECT_NE(kDivComplexF32[level](a.data(), b.data(), q.data(), n), 0);
      EXPECT_TRUE(std::isnan(q[0]));
    }
  }
}

TEST(OtherDivide, ComplexDoubleExamples) {
  for (int level : sweep::levelsOf(kDivComplexF64)) {
    SCOPED_TRACE(level);
    const uint64_t nan = level == 0 ? 0xFFF8000000000000ull : 0x7FF8000000000000ull;
    for (int n : {1, 2, 3, 4, 5, 7}) {
      std::vector<double> a(2 * n), b(2 * n), q(2 * n);
      for (int k = 0; k < n; ++k) b[2 * k] = 1.5 + k, b[2 * k + 1] = -2.25 * k;
      auto run = [&](double p, double r) {
        for (int k = 0; k < n; ++k) a[2 * k] = p, a[2 * k + 1] = r;
        return kDivComplexF64[level](a.data(), b.data(), q.data(), n);
      };
      EXPECT_EQ(run(1.0, 0.0), 0);
      EXPECT_EQ(q, b);
      run(0.0, 1.0);
      for (int k = 0; k < n; ++k) {
        EXPECT_EQ(q[2 * k], b[2 * k + 1]);
        EXPECT_EQ(q[2 * k + 1], -b[2 * k]);
      }
      run(2.0, 0.0);
      for (int k = 0; k < 2 * n; ++k) EXPECT_EQ(q[k], b[k] / 2);
      EXPECT_NE(run(0.0, 0.0), 0);
      for (int k = 0; k < 2 * n; ++k) EXPECT_EQ(bits(q[k]), nan);
      EXPECT_NE(run(1e-200, 0.0), 0);
      EXPECT_TRUE(std::isnan(q[0]));
      // An infinite or NaN part: NaN, no flag.
      EXPECT_EQ(run(INFINITY, 1.0), 0);
      EXPECT_TRUE(std::isnan(q[0]) && std::isnan(q[1]));
      EXPECT_EQ(run(NAN, 1.0), 0);
      EXPECT_TRUE(std::isnan(q[0]));
    }
    // 1 + i dividing 2 gives exactly 1 - i, alone and in a pair.
    const double a2[4] = {1, 1, 1, 1}, b2[4] = {2, 0, 2, 0};
    double q2[4];
    kDivComplexF64[level](a2, b2, q2, 2);
    EXPECT_EQ(q2[0], 1.0);
    EXPECT_EQ(q2[1], -1.0);
    kDivComplexF64[level](a2, b2, q2, 1);
    EXPECT_EQ(q2[1], -1.0);
    // A quotient of finite operands that overflows: its true value, an
    // infinite real part and an imaginary part of exactly 0 (the unscaled
    // formula's 0 times an infinite reciprocal would be NaN), with the flag.
    const double a3[2] = {1e-160, 1e-160}, b3[2] = {1e200, 1e200};
    double q3[2];
    EXPECT_NE(kDivComplexF64[level](a3, b3, q3, 1), 0);
    EXPECT_EQ(q3[0], INFINITY);
    EXPECT_EQ(q3[1], 0.0);
  }
}

// A partner whose squared magnitude overflows leaves the other quotient as
// it would be alone; its own quotient is (0, 0) for the dividend (1, 0).
TEST(OtherDivide, ComplexDoubleOverflowingPartner) {
  for (int level : sweep::levelsOf(kDivComplexF64)) {
    SCOPED_TRACE(level);
    const double a[8] = {1e200, 0, 3, 7, 1e200, 0, 3, 7}, b[8] = {1, 0, 5, -11, 1, 0, 5, -11};
    double q[8], alone[2];
    kDivComplexF64[level](a, b, q, 4);
    kDivComplexF64[level](a + 2, b + 2, alone, 1);
    EXPECT_EQ(q[0], 0.0);
    EXPECT_EQ(q[1], 0.0);
    EXPECT_EQ(bits(q[2]), bits(alone[0]));
    EXPECT_EQ(bits(q[3]), bits(alone[1]));
    EXPECT_EQ(bits(q[6]), bits(alone[0]));
  }
}

// ---- the control register ----

TEST(OtherDivide, BaselineKernelsPutTheExceptionFlagsBack) {
  vpkit::MxcsrGuard keep;
  // 0/0 in a head and inside an exact block, a zero divisor, sixteen values
  // with infinities (the estimate path multiplies 0 by infinity).
  alignas(16) float a[40], b[40], q[40];
  for (int k = 0; k < 40; ++k) a[k] = k % 7 == 0 ? 0.0f : (k % 5 == 0 ? INFINITY : 1.5f), b[k] = k % 3 ? INFINITY : 0.0f;
  for (uint32_t before : {0x1F80u, 0x1F81u, 0x1F84u, 0x1F85u, 0x9FC0u, 0x9FC5u}) {
    vpkit::writeMxcsr(before);
    kDivF32[0](a + 1, b + 1, q + 1, 39);
    const uint32_t after = vpkit::readMxcsr();
    EXPECT_EQ(after & 5u, before & 5u) << std::hex << before;
    EXPECT_EQ(after & ~0x3Fu, before & ~0x3Fu) << std::hex << before;
    vpkit::writeMxcsr(before);
    kDivComplexF32[0](a + 1, b + 1, q + 1, 19);
    const uint32_t afterComplex = vpkit::readMxcsr();
    // No complex divisor here is zero, so the kernel has no flag of its own
    // to take back: the invalid operations of the infinite divisors stay.
    EXPECT_EQ(afterComplex & 1u, 1u) << std::hex << before;
    EXPECT_EQ(afterComplex & ~0x3Fu, before & ~0x3Fu) << "denormals-are-zero kept on " << std::hex << before;
  }
}

// The complex-float baseline clears only the invalid flag its own zero
// divisors raised: an infinite divisor on the estimate path (infinity times
// its zero estimate) raises it as plain arithmetic would, and it stays.
TEST(OtherDivide, BaselineComplexKeepsTheCallersInvalidFlag) {
  vpkit::MxcsrGuard keep;
  alignas(16) float a[16], b[16], q[16];
  for (int k = 0; k < 8; ++k) a[2 * k] = 3.0f, a[2 * k + 1] = 4.0f, b[2 * k] = 1.0f, b[2 * k + 1] = 2.0f;
  a[6] = INFINITY, a[7] = 0.0f;
  vpkit::writeMxcsr(0x1F80u);
  EXPECT_EQ(kDivComplexF32[0](a, b, q, 8), 0);
  EXPECT_EQ(vpkit::readMxcsr() & 1u, 1u);
  a[6] = 0.0f;
  vpkit::writeMxcsr(0x1F80u);
  EXPECT_NE(kDivComplexF32[0](a, b, q, 8), 0);
  EXPECT_EQ(vpkit::readMxcsr() & 1u, 0u);
}

}  // namespace
