// The starting values of the float reciprocal and reciprocal-square-root
// refinements (vector/frame/start_recip.h, start_recip_sqrt.h, start_edges.h),
// as the product compiles them:
//   - the four-lane forms give the bits of the one-lane forms, the same with
//     denormals flushed and read as zero as without;
//   - the edge values the kernels were built on;
//   - the plain start (levels 0-2) within its stated error;
//   - the one-step starts within theirs, and the one-operation range test;
//   - the bits of the plain and one-step starts against their rules stated
//     here (the integer guess and the steps, each operation in double
//     precision rounded to float once), and every other normal lane scaled
//     into the common range and back as the edge rules say;
//   - the rounded start (levels 3-4) the correctly rounded value, from the
//     processor's estimate and from any estimate within the level's bound
//     (the bound's two ends are tried), against a model of its own: a double
//     division, and a reciprocal root settled by exact residual signs.
// A sample of patterns runs in the suite; every one of the 2^32 patterns in
// both modes runs by hand:
//   test_vector_frame --gtest_also_run_disabled_tests --gtest_filter='Starts.DISABLED_*'
#include <gtest/gtest.h>
#include <immintrin.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

#include "vector/kit/start_table.h"
#include "vector/kit/kit.h"

namespace {

using starttest::StartSet;

uint32_t bitsOf(float x) {
  uint32_t u;
  std::memcpy(&u, &x, sizeof u);
  return u;
}
float fromBits(uint32_t u) {
  float x;
  std::memcpy(&x, &u, sizeof x);
  return x;
}

constexpr double kRecipError = 6.7e-6, kRecipSqrtError = 4.8e-6;
// The bound of the processor's estimates at a level (relative error).
double estimateBound(int level) { return level >= 4 ? 0x1p-14 : 1.5 * 0x1p-12; }

// The modes under test: plain IEEE, and flush-to-zero with denormals-are-zero.
class FloatMode {
 public:
  explicit FloatMode(bool flush) : saved_(_mm_getcsr()) {
    _mm_setcsr(flush ? (saved_ | 0x8040u) : (saved_ & ~0x8040u));
  }
  ~FloatMode() { _mm_setcsr(saved_); }

