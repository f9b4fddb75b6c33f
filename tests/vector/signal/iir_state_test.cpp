// IIR state: sizes, placement, init checks, look-ahead forms, delay lines.
#include <cmath>
#include <cstring>
#include <vector>

#include "iir_test_util.h"
#include "vector/kit/kit.h"

using namespace iirtest;

namespace {

constexpr VectorStatus kWrong = vp::iir::kWrongState;

TEST(IirStateSize, CascadeFormulaAndErrors) {
  struct Case { int32_t sections; VectorStatus status; int32_t size; };
  const Case cases[] = {
      {1, 0, 8688}, {2, 0, 8992}, {3, 0, 9312}, {4, 0, 9616}, {6, 0, 10240},
      {0, -25, 77}, {-4, -25, 77},
      // The size no longer fits 32 bits: refused rather than wrapped.
      {6882934, -25, 77}, {INT32_MAX, -25, 77},
  };
  for (const Case& c : cases) {
    int32_t size = 77;
    EXPECT_EQ(vpIirCascadeStateSize(c.sections, &size), c.status) << c.sections;
    EXPECT_EQ(size, c.size) << c.sections;
  }
  int32_t size = 0;
  EXPECT_EQ(vpIirCascadeStateSize(6882933, &size), 0);
  EXPECT_EQ(size, 2147483472);  // the largest count that still fits
  EXPECT_EQ(vpIirCascadeStateSize(0, nullptr), -8);
  EXPECT_EQ(vpIirCascadeStateSize(3, nullptr), -8);
  // Initialisation refuses the same counts before touching the buffer.
  auto taps = cascadeTaps(1);
  unsigned char buf[64] = {};
  IirState* s = nullptr;
  for (int32_t sections : {6882934, INT32_MAX})
    EXPECT_EQ(vpIirInitCascadeF64(&s, taps.data(), sections, nullptr, buf), -25) << sections;
  EXPECT_EQ(s, nullptr);
}

TEST(IirState, StartsAtFirst32ByteBoundary) {
  auto taps = cascadeTaps(2);
  for (size_t offset : {size_t{0}, size_t{8}, size_t{31}}) {
    Buffer buf(9000, offset);
    IirState* s = nullptr;
    ASSERT_EQ(vpIirInitCascadeF64(&s, taps.data(), 2, nullptr, buf.data()), 0);
    const size_t expect = offset == 0 ? 0 : 32 - offset;
    EXPECT_EQ(reinterpret_cast<uint8_t*>(s) - buf.data(), static_cast<ptrdiff_t>(expect));
    EXPECT_EQ(s->kind, vp::iir::kKindCascade);
    // Every area on a 16-byte boundary; the work area ends inside the size.
    for (double* p : {s->taps, s->delayLine, s->tapPairs, s->lookahead, s->stepTaps, s->workArea})
      EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % 16, 0u);
    EXPECT_LE(reinterpret_cast<uint8_t*>(s->workArea + 1024), buf.data() + 8992);
  }
}

TEST(IirState, DirectInitChecksInOrder) {
  auto taps = directTaps(3);
  Buffer buf(16800);
  IirState* s = nullptr;
  EXPECT_EQ(vpIirInitDirectF64(&s, nullptr, 0, nullptr, buf.data()), -8);
  EXPECT_EQ(vpIirInitDirectF64(nullptr, taps.data(), 3, nullptr, buf.data()), -8);
  EXPECT_EQ(vpIirInitDirectF64(&s, taps.data(), 3, nullptr, nullptr), -8);
  EXPECT_EQ(vpIirInitDirectF64(&s, taps.data(), 0, nullptr, buf.data()), -25);
  EXPECT_EQ(s, nullptr);
  std::vector<double> zeroA0 = taps;
  zeroA0[4] = -0.0;
  EXPECT_EQ(vpIirInitDirectF64(&s, zeroA0.data(), 3, nullptr, buf.data()), -10);
  EXPECT_EQ(reinterpret_cast<uint8_t*>(s), buf.data());
}

