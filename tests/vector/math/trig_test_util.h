/*
 * Gives tests one table per kernel, indexed by level 0 to 4, plus a way to run a kernel on one
 * value, measure its error and draw repeatable inputs.
 */
#pragma once
// Shared helpers of the sine, cosine and hyperbolic tests: per-level kernel
// tables, bit patterns and ulp distances against long double references.
#include <cmath>
#include <cstdint>
#include <limits>

#include "vector/kit/kit.h"
#include "vector/math/trig_kernels.h"

namespace trigtest {

using Unary = VectorStatus (*)(const double*, double*, int32_t);
using SinCos = VectorStatus (*)(const double*, double*, double*, int32_t);

inline constexpr Unary kSinFast[5] = VP_LEVELS(vpSinFastKernel);
inline constexpr Unary kSinMedium[5] = VP_LEVELS(vpSinMediumKernel);
inline constexpr Unary kCosFast[5] = VP_LEVELS(vpCosFastKernel);
inline constexpr Unary kCosMedium[5] = VP_LEVELS(vpCosMediumKernel);
inline constexpr SinCos kSinCosFast[5] = VP_LEVELS(vpSinCosFastKernel);
inline constexpr Unary kSinHigh[5] = VP_LEVELS(vpSinHighKernel);
inline constexpr Unary kCosHigh[5] = VP_LEVELS(vpCosHighKernel);
inline constexpr SinCos kSinCosMedium[5] = VP_LEVELS(vpSinCosMediumKernel);
inline constexpr SinCos kSinCosHigh[5] = VP_LEVELS(vpSinCosHighKernel);
inline constexpr Unary kSinhHigh[5] = VP_LEVELS(vpSinhHighKernel);
inline constexpr Unary kSinhMedium[5] = VP_LEVELS(vpSinhMediumKernel);
inline constexpr Unary kSinhFast[5] = VP_LEVELS(vpSinhFastKernel);
inline constexpr Unary kCoshHigh[5] = VP_LEVELS(vpCoshHighKernel);
inline constexpr Unary kCoshMedium[5] = VP_LEVELS(vpCoshMediumKernel);
inline constexpr Unary kCoshFast[5] = VP_LEVELS(vpCoshFastKernel);
inline constexpr Unary kTanhHigh[5] = VP_LEVELS(vpTanhHighKernel);
inline constexpr Unary kTanhMedium[5] = VP_LEVELS(vpTanhMediumKernel);
inline constexpr Unary kTanhFast[5] = VP_LEVELS(vpTanhFastKernel);

using vpkit::fromBits;
using vpkit::toBits;

// Runs the kernel with a length of 1 and drops its status, so a test that checks warnings must
// call the kernel directly.
inline double one(Unary k, double x) {
  double r = 0;
  k(&x, &r, 1);
  return r;
}

// Error of `got` in units of the last place of the exact value `ref`.
inline double ulpError(double got, long double ref) {
  long double a = std::fabs(ref);
  // Below the smallest normal double the spacing stops shrinking, so the unit is held at 2^-1074;
  // this also covers a zero reference.
  if (a < std::numeric_limits<double>::min()) a = std::numeric_limits<double>::min();
  int e;
  std::frexp(static_cast<double>(a), &e);
  // frexp returns a fraction in [0.5, 1), so for ref = 1 e is 1 and the unit is 2^-52.
  long double ulp = std::ldexp(1.0L, e - 53);
  return static_cast<double>(std::fabs(static_cast<long double>(got) - ref) / ulp);
}

// Deterministic 64-bit generator (xorshift*).
struct Rng {
  // Must be seeded with a nonzero value: from zero the shifts and XORs stay at zero forever.
  uint64_t s;
  uint64_t next() {
    s ^= s >> 12;
    s ^= s << 25;
    s ^= s >> 27;
    return s * 2685821657736338717ull;
  }
  double uniform(double lo, double hi) {
    // The top 53 bits scaled by 2^-53 give a fraction in [0, 1).
    return lo + (hi - lo) * static_cast<double>(next() >> 11) * 0x1p-53;
  }
  // Magnitude spread over binades 2^lo .. 2^hi, random sign.
  double logUniform(int lo, int hi) {
    // Uses three draws, for significand, exponent and sign, so reordering them changes every later
    // value. m lies in [1, 2), so magnitudes reach just below 2^(hi+1); hi must not be less than
    // lo.
    double m = 1.0 + static_cast<double>(next() >> 12) * 0x1p-52;
    int e = lo + static_cast<int>(next() % static_cast<uint64_t>(hi - lo + 1));
    double v = std::ldexp(m, e);
    return (next() & 1) ? -v : v;
  }
};

}  // namespace trigtest
