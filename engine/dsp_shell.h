#pragma once
// DSPShell: the base of every DSP block. One RunBlock processes one block of
// 32 samples from the input pointers to the output pointers, which the
// caller sets before every run. Parameters arrive through SetParam; the
// modulation of parameter k is *source[k] * *depth[k] when depth[k] is set.
//
// Threads. Setters (SetParam, SetMode, SetType, SetSlope, SetResonance...)
// may be called by the parameter handler while the block renders on the
// audio thread. A setter stores its inputs with single atomic stores
// (Relaxed fields) and, when something must be derived from them
// (coefficients, increments, stage counts, lengths), sets the dirty flag;
// the block derives at the start of its next RunBlock, on the audio thread,
// without allocating. A setter that clears state or allocates takes the
// context's structure lock. ClearState, PrepareForRate and construction run
// while the block is not rendering (under the structure lock, or before the
// block is handed to the engine).
//
// KVQFilter adds smoothed cut-off, resonance and gain, a filter type and a
// change test, so a filter redesigns only when a smoothed control moved.
#include <atomic>
#include <cstdint>

#include "engine/block_smoother.h"
#include "engine/context.h"
#include "engine/recent_input.h"
#include "engine/relaxed.h"

// A smoother's ramp spans one engine block.
static_assert(BlockSmoother::kCount == EngineContext::kBlock);
static_assert(BlockSmoother::kNoModes == EngineContext::kNoRenderModes);

class DSPShell {
 public:
  static constexpr int32_t kBlock = EngineContext::kBlock;
  static constexpr int32_t kParams = 10;

  DSPShell(EngineContext& ctx, bool inverted);
  virtual ~DSPShell() = default;
  DSPShell(const DSPShell&) = delete;
  DSPShell& operator=(const DSPShell&) = delete;

  virtual void SetMode(int32_t mode) {}
  // Running value and count 0, scratch zeroed.
  virtual void ClearState();
  virtual void SetParam(int32_t index, double value) {}
  virtual void SetSlope(double value) {}
  // Blocks that own inner blocks hand their depth and source pointers on.
  virtual void PassModDepths() {}
  virtual void PassModSources() {}
  // Copies block-size samples from input 1 to output 1; channel 2 untouched.
  virtual void RunBlock();
  // Clears the modulation wiring, sets the two smoothers (50 ms,
  // 10 ms) and clears the state. Runs from construction only.
  virtual void PrepareForRate();
  // Memory whose size follows the rate, sized for the rate in use: the
  // sample-rate reset calls it (structure lock held, before ClearState).
  // Throws std::bad_alloc, after which the engine stays silent as it does
  // when its delay memory cannot be had.
  virtual void SizeForRate() {}
  // Smoothers that keep their times in seconds when the rate changes: each
  // smoother the block (and the blocks it holds) timed takes its time again
  // at the rate in use. The sample-rate reset calls it (structure lock
  // held). By default smoothers A and B.
  virtual void FollowRate();
  // Sets aside in `into` the memory SizeForRate would allocate at host rate
  // `hostRate` (off the audio thread, ahead of the reset); throws
  // std::bad_alloc.
  virtual void ReserveForRate(double hostRate, ReservedBlocks& into) {}

  // Modulation wiring; a null source reads the zero modulation value, a null
  // depth leaves parameter k unmodulated.
  void SetModDepth(int32_t k, const double* depth);
  void SetModSource(int32_t k, const double* source);
  bool IsModulated(int32_t k) const { return depth[k].load() != nullptr; }
  // Whether the block moves depth k itself, from the value set, as it
  // moves the knob the depth modulates (a per-sample control's own glide,
  // a gain's per-block move): its owner then wires the depth as set, not
  // the glide it gives the depths of values a block designs from, which
  // would add its time to the knob's.
  virtual bool MovesOwnDepth(int32_t k) const { return false; }
  // *source[k] * *depth[k], or 0 when parameter k is unmodulated.
  double ModTerm(int32_t k) const {
    // One load of each pointer: the handler may rewire them meanwhile.
    const double* d = depth[k];
    const double* s = source[k];
    return d && s ? LoadRelaxed(s) * LoadRelaxed(d) : 0.0;
  }
  void SetChannels(const double* in1, double* out1, const double* in2, double* out2) {
    input1 = in1, output1 = out1, input2 = in2, output2 = out2;
  }

