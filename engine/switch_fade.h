#pragma once
// SwitchFade: the hand-over of a block its owner switches on and off while
// it plays (a line's filter, a slot's effect, the master effect, a shaper's
// filter). The owner keeps one per block it switches, and runs the block
// through it (Run): with whether it is on and the block's input and output
// (one or two channels). An owner that runs two blocks side by side calls
// Begin for each, runs them where Begin answered true, and then End with
// each output. Switched on, the block starts at the signal
// (DSPShell::StartAt) and its output moves from its input to its own
// over kSeconds; switched off, it runs on that long while its output moves
// back to its input. Either way the signal goes on without a step, and a
// block with memory does not start from memory that no longer fits the
// signal. A switch that comes while a hand-over runs is taken when that
// one ends. A new form the block waits to take (DSPShell::FormWaiting) is
// handed over the same way: switched off while it keeps its old form, then
// on in the new one, or, for a block whose forms run side by side
// (DSPShell::FormsSideBySide), from the old form's output to the new one's
// along the same curve, once the new form has warmed (DSPShell::FormReady). The first Begin after construction or Forget takes the switch
// as it stands. Audio thread.
#include <cstdint>

#include "engine/dsp_shell.h"

class SwitchFade {
 public:
  static constexpr int32_t kBlock = DSPShell::kBlock;
  static constexpr double kSeconds = 0.005;
  // The share of a block's own output at position t (0..1) of a hand-over:
  // 3t^2 - 2t^3, which starts and ends level.
  static double Share(double t) { return t * t * (3.0 - 2.0 * t); }

  // How the weights of a hand-over run over a block: at sample k, with t =
  // (done + k) / length clamped to 0..1 (`done` samples of `length` gone;
  // below 0, not begun):
  enum class Curve : uint8_t {
    In,            // Share(t): the new signal's weight rises from 0 to 1
    InAhead,       // Share(t) one sample on: 1 a sample sooner
    Out,           // Share(1 - t one sample on): falls, 0 at the last sample
    OutComplement  // 1 - Share(t): the old signal's weight as In's new one rises
  };
  // The weights of one block of a hand-over into w.
  static void Weights(Curve curve, int32_t done, int32_t length, double* w);
  // out[k] = dry[k] + w[k] (out[k] - dry[k]): out's share w of one block.
  static void Mix(const double* dry, const double* w, double* out);

  // The block's run through the switch: Begin, the block on in1 into out1
  // (and in2 into out2 where in2 is given), End. False when it did not run
  // (switched off and handed back): the output is the owner's to fill.
  bool Run(DSPShell& block, bool on, const double* in1, double* out1, const double* in2 = nullptr,
           double* out2 = nullptr);
  bool Begin(DSPShell& block, bool on, const double* in1, const double* in2 = nullptr) {
    // On and done fading in, the common case: nothing to start or keep.
    if (on && mOn == 1 && mDone >= mLength && !mSideBySide && !(handsFormsOver && block.FormWaiting())) {
      if (handsFormsOver) block.formHeld = true;
      Tell(block, false);
      return true;
    }
    return BeginSwitched(block, on, in1, in2);
  }
  void End(double* out1, double* out2 = nullptr) {
    if (mDone < mLength) Fade(out1, out2);
  }
  // The hand-over turned toward `on` from the weight it stands at, for an
  // owner that sums several faded blocks: every fade it turns in the same
  // block runs the same curve from its own weight to its end, so weights
  // that summed to one go on summing to one. A block not yet running is
  // started at its input (StartAt). Before the first Begin it does nothing.
  void TurnTo(DSPShell& block, bool on, const double* in1, const double* in2 = nullptr);
  // Mid-way through a hand-over.
  bool Fading() const { return mDone < mLength; }
  void Forget();
  // This fade takes over where `from` stands with `block` (a copy that
  // runs the block on while `from` starts again with another): a
  // side-by-side hand-over's old form now writes to this fade's own
  // buffer. Left pointing at `from`'s, it would fill a buffer this fade
  // never reads, and this fade would mix in one frozen block over and over.
  void TakeOver(const SwitchFade& from, DSPShell& block);
  // Switched off at once, for a block that cannot run on to hand back: the
  // next Begin that finds it on starts it.
  void Off();
  // The block switched off where it does not run and has no input to take
  // (not on, not handing back): what Begin would note, without an input.
  // One still handing back stops at once (Off). Called every block a block
  // sits off, it costs a flag test once the block knows it is off.
  void NoteOff(DSPShell& block) {
    if (Resting() && block.handBackTold == 0) return;
    Off();
    Tell(block, false);
  }
  // Whether this switch hands the block's new forms over (and holds them
  // while it fades). An owner that runs a block through two switches, one
  // inside the other, leaves the forms to the inner one, which runs the
  // block (set before the first Begin).
  bool handsFormsOver = true;
  // Switched off, and still handing back to its input.
  bool Stopping() const { return mOn == 0 && mDone < mLength; }
  // On at the last Begin, or still stopping: the owner calls on.
  bool Live() const { return mOn == 1 || Stopping(); }
  // Switched off at the last Begin and done handing back: a Begin that
  // finds it still off would change nothing but the block's hand-back
  // flag, which matters only once it runs again (and that run's Begin sets
  // it). An owner may skip such a block outright; a Begin that finds it on
  // starts the block.
  bool Resting() const { return mOn == 0 && mDone >= mLength; }
  // The block while switched off: it takes its input where its start needs
  // memory that follows the signal (DSPShell::idleRuns, Idle).
  void Idle(DSPShell& block, const double* in) {
    Tell(block, Stopping());
    block.Idle(in, mIdleOut);
  }

 private:
  // The switch as Begin last saw it (-1: not yet seen), the fade's progress
  // and length in samples (done == length: no fade), and the input of the
  // block being faded.
  int8_t mOn = -1;
  int32_t mDone = 0;
  int32_t mLength = 0;
  // The weight a turned hand-over (TurnTo) started from, or -1: the plain
  // curves from 0 or 1.
  double mFrom = -1.0;
  // A form handed over side by side: mDry holds the old form's output, not
  // the input (the block told where to write it, until the next Begin after
  // the hand-over's end).
  bool mSideBySide = false;
  alignas(64) double mDry[2 * kBlock] = {};
  alignas(64) double mIdleOut[kBlock] = {};

  // Begin where the switch moved, or a fade runs or rests off; End's mix
  // while a fade runs.
  bool BeginSwitched(DSPShell& block, bool on, const double* in1, const double* in2);
  void Fade(double* out1, double* out2);
  // The weight the block's last sample had on the curve in force.
  double LastWeight() const;
  // DSPShell::HandBack where the block was last told otherwise.
  static void Tell(DSPShell& block, bool handingBack) {
    if (block.handBackTold == int8_t(handingBack)) return;
    block.HandBack(handingBack);
    block.handBackTold = int8_t(handingBack);
  }
};
