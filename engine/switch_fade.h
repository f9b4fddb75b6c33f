#pragma once
// SwitchFade: the hand-over of a block its owner switches on and off while
// it plays (a line's filter, a slot's effect, the master effect, a shaper's
// filter). The owner keeps one per block it switches. Before the block
// would run, the owner calls Begin with whether it is on and the block's
// input (one or two channels); it runs the block when that answers true,
// and then calls End with the output. Switched on, the block starts at the
// signal (DSPShell::StartAt) and its output moves from its input to its own
// over kSeconds; switched off, it runs on that long while its output moves
// back to its input. Either way the signal goes on without a step, and a
// block with memory does not start from memory that no longer fits the
// signal. The first Begin after construction or Forget takes the switch as
// it stands. Audio thread.
#include <cstdint>

#include "engine/dsp_shell.h"

class SwitchFade {
 public:
  static constexpr int32_t kBlock = DSPShell::kBlock;
  static constexpr double kSeconds = 0.005;
  // The share of a block's own output at position t (0..1) of a hand-over:
  // 3t^2 - 2t^3, which starts and ends level.
  static double Share(double t) { return t * t * (3.0 - 2.0 * t); }

  bool Begin(DSPShell& block, bool on, const double* in1, const double* in2 = nullptr);
  void End(double* out1, double* out2 = nullptr);
  void Forget();
  // Switched off at once, for a block that cannot run on to hand back: the
  // next Begin that finds it on starts it.
  void Off();
  // Switched off at the last Begin (handing back or done): a Begin that
  // finds it on starts the block.
  bool SeenOff() const { return mOn == 0; }
  // Switched off, and still handing back to its input.
  bool Stopping() const { return mOn == 0 && mDone < mLength; }
  // On at the last Begin, or still stopping: the owner calls on.
  bool Live() const { return mOn == 1 || Stopping(); }
  // The block while switched off: it takes its input where its start needs
  // memory that follows the signal (DSPShell::idleRuns, Idle).
  void Idle(DSPShell& block, const double* in);

 private:
  // The switch as Begin last saw it (-1: not yet seen), the fade's progress
  // and length in samples (done == length: no fade), and the input of the
  // block being faded.
  int8_t mOn = -1;
  int32_t mDone = 0;
  int32_t mLength = 0;
  alignas(64) double mDry[2 * kBlock] = {};
  alignas(64) double mIdleOut[kBlock] = {};
};
