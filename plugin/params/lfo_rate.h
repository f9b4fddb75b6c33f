#pragma once
// LFO Rate n (864 + u) changes its definition with LFO Sync n (844 + u):
// a frequency in hertz while the sync mode is 0 ("HZ"), a note value 0..7
// in the synced modes.
#include <array>
#include <cstdint>
#include <string_view>

#include "framework/iparam.h"

// The note values of a synced rate; value i carries text i.
inline constexpr std::array<std::string_view, 8> LfoSyncedRateTexts{"4 BARS", "2 BARS", "1 BAR", "1/2",
                                                                     "1/4",    "1/8",    "1/16",  "1/32"};

// Whether a stored LFO Sync value selects a synced mode (as the handler
// reads it: rounded to the nearest whole number).
bool LfoSyncIsSynced(double syncValue);

// Range and default of the rate in either mode.
struct LfoRateRange {
  double minimum;
  double maximum;
  double defaultValue;
};
LfoRateRange LfoRateRangeFor(bool synced);

// Re-defines the rate parameter of LFO u (0..3) for the mode: name, range,
// unit, shape and texts change; its kind and meta flag stay; its value stays
// but is held to the new range.
void RedefineLfoRate(IParam& rate, int32_t u, bool synced);