 private:
  unsigned saved_;
};

// The correctly rounded 1/x of a float whose reciprocal is a normal float:
// a double quotient has 53 >= 2 * 24 + 2 bits, so rounding it to float again
// is the correct rounding.
float roundedRecip(float x) { return static_cast<float>(1.0 / double{x}); }
// The correctly rounded 1/sqrt(x), x a positive normal float: a candidate
// moved until 1/sqrt(x) lies between its halfway points, each side told by
// the sign of x * m^2 - 1 (m has 25 bits, so m^2 is exact in a double and
// the fused residual keeps the sign).
float roundedRecipSqrt(float x) {
  float c = static_cast<float>(1.0 / std::sqrt(double{x}));
  for (;;) {
    const float below = std::nextafter(c, 0.0f), above = std::nextafter(c, INFINITY);
    const double lo = (double{below} + double{c}) * 0.5, hi = (double{c} + double{above}) * 0.5;
    if (std::fma(double{x}, lo * lo, -1.0) > 0.0) {
      c = below;  // x lo^2 > 1: 1/sqrt(x) is below lo
    } else if (std::fma(double{x}, hi * hi, -1.0) < 0.0) {
      c = above;  // x hi^2 < 1: 1/sqrt(x) is above hi
    } else {
      return c;
    }
  }
}

// A float within the given relative bound of t, as close to the bound's end
// (side -1 or +1) as floats allow.
float atBoundEnd(double t, double bound, int side) {
  const double end = t * (1.0 + side * bound);
  float f = static_cast<float>(end);
  if (side > 0 && double{f} > end) f = std::nextafter(f, 0.0f);
  if (side < 0 && double{f} < end) f = std::nextafter(f, INFINITY);
  return f;
}

struct Level {
  int level;  // 0 for the plain start, 3 or 4 for the rounded ones
  const StartSet* set;
};
std::vector<Level> levelsHere() {
  std::vector<Level> out = {{0, &starttest::plainStarts()}};
  for (int level : {3, 4})
    if (vpkit::levelSupported(level)) out.push_back({level, &starttest::roundedStarts(level)});
  return out;
}

// The magnitudes whose results stand for 1/x (both normal) and whose lanes
// take the common-range steps.
bool recipNormal(uint32_t a) { return a >= 0x00800000u && a <= 0x7E800000u; }
bool commonRange(uint32_t a) { return a >= 0x1F800000u && a < 0x5F800000u; }

// Checks four patterns at a level; returns the number of failures (the
// first few reported).
int checkFour(const Level& at, const uint32_t (&b)[4]) {
  static int reported = 0;
  const StartSet& s = *at.set;
  float x[4], r[4], y[4];
  for (int l = 0; l < 4; ++l) x[l] = fromBits(b[l]);
  s.recip4(x, r);
  s.recipSqrt4(x, y);
  int bad = 0;
  for (int l = 0; l < 4; ++l) {
    bool ok = bitsOf(r[l]) == bitsOf(s.recip(x[l])) && bitsOf(y[l]) == bitsOf(s.recipSqrt(x[l]));
    const uint32_t a = b[l] & 0x7FFFFFFFu;
    const bool rootNormal = b[l] >= 0x00800000u && b[l] < 0x7F800000u;
    if (at.level == 0) {
      // (a reciprocal within the error of 2^-126 may be flushed)
      if (a >= 0x00800000u && a < 0x7E7FFF00u) ok = ok && std::fabs(double{r[l]} * double{x[l]} - 1.0) <= kRecipError;
      if (rootNormal) ok = ok && std::fabs(double{y[l]} * std::sqrt(double{x[l]}) - 1.0) <= kRecipSqrtError;
    } else {
      if (recipNormal(a)) ok = ok && bitsOf(r[l]) == bitsOf(roundedRecip(x[l]));
      if (rootNormal) ok = ok && bitsOf(y[l]) == bitsOf(roundedRecipSqrt(x[l]));
    }
    if (!ok && reported++ < 8) {
      ADD_FAILURE() << std::hex << "level " << at.level << " input " << b[l] << ": recip " << bitsOf(r[l])
                    << " (lane " << bitsOf(s.recip(x[l])) << "), root " << bitsOf(y[l]) << " (lane "
                    << bitsOf(s.recipSqrt(x[l])) << ", rounded " << bitsOf(roundedRecip(x[l])) << " and "
                    << bitsOf(roundedRecipSqrt(x[l])) << ")";
    }
    bad += !ok;
  }
  return bad;
}

// The rounded start's refinement from the real estimate and from estimates
// at both ends of the level's bound, for four common-range magnitudes
// (both signs for the reciprocal). Returns the number of failures.
int checkEstimates(int level, const StartSet& s, const uint32_t (&b)[4]) {
  static int reported = 0;
  const double bound = estimateBound(level);
  float x[4], xr[4], want[4], wantRoot[4], lo[4], hi[4], loRoot[4], hiRoot[4], real[4], realRoot[4];
  for (int l = 0; l < 4; ++l) {
    xr[l] = fromBits(b[l] & 0x7FFFFFFFu);
    x[l] = fromBits(b[l]);
    want[l] = roundedRecip(x[l]);
    wantRoot[l] = roundedRecipSqrt(xr[l]);
    const double t = 1.0 / double{x[l]}, u = 1.0 / std::sqrt(double{xr[l]});
    lo[l] = atBoundEnd(t, bound, -1);
    hi[l] = atBoundEnd(t, bound, +1);
    loRoot[l] = atBoundEnd(u, bound, -1);
    hiRoot[l] = atBoundEnd(u, bound, +1);
  }
  s.recipEstimate4(x, real);
  s.recipSqrtEstimate4(xr, realRoot);
  int bad = 0;
  for (const float* e : {lo, hi, real}) {
    float out[4];
    s.recipFrom4(x, e, out);
    for (int l = 0; l < 4; ++l) {
      const bool ok = bitsOf(out[l]) == bitsOf(want[l]);
      if (!ok && reported++ < 8)
        ADD_FAILURE() << std::hex << "level " << level << " recip of " << b[l] << " from " << bitsOf(e[l]);
      bad += !ok;
    }
  }
  for (const float* e : {loRoot, hiRoot, realRoot}) {
    float out[4];
    s.recipSqrtFrom4(xr, e, out);
    for (int l = 0; l < 4; ++l) {
      const bool ok = bitsOf(out[l]) == bitsOf(wantRoot[l]);
      if (!ok && reported++ < 8)
        ADD_FAILURE() << std::hex << "level " << level << " root of " << bitsOf(xr[l]) << " from " << bitsOf(e[l]);
      bad += !ok;
    }
  }
  return bad;
}

TEST(Starts, EdgeValues) {
  struct Case {
    uint32_t in, recip, recipSqrt;
  } const cases[] = {
      {0x00000000u, 0x7F800000u, 0x7F800000u},  // +0
      {0x80000000u, 0xFF800000u, 0xFF800000u},  // -0
      {0x00000001u, 0x7F800000u, 0x7F800000u},  // smallest subnormal
      {0x807FFFFFu, 0xFF800000u, 0xFF800000u},  // largest negative subnormal
      {0x7F800000u, 0x00000000u, 0x00000000u},  // +infinity
      {0xFF800000u, 0x80000000u, 0xFFC00000u},  // -infinity
      {0xFE800001u, 0x80000000u, 0xFFC00000u},  // just above 2^126 in magnitude
      {0xFF000000u, 0x80000000u, 0xFFC00000u},  // -2^127
      {0x7F800001u, 0x7FC00001u, 0x7FC00001u},  // signalling NaN, made quiet
      {0xFFC12345u, 0xFFC12345u, 0xFFC12345u},  // quiet NaN kept
  };
  for (const Level& at : levelsHere()) {
    for (bool flush : {false, true}) {
      FloatMode mode(flush);
      for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.in << " flush " << flush << " level " << at.level);
        // Alone and beside a common-range lane.
        const float x[4] = {fromBits(c.in), 3.0f, fromBits(c.in), fromBits(c.in)};
        float r[4], y[4];
        at.set->recip4(x, r);
        at.set->recipSqrt4(x, y);
        EXPECT_EQ(bitsOf(r[0]), c.recip);
        EXPECT_EQ(bitsOf(y[0]), c.recipSqrt);
        EXPECT_EQ(bitsOf(at.set->recip(x[0])), c.recip);
        EXPECT_EQ(bitsOf(at.set->recipSqrt(x[0])), c.recipSqrt);
      }
    }
  }
}

