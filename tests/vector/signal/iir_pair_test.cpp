// Two channels through two states in one call: every output bit and every
// carried delay value as from two separate in-place runs, at every level,
// whether the pair shares its pass (equal Direct taps, per-sample blocks)
// or falls back to separate runs.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "iir_test_util.h"
#include "vector/kit/kit.h"

namespace {

using iirtest::Buffer;

bool SameBits(const std::vector<double>& a, const std::vector<double>& b) {
  return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(double)) == 0;
}

struct Filter {
  Filter(const std::vector<double>& taps, int order, bool cascade) {
    if (cascade) EXPECT_EQ(vpIirInitCascadeF64(&s, taps.data(), order, nullptr, buf.data()), 0);
    else EXPECT_EQ(vpIirInitDirectF64(&s, taps.data(), order, nullptr, buf.data()), 0);
  }
  std::vector<double> Delay(size_t n) {
    std::vector<double> d(n);
    EXPECT_EQ(vpIirSaveDelayF64(s, d.data()), 0);
    return d;
  }
  Buffer buf{16800};
  IirState* s = nullptr;
};

// Runs the pair and the two separate filters over the same calls of n
// samples (after a start that fills the delay lines differently) and
// compares the bits of the outputs and of the delay lines. Where the taps
// are equal, the entry that takes them as equal unseen runs beside.
void ExpectSameAsSeparate(const std::vector<double>& tapsL, const std::vector<double>& tapsR, int order,
                          bool cascade, int32_t n) {
  SCOPED_TRACE("order " + std::to_string(order) + (cascade ? " cascade" : " direct") + ", n " + std::to_string(n));
  using PairEntry = VectorStatus (*)(double*, double*, int32_t, IirState*, IirState*);
  std::vector<PairEntry> entries = {vpIirFilterPairInPlaceF64};
  if (tapsL == tapsR) entries.push_back(vpIirFilterPairSameTapsInPlaceF64);
  for (PairEntry entry : entries) {
    Filter pairL(tapsL, order, cascade), pairR(tapsR, order, cascade);
    Filter soloL(tapsL, order, cascade), soloR(tapsR, order, cascade);
    std::vector<double> l = iirtest::signal(size_t(n) * 3, 3), r = iirtest::signal(size_t(n) * 3, 4);
    std::vector<double> pl = l, pr = r;
    for (int32_t at = 0; at < 3 * n; at += n) {
      ASSERT_EQ(entry(pl.data() + at, pr.data() + at, n, pairL.s, pairR.s), 0);
      ASSERT_EQ(vpIirFilterInPlaceF64(l.data() + at, n, soloL.s), 0);
      ASSERT_EQ(vpIirFilterInPlaceF64(r.data() + at, n, soloR.s), 0);
    }
    EXPECT_TRUE(SameBits(pl, l));
    EXPECT_TRUE(SameBits(pr, r));
    const size_t dn = size_t(cascade ? 2 * order : order);
    EXPECT_TRUE(SameBits(pairL.Delay(dn), soloL.Delay(dn)));
    EXPECT_TRUE(SameBits(pairR.Delay(dn), soloR.Delay(dn)));
  }
}

TEST(IirPairTest, EqualToSeparateRunsAtEveryLevel) {
  vpkit::forEachLevel([](int) {
    // Equal Direct taps: per-sample blocks share the pass (the band-limit's
    // order 12 in blocks of 32 among them); longer blocks and other orders
    // around the path limits run separately.
    for (int order : {1, 3, 5, 8, 12, 16, 17}) {
      const std::vector<double> taps = iirtest::directTaps(order);
      for (int32_t n : {1, order, order + 1, 32, 4 * order, 4 * order + 1, 1500})
        ExpectSameAsSeparate(taps, taps, order, false, n);
    }
    // Unequal taps, and Cascade states, run separately.
    ExpectSameAsSeparate(iirtest::directTaps(12), iirtest::directTaps(12, 2.0), 12, false, 32);
    ExpectSameAsSeparate(iirtest::cascadeTaps(3), iirtest::cascadeTaps(3), 3, true, 12);
  });
}

TEST(IirPairTest, ChecksBothStates) {
  Filter f(iirtest::directTaps(4), 4, false), g(iirtest::directTaps(4), 4, false);
  std::vector<double> x(8, 0.5), y(8, 0.5);
  Buffer zero(16800);
  std::memset(zero.data(), 0, 16800);
  IirState* bad = reinterpret_cast<IirState*>(zero.data());
  EXPECT_EQ(vpIirFilterPairInPlaceF64(nullptr, y.data(), 8, f.s, g.s), -8);
  EXPECT_EQ(vpIirFilterPairInPlaceF64(x.data(), y.data(), 8, f.s, nullptr), -8);
  EXPECT_EQ(vpIirFilterPairInPlaceF64(x.data(), y.data(), 0, f.s, g.s), -6);
  EXPECT_EQ(vpIirFilterPairInPlaceF64(x.data(), y.data(), 8, f.s, bad), -13);
  EXPECT_EQ(vpIirFilterPairSameTapsInPlaceF64(x.data(), y.data(), 8, nullptr, g.s), -8);
  EXPECT_EQ(vpIirFilterPairSameTapsInPlaceF64(x.data(), y.data(), 8, bad, g.s), -13);
  EXPECT_EQ(x, std::vector<double>(8, 0.5));
  EXPECT_EQ(y, std::vector<double>(8, 0.5));
}

}  // namespace
