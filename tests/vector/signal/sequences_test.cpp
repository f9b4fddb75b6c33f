// Each step sequence against the entries it replaces, called one after the
// other, bit for bit at every runnable level: random blocks with special
// values, lengths around the register widths and the audio blocks, and the
// constants the entries treat apart (1, 0, a NaN).
#include <gtest/gtest.h>

#include <cfenv>
#include <cmath>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "vector/kit/kit.h"
#include "vector/signal/arith.h"
#include "vector/signal/arith_support.h"
#include "vector/signal/sequences.h"

namespace {

using arithtest::bits;
using arithtest::randomDouble;
using Block = std::vector<double>;

constexpr int32_t kLengths[] = {1, 2, 3, 4, 5, 7, 8, 9, 15, 16, 17, 31, 32, 33, 64, 70};

Block Random(std::mt19937_64& rng, size_t n) {
  Block b(n);
  for (double& x : b) x = randomDouble(rng);
  return b;
}

// Where two NaNs meet in one operation either payload may come out, as with
// the entries themselves; every other element matches bit for bit.
void ExpectSameBits(const Block& got, const Block& want, const std::string& what) {
  ASSERT_EQ(got.size(), want.size()) << what;
  for (size_t i = 0; i < got.size(); ++i) {
    if (std::isnan(got[i]) && std::isnan(want[i])) continue;
    ASSERT_EQ(bits(got[i]), bits(want[i])) << what << " element " << i << ": " << got[i] << " vs " << want[i];
  }
}

// A peak that is a NaN stands for "a NaN was met"; otherwise the peak as the
// entry finds it.
void ExpectPeak(double got, const Block& x, const std::string& what) {
  bool nan = false;
  for (double v : x) nan |= std::isnan(v);
  if (nan) {
    EXPECT_TRUE(std::isnan(got)) << what;
    return;
  }
  double want = 0.0;
  vpPeakAbsF64(x.data(), int32_t(x.size()), &want);
  EXPECT_EQ(bits(got), bits(want)) << what;
}

double LargerPeak(double a, double b) { return a != a ? b : b != b ? a : a > b ? a : b; }

TEST(SequencesTest, EachMatchesTheEntriesItReplaces) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  vpkit::forEachLevel([&](int level) {
    std::mt19937_64 rng(uint64_t(level) * 977 + 5);
    for (int32_t n : kLengths) {
      const size_t N = size_t(n);
      for (double k : {1.0, 0.0, 0.7, -3.25, nan}) {
        const std::string at = "n=" + std::to_string(n) + " k=" + std::to_string(k);
        const double g = randomDouble(rng, false), c = k == 1.0 ? 0.0 : 1e-15, m = randomDouble(rng);

        {  // gain, then a scaled copy and an offset copy, and the peak
          const Block src = Random(rng, N);
          Block x(N), dry(N), dst(N), wantDry(N);
          for (int32_t i = 0; i < n; ++i) x[size_t(i)] = g * src[size_t(i)];
          vpMulConstF64(x.data(), wantDry.data(), n, k);
          Block wantDst = x;
          vpAddConstInPlaceF64(wantDst.data(), n, c);
          double peak = -1.0;
          ASSERT_EQ(vpGainSplitF64(src.data(), dry.data(), dst.data(), n, g, k, c, &peak), 0);
          ExpectSameBits(dry, wantDry, "GainSplit dry " + at);
          ExpectSameBits(dst, wantDst, "GainSplit dst " + at);
          ExpectPeak(peak, x, "GainSplit peak " + at);
        }
        {  // two peaks
          const Block a = Random(rng, N), b = Random(rng, N);
          double pa = 0.0, pb = 0.0, got = -1.0;
          vpPeakAbsF64(a.data(), n, &pa);
          vpPeakAbsF64(b.data(), n, &pb);
          ASSERT_EQ(vpPeakAbsPairF64(a.data(), b.data(), n, &got), 0);
          EXPECT_EQ(bits(got), bits(LargerPeak(pa, pb))) << "PeakAbsPair " << at;
        }
        {  // two blocks times one, into two destinations
          const Block a0 = Random(rng, N), a1 = Random(rng, N), b = Random(rng, N);
          Block want(2 * N), d0(2 * N), d1(2 * N);
          vpMulF64(a0.data(), b.data(), want.data(), n);
          vpMulF64(a1.data(), b.data(), want.data() + n, n);
          double* dst[2] = {d0.data(), d1.data()};
          ASSERT_EQ(vpMulPairToF64(a0.data(), a1.data(), b.data(), dst, 2, n), 0);
          ExpectSameBits(d0, want, "MulPairTo " + at);
          ExpectSameBits(d1, want, "MulPairTo " + at);
        }
        {  // soft limit of a copy, scaled and mixed
          Block x = Random(rng, N);
          for (size_t i = 0; i < x.size(); i += 3) x[i] *= 4.0;  // more beyond +-1
          const Block z = Random(rng, N);
          Block wantLimit = x, wantY(N), limit(N), y(N);
          for (double& v : wantLimit) {
            if (std::isinf(v)) {
              v = v > 0.0 ? 1.5 : -1.5;  // the bound, not the formula's NaN
            } else if (v > 1.0) {
              v = 1.0 + 0.5 * (v - 1.0) / v;
            } else if (v < -1.0) {
              v = -1.0 - 0.5 * (v + 1.0) / v;
            } else if (std::isnan(v)) {
              v = 0.0;
            }
          }
          vpMulConstF64(x.data(), wantY.data(), n, k);
          vpAddScaledInPlaceF64(z.data(), wantY.data(), n, m);
          ASSERT_EQ(vpSoftLimitMixF64(x.data(), z.data(), limit.data(), y.data(), n, k, m), 0);
          ExpectSameBits(limit, wantLimit, "SoftLimitMix limit " + at);
          ExpectSameBits(y, wantY, "SoftLimitMix y " + at);
        }
        {  // several scaled blocks added in turn
          const int32_t count = int32_t(rng() % 17);
          std::vector<Block> x;
          std::vector<const double*> ptrs;
          Block ks;
          ptrs.reserve(17);
          ks.reserve(17);
          for (int32_t j = 0; j < count; ++j) {
            x.push_back(Random(rng, N));
            ks.push_back(j == 0 ? k : randomDouble(rng));
          }
          for (const Block& b : x) ptrs.push_back(b.data());
          const Block y0 = Random(rng, N);
          Block want = y0, got = y0;
          for (int32_t j = 0; j < count; ++j) vpAddScaledInPlaceF64(x[size_t(j)].data(), want.data(), n, ks[size_t(j)]);
          ASSERT_EQ(vpAddScaledBlocksF64(ptrs.data(), ks.data(), count, got.data(), n), 0);
          ExpectSameBits(got, want, "AddScaledBlocks count=" + std::to_string(count) + " " + at);
        }
      }
    }
  });
}

