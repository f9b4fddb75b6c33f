#pragma once
// The single-cycle waves of the LFOs: a process-wide table built once, at
// first use, and only read afterwards; and the per-instance list of the 27
// waves the LFO wave parameter offers, in the order of its values.
#include <array>
#include <cstdint>
#include <span>
#include <string_view>

inline constexpr int32_t kLfoWaveSamples = 4096;

struct LfoWaveformRecord {
  int32_t id;
  char name[20];
  double samples[kLfoWaveSamples];  // one cycle, every value in -1..1
};

// The 33 records. Safe to call from several threads at once (two instances
// may be constructed together): the first call builds the table.
std::span<const LfoWaveformRecord> LfoWaveformTable();

// The id of the sample-and-hold wave; an LFO on it draws random values.
inline constexpr int32_t kSampleHoldWaveId = 38;

class LfoWaveList {
 public:
  static constexpr int32_t kCount = 27;
  // Ids of the offered waves, in the order of the wave parameter's values.
  static constexpr std::array<int32_t, kCount> kIds{0,  1,  2,  3,  4,  5,  6,  7,  9,  10, 11, 12, 13, 14,
                                                    15, 33, 32, 16, 17, 34, 35, 36, 37, 18, 19, 20, 38};

  LfoWaveList();

  int32_t Count() const { return kCount; }
  // Entry i (0..26); callers pass valid positions.
  const LfoWaveformRecord& operator[](int32_t i) const { return *mEntries[size_t(i)]; }
  // The names in order: the wave parameter's display texts.
  std::span<const std::string_view> Names() const { return mNames; }

 private:
  std::array<const LfoWaveformRecord*, kCount> mEntries{};
  std::array<std::string_view, kCount> mNames{};
};
