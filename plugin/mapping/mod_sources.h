#pragma once
// The modulation-source choices shared by every source parameter: 0 OFF,
// 1..4 LFO 1-4, 5..8 gate 1-4, 9..10 envelope follower 1-2, 11..14 logic
// combiner 1-4.
#include <cstdint>

#include "editor/editor_port.h"

inline constexpr int32_t kModSourceChoices = 15;

// A choice as the engine takes it: any value outside 0..14 is OFF.
constexpr int32_t ModSourceChoice(int32_t rounded) {
  return rounded >= 0 && rounded < kModSourceChoices ? rounded : 0;
}

// The choice a slot-effect source value names: its whole part, as the
// value's text shows it (1.6 reads "LFO1" and so wires LFO 1).
inline int32_t TruncatedModSource(double value) {
  return value >= 0.0 && value < double(kModSourceChoices) ? int32_t(value) : 0;
}

// The family that gives a modulation control its colour.
constexpr ModFamily ModSourceFamily(int32_t source) {
  if (source >= 1 && source <= 4) return ModFamily::kLfo;
  if (source >= 5 && source <= 8) return ModFamily::kGate;
  if (source >= 9 && source <= 10) return ModFamily::kEnvelope;
  if (source >= 11 && source <= 14) return ModFamily::kLogic;
  return ModFamily::kNone;
}