// A build that failed on a zero a0 or b0 leaves a state every operation
// refuses, instead of one that filters with half-built coefficients.
TEST(IirState, FailedInitIsRefusedLater) {
  for (int level = 0; level <= 4; ++level) {
    VPKIT_SKIP_UNLESS_LEVEL(level);
    vpkit::ScopedLevel scoped(level);
    auto taps = cascadeTaps(3);
    taps[6] = 0.0;  // b0 of the second section
    Buffer buf(9312);
    IirState* s = nullptr;
    ASSERT_EQ(vpIirInitCascadeF64(&s, taps.data(), 3, nullptr, buf.data()), -10);
    // The first section is already normalised.
    const double g = 1.0 / taps[3];
    EXPECT_EQ(s->taps[0], g * taps[0]);
    EXPECT_EQ(s->taps[4], g * taps[5]);
    std::vector<double> x(64, 1.0), y(64, 7.0), d(6, 3.0);
    EXPECT_EQ(vpIirFilterF64(x.data(), y.data(), 64, s), kWrong);
    EXPECT_EQ(vpIirFilterInPlaceF64(x.data(), 64, s), kWrong);
    EXPECT_EQ(vpIirLoadDelayF64(s, d.data()), kWrong);
    EXPECT_EQ(vpIirSaveDelayF64(s, d.data()), kWrong);
    EXPECT_EQ(y[0], 7.0);
    EXPECT_EQ(d[0], 3.0);

    auto direct = directTaps(4);
    direct[5] = 0.0;
    ASSERT_EQ(vpIirInitDirectF64(&s, direct.data(), 4, nullptr, buf.data()), -10);
    EXPECT_EQ(vpIirFilterF64(x.data(), y.data(), 64, s), kWrong);
  }
}

TEST(IirState, CascadeZeroA0OrB0) {
  Buffer buf(9000);
  IirState* s = nullptr;
  auto taps = cascadeTaps(1);
  taps[3] = -0.0;
  EXPECT_EQ(vpIirInitCascadeF64(&s, taps.data(), 1, nullptr, buf.data()), -10);
  taps = cascadeTaps(1);
  taps[0] = -0.0;
  EXPECT_EQ(vpIirInitCascadeF64(&s, taps.data(), 1, nullptr, buf.data()), -10);
  EXPECT_EQ(vpIirInitCascadeF64(&s, taps.data(), 0, nullptr, buf.data()), -25);
  EXPECT_EQ(vpIirInitCascadeF64(&s, nullptr, 1, nullptr, buf.data()), -8);
}

TEST(IirState, NanAndInfiniteA0AreAccepted) {
  Buffer buf(16800);
  IirState* s = nullptr;
  auto taps = directTaps(2);
  taps[3] = NAN;
  ASSERT_EQ(vpIirInitDirectF64(&s, taps.data(), 2, nullptr, buf.data()), 0);
  EXPECT_TRUE(std::isnan(s->taps[0]));
  taps[3] = INFINITY;
  ASSERT_EQ(vpIirInitDirectF64(&s, taps.data(), 2, nullptr, buf.data()), 0);
  EXPECT_EQ(s->taps[0], 0.0);
}

// Order 1: rows (c, c^2, c^3, c^4), (1, c, c^2, c^3), (0, 1, c, c^2), (0, 0, 1, c).
TEST(IirState, OrderOneLookaheadMatrix) {
  for (int level = 0; level <= 4; ++level) {
    VPKIT_SKIP_UNLESS_LEVEL(level);
    vpkit::ScopedLevel scoped(level);
    const double taps[4] = {0.3, 0.2, 2.0, -1.3};
    Buffer buf(16800);
    IirState* s = nullptr;
    ASSERT_EQ(vpIirInitDirectF64(&s, taps, 1, nullptr, buf.data()), 0);
    const double c = -((1.0 / 2.0) * -1.3);
    const double c2 = c * c, c3 = c * c2, c4 = c * c3;
    const double expect[16] = {c, c2, c3, c4, 1, c, c2, c3, 0, 1, c, c2, 0, 0, 1, c};
    for (int i = 0; i < 16; ++i) EXPECT_EQ(s->lookahead[i], expect[i]) << level << " " << i;
    EXPECT_EQ(s->tapPairs[0], 0.15);
    EXPECT_EQ(s->tapPairs[1], 0.15);
  }
}

