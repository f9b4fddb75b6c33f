// The reciprocal, root, logarithm and power kernels start from values
// defined the same on every processor: the processor's own estimates, whose
// last bits differ between makers (and then so would every rendering built
// on these kernels), are settled onto a grid by an exact test before
// anything depends on them, or taken of a cut argument whose reciprocal lies
// far from every midpoint of the grid (the level-4 logarithm and cube roots).
// Their results at every level are kept as digests: a raw estimate brought
// back changes them on any processor, since no maker's estimate is the value
// those starts are.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "bit_digests.h"
#include "explog_common.h"
#include "vector/kit/kit.h"

namespace {
using vp::VmAccuracy;
using vp::VmFunctionKind;

struct Kernel {
  const char* name;
  VmFunctionKind kind;
  bool signs;  // negative arguments are ordinary ones too
};
constexpr Kernel kSeeded[] = {
    {"recip", VmFunctionKind::Recip, true},
    {"recip-cbrt", VmFunctionKind::RecipCbrt, true},
    {"cbrt", VmFunctionKind::Cbrt, true},
    {"pow-two-thirds", VmFunctionKind::PowTwoThirds, true},
    {"pow-three-halves", VmFunctionKind::PowThreeHalves, false},
    {"sqrt", VmFunctionKind::Sqrt, false},
    {"recip-sqrt", VmFunctionKind::RecipSqrt, false},
    {"ln", VmFunctionKind::Ln, false},
    {"pow-const", VmFunctionKind::PowConst, false},
};
constexpr VmAccuracy kModes[] = {VmAccuracy::Medium, VmAccuracy::High, VmAccuracy::Fast};

TEST(SeededKernels, ResultsAreTheSameOnEveryProcessor) {
  DigestReferences refs(VT_VECTOR_GOLDEN_DIR "/seeded_math.txt");
  vpkit::forEachLevel([&](int level) {
    for (const Kernel& k : kSeeded) {
      const std::vector<double> src = spread(4096, -40, 40, k.signs, 23);
      std::vector<double> dst(src.size());
      BitDigest d;
      for (VmAccuracy a : kModes) {
        const auto& record = tableOf(level)[k.kind];
        const int32_t n = static_cast<int32_t>(src.size());
        if (k.kind == VmFunctionKind::PowConst)
          ASSERT_EQ(record.kernelAs<vp::VmPowConstKernel>(a)(src.data(), 0.37, dst.data(), n), 0) << k.name;
        else
          ASSERT_EQ(record.kernelAs<vp::VmUnaryKernel>(a)(src.data(), dst.data(), n), 0) << k.name;
        d.Add(dst.data(), dst.size());
      }
      refs.Check(k.name, level, d.Value());
    }
  });
}

}  // namespace
