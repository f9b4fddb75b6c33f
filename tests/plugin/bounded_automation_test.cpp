// Random automation of every parameter, as a host's automation lanes send
// it (values beyond the ranges and NaN included), between offline render
// calls through the component entry: the output never holds a sample above
// 1e3 or one that is not finite. Fixed seeds and offline renders make every
// run the same, so a failure names a seed that repeats it.
#include <algorithm>
#include <cmath>
#include <limits>
#include <random>
#include <vector>

#include "open_unit.h"
#include "plugin/params/param_index.h"
#include "random_values.h"

namespace {

void RenderOffline(OpenUnit& u) {
  const UInt32 offline = 1;
  EXPECT_EQ(AudioUnitSetProperty(u.unit, kAUPropertyOfflineRender, kAUScopeGlobal, 0, &offline, sizeof offline),
            noErr);
}

// The first render call (counted from 0) whose output has a sample above
// 1e3 in magnitude or not finite, or -1.
int32_t FirstUnboundedCall(double rate, uint32_t seed, double seconds) {
  OpenUnit u(rate, TestInput::kNoise);
  RenderOffline(u);
  const std::vector<ParamRange> ranges = ParamRanges(*u.plug);
  for (int32_t slot = 0; slot < 12; ++slot) u.plug->SetSlotPicked(slot, true);
  std::mt19937 rng(seed);
  int64_t frames = 0;
  for (int32_t call = 0; frames < int64_t(rate * seconds); ++call) {
    const int32_t changes = std::uniform_int_distribution<int32_t>(0, 12)(rng);
    for (int32_t k = 0; k < changes; ++k) {
      const int32_t i = std::uniform_int_distribution<int32_t>(0, kNumParams - 1)(rng);
      AudioUnitSetParameter(u.unit, AudioUnitParameterID(i), kAUScopeGlobal, 0, RandomValue(ranges[size_t(i)], rng),
                            0);
    }
    const UInt32 n = std::uniform_int_distribution<UInt32>(1, 1024)(rng);
    if (u.Render(n) != noErr) return call;
    for (UInt32 s = 0; s < n; ++s)
      if (!(std::fabs(u.left[s]) <= 1e3f) || !(std::fabs(u.right[s]) <= 1e3f)) return call;
    frames += n;
  }
  return -1;
}

TEST(BoundedAutomation, RandomValuesOfEveryParameterAtEachRate) {
  constexpr uint32_t kSeeds = 6;
  constexpr double kSeconds = 4.0;
  for (double rate : {8000.0, 22050.0, 24000.0, 32000.0, 44100.0, 96000.0, 192000.0})
    for (uint32_t seed = 1; seed <= kSeeds; ++seed)
      EXPECT_EQ(FirstUnboundedCall(rate, seed, kSeconds), -1) << "seed " << seed << " at " << rate;
}

// A MULTI SVF after line 1, its cut-off offset or its cut-off moved from 0
// to 100 % between render calls below 48 kHz, where the cut-off passes
// half the rate: the output stays within a small factor of the input
// (uniform noise of peak 0.5). The same settings set from the start were;
// the move ran the output up to the largest float.
TEST(BoundedAutomation, MultiSvfCutoffMovesBelowFullRate) {
  const int32_t slot = 8;  // POST, line 1
  for (const int32_t knob : {pidx::kFxParam + 2 * pidx::kFxParamBlock + slot, pidx::kFxParam + slot}) {
    for (double rate : {8000.0, 16000.0, 22050.0, 24000.0, 32000.0}) {
      OpenUnit u(rate, TestInput::kNoise);
      RenderOffline(u);
      u.plug->SetSlotPicked(slot, true);
      for (const auto& [param, value] : {std::pair{pidx::kSlotType + slot, 13.0f}, {pidx::kFxOn + slot, 1.0f}})
        ASSERT_EQ(AudioUnitSetParameter(u.unit, AudioUnitParameterID(param), kAUScopeGlobal, 0, value, 0), noErr);
      float peak = 0.0f;
      // Moved once the line's delay (500 ms) brings the input to the slot.
      const int64_t move = int64_t(0.75 * rate) / 512 * 512;
      for (int64_t frames = 0; frames < int64_t(1.5 * rate); frames += 512) {
        if (frames == move) {
          ASSERT_EQ(AudioUnitSetParameter(u.unit, AudioUnitParameterID(knob), kAUScopeGlobal, 0, 100.0f, 0), noErr);
        }
        ASSERT_EQ(u.Render(512), noErr);
        for (UInt32 s = 0; s < 512; ++s) {
          for (const float v : {u.left[s], u.right[s]})
            if (!(std::fabs(v) <= peak)) peak = std::isfinite(v) ? std::fabs(v) : INFINITY;
        }
      }
      EXPECT_LT(peak, 2.0f) << "knob " << knob << " at " << rate;
    }
  }
}

// The largest float in, with the output level at +12 dB: the dry path's
// double is above the float range, and the host gets the largest float of
// its sign, never an infinity (found by the plug-in-entry fuzz target at
// 8 kHz). Kept up for a second, so every line's feedback sees it too.
TEST(BoundedAutomation, TheLargestFloatInComesOutFinite) {
  for (double rate : {8000.0, 44100.0}) {
    OpenUnit u(rate, TestInput::kLargest);
    ASSERT_EQ(AudioUnitSetParameter(u.unit, pidx::kOutputLevel, kAUScopeGlobal, 0, 12.0f, 0), noErr);
    float loudest = 0.0f, lowest = 0.0f;
    for (int64_t frames = 0; frames < int64_t(rate); frames += 1024) {
      ASSERT_EQ(u.Render(1024), noErr);
      ASSERT_TRUE(u.Finite(1024)) << "at frame " << frames << ", " << rate;
      for (UInt32 s = 0; s < 1024; ++s) loudest = std::max(loudest, u.left[s]), lowest = std::min(lowest, u.right[s]);
    }
    EXPECT_EQ(loudest, std::numeric_limits<float>::max()) << rate;
    EXPECT_EQ(lowest, -std::numeric_limits<float>::max()) << rate;
  }
}

}  // namespace
