// Settings changed between two render calls of one instance, through the
// component entry as a host automates them: the change is heard from the
// next call on.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <numbers>
#include <utility>
#include <vector>

#include "open_unit.h"

namespace {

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

// The next `calls` render calls of u, left and right one after the other.
void Collect(OpenUnit& u, int calls, std::vector<float>* left, std::vector<float>* right) {
  for (int i = 0; i < calls; ++i) {
    RenderCalls(u, 1);
    left->insert(left->end(), u.left.begin(), u.left.end());
    right->insert(right->end(), u.right.begin(), u.right.end());
  }
}

TEST(RenderChanges, DelayPointReadersFollowTheRoute) {
  // Line 1 (50 ms, muted) is heard only through a reader of its DELAY
  // point: line 2's input through Direct Out 1 at value 2, or the master
  // send (FIX EQ, bypassed) with Master FX Source "DELAY". Then line 1
  // switches to route M-L, which reads the left memory alone and puts it on
  // both sides: the reader hears it on both sides, never a block the line
  // stopped writing.
  const std::vector<std::pair<int32_t, double>> readers[] = {
      {{8, 2.0}, {1, 1.0}, {13, 5.0}, {17, 100.0}},
      {{24, 2.0}, {92, 100.0}, {1052, 4.0}, {1053, 1.0}},
  };
  for (const auto& reader : readers) {
    OpenUnit u(kRate, TestInput::kNoise);
    for (auto [index, value] : {std::pair{328, 0.0}, {344, 50.0}, {356, 50.0}, {36, 2.0}, {1066, 0.0}})
      Set(u, index, value);
    for (auto [index, value] : reader) Set(u, index, value);
    RenderCalls(u, 20);
    Set(u, 312, 7);
    RenderCalls(u, 4);
    std::vector<float> left, right;
    Collect(u, 16, &left, &right);
    double energy = 0.0;
    for (size_t i = 0; i < left.size(); ++i) {
      ASSERT_EQ(left[i], right[i]) << reader[0].first << " " << i;
      energy += double(left[i]) * left[i];
    }
    EXPECT_GT(energy / double(left.size()), 1e-4) << reader[0].first;
  }
}

TEST(RenderChanges, TakersOfADelayOutputKeepItWhenTheSourceChanges) {
  // Line 2's input and follower 1 take line 1's direct output while it is
  // DELAY (50 ms); line 2 passes its input on, line 1 is muted. Then Direct
  // Out 1 becomes INPUT by automation: the input and the follower stay on the
  // delay output (as an instance whose Direct Out never changed) until they
  // are applied again.
  enum { kKept, kChanged, kReapplied };
  OpenUnit units[3] = {OpenUnit(kRate, TestInput::kNoise), OpenUnit(kRate, TestInput::kNoise),
                       OpenUnit(kRate, TestInput::kNoise)};
  for (OpenUnit& u : units) {
    for (auto [index, value] : {std::pair{328, 0.0}, {344, 50.0}, {356, 50.0}, {8, 1.0}, {36, 2.0}, {1, 1.0},
                                {13, 5.0}, {17, 100.0}, {1066, 0.0}, {988, 1.0}, {992, 4.0}})
      Set(u, index, value);
    RenderCalls(u, 10);
  }
  Set(units[kChanged], 8, 0.0);
  Set(units[kReapplied], 8, 0.0);
  Set(units[kReapplied], 13, 5.0);
  Set(units[kReapplied], 992, 4.0);
  std::vector<float> left[3], right[3];
  bool followerDiffers = false;
  for (int call = 0; call < 10; ++call) {
    for (int k = 0; k < 3; ++k) Collect(units[k], 1, &left[k], &right[k]);
    const double* kept = units[kKept].plug->GetEngine().GetEnvelope(0).outputBlock;
    const double* changed = units[kChanged].plug->GetEngine().GetEnvelope(0).outputBlock;
    const double* reapplied = units[kReapplied].plug->GetEngine().GetEnvelope(0).outputBlock;
    for (int i = 0; i < 32; ++i) {
      ASSERT_EQ(changed[i], kept[i]) << call << " " << i;
      followerDiffers = followerDiffers || reapplied[i] != kept[i];
    }
  }
  EXPECT_EQ(left[kChanged], left[kKept]);
  EXPECT_EQ(right[kChanged], right[kKept]);
  EXPECT_NE(left[kReapplied], left[kKept]);
  EXPECT_TRUE(followerDiffers);
}

}  // namespace
