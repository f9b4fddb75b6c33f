// The logarithm's and the power's reduction below level 4 takes the integer
// nearest to 1/m (m in [2^-10, 2^-9), taken to single precision) from the
// processor's reciprocal estimate: fed any estimate within the bound the
// estimate instruction promises (its two extremes and the machine's own),
// it gives the one exact answer, with denormals flushed and read as zero
// and without. Compiled here for level 3 (the one copy a test file can
// hold; the other levels share its rounding of the estimate, level 3 alone
// has its own test of the product).
#include <gtest/gtest.h>
#include <immintrin.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdlib>

#include "vector/kit/kit.h"

#pragma GCC push_options
#pragma GCC target("avx2,fma")
#define VP_LEVEL 3
#include "vector/math/vm_kernel_frame.h"
#undef VP_LEVEL

namespace {
using vp::l3::vm::VD;

// The float nearest to t (1 + b) that is still within the bound b.
float atBound(double t, double b) {
  const double edge = t * (1.0 + b);
  float f = static_cast<float>(edge);
  if (std::fabs(f - t) > std::fabs(edge - t)) f = std::nextafter(f, static_cast<float>(t));
  return f;
}

TEST(IntegerReciprocal, IsTheSameForEveryEstimateWithinTheBound) {
  if (!vpkit::levelSupported(3)) GTEST_SKIP() << "no level 3";
  constexpr double kBound = 1.5 * 0x1p-12 * 0.9999;
  // Every float of the binade when VT_EXHAUSTIVE is set; otherwise four in
  // every 52, a sample that still meets each neighbourhood of the midpoints.
  const uint32_t stride = std::getenv("VT_EXHAUSTIVE") ? 4 : 52;
  const uint32_t first = std::bit_cast<uint32_t>(0x1p-10f), end = std::bit_cast<uint32_t>(0x1p-9f);
  vpkit::MxcsrGuard keep;
  for (uint32_t mode : {0x1F80u, 0x9FC0u}) {
    vpkit::writeMxcsr(mode);
    int64_t bad = 0;
    for (uint32_t b = first; b < end; b += stride) {
      VD m;
      double want[4];
      for (int k = 0; k < 4; ++k) {
        const float f = std::bit_cast<float>(b + k);
        m[k] = f;
        // mf = M 2^-33: the integer nearest to 2^33 / M.
        const uint64_t M = (std::bit_cast<uint32_t>(f) & 0x7FFFFFu) | 0x800000u;
        want[k] = static_cast<double>(((uint64_t{1} << 34) + M) / (2 * M));
      }
      for (int which = 0; which < 3; ++which) {
        __m128 chosen;
        for (int k = 0; k < 4; ++k) chosen[k] = atBound(1.0 / m[k], which == 1 ? -kBound : kBound);
        const VD got = vp::l3::vm::nearestIntegerRecipWith(m, [&](__m128 v) {
          return which == 0 ? _mm_rcp_ps(v) : chosen;
        });
        for (int k = 0; k < 4; ++k) bad += got[k] != want[k];
      }
    }
    EXPECT_EQ(bad, 0) << "mode " << std::hex << mode;
  }
}

}  // namespace

#pragma GCC pop_options
