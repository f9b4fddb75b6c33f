// Scalar square roots, the kernels linked beside them, and the flags that
// the trigonometric kernels raise on purpose.
#include <immintrin.h>

#include <cfenv>
#include <cmath>
#include <limits>
#include <vector>

#include "scalar_test_util.h"

using namespace scalartest;

namespace {

const double kInf = std::numeric_limits<double>::infinity();

TEST(ScalarSqrt, Values) {
  const double payload = fromBits(0x7ff8000000012345);
  for (const LevelFns& f : runnableLevels()) {
    SCOPED_TRACE(f.level);
    EXPECT_EQ(bitsOf(f.sqrt(0.0)), 0u);
    EXPECT_EQ(bitsOf(f.sqrt(-0.0)), bitsOf(-0.0));
    EXPECT_EQ(f.sqrt(kInf), kInf);
    EXPECT_EQ(bitsOf(f.sqrt(-kInf)), 0xfff8000000000000u);
    EXPECT_EQ(f.sqrt(4.0), 2.0);
    EXPECT_EQ(bitsOf(f.sqrt(2.0)), 0x3ff6a09e667f3bcdu);
    EXPECT_EQ(bitsOf(f.sqrt(4.9e-324)), 0x1e60000000000000u);
    EXPECT_EQ(bitsOf(f.sqrt(payload)), bitsOf(payload));
    std::feclearexcept(FE_ALL_EXCEPT);
    EXPECT_EQ(bitsOf(f.sqrt(-1.0)), 0xfff8000000000000u);
    EXPECT_TRUE(std::fetestexcept(FE_INVALID));
    EXPECT_EQ(std::signbit(f.sqrtF32(-0.0f)), true);
    EXPECT_TRUE(std::isnan(f.sqrtF32(-1.0f)));
    EXPECT_EQ(f.sqrtF32(std::numeric_limits<float>::infinity()), std::numeric_limits<float>::infinity());
    EXPECT_EQ(f.sqrtF32(9.0f), 3.0f);
  }
  std::feclearexcept(FE_ALL_EXCEPT);
}

TEST(ScalarSqrt, DeliberateFlagsSurvive) {
  // The plain sine raises inexact for a tiny normal argument, the plain
  // tangent underflow for a subnormal one, though both return x.
  std::feclearexcept(FE_ALL_EXCEPT);
  EXPECT_EQ(vp::l0::vpScalarSin(1e-300), 1e-300);
  EXPECT_TRUE(std::fetestexcept(FE_INEXACT));
  std::feclearexcept(FE_ALL_EXCEPT);
  EXPECT_EQ(vp::l1::vpScalarTan(1e-310), 1e-310);
  EXPECT_TRUE(std::fetestexcept(FE_UNDERFLOW));
  std::feclearexcept(FE_ALL_EXCEPT);
  EXPECT_EQ(vp::l1::vpScalarSin(1e-310), 1e-310);
  EXPECT_FALSE(std::fetestexcept(FE_ALL_EXCEPT));
  std::feclearexcept(FE_ALL_EXCEPT);
  EXPECT_TRUE(std::isnan(vp::l2::vpScalarCos(kInf)));
  EXPECT_TRUE(std::fetestexcept(FE_INVALID));
  std::feclearexcept(FE_ALL_EXCEPT);
}

TEST(ScalarSqrt, VectorKernelOfLevelOne) {
  VPKIT_SKIP_UNLESS_LEVEL(1);
  // Lengths and offsets that exercise the head, the 16-element blocks and
  // the tail; one negative element in each region in turn.
  for (int32_t n : {1, 7, 16, 37, 100}) {
    for (int32_t bad : {-1, 0, n / 2, n - 1}) {
      vpkit::GuardedBuffer<float> src(n, 4), dst(n, 8);
      for (int32_t i = 0; i < n; ++i) src[i] = 0.25f + 1.5f * i;
      if (bad >= 0) src[bad] = -2.0f;
      if (n > 20) src[20] = 0.0f;
      const uint32_t csr = vpkit::readMxcsr();
      const int32_t r = vp::l1::vpSqrtF32Kernel(src.data(), dst.data(), n);
      EXPECT_EQ(vpkit::readMxcsr() & ~0x3Fu, csr & ~0x3Fu);
      EXPECT_EQ(r != 0, bad >= 0) << n << " " << bad;
      for (int32_t i = 0; i < n; ++i) {
        if (i == bad) {
          EXPECT_TRUE(std::isnan(dst[i]));
        } else {
          const float want = std::sqrt(src[i]);
          EXPECT_LE(std::fabs(dst[i] - want), std::fabs(want) * 2.5e-7f) << n << " " << i;
        }
      }
      if (n > 20 && bad != 20) {
        EXPECT_EQ(bitsOf(double(dst[20])), 0u);
      }
      EXPECT_TRUE(dst.canariesIntact());
    }
  }
  // In place.
  std::vector<float> v(40, 16.0f);
  EXPECT_EQ(vp::l1::vpSqrtF32Kernel(v.data(), v.data(), 40), 0);
  for (float e : v) EXPECT_NEAR(e, 4.0f, 4e-6f);
}

TEST(ScalarSqrt, VectorKernelOfLevelOneTakesOutsideValuesExactly) {
  VPKIT_SKIP_UNLESS_LEVEL(1);
  // Lanes outside the range where the vector start stays clear of
  // subnormals and overflow: each must come from the exact root, in the
  // turn of thirty-two, the block of sixteen and the tail.
  const float outside[] = {0x1p64f,   0x1.7p100f,  std::numeric_limits<float>::max(),
                           0x1.9p-65f, 0x1p-126f,  0x1p-140f,
                           std::numeric_limits<float>::infinity(), std::numeric_limits<float>::quiet_NaN()};
  const int32_t n = 53;
  for (float v : outside) {
    for (int32_t at : {5, 27, 40, 50}) {
      std::vector<float> src(n), dst(n);
      for (int32_t i = 0; i < n; ++i) src[i] = 0.3f + 0.7f * i;
      src[at] = v;
      EXPECT_EQ(vp::l1::vpSqrtF32Kernel(src.data(), dst.data(), n), 0);
      const float want = _mm_cvtss_f32(_mm_sqrt_ss(_mm_set_ss(v)));
      if (std::isnan(v)) {
        EXPECT_TRUE(std::isnan(dst[at])) << at;
      } else {
        EXPECT_EQ(bitsOf(double(dst[at])), bitsOf(double(want))) << v << " at " << at;
      }
    }
  }
}

TEST(ScalarSqrt, ComplexSquareOfLevelZero) {
  const double src[6] = {3, 4, -1, 2, 0.5, -0.25};
  double dst[6] = {9, 9, 9, 9, 9, 9};
  vp::l0::vpSquareComplexF64Kernel(src, dst, 3);
  const double want[6] = {-7, 24, -3, -4, 0.1875, -0.25};
  for (int i = 0; i < 6; ++i) EXPECT_EQ(dst[i], want[i]) << i;
  double untouched[2] = {9, 9};
  vp::l0::vpSquareComplexF64Kernel(src, untouched, 0);
  EXPECT_EQ(untouched[0], 9.0);
}

}  // namespace
