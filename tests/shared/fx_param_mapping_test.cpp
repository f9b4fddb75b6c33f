// The slot-effect value mapping and the tap lanes that drive it.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <tuple>
#include <vector>

#include "shared/fx_param_mapping.h"

namespace {

struct Mapped {
  double display;
  double effect;
};

Mapped Map(int32_t id, int32_t index, double x) {
  double value = x;
  double effect = -12345;
  MapFxParamValue(id, index, &value, &effect);
  return {value, effect};
}

TEST(MapFxParamValue, RulesAndEdgeCases) {
  struct Case {
    int32_t id, index;
    double x, display, effect;
  };
  const double threshold = std::exp(-50 * 0.1151292546497);
  const Case cases[] = {
      {1, 0, 0.25, -0.5, 0.25},           // shift direction
      {1, 1, 0.0, 10, 10},                // scale: 10 below the middle,
      {1, 1, 0.49, 10, 10},               //
      {1, 1, 0.5, 100, 100},              // 100 up to the top,
      {1, 1, 0.99, 100, 100},             //
      {1, 1, 1.0, 1000, 1000},            // 1000 at the top
      {1, 3, 0.25, -50, -0.5},            // bipolar
      {2, 0, 1.0, 5000, 1.0},             // ring frequency 0.1 .. 5000 Hz
      {2, 4, 0.5, 50, 0.25},              // wet amount squared, shown linear
      {3, 2, 0.0, 1, 1},                  // one stage
      {3, 2, 1.0, 8, 8},                  // eight stages
      {4, 0, 0.5, 0, 0},                  // no transposition
      {4, 0, 1.0, 12, 1},                 // an octave up
      {4, 3, 0.3, -40, -0.4},             // mono pitch: spread is bipolar
      {5, 3, 0.3, 30, 0.3},               // stereo pitch: plain percent
      {5, 1, 0.0, -12, -1},               //
      {6, 3, 0.5, 49.9, 0.5},             //
      {14, 1, 0.0, 50, 0.0},              // 50 Hz
      {14, 1, 1.0, 20000, 1.0},           // 20 kHz
      {22, 7, 0.3, 30, 0.3},              // lo-fi scales every index
      {22, -1, 0.3, 30, 0.3},             //
      {30, 3, 0.49, 0, 16},               // "LP" below the middle
      {30, 3, 0.5, 1, 19},                // "HP" from it, shown as chosen
      {32, 1, 0.5, 1.5, 0.5},             // feedback multimode slope
      {33, 3, 0.0, -24, 0.0},             //
      {34, 3, 1.0, 7, 1.0},               //
      {35, 0, 0.5, 100, 0.5},             //
      {36, 1, 1.0, 4, 1.0},               //
      {37, 0, 1.0, -50, threshold},       // dB shown, gain delivered
      {37, 1, 1.0, 10, 10},               //
      {37, 2, 0.0, 1, 1},                 //
      {37, 3, 0.0, 20, 20},               //
      {37, 4, 0.5, 12, 0.5},              //
      {56, 3, 1.0, 5, 5},                 //
      {57, 1, 0.5, 2, 2},                 //
      {0, 0, 0.3, 0.3, 0.3},              // no effect: both stay x
      {7, 2, 0.3, 0.3, 0.3},              // an id without rules
      {40, 0, 0.3, 0.3, 0.3},             //
      {1, 5, 0.3, 0.3, 0.3},              // an index without a rule
      {37, -1, 0.3, 0.3, 0.3},            //
  };
  for (const Case& c : cases) {
    Mapped m = Map(c.id, c.index, c.x);
    EXPECT_NEAR(m.display, c.display, 1e-9 * std::max(1.0, std::abs(c.display))) << c.id << "/" << c.index << " x=" << c.x;
    EXPECT_NEAR(m.effect, c.effect, 1e-12) << c.id << "/" << c.index << " x=" << c.x;
  }
}

TEST(MapFxParamValue, ReachesEveryTableEntry) {
  struct Table {
    std::vector<int32_t> ids;
    int32_t index;
    std::vector<double> entries;
  };
  const Table tables[] = {
      {{6}, 0, {14, 7, 16, 9, 10, 11, 12, 13}},
      {{15, 17, 19, 21, 24}, 2, {26, 0, 3, 6, 20}},
      {{29}, 3, {0, 3, 6, 7}},
      {{30}, 3, {16, 19}},
      {{31, 32}, 3, {0, 3, 6, 20}},
  };
  for (const Table& t : tables)
    for (int32_t id : t.ids) {
      const double last = double(t.entries.size() - 1);
      for (size_t n = 0; n < t.entries.size(); ++n) {
        Mapped m = Map(id, t.index, double(n) / last);
        EXPECT_EQ(m.effect, t.entries[n]) << id << " entry " << n;
        EXPECT_EQ(m.display, double(n)) << id << " entry " << n;
      }
      // Corrupt values clamp into the table; NaN takes the first entry.
      EXPECT_EQ(Map(id, t.index, -0.5).effect, t.entries.front()) << id;
      EXPECT_EQ(Map(id, t.index, 1.5).effect, t.entries.back()) << id;
      EXPECT_EQ(Map(id, t.index, std::numeric_limits<double>::quiet_NaN()).effect, t.entries.front()) << id;
      EXPECT_EQ(Map(id, t.index, std::numeric_limits<double>::infinity()).effect, t.entries.back()) << id;
    }
}

TEST(MapFxParamValue, AnyInputIsSafe) {
  const double inf = std::numeric_limits<double>::infinity();
  const double xs[] = {-0.5, 0, 0.5, 1, 1.5, std::numeric_limits<double>::quiet_NaN(), inf, -inf};
  for (int32_t id = -1; id < 64; ++id)
    for (int32_t index = -1; index <= 7; ++index)
      for (double x : xs) Map(id, index, x);
}

struct RecordingSlot final : TapFxSlot {
  int32_t effectId = 2;
  bool hasFirst = true;
  std::vector<std::tuple<int32_t, int32_t, double>> calls;

