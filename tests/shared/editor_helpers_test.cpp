// The editor's level attenuation, the knob rules and the tap-target window.
#include <gtest/gtest.h>

#include <cmath>

#include "shared/attenuation.h"
#include "shared/knob_rules.h"
#include "shared/tap_target_window.h"

namespace {

TEST(Attenuation, WholeDecibelsAndReadout) {
  struct Case {
    double knob;
    const char* text;
  };
  for (Case c : {Case{1.0, "0dB"}, {0.999, "-1dB"}, {0.99, "-1dB"}, {0.5, "-4dB"}, {0.0, "-12dB"}})
    EXPECT_EQ(AttenuationReadoutText(AttenuationDb(c.knob)), c.text) << c.knob;
  EXPECT_EQ(AttenuationGain(0), 1.0);
  EXPECT_NEAR(AttenuationGain(-12), std::pow(10.0, -12 / 20.0), 1e-12);
}

TEST(KnobRules, SnapAndFrame) {
  EXPECT_EQ(SnapKnobValue(0.6, 4), 0.5);     // 2.4 rounds down
  EXPECT_EQ(SnapKnobValue(0.625, 4), 0.75);  // 2.5 rounds away from zero
  EXPECT_EQ(SnapKnobValue(0.6, 0), 0.6);     // continuous
  EXPECT_EQ(SnapKnobValue(0.6, 0.5), 0.6);
  EXPECT_EQ(KnobFrame(1.0, 0, 1, 64), 63);
  EXPECT_EQ(KnobFrame(0.5, 0, 1, 64), 32);    // 31.5 + 0.5
  EXPECT_EQ(KnobFrame(0.6, 4, 1, 64), 31);    // step 2 of 4: 0.5 x 63
  EXPECT_EQ(KnobFrame(0.75, 4, 2, 64), 31);   // curved: 0.5625 is step 2
  EXPECT_EQ(KnobFrame(1.0, 4, 4, 64), 63);
  EXPECT_EQ(KnobFrame(0.6, 24, 1, 10), 5);    // no more frames than steps
}

// A clock the test moves by hand.
struct ManualClock {
  int64_t ns = 0;
  void At(double seconds) { ns = int64_t(std::llround(seconds * 1e9)); }
};

TEST(TapTargetWindow, FirstTickAndPageChangeClose) {
  ManualClock clock;
  TapTargetWindow window([&] { return clock.ns; });
  // Ticks come 40 ms apart; a stamp a moment before does not keep the
  // window open while it has no length.
  window.Stamp();
  clock.At(0.04);
  EXPECT_TRUE(window.Tick().closed);
  window.Stamp();
  clock.At(0.08);
  EXPECT_FALSE(window.Tick().closed);
  window.PageChanged();
  clock.At(0.12);
  EXPECT_TRUE(window.Tick().closed);
  window.Stamp();
  clock.At(0.16);
  EXPECT_FALSE(window.Tick().closed);
}

TEST(TapTargetWindow, OpenForFiveSecondsAfterTheLastStamp) {
  ManualClock clock;
  TapTargetWindow window([&] { return clock.ns; });
  clock.At(0.04);
  EXPECT_TRUE(window.Tick().closed);
  clock.At(10);
  window.Stamp();  // a target is chosen
  clock.At(15);
  EXPECT_FALSE(window.Tick().closed);  // exactly five seconds: still open
  clock.At(15.1);
  EXPECT_TRUE(window.Tick().closed);

  clock.At(20);
  window.Stamp();
  clock.At(24);
  window.Stamp();  // a tap four seconds later
  clock.At(28.9);
  EXPECT_FALSE(window.Tick().closed);
  clock.At(29.1);
  EXPECT_TRUE(window.Tick().closed);
}

TEST(TapTargetWindow, MarkerBlinksHalfASecondEachWay) {
  ManualClock clock;
  TapTargetWindow window([&] { return clock.ns; });
  clock.At(0.04);
  EXPECT_TRUE(window.Tick().closed);
  clock.At(3);
  window.Stamp();
  struct Step {
    double at;
    bool hidden;
  };
  // After three idle seconds the first tick restarts the blink and hides.
  for (Step s : {Step{3.0, true}, {3.2, false}, {3.5, false}, {3.6, true}, {4.0, true}, {4.1, true}, {4.2, false},
                 {4.7, true}}) {
    clock.At(s.at);
    TapWindowTick tick = window.Tick();
    EXPECT_FALSE(tick.closed) << s.at;
    EXPECT_EQ(tick.blinkHidden, s.hidden) << s.at;
  }
}

}  // namespace
