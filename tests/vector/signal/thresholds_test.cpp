// Clip and replace in place: the element rules (bit for bit, signed zeros and
// NaNs included) at every level and offset, the statuses and their order.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <random>
#include <vector>

#include "vector/kit/kit.h"
#include "vector/signal/arith_levels.h"
#include "vector/signal/arith_support.h"
#include "vector/signal/thresholds.h"

namespace {

using arithtest::bits;
using arithtest::dbl;

// Pairs an in-place entry with the result expected for one element. Both functions take all four
// levels so that one loop can drive every rule; each rule ignores the levels it has no use for.
struct Rule {
  const char* name;
  std::function<VectorStatus(double* x, int n, double lo, double vlo, double hi, double vhi)> call;
  std::function<uint64_t(double x, double lo, double vlo, double hi, double vhi)> want;
};

// Returns bit patterns, not doubles, so that -0.0 differs from 0.0 and a NaN can be compared.
uint64_t pick(bool keep, double x, double v) { return keep ? bits(x) : bits(v); }

// The direction of each comparison decides where NaN and equality go. A NaN element fails x > lo,
// x < hi and lo <= x, and so is replaced, but it passes !(hi < x) and stays.
const std::vector<Rule>& rules() {
  static const std::vector<Rule> r = {
      {"ClipBelow", [](double* x, int n, double lo, double, double, double) { return vpClipBelowInPlaceF64(x, n, lo); },
       [](double x, double lo, double, double, double) { return pick(x > lo, x, lo); }},
      {"ClipAbove", [](double* x, int n, double, double, double hi, double) { return vpClipAboveInPlaceF64(x, n, hi); },
       [](double x, double, double, double hi, double) { return pick(x < hi, x, hi); }},
      {"ReplaceBelow",
       [](double* x, int n, double lo, double vlo, double, double) { return vpReplaceBelowInPlaceF64(x, n, lo, vlo); },
       [](double x, double lo, double vlo, double, double) { return pick(lo <= x, x, vlo); }},
      {"ReplaceAbove",
       [](double* x, int n, double, double, double hi, double vhi) { return vpReplaceAboveInPlaceF64(x, n, hi, vhi); },
       [](double x, double, double, double hi, double vhi) { return pick(!(hi < x), x, vhi); }},
      {"ReplaceOutside",
       [](double* x, int n, double lo, double vlo, double hi, double vhi) {
         return vpReplaceOutsideInPlaceF64(x, n, lo, vlo, hi, vhi);
       },
       [](double x, double lo, double vlo, double hi, double vhi) {
         // Full or empty masks. A NaN element fails only the low test and becomes vlo. When both
         // tests fail, the two replacements are ORed: 0x4000000000000001 and 0x3FF0000000000010
         // give 0x7FF0000000000011, a NaN that matches only if compared as bits.
         const uint64_t keepLo = lo <= x ? ~0ull : 0, keepHi = !(hi < x) ? ~0ull : 0;
         return (bits(x) & keepLo & keepHi) | (bits(vlo) & ~keepLo) | (bits(vhi) & ~keepHi);
       }},
  };
  return r;
}

class ThresholdsAtLevel : public ::testing::TestWithParam<int> {};

TEST_P(ThresholdsAtLevel, ElementRulesAtEveryOffset) {
  const int level = GetParam();
  VPKIT_SKIP_UNLESS_LEVEL(level);
  vpkit::ScopedLevel forced(level);
  std::mt19937_64 rng(3);
  const double nan = NAN;
  // (lo, vlo, hi, vhi); a NaN low level is the one case where both tests fail.
  const double levels[][4] = {{-0.5, -7.0, 0.5, 7.0}, {0.0, -1.0, 0.0, 1.0}, {-0.0, 2.0, -0.0, 3.0},
                              {nan, dbl(0x4000000000000001ull), 1.0, dbl(0x3FF0000000000010ull)},
                              {-1.0, -2.0, nan, 2.0}};
  // Lengths up to 40 leave every possible remainder for registers of 2, 4 or 8 doubles.
  for (int n = 1; n <= 40; ++n) {
    // As byte offsets, the multiples of 8 reach each double position in a 64-byte line, and 4 puts
    // every element off its natural alignment, which is why the data goes in and out by memcpy.
    for (size_t off : {0, 8, 16, 24, 32, 40, 48, 56, 4}) {
      vpkit::GuardedBuffer<double> buf(n, off);
      for (const Rule& rule : rules()) {
        for (const auto& lv : levels) {
          std::vector<double> x(n);
          // Shrinking the values for lengths not divisible by 3 brings more of them between the
          // levels; zeros, infinities and NaNs keep their kind.
          for (double& v : x) v = arithtest::randomDouble(rng) * (n % 3 ? 1e-12 : 1.0);
          std::memcpy(buf.data(), x.data(), n * 8);
          ASSERT_EQ(rule.call(buf.data(), n, lv[0], lv[1], lv[2], lv[3]), 0) << rule.name;
          std::vector<double> got(n);
          std::memcpy(got.data(), buf.data(), n * 8);
          for (int i = 0; i < n; ++i)
            ASSERT_EQ(bits(got[i]), rule.want(x[i], lv[0], lv[1], lv[2], lv[3]))
                << rule.name << " n " << n << " off " << off << " x " << x[i] << " lo " << lv[0] << " hi " << lv[2];
          ASSERT_TRUE(buf.canariesIntact());
        }
      }
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Levels, ThresholdsAtLevel, ::testing::Values(0, 1, 2, 3, 4));

TEST(Thresholds, WorkedExamples) {
  for (int level : arithtest::runnableLevels()) {
    vpkit::ScopedLevel forced(level);
    SCOPED_TRACE(level);
    double a[3] = {-0.0, NAN, 5.0};
    // Neither -0.0 > 0.0 nor NaN > 0.0 holds, so both elements take the level, +0.0. Only the bit
    // comparison can show that the sign of the zero changed.
    ASSERT_EQ(vpClipBelowInPlaceF64(a, 3, 0.0), 0);
    EXPECT_EQ(bits(a[0]), 0u);
    EXPECT_EQ(a[1], 0.0);
    EXPECT_EQ(a[2], 5.0);
    double b[2] = {0.0, -3.0};
    ASSERT_EQ(vpClipAboveInPlaceF64(b, 2, -0.0), 0);
    EXPECT_EQ(bits(b[0]), bits(-0.0));
    EXPECT_EQ(b[1], -3.0);
    double c[2] = {1.0, -1.0};
    // No value is less than NaN, so a NaN level replaces the whole block.
    ASSERT_EQ(vpClipAboveInPlaceF64(c, 2, NAN), 0);
    EXPECT_TRUE(std::isnan(c[0]) && std::isnan(c[1]));
    double d[2] = {NAN, 1.0};
    ASSERT_EQ(vpReplaceAboveInPlaceF64(d, 2, 0.5, 9.0), 0);
    EXPECT_TRUE(std::isnan(d[0]));
    EXPECT_EQ(d[1], 9.0);
    // Runs on the block the previous call left, {NaN, 9.0}: the NaN that survived ReplaceAbove
    // fails 0.5 <= x here.
    ASSERT_EQ(vpReplaceBelowInPlaceF64(d, 2, 0.5, -9.0), 0);
    EXPECT_EQ(d[0], -9.0);
    // Equal levels: negatives to -1, positives to 1, zeros kept, NaN to -1.
    double e[5] = {-2.0, 3.0, 0.0, -0.0, NAN};
    ASSERT_EQ(vpReplaceOutsideInPlaceF64(e, 5, 0.0, -1.0, 0.0, 1.0), 0);
    EXPECT_EQ(e[0], -1.0);
    EXPECT_EQ(e[1], 1.0);
    EXPECT_EQ(bits(e[2]), 0u);
    EXPECT_EQ(bits(e[3]), bits(-0.0));
    EXPECT_EQ(e[4], -1.0);
  }
}

TEST(Thresholds, StatusesInOrder) {
  for (int level : arithtest::runnableLevels()) {
    vpkit::ScopedLevel forced(level);
    double x[2] = {1.0, 2.0};
    // The next three calls all have lo above hi and drop one fault at a time: a null pointer is
    // reported before a bad length, and a bad length before the order of the levels.
    EXPECT_EQ(vpReplaceOutsideInPlaceF64(x, 2, 2.0, 0.0, 1.0, 0.0), -19);
    EXPECT_EQ(vpReplaceOutsideInPlaceF64(nullptr, 0, 2.0, 0.0, 1.0, 0.0), -8);
    EXPECT_EQ(vpReplaceOutsideInPlaceF64(x, 0, 2.0, 0.0, 1.0, 0.0), -6);
    EXPECT_EQ(vpReplaceOutsideInPlaceF64(x, 2, NAN, 0.0, 1.0, 0.0), 0);  // NaN passes the order test
    // The accepted call above turned both elements into 0.0; they are restored for the final check
    // that refused calls write nothing.
    x[0] = 1.0, x[1] = 2.0;
    // Each threshold would change both elements if applied, so a stray write would show at the
    // end.
    for (int n : {0, -1}) {
      EXPECT_EQ(vpClipAboveInPlaceF64(x, n, 0.0), -6);
      EXPECT_EQ(vpClipBelowInPlaceF64(x, n, 5.0), -6);
      EXPECT_EQ(vpReplaceAboveInPlaceF64(x, n, 0.0, 0.0), -6);
      EXPECT_EQ(vpReplaceBelowInPlaceF64(x, n, 5.0, 0.0), -6);
    }
    EXPECT_EQ(vpClipAboveInPlaceF64(nullptr, 0, 0.0), -8);
    EXPECT_EQ(vpClipBelowInPlaceF64(nullptr, 0, 0.0), -8);
    EXPECT_EQ(vpReplaceAboveInPlaceF64(nullptr, 0, 0.0, 0.0), -8);
    EXPECT_EQ(vpReplaceBelowInPlaceF64(nullptr, 0, 0.0, 0.0), -8);
    EXPECT_EQ(x[0], 1.0);
    EXPECT_EQ(x[1], 2.0);
  }
}

TEST(Thresholds, ClipRoutineAcceptsOnlyBelowAndAbove) {
  using Clip = VectorStatus (*)(double*, int32_t, int32_t, double);
  // Indexed by level, so the order must stay 0 to 4. The loop calls only the runnable ones.
  const Clip clips[5] = {vp::l0::ClipInPlaceF64, vp::l1::ClipInPlaceF64, vp::l2::ClipInPlaceF64,
                         vp::l3::ClipInPlaceF64, vp::l4::ClipInPlaceF64};
  for (int level : arithtest::runnableLevels()) {
    double x[2] = {-1.0, 3.0};
    // The relation is judged last: with the same bad relation 1, a null pointer still gives -8 and
    // a zero length -6.
    for (int relation : {1, 2, 3, 5, -1}) EXPECT_EQ(clips[level](x, 2, relation, 0.0), -5);
    EXPECT_EQ(clips[level](nullptr, 2, 1, 0.0), -8);
    EXPECT_EQ(clips[level](x, 0, 1, 0.0), -6);
    EXPECT_EQ(x[0], -1.0);
    // Relation 0 raises to the level and 4 lowers to it: {-1, 3} becomes {0, 3}, then {0, 1}.
    ASSERT_EQ(clips[level](x, 2, 0, 0.0), 0);
    EXPECT_EQ(x[0], 0.0);
    ASSERT_EQ(clips[level](x, 2, 4, 1.0), 0);
    EXPECT_EQ(x[1], 1.0);
  }
}

}  // namespace