// Random patterns of every kind, and every binade's first and last float with
// its neighbours at the range edges, alone and beside common-range lanes.
TEST(Starts, SampledPatternsInBothModes) {
  for (const Level& at : levelsHere()) {
    std::mt19937 g(71);
    for (bool flush : {false, true}) {
      FloatMode mode(flush);
      int bad = 0;
      for (int i = 0; i < (1 << 17); ++i) {
        const uint32_t b[4] = {static_cast<uint32_t>(g()), static_cast<uint32_t>(g()), static_cast<uint32_t>(g()),
                               static_cast<uint32_t>(g())};
        bad += checkFour(at, b);
        if (at.level >= 3) {
          uint32_t c[4];
          for (int l = 0; l < 4; ++l) c[l] = (b[l] & 0x80000000u) | (0x1F800000u + (b[l] & 0x3FFFFFFFu));
          bad += checkEstimates(at.level, *at.set, c);
        }
      }
      for (uint32_t e = 0; e < 256; ++e) {
        for (uint32_t sign : {0u, 0x80000000u}) {
          const uint32_t first = sign | e << 23, last = first | 0x007FFFFFu;
          const uint32_t b[4] = {first, last, first + 1, 0x3FC00000u};
          bad += checkFour(at, b);
          // The all-ones significand, whose reciprocal lies just above a
          // halfway point, among its neighbours.
          const uint32_t c[4] = {last, last - 1, first, first + 1};
          if (at.level >= 3 && commonRange(first & 0x7FFFFFFFu)) bad += checkEstimates(at.level, *at.set, c);
        }
      }
      EXPECT_EQ(bad, 0) << "level " << at.level << " flush " << flush;
    }
  }
}

