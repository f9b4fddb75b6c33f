// Scaled squares of 16-bit, complex 16-bit and unsigned integers against the
// exact rule (128-bit integers, ties to even, saturation): every 8- and
// 16-bit value at every scale factor of each case and at the extremes, and
// every layout for a scale factor of each case.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "vector/signal/int_rules.h"
#include "vector/signal/kernel_sweep.h"
#include "vector/signal/other_types.h"

namespace {

using introot::i128;
using introot::saturate;
using introot::scaleRound;

// Calls each scaled-square kernel through its level table and compares the outputs with a scalar
// rule that forms the square in 128 bits, scales it by 2^-s, rounds and saturates. The exhaustive
// tests pass a whole value range in one call per scale factor from scales(). sweepLayouts hands
// the same rules to sweep::Unary, which varies counts, offsets, guard pages, control register
// modes and in-place use.
constexpr auto kSquareI16 = VP_LEVEL_TABLE(1, 1, vpSquareI16ScaledKernel);
constexpr auto kSquareComplexI16 = VP_LEVEL_TABLE(1, 1, vpSquareComplexI16ScaledKernel);
constexpr auto kSquareU8 = VP_LEVEL_TABLE(1, 1, vpSquareU8ScaledKernel);
constexpr auto kSquareU16 = VP_LEVEL_TABLE(1, 1, vpSquareU16ScaledKernel);

// A positive s divides by 2^s, a negative one multiplies. With s 1, x 3 gives 4.5 and so 4; with s
// 0, x 182 gives 33124 and so 32767.
int16_t ruleI16(int16_t x, int64_t s) { return saturate<int16_t>(scaleRound(i128{x} * x, s), -32768, 32767); }
// Each part is rounded once, after its exact value is formed. The imaginary part of (-32768,
// -32768) is 2^31, one more than an int32_t holds.
void ruleComplex(int16_t re, int16_t im, int64_t s, int16_t* out) {
  out[0] = saturate<int16_t>(scaleRound(i128{re} * re - i128{im} * im, s), -32768, 32767);
  out[1] = saturate<int16_t>(scaleRound(2 * i128{re} * im, s), -32768, 32767);
}
uint8_t ruleU8(uint8_t x, int64_t s) { return saturate<uint8_t>(scaleRound(i128{x} * x, s), 0, 255); }
// Widening has to come before the multiplication: two uint16_t operands promote to int, and 65535
// squared, 4294836225, would overflow it.
uint16_t ruleU16(uint16_t x, int64_t s) { return saturate<uint16_t>(scaleRound(i128{x} * x, s), 0, 65535); }

// Every case's range, its edges and far beyond.
std::vector<int32_t> scales(int lo, int hi) {
  // INT32_MIN has no int32_t negation, so it and its neighbour exercise a kernel that derives a
  // shift count from -s.
  std::vector<int32_t> v = {INT32_MIN, INT32_MIN + 1, -1000, 1000, INT32_MAX - 1, INT32_MAX};
  for (int s = lo; s <= hi; ++s) v.push_back(s);
  return v;
}

// The index runs through all bit patterns of T, 256 or 65536 here; for int16_t the upper half
// wraps to negative values, so index 65535 holds -1.
template <class T>
std::vector<T> everyValue() {
  std::vector<T> v(size_t{1} << (8 * sizeof(T)));
  for (size_t i = 0; i < v.size(); ++i) v[i] = static_cast<T>(i);
  return v;
}

TEST(IntSquare, EverySixteenBitValueAtEveryScale) {
  const auto in = everyValue<int16_t>();
  std::vector<int16_t> out(in.size());
  for (int level : sweep::levelsOf(kSquareI16)) {
    // The largest square is 2^30. From s -15 down every nonzero x saturates, and from s 31 up
    // every result is 0, since 2^30 / 2^31 is a tie that goes to the even 0.
    for (int32_t s : scales(-20, 35)) {
      kSquareI16[level](in.data(), out.data(), static_cast<int>(in.size()), s);
      for (size_t i = 0; i < in.size(); ++i) ASSERT_EQ(out[i], ruleI16(in[i], s)) << "x " << in[i] << " s " << s;
    }
  }
}

TEST(IntSquare, EveryUnsignedValueAtEveryScale) {
  const auto in8 = everyValue<uint8_t>();
  const auto in16 = everyValue<uint16_t>();
  std::vector<uint8_t> out8(in8.size());
  std::vector<uint16_t> out16(in16.size());
  // Both unsigned tables are built over the same levels, so this one list serves both loops.
  for (int level : sweep::levelsOf(kSquareU8)) {
    for (int32_t s : scales(-12, 20)) {
      kSquareU8[level](in8.data(), out8.data(), static_cast<int>(in8.size()), s);
      for (size_t i = 0; i < in8.size(); ++i) ASSERT_EQ(out8[i], ruleU8(in8[i], s)) << "x " << +in8[i] << " s " << s;
    }
    for (int32_t s : scales(-20, 36)) {
      kSquareU16[level](in16.data(), out16.data(), static_cast<int>(in16.size()), s);
      for (size_t i = 0; i < in16.size(); ++i) ASSERT_EQ(out16[i], ruleU16(in16[i], s)) << "x " << in16[i] << " s " << s;
    }
  }
}

// Every real part against a table of imaginary parts, both ways round.
TEST(IntSquare, ComplexAtEveryScale) {
  // 181 is the largest value whose square, 32761, fits an int16_t; -32768 paired with itself gives
  // the 2^31 imaginary part.
  const int16_t partners[] = {0, 1, -1, 181, -23171, 32767, -32768};
  std::vector<int16_t> in;
  for (int16_t p : partners) {
    // v is an int because an int16_t could never pass 32767 and the loop would not end.
    for (int v = -32768; v <= 32767; ++v) {
      in.push_back(static_cast<int16_t>(v));
      in.push_back(p);
      in.push_back(p);
      in.push_back(static_cast<int16_t>(v));
    }
  }
  const int n = static_cast<int>(in.size() / 2);
  std::vector<int16_t> out(in.size());
  for (int level : sweep::levelsOf(kSquareComplexI16)) {
    for (int32_t s : scales(-20, 35)) {
      kSquareComplexI16[level](in.data(), out.data(), n, s);
      for (int i = 0; i < n; ++i) {
        int16_t want[2];
        ruleComplex(in[2 * i], in[2 * i + 1], s, want);
        ASSERT_EQ(out[2 * i], want[0]) << "(" << in[2 * i] << ", " << in[2 * i + 1] << ") s " << s;
        ASSERT_EQ(out[2 * i + 1], want[1]) << "(" << in[2 * i] << ", " << in[2 * i + 1] << ") s " << s;
      }
    }
  }
}

// Layouts, with a scale factor of a random case per layout.
template <class T, class Fn, class Rule>
void sweepLayouts(const vp::LevelTable<Fn>& table, std::vector<int32_t> pick, int per, int nMax, Rule rule, uint64_t seed) {
  sweep::Unary<T, T> u;
  u.per = per;
  u.nMax = nMax;
  u.srcAlign = u.dstAlign = 1;
  u.levels = sweep::levelsOf(table);
  // Captured by reference: setup draws it once per layout, then call and model both read it, so
  // kernel and rule see the same factor at every level and mode.
  int32_t s = 0;
  u.setup = [&](std::mt19937_64& rng) {
    s = pick[rng() % pick.size()];
    return "s " + std::to_string(s);
  };
  u.gen = [](std::mt19937_64& rng) { return static_cast<T>(rng()); };
  // The comma discards whatever the kernel yields; the 0 matches the model's 0 where Unary
  // compares flags.
  u.call = [&](int l, const T* x, T* d, int n) { return table[l](x, d, n, s), 0; };
  u.model = [&](int, const std::vector<T>& in, int, uintptr_t, uintptr_t, std::vector<T>& out) {
    rule(in, s, out);
    return 0;
  };
  u.run(seed);
}

TEST(IntSquare, EveryLayout) {
  sweepLayouts<int16_t>(kSquareI16, {0, 1, 2, 7, 31, -1, -5, -16}, 1, 48,
                        [](const std::vector<int16_t>& in, int32_t s, std::vector<int16_t>& out) {
                          for (size_t i = 0; i < in.size(); ++i) out[i] = ruleI16(in[i], s);
                        }, 51);
  sweepLayouts<int16_t>(kSquareComplexI16, {0, 1, 2, 5, 40, -1, -3}, 2, 24,
                        [](const std::vector<int16_t>& in, int32_t s, std::vector<int16_t>& out) {
                          for (size_t i = 0; i < in.size(); i += 2) ruleComplex(in[i], in[i + 1], s, &out[i]);
                        }, 52);
  sweepLayouts<uint8_t>(kSquareU8, {0, 2, 5, 12, 16, 20, -3, -9}, 1, 96,
                        [](const std::vector<uint8_t>& in, int32_t s, std::vector<uint8_t>& out) {
                          for (size_t i = 0; i < in.size(); ++i) out[i] = ruleU8(in[i], s);
                        }, 53);
  sweepLayouts<uint16_t>(kSquareU16, {0, 2, 9, 16, 17, 20, 23, 32, 40, -4, -16}, 1, 48,
                         [](const std::vector<uint16_t>& in, int32_t s, std::vector<uint16_t>& out) {
                           for (size_t i = 0; i < in.size(); ++i) out[i] = ruleU16(in[i], s);
                         }, 54);
}

TEST(IntSquare, Examples) {
  const int16_t z[2] = {-32768, -32768};
  int16_t out[2];
  // The squares cancel in the real part; the imaginary 2^31 saturates at s 0 and is exactly 1 at s
  // 31.
  kSquareComplexI16[1](z, out, 1, 0);
  EXPECT_EQ(out[0], 0);
  EXPECT_EQ(out[1], 32767);
  kSquareComplexI16[1](z, out, 1, 31);
  EXPECT_EQ(out[0], 0);
  EXPECT_EQ(out[1], 1);
  const int16_t x[3] = {181, 182, -32768};
  int16_t y[3];
  kSquareI16[1](x, y, 3, 0);
  EXPECT_EQ(y[0], 32761);
  EXPECT_EQ(y[1], 32767);
  EXPECT_EQ(y[2], 32767);
  const uint8_t b[2] = {254, 255};
  uint8_t c[2];
  kSquareU8[1](b, c, 2, 10);  // the saturated sum gets its missing 1 back
  EXPECT_EQ(c[0], 63);
  EXPECT_EQ(c[1], 64);
  // Divided by 2^18 the squares lie just above 16383 and just above 16383.5, so one rounds down
  // and the other up.
  const uint16_t w[2] = {65534, 65535};
  uint16_t v[2];
  kSquareU16[1](w, v, 2, 18);
  EXPECT_EQ(v[0], 16383);
  EXPECT_EQ(v[1], 16384);
}

}  // namespace
