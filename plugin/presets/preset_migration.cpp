/*
 * Moves one parameter value at a time from an older file's meaning to today's. The rows run from
 * the newest version limit to the oldest, each on the value the row before left, so their order
 * affects the result. The flags gather across calls, and the loader reads them once all parameters
 * are done.
 */
#include "plugin/presets/preset_migration.h"

#include <cmath>

#include "plugin/params/param_index.h"

namespace {

// Old time-base choices 0..7 in today's lists.
constexpr std::array<float, 8> TimebaseMigrationTable = {0, 2, 3, 4, 8, 9, 10, 0};
constexpr std::array<float, 8> TapTimebaseMigrationTable = {0, 1, 2, 3, 4, 8, 9, 10};

constexpr int32_t kTappedMode = 3;
constexpr int32_t kMixRoute = 6;
// 20 / ln 10: a percentage's natural logarithm in decibels.
constexpr double kPercentToDecibels = 8.685889638065037;

bool InFamily(int32_t index, int32_t first) { return index >= first && index < first + 4; }

std::optional<float> FromTable(const std::array<float, 8>& table, float v) {
  const float choice = std::trunc(v);
  // The negated test also turns away NaN, which fails both comparisons.
  if (!(choice >= 0.0f && choice < float(table.size()))) return std::nullopt;
  return table[size_t(choice)];
}

}  // namespace

std::optional<float> MigratePresetValue(int32_t index, float v, int32_t version, PresetMigrationFlags& flags) {
  const bool pre = InFamily(index, pidx::kSlotType);
  const bool feedback = InFamily(index, pidx::kSlotType + 4);
  const bool post = InFamily(index, pidx::kSlotType + 8);
  // The flags compare the file's own value; a parameter the file lacks leaves its flag false.
  if (version <= 13 && InFamily(index, pidx::kDelayMode)) flags.tapped[size_t(index - pidx::kDelayMode)] = v == kTappedMode;
  if (version <= 13 && InFamily(index, pidx::kDelayRoute)) flags.mixed[size_t(index - pidx::kDelayRoute)] = v == kMixRoute;
  // Effect types inserted into the lists since.
  if (version <= 12 && feedback && v > 12) v = v + 1;
  if (version <= 11 && (pre || post) && v > 17) v = v + 1;
  // Shifts add up: a pre slot's 18 from version 8 became 19 above and becomes 21 here.
  if (version <= 8 && (pre || post) && v > 10) v = v + 2;
  if (version <= 8 && feedback && v > 9) v = v + 1;
  // Waves inserted into the LFO list.
  if (version <= 5 && InFamily(index, pidx::kLfoWave) && v > 18) v = v + 4;
  if (version <= 4 && InFamily(index, pidx::kTimebase)) return FromTable(TimebaseMigrationTable, v);
  if (version <= 4 && InFamily(index, pidx::kTapTimebase)) return FromTable(TapTimebaseMigrationTable, v);
  // Line levels were percentages.
  if (version <= 3 && InFamily(index, pidx::kLevel)) v = float(kPercentToDecibels * std::log(std::fabs(double(v) * 0.01)));
  return v;
}
