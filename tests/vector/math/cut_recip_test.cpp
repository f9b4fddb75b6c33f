// The coarse reciprocals of the level-4 logarithm and cube-root reductions
// (start::recipOfCut, vector/frame/start_recip.h) are functions of their input
// alone: fed any estimate within the bound the estimate instruction promises
// (either end and the machine's own), they give the grid point nearest to 1/c,
// c the midpoint of the input's cut interval, worked out here without the
// helper. The reductions' own bounds on |r m - 1| are checked on the same
// inputs. The helper is compiled here for level 4 (the one copy a test file can
// hold).
#include <gtest/gtest.h>
#include <immintrin.h>

#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

#include "vector/kit/kit.h"

#include "tests/vector/level4_begin.h"
#define VP_LEVEL 4
#include "vector/frame/start_recip.h"
#undef VP_LEVEL

namespace {

// The grid point (a multiple of 2^-gridBits) nearest to 1/c, c the midpoint
// of the interval of 2^-cutBits (relative to v's binade) that holds |v|, with
// the sign of v. Quad precision is far finer than the distance of 1/c from
// any midpoint of the grid (at least 2^-14 relative for the pairs used).
double nearestToCutRecip(double v, int cutBits, int gridBits) {
  int exp2;
  const double frac = std::frexp(std::fabs(v), &exp2);  // in [0.5, 1)
  const double cut = std::floor(std::ldexp(frac, cutBits + 1)) + 0.5;
  const __float128 c = static_cast<__float128>(std::ldexp(cut, exp2 - cutBits - 1));
  const __float128 scaled = static_cast<__float128>(std::ldexp(1.0, gridBits)) / c;
  double n = std::floor(static_cast<double>(scaled));
  if (scaled - static_cast<__float128>(n) > static_cast<__float128>(0.5)) n += 1.0;
  return std::copysign(std::ldexp(n, -gridBits), v);
}

struct Reduction {
  const char* name;
  double shift;        // subtracted from m before the cut
  double maxResidual;  // bound on |r m - 1| that the kernel's polynomial covers
};

template <int CutBits, int GridBits>
void checkCutRecip(const Reduction& red) {
  std::vector<double> ms;
  const double width = std::ldexp(1.0, -CutBits);
  for (int i = 0; i <= (1 << CutBits); ++i) {
    double m = 1.0 + i * width + red.shift;
    for (int k = 0; k < 4; ++k) m = std::nextafter(m, 0.0);
    for (int k = 0; k < 8; ++k, m = std::nextafter(m, 4.0))
      if (m >= 1.0 && m < 2.0) ms.push_back(m);
  }
  for (double m = 1.0, k = 0; k < 16; ++k, m = std::nextafter(m, 2.0)) ms.push_back(m);
  for (double m = std::nextafter(2.0, 0.0), k = 0; k < 16; ++k, m = std::nextafter(m, 0.0)) ms.push_back(m);
  std::mt19937_64 g(61);
  std::uniform_real_distribution<double> d(1.0, 2.0);
  for (int i = 0; i < 20000; ++i) ms.push_back(d(g));
  const size_t plain = ms.size();
  for (size_t i = 0; i < plain; ++i) ms.push_back(-ms[i]);
  while (ms.size() % 8) ms.push_back(1.5);

  const double bound = 0x1p-14 * 0.999;
  for (double scale : {0.0, 1.0 - bound, 1.0 + bound}) {
    int64_t wrong = 0;
    double worst = 0;
    for (size_t i = 0; i < ms.size(); i += 8) {
      double in[8];
      for (int k = 0; k < 8; ++k) in[k] = ms[i + k] - std::copysign(red.shift, ms[i + k]);
      const __m512d v = _mm512_loadu_pd(in);
      __m512d got;
      if (scale == 0.0) {
        got = vp::l4::start::recipOfCut<CutBits, GridBits>(v);
      } else {
        got = vp::l4::start::recipOfCutWith<CutBits, GridBits>(
            v, [scale](__m512d x) { return _mm512_div_pd(_mm512_set1_pd(scale), x); });
      }
      double r[8];
      _mm512_storeu_pd(r, got);
      for (int k = 0; k < 8; ++k) {
        wrong += r[k] != nearestToCutRecip(in[k], CutBits, GridBits);
        worst = std::max(worst, std::fabs(std::fma(r[k], ms[i + k], -1.0)));
      }
    }
    EXPECT_EQ(wrong, 0) << red.name << " scale " << scale;
    EXPECT_LE(worst, red.maxResidual) << red.name << " scale " << scale;
  }
}

TEST(CutReciprocal, IsTheSameForEveryEstimateWithinTheBound) {
  if (!vpkit::levelSupported(4)) GTEST_SKIP() << "the processor lacks level 4";
  vpkit::MxcsrGuard keep;
  for (uint32_t mode : {0x1F80u, 0x9FC0u}) {
    vpkit::writeMxcsr(mode);
    checkCutRecip<6, 5>({"logarithm", 0x1p-11, 0.0311});
    checkCutRecip<7, 4>({"cube root", 0.0, 0.0591});
  }
}

}  // namespace

#include "tests/vector/level4_end.h"
