#pragma once
// The stereo output limiter: mode 1 "SLOW I", 2 "SLOW II", 3 "FAST" (mode 0
// "OFF" is the master chain skipping it). The slow modes add a
// signal-dependent gain stage before a fast peak stage; all modes look one
// millisecond ahead. A mode change fades out over 50 ms, takes the new mode
// in one silent block, and fades back in. Fades and followers keep their
// times in milliseconds at every rate (their coefficients at 44100 Hz are
// the design's).
#include <cstdint>

#include "engine/circular_delay_buffer.h"
#include "engine/cutoff_glide.h"
#include "engine/dynamics.h"
#include "shared/decibels.h"

// A per-sample envelope follower the limiter runs on its blocks.
class MasterLimitFollower : public Dynamics {
 public:
  explicit MasterLimitFollower(EngineContext& ctx) : Dynamics(ctx, false) {}
  void ClearState() override {
    state = 1.0;
    previousInput = 1.0;
  }
  // Samples of magnitude up to 1e-15 pass untouched; a coefficient of 0
  // makes the state jump.
  void Follow(double* s, int32_t n, double pre, double attack, double release);

  double state = 0.0;
  double previousInput = 0.0;
};

class MasterLimiter : public Dynamics {
 public:
  static constexpr double kFadeStep = 32.0 / (50.0 * 44100.0 * 0.001);

  explicit MasterLimiter(EngineContext& ctx);

  void ClearState() override;
  // Input gain from the gain setting (dB). A moved setting glides there
  // (on the gain's logarithm, a straight line across each block): the gain
  // is applied ahead of the look-ahead, so a glide lasting several
  // milliseconds keeps the ceiling, where a jump stepped the output itself.
  void RecomputeGain() override;
  // Inputs 1 and 2 to outputs 1 and 2.
  void RunBlock() override;

  // The mode the context holds is taken over after a fade-out.
  void StartModeChange() { fadingOut = true; }
  // Switched on from OFF, where the master chain played its input delayed
  // as it does: it starts cleared (its look-ahead silent while the chain
  // still plays the input it had) and its output moves from that delayed
  // input to its own over SwitchFade::kSeconds, from the first
  // sample it plays. Without it the output jumped from the input to the
  // gain the limiter started with, or played what its look-ahead was left
  // with.
  void StartFromOff();
  // Switched to OFF: the limiter runs on for SwitchFade::kSeconds
  // while its output moves to its input delayed by the look-ahead, which is
  // what the master chain plays without it. Dropped at once, the output had
  // a look-ahead's gap of silence before the unlimited signal.
  void StartToOff();
  // A hand-over to OFF is under way (the master chain still runs the
  // limiter).
  bool HandingOut() const { return mHandingOut; }
  // The hand-over to OFF has ended with this block, whose outputs are the
  // delayed input. The master chain takes over the input not yet played:
  // PendingInput(ch), the look-ahead's LatencyMs() samples in order.
  bool HandOutEnded() const { return mHandingOut && mHandDone >= mHandLength; }
  const double* PendingInput(int32_t ch) const { return mHandDry[ch] + kBlock; }
  void EndHandOut() { mHandingOut = false; }
  // Set by the master chain for each block it plays without the limiter:
  // only a limiter switched on from a chain that played OFF hands over (the
  // first block of all takes the mode as it stands).
  bool playedOff = false;
  void SetGainDb(double db);

  int32_t Mode() const { return mMode; }
  double Fade() const { return fade; }
  double InputGain() const { return mInputGain; }

  bool fadingOut = false;
  bool fadingIn = true;
  bool modeSwitchPending = false;
  double fadeInStep = kFadeStep;
  double fadeOutStep = kFadeStep;
  double fadeInTime = 50.0;
  double fadeOutTime = 50.0;
  double fade = 1.0;

 private:
  void ApplyFade();
  // The hand-over StartFromOff or StartToOff begins, on the block's
  // outputs.
  void HandOver();
  // A non-finite value in a follower or the mean square (left by an
  // overflow) is cleared: kept, it held the output silent or non-finite.
  void ClearNonFiniteState();

  double mMeanSquare = 1.0;
  double mInputGain = 1.0;
  // The gain before this block, where a glide moves it during the block
  // (else the gain of this block).
  double mFromGain = 1.0;
  Relaxed<double> mGainDb{0.0};
  // In dB, in equal steps of the gain's log.
  CutoffGlide mGainGlide{GlideMeasure::Scaled(kDbToLn)};
  double mRmsCoefficient = 0.0;
  int32_t mMode = 1;
  alignas(64) double mLeft[kBlock] = {};
  alignas(64) double mRight[kBlock] = {};
  alignas(64) double mDetector[kBlock] = {};
  alignas(64) double mG1[kBlock] = {};
  alignas(64) double mG2[kBlock] = {};
  alignas(64) double mG3[kBlock] = {};
  alignas(64) double mRecip[kBlock] = {};
  alignas(64) double mRms[kBlock] = {};
  // The input delayed by the look-ahead, kept every block (zero from a
  // start from OFF), and a hand-over's progress in samples from the first
  // one played (negative while the look-ahead fills; done == length: none).
  alignas(64) double mHandDry[2][EngineContext::kMaxLatencyMs + kBlock] = {};
  int32_t mHandDone = 0;
  int32_t mHandLength = 0;
  bool mHandingOut = false;
  MasterLimitFollower mF1, mF2, mF3, mF4, mF5;
  CircularDelayBuffer mLeftLine, mRightLine, mDetectorLine;
};
