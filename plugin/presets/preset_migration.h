#pragma once
// Values of parameters written by older preset file versions, moved to
// today's meaning as a preset is applied.
#include <array>
#include <cstdint>
#include <optional>

// The newest file version that still needs any migration.
inline constexpr int32_t kLastMigratedPresetVersion = 13;

// What the migrations note while a file is applied: lines whose delay mode
// was TAPPED and whose routing was MIX fed back more than they do today.
struct PresetMigrationFlags {
  std::array<bool, 4> tapped{};
  std::array<bool, 4> mixed{};
  bool ScalesFeedback(int32_t line) const { return tapped[size_t(line)] && mixed[size_t(line)]; }
};

// The value parameter index takes for the file's value v from a file of
// this version (13 or less): the rows of the migration table applied in
// order, each on the 32-bit result of the rows before. None when the
// parameter takes its default instead (an old time base outside the table).
std::optional<float> MigratePresetValue(int32_t index, float v, int32_t version, PresetMigrationFlags& flags);

// The factor a migrated line's feedback is multiplied by.
inline constexpr double kMigratedFeedbackScale = 0.7;
