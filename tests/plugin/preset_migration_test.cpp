// Values of older preset files moved to today's meaning.
#include <gtest/gtest.h>

#include <cmath>

#include "plugin/params/param_index.h"
#include "plugin/presets/preset_migration.h"

namespace {

TEST(PresetMigration, Rows) {
  struct Case {
    int32_t index;
    float value;
    int32_t version;
    std::optional<float> expected;
  };
  const int32_t pr = pidx::kSlotType, fb = pidx::kSlotType + 4, po = pidx::kSlotType + 8;
  const Case cases[] = {
      {pr, 18, 8, 21},  // 19 by the row for version 11, then 21 by the row for version 8
      {pr, 18, 11, 19},
      {pr, 18, 12, 18},
      {po + 3, 11, 8, 13},
      {po, 10, 8, 10},
      {fb, 10, 8, 11},   // the row for version 12 leaves 10; the one for version 8 does not
      {fb, 13, 12, 14},
      {fb + 1, 13, 13, 13},
      {pidx::kLfoWave, 19, 5, 23},
      {pidx::kLfoWave, 18, 5, 18},
      {pidx::kLfoWave, 19, 6, 19},
      {pidx::kTimebase + 2, 5, 4, 9},
      {pidx::kTimebase, 7, 4, 0},
      {pidx::kTimebase, 5, 5, 5},
      {pidx::kTapTimebase + 1, 5, 4, 8},
      {pidx::kTimebase, 9, 4, std::nullopt},  // outside the old choices: the default
      {pidx::kTapTimebase, -1, 4, std::nullopt},
      {pidx::kLevel, 50, 3, float(20.0 * std::log10(0.5))},
      {pidx::kLevel, 50, 4, 50},
      {pidx::kFeedback, 100, 1, 100},
  };
  for (const Case& c : cases) {
    PresetMigrationFlags flags;
    const std::optional<float> got = MigratePresetValue(c.index, c.value, c.version, flags);
    ASSERT_EQ(got.has_value(), c.expected.has_value()) << c.index << " " << c.value << " v" << c.version;
    if (got) {
      EXPECT_FLOAT_EQ(*got, *c.expected) << c.index << " " << c.value << " v" << c.version;
    }
  }
  PresetMigrationFlags flags;
  EXPECT_EQ(MigratePresetValue(pidx::kLevel, 0, 3, flags), -INFINITY);  // limited to -60 when applied
  EXPECT_NEAR(*MigratePresetValue(pidx::kLevel, 50, 3, flags), -6.0206, 1e-4);
}

TEST(PresetMigration, TappedLinesWithTheMixRoute) {
  PresetMigrationFlags flags;
  MigratePresetValue(pidx::kDelayMode + 1, 3, 13, flags);
  MigratePresetValue(pidx::kDelayRoute + 1, 6, 13, flags);
  MigratePresetValue(pidx::kDelayMode + 2, 3, 13, flags);
  MigratePresetValue(pidx::kDelayRoute + 2, 5, 13, flags);
  EXPECT_FALSE(flags.ScalesFeedback(0));
  EXPECT_TRUE(flags.ScalesFeedback(1));
  EXPECT_FALSE(flags.ScalesFeedback(2));
}

}  // namespace
