#pragma once
// Helpers shared by the reciprocal, rounding, logarithm and exponential tests.
#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

#include "error_hook_recorder.h"
#include "vector/kit/kit.h"
#include "vector/math/vm_records.h"

using vpkit::fromBits;
using vpkit::toBits;

// Distance in units in the last place of `got` from the exact value `ref`.
inline double ulpError(double got, long double ref) {
  if (std::isinf(ref) || std::isnan(ref)) return got == ref ? 0.0 : 1e30;
  int e;
  std::frexp(static_cast<double>(ref), &e);
  long double ulp = std::ldexp(1.0L, std::max(e - 53, -1074));
  return static_cast<double>(std::fabs(static_cast<long double>(got) - ref) / ulp);
}

// The function table of a level.
inline const vp::VmFunctionTable& tableOf(int level) {
  static const vp::VmFunctionTable* tables[5] = VP_LEVELS(kVmFunctionTable);
  return *tables[level];
}
inline vp::VmUnaryKernel unaryKernel(int level, vp::VmFunctionKind k, vp::VmAccuracy a) {
  return tableOf(level)[k].kernelAs<vp::VmUnaryKernel>(a);
}

// Random doubles with exponents spread over [lo, hi] and random signs
// when `signs`.
inline std::vector<double> spread(size_t n, int lo, int hi, bool signs, uint32_t seed) {
  std::mt19937_64 g(seed);
  std::vector<double> v(n);
  for (auto& x : v) {
    int e = lo + static_cast<int>(g() % static_cast<uint64_t>(hi - lo + 1));
    double m = 1.0 + static_cast<double>(g() >> 12) * 0x1p-52;
    x = std::ldexp(m, e);
    if (signs && (g() & 1)) x = -x;
  }
  return v;
}

// One argument x at each position in turn of an array of ordinary values
// long enough for two main blocks and a tail at every level: the status
// and the one report it makes (when `status` is not 0) must name that
// position, `check` gets the element's result, and every other element
// must come out as it does without x.
template <class Check>
void atEveryPosition(vp::VmUnaryKernel k, double x, int32_t status, Check check) {
  constexpr int32_t n = 135;
  std::vector<double> src(n), plain(n), dst(n);
  for (int32_t i = 0; i < n; ++i) src[i] = 0.75 + 0.125 * i;
  ASSERT_EQ(k(src.data(), plain.data(), n), 0);
  for (int32_t p = 0; p < n; ++p) {
    std::vector<double> in = src;
    in[p] = x;
    HookRecorder rec(in.data(), dst.data());
    ASSERT_EQ(k(in.data(), dst.data(), n), status) << "x=" << x << " at " << p;
    check(dst[p]);
    ASSERT_EQ(rec.reports.size(), status != 0 ? 1u : 0u) << "x=" << x << " at " << p;
    if (status != 0) {
      EXPECT_EQ(rec.reports[0].index, p);
    }
    for (int32_t i = 0; i < n; ++i) {
      if (i != p) {
        ASSERT_TRUE(vpkit::bitEqual(dst[i], plain[i])) << "x=" << x << " at " << p << ": " << i;
      }
    }
  }
}
