// The engine's faster paths against the plain ones they stand in for, bit
// for bit at every processor level: the two-channel delay read and DC
// blocker against two one-channel runs, and a smoother that reuses its
// arrived ramp against one that computes every ramp.
#include <gtest/gtest.h>

#include <xmmintrin.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "engine/block_smoother.h"
#include "engine/context.h"
#include "engine/dc_remover.h"
#include "engine/kvq_multi_delay.h"
#include "vector/kit/kit.h"

namespace {

// Noise with a few large and tiny values among it.
std::vector<double> Noise(size_t n, uint32_t seed) {
  std::vector<double> v(n);
  uint32_t x = seed;
  for (size_t i = 0; i < n; ++i) {
    x = x * 1664525u + 1013904223u;
    v[i] = double(x >> 8) / 8388608.0 - 1.0;
    if (i % 97 == 5) v[i] *= 1e6;
    if (i % 89 == 7) v[i] *= 1e-300;
  }
  return v;
}

template <class T>
void ExpectSameBits(const T* a, const T* b, int32_t n, const char* what, int32_t block) {
  using Bits = std::conditional_t<sizeof(T) == 8, uint64_t, uint32_t>;
  for (int32_t i = 0; i < n; ++i)
    ASSERT_EQ(std::bit_cast<Bits>(a[i]), std::bit_cast<Bits>(b[i])) << what << " block " << block << " sample " << i;
}

TEST(PairedPathsTest, DcRemoverPairIsTwoRuns) {
  EngineContext ctx;
  DCRemover pairL(ctx), pairR(ctx), oneL(ctx), oneR(ctx);
  const std::vector<double> in = Noise(64 * 32, 3);
  for (int32_t b = 0; b < 32; ++b) {
    double l[32], r[32], l1[32], r1[32];
    for (int32_t i = 0; i < 32; ++i) {
      l[i] = l1[i] = in[size_t(64 * b + i)];
      r[i] = r1[i] = in[size_t(64 * b + 32 + i)];
    }
    DCRemover::RemoveDcPair(pairL, pairR, l, r);
    oneL.RemoveDc(l1);
    oneR.RemoveDc(r1);
    ExpectSameBits(l, l1, 32, "left", b);
    ExpectSameBits(r, r1, 32, "right", b);
  }
}

// A line's two channels, as the engine builds them (the right one inverted).
struct Channels {
  EngineContext& ctx;
  KVQMultiDelay l{ctx, false}, r{ctx, true};
  Channels(EngineContext& c, int32_t mode, bool filters) : ctx(c) {
    for (KVQMultiDelay* d : {&l, &r}) {
      d->AllocateLine(20000);
      d->SetMode(mode);
      d->SetLowpassOn(filters);
      d->SetHighpassOn(filters);
    }
  }
};

TEST(PairedPathsTest, DelayReadPairIsTwoReads) {
  vpkit::forEachLevel([](int) {
    EngineContext ctx;
    // Forward (with and without its filters) and tapped read as a pair;
    // reverse and grain take the two reads as they are.
    const struct {
      int32_t mode;
      bool filters;
    } cases[] = {{0, false}, {0, true}, {3, false}, {1, false}, {2, false}};
    for (const auto& c : cases) {
      SCOPED_TRACE("mode " + std::to_string(c.mode) + (c.filters ? " filtered" : ""));
      Channels pair(ctx, c.mode, c.filters), one(ctx, c.mode, c.filters);
      const std::vector<double> in = Noise(600 * 64, 9);
      for (int32_t b = 0; b < 600; ++b) {
        // Times that jump and glide, different per channel and per tap.
        const int32_t tap = b % 3;
        const double dl = 700.5 + 300.0 * (b / 150) + 0.37 * b, dr = 5000.25 - 2.1 * b;
        // Into the caller's blocks every other block, else into its own.
        double intoL[32], intoR[32];
        const bool into = b % 2 == 0;
        KVQMultiDelay::ReadTapPair(pair.l, pair.r, tap, dl, dr, into ? intoL : nullptr, into ? intoR : nullptr);
        const double* yl = one.l.ReadTap(tap, dl);
        ExpectSameBits(into ? intoL : pair.l.LastRead(), yl, 32, "left", b);
        const double* yr = one.r.ReadTap(tap, dr);
        ExpectSameBits(into ? intoR : pair.r.LastRead(), yr, 32, "right", b);
        for (Channels* ch : {&pair, &one}) {
          ch->l.WriteLineBlock(&in[size_t(64 * b)]);
          ch->r.WriteLineBlock(&in[size_t(64 * b + 32)]);
        }
      }
    }
  });
}

// Two taps read together against the same two taps read in turn, through
// gliding and jumping times, reads that wrap, restarts after a pause, a
// jump request and a tap read alone between; where the two-tap read
// refuses (the same tap twice, forward filters, a missing block) nothing is
// read and the reads in turn follow.
TEST(PairedPathsTest, TwoTapPairsAreTwoPairReads) {
  vpkit::forEachLevel([](int) {
    EngineContext ctx;
    for (const auto& [mode, filters] : {std::pair{3, false}, std::pair{0, false}, std::pair{0, true}}) {
      SCOPED_TRACE("mode " + std::to_string(mode) + (filters ? " filtered" : ""));
      Channels two(ctx, mode, filters), turn(ctx, mode, filters);
      const std::vector<double> in = Noise(900 * 64, 5);
      for (int32_t b = 0; b < 900; ++b) {
        if (b == 300) {
          two.l.Paused(), two.r.Paused(), turn.l.Paused(), turn.r.Paused();
        }
        if (b == 450) {
          for (Channels* ch : {&two, &turn}) ch->l.RequestJump(), ch->r.RequestJump();
        }
        const int32_t tapA = b % 5, tapB = b % 7 == 0 ? tapA : (b % 5 + 1 + b % 3) % 16;
        const double dlA = 700.5 + 300.0 * (b / 150) + 0.37 * b, drA = 5000.25 - 2.1 * b;
        const double dlB = 19990.0 - 7.3 * b, drB = 64.0 + 0.5 * b;
        double aL[32], aR[32], bL[32], bR[32], a1L[32], a1R[32], b1L[32], b1R[32];
        const bool missing = b % 11 == 3;
        const bool together = KVQMultiDelay::ReadTwoTapPairs(two.l, two.r, tapA, dlA, drA, aL, aR, tapB, dlB, drB,
                                                             missing ? nullptr : bL, bR);
        EXPECT_EQ(together, !filters && tapA != tapB && !missing) << "block " << b;
        if (!together) {
          KVQMultiDelay::ReadTapPair(two.l, two.r, tapA, dlA, drA, aL, aR);
          KVQMultiDelay::ReadTapPair(two.l, two.r, tapB, dlB, drB, bL, bR);
        }
        KVQMultiDelay::ReadTapPair(turn.l, turn.r, tapA, dlA, drA, a1L, a1R);
        KVQMultiDelay::ReadTapPair(turn.l, turn.r, tapB, dlB, drB, b1L, b1R);
        ExpectSameBits(aL, a1L, 32, "tap A left", b);
        ExpectSameBits(aR, a1R, 32, "tap A right", b);
        ExpectSameBits(bL, b1L, 32, "tap B left", b);
        ExpectSameBits(bR, b1R, 32, "tap B right", b);
        if (b % 13 == 0) {
          KVQMultiDelay::ReadTapPair(two.l, two.r, 9, 3000.0, 3001.0, aL, aR);
          KVQMultiDelay::ReadTapPair(turn.l, turn.r, 9, 3000.0, 3001.0, a1L, a1R);
          ExpectSameBits(aL, a1L, 32, "tap alone", b);
        }
        for (Channels* ch : {&two, &turn}) {
          ch->l.WriteLineBlock(&in[size_t(64 * b)]);
          ch->r.WriteLineBlock(&in[size_t(64 * b + 32)]);
        }
      }
    }
  });
}

// A tap whose delay glides reads apart from its pair (the moving read) while
// the glide holds and hands back, and together again once it has: at 60 ms
// and 5 ms, at each rate.
TEST(PairedPathsTest, GlidingTapRejoinsThePairReadOnceItRests) {
  for (const double rate : {44100.0, 192000.0}) {
    EngineContext ctx;
    ctx.ApplyRate(rate);
    Channels ch(ctx, 0, false);
    const std::vector<double> in = Noise(64, 9);
    const int32_t glide = 10, moving = int32_t(std::ceil(0.065 * rate / 32.0));
    for (int32_t b = 0; b < glide + moving + 4; ++b) {
      if (b == glide) ch.l.Glide(0, 40.0), ch.r.Glide(0, 40.0);
      double aL[32], aR[32], bL[32], bR[32];
      const bool together =
          KVQMultiDelay::ReadTwoTapPairs(ch.l, ch.r, 0, 900.0, 901.0, aL, aR, 1, 2000.0, 2001.0, bL, bR);
      if (!together) {
        KVQMultiDelay::ReadTapPair(ch.l, ch.r, 0, 900.0, 901.0, aL, aR);
        KVQMultiDelay::ReadTapPair(ch.l, ch.r, 1, 2000.0, 2001.0, bL, bR);
      }
      if (b < glide || b >= glide + moving + 2) {
        EXPECT_TRUE(together) << rate << " block " << b;
      } else if (b < glide + moving - 2) {
        EXPECT_FALSE(together) << rate << " block " << b;
      }
      ch.l.WriteLineBlock(in.data());
      ch.r.WriteLineBlock(in.data() + 32);
    }
  }
}

// One smoother ramps under render modes it is given (and may reuse a ramp),
// its twin under none (and computes every ramp): the blocks and states agree
// bit for bit through arrivals, new targets, a state set from outside, a
// change of processor level, a change of rounding mode and a new time
// between calls. While the reusing one's count of single-precision ramps
// stands still, its block is the one before (what a delay tap's positions
// are kept by).
TEST(PairedPathsTest, ArrivedRampReusedOnlyWhereItWouldBeTheSame) {
  BlockSmoother reusing, computing;
  uint32_t modes = BlockSmoother::kNoModes;
  reusing.ShareRenderModes(&modes);
  for (BlockSmoother* s : {&reusing, &computing}) s->SetTimeSeconds(0.002, 44100.0);
  const unsigned rounding = _MM_GET_ROUNDING_MODE();
  int32_t block = 0;
  std::vector<float> before(32);
  auto run = [&](double target, int32_t blocks) {
    for (int32_t k = 0; k < blocks; ++k, ++block) {
      modes = _mm_getcsr() & ~0x3Fu;  // as a render call reads them
      const double* r = reusing.Ramp(target);
      const uint64_t count = reusing.FloatRampsComputed();
      const float* f = reusing.RampFloatFromStep(float(target));
      if (reusing.FloatRampsComputed() == count) ExpectSameBits(f, before.data(), 32, "kept float ramp", block);
      before.assign(f, f + 32);
      modes = BlockSmoother::kNoModes;
      const double* rc = computing.Ramp(target);
      const float* fc = computing.RampFloatFromStep(float(target));
      ExpectSameBits(r, rc, 32, "ramp", block);
      for (int32_t i = 0; i < 32; ++i)
        ASSERT_EQ(std::bit_cast<uint32_t>(f[i]), std::bit_cast<uint32_t>(fc[i])) << "float ramp block " << block;
      ASSERT_EQ(std::bit_cast<uint64_t>(reusing.rampState), std::bit_cast<uint64_t>(computing.rampState));
      ASSERT_EQ(std::bit_cast<uint64_t>(reusing.stepState), std::bit_cast<uint64_t>(computing.stepState));
    }
  };
  vpkit::forEachLevel([&](int) {
    run(-0.7, 50);  // where the last level left it
    run(0.3, 300);  // arrives well within this
    run(-0.7, 300);
    reusing.rampState = computing.rampState = 0.123;
    run(-0.7, 50);
    _MM_SET_ROUNDING_MODE(_MM_ROUND_TOWARD_ZERO);
    run(-0.7, 50);
    _MM_SET_ROUNDING_MODE(rounding);
    run(-0.7, 50);
    for (BlockSmoother* s : {&reusing, &computing}) s->SetTimeSeconds(0.0005, 44100.0);
    run(-0.7, 20);
    for (BlockSmoother* s : {&reusing, &computing}) s->SetTimeSeconds(0.002, 44100.0);
  });
}

}  // namespace