// Order 8 gets the block table (192 doubles) at levels 2-4 and the matrix
// (44 doubles) at 0-1: visible as the distance to the work area.
TEST(IirState, LookaheadFormFollowsLevel) {
  auto taps8 = directTaps(8), taps9 = directTaps(9);
  for (int level = 0; level <= 4; ++level) {
    VPKIT_SKIP_UNLESS_LEVEL(level);
    vpkit::ScopedLevel scoped(level);
    Buffer buf(16800);
    IirState* s = nullptr;
    ASSERT_EQ(vpIirInitDirectF64(&s, taps8.data(), 8, nullptr, buf.data()), 0);
    EXPECT_EQ(s->workArea - s->lookahead, level >= 2 ? 192 : 44);
    if (level >= 2) {
      // Column 0 of the table is the recurrence itself.
      for (int r = 0; r <= 8; ++r) EXPECT_EQ(s->lookahead[8 * r], s->taps[8 - r]);
      for (int p = 0; p < 8; ++p) EXPECT_EQ(s->lookahead[8 * (16 + p)], -s->taps[8 + 8 - p]);
    }
    ASSERT_EQ(vpIirInitDirectF64(&s, taps9.data(), 9, nullptr, buf.data()), 0);
    EXPECT_EQ(s->workArea - s->lookahead, 48);
    // The largest Direct state of orders 1..12 fits the design buffer.
    EXPECT_LE(vp::iir::directStateBytes(8, true) + 31, 16800u);
  }
}

// Cascade look-ahead entries, against their definitions in exact terms.
TEST(IirState, SectionLookaheadEntries) {
  for (int level = 0; level <= 4; ++level) {
    VPKIT_SKIP_UNLESS_LEVEL(level);
    vpkit::ScopedLevel scoped(level);
    auto taps = cascadeTaps(1);
    Buffer buf(9000);
    IirState* s = nullptr;
    ASSERT_EQ(vpIirInitCascadeF64(&s, taps.data(), 1, nullptr, buf.data()), 0);
    const double* L = s->lookahead;
    const long double c1 = L[0], c2 = L[4];
    const long double h2 = c1 * c1 + c2, h3 = c1 * h2 + c2 * c1, h4 = c1 * h3 + c2 * h2;
    const long double want[12] = {c1, h2, h3, h4, c2, c2 * c1, c2 * h2, c2 * h3, 1, c1, h2, h3};
    for (int i = 0; i < 12; ++i) EXPECT_NEAR(L[i], static_cast<double>(want[i]), 2e-15) << i;
    EXPECT_EQ(L[0], s->stepTaps[4]);
    EXPECT_EQ(L[4], s->stepTaps[5]);
    EXPECT_EQ(L[0], -s->taps[3]);
  }
}

TEST(IirState, DelayLineLoadSave) {
  Buffer buf(16800);
  IirState* s = nullptr;
  auto taps = directTaps(5);
  const double dly[5] = {1, -2, 3, -4, 5};
  ASSERT_EQ(vpIirInitDirectF64(&s, taps.data(), 5, dly, buf.data()), 0);
  double out[6] = {9, 9, 9, 9, 9, 9};
  ASSERT_EQ(vpIirSaveDelayF64(s, out), 0);
  EXPECT_EQ(std::memcmp(out, dly, sizeof dly), 0);
  EXPECT_EQ(out[5], 9);  // exactly delayLength values
  EXPECT_EQ(s->delayLine[5], 0.0);

  const double other[5] = {0.5, 0.25, 0.125, 1e300, -0.0};
  ASSERT_EQ(vpIirLoadDelayF64(s, other), 0);
  ASSERT_EQ(vpIirSaveDelayF64(s, out), 0);
  EXPECT_EQ(std::memcmp(out, other, sizeof other), 0);
  EXPECT_EQ(s->delayLine[5], 0.0);

  ASSERT_EQ(vpIirLoadDelayF64(s, nullptr), 0);
  ASSERT_EQ(vpIirSaveDelayF64(s, out), 0);
  for (int i = 0; i < 5; ++i) EXPECT_EQ(out[i], 0.0);

  EXPECT_EQ(vpIirLoadDelayF64(nullptr, other), -8);
  EXPECT_EQ(vpIirSaveDelayF64(s, nullptr), -8);
  std::vector<uint8_t> zeros(256, 0);
  auto* fake = reinterpret_cast<IirState*>(zeros.data());
  EXPECT_EQ(vpIirLoadDelayF64(fake, other), kWrong);
  EXPECT_EQ(vpIirSaveDelayF64(fake, out), kWrong);
}

