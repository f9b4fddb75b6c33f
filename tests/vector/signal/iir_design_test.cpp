// IIR design: checks, exact small cases, gains, sweeps that must terminate
// with stable filters, and the linear algebra underneath.
#include <cmath>
#include <complex>
#include <cstring>
#include <vector>

#include "iir_test_util.h"
#include "vector/kit/kit.h"
#include "vector/signal/iir_design_levels.h"
#include "vector/signal/x87_control.h"

using namespace iirtest;

namespace {

using Design = VectorStatus (*)(int32_t, double*, int32_t, uint8_t*, double, double);
const Design kLow = vpIirDesignLowpassF64, kHigh = vpIirDesignHighpassF64;

// Orders 1, 7 and 12 report the same size, which is why the tests below pass a buffer of 16800
// whatever order they design. A refused order leaves the caller's size at 5, and a null pointer is
// reported before a bad order, as order 99 shows.
TEST(IirDesign, BufferSize) {
  for (int32_t order : {1, 7, 12}) {
    int32_t size = 0;
    EXPECT_EQ(vpIirDesignBufferSize(order, &size), 0);
    EXPECT_EQ(size, 16800);
  }
  for (int32_t order : {0, 13, -1}) {
    int32_t size = 5;
    EXPECT_EQ(vpIirDesignBufferSize(order, &size), -206);
    EXPECT_EQ(size, 5);
  }
  EXPECT_EQ(vpIirDesignBufferSize(4, nullptr), -8);
  EXPECT_EQ(vpIirDesignBufferSize(99, nullptr), -8);
}

// Cases with two bad arguments pin the order of the checks: null pointers (-8), then frequency
// (-208), then order (-206), then ripple (-209). Order 13 with frequency 0.7 gives -208, and order
// 13 with ripple 40 gives -206.
TEST(IirDesign, ChecksInOrder) {
  struct Case { int32_t order; int32_t type; double freq, ripple; VectorStatus want; };
  const double nan = NAN;
  // Limits are probed with neighbouring doubles. The frequency must lie strictly between 0 and
  // 0.5, so 5e-324 and 0.49999999999999994 pass while 0.0 and 0.5 fail. For type 1 the ripple must
  // be above 0 and at most 29; type 0 ignores it and accepts -5 and 1000.
  const Case cases[] = {
      {13, 0, 0.7, 1, -208},  {13, 1, 0.25, 40, -206}, {4, 0, 0.0, 1, -208},
      {4, 0, 0.5, 1, -208},   {4, 0, -0.1, 1, -208},   {4, 0, nan, 1, -208},
      {0, 0, 0.2, 1, -206},   {4, 1, 0.2, 0.0, -209},  {4, 1, 0.2, -1, -209},
      {4, 1, 0.2, 29.000000000000004, -209},           {4, 1, 0.2, nan, -209},
      {4, 1, 0.2, 1e-17, -209},  // 10^(r/10) rounds to 1: no prototype
      {4, 1, 0.2, 29.0, 0},   {4, 0, 0.2, -5, 0},      {4, 0, 0.2, 1000, 0},
      {4, 0, 5e-324, 1, 0},   {4, 0, 0.49999999999999994, 1, 0},
  };
  Buffer buf(16800);
  std::vector<double> taps(26);
  for (Design d : {kLow, kHigh}) {
    EXPECT_EQ(d(4, nullptr, 0, buf.data(), 0.7, 1), -8);
    EXPECT_EQ(d(4, taps.data(), 0, nullptr, 0.2, 1), -8);
    for (const Case& c : cases)
      EXPECT_EQ(d(c.order, taps.data(), c.type, buf.data(), c.freq, c.ripple), c.want)
          << c.order << " " << c.freq << " " << c.ripple;
  }
}

// A status of 0 does not prove that taps were written: an unknown type returns 0 and leaves the
// taps and the buffer as they were.
TEST(IirDesign, UnknownTypeWritesNothing) {
  Buffer buf(16800);
  for (int32_t type : {2, -1}) {
    std::vector<double> taps(10, 3.5);
    std::vector<uint8_t> before(buf.raw);
    EXPECT_EQ(kLow(4, taps.data(), type, buf.data(), 0.2, 1.0), 0);
    for (double t : taps) EXPECT_EQ(t, 3.5);
    EXPECT_EQ(before, buf.raw);
  }
}

TEST(IirDesign, FirstAndSecondOrderValues) {
  for (int level = 0; level <= 4; ++level) {
    VPKIT_SKIP_UNLESS_LEVEL(level);
    vpkit::ScopedLevel scoped(level);
    Buffer buf(16800, 3);
    for (double f : {0.25, 0.1, 0.37}) {
      // First-order taps have a closed form under the bilinear transform, with t the prewarped
      // cutoff. For f = 0.25, t is 1 up to rounding, so the low-pass taps are 0.5, 0.5, 1, 0 and
      // the high-pass taps 0.5, -0.5, 1, 0.
      const double t = std::tan(M_PI * f);
      double lp[4], hp[4];
      ASSERT_EQ(kLow(1, lp, 0, buf.data(), f, 0), 0);
      ASSERT_EQ(kHigh(1, hp, 0, buf.data(), f, 0), 0);
      const double wantLp[4] = {t / (1 + t), t / (1 + t), 1, -(1 - t) / (1 + t)};
      const double wantHp[4] = {1 / (1 + t), -1 / (1 + t), 1, -(1 - t) / (1 + t)};
      for (int i = 0; i < 4; ++i) {
        EXPECT_NEAR(lp[i], wantLp[i], 1e-15) << level << " f " << f << " " << i;
        EXPECT_NEAR(hp[i], wantHp[i], 1e-15) << level << " f " << f << " " << i;
      }
      EXPECT_EQ(lp[2], 1.0);
    }
    double taps[6];
    ASSERT_EQ(kLow(2, taps, 0, buf.data(), 0.25, 0), 0);
    const double want[6] = {0.29289321881345, 0.58578643762690, 0.29289321881345, 1.0, 0.0,
                            3 - 2 * std::sqrt(2.0)};
    for (int i = 0; i < 6; ++i) EXPECT_NEAR(taps[i], want[i], 1e-13) << level << " " << i;
  }
}

// H(z) of taps b0..bN, a0..aN.
std::complex<double> response(const std::vector<double>& taps, int N, std::complex<double> z) {
  // zk holds z^-k, so one pass over k evaluates both polynomials. z = 1 gives the response at DC
  // and z = -1 at half the sample rate.
  std::complex<double> num = 0, den = 0, zk = 1;
  for (int k = 0; k <= N; ++k, zk /= z) {
    num += taps[k] * zk;
    den += taps[N + 1 + k] * zk;
  }
  return num / den;
}

TEST(IirDesign, Order12ButterworthRunsAtUnityDcGain) {
  Buffer buf(16800, 5);
  std::vector<double> taps(26);
  ASSERT_EQ(kLow(12, taps.data(), 0, buf.data(), 15000.0 / 44100.0, 0), 0);
  double sb = 0, sa = 0;
  for (int k = 0; k <= 12; ++k) {
    sb += taps[k];
    sa += taps[13 + k];
  }
  EXPECT_NEAR(sb / sa, 1.0, 1e-9);
  // The same buffer then holds the filter, which settles on DC at gain 1.
  IirState* s = nullptr;
  ASSERT_EQ(vpIirInitDirectF64(&s, taps.data(), 12, nullptr, buf.data()), 0);
  // The constant input runs long enough for the start-up transient to die out; the last output
  // alone is compared, as earlier ones still contain it.
  std::vector<double> x(4096, 1.0), y(4096);
  ASSERT_EQ(vpIirFilterF64(x.data(), y.data(), 4096, s), 0);
  EXPECT_NEAR(y.back(), 1.0, 1e-9);
}

TEST(IirDesign, ChebyshevGains) {
  for (int level = 0; level <= 4; ++level) {
    VPKIT_SKIP_UNLESS_LEVEL(level);
    vpkit::ScopedLevel scoped(level);
    Buffer buf(16800);
    for (int N : {2, 3, 4, 7}) {
      for (double r : {1.0, 3.0, 0.5}) {
        // An even-order Chebyshev response begins its pass band at the bottom of the ripple, an
        // odd-order one at the top. With r = 1 the even orders therefore have gain 10^(-1/20) =
        // 0.891 at the reference point, and the odd ones 1.
        const double target = N % 2 ? 1.0 : std::pow(10.0, -r / 20);
        std::vector<double> lp(2 * N + 2), hp(2 * N + 2);
        ASSERT_EQ(kLow(N, lp.data(), 1, buf.data(), 0.2, r), 0);
        ASSERT_EQ(kHigh(N, hp.data(), 1, buf.data(), 0.2, r), 0);
        EXPECT_NEAR(std::abs(response(lp, N, 1.0)), target, 1e-12) << level << " N " << N;
        EXPECT_NEAR(std::abs(response(hp, N, -1.0)), target, 1e-12) << level << " N " << N;
        const auto edge = std::polar(1.0, 2 * M_PI * 0.2);
        EXPECT_NEAR(std::abs(response(lp, N, edge)), std::pow(10.0, -r / 20), 1e-9);
        EXPECT_NEAR(std::abs(response(hp, N, edge)), std::pow(10.0, -r / 20), 1e-9);
      }
    }
    double t2[6];
    ASSERT_EQ(kLow(2, t2, 1, buf.data(), 0.1, 1.0), 0);
    EXPECT_NEAR((t2[0] + t2[1] + t2[2]) / (t2[3] + t2[4] + t2[5]), 0.8912509381337456, 1e-12);
  }
}

// Poles of the denominator, through the eigenvalues of its companion matrix.
double largestPole(const std::vector<double>& taps, int N) {
  // The polynomial z^N + a1 z^(N-1) + ... + aN is the characteristic polynomial of this matrix.
  // Nothing is divided by a0, so the taps must already have a0 = 1. It sits at index N + 1, which
  // puts a1 at N + 2.
  std::vector<double> a(N * N, 0.0), re(N), im(N);
  for (int j = 0; j < N; ++j) a[j] = -taps[N + 2 + j];
  for (int i = 1; i < N; ++i) a[i * N + i - 1] = 1.0;
  // Level 0 finds the poles for the taps of all levels, so a difference between levels cannot come
  // from the solver used for checking.
  vp::l0::IirDesignEigenvalues(a.data(), N, re.data(), im.data());
  double m = 0;
  for (int i = 0; i < N; ++i) m = std::max(m, std::hypot(re[i], im[i]));
  return m;
}

// Every order, frequency and ripple returns, at every level; where the
// direct form is well conditioned the filter is stable and meets its gain,
// and the levels agree.
TEST(IirDesign, SweepsTerminateWithStableFilters) {
  const double freqs[] = {0.001, 0.01, 0.05, 0.1, 0.2, 0.3, 0.4, 0.45, 0.49};
  const double ripples[] = {-1, 1e-6, 0.1, 1, 3, 10, 29};  // -1: Butterworth
  std::vector<std::vector<double>> first;
  for (int level = 0; level <= 4; ++level) {
    VPKIT_SKIP_UNLESS_LEVEL(level);
    vpkit::ScopedLevel scoped(level);
    Buffer buf(16800, 9);
    // Position in first, counted anew for each level. It matches because the loops run in the same
    // order every time: 12 orders, 9 frequencies, 7 ripples and 2 kinds make 1512 designs.
    size_t at = 0;
    for (int N = 1; N <= 12; ++N)
      for (double f : freqs)
        for (double r : ripples)
          for (bool high : {false, true}) {
            std::vector<double> taps(2 * N + 2);
            ASSERT_EQ((high ? kHigh : kLow)(N, taps.data(), r < 0 ? 0 : 1, buf.data(), f, r), 0);
            for (double t : taps) ASSERT_TRUE(std::isfinite(t)) << N << " " << f << " " << r;
            // Poles of high-order filters crowd together near the ends of the band, where rounding
            // the taps moves them a lot. Order 5 at 0.01 is therefore asked for finite taps and
            // nothing more, while order 4 is checked fully at all nine frequencies.
            const bool conditioned = N <= 4 || (f >= 0.05 && f <= 0.45);
            if (conditioned) {
              EXPECT_LT(largestPole(taps, N), 1.0) << level << " N " << N << " f " << f;
              const double target = (r < 0 || N % 2) ? 1.0 : std::pow(10.0, -r / 20);
              // The gain at the reference point is a sum with heavy cancellation
              // at high orders; checked where the taps still carry it.
              if (N <= 8) {
                EXPECT_NEAR(std::abs(response(taps, N, high ? -1.0 : 1.0)), target, 1e-7)
                    << level << " N " << N << " f " << f << " r " << r << " high " << high;
              }
            }
            if (level == 0) {
              first.push_back(taps);
            } else if (conditioned && !first.empty()) {
              // The tolerance is absolute for small taps and relative for large ones: 1e-9 near
              // zero, 1e-7 for a tap of 99.
              for (int k = 0; k <= 2 * N + 1; ++k)
                EXPECT_NEAR(taps[k], first[at][k], 1e-9 * (1 + std::fabs(first[at][k])))
                    << level << " N " << N << " f " << f << " r " << r << " k " << k;
            }
            // Designs that are not well conditioned count too, since level 0 stores them as well;
            // leaving them out would shift the later comparisons.
            ++at;
          }
  }
}

// A low-pass has its zeros at z = -1 and a high-pass at z = 1, so the numerators are multiples of
// (1 + 1/z)^N and (1 - 1/z)^N. Order 3 gives the patterns 1, 3, 3, 1 and 1, -3, 3, -1: mirrored,
// with a sign flip for odd high-pass orders. The match has to be exact.
TEST(IirDesign, NumeratorSymmetryAndUnitA0) {
  Buffer buf(16800);
  for (int N = 1; N <= 12; ++N) {
    std::vector<double> lp(2 * N + 2), hp(2 * N + 2);
    ASSERT_EQ(kLow(N, lp.data(), 1, buf.data(), 0.15, 2.0), 0);
    ASSERT_EQ(kHigh(N, hp.data(), 0, buf.data(), 0.15, 0), 0);
    EXPECT_EQ(lp[N + 1], 1.0);
    EXPECT_EQ(hp[N + 1], 1.0);
    for (int k = 0; k <= N; ++k) {
      EXPECT_EQ(lp[k], lp[N - k]);
      EXPECT_EQ(hp[k], (N % 2 ? -1 : 1) * hp[N - k]);
    }
  }
}

// The zero-divide mask bit of the x87 control word is kept by Chebyshev
// designs; the rest of the word is never changed.
TEST(IirDesign, KeepsX87ControlWord) {
  Buffer buf(16800);
  std::vector<double> taps(10);
  const uint32_t saved = vp::vpGetX87ControlWord();
  // Running with the bit set and then clear catches a design that leaves it in one fixed state,
  // whichever that is.
  for (uint32_t cw : {saved | 4u, saved & ~4u}) {
    vp::vpSetX87ControlWord(cw, 0xFFFF);
    ASSERT_EQ(kLow(4, taps.data(), 1, buf.data(), 0.2, 1.0), 0);
    EXPECT_EQ(vp::vpGetX87ControlWord() & 0xFFFF, cw & 0xFFFF);
    ASSERT_EQ(kHigh(4, taps.data(), 0, buf.data(), 0.2, 1.0), 0);
    EXPECT_EQ(vp::vpGetX87ControlWord() & 0xFFFF, cw & 0xFFFF);
  }
  vp::vpSetX87ControlWord(saved, 0xFFFF);
}

// ---- linear algebra and realisation, every level ------------------------------

template <class F>
void atEveryLevel(F f) {
  for (int level = 0; level <= 4; ++level) {
    if (!vpkit::levelSupported(level)) continue;
    f(level);
  }
}

using EigFn = VectorStatus (*)(double*, int32_t, double*, double*);
using InvFn = VectorStatus (*)(const double*, int32_t, int32_t, double*, double*, int32_t, int32_t, int32_t);
// The position in the table is the level, so the entries must stay in this order.
const EigFn kEig[] = {vp::l0::IirDesignEigenvalues, vp::l1::IirDesignEigenvalues,
                      vp::l2::IirDesignEigenvalues, vp::l3::IirDesignEigenvalues,
                      vp::l4::IirDesignEigenvalues};
const InvFn kInv[] = {vp::l0::IirDesignInvertMatrix, vp::l1::IirDesignInvertMatrix,
                      vp::l2::IirDesignInvertMatrix, vp::l3::IirDesignInvertMatrix,
                      vp::l4::IirDesignInvertMatrix};

TEST(IirLinalg, EigenvalueCases) {
  struct Case { std::vector<double> a; std::vector<double> re, im; };
  // Matrices are row-major. The second has the eigenvalues -i and i, which fixes that a conjugate
  // pair comes out with the negative imaginary part first. Real eigenvalues are compared in the
  // order of output: 2, 1, 1, 2 yields 3 before 1.
  const Case cases[] = {
      {{4}, {4}, {0}},
      {{0, -1, 1, 0}, {0, 0}, {-1, 1}},
      {{2, 1, 1, 2}, {3, 1}, {0, 0}},
      {{3, 0, 1, 1}, {3, 1}, {0, 0}},
      {{1, 5, 7, 0, 2, 9, 0, 0, 3}, {1, 2, 3}, {0, 0, 0}},
  };
  atEveryLevel([&](int level) {
    for (const Case& c : cases) {
      auto a = c.a;
      const int n = static_cast<int>(c.re.size());
      std::vector<double> re(n, 9), im(n, 9);
      EXPECT_EQ(kEig[level](a.data(), n, re.data(), im.data()), 0);
      for (int i = 0; i < n; ++i) {
        EXPECT_EQ(re[i], c.re[i]) << level << " n " << n << " " << i;
        EXPECT_TRUE(vpkit::bitEqual(im[i], c.im[i])) << level << " n " << n << " " << i;
      }
    }
    double re = 9, im = 9, a = 1;
    EXPECT_EQ(kEig[level](&a, 0, &re, &im), 0);
    EXPECT_EQ(kEig[level](&a, -3, &re, &im), 0);
    EXPECT_EQ(re, 9);
  });
}

// The double-shift iteration without exceptional shifts stalls on a cyclic
// permutation; the sweep bound ends it and marks the values it could not
// isolate.
TEST(IirLinalg, EigenvaluesStopOnStall) {
  atEveryLevel([&](int level) {
    // The eigenvalues are the three cube roots of 1. They share one modulus, so the iteration
    // finds nothing to separate them by. The status is still 0, and NaN in the result is what
    // tells the caller.
    double a[9] = {0, 0, 1, 1, 0, 0, 0, 1, 0};
    double re[3], im[3];
    EXPECT_EQ(kEig[level](a, 3, re, im), 0);
    EXPECT_TRUE(std::isnan(re[0]));
    double nanMatrix[4] = {NAN, 1, 1, 2};
    EXPECT_EQ(kEig[level](nanMatrix, 2, re, im), 0);
  });
}

TEST(IirLinalg, EigenvaluesOfRandomMatrixPairUp) {
  atEveryLevel([&](int level) {
    auto v = signal(64, 99);
    std::vector<double> a(v.begin(), v.begin() + 64), re(8), im(8);
    double trace = 0;
    // The trace equals the sum of the eigenvalues, whose imaginary parts cancel in pairs. It is
    // taken before the call because the solver gets the matrix by non-const pointer.
    for (int i = 0; i < 8; ++i) trace += a[9 * i];
    kEig[level](a.data(), 8, re.data(), im.data());
    double sum = 0;
    for (int i = 0; i < 8; ++i) {
      sum += re[i];
      if (im[i] < 0) {
        ASSERT_LT(i + 1, 8);
        EXPECT_EQ(re[i], re[i + 1]);
        EXPECT_EQ(im[i], -im[i + 1]);
      }
    }
    EXPECT_NEAR(sum, trace, 1e-12);
  });
}

TEST(IirLinalg, InverseStatuses) {
  atEveryLevel([&](int level) {
    InvFn inv = kInv[level];
    double m[4] = {1, 2, 3, 4}, w[4], d[4] = {7, 7, 7, 7};
    // Size 0 alone would give -6, so -8 shows that pointers are checked first. In the fourth call
    // the row stride of 4 is bad too, yet the size is reported before it.
    EXPECT_EQ(inv(nullptr, 16, 8, w, d, 16, 8, 0), -8);
    EXPECT_EQ(inv(m, 16, 8, nullptr, d, 16, 8, 2), -8);
    EXPECT_EQ(inv(m, 16, 8, w, nullptr, 16, 8, 2), -8);
    EXPECT_EQ(inv(m, 4, 8, w, d, 16, 8, 0), -6);
    for (int32_t bad : {0, 12, -8, 4}) {
      EXPECT_EQ(inv(m, bad, 8, w, d, 16, 8, 2), -182);
      EXPECT_EQ(inv(m, 16, 8, w, d, 16, bad, 1), -182);
    }
    // For a single element the limit lies at 2^-52, about 2.2e-16, and that value is itself
    // refused. -3e-16 passes, so the magnitude counts and not the sign. Refused calls leave out at
    // 7.
    double tiny = 0x1p-52, nan = NAN, small = -3e-16, out = 7;
    EXPECT_EQ(inv(&tiny, 8, 8, w, &out, 8, 8, 1), -195);
    EXPECT_EQ(inv(&nan, 8, 8, w, &out, 8, 8, 1), -195);
    EXPECT_EQ(out, 7);
    EXPECT_EQ(inv(&small, 8, 8, w, &out, 8, 8, 1), 0);
    EXPECT_EQ(out, 1.0 / -3e-16);
    double dep[9] = {1, 2, 3, 4, 5, 6, 2, 4, 6}, w9[9], d9[9] = {5, 5, 5, 5, 5, 5, 5, 5, 5};
    EXPECT_EQ(inv(dep, 24, 8, w9, d9, 24, 8, 3), -195);
    for (double v : d9) EXPECT_EQ(v, 5);
    std::vector<double> id(144, 0.0), w144(144), d144(144);
    // This matrix has a plain inverse but is refused: its determinant is 0.01^12 = 1e-24, below
    // 2^-52, although each diagonal element is far above that limit.
    for (int i = 0; i < 12; ++i) id[13 * i] = 0.01;
    EXPECT_EQ(inv(id.data(), 96, 8, w144.data(), d144.data(), 96, 8, 12), -195);
  });
}

TEST(IirLinalg, InverseValues) {
  atEveryLevel([&](int level) {
    InvFn inv = kInv[level];
    double w[9], d[4];
    // A swap is its own inverse, but its determinant is -1, and 0 * -1 gives -0. The bit
    // comparison holds all levels to that sign.
    const double swap[4] = {0, 1, 1, 0};
    ASSERT_EQ(inv(swap, 16, 8, w, d, 16, 8, 2), 0);
    EXPECT_TRUE(vpkit::bitEqual(d[0], -0.0));
    EXPECT_EQ(d[1], 1.0);
    EXPECT_EQ(d[2], 1.0);
    EXPECT_TRUE(vpkit::bitEqual(d[3], -0.0));
    const double m[4] = {1, 2, 3, 4};
    ASSERT_EQ(inv(m, 16, 8, w, d, 16, 8, 2), 0);
    const double want[4] = {-2, 1, 1.5, -0.5};
    for (int i = 0; i < 4; ++i) EXPECT_EQ(d[i], want[i]);
    // The zero in the first diagonal position rules out elimination without a row exchange. The
    // determinant is 20 + 36 = 56 and the first cofactor 0 * 0 - 4 * 6 = -24.
    const double m3[9] = {0, 1, 2, 3, 0, 4, 5, 6, 0};
    double d3[9];
    ASSERT_EQ(inv(m3, 24, 8, w, d3, 24, 8, 3), 0);
    EXPECT_NEAR(d3[0], -24 * (1.0 / 56), 1e-15);
    // Padded rows and wider element strides give the same inverse.
    double padded[12] = {0, 0, 1, 0, 2, 0, 0, 0, 3, 0, 4, 0};  // rows of 6, elements 2 apart
    double dT[8];
    // Reading from index 2 with these strides takes elements 2, 4, 8 and 10, that is 1, 2, 3, 4.
    // Destination strides of 8 and 32 bytes put entry (row, column) at index row + 4 * column, so
    // row 0 lands at 0 and 4, row 1 at 1 and 5.
    ASSERT_EQ(inv(padded + 2, 48, 16, w, dT, 8, 32, 2), 0);  // destination transposed
    EXPECT_EQ(dT[0], -2);
    EXPECT_EQ(dT[4], 1);
    EXPECT_EQ(dT[1], 1.5);
    EXPECT_EQ(dT[5], -0.5);
  });
}

TEST(IirLinalg, RealisationAndBilinear) {
  using P2S = void (*)(double*, double*, double*, double*, double*, double*, double, double*,
                       int32_t*, int32_t, double*);
  using Bil = void (*)(double*, double*, double*, double*, int32_t, double*, double);
  const P2S p2s[] = {vp::l0::IirDesignPolesToStateSpace, vp::l1::IirDesignPolesToStateSpace,
                     vp::l2::IirDesignPolesToStateSpace, vp::l3::IirDesignPolesToStateSpace,
                     vp::l4::IirDesignPolesToStateSpace};
  const Bil bil[] = {vp::l0::IirDesignBilinearStateSpace, vp::l1::IirDesignBilinearStateSpace,
                     vp::l2::IirDesignBilinearStateSpace, vp::l3::IirDesignBilinearStateSpace,
                     vp::l4::IirDesignBilinearStateSpace};
  atEveryLevel([&](int level) {
    // Poles are pairs of real and imaginary part, here with a real pole between the halves of a
    // conjugate pair. The call reorders them in place: the pair becomes adjacent, negative
    // imaginary part first, and the real pole goes last.
    double p[6] = {-0.5, 0.8, -1, 0, -0.5, -0.8};
    double A[9], B[3], C[3], D = 9, F[6], G[6], M[128];
    int32_t H[3];
    p2s[level](p, A, B, C, &D, F, 2.0, G, H, 3, M);
    const double wantP[6] = {-0.5, -0.8, -0.5, 0.8, -1, 0};
    for (int i = 0; i < 6; ++i) EXPECT_EQ(p[i], wantP[i]) << level;
    // wn is the modulus of the complex pole, sqrt(0.25 + 0.64). With a zero at A[8], the lower
    // block has the characteristic polynomial s^2 + s + 0.89, whose roots are the pair, while the
    // real pole takes the first state.
    const double wn = std::sqrt(0.89);
    EXPECT_EQ(A[0], -1);
    EXPECT_EQ(A[3], 1);  // coupling
    EXPECT_EQ(A[4], -1);
    EXPECT_NEAR(A[7], wn, 1e-15);
    EXPECT_NEAR(A[5], -0.89 / wn, 1e-15);
    EXPECT_EQ(B[0], 1);
    EXPECT_EQ(B[1], 0);
    EXPECT_NEAR(C[2], 2 / wn, 1e-15);
    EXPECT_EQ(D, 0);

    // This is 1 / (s + 1) at rate 2. Half a step is 0.25, so a becomes 0.75 / 1.25 = 0.6 and d
    // becomes 0.25 / 1.25 = 0.2.
    double a1[1] = {-1}, b1[1] = {1}, c1[1] = {1}, d1 = 0, W[64];
    bil[level](a1, b1, c1, &d1, 1, W, 2.0);
    EXPECT_NEAR(a1[0], 0.6, 2.3e-16);
    // The factors for b and c are neighbouring doubles near sqrt(0.5), and the exact comparison
    // tells them apart.
    EXPECT_EQ(b1[0], 0.8 * 0.7071067811865475);
    EXPECT_EQ(c1[0], 0.8 * 0.7071067811865476);
    EXPECT_NEAR(d1, 0.2, 1e-16 + 1e-17);
    EXPECT_NEAR(c1[0] * b1[0] / (1 - a1[0]) + d1, 1.0, 1e-15);
    double untouched = 4;
    bil[level](&untouched, b1, c1, &d1, 0, W, 2.0);
    EXPECT_EQ(untouched, 4);
  });
}

// Null is reported before a bad length. Lengths count complex values, so a length of 1 copies two
// doubles and leaves b[2] at 9.
TEST(IirLinalg, ComplexZeroAndCopy) {
  double a[6] = {1, 2, -0.0, NAN, 5, 6}, b[6] = {9, 9, 9, 9, 9, 9};
  EXPECT_EQ(vp::l0::ZeroComplexF64(nullptr, 0), -8);
  EXPECT_EQ(vp::l0::ZeroComplexF64(a, 0), -6);
  EXPECT_EQ(vp::l0::CopyComplexF64(nullptr, b, 0), -8);
  EXPECT_EQ(vp::l0::CopyComplexF64(a, b, -1), -6);
  EXPECT_EQ(b[0], 9);
  EXPECT_EQ(vp::l1::CopyComplexF64(a + 2, b, 1), 0);
  EXPECT_TRUE(vpkit::bitEqual(b[0], -0.0));
  EXPECT_TRUE(std::isnan(b[1]));
  EXPECT_EQ(b[2], 9);
  EXPECT_EQ(vp::l1::ZeroComplexF64(a, 1), 0);
  EXPECT_TRUE(vpkit::bitEqual(a[0], 0.0) && vpkit::bitEqual(a[1], 0.0));
  EXPECT_EQ(a[2], -0.0);
}

}  // namespace