// The pan, level and width stage in every arrangement, against the engine's
// steps: the gain loop, vector products, the width loop and the sums.
TEST(SequencesTest, PanLevelWidthMatchesItsSteps) {
  vpkit::forEachLevel([&](int level) {
    std::mt19937_64 rng(uint64_t(level) * 31 + 2);
    for (int32_t n : {1, 5, 32, 33}) {
      for (int32_t panFirst : {0, 1}) {
        for (double w : {0.0, 0.3826834323650898}) {
          for (int32_t mode : {0, 1, 2}) {
            const std::string at = "n=" + std::to_string(n) + " panFirst=" + std::to_string(panFirst) +
                                   " w=" + std::to_string(w) + " mode=" + std::to_string(mode);
            const size_t N = size_t(n);
            const double a = 0.9238795325112867;
            Block pan = Random(rng, N), lv = Random(rng, N);
            for (size_t i = 0; i < N; i += 2) pan[i] = std::fmod(pan[i], 1.0);
            const Block in = Random(rng, 2 * N), acc0 = Random(rng, 2 * N);
            Block gain(2 * N), out(2 * N), work(2 * N), acc = acc0;
            for (size_t i = 0; i < N; ++i) {
              gain[N + i] = std::min(1.0, 1.0 + pan[i]);
              gain[i] = std::min(1.0, 1.0 - pan[i]);
            }
            vpMulInPlaceF64(lv.data(), gain.data(), n);
            vpMulInPlaceF64(lv.data(), gain.data() + n, n);
            if (panFirst) {
              vpMulF64(gain.data(), in.data(), work.data(), 2 * n);
              for (size_t i = 0; i < N; ++i) {
                out[i] = w != 0.0 ? a * work[i] + w * work[N + i] : work[i];
                out[N + i] = w != 0.0 ? a * work[N + i] + w * work[i] : work[N + i];
              }
            } else if (w != 0.0) {
              for (size_t i = 0; i < N; ++i) {
                out[i] = a * in[i] + w * in[N + i];
                out[N + i] = a * in[N + i] + w * in[i];
              }
              vpMulInPlaceF64(gain.data(), out.data(), n);
              vpMulInPlaceF64(gain.data() + n, out.data() + n, n);
            } else {
              vpMulF64(in.data(), gain.data(), out.data(), 2 * n);
            }
            if (mode == 0) vpAddInPlaceF64(out.data(), acc.data(), 2 * n);
            if (mode == 1) {
              vpAddInPlaceF64(out.data() + n, acc.data(), n);
              vpAddInPlaceF64(out.data(), acc.data() + n, n);
            }
            Block gotOut(2 * N), gotAcc = acc0;
            double peak = -1.0;
            ASSERT_EQ(vpPanLevelWidthF64(in.data(), pan.data(), lv.data(), gotOut.data(), gotAcc.data(), n, a, w,
                                         panFirst, mode, &peak),
                      0);
            ExpectSameBits(gotOut, out, "PanLevelWidth out " + at);
            ExpectSameBits(gotAcc, acc, "PanLevelWidth acc " + at);
            ExpectPeak(peak, out, "PanLevelWidth peak " + at);
          }
        }
      }
    }
  });
}

