// The LFO waves: the offered list, the shapes the editor and the engine
// rely on, and the value range of every wave.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <set>
#include <string>

#include "plugin/lfo_waves.h"

namespace {

const LfoWaveformRecord& ById(int32_t id) {
  for (const LfoWaveformRecord& r : LfoWaveformTable())
    if (r.id == id) return r;
  ADD_FAILURE() << "no wave " << id;
  return LfoWaveformTable()[0];
}

TEST(LfoWaves, TableAndListInParameterOrder) {
  std::set<int32_t> ids;
  for (const LfoWaveformRecord& r : LfoWaveformTable()) {
    ids.insert(r.id);
    for (double v : r.samples) ASSERT_TRUE(v >= -1.0 && v <= 1.0) << r.name;
  }
  EXPECT_EQ(LfoWaveformTable().size(), 33u);
  EXPECT_EQ(ids.size(), 33u);

  LfoWaveList list;
  ASSERT_EQ(list.Count(), 27);
  EXPECT_EQ(list.Names()[0], "SIN1");
  EXPECT_EQ(list.Names()[15], "SLIDE");
  EXPECT_EQ(list.Names()[16], "THE RIDE");
  EXPECT_EQ(list.Names()[26], "S&H");
  EXPECT_EQ(list[26].id, kSampleHoldWaveId);
  EXPECT_EQ(&list[0], &ById(0));  // entries point into the one table
}

TEST(LfoWaves, ShapesTheNamesPromise) {
  const LfoWaveformRecord& sine = ById(0);
  for (int32_t n = 0; n < kLfoWaveSamples; ++n) ASSERT_EQ(sine.samples[n], std::sin(2 * std::numbers::pi * n / 4096));

  // Pulses: 1 from sample 0 to their last high sample, -1 four samples on.
  const std::pair<int32_t, int32_t> pulses[] = {{17, 2044}, {34, 1023}, {35, 682}, {36, 512}, {37, 256}};
  for (auto [id, last] : pulses) {
    const LfoWaveformRecord& p = ById(id);
    for (int32_t n = 0; n < kLfoWaveSamples; ++n) {
      if (n <= last) {
        ASSERT_EQ(p.samples[n], 1.0) << p.name << " " << n;
      } else if (n >= last + 4) {
        ASSERT_EQ(p.samples[n], -1.0) << p.name << " " << n;
      }
    }
    EXPECT_LT(p.samples[last + 1], 1.0) << p.name;
  }

  const LfoWaveformRecord& stair = ById(19);
  for (int32_t n = 0; n < kLfoWaveSamples; ++n) {
    double want = n <= 1364 ? 1.0 : (n >= 1368 && n <= 2728) ? 0.0 : n >= 2732 ? -1.0 : NAN;
    if (!std::isnan(want)) {
      ASSERT_EQ(stair.samples[n], want) << n;
    }
  }

  const LfoWaveformRecord& hold = ById(kSampleHoldWaveId);
  const LfoWaveformRecord& sinePulse = ById(18);
  for (int32_t n = 0; n < kLfoWaveSamples; ++n) ASSERT_EQ(hold.samples[n], sinePulse.samples[n]);

  // Ramp rises from -1 to 1, the triangle peaks at the half cycle, the
  // falling waves run from the top to -1.
  EXPECT_EQ(ById(12).samples[0], -1.0);
  EXPECT_EQ(ById(12).samples[4095], 1.0);
  EXPECT_EQ(ById(13).samples[2048], 1.0);
  EXPECT_EQ(ById(13).samples[0], -1.0);
  for (int32_t id : {9, 15}) {
    const LfoWaveformRecord& w = ById(id);
    EXPECT_EQ(w.samples[0], 1.0) << w.name;
    EXPECT_NEAR(w.samples[4095], -1.0, 1e-12) << w.name;
    for (int32_t n = 1; n < kLfoWaveSamples; ++n) ASSERT_LT(w.samples[n], w.samples[n - 1]) << w.name << " " << n;
  }
}

}  // namespace
