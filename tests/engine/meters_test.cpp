// What the engine publishes for the meters after each block: the peaks of
// the very blocks they stand for (the input times the fade-in gain, each
// line's OUT point, the output the host gets with the next block) and the
// LFO positions, also while a NaN passes through.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>

#include "engine_rig.h"
#include "vector/signal/arith.h"

namespace {

// The peak of a pair of blocks the way the meters read one: each block's
// largest magnitude, and the larger of the two where a NaN gives way.
double PairPeak(const double* a, const double* b, int32_t n) {
  double pa = 0.0, pb = 0.0;
  vpPeakAbsF64(a, n, &pa);
  vpPeakAbsF64(b, n, &pb);
  return pa != pa ? pb : pb != pb ? pa : pa > pb ? pa : pb;
}

void ExpectSame(double got, double want, const std::string& what) {
  if (std::isnan(want)) {
    EXPECT_TRUE(std::isnan(got)) << what;
  } else {
    EXPECT_EQ(got, want) << what;
  }
}

TEST(MetersTest, ReadingsArePeaksOfTheBlocksTheyStandFor) {
  constexpr int32_t kBlock = Engine::kBlock;
  for (const char* setup : {"default", "heavy"}) {
    for (bool withNan : {false, true}) {
      SCOPED_TRACE(std::string(setup) + (withNan ? " with a NaN" : ""));
      EngineRig rig;
      rig.Set(std::string("setup=") + setup);
      rig.Render(Noise(8192, 3));  // past the fade-in, lines filled
      Stereo in = Noise(64 * kBlock, 5);
      if (withNan) in.l[40 * kBlock + 7] = std::numeric_limits<double>::quiet_NaN();
      double shownOutput = -1.0;
      for (int32_t k = 0; k < 64; ++k) {
        Stereo part(kBlock);
        std::copy_n(in.l.begin() + k * kBlock, kBlock, part.l.begin());
        std::copy_n(in.r.begin() + k * kBlock, kBlock, part.r.begin());
        Stereo out = rig.Render(part, kBlock);
        const Engine& e = *rig.engine;
        const EditorReadings& r = e.readings;
        const std::string at = "block " + std::to_string(k);
        // The output meter read the block this call hands out.
        if (k > 0) ExpectSame(shownOutput, PairPeak(out.l.data(), out.r.data(), kBlock), at + " output");
        shownOutput = r.outputPeak;
        for (double& x : part.l) x *= e.FadeGain();
        for (double& x : part.r) x *= e.FadeGain();
        ExpectSame(r.inputPeak, PairPeak(part.l.data(), part.r.data(), kBlock), at + " input");
        for (int32_t j = 0; j < 4; ++j)
          ExpectSame(r.linePeak[j], PairPeak(e.PointBlock(j, kPointOut, 0), e.PointBlock(j, kPointOut, 1), kBlock),
                     at + " line " + std::to_string(j + 1));
        for (int32_t u = 0; u < 4; ++u) {
          LfoUnit& lfo = rig.engine->Lfo(u);
          const double length = double(std::max(lfo.tableLength.load(), 1));
          EXPECT_EQ(r.lfoPosition[u], std::fmin(std::fmax(lfo.phase / length, 0.0), 1.0)) << at << " lfo " << u;
        }
      }
    }
  }
}

// A render call that runs several blocks, or ends inside one, leaves the
// readings of the last block it finished (a call finishing none leaves
// the last call's).
TEST(MetersTest, ReadingsAfterARenderCallAreThoseOfItsLastFinishedBlock) {
  constexpr int32_t kBlock = Engine::kBlock;
  EngineRig rig;
  rig.Set("setup=heavy");
  rig.Render(Noise(8192, 3));
  const int32_t calls[] = {3 * kBlock + 5, 7, kBlock - 12, 2 * kBlock, 1, 5 * kBlock - 1, 1, 4 * kBlock};
  int64_t frames = 0;
  double shownOutput = -1.0;
  uint32_t seed = 11;
  for (int32_t n : calls) {
    const std::string at = "call of " + std::to_string(n) + " frames from " + std::to_string(frames);
    const bool fromBoundary = frames % kBlock == 0;
    Stereo out = rig.Render(Noise(size_t(n), seed++), n);
    frames += n;
    const Engine& e = *rig.engine;
    const EditorReadings& r = e.readings;
    // The block finished last is the first one the next call hands out.
    if (fromBoundary && shownOutput >= 0.0 && n >= kBlock) {
      EXPECT_EQ(shownOutput, PairPeak(out.l.data(), out.r.data(), kBlock)) << at;
    }
    shownOutput = r.outputPeak;
    for (int32_t j = 0; j < 4; ++j)
      EXPECT_EQ(r.linePeak[j], PairPeak(e.PointBlock(j, kPointOut, 0), e.PointBlock(j, kPointOut, 1), kBlock))
          << at << " line " << j + 1;
    for (int32_t u = 0; u < 4; ++u) {
      LfoUnit& lfo = rig.engine->Lfo(u);
      const double length = double(std::max(lfo.tableLength.load(), 1));
      EXPECT_EQ(r.lfoPosition[u], std::fmin(std::fmax(lfo.phase / length, 0.0), 1.0)) << at << " lfo " << u;
      EXPECT_EQ(r.lfoOutput[u], lfo.value) << at << " lfo " << u;
    }
  }
}

}  // namespace