// Float samples in and out of the render path: exact widening, rounding as
// the scalar conversion rounds, and the non-finite report without the
// invalid flag an infinity would raise in arithmetic.
TEST(SequencesTest, WidenAndNarrow) {
  const float inf = std::numeric_limits<float>::infinity();
  vpkit::forEachLevel([&](int level) {
    std::mt19937_64 rng(uint64_t(level) + 99);
    for (int32_t n : kLengths) {
      const size_t N = size_t(n);
      std::vector<float> src(N);
      for (float& f : src) f = float(randomDouble(rng, false));
      std::vector<double> wide(N);
      int32_t nonFinite = -1;
      ASSERT_EQ(vpWidenF32F64(src.data(), wide.data(), n, &nonFinite), 0);
      EXPECT_EQ(nonFinite, 0) << n;
      for (int32_t i = 0; i < n; ++i) ASSERT_EQ(bits(wide[size_t(i)]), bits(double(src[size_t(i)]))) << n;
      for (float bad : {inf, -inf, std::numeric_limits<float>::quiet_NaN()}) {
        std::vector<float> s = src;
        s[size_t(rng() % size_t(n))] = bad;
        std::feclearexcept(FE_ALL_EXCEPT);
        ASSERT_EQ(vpWidenF32F64(s.data(), wide.data(), n, &nonFinite), 0);
        EXPECT_EQ(std::fetestexcept(FE_INVALID), 0) << n;
        EXPECT_EQ(nonFinite, 1) << n << " " << bad;
      }
      const Block d = Random(rng, N);
      std::vector<float> narrow(N);
      ASSERT_EQ(vpNarrowF64F32(d.data(), narrow.data(), n), 0);
      for (int32_t i = 0; i < n; ++i)
        ASSERT_EQ(arithtest::bits(narrow[size_t(i)]), arithtest::bits(float(d[size_t(i)]))) << n << " " << i;
    }
  });
}

}  // namespace
