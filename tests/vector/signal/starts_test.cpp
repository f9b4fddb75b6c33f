// The starting values of the float reciprocal and reciprocal-square-root
// refinements (vector/signal/starts.h) are functions of the input alone: the
// four-lane forms give the scalar model's bits, the same with denormals
// flushed and read as zero as without, within their stated error, with the
// edge values the kernels were built on. A sample of patterns runs in the
// suite; every one of the 2^32 patterns in both modes runs by hand:
//   test_vector_signal --gtest_also_run_disabled_tests --gtest_filter='Starts.DISABLED_*'
// The helpers are compiled here for level 0 (the one copy a test file can
// hold; no level uses a fused or wider operation in them).
#include <gtest/gtest.h>
#include <immintrin.h>

#include <cmath>
#include <cstdint>
#include <random>

#include "vector/signal/starts_model.h"

#define VP_LEVEL 0
#include "vector/signal/starts.h"
#undef VP_LEVEL

namespace {

using starttest::bitsOf;
using starttest::fromBits;

constexpr double kRecipError = 6.7e-6, kRecipSqrtError = 4.8e-6;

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

// Checks four patterns against the model and the error bounds; returns the
// number of failures (reported for the first few only).
int checkFour(const uint32_t (&b)[4]) {
  static int reported = 0;
  float x[4], r[4], y[4];
  for (int l = 0; l < 4; ++l) x[l] = fromBits(b[l]);
  _mm_storeu_ps(r, vp::l0::start::recip(_mm_loadu_ps(x)));
  _mm_storeu_ps(y, vp::l0::start::recipSqrt(_mm_loadu_ps(x)));
  int bad = 0;
  for (int l = 0; l < 4; ++l) {
    const float wantR = starttest::startRecip(x[l]), wantY = starttest::startRecipSqrt(x[l]);
    bool ok = bitsOf(r[l]) == bitsOf(wantR) && bitsOf(y[l]) == bitsOf(wantY);
    const uint32_t a = b[l] & 0x7FFFFFFFu;
    // Bounds wherever the result is a normal float standing for 1/x or
    // 1/sqrt(x) (a reciprocal within the error of 2^-126 may be flushed).
    if (a >= 0x00800000u && a < 0x7E7FFF00u) ok = ok && std::fabs(double{r[l]} * double{x[l]} - 1.0) <= kRecipError;
    if (b[l] >= 0x00800000u && b[l] < 0x7F800000u) {
      ok = ok && std::fabs(double{y[l]} * std::sqrt(double{x[l]}) - 1.0) <= kRecipSqrtError;
    }
    if (!ok && reported++ < 8) {
      ADD_FAILURE() << std::hex << "input " << b[l] << ": recip " << bitsOf(r[l]) << " (model " << bitsOf(wantR)
                    << "), root " << bitsOf(y[l]) << " (model " << bitsOf(wantY) << ")";
    }
    bad += !ok;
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
  for (bool flush : {false, true}) {
    FloatMode mode(flush);
    for (const Case& c : cases) {
      SCOPED_TRACE(testing::Message() << std::hex << c.in << " flush " << flush);
      const __m128 x = _mm_set1_ps(fromBits(c.in));
      EXPECT_EQ(bitsOf(_mm_cvtss_f32(vp::l0::start::recip(x))), c.recip);
      EXPECT_EQ(bitsOf(_mm_cvtss_f32(vp::l0::start::recipSqrt(x))), c.recipSqrt);
    }
  }
}

// Random patterns of every kind, and every binade's first and last float with
// its neighbours at the range edges, alone and beside common-range lanes.
TEST(Starts, SampledPatternsMatchTheModelInBothModes) {
  std::mt19937 g(71);
  for (bool flush : {false, true}) {
    FloatMode mode(flush);
    int bad = 0;
    for (int i = 0; i < (1 << 18); ++i) {
      const uint32_t b[4] = {static_cast<uint32_t>(g()), static_cast<uint32_t>(g()), static_cast<uint32_t>(g()),
                             static_cast<uint32_t>(g())};
      bad += checkFour(b);
    }
    for (uint32_t e = 0; e < 256; ++e) {
      for (uint32_t sign : {0u, 0x80000000u}) {
        const uint32_t first = sign | e << 23, last = first | 0x007FFFFFu;
        const uint32_t b[4] = {first, last, first + 1, 0x3FC00000u};
        bad += checkFour(b);
      }
    }
    EXPECT_EQ(bad, 0) << "flush " << flush;
  }
}

TEST(Starts, DISABLED_EveryPatternMatchesTheModelInBothModes) {
  for (bool flush : {false, true}) {
    FloatMode mode(flush);
    int64_t bad = 0;
    for (uint64_t p = 0; p < (uint64_t{1} << 32); p += 4) {
      const uint32_t b = static_cast<uint32_t>(p);
      const uint32_t four[4] = {b, b + 1, b + 2, b + 3};
      bad += checkFour(four);
    }
    EXPECT_EQ(bad, 0) << "flush " << flush;
  }
}

}  // namespace