  // A block its owner switches on and off while it plays hands over through
  // the owner's SwitchFade, which calls the three hooks below.
  //
  // Sets the block's memory so that its output is its input (one block of
  // each channel; in2 may be null) at the first samples, its controls at
  // their targets: the start of a block switched on, before its RunBlock on
  // that block. By default nothing: the block starts from the state it has.
  virtual void StartAt(const double* in1, const double* in2) {}
  // The block's input while it is switched off and does not run, for a
  // block whose start needs memory that follows the signal (a look-ahead
  // delay, which would otherwise play a stretch left from when it last
  // ran; recursions that would ring started from the input alone). It keeps
  // what it needs at the cost of a copy (its own delay memory, or a short
  // history it runs over at its switch on: KeepInput, WarmFrom). `aside` is
  // one block the block may write. By default nothing: every other block
  // starts from the signal at its switch (StartAt), at no cost while off.
  virtual void Idle(const double* in, double* aside) {}
  // Told by the owner's SwitchFade before each run (and while off) whether
  // the block hands back to its input after a switch off: a block with
  // controls may keep those it had, what it is told meanwhile being for
  // when it starts again. By default nothing.
  virtual void HandBack(bool handingBack) {}
  // What the block was last told through HandBack (-1: nothing yet): a
  // switch tells it only what is new, so one resting on or off costs no
  // call. Kept with the block, as more than one switch may tell it (a
  // master effect's choice and its bypass), the last one holding.
  int8_t handBackTold = -1;
  // A knob that chooses between discrete forms (a filter's type, a chain's
  // length, a buffer's size) asks for one that the block takes at its next
  // run. A block run through a SwitchFade hands such a change over as a
  // switch off and on: it hands back to its input in the form it has
  // (keeping it while FormHeld), then takes the new one (TakeForm)
  // and starts at the signal. Between two forms nothing steady fits both
  // memories, where a form taken at once jumps. By default no form waits.
  virtual bool FormWaiting() const { return false; }
  virtual void TakeForm() {}
  // Set by the owner's SwitchFade while a hand-over runs, and while it runs
  // the block after its first run: the block keeps the form it has, and
  // takes a new one only through TakeForm (or a start).
  bool FormHeld() const { return formHeld; }
  bool formHeld = false;
  // A block whose forms can run side by side (a chain a second chain of
  // another length can run beside, on the same input) hands a new form over
  // from its old form's output to its new one's, not through its input:
  // where the block cancels much of its input (a notch on the signal), the
  // input is louder than either form and would swell between them. Its
  // TakeForm starts the new form beside the old one (warmed as its start
  // needs); while the owner's SwitchFade hands over, the SwitchFade sets
  // `leaving1` (and `leaving2`), where each run writes the old form's
  // output as it writes the new one's to its outputs. Null otherwise: the
  // old form is dropped.
  virtual bool FormsSideBySide() const { return false; }
  // How long a side-by-side hand-over runs, in seconds; 0: the
  // cross-fader's own length.
  virtual double SideBySideSeconds() const { return 0.0; }
  // How long the new form runs on the signal, unheard, before its share
  // begins to rise (a form started from one sample rings as it meets the
  // signal, where it has no kept input to warm over).
  virtual double SideBySideWarmSeconds() const { return 0.0; }
  // A form that must warm over the recent input before it can take over
  // (a chain whose feedback would ring from rest) warms beside the form
  // that plays, a bounded share each run, so that no one run carries the
  // whole warm-up. While a form waits and is not ready, the owner's
  // SwitchFade asks the block to warm it (WarmForm, before the run), and it
  // starts the hand-over (TakeForm) once FormReady. A block that is not
  // asked in a run drops what it warmed. By default a form is ready at once.
  virtual bool FormReady() const { return true; }
  virtual void WarmForm() {}
  // The owner places the block in a feedback loop, off the audio thread
  // and before it sees the block (it may allocate; throws std::bad_alloc).
  // A filter whose forms run side by side then hands them over for longer,
  // and one that could hand over through its input does so side by side:
  // a loop whose filter changes form within a few milliseconds, or hears
  // its input bare, swings past either form's level.
  virtual void PlaceInLoop() {}
  // How long a block placed in a loop hands its forms over: a loop whose
  // filter changes form within the cross-fader's 5 ms swings past either
  // form's level, over 40 ms it stays within it.
  static constexpr double kLoopHandOverSeconds = 0.04;
  double* leaving1 = nullptr;
  double* leaving2 = nullptr;

