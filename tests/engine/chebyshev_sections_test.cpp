// The Chebyshev sections against the vector library's direct form of the
// same type, order, cut-off and ripple.
#include "engine/chebyshev_sections.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdint>
#include <vector>

#include "vector/signal/iir.h"

namespace {

using Z = std::complex<long double>;

// b(1/z) / a(1/z) of taps b0..bn, a0..an at z, in long double.
Z DirectForm(const double* taps, int32_t n, Z z) {
  const Z u = 1.0L / z;
  Z num = 0.0L, den = 0.0L;
  for (int32_t k = n; k >= 0; --k) {
    num = num * u + (long double)taps[k];
    den = den * u + (long double)taps[n + 1 + k];
  }
  return num / den;
}

Z Sections(const double* sos, int32_t order, Z z) {
  Z h = 1.0L;
  for (int32_t s = 0; s < order / 2; ++s) h *= DirectForm(sos + 6 * s, 2, z);
  return h;
}

// The cascade's denominator a0..a(order) as one polynomial.
std::vector<double> Denominator(const double* sos, int32_t order) {
  std::vector<double> a(sos + 3, sos + 6);
  for (int32_t s = 1; s < order / 2; ++s) {
    std::vector<double> next(a.size() + 2, 0.0);
    for (size_t i = 0; i < a.size(); ++i)
      for (size_t j = 0; j < 3; ++j) next[i + j] += a[i] * sos[6 * s + 3 + int32_t(j)];
    a = next;
  }
  return a;
}

// Every type, order, cut-off (the whole range) and ripple the filter block
// designs (its ripple runs to 15 dB and down to a small fraction of a
// decibel in a fast sweep; the designs take up to 29).
TEST(ChebyshevSectionsTest, TheLibrarysDirectFormAsSections) {
  int32_t size = 0;
  ASSERT_EQ(vpIirDesignBufferSize(4, &size), 0);
  std::vector<uint8_t> buffer(static_cast<size_t>(size));
  for (bool high : {false, true})
    for (int32_t order : {2, 4})
      for (double freq : {0.0005, 0.003, 0.02, 0.1, 0.3, 0.45, 0.49})
        for (double ripple : {0.01, 1.0, 7.0, 15.0, 29.0}) {
          SCOPED_TRACE(testing::Message() << (high ? "high-pass" : "low-pass") << ", order " << order << ", f "
                                          << freq << ", ripple " << ripple);
          double direct[10];
          ASSERT_EQ((high ? vpIirDesignHighpassF64 : vpIirDesignLowpassF64)(order, direct, vp::iir::kChebyshevI,
                                                                          buffer.data(), freq, ripple),
                    0);
          double sos[12];
          ASSERT_TRUE(ChebyshevSections(high, order, freq, ripple, sos));
          // The same poles at every cut-off.
          const std::vector<double> a = Denominator(sos, order);
          for (int32_t k = 0; k <= order; ++k) EXPECT_NEAR(a[size_t(k)], direct[order + 1 + k], 1e-13) << k;
          // The same gain where the pass band ends untouched.
          const Z end = high ? -1.0L : 1.0L;
          const long double want = std::abs(DirectForm(direct, order, end));
          EXPECT_NEAR(double(std::abs(Sections(sos, order, end)) / want), 1.0, 1e-9);
          // The same response over the band, from the cut-offs up where the
          // direct form of order 4 is not lost in its own rounding (at 0.003
          // it is off by up to 5e-5 from the exact response, at 0.0005 by
          // 0.1): relative, down to 80 dB below the pass band.
          if (freq < 0.1) continue;
          long double worst = 0.0L;
          for (int32_t i = 0; i <= 400; ++i) {
            const long double f = 0.4999L * std::pow(1e-5L, (long double)i / 400.0L);
            const Z z = std::polar(1.0L, 2.0L * std::acos(-1.0L) * f);
            const Z d = DirectForm(direct, order, z);
            if (std::abs(d) > 1e-4L) worst = std::max(worst, std::abs(Sections(sos, order, z) - d) / std::abs(d));
          }
          EXPECT_LT(double(worst), 1e-9);
        }
}

// What the library refuses has no sections either, and they stay untouched.
TEST(ChebyshevSectionsTest, RefusesWhatHasNoDesign) {
  struct Case {
    int32_t order;
    double freq, ripple;
  };
  const Case cases[] = {{4, 0.0, 1.0},  {4, -0.1, 1.0}, {4, 0.5, 1.0},      {4, NAN, 1.0}, {4, 0.1, 0.0},
                        {4, 0.1, 29.5}, {4, 0.1, NAN},  {3, 0.1, 1.0},      {6, 0.1, 1.0}, {2, 0.1, -1.0}};
  for (const Case& c : cases) {
    double sos[12];
    std::fill_n(sos, 12, 7.0);
    EXPECT_FALSE(ChebyshevSections(false, c.order, c.freq, c.ripple, sos)) << c.order << " " << c.freq << " " << c.ripple;
    EXPECT_TRUE(std::all_of(sos, sos + 12, [](double v) { return v == 7.0; }));
  }
}

}  // namespace