TEST(IirState, FilterWithDelayIsLoadFilterSave) {
  // At every level, a Direct and a Cascade state over two blocks: the one
  // call leaves the outputs and the caller's memory bit for bit as the
  // three calls do; a failed check touches neither.
  vpkit::forEachLevel([](int level) {
    for (bool direct : {true, false}) {
      Buffer b1(16800), b2(16800);
      IirState *s1 = nullptr, *s2 = nullptr;
      auto taps = direct ? directTaps(5) : cascadeTaps(3);
      auto init = [&](IirState** s, Buffer& b) {
        return direct ? vpIirInitDirectF64(s, taps.data(), 5, nullptr, b.data())
                      : vpIirInitCascadeF64(s, taps.data(), 3, nullptr, b.data());
      };
      ASSERT_EQ(init(&s1, b1), 0);
      ASSERT_EQ(init(&s2, b2), 0);
      double d1[6] = {0.5, -0.25, 0.125, -1.0, 2.0, 0.75}, d2[6];
      std::memcpy(d2, d1, sizeof d1);
      std::vector<double> x(40), y1(40), y2(40);
      for (size_t i = 0; i < x.size(); ++i) x[i] = std::sin(0.3 * double(i)) + (i == 7 ? 1.0 : 0.0);
      for (int32_t n : {32, 8}) {
        ASSERT_EQ(vpIirLoadDelayF64(s1, d1), 0);
        ASSERT_EQ(vpIirFilterF64(x.data(), y1.data(), n, s1), 0);
        ASSERT_EQ(vpIirSaveDelayF64(s1, d1), 0);
        ASSERT_EQ(vpIirFilterWithDelayF64(x.data(), y2.data(), n, s2, d2), 0);
        EXPECT_EQ(std::memcmp(y1.data(), y2.data(), sizeof(double) * size_t(n)), 0) << level << direct << n;
        EXPECT_EQ(std::memcmp(d1, d2, sizeof d1), 0) << level << direct << n;
      }
      std::vector<double> before = y2;
      EXPECT_EQ(vpIirFilterWithDelayF64(x.data(), y2.data(), 32, s2, nullptr), -8);
      EXPECT_EQ(vpIirFilterWithDelayF64(x.data(), y2.data(), 0, s2, d2), vp::iir::kLengthError);
      std::vector<uint8_t> zeros(256, 0);
      EXPECT_EQ(vpIirFilterWithDelayF64(x.data(), y2.data(), 32, reinterpret_cast<IirState*>(zeros.data()), d2),
                kWrong);
      EXPECT_EQ(std::memcmp(d1, d2, sizeof d1), 0);
      EXPECT_EQ(before, y2);
    }
  });
}

