#pragma once
// One-pole DC blocker: y = x - x1 + 0.9999 y1, memories carried across
// blocks. The engine filters the signal written into each delay line.
#include "engine/dsp_shell.h"

class DCRemover : public DSPShell {
 public:
  explicit DCRemover(EngineContext& ctx) : DSPShell(ctx, false) {}

  void ClearState() override {
    previousInput = 0.0;
    previousOutput = 0.0;
  }
  // 32 samples in place.
  void RemoveDc(double* block) {
    double x1 = previousInput, y1 = previousOutput;
    for (int32_t i = 0; i < kBlock; ++i) {
      double x = block[i];
      double y = x - x1 + 0.9999 * y1;
      x1 = x;
      y1 = y;
      block[i] = y;
    }
    previousInput = x1;
    previousOutput = y1;
  }

  double previousInput = 0.0;
  double previousOutput = 0.0;
};