  EngineContext& ctx;
  Relaxed<const double*> depth[kParams];
  Relaxed<const double*> source[kParams];
  Relaxed<double> wetAmount{1.0};
  Relaxed<double> offset{0.0};
  BlockSmoother smootherA;
  BlockSmoother smootherB;
  const double polarity;
  double runningValue = 0.0;
  int32_t runningCount = 0;
  const double* input1 = nullptr;
  double* output1 = nullptr;
  const double* input2 = nullptr;
  double* output2 = nullptr;
  alignas(64) double work[64] = {};
  alignas(64) double scratch[64] = {};
  int32_t updatePhase = 0;
  std::atomic<uint8_t> dirty{1};
  // While set the engine does not run the block; its input passes the
  // caller's mix unchanged.
  Relaxed<uint8_t> bypass{0};

 protected:
  void ClearShellState();
  // Runs the block on `in`, its output put in `aside`.
  void RunAside(const double* in, double* aside);
  // An Idle that keeps the block's input in `history` for its next switch
  // on. Its RunBlock clears `idled`; while set, `history` holds the input
  // since the block last ran, and its ClearState keeps the memory it keeps
  // while off: the clear that comes with a switch on would otherwise undo
  // it.
  // (Inline: a block switched off calls it every block.)
  void KeepInput(RecentInput& history, const double* in) {
    if (!idled) history.Clear();
    history.Push(in);
    idled = true;
  }
  // At a switch on (StartAt), after the block set its memory as a steady
  // input at `history`'s first sample would leave it: runs the block over
  // what `history` holds, its output thrown away, so that its memory holds
  // what the signal left; then drops the history.
  void WarmFrom(RecentInput& history);
  bool idled = false;

};

class KVQFilter : public DSPShell {
 public:
  static constexpr int32_t kNoFilter = 26;

  KVQFilter(EngineContext& ctx, bool inverted);

  virtual void SetResonance(float value) { resonanceTarget = double(value); }
  virtual void SetResonanceOffset(double value) { resonanceOffset = value; }
  virtual void SetResonanceScale(double value) { resonanceScale = value; }
  // Asks for a filter type; the block takes it over at its next RunBlock.
  virtual void SetType(int32_t type);
  // Compares smoothed cut-off, resonance and gain with the values last seen,
  // in that order; on the first difference (NaN counts as one) it updates
  // that seen value only and answers true.
  virtual bool CheckChanged();
  void FollowRate() override;
  // A type asked for and not yet taken is a form that waits.
  bool FormWaiting() const override { return mRequestedType != filterType; }
  void TakeForm() override {
    int32_t t = mRequestedType;
    if (t != filterType) ApplyType(t);
  }

  // The type in force (audio thread) and the type last asked for (any thread).
  int32_t Type() const { return filterType; }
  int32_t RequestedType() const { return mRequestedType; }

  BlockSmoother cutoffSmoother;
  BlockSmoother resonanceSmoother;
  BlockSmoother gainSmoother;
  Relaxed<double> resonanceTarget{0.0};
  double smoothedResonance = 0.0;
  Relaxed<double> resonanceOffset{1.0};
  Relaxed<double> resonanceScale{1.0};
  double resonanceSeen = 0.0;
  Relaxed<double> cutoffTarget{0.0};
  double smoothedCutoff = 0.0;
  double cutoffSeen = 0.0;
  double extraValue = 1.0;
  Relaxed<double> gainTarget{1.0};
  double smoothedGain = 0.0;
  double gainSeen = 1.0;

 protected:
  // Takes over a type asked for by SetType; the filter's own work for a
  // type change belongs in ApplyType. Called at the start of RunBlock.
  void TakeTypeRequest() {
    int32_t t = mRequestedType;
    if (t != filterType && !FormHeld()) ApplyType(t);
  }
  virtual void ApplyType(int32_t type) { filterType = type; }
  // Used by constructors: the type as if asked for and taken over at once.
  void InitType(int32_t type) {
    mRequestedType = type;
    ApplyType(type);
  }

  int32_t filterType = kNoFilter;

 private:
  Relaxed<int32_t> mRequestedType{kNoFilter};
};
