#pragma once
// What the audio thread publishes for the editor's meters and displays:
// each value is one relaxed atomic word, written from the last engine
// block a render call finished (the host input's peak after every block),
// so the editor's tick reads a value at most one render call old and
// never a torn one (a group of values may come from two blocks).
#include <cstdint>

#include "engine/relaxed.h"

struct EditorReadings {
  static constexpr int32_t kLines = 4;
  static constexpr int32_t kUnits = 4;

  // Largest absolute sample of the last block: the host input (both
  // channels), the side chain (-1 while it is not connected) and the output.
  Relaxed<double> inputPeak{0.0};
  Relaxed<double> sideChainPeak{-1.0};
  Relaxed<double> outputPeak{0.0};
  // Per line: the larger peak of the line's output channels, and the
  // larger-magnitude last sample of its delay output (its activity).
  Relaxed<double> linePeak[kLines];
  Relaxed<double> lineActivity[kLines];
  // LFOs: output value and position in the cycle (0..1).
  Relaxed<double> lfoOutput[kUnits];
  Relaxed<double> lfoPosition[kUnits];
  // Step gates: output level and the step playing.
  Relaxed<double> gateLevel[kUnits];
  Relaxed<int32_t> gateStep[kUnits];
  // Logic combiners: output value.
  Relaxed<double> logicOutput[kUnits];
  // Envelope followers: whether one has an input to follow, its output and
  // the level of its input.
  Relaxed<uint8_t> envelopeInput[2];
  Relaxed<double> envelopeLevel[2];
  Relaxed<double> envelopeInputLevel[2];
};
