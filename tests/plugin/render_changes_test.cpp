// Settings changed between two render calls of one instance, through the
// component entry as a host automates them: the change is heard from the
// next call on.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <numbers>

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
  // Line 1 in GRAIN mode at speed 2 (at speed 1 a fading grain and the new
  // one read the same samples), its grain size (100 ms: 4800 samples)
  // settled.
  OpenUnit u(kRate, TestInput::kNoise), same(kRate, TestInput::kNoise);
  for (OpenUnit* x : {&u, &same}) {
    Set(*x, 308, 2);
    Set(*x, 796, 1);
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
  // fade stayed automatic, by far more than rounding.
  Set(u, 820, 50.0);
  RenderCalls(u, 1);
  RenderCalls(same, 1 + int(std::size(cases)));
  double largest = 0.0;
  for (int i = 0; i < 4; ++i) {
    RenderCalls(u, 1);
    RenderCalls(same, 1);
    for (size_t k = 0; k < u.left.size(); ++k) largest = std::max(largest, std::fabs(double(u.left[k]) - same.left[k]));
  }
  EXPECT_GT(largest, 0.01);
}

// Power of x at hz (one DFT bin).
double Power(const std::vector<float>& x, double hz) {
  std::complex<double> sum;
  for (size_t i = 0; i < x.size(); ++i)
    sum += double(x[i]) * std::polar(1.0, -2.0 * std::numbers::pi * hz * double(i) / kRate);
  return std::norm(sum);
}

TEST(RenderChanges, SlotInputFollowsTheRouteOfItsSource) {
  // Line 2 takes line 1's delay output (Direct Out DELAY) as its input and
  // passes it through (Direct In 100); no dry path. Then line 1 switches to
  // route M-L, which reads the left memory alone and puts it on both sides.
  OpenUnit u(kRate, TestInput::kNoise);
  for (auto [index, value] : {std::pair{328, 0.0}, {344, 50.0}, {356, 50.0}, {8, 1.0}, {1, 1.0}, {13, 5.0},
                              {17, 100.0}, {1066, 0.0}})
    Set(u, index, value);
  RenderCalls(u, 20);
  Set(u, 312, 7);
  RenderCalls(u, 4);

  std::vector<float> left, right;
  for (int i = 0; i < 16; ++i) {
    RenderCalls(u, 1);
    left.insert(left.end(), u.left.begin(), u.left.end());
    right.insert(right.end(), u.right.begin(), u.right.end());
  }
  double energy = 0.0;
  for (size_t i = 0; i < left.size(); ++i) {
    ASSERT_EQ(left[i], right[i]) << i;
    energy += double(left[i]) * left[i];
  }
  EXPECT_GT(energy / double(left.size()), 1e-4);
  // A block repeated every 32 samples would stand out at rate / 32.
  double around = 0.0;
  for (double hz : {1300.0, 1350.0, 1400.0, 1450.0, 1550.0, 1600.0, 1650.0, 1700.0}) around += Power(right, hz) / 8.0;
  EXPECT_LT(Power(right, kRate / 32.0), 20.0 * around);
}

}  // namespace
