#pragma once
// Shared parts of the scalar-function tests: the per-level function sets,
// bit patterns, and a probe for true x87 extended precision (valgrind
// emulates it with doubles).
#include <cmath>
#include <cstdint>
#include <vector>

#include "vector/kit/kit.h"
#include "vector/signal/scalar_math.h"

namespace scalartest {

inline uint64_t bitsOf(double v) { return vpkit::toBits(v); }
using vpkit::fromBits;

struct LevelFns {
  int level;
  double (*sin)(double);
  double (*cos)(double);
  double (*tan)(double);
  double (*pow)(double, double);
  double (*sqrt)(double);
  float (*sqrtF32)(float);
  void (*sinCosLarge)(double, double*, int32_t);
  void (*tanLarge)(double, double*, int32_t);
  uint32_t (*reduce)(int32_t, double*, long double);
};

#define SCALARTEST_LEVEL(n)                                                                 \
  LevelFns {                                                                                \
    n, vp::l##n::vpScalarSin, vp::l##n::vpScalarCos, vp::l##n::vpScalarTan,                 \
        vp::l##n::vpScalarPow, vp::l##n::vpScalarSqrt, vp::l##n::vpScalarSqrtF32,           \
        vp::l##n::vpScalarSinCosLargeArg, vp::l##n::vpScalarTanLargeArg,                    \
        vp::l##n::vpReducePiOver4X87                                                        \
  }

// The function sets of the levels this machine can run.
inline std::vector<LevelFns> runnableLevels() {
  const LevelFns all[] = {SCALARTEST_LEVEL(0), SCALARTEST_LEVEL(1), SCALARTEST_LEVEL(2),
                          SCALARTEST_LEVEL(3), SCALARTEST_LEVEL(4)};
  std::vector<LevelFns> out;
  for (const LevelFns& f : all)
    if (vpkit::levelSupported(f.level)) out.push_back(f);
  return out;
}

// True when long double arithmetic really keeps 64 significant bits.
inline bool extendedPrecisionWorks() {
  volatile long double one = 1.0L, tiny = 0x1p-60L;
  return (one + tiny) - one == tiny;
}

// Distance of v from the reference in units of the last place of the
// reference (double spacing at its magnitude).
inline double ulpError(double v, long double ref) {
  int e;
  std::frexp(static_cast<double>(ref), &e);
  const long double ulp = std::ldexp(1.0L, (e < -1021 ? -1021 : e) - 53);
  return static_cast<double>(std::fabs(static_cast<long double>(v) - ref) / ulp);
}

}  // namespace scalartest

#define SCALARTEST_NEED_EXTENDED()                                                    \
  do {                                                                                \
    if (!::scalartest::extendedPrecisionWorks())                                      \
      GTEST_SKIP() << "no true x87 extended precision here (valgrind emulates it)"; \
  } while (0)