TEST(IirState, FilterPairWithDelayIsTwoCallsInTurn) {
  // At every level, over two blocks: the one call leaves both outputs, both
  // memories and its status bit for bit as vpIirFilterWithDelayF64 on the
  // first filter and then on the second. Two Cascade states of one section
  // count run side by side; other counts or kinds, blocks that overlap and
  // failed checks go in turn.
  struct Filter {
    bool direct;
    int32_t order;
    int32_t first;  // the first of cascadeTaps' sections taken, for taps that differ
  };
  enum Layout { kApart, kFirstInPlace, kSecondReadsFirst };
  struct Case {
    Filter a, b;
    int32_t n;
    Layout layout;
  };
  const Case cases[] = {
      {{false, 1, 0}, {false, 1, 1}, 32, kApart},  // a biquad effect's pair of channels
      {{false, 3, 0}, {false, 3, 1}, 32, kApart},
      {{false, 3, 0}, {false, 3, 1}, 12, kApart},  // short: sample by sample
      {{false, 1, 0}, {false, 1, 1}, 5, kApart},
      {{false, 2, 0}, {false, 2, 1}, 1100, kFirstInPlace},  // over the library's own block
      {{false, 2, 0}, {false, 3, 0}, 32, kApart},
      {{true, 5, 0}, {false, 2, 0}, 32, kApart},
      {{false, 1, 0}, {false, 1, 1}, 32, kSecondReadsFirst},
  };
  vpkit::forEachLevel([&](int level) {
    for (const Case& c : cases) {
      const int32_t n = c.n;
      Buffer buffers[4] = {Buffer(16800), Buffer(16800), Buffer(16800), Buffer(16800)};
      IirState* states[4] = {};
      auto init = [&](const Filter& f, int i) {
        if (f.direct) return vpIirInitDirectF64(&states[i], directTaps(f.order).data(), f.order, nullptr, buffers[i].data());
        auto taps = cascadeTaps(f.first + f.order);
        return vpIirInitCascadeF64(&states[i], taps.data() + 6 * f.first, f.order, nullptr, buffers[i].data());
      };
      // 0, 1: one call after the other; 2, 3: the pair.
      for (int i = 0; i < 4; ++i) ASSERT_EQ(init(i % 2 ? c.b : c.a, i), 0);
      double memories[4][16];
      for (int i = 0; i < 4; ++i)
        for (int k = 0; k < 16; ++k) memories[i][k] = 0.1 * (k + 1) * (i % 2 ? -1.0 : 0.5);
      // Each side's inputs and outputs: in0, in1, out0, out1.
      std::vector<double> sides[2] = {std::vector<double>(4 * size_t(n)), std::vector<double>(4 * size_t(n))};
      for (int block = 0; block < 2; ++block) {
        double* io[2][4];
        for (int side = 0; side < 2; ++side) {
          double* m = sides[side].data();
          for (int32_t i = 0; i < 2 * n; ++i) m[i] = std::sin(0.37 * double(i + block * n)) + (i == 3 ? 1.0 : 0.0);
          io[side][0] = m;
          io[side][1] = c.layout == kSecondReadsFirst ? m + 2 * n : m + n;
          io[side][2] = c.layout == kFirstInPlace ? m : m + 2 * n;
          io[side][3] = m + 3 * n;
        }
        double** one = io[0];
        double** pair = io[1];
        ASSERT_EQ(vpIirFilterWithDelayF64(one[0], one[2], n, states[0], memories[0]), 0);
        ASSERT_EQ(vpIirFilterWithDelayF64(one[1], one[3], n, states[1], memories[1]), 0);
        ASSERT_EQ(vpIirFilterPairWithDelayF64(pair[0], pair[2], memories[2], states[2], pair[1], pair[3],
                                              memories[3], states[3], n),
                  0);
        EXPECT_EQ(sides[0], sides[1]) << level << " case " << (&c - cases) << " block " << block;
        EXPECT_EQ(std::memcmp(memories[0], memories[2], sizeof memories[0]), 0) << level << (&c - cases);
        EXPECT_EQ(std::memcmp(memories[1], memories[3], sizeof memories[1]), 0) << level << (&c - cases);
      }
    }
    // A failed check: the other filter still runs as its own call would.
    auto taps = cascadeTaps(2);
    Buffer b0(16800), b1(16800);
    IirState *s0 = nullptr, *s1 = nullptr;
    ASSERT_EQ(vpIirInitCascadeF64(&s0, taps.data(), 1, nullptr, b0.data()), 0);
    ASSERT_EQ(vpIirInitCascadeF64(&s1, taps.data() + 6, 1, nullptr, b1.data()), 0);
    std::vector<double> x(32, 0.5), y0(32, 7.0), y1(32, 7.0), expect(32);
    double d0[2] = {0.25, -0.5}, d1[2] = {0.25, -0.5}, dExpect[2] = {0.25, -0.5};
    ASSERT_EQ(vpIirFilterWithDelayF64(x.data(), expect.data(), 32, s1, dExpect), 0);
    std::vector<uint8_t> zeros(256, 0);
    auto* fake = reinterpret_cast<IirState*>(zeros.data());
    EXPECT_EQ(vpIirFilterPairWithDelayF64(x.data(), y0.data(), d0, fake, x.data(), y1.data(), d1, s1, 32), kWrong);
    EXPECT_EQ(y0, std::vector<double>(32, 7.0));
    EXPECT_EQ(y1, expect);
    EXPECT_EQ(std::memcmp(d1, dExpect, sizeof d1), 0);
    EXPECT_EQ(vpIirFilterPairWithDelayF64(x.data(), y0.data(), d0, s0, x.data(), y1.data(), nullptr, s1, 32), -8);
    EXPECT_NE(y0, std::vector<double>(32, 7.0));
    EXPECT_EQ(y1, expect);
  });
}

TEST(IirState, CascadeDelayLineWithoutValuesIsZero) {
  Buffer buf(9312);
  IirState* s = nullptr;
  auto taps = cascadeTaps(3);
  ASSERT_EQ(vpIirInitCascadeF64(&s, taps.data(), 3, nullptr, buf.data()), 0);
  double out[6];
  ASSERT_EQ(vpIirSaveDelayF64(s, out), 0);
  for (double v : out) EXPECT_EQ(v, 0.0);
  const double dly[6] = {1, 2, 3, 4, 5, 6};
  ASSERT_EQ(vpIirInitCascadeF64(&s, taps.data(), 3, dly, buf.data()), 0);
  ASSERT_EQ(vpIirSaveDelayF64(s, out), 0);
  EXPECT_EQ(std::memcmp(out, dly, sizeof dly), 0);
}

}  // namespace