// The one-step starts: within their bounds for every significand of the
// binades that stand for the common range (their guess and step scale
// exactly by the power of two, or four, that moves x between binades, and a
// negative divisor gives the negated reciprocal); and for any pattern the
// four-lane form gives the one-lane bits (the edge rules of the other
// starts), in both modes.
TEST(Starts, OneStepStartsWithinTheirBounds) {
  for (const Level& at : levelsHere()) {
    const StartSet& s = *at.set;
    struct Case {
      const char* name;
      void (*common4)(const float*, float*);
      float (*any)(float);
      void (*any4)(const float*, float*);
      double bound;
      bool root;  // 1/sqrt(x) (two binades, scaled by 4^k) or 1/x (one, 2^k)
    } const cases[] = {
        {"root", s.recipSqrtQuad4, s.recipSqrtQuad, s.recipSqrtQuadAny4, 4.0e-5, true},
        {"reciprocal", s.recipLinear4, s.recipLinear, s.recipLinearAny4, 1.35e-4, false},
    };
    for (const Case& c : cases) {
      SCOPED_TRACE(testing::Message() << c.name << " level " << at.level);
      double worst = 0.0;
      for (uint32_t b = 0x3F800000u; b < (c.root ? 0x40800000u : 0x40000000u); b += 4) {
        const float x[4] = {fromBits(b), fromBits(b + 1), fromBits(b + 2), fromBits(b + 3)};
        float y[4];
        c.common4(x, y);
        for (int l = 0; l < 4; ++l) {
          const double want = c.root ? 1.0 / std::sqrt(double{x[l]}) : 1.0 / double{x[l]};
          worst = std::max(worst, std::fabs(double{y[l]} / want - 1.0));
        }
      }
      EXPECT_LE(worst, c.bound);
      std::mt19937 g(81);
      int unscaled = 0;
      for (int i = 0; i < 4096; ++i) {
        const float m = fromBits(0x3F800000u + (static_cast<uint32_t>(g()) & (c.root ? 0x00FFFFFFu : 0x007FFFFFu)));
        // x 4^k or x (-2)^k stays in [2^-64, 2^64) in magnitude.
        const int k = static_cast<int>(g() % 64) - 32;
        const float x[4] = {m, c.root ? std::ldexp(m, 2 * k) : std::ldexp(m, k) * (k & 1 ? -1.0f : 1.0f), m, m};
        float y[4];
        c.common4(x, y);
        unscaled += bitsOf(y[1]) != bitsOf(std::ldexp(y[0], -k) * (!c.root && (k & 1) ? -1.0f : 1.0f));
      }
      EXPECT_EQ(unscaled, 0);
      for (bool flush : {false, true}) {
        FloatMode mode(flush);
        int differ = 0;
        for (int i = 0; i < (1 << 16); ++i) {
          uint32_t b = static_cast<uint32_t>(g());
          if (i & 1) b = (b & 0x80000000u) | (0x1F800000u + (b & 0x3FFFFFFFu));  // half of them in the common range
          const float x[4] = {fromBits(b), 3.0f, fromBits(b ^ 0x00400000u), fromBits(b + 1)};
          float y[4];
          c.any4(x, y);
          for (int l = 0; l < 4; ++l) differ += bitsOf(y[l]) != bitsOf(c.any(x[l]));
        }
        EXPECT_EQ(differ, 0) << "flush " << flush;
      }
    }
  }
}

// The one-operation common-range test against the range itself: random
// patterns and every binade's ends, one lane at a time beside common-range
// lanes.
TEST(Starts, CommonRangeTestOfOneOperation) {
  auto inside = [](uint32_t b) { return (b >> 31) == 0 && commonRange(b); };
  std::mt19937 g(29);
  std::vector<uint32_t> patterns;
  for (int i = 0; i < (1 << 16); ++i) patterns.push_back(static_cast<uint32_t>(g()));
  for (uint32_t e = 0; e < 256; ++e)
    for (uint32_t sign : {0u, 0x80000000u})
      for (uint32_t low : {0u, 1u, 0x007FFFFEu, 0x007FFFFFu}) patterns.push_back(sign | e << 23 | low);
  for (const Level& at : levelsHere()) {
    int wrong = 0;
    for (uint32_t b : patterns) {
      for (int lane = 0; lane < 4; ++lane) {
        float x[4] = {1.0f, 0x1p-64f, 0x1.fffffep63f, 3.0f};
        x[lane] = fromBits(b);
        wrong += (at.set->outsideCommonRange4(x) == 0) != inside(b);
      }
    }
    EXPECT_EQ(wrong, 0) << "level " << at.level;
  }
}

