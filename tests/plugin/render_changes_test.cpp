// Settings changed between two render calls of one instance, through the
// component entry as a host automates them: the change is heard from the
// next call on.
#include <gtest/gtest.h>

#include <cmath>

#include "open_unit.h"

namespace {

constexpr double kRate = 48000.0;

void Set(OpenUnit& u, int32_t index, double value) {
  ASSERT_EQ(AudioUnitSetParameter(u.unit, AudioUnitParameterID(index), kAUScopeGlobal, 0, Float32(value), 0), noErr);
}

void RenderCalls(OpenUnit& u, int calls) {
  for (int i = 0; i < calls; ++i) ASSERT_EQ(u.Render(1024), noErr);
}

TEST(RenderChanges, GrainFadeFollowsWhileTheSizeStays) {
  // Line 1 in GRAIN mode, its grain size (100 ms: 4800 samples) settled.
  OpenUnit u(kRate, TestInput::kNoise), same(kRate, TestInput::kNoise);
  for (OpenUnit* x : {&u, &same}) {
    Set(*x, 308, 2);
    RenderCalls(*x, 40);
  }
  Engine& e = u.plug->GetEngine();
  // The automatic fade of the settling size: min(50 ms, 0.2 x size).
  EXPECT_NEAR(e.Delay(0, 0).GrainFade(), 0.2 * 4800.0 * 0.995, 2.0);

  struct Case {
    double ms, fade;  // samples
  };
  const Case cases[] = {
      {10.0, 480.0},   // v x rate x 0.001
      {40.0, 1920.0},
      {0.0, 960.0},    // automatic: min(2400, 0.2 x 4800)
      {0.01, 0.48},
  };
  for (const Case& c : cases) {
    Set(u, 820, c.ms);
    RenderCalls(u, 1);
    for (int ch = 0; ch < 2; ++ch) EXPECT_NEAR(e.Delay(0, ch).GrainFade(), c.fade, 1e-6) << c.ms << " " << ch;
  }

  // Heard: the next grains cross-fade differently from an instance whose
  // fade stayed automatic.
  Set(u, 820, 50.0);
  RenderCalls(u, 1);
  RenderCalls(same, 1 + int(std::size(cases)));
  bool differs = false;
  for (int i = 0; i < 4 && !differs; ++i) {
    RenderCalls(u, 1);
    RenderCalls(same, 1);
    differs = u.left != same.left;
  }
  EXPECT_TRUE(differs);
}

}  // namespace
