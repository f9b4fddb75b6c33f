// Absolute values of floats and of 16- and 32-bit integers at the levels
// that carry them: the sign bit cleared for floats, saturation for the most
// negative integers, at every position and alignment and for every 16-bit
// value.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <vector>

#include "vector/signal/arith_support.h"
#include "vector/signal/kernel_sweep.h"
#include "vector/signal/other_types.h"

namespace {

// Compares the absolute-value kernels with scalar rules: a cleared top bit for floats,
// saturatedAbs for integers. Both integer widths go through sweepInt, which feeds edge-heavy
// random values to sweep::Unary for its counts, offsets, guard pages and in-place calls. The
// exhaustive 16-bit test and the examples call the kernels directly.
constexpr auto kAbsF32 = VP_LEVEL_TABLE(0, 1, vpAbsF32Kernel);
constexpr auto kAbsI16 = VP_LEVEL_TABLE(0, 1, vpAbsI16Kernel);
constexpr auto kAbsI32 = VP_LEVEL_TABLE(0, 1, vpAbsI32Kernel);

// The minimum has no positive counterpart, so for int16_t both -32768 and -32767 give 32767. It is
// tested first because negating the int32_t minimum would overflow.
template <class T>
T saturatedAbs(T x) {
  if (x == std::numeric_limits<T>::min()) return std::numeric_limits<T>::max();
  return x < 0 ? static_cast<T>(-x) : x;
}

// About a quarter of the draws come from the edges. Left to plain random bits, the int16_t minimum
// would turn up once in 65536 draws and the int32_t one hardly at all.
template <class T>
T randomInt(std::mt19937_64& rng) {
  static const T edges[] = {0, 1, -1, std::numeric_limits<T>::min(), std::numeric_limits<T>::max(),
                            static_cast<T>(std::numeric_limits<T>::min() + 1)};
  if (rng() % 4 == 0) return edges[rng() % std::size(edges)];
  return static_cast<T>(rng());
}

template <class T, class Fn>
void sweepInt(const vp::LevelTable<Fn>& table, size_t align, int nMax, uint64_t seed) {
  sweep::Unary<T, T> s;
  s.nMax = nMax;
  s.srcAlign = s.dstAlign = align;
  s.levels = sweep::levelsOf(table);
  s.gen = randomInt<T>;
  s.call = [&](int l, const T* src, T* dst, int n) { return table[l](src, dst, n), 0; };
  s.model = [](int, const std::vector<T>& in, int, uintptr_t, uintptr_t, std::vector<T>& out) {
    for (size_t i = 0; i < in.size(); ++i) out[i] = saturatedAbs(in[i]);
    return 0;
  };
  s.run(seed);
}

TEST(OtherAbs, FloatsLoseOnlyTheirSignBit) {
  sweep::Unary<float, float> s;
  s.nMax = 50;
  s.levels = sweep::levelsOf(kAbsF32);
  s.gen = [](std::mt19937_64& rng) { return arithtest::randomFloat(rng); };
  s.call = [](int l, const float* src, float* dst, int n) { return kAbsF32[l](src, dst, n), 0; };
  s.model = [](int, const std::vector<float>& in, int, uintptr_t, uintptr_t, std::vector<float>& out) {
    // Masking the bits keeps exponent and NaN payload. The sweep counts any two NaN as equal, so
    // the exact NaN pattern is pinned in Examples instead.
    for (size_t i = 0; i < in.size(); ++i) out[i] = arithtest::flt(arithtest::bits(in[i]) & 0x7FFFFFFFu);
    return 0;
  };
  s.run(1);
}

// Alignment 1 puts the 16-bit data at odd addresses too; the 32-bit sweep keeps to multiples of 4.
TEST(OtherAbs, SixteenBitAtEveryAlignment) { sweepInt<int16_t>(kAbsI16, 1, 96, 2); }
TEST(OtherAbs, ThirtyTwoBitAtEveryAlignment) { sweepInt<int32_t>(kAbsI32, 4, 48, 3); }

TEST(OtherAbs, EverySixteenBitValue) {
  for (int level : sweep::levelsOf(kAbsI16)) {
    std::vector<int16_t> in(65536), out(65536);
    for (int i = 0; i < 65536; ++i) in[i] = static_cast<int16_t>(i - 32768);
    kAbsI16[level](in.data(), out.data(), 65536);
    for (int i = 0; i < 65536; ++i) ASSERT_EQ(out[i], saturatedAbs(in[i])) << "level " << level << " x " << in[i];
  }
}

TEST(OtherAbs, Examples) {
  // All three tables are built over the same levels, so this list serves each of them.
  for (int level : sweep::levelsOf(kAbsI16)) {
    SCOPED_TRACE(level);
    const int16_t i16[] = {-32768, -32767, -1, 0, 32767};
    int16_t o16[5];
    kAbsI16[level](i16, o16, 5);
    EXPECT_EQ(std::vector<int16_t>(o16, o16 + 5), (std::vector<int16_t>{32767, 32767, 1, 0, 32767}));
    const int32_t i32[] = {INT32_MIN, -5};
    int32_t o32[2];
    kAbsI32[level](i32, o32, 2);
    EXPECT_EQ(o32[0], INT32_MAX);
    EXPECT_EQ(o32[1], 5);
    // A signalling NaN stays signalling; -0 and -infinity lose their sign.
    const float f[] = {-0.0f, -INFINITY, arithtest::flt(0xFF800001u)};
    float g[3];
    kAbsF32[level](f, g, 3);
    // Compared as bits because -0.0f == 0.0f would hold even with the sign left on, and a NaN
    // never equals itself.
    EXPECT_EQ(arithtest::bits(g[0]), 0u);
    EXPECT_EQ(g[1], INFINITY);
    EXPECT_EQ(arithtest::bits(g[2]), 0x7F800001u);
  }
}

}  // namespace
