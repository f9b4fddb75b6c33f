// Principal square roots of complex floats and doubles. Float roots come
// from the reciprocal-root start, so the model begins from the same start; double roots are exact, and the model pins which
// elements share a division (k and k + 2 of a group at levels 1-4, whole
// groups with a {4, 3} padded tail at level 0).
#include <gtest/gtest.h>
#include <immintrin.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdint>
#include <random>
#include <vector>

#include "vector/kit/start_table.h"
#include "vector/signal/arith_support.h"
#include "vector/signal/kernel_sweep.h"
#include "vector/signal/other_types.h"

namespace {

using arithtest::bits;
using arithtest::dbl;

constexpr auto kSqrtComplexF32 = VP_LEVEL_TABLE(1, 4, vpSqrtComplexF32Kernel);
constexpr auto kSqrtComplexF64 = VP_LEVEL_TABLE(0, 4, vpSqrtComplexF64Kernel);

constexpr double kMax = 0x1.fffffffffffffp+1023;

// The reciprocal-root start of a level: the second-order one at levels 1-3,
// the correctly rounded one at level 4.
float rsqrt(int level, float x) {
  return level >= 4 ? starttest::roundedStarts(level).recipSqrt(x) : starttest::plainStarts().recipSqrtQuad(x);
}
double hwSqrt(double x) { return _mm_cvtsd_f64(_mm_sqrt_sd(_mm_setzero_pd(), _mm_set_sd(x))); }

// Levels 1-3 refine each start once; level 4 takes the rounded ones as they
// are.
void rootF32(int level, float a, float b, float* out) {
  const bool rounded = level >= 4;
  const float A = a * 0.5f, B = b * 0.5f;
  float q = A * A + B * B;
  const bool marked = q == 0.0f;
  if (marked) q = 3.0f;
  const float r = rsqrt(level, q), qr = q * r;
  const float m = rounded ? qr : (qr * 0.5f) * (3.0f - r * qr);
  const float t = std::fabs(A) + m;
  const float u = rsqrt(level, t);
  const float inv = marked ? 0.0f : rounded ? u : (u * 0.5f) * (3.0f - (t * u) * u);
  const float s = t * inv, v = std::fabs(B) * inv;
  const bool nonNegative = 0.0f <= A, negativeB = !(0.0f <= B);
  out[0] = nonNegative ? s : v;
  out[1] = (nonNegative ? v : s) * (negativeB ? -1.0f : 1.0f);
  // An element of finite parts, not zero, whose halved squared magnitude is
  // subnormal, underflows to zero or overflows, or whose root came out
  // infinite or NaN: the same formula in double precision, rounded to float.
  auto finite = [](float x) { return std::isfinite(x); };
  const uint32_t mq = bits(A * A + B * B) & 0x7FFFFFFFu;
  if (!finite(a) || !finite(b) || (a == 0.0f && b == 0.0f)) return;
  if (mq >= 0x00800000u && mq < 0x7F800000u && finite(out[0]) && finite(out[1])) return;
  const double ad = 0.5 * a, bd = 0.5 * b;
  const double td = hwSqrt(std::fabs(ad) + hwSqrt(ad * ad + bd * bd)), vd = std::fabs(bd) / td;
  out[0] = static_cast<float>(0.0 <= ad ? td : vd);
  out[1] = static_cast<float>((0.0 <= ad ? vd : td) * (0.0 <= bd ? 1.0 : -1.0));
}

struct Root {
  double A, B, s, d;
};
Root rootOf(double a, double b) {
  Root r{a * 0.5, b * 0.5, 0, 0};
  const double t = std::fabs(r.A) + hwSqrt(r.A * r.A + r.B * r.B);
  r.s = hwSqrt(t);
  r.d = t == 0.0 ? 1.0 : r.s;
  return r;
}
void place(const Root& r, double inv, double* out) {
  const double v = std::fabs(r.B) * inv;
  const bool negativeA = r.A < 0.0;
  out[0] = negativeA ? v : r.s;
  out[1] = (negativeA ? r.s : v) * (r.B < 0.0 ? -1.0 : 1.0);
}

// An element of finite parts, not zero, whose halved squared magnitude
// underflows below the normal range or overflows: scaled by an even power of
// two into the middle of the range, the formula, and the root scaled back.
void settleRoot(double x, double y, double* out) {
  if (!std::isfinite(x) || !std::isfinite(y) || (x == 0.0 && y == 0.0)) return;
  const double m = (x * 0.5) * (x * 0.5) + (y * 0.5) * (y * 0.5);
  if (m >= 0x1p-1022 && m <= kMax) return;
  int e = 0;
  std::frexp(std::max(std::fabs(x), std::fabs(y)), &e);
  e &= ~1;
  const double a = std::ldexp(x, -e) * 0.5, b = std::ldexp(y, -e) * 0.5;
  const double t = hwSqrt(std::fabs(a) + hwSqrt(a * a + b * b)), v = std::fabs(b) / t;
  out[0] = std::ldexp(a < 0.0 ? v : t, e / 2);
  out[1] = std::ldexp(a < 0.0 ? t : v, e / 2) * (b < 0.0 ? -1.0 : 1.0);
}

// Levels 1-4: groups of four share a division between elements k and k + 2
// when the product and its reciprocal are finite and positive.
void rootsF64Upper(const double* x, double* out, int n) {
  int i = 0;
  for (; n - i >= 4; i += 4) {
    Root g[4];
    for (int k = 0; k < 4; ++k) g[k] = rootOf(x[2 * (i + k)], x[2 * (i + k) + 1]);
    for (int k = 0; k < 2; ++k) {
      const double p = g[k].d * g[k + 2].d, shared = 1.0 / p;
      const bool ok = p > 0.0 && p <= kMax && shared <= kMax;
      place(g[k], ok ? g[k + 2].d * shared : 1.0 / g[k].d, out + 2 * (i + k));
      place(g[k + 2], ok ? g[k].d * shared : 1.0 / g[k + 2].d, out + 2 * (i + k + 2));
    }
  }
  for (; i < n; ++i) {
    const Root r = rootOf(x[2 * i], x[2 * i + 1]);
    place(r, 1.0 / r.d, out + 2 * i);
  }
  for (int k = 0; k < n; ++k) settleRoot(x[2 * k], x[2 * k + 1], out + 2 * k);
}

// Level 0: one division for a whole group of four; the sign bit of a picks
// the order, the sign bit of b the imaginary part's sign.
void rootsF64Block0(const double* x, double* out) {
  double t[4], bh[4], u[4];
  for (int k = 0; k < 4; ++k) {
    const double ah = x[2 * k] * 0.5;
    bh[k] = x[2 * k + 1] * 0.5;
    t[k] = hwSqrt(hwSqrt(ah * ah + bh[k] * bh[k]) + std::fabs(ah));
  }
  const double t01 = t[0] * t[1], t23 = t[2] * t[3], p = t01 * t23, q = 1.0 / p;
  const bool shared = p > 0.0 && p <= kMax && q <= kMax;
  const double inv[4] = {t[1] * (t23 * q), (t23 * q) * t[0], t[3] * (t01 * q), (t01 * q) * t[2]};
  for (int k = 0; k < 4; ++k) {
    if (shared) u[k] = std::fabs(inv[k] * bh[k]);
    else u[k] = std::fabs(t[k] == 0.0 || t[k] != t[k] ? t[k] : bh[k] / t[k]);
    const bool negativeA = std::signbit(x[2 * k]);
    out[2 * k] = negativeA ? u[k] : t[k];
    out[2 * k + 1] = std::copysign(negativeA ? t[k] : u[k], x[2 * k + 1]);
    settleRoot(x[2 * k], x[2 * k + 1], out + 2 * k);
    out[2 * k + 1] = std::copysign(out[2 * k + 1], x[2 * k + 1]);
  }
}

void rootsF64Level0(const double* x, double* out, int n) {
  int i = 0;
  for (; n - i >= 4; i += 4) rootsF64Block0(x + 2 * i, out + 2 * i);
  if (i < n) {
    double in[8] = {4, 3, 4, 3, 4, 3, 4, 3}, res[8];
    for (int k = 0; k < 2 * (n - i); ++k) in[k] = x[2 * i + k];
    rootsF64Block0(in, res);
    for (int k = 0; k < 2 * (n - i); ++k) out[2 * i + k] = res[k];
  }
}

template <class T>
T randomPart(std::mt19937_64& rng) {
  switch (rng() % 8) {
    case 0: return rng() % 2 ? T(0) : -T(0);
    case 1: return sizeof(T) == 4 ? T(1e-25) : T(1e-170);
    default:
      if constexpr (sizeof(T) == 4) return arithtest::randomFloat(rng);
      else return arithtest::randomDouble(rng);
  }
}

TEST(OtherSqrt, ComplexFloatsAtEveryLevelAndLayout) {
  sweep::Unary<float, float> s;
  s.per = 2;
  s.nMax = 40;  // the turns of thirty-two below level 2 as well
  s.levels = sweep::levelsOf(kSqrtComplexF32);
  s.gen = randomPart<float>;
  s.call = [](int l, const float* x, float* d, int n) { return kSqrtComplexF32[l](x, d, n), 0; };
  s.model = [](int level, const std::vector<float>& in, int n, uintptr_t, uintptr_t, std::vector<float>& out) {
    for (int i = 0; i < n; ++i) rootF32(level, in[2 * i], in[2 * i + 1], out.data() + 2 * i);
    return 0;
  };
  s.run(41);
}

TEST(OtherSqrt, ComplexDoublesAtEveryLevelAndLayout) {
  sweep::Unary<double, double> s;
  s.per = 2;
  s.nMax = 13;
  s.levels = sweep::levelsOf(kSqrtComplexF64);
  s.gen = randomPart<double>;
  s.call = [](int l, const double* x, double* d, int n) { return kSqrtComplexF64[l](x, d, n), 0; };
  s.model = [](int level, const std::vector<double>& in, int n, uintptr_t, uintptr_t, std::vector<double>& out) {
    if (level == 0) rootsF64Level0(in.data(), out.data(), n);
    else rootsF64Upper(in.data(), out.data(), n);
    return 0;
  };
  s.run(42);
}

TEST(OtherSqrt, ComplexDoubleExamples) {
  struct Case {
    double a, b, re, im;
  };
  // The same at every level, alone and in groups (level 0 only in whole
  // blocks: a padded tail shares its division with the filler's roots).
  const Case cases[] = {{4, 0, 2, 0}, {-4, 0, 0, 2}, {0, 2, 1, 1}, {0, -2, 1, -1}, {0, 0, 0, 0}, {-1, 0, 0, 1}};
  for (int level : sweep::levelsOf(kSqrtComplexF64)) {
    SCOPED_TRACE(level);
    for (const Case& c : cases) {
      for (int n : {1, 4, 5}) {
        if (level == 0 && n != 4 && c.b != 0) continue;
        std::vector<double> x(2 * n), y(2 * n);
        for (int k = 0; k < n; ++k) x[2 * k] = c.a, x[2 * k + 1] = c.b;
        kSqrtComplexF64[level](x.data(), y.data(), n);
        for (int k = 0; k < n; ++k) {
          EXPECT_EQ(y[2 * k], c.re) << c.a << ' ' << c.b << " n " << n;
          EXPECT_EQ(y[2 * k + 1], c.im) << c.a << ' ' << c.b << " n " << n;
        }
      }
    }
    // Four 3 + 4i give 2 + i each; -4 - 0i gives 0 + 2i at levels 1-4 and
    // 0 - 2i at level 0 (its sign bit rule).
    double four[8] = {3, 4, 3, 4, 3, 4, 3, 4}, roots[8];
    kSqrtComplexF64[level](four, roots, 4);
    for (int k = 0; k < 4; ++k) {
      EXPECT_EQ(roots[2 * k], 2.0);
      EXPECT_EQ(roots[2 * k + 1], 1.0);
    }
    const double negZero[2] = {-4.0, -0.0};
    double r[2];
    kSqrtComplexF64[level](negZero, r, 1);
    EXPECT_EQ(r[0], 0.0);
    EXPECT_EQ(r[1], level == 0 ? -2.0 : 2.0);
    // A lone 3 + 4i: level 0 pads the block with {4, 3}, whose roots take
    // part in the shared division.
    kSqrtComplexF64[level](four, r, 1);
    EXPECT_EQ(r[0], 2.0);
    EXPECT_EQ(r[1], level == 0 ? 0.9999999999999999 : 1.0);
    // Values near 2e154 (the largest whose halved squares stay finite): a
    // shared product of four roots would overflow, so each divides on its
    // own and gets its correct root.
    const double huge[8] = {2e154, 1e150, 2.5e154, -1e153, -2e154, 1e154, 2.6e154, 0};
    double hr[8];
    kSqrtComplexF64[level](huge, hr, 4);
    for (int k = 0; k < 4; ++k) {
      const std::complex<long double> want = std::sqrt(std::complex<long double>(huge[2 * k], huge[2 * k + 1]));
      EXPECT_NEAR(hr[2 * k] / static_cast<double>(want.real()), 1.0, 1e-15) << k;
      if (want.imag() != 0) {
        EXPECT_NEAR(hr[2 * k + 1] / static_cast<double>(want.imag()), 1.0, 1e-15) << k;
      }
    }
  }
}

// An element with an infinite part, or two tiny elements whose shared
// product has no finite reciprocal, must not spoil the partner they share a
// division with: every element gets the root it gets when it divides alone.
TEST(OtherSqrt, ComplexDoublePartnersStayExact) {
  const double groups[][8] = {
      {INFINITY, 1, 3, 4, 5, 6, 7, 8},
      {1e-310, 0, 3, 4, 2e-310, 0, 7, 8},
  };
  // Level 0 divides alone as bh / t.
  auto aloneLevel0 = [](double a, double b, double* out) {
    const double ah = a * 0.5, bh = b * 0.5;
    const double t = hwSqrt(hwSqrt(ah * ah + bh * bh) + std::fabs(ah));
    const double u = std::fabs(t == 0.0 || t != t ? t : bh / t);
    out[0] = std::signbit(a) ? u : t;
    out[1] = std::copysign(std::signbit(a) ? t : u, b);
    settleRoot(a, b, out);
    out[1] = std::copysign(out[1], b);
  };
  for (int level : sweep::levelsOf(kSqrtComplexF64)) {
    for (const auto& g : groups) {
      double out[8];
      kSqrtComplexF64[level](g, out, 4);
      for (int k = 0; k < 4; ++k) {
        if (std::isinf(g[2 * k])) continue;
        double alone[2];
        if (level == 0) aloneLevel0(g[2 * k], g[2 * k + 1], alone);
        else kSqrtComplexF64[level](g + 2 * k, alone, 1);
        EXPECT_TRUE(std::isfinite(out[2 * k]) && std::isfinite(out[2 * k + 1])) << level << ' ' << k;
        EXPECT_EQ(bits(out[2 * k]), bits(alone[0])) << level << ' ' << k;
        EXPECT_EQ(bits(out[2 * k + 1]), bits(alone[1])) << level << ' ' << k;
      }
    }
  }
}

TEST(OtherSqrt, ComplexFloatExamples) {
  struct Case {
    float a, b, re, im;
  };
  const Case cases[] = {{4, 0, 2, 0}, {-4, 0, 0, 2}, {-4, -0.0f, 0, 2}, {0, 2, 1, 1}, {0, -2, 1, -1}, {3, 4, 2, 1}};
  for (int level : sweep::levelsOf(kSqrtComplexF32)) {
    SCOPED_TRACE(level);
    for (const Case& c : cases) {
      for (int n : {1, 2, 5}) {
        std::vector<float> x(2 * n), y(2 * n);
        for (int k = 0; k < n; ++k) x[2 * k] = c.a, x[2 * k + 1] = c.b;
        kSqrtComplexF32[level](x.data(), y.data(), n);
        for (int k = 0; k < n; ++k) {
          EXPECT_NEAR(y[2 * k], c.re, 2e-6f * 2);
          EXPECT_NEAR(y[2 * k + 1], c.im, 2e-6f * 2);
          EXPECT_EQ(std::signbit(y[2 * k + 1]), std::signbit(c.im)) << c.a << ' ' << c.b;
        }
      }
    }
    // A zero gives (0, 0) beside ordinary ones; an element whose halved
    // squared magnitude underflows or overflows gives its true root, as do
    // subnormal parts (with denormals counted as they are).
    const float x[10] = {0, 0, 16, 0, 1e-25f, -1e-25f, 3e20f, 0, -1e-40f, 0};
    float y[10];
    kSqrtComplexF32[level](x, y, 5);
    EXPECT_EQ(bits(y[0]), 0u);
    EXPECT_EQ(bits(y[1]), 0u);
    EXPECT_NEAR(y[2], 4.0f, 1e-5f);
    const double r = std::sqrt(1e-25 * std::sqrt(2.0));  // |z|^(1/2), z = 1e-25 (1 - i)
    EXPECT_NEAR(y[4], r * std::cos(M_PI / 8), 1e-6 * r);
    EXPECT_NEAR(y[5], -r * std::sin(M_PI / 8), 1e-6 * r);
    EXPECT_NEAR(y[6], std::sqrt(3e20), 1e-6 * std::sqrt(3e20));
    EXPECT_EQ(y[7], 0.0f);
    EXPECT_EQ(y[8], 0.0f);
    const double tiny = std::sqrt(-static_cast<double>(x[8]));
    EXPECT_NEAR(y[9], tiny, 1e-6 * tiny);
  }
}

}  // namespace