// The starts that need no estimate, stated as rules and computed another
// way: every operation in double precision and rounded to float once. A
// double holds the exact product of two floats, and rounds a sum or
// difference of floats so that rounding again to float gives the correctly
// rounded float result (53 >= 2 * 24 + 2 bits), so these are the bits of
// IEEE float arithmetic on the rule, whatever code the product runs.
namespace rule {
float f(double v) { return static_cast<float>(v); }
// The integer guess: a constant less the pattern (or half the pattern).
float guess(uint32_t constant, float x, bool halved) { return fromBits(constant - (bitsOf(x) >> (halved ? 1 : 0))); }
// Two Newton steps y (2 - x y) from the guess.
float plainRecip(float x) {
  float y = guess(0x7EF311C3u, x, false);
  for (int step = 0; step < 2; ++step) y = f(double{y} * f(2.0 - f(double{x} * y)));
  return y;
}
// Two Newton steps y (3/2 - (x/2) y^2) from the guess.
float plainRecipSqrt(float x) {
  const float h = f(double{x} * 0.5);
  float y = guess(0x5F375A86u, x, true);
  for (int step = 0; step < 2; ++step) y = f(double{y} * f(1.5 - f(double{h} * f(double{y} * y))));
  return y;
}
// One second-order step y0 ((r + c1) r + c0), r = x y0^2.
float quadRecipSqrt(float x) {
  const float y0 = guess(0x5F100000u, x, true);
  const float r = f(double{f(double{x} * y0)} * y0);
  return f(double{y0} * f(double{f(double{f(double{r} + -0x1.20881ep+1)} * r)} + 0x1.243c46p+1));
}
// One first-order step y0 (c - 2 x y0).
float linearRecip(float x) {
  const float y0 = guess(0x7EB21000u, x, false);
  return f(double{y0} * f(0x1.6a1022p+1 - f(double{f(double{x} + x)} * y0)));
}
}  // namespace rule

struct RuleCase {
  const char* name;
  float (*product)(float);  // any value, one lane
  float (*rule)(float);     // the common range
  bool root;
};
std::vector<RuleCase> ruleCases() {
  const StartSet& p = starttest::plainStarts();
  std::vector<RuleCase> out = {{"plain reciprocal", p.recip, rule::plainRecip, false},
                               {"plain root", p.recipSqrt, rule::plainRecipSqrt, true}};
  // The one-step starts are the same at every level: each level's copy.
  for (const Level& at : levelsHere()) {
    out.push_back({"second-order root", at.set->recipSqrtQuad, rule::quadRecipSqrt, true});
    out.push_back({"first-order reciprocal", at.set->recipLinear, rule::linearRecip, false});
  }
  return out;
}

// Common-range lanes (both signs for the reciprocals): every 31st pattern of
// the binades next to 1 and a random sample of the rest, in both modes.
TEST(Starts, CommonRangeBitsFollowTheirRules) {
  for (const RuleCase& c : ruleCases()) {
    for (bool flush : {false, true}) {
      FloatMode mode(flush);
      std::mt19937 g(53);
      std::vector<uint32_t> patterns;
      for (uint32_t b = 0x3F000000u; b < 0x40000000u; b += 31) patterns.push_back(b);
      for (int i = 0; i < (1 << 16); ++i) patterns.push_back(0x1F800000u + (static_cast<uint32_t>(g()) & 0x3FFFFFFFu));
      int64_t differ = 0;
      for (uint32_t b : patterns) {
        for (uint32_t sign : {0u, 0x80000000u}) {
          if (sign != 0 && c.root) continue;
          const float x = fromBits(b | sign);
          const bool ok = bitsOf(c.product(x)) == bitsOf(c.rule(x));
          if (!ok && differ < 4)
            ADD_FAILURE() << std::hex << c.name << " of " << (b | sign) << ": " << bitsOf(c.product(x)) << ", rule "
                          << bitsOf(c.rule(x));
          differ += !ok;
        }
      }
      EXPECT_EQ(differ, 0) << c.name << " flush " << flush;
    }
  }
}

