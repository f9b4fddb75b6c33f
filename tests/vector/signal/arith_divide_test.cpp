// Division of doubles against per-level models of the grouping rules, the
// worked examples that tell the levels apart, the zero-divisor values and
// the float constant-by-vector division.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <vector>

#include "vector/kit/kit.h"
#include "vector/signal/arith.h"
#include "vector/signal/arith_support.h"

namespace {

using arithtest::bits;
using arithtest::dbl;
using arithtest::flt;

constexpr uint64_t kSign = 1ull << 63;
double infOf(double b) { return dbl((bits(b) & kSign) | 0x7FF0000000000000ull); }
int expField(double x) { return static_cast<int>(bits(x) >> 52) & 0x7FF; }

// ---- models, written from the group rules ----

// y / x, raising the flag where finite operands give a quotient that is not
// finite (an overflow): every path but the groups' shortcut does.
double overflowFlag(double x, double y, int& flag) {
  const double q = y / x;
  if (std::isfinite(x) && std::isfinite(y) && !std::isfinite(q)) flag = 1;
  return q;
}

// Level 0: adjacent pairs share a division; special products go element-wise.
int modelLevel0(const double* a, const double* b, double* q, int n) {
  int flag = 0;
  auto one = [&](double x, double y) {
    if (std::isnan(x)) return flag = 1, dbl(0x7FF8000000000000ull);
    if (x == 0) return flag = 1, (y == 0 || std::isnan(y)) ? dbl(0x7FF8000000000000ull) : infOf(y);
    return overflowFlag(x, y, flag);
  };
  int i = 0;
  for (; i + 8 <= n; i += 8) {
    const double* x = a + i;
    const double* y = b + i;
    double u[4];
    for (int k = 0; k < 4; ++k) u[k] = x[2 * k] * x[2 * k + 1];
    const double p0 = u[0] * u[1], p1 = u[2] * u[3];
    bool special = false;
    for (double p : {p0, p1}) special |= expField(p) == 0 || expField(p) == 0x7FF;
    if (special) {
      for (int k = 0; k < 8; ++k) q[i + k] = one(x[k], y[k]);
      continue;
    }
    const double r[2] = {1.0 / p0, 1.0 / p1};
    // w for pair k is the product of the other pair of its half over P.
    const double w[4] = {u[1] * r[0], u[0] * r[0], u[3] * r[1], u[2] * r[1]};
    for (int k = 0; k < 4; ++k) {
      q[i + 2 * k] = (w[k] * x[2 * k + 1]) * y[2 * k];
      q[i + 2 * k + 1] = (w[k] * x[2 * k]) * y[2 * k + 1];
    }
  }
  for (; i < n; ++i) q[i] = one(a[i], b[i]);
  return flag;
}

// Levels 1-3: an 8-past-16 destination takes element 0 alone; groups of
// eight split into lanes (0,2,4,6) and (1,3,5,7); fast quotients are rounded
// on their bits.
int modelLevel13(const double* a, const double* b, double* q, int n, uintptr_t dst) {
  int flag = 0;
  auto one = [&](double x, double y) {
    if (x == 0) return flag = 1, (y == 0 || std::isnan(y)) ? dbl(0x7FF8000000000000ull) : infOf(y);
    return overflowFlag(x, y, flag);
  };
  int i = 0;
  if (dst & 8) q[0] = one(a[0], b[0]), i = 1;
  for (; i + 8 <= n; i += 8) {
    const double* x = a + i;
    const double* y = b + i;
    double u[2], v[2], p[2];
    for (int l = 0; l < 2; ++l) {
      u[l] = x[l] * x[l + 4];
      v[l] = x[l + 2] * x[l + 6];
      p[l] = u[l] * v[l];
    }
    if (expField(p[0]) == 0 || expField(p[1]) == 0) {
      for (int k = 0; k < 8; ++k) {
        if (x[k] != 0) {
          q[i + k] = overflowFlag(x[k], y[k], flag);
        } else {
          flag = 1;
          q[i + k] = std::isnan(y[k]) ? dbl(bits(y[k]) | 0x0008000000000000ull)
                     : y[k] == 0      ? dbl((bits(y[k]) & kSign) | 0x7FF8000000000000ull)
                                      : infOf(y[k]);
        }
      }
      continue;
    }
    if (expField(p[0]) == 0x7FF || expField(p[1]) == 0x7FF) {
      for (int k = 0; k < 8; ++k) q[i + k] = overflowFlag(x[k], y[k], flag);
      continue;
    }
    for (int l = 0; l < 2; ++l) {
      const double r = 1.0 / p[l], s = v[l] * r, t = u[l] * r;
      const double inv[4] = {x[l + 4] * s, x[l + 6] * t, x[l] * s, x[l + 2] * t};  // elements l, l+2, l+4, l+6
      for (int k = 0; k < 4; ++k) {
        const int e = l + 2 * k;
        const double raw = inv[k] * y[e];
        const uint64_t add = std::isnan(y[e]) ? 0 : 2;
        q[i + e] = dbl((bits(raw) + add) & ~3ull);
      }
    }
  }
  for (; i < n; ++i) q[i] = one(a[i], b[i]);
  return flag;
}

// Level 4: exact division; a divisor equal to zero gives infinity signed by
// dividend XOR divisor, or 0x7FF7FFFFFFFFFFFF for a zero or NaN dividend.
int modelLevel4(const double* a, const double* b, double* q, int n) {
  int flag = 0;
  for (int i = 0; i < n; ++i) {
    if (a[i] == 0) {
      flag = 1;
      q[i] = (b[i] == 0 || std::isnan(b[i])) ? dbl(0x7FF7FFFFFFFFFFFFull)
                                             : dbl(((bits(a[i]) ^ bits(b[i])) & kSign) | 0x7FF0000000000000ull);
    } else {
      q[i] = overflowFlag(a[i], b[i], flag);
    }
  }
  return flag;
}

int model(int level, const double* a, const double* b, double* q, int n, uintptr_t dst) {
  if (level == 0) return modelLevel0(a, b, q, n);
  if (level == 4) return modelLevel4(a, b, q, n);
  return modelLevel13(a, b, q, n, dst);
}

double randomDivisor(std::mt19937_64& rng) {
  std::uniform_int_distribution<int> pick(0, 40);
  switch (pick(rng)) {
    case 0: return 0.0;
    case 1: return -0.0;
    case 2: return NAN;
    case 3: return -INFINITY;
    case 4: return 1e-310;  // subnormal
    case 5: return 1e-100;  // lane products underflow
    case 6: return 1e150;   // lane products overflow
    default: return arithtest::randomDouble(rng, false);
  }
}

class DivideAtLevel : public ::testing::TestWithParam<int> {};

TEST_P(DivideAtLevel, MatchesTheLevelsModel) {
  const int level = GetParam();
  VPKIT_SKIP_UNLESS_LEVEL(level);
  vpkit::ScopedLevel forced(level);
  std::mt19937_64 rng(77 + level);
  for (int n = 1; n <= 70; ++n) {
    for (size_t off = 0; off < 64; off += 8) {
      vpkit::GuardedBuffer<double> x(n, (off + 40) % 64), y(n, off);
      for (int round = 0; round < 4; ++round) {
        std::vector<double> a(n), b(n), want(n);
        for (int i = 0; i < n; ++i) {
          a[i] = round == 0 ? 1.0 + i : randomDivisor(rng);
          b[i] = arithtest::randomDouble(rng);
        }
        std::memcpy(x.data(), a.data(), n * 8);
        std::memcpy(y.data(), b.data(), n * 8);
        const int flag = model(level, a.data(), b.data(), want.data(), n, reinterpret_cast<uintptr_t>(y.data()));
        ASSERT_EQ(vpDivInPlaceF64(x.data(), y.data(), n), flag ? 2 : 0) << "n " << n << " off " << off;
        for (int i = 0; i < n; ++i) {
          const bool ok = bits(y[i]) == bits(want[i]) ||
                          (std::isnan(a[i]) && std::isnan(b[i]) && std::isnan(y[i]) && std::isnan(want[i]));
          ASSERT_TRUE(ok) << "n " << n << " off " << off << " i " << i << " a " << a[i] << " b " << b[i]
                          << std::hex << " got " << bits(y[i]) << " want " << bits(want[i]);
        }
        ASSERT_TRUE(x.canariesIntact() && y.canariesIntact());
      }
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Levels, DivideAtLevel, ::testing::Values(0, 1, 2, 3, 4));

// Eight equal divisors on a 16-byte aligned destination: one group.
TEST(DivideExamples, GroupResultsTellTheLevelsApart) {
  struct Row { double divisor, dividend; uint64_t level0, level13, level4; };
  const Row rows[] = {
      {3.0, 1.0, 0x3FD5555555555555ull, 0x3FD5555555555554ull, 0x3FD5555555555555ull},
      {10.0, 1.0, 0x3FB999999999999Aull, 0x3FB999999999999Cull, 0x3FB999999999999Aull},
      {3.0, 6.0, bits(2.0), bits(2.0), bits(2.0)},
  };
  for (int level : arithtest::runnableLevels()) {
    vpkit::ScopedLevel forced(level);
    for (const Row& r : rows) {
      alignas(64) double x[8], y[8];
      for (int i = 0; i < 8; ++i) x[i] = r.divisor, y[i] = r.dividend;
      ASSERT_EQ(vpDivInPlaceF64(x, y, 8), 0);
      const uint64_t want = level == 0 ? r.level0 : level == 4 ? r.level4 : r.level13;
      for (double q : y) EXPECT_EQ(bits(q), want) << "level " << level << " divisor " << r.divisor;
    }
  }
}

TEST(DivideExamples, ZeroAndNaNDivisors) {
  for (int level : arithtest::runnableLevels()) {
    vpkit::ScopedLevel forced(level);
    SCOPED_TRACE(level);
    double x[4] = {0.0, -0.0, 0.0, -0.0}, y[4] = {5.0, 5.0, -5.0, -5.0};
    ASSERT_EQ(vpDivInPlaceF64(x, y, 4), 2);
    EXPECT_EQ(y[0], INFINITY);
    EXPECT_EQ(y[1], level == 4 ? -INFINITY : INFINITY);
    EXPECT_EQ(y[2], -INFINITY);
    EXPECT_EQ(y[3], level == 4 ? INFINITY : -INFINITY);
    double z[1] = {0.0}, w[1] = {0.0};
    ASSERT_EQ(vpDivInPlaceF64(z, w, 1), 2);
    EXPECT_EQ(bits(w[0]), level == 4 ? 0x7FF7FFFFFFFFFFFFull : 0x7FF8000000000000ull);
    // A NaN divisor warns only at level 0.
    double nx[1] = {NAN}, ny[1] = {1.0};
    EXPECT_EQ(vpDivInPlaceF64(nx, ny, 1), level == 0 ? 2 : 0);
    EXPECT_TRUE(std::isnan(ny[0]));
  }
}

TEST(DivideExamples, SubnormalDivisorUnderDenormalsAreZeroIsAZeroDivisor) {
  for (int level : arithtest::runnableLevels()) {
    vpkit::ScopedLevel forced(level);
    vpkit::MxcsrGuard keep;
    vpkit::writeMxcsr(keep.saved() | 0x8040);  // denormals-are-zero and flush-to-zero
    double x[3] = {1.0, -1e-310, 2.0}, y[3] = {1.0, 5.0, 4.0};
    EXPECT_EQ(vpDivInPlaceF64(x, y, 3), 2) << level;
    EXPECT_TRUE(std::isinf(y[1])) << level;
    EXPECT_EQ(y[2], 2.0);
  }
}

TEST(DivideExamples, ByAConstantMultipliesByTheReciprocal) {
  for (int level : arithtest::runnableLevels()) {
    vpkit::ScopedLevel forced(level);
    double v[2] = {3.0, 5.0};
    ASSERT_EQ(vpDivConstInPlaceF64(v, 1, 5.0), 0);
    EXPECT_EQ(v[0], 0.6000000000000001);
    ASSERT_EQ(vpDivConstInPlaceF64(v + 1, 1, 3.0), 0);
    EXPECT_EQ(v[1], 1.6666666666666665);
    double w[3] = {INFINITY, NAN, -2.0};
    ASSERT_EQ(vpDivConstInPlaceF64(w, 3, -INFINITY), 0);
    for (double e : w) EXPECT_EQ(bits(e), 0u);
    double u[2] = {1.0, 2.0};
    ASSERT_EQ(vpDivConstInPlaceF64(u, 2, NAN), 0);
    EXPECT_TRUE(std::isnan(u[0]) && std::isnan(u[1]));
    double t[2] = {1.0, 2.0};
    EXPECT_EQ(vpDivConstInPlaceF64(t, 2, -0.0), -10);
    EXPECT_EQ(t[1], 2.0);
  }
}

// ---- float constant divided by a vector ----

float ulpDistance(float a, float b) {
  return std::fabs(a - b) / std::fabs(std::nextafter(b, INFINITY) - b);
}

// Two routines: levels 0-2 refine the plain reciprocal start, levels 3-4
// correct the product of the correctly rounded reciprocal once. Within each
// the results are bit-identical on this processor; every element is
// written, nothing outside touched; quotients within a few units in the
// last place at levels 0-2, correctly rounded at levels 3-4 (wherever the
// quotient is a normal float).
TEST(ConstDivF32, AgreesWithinEachRoutineAtEveryOffset) {
  std::mt19937_64 rng(5);
  const std::vector<int> levels = arithtest::runnableLevels();
  for (int n = 1; n <= 70; ++n) {
    for (size_t off = 0; off < 64; off += 4) {
      std::vector<float> src(n);
      for (float& s : src) s = arithtest::randomFloat(rng, n % 5 == 0);
      const float k = n % 7 == 0 ? -3.0f : 1.75f;
      std::vector<float> first[2];
      VectorStatus firstStatus = 0;
      for (int level : levels) {
        vpkit::ScopedLevel forced(level);
        vpkit::GuardedBuffer<float> s(n, (off + 12) % 64), d(n, off);
        std::memcpy(s.data(), src.data(), n * 4);
        const VectorStatus st = vpConstDivF32(s.data(), d.data(), n, k);
        std::vector<float> got(d.data(), d.data() + n);
        ASSERT_TRUE(d.canariesIntact());
        const bool rounded = level >= 3;
        if (first[rounded].empty()) {
          for (int i = 0; i < n; ++i) {
            const float x = src[i];
            if (std::isnormal(x) && std::fabs(x) < 1e30f) {
              ASSERT_LE(ulpDistance(got[i], k / x), 3.0f) << x;
            }
            const float want = static_cast<float>(double{k} / double{x});
            if (rounded && std::isnormal(x) && std::isnormal(want)) {
              ASSERT_EQ(bits(got[i]), bits(want)) << "level " << level << " x " << x;
            }
          }
          if (first[0].empty() && first[1].empty()) firstStatus = st;
          first[rounded] = got;
          ASSERT_EQ(st, firstStatus) << "level " << level;
          continue;
        }
        ASSERT_EQ(st, firstStatus) << "level " << level;
        for (int i = 0; i < n; ++i)
          ASSERT_EQ(bits(got[i]), bits(first[rounded][i])) << "level " << level << " n " << n << " off " << off << " i " << i;
      }
    }
  }
}

TEST(ConstDivF32, ZeroDivisorsAndSpecialValues) {
  for (int level : arithtest::runnableLevels()) {
    vpkit::ScopedLevel forced(level);
    SCOPED_TRACE(level);
    // A block of four holding a zero: the other lanes are exact quotients.
    const float src[4] = {0.0f, 3.0f, -0.0f, 7.0f};
    float dst[4];
    ASSERT_EQ(vpConstDivF32(src, dst, 4, 3.0f), 2);
    EXPECT_EQ(dst[0], INFINITY);
    EXPECT_EQ(dst[1], 1.0f);
    EXPECT_EQ(dst[2], INFINITY);  // the zero's sign plays no part
    EXPECT_EQ(dst[3], 3.0f / 7.0f);
    ASSERT_EQ(vpConstDivF32(src, dst, 1, -3.0f), 2);
    EXPECT_EQ(dst[0], -INFINITY);
    for (float k : {0.0f, NAN}) {
      ASSERT_EQ(vpConstDivF32(src, dst, 1, k), 2);
      EXPECT_EQ(bits(dst[0]), 0x7FC00000u);
    }
    const float nanZero[2] = {NAN, 0.0f};
    ASSERT_EQ(vpConstDivF32(nanZero, dst, 2, 1.0f), 2);
    EXPECT_EQ(bits(dst[0]), 0x7FC00000u);
    // A NaN divisor alone does not warn; infinities give signed zeros.
    const float special[3] = {NAN, INFINITY, -INFINITY};
    ASSERT_EQ(vpConstDivF32(special, dst, 3, 3.0f), 0);
    EXPECT_TRUE(std::isnan(dst[0]));
    EXPECT_EQ(bits(dst[1]), 0u);
    EXPECT_EQ(bits(dst[2]), 0x80000000u);
    (void)flt;
  }
}

}  // namespace
