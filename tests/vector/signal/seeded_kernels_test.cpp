// The float division and square-root kernels start from values the same on
// every processor of a level (vector/frame/start_recip.h, start_recip_sqrt.h,
// start_edges.h): at levels 0-2 built by IEEE arithmetic alone, at levels 3-4
// the correctly rounded values refined from the processor's estimate. The
// kernels that the model-based tests do not follow bit for bit keep digests of
// their results at every level: a raw estimate brought back changes them on any
// processor, since no maker's estimate is the start those steps compute.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "bit_digests.h"
#include "vector/kit/kit.h"
#include "vector/signal/arith.h"
#include "vector/signal/scalar_math.h"

namespace {

// Floats of every binade in [2^-40, 2^40), both signs.
std::vector<float> Spread(size_t n) {
  std::mt19937 g(29);
  std::vector<float> v(n);
  for (float& x : v) {
    const float m = 1.0f + static_cast<float>(g() >> 9) * 0x1p-23f;
    x = std::ldexp(m, static_cast<int>(g() % 80) - 40) * (g() & 1 ? -1.0f : 1.0f);
  }
  return v;
}

TEST(SeededKernels, ResultsAreTheSameOnEveryProcessor) {
  DigestReferences refs(VT_VECTOR_GOLDEN_DIR "/seeded_signal.txt");
  const std::vector<float> src = Spread(4099);
  const int32_t n = static_cast<int32_t>(src.size());
  vpkit::forEachLevel([&](int level) {
    std::vector<float> dst(src.size());
    ASSERT_EQ(vpConstDivF32(src.data(), dst.data(), n, 0.7f), 0);
    BitDigest divide;
    divide.Add(dst.data(), dst.size());
    refs.Check("const-div-f32", level, divide.Value());
    if (level == 1) {
      std::vector<float> magnitudes = src;
      for (float& x : magnitudes) x = std::fabs(x);
      ASSERT_EQ(vp::l1::vpSqrtF32Kernel(magnitudes.data(), dst.data(), n), 0);
      BitDigest root;
      root.Add(dst.data(), dst.size());
      refs.Check("sqrt-f32", level, root.Value());
    }
  });
}

}  // namespace