// Twice the one-step reciprocal start, as a kernel takes it to fold the
// factor two into its own step: exactly twice the rule's value, for
// common-range lanes of both signs, in both modes.
TEST(Starts, DoubledOneStepStartIsTwiceTheRule) {
  std::mt19937 g(71);
  std::vector<uint32_t> patterns;
  for (uint32_t b = 0x3F000000u; b < 0x40000000u; b += 31) patterns.push_back(b);
  for (int i = 0; i < (1 << 16); ++i) patterns.push_back(0x1F800000u + (static_cast<uint32_t>(g()) & 0x3FFFFFFFu));
  patterns.push_back(0x1F800000u);
  patterns.push_back(0x5F7FFFFFu);
  for (const Level& at : levelsHere()) {
    for (bool flush : {false, true}) {
      FloatMode mode(flush);
      int differ = 0;
      for (uint32_t b : patterns) {
        const float x[4] = {fromBits(b), fromBits(b | 0x80000000u), 1.0f, 3.0f};
        float y[4];
        at.set->recipLinearDoubled4(x, y);
        for (int l = 0; l < 4; ++l) differ += bitsOf(y[l]) != bitsOf(2.0f * rule::linearRecip(x[l]));
      }
      EXPECT_EQ(differ, 0) << "level " << at.level << " flush " << flush;
    }
  }
}

// Normal lanes outside the common range: scaled by 2^64 (below it) or 2^-64
// (above) into it and back, the reciprocal by the same factor (a result
// below the smallest normal float is a zero of its sign, and a magnitude
// above 2^126 gives that zero directly), the root by its square root.
TEST(Starts, OtherNormalLanesAreScaledIntoTheCommonRange) {
  std::mt19937 g(67);
  std::vector<uint32_t> patterns;
  for (uint32_t e = 1; e < 255; ++e)
    for (uint32_t low : {0u, 1u, 0x00400000u, 0x007FFFFFu}) patterns.push_back(e << 23 | low);
  for (int i = 0; i < (1 << 14); ++i) patterns.push_back(0x00800000u + static_cast<uint32_t>(g()) % 0x7F000000u);
  for (const RuleCase& c : ruleCases()) {
    for (bool flush : {false, true}) {
      FloatMode mode(flush);
      int differ = 0;
      for (uint32_t a : patterns) {
        if (commonRange(a)) continue;
        const bool below = a < 0x1F800000u;
        const double in = below ? 0x1p64 : 0x1p-64, back = c.root ? (below ? 0x1p32 : 0x1p-32) : in;
        for (uint32_t sign : {0u, 0x80000000u}) {
          if (sign != 0 && c.root) continue;
          const float x = fromBits(a | sign);
          float want;
          if (!c.root && a > 0x7E800000u) {
            want = fromBits(sign);
          } else {
            want = rule::f(double{c.rule(rule::f(double{x} * in))} * back);
            if (!c.root && (bitsOf(want) & 0x7FFFFFFFu) < 0x00800000u) want = fromBits(sign);
          }
          differ += bitsOf(c.product(x)) != bitsOf(want);
        }
      }
      EXPECT_EQ(differ, 0) << c.name << " flush " << flush;
    }
  }
}

TEST(Starts, DISABLED_EveryPatternInBothModes) {
  for (const Level& at : levelsHere()) {
    for (bool flush : {false, true}) {
      FloatMode mode(flush);
      int64_t bad = 0;
      for (uint64_t p = 0; p < (uint64_t{1} << 32); p += 4) {
        const uint32_t b = static_cast<uint32_t>(p);
        const uint32_t four[4] = {b, b + 1, b + 2, b + 3};
        bad += checkFour(at, four);
        if (at.level >= 3 && commonRange(b & 0x7FFFFFFFu)) bad += checkEstimates(at.level, *at.set, four);
      }
      EXPECT_EQ(bad, 0) << "level " << at.level << " flush " << flush;
    }
  }
}

}  // namespace
