// One table of edge values through every reciprocal, root and rational-power
// kernel (and the logarithm, whose level-4 reduction takes a reciprocal
// start), in every mode, at every level the machine runs, with the caller's
// denormals-are-zero and flush-to-zero off and on. Each lane must give one
// answer: the same bits alone (n = 1), inside a long vector at the head, in
// a main block and in the tail, and beside all the other edge values; that
// answer must be the exact result or lie close to it, and a zero, infinity or
// NaN that the argument does not call for must not come back as success.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "error_hook_recorder.h"
#include "explog_common.h"
#include "vector/kit/kit.h"
#include "vector/math/vm_recip.h"

namespace {
using vp::VmAccuracy;
using vp::VmFunctionKind;
constexpr VmAccuracy kModes[] = {VmAccuracy::Medium, VmAccuracy::High, VmAccuracy::Fast};

// Magnitudes at the edges of each family: zeros, subnormals (the smallest,
// one whose reciprocal is finite, ones whose reciprocal overflows or lies
// within a few units of the largest double), the smallest normals, the ends
// of the kernels' ordinary ranges, values whose square or reciprocal leaves
// the normal range, the largest values, infinity and NaNs. Each goes in
// with both signs.
const std::vector<double>& edgeValues() {
  static const std::vector<double> values = [] {
    const uint64_t magnitudes[] = {
        0x0000000000000000u,  // 0
        0x0000000000000001u,  // 2^-1074
        0x0000000000000003u,
        0x00001D1A94A20000u,  // about 1e-310
        0x0004000000000000u,  // 2^-1024: reciprocal 2^1024 overflows
        0x0004000000000001u,  // reciprocal just below the largest double
        0x0004000000000008u,
        0x0004000000000080u,
        0x0005000000000000u,
        0x0008000000000000u,  // 2^-1023: reciprocal 2^1023
        0x000FFFFFFFFFFFFFu,  // largest subnormal
        0x0010000000000000u,  // 2^-1022
        0x0018000000000000u,
        0x001FFFFFFFFFFFFFu,
        0x0020000000000000u,  // 2^-1021
        0x0030000000000000u,  // 2^-1020
        0x0350000000000000u,  // 2^-970
        0x034FFFFFFFFFFFFFu,
        0x1FF0000000000000u,  // 2^-512: square at the bottom of the normals
        0x1FE0000000000000u,  // 2^-513: square subnormal
        0x1CC0000000000000u,  // square below the subnormals
        0x3FF0000000000000u,  // 1
        0x5FF0000000000000u,  // 2^512: square overflows
        0x6A90000000000000u,  // 2^682
        0x6A8FFFFFFFFFFFFFu,
        0x7FCFFFFFFFFFFFFFu,  // just below 2^1021
        0x7FD0000000000000u,  // 2^1022: reciprocal subnormal
        0x7FE0000000000000u,  // 2^1023
        0x7FE8000000000000u,
        0x7FEFFFFFFFFFFFFFu,  // largest double
        0x7FF0000000000000u,  // infinity
        0x7FF8000000000000u,  // quiet NaN
        0x7FF4000000000123u,  // signalling NaN
    };
    std::vector<double> v;
    for (uint64_t m : magnitudes) {
      v.push_back(fromBits(m));
      v.push_back(fromBits(m | 0x8000000000000000u));
    }
    return v;
  }();
  return values;
}

// What a family must give for x: the exact value (long double, rounded once
// to double by the comparison) and the status the family reports.
struct Family {
  const char* name;
  VmFunctionKind kind;
  long double (*exact)(long double);
  int32_t (*status)(double x, int level, VmAccuracy a);
  // What a NaN argument gives: that NaN made quiet, the NaN unchanged, or a
  // NaN (the Baseline and Sse42 Fast logarithm passes a signalling NaN on
  // unchanged while the other levels quiet it).
  enum NaNRule { kQuieted, kUnchanged, kSomeNaN } nan = kQuieted;
};

bool negative(double x) { return std::signbit(x) && !std::isnan(x) && x != 0.0; }
int32_t zeroPole(double x) { return x == 0.0 ? 18 : 0; }
// A finite argument whose exact result lies beyond the largest double: the
// infinity comes with the overflow warning.
int32_t overflowFrom(double x, long double exact) {
  return std::isfinite(x) && std::isinf(static_cast<double>(exact)) ? 12 : 0;
}
// The Avx512 Fast reciprocal has no reports at all, by its definition.
bool silentKernel(VmFunctionKind kind, int level, VmAccuracy a) {
  return kind == VmFunctionKind::Recip && level == 4 && a == VmAccuracy::Fast;
}

const Family kFamilies[] = {
    {"recip", VmFunctionKind::Recip, [](long double x) { return 1.0L / x; },
     [](double x, int level, VmAccuracy a) {
       if (silentKernel(VmFunctionKind::Recip, level, a)) return 0;
       // Subnormals up to 2^-1024 overflow.
       return x == 0.0 ? 18 : overflowFrom(x, 1.0L / x);
     }},
    {"sqrt", VmFunctionKind::Sqrt, [](long double x) { return std::sqrt(x); },
     [](double x, int, VmAccuracy) { return negative(x) ? 19 : 0; }},
    {"rsqrt", VmFunctionKind::RecipSqrt, [](long double x) { return 1.0L / std::sqrt(x); },
     [](double x, int, VmAccuracy) { return x == 0.0 ? 18 : negative(x) ? 19 : 0; }},
    {"cbrt", VmFunctionKind::Cbrt, [](long double x) { return std::cbrt(x); },
     [](double, int, VmAccuracy) { return 0; }},
    {"rcbrt", VmFunctionKind::RecipCbrt, [](long double x) { return 1.0L / std::cbrt(x); },
     [](double x, int, VmAccuracy) { return zeroPole(x); }},
    {"pow2/3", VmFunctionKind::PowTwoThirds, [](long double x) { return std::cbrt(x * x); },
     [](double, int, VmAccuracy) { return 0; }},
    {"pow3/2", VmFunctionKind::PowThreeHalves,
     [](long double x) {
       // Both zeros give +0, and arguments below 2.8951698254848321e-216
       // give +0 by the family's rule (their powers would be subnormal).
       if (x == 0.0L) return 0.0L;
       if (x > 0 && x < 2.8951698254848321e-216L) return 0.0L;
       return x * std::sqrt(x);
     },
     [](double x, int, VmAccuracy) {
       // From about 2^682.67 on the power overflows.
       return negative(x) ? 19 : x > 0 ? overflowFrom(x, static_cast<long double>(x) * std::sqrt(static_cast<long double>(x))) : 0;
     },
     Family::kUnchanged},
    {"ln", VmFunctionKind::Ln, [](long double x) { return std::log(x); },
     [](double x, int, VmAccuracy) { return x == 0.0 ? 18 : negative(x) ? 19 : 0; }, Family::kSomeNaN},
};

// Within a few units of the exact value (the Fast modes' bounds are relative
// and coarser); zeros, infinities and NaNs exactly where the exact value is
// one of them (a NaN in any pattern).
::testing::AssertionResult closeTo(double got, long double exact, double x) {
  const double want = static_cast<double>(exact);
  if (std::isnan(want)) {
    if (std::isnan(got)) return ::testing::AssertionSuccess();
  } else if (std::isinf(want) || want == 0.0) {
    if (vpkit::bitEqual(got, want)) return ::testing::AssertionSuccess();
  } else if (std::isfinite(got) && got != 0.0 &&
             (ulpError(got, exact) <= 4.0 || std::fabs((got - exact) / exact) < 1e-8L)) {
    return ::testing::AssertionSuccess();
  }
  char text[160];
  std::snprintf(text, sizeof text, "x=%a (%.17g): got %a (%.17g), want %a (%.17g)", x, x, got, got, want, want);
  return ::testing::AssertionFailure() << text;
}

// Results of `xs` with the caller's MXCSR set to `mxcsr`, and the reports.
struct Outcome {
  int32_t status;
  std::vector<double> out;
  std::vector<HookReport> reports;
};
Outcome run(vp::VmUnaryKernel k, const std::vector<double>& xs, size_t byteOffset, uint32_t mxcsr) {
  const size_t n = xs.size();
  vpkit::GuardedBuffer<double> src(n, byteOffset), dst(n, byteOffset);
  for (size_t i = 0; i < n; ++i) src[i] = xs[i];
  Outcome r;
  {
    vpkit::MxcsrGuard keep;
    HookRecorder rec(src.data(), dst.data());
    vpkit::writeMxcsr(mxcsr);
    r.status = k(src.data(), dst.data(), static_cast<int32_t>(n));
    EXPECT_EQ(vpkit::readMxcsr() & 0xFFC0u, mxcsr & 0xFFC0u) << "caller's modes not restored";
    r.reports = rec.reports;
  }
  r.out.assign(dst.data(), dst.data() + n);
  return r;
}

constexpr uint32_t kPlainModes = 0x1F80u, kFlushModes = 0x1F80u | 0x8040u;  // DAZ and FTZ on

void checkFamily(const Family& f) {
  const std::vector<double>& edges = edgeValues();
  vpkit::forEachLevel([&](int level) {
    for (VmAccuracy a : kModes) {
      const auto k = unaryKernel(level, f.kind, a);
      SCOPED_TRACE(std::string(f.name) + " mode " + std::to_string(int(a)));
      std::vector<double> withoutFlush;
      for (uint32_t mxcsr : {kPlainModes, kFlushModes}) {
        SCOPED_TRACE(mxcsr == kPlainModes ? "DAZ off" : "DAZ on");
        // Alone (a one-element tail): the answer every other place must give.
        std::vector<double> alone(edges.size());
        for (size_t e = 0; e < edges.size(); ++e) {
          const double x = edges[e];
          const int32_t want = f.status(x, level, a);
          Outcome r = run(k, {x}, 0, mxcsr);
          alone[e] = r.out[0];
          EXPECT_TRUE(closeTo(r.out[0], f.exact(x), x));
          if (std::isnan(x) && f.nan != Family::kSomeNaN) {
            const uint64_t quiet = f.nan == Family::kQuieted ? 0x0008000000000000u : 0;
            EXPECT_EQ(toBits(r.out[0]), toBits(x) | quiet) << "x=" << x;
          }
          EXPECT_EQ(r.status, want) << "x=" << x;
          ASSERT_EQ(r.reports.size(), want ? 1u : 0u) << "x=" << x;
          // An infinity or NaN from a finite non-zero argument comes with a
          // report, also where the exact value itself overflows.
          if (std::isfinite(x) && x != 0.0 && (std::isnan(r.out[0]) || std::isinf(r.out[0])) &&
              !silentKernel(f.kind, level, a)) {
            EXPECT_NE(r.status, 0) << "x=" << x << " gives " << r.out[0] << " as success";
          }
        }
        // The kernels set their own floating-point mode (denormals kept), so
        // the caller's flush modes change nothing, except in the logarithm's
        // Fast kernel at levels 0 and 1, which runs in the caller's mode.
        if (mxcsr == kPlainModes) {
          withoutFlush = alone;
        } else if (!(f.kind == VmFunctionKind::Ln && a == VmAccuracy::Fast && level <= 1)) {
          for (size_t e = 0; e < edges.size(); ++e)
            EXPECT_TRUE(vpkit::bitEqual(alone[e], withoutFlush[e])) << "x=" << edges[e] << " with DAZ on";
        }
        // In a long vector of ordinary values: at the head (from an
        // unaligned start), in the main blocks and in the tail, beside a
        // zero.
        for (size_t e = 0; e < edges.size(); ++e) {
          const double x = edges[e];
          for (size_t offset : {0u, 8u, 24u}) {
            for (size_t at : {0u, 1u, 3u, 9u, 40u, 70u, 131u, 134u}) {
              std::vector<double> xs(135);
              for (size_t i = 0; i < xs.size(); ++i) xs[i] = 0.75 + 0.125 * static_cast<double>(i);
              xs[at] = x;
              xs[at == 0 ? 1 : at - 1] = 0.0;
              Outcome r = run(k, xs, offset, mxcsr);
              EXPECT_TRUE(vpkit::bitEqual(r.out[at], alone[e]))
                  << "x=" << std::hex << toBits(x) << " at " << std::dec << at << " offset " << offset << ": "
                  << std::hex << toBits(r.out[at]) << " alone " << toBits(alone[e]);
            }
          }
        }
        // All the edges side by side, rotated through every position of
        // the first block, from aligned and unaligned starts.
        for (size_t turn = 0; turn < 40; ++turn) {
          std::vector<double> xs(edges.size());
          for (size_t i = 0; i < xs.size(); ++i) xs[(i + turn) % xs.size()] = edges[i];
          Outcome r = run(k, xs, 8 * (turn % 4), mxcsr);
          std::vector<int32_t> reported;
          for (const HookReport& rep : r.reports) reported.push_back(rep.index);
          std::vector<int32_t> expected;
          int32_t last = 0;
          for (size_t i = 0; i < xs.size(); ++i) {
            const size_t e = (i + xs.size() - turn % xs.size()) % xs.size();
            EXPECT_TRUE(vpkit::bitEqual(r.out[i], alone[e]))
                << "x=" << std::hex << toBits(edges[e]) << " at " << std::dec << i << " beside the edges: " << std::hex
                << toBits(r.out[i]) << " alone " << toBits(alone[e]);
            if (int32_t s = f.status(edges[e], level, a)) {
              expected.push_back(static_cast<int32_t>(i));
              last = s;
            }
          }
          EXPECT_EQ(reported, expected);
          EXPECT_EQ(r.status, last);
        }
      }
    }
  });
}

// Patterns sampled around the edges (subnormals, the smallest normals, the
// ordinary ranges' ends, the top binades) with random signs and fractions,
// in one long vector: each lane within the family's bounds, as honest as
// above, and the same as alone.
TEST(RootRecipEdges, SampledNearTheEdges) {
  std::mt19937_64 g(96);
  std::vector<double> xs(3000);
  const uint64_t exponents[] = {0, 0, 0, 1, 2, 3, 4, 0x34F, 0x350, 0x1FF, 0x200, 0x7FC, 0x7FD, 0x7FE, 0x7FE};
  for (double& x : xs) {
    const uint64_t e = exponents[g() % std::size(exponents)];
    uint64_t fraction = g() >> 12;
    if (g() % 4 == 0) fraction >>= g() % 52;  // small subnormals, fractions near a binade's start
    x = fromBits((g() & 1) << 63 | e << 52 | fraction);
  }
  vpkit::forEachLevel([&](int level) {
    for (const Family& f : kFamilies) {
      for (VmAccuracy a : kModes) {
        SCOPED_TRACE(std::string(f.name) + " mode " + std::to_string(int(a)));
        const auto k = unaryKernel(level, f.kind, a);
        std::vector<double> out(xs.size());
        HookRecorder rec(xs.data(), out.data());
        k(xs.data(), out.data(), static_cast<int32_t>(xs.size()));
        std::vector<int32_t> statusAt(xs.size(), 0);
        for (const HookReport& r : rec.reports) statusAt[r.index] = r.status;
        int bad = 0;
        for (size_t i = 0; i < xs.size() && bad < 5; ++i) {
          const double x = xs[i];
          double y;
          HookRecorder one(&x, &y);
          const int32_t status = k(&x, &y, 1);
          const bool same = vpkit::bitEqual(y, out[i]) && status == statusAt[i];
          const bool close = closeTo(y, f.exact(x), x);
          const bool honest =
              status != 0 || !(std::isnan(y) || std::isinf(y)) || silentKernel(f.kind, level, a);
          if (!same || !close || !honest || status != f.status(x, level, a)) {
            ++bad;
            ADD_FAILURE() << closeTo(y, f.exact(x), x).message() << " status " << status << " in the block "
                          << std::hexfloat << out[i] << " status " << statusAt[i];
          }
        }
      }
    }
  });
}

// The power with a constant exponent where it takes a reciprocal: the
// negative integer exponents (the reciprocal of x^k in Medium and Fast mode),
// and the general path (at level 4 its reduction takes a reciprocal start),
// with a negative and a positive exponent. The handed-on exponents (-1, 1/2,
// -1/2, 3/2 and the thirds) run the kernels above. Each lane gives one
// answer wherever it stands, with the same report; the answer is the exact
// power or, for the integer exponents, the reciprocal of the rounded power
// (the chain's own result, whose power may overflow or lose bits).
TEST(RootRecipEdges, PowerWithConstantExponent) {
  const std::vector<double>& edges = edgeValues();
  vpkit::forEachLevel([&](int level) {
    for (VmAccuracy a : kModes) {
      const auto k = tableOf(level)[VmFunctionKind::PowConst].kernelAs<vp::VmPowConstKernel>(a);
      for (double b : {-2.0, -3.0, -4.0, -2.5, 0.37}) {
        SCOPED_TRACE("pow mode " + std::to_string(int(a)) + " b=" + std::to_string(b));
        auto runPow = [&](const std::vector<double>& xs, size_t offset, uint32_t mxcsr) {
          const size_t n = xs.size();
          vpkit::GuardedBuffer<double> src(n, offset), dst(n, offset);
          for (size_t i = 0; i < n; ++i) src[i] = xs[i];
          Outcome r;
          vpkit::MxcsrGuard keep;
          HookRecorder rec(src.data(), dst.data());
          vpkit::writeMxcsr(mxcsr);
          r.status = k(src.data(), b, dst.data(), static_cast<int32_t>(n));
          EXPECT_EQ(vpkit::readMxcsr() & 0xFFC0u, mxcsr & 0xFFC0u) << "caller's modes not restored";
          r.reports = rec.reports;
          r.out.assign(dst.data(), dst.data() + n);
          return r;
        };
        for (uint32_t mxcsr : {kPlainModes, kFlushModes}) {
          SCOPED_TRACE(mxcsr == kPlainModes ? "DAZ off" : "DAZ on");
          std::vector<double> alone(edges.size());
          std::vector<int32_t> aloneStatus(edges.size());
          for (size_t e = 0; e < edges.size(); ++e) {
            const double x = edges[e];
            Outcome r = runPow({x}, 0, mxcsr);
            alone[e] = r.out[0];
            aloneStatus[e] = r.status;
            ASSERT_EQ(r.reports.size(), r.status ? 1u : 0u) << "x=" << x;
            const long double exact = std::pow(static_cast<long double>(x), static_cast<long double>(b));
            const bool integer = b == std::floor(b);
            const long double chain =
                1.0L / static_cast<double>(std::pow(static_cast<long double>(x), -static_cast<long double>(b)));
            EXPECT_TRUE(closeTo(r.out[0], exact, x) || (integer && closeTo(r.out[0], chain, x)));
            if (std::isnan(x)) {
              EXPECT_EQ(toBits(r.out[0]), toBits(x) | 0x0008000000000000u) << "NaN made quiet";
            }
            if (std::isfinite(x) && x != 0.0 && (std::isnan(r.out[0]) || std::isinf(r.out[0])) &&
                std::isfinite(static_cast<double>(exact))) {
              EXPECT_NE(r.status, 0) << "x=" << x << " gives " << r.out[0] << " as success";
            }
            // The reciprocal of a power: an infinity from a finite nonzero
            // base is an overflow in every mode, except where Medium and
            // Fast's power x^k itself came out zero and its reciprocal is
            // the pole (and the Avx512 Fast mode, whose reciprocal reports
            // nothing).
            if (integer && std::isfinite(x) && x != 0.0 && !silentKernel(VmFunctionKind::Recip, level, a)) {
              double power = x * x;
              for (int i = 2; i < static_cast<int>(-b); ++i) power *= x;
              const int32_t want = !std::isinf(r.out[0]) ? 0 : (a != VmAccuracy::High && power == 0.0) ? 18 : 12;
              EXPECT_EQ(r.status, want) << "x=" << x;
            }
          }
          for (size_t turn = 0; turn < 40; ++turn) {
            std::vector<double> xs(edges.size());
            for (size_t i = 0; i < xs.size(); ++i) xs[(i + turn) % xs.size()] = edges[i];
            Outcome r = runPow(xs, 8 * (turn % 4), mxcsr);
            std::vector<std::pair<int32_t, int32_t>> reported, expected;
            for (const HookReport& rep : r.reports) reported.push_back({rep.index, rep.status});
            int32_t last = 0;
            for (size_t i = 0; i < xs.size(); ++i) {
              const size_t e = (i + xs.size() - turn % xs.size()) % xs.size();
              EXPECT_TRUE(vpkit::bitEqual(r.out[i], alone[e]))
                  << "x=" << std::hex << toBits(edges[e]) << " at " << std::dec << i << " beside the edges: "
                  << std::hex << toBits(r.out[i]) << " alone " << toBits(alone[e]);
              if (aloneStatus[e]) {
                expected.push_back({static_cast<int32_t>(i), aloneStatus[e]});
                last = aloneStatus[e];
              }
            }
            EXPECT_EQ(reported, expected);
            EXPECT_EQ(r.status, last);
          }
        }
      }
    }
  });
}

TEST(RootRecipEdges, Reciprocal) {
  checkFamily(kFamilies[0]);
  // The plug-in's entries give their kernels' answers for every edge.
  const std::vector<double>& edges = edgeValues();
  vpkit::forEachLevel([&](int level) {
    for (VmAccuracy a : {VmAccuracy::High, VmAccuracy::Fast}) {
      const auto k = unaryKernel(level, VmFunctionKind::Recip, a);
      std::vector<double> viaEntry(edges.size()), viaKernel(edges.size());
      const int32_t n = static_cast<int32_t>(edges.size());
      const VectorStatus s1 = a == VmAccuracy::High ? vpRecipHighF64(edges.data(), viaEntry.data(), n)
                                                    : vpRecipFastF64(edges.data(), viaEntry.data(), n);
      EXPECT_EQ(s1, k(edges.data(), viaKernel.data(), n)) << "mode " << int(a);
      for (size_t i = 0; i < edges.size(); ++i)
        EXPECT_TRUE(vpkit::bitEqual(viaEntry[i], viaKernel[i])) << "mode " << int(a) << " x=" << edges[i];
    }
  });
}
TEST(RootRecipEdges, SquareRoot) { checkFamily(kFamilies[1]); }
TEST(RootRecipEdges, ReciprocalSquareRoot) { checkFamily(kFamilies[2]); }
TEST(RootRecipEdges, CubeRoot) { checkFamily(kFamilies[3]); }
TEST(RootRecipEdges, ReciprocalCubeRoot) { checkFamily(kFamilies[4]); }
TEST(RootRecipEdges, PowerTwoThirds) { checkFamily(kFamilies[5]); }
TEST(RootRecipEdges, PowerThreeHalves) { checkFamily(kFamilies[6]); }
TEST(RootRecipEdges, Logarithm) { checkFamily(kFamilies[7]); }

}  // namespace