  int32_t EffectId() const override { return effectId; }
  bool HasFirstInstance() const override { return hasFirst; }
  void SetParam(int32_t instance, int32_t index, double value) override { calls.emplace_back(instance, index, value); }
};

TEST(TapFxValue, LaneMixBothForms) {
  const TapLaneSettings bipolar{.base = 0.6, .bipolar = true, .stepDepth = 0.8, .baseScale = 0.5, .selector = 1};
  EXPECT_DOUBLE_EQ(TapLaneMix(bipolar, 75), 0.75);  // 0.1 * 0.5 + 25 * 0.8 / 100 + 0.5
  EXPECT_DOUBLE_EQ(TapLaneMix(bipolar, 50), 0.55);
  const TapLaneSettings plain{.base = 0.4, .bipolar = false, .stepDepth = 0.6, .baseScale = 0.5, .selector = 1};
  EXPECT_DOUBLE_EQ(TapLaneMix(plain, 50), 0.5);  // 0.4 * 0.5 + 50 / 100 * 0.6
  EXPECT_DOUBLE_EQ(TapLaneMix(plain, 0), 0.2);
}

TEST(TapFxValue, SetsOnlyTheTapsTwoEffects) {
  const TapLaneSettings lane{.base = 0.4, .bipolar = false, .stepDepth = 0.6, .baseScale = 0.5, .selector = 5};
  RecordingSlot empty;
  empty.hasFirst = false;
  double step = 50;
  ApplyTapFxValue(lane, empty, 3, &step);
  EXPECT_DOUBLE_EQ(step, 0.5);  // the mix, and nothing more
  EXPECT_TRUE(empty.calls.empty());

  RecordingSlot ringMod;
  step = 50;
  ApplyTapFxValue(lane, ringMod, 3, &step);
  EXPECT_DOUBLE_EQ(step, 50);  // ring mod's wet amount shows as percent
  ASSERT_EQ(ringMod.calls.size(), 2u);
  EXPECT_EQ(ringMod.calls[0], std::tuple(6, 4, 0.25));
  EXPECT_EQ(ringMod.calls[1], std::tuple(7, 4, 0.25));

  // A lane driving nothing asks for parameter -1.
  RecordingSlot off;
  TapLaneSettings offLane = lane;
  offLane.selector = 0;
  step = 50;
  ApplyTapFxValue(offLane, off, 0, &step);
  EXPECT_DOUBLE_EQ(step, 0.5);
  ASSERT_EQ(off.calls.size(), 2u);
  EXPECT_EQ(off.calls[0], std::tuple(0, -1, 0.5));
  EXPECT_EQ(off.calls[1], std::tuple(1, -1, 0.5));
}

}  // namespace
