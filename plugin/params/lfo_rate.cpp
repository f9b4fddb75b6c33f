/*
 * Switches an LFO's rate parameter between a frequency and a choice of note values, taking the
 * range for either mode from one function and then holding the current value to it.
 */
#include "plugin/params/lfo_rate.h"

#include <cmath>
#include <string>

bool LfoSyncIsSynced(double syncValue) { return std::lround(syncValue) != 0; }

LfoRateRange LfoRateRangeFor(bool synced) {
  if (synced) return {0.0, double(LfoSyncedRateTexts.size() - 1), 0.0};
  // Same numbers as the "LFO Rate %d" row of the parameter table; change both together, or the
  // first switch of modes alters the range.
  return {0.001, 500.0, 0.5};
}

void RedefineLfoRate(IParam& rate, int32_t u, bool synced) {
  const std::string number = std::to_string(u + 1);
  const LfoRateRange r = LfoRateRangeFor(synced);
  if (synced) {
    rate.mShape = 1.0;
    rate.DefineDouble(("LFO Sync " + number).c_str(), "", "", true, r.defaultValue, r.minimum, r.maximum, 1.0, 1.0);
    for (size_t i = 0; i < LfoSyncedRateTexts.size(); ++i)
      rate.AddDisplayText(int32_t(i), std::string(LfoSyncedRateTexts[i]).c_str());
  } else {
    rate.DefineDouble(("LFO Rate " + number).c_str(), "HZ", "", true, r.defaultValue, r.minimum, r.maximum, 0.01,
                      4.0);
    rate.mShape = 4.0;
    // One empty text: an empty text is never shown, so the rate reads as a number.
    rate.AddDisplayText(0, "");
  }
  // Going synced, a rate of 120 is held to 7, "1/32"; going back, 0 is raised to 0.001.
  rate.SetValue(rate.Clamped(rate.Value()));
}
