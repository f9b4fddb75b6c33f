#pragma once
// Comb: the COMB slot effect. A delay of half a period of the comb
// frequency with saturated negative feedback, a low-pass and a high-pass in
// the delayed path, added to the input: the resonances fall on the odd
// harmonics, so the comb frequency itself is the fundamental.
//
// Parameters: 0 frequency (0..1: 1 Hz .. 10 kHz), 1 feedback (0..1),
// 2 high-pass cut-off, 3 low-pass cut-off, 4 offset (decades, signed by
// polarity). The wet amount stays 1.
#include <cstdint>

#include "engine/circular_delay_buffer.h"
#include "engine/cutoff_glide.h"
#include "engine/dsp_shell.h"
#include "engine/relaxed.h"
#include "engine/simple_osc.h"
#include "engine/vp_biquad.h"

class Comb : public DSPShell, public KVQ_DSPFunctions::SimpleOSC {
 public:
  explicit Comb(EngineContext& ctx, bool inverted);

  // The base comb frequency in Hz.
  void SetFrequency(double value) override;
  void ClearState() override;
  // Switched off, it writes its input into its line (its feedback gone), so
  // that a switch on reads what the signal left: started from memory it
  // never wrote, its first echo clicked.
  void Idle(const double* in, double* aside) override;
  // After Idle: its controls at their targets, the read at its delay and
  // the filters after it as a steady signal at the sample read would leave
  // them, and its feedback rising from nothing over a few milliseconds: the
  // line holds the input alone, and the feedback at once would write a step
  // into it. Otherwise it goes on from the memory it has.
  void StartAt(const double* in, const double* = nullptr) override;
  void FollowRate() override;
  void SetParam(int32_t index, double value) override;
  void RunBlock() override;
  // Grows the line when the rate in use asks for a longer one.
  void SizeForRate() override;
  void ReserveForRate(double hostRate, ReservedBlocks& into) override;

  double DelayTime() const { return mDelayTime; }
  double FeedbackCoefficient() const { return mFeedbackCoefficient; }
  const double* FeedbackBlock() const { return work; }
  VpBiquad& LowPass() { return mLowPass; }
  VpBiquad& HighPass() { return mHighPass; }

 private:
  void DeriveDelay();
  // The delay, feedback and filter controls from the settings and the
  // modulation, at the start of a block.
  void DeriveControls();
  // The longest delay (1 Hz: half the rate) and the block read behind it,
  // and never less than 48000.
  int64_t LineNeeded() const;
  static int64_t LineNeededAt(double halfRate);

  VpBiquad mLowPass;
  VpBiquad mHighPass;
  CircularDelayBuffer mDelay;
  Relaxed<double> mBaseFrequency{100.0};
  Relaxed<double> mFeedbackControl{0.0};
  Relaxed<double> mLowPassControl{0.0};
  Relaxed<double> mHighPassControl{0.0};
  double mDelayTime = 0.0;
  double mFeedbackCoefficient = 0.0;
  // A knob's new frequency moves the delay by up to thousands of samples:
  // gliding there, the read swept through the line and burst. The read at
  // the new delay takes over from the old one (DelayHandOver); a frequency
  // asked for meanwhile waits for its end. A modulated delay glides as
  // before. `mDelayTarget` is the delay the smoother was last given (-1:
  // none since a clear), `mDelayRead` the delay read last.
  DelayHandOver mHandOver;
  double mDelayTarget = -1.0;
  double mDelayRead = 0.0;
  // A moved depth of the frequency (or of its spread) moves a modulated
  // delay by as much as a knob's move: while it moves the read hands over
  // as a knob's move does, where a glide of the read swept it through the
  // line. The depths as the last block read them (NaN: none since a clear
  // or a start).
  bool DepthMoved();
  double mDepthsSeen[2] = {};
  // The feedback knob glides; the feedback moves across each block in a
  // straight line from the last block's.
  CutoffGlide mFeedbackGlide;
  // The feedback's modulation depth glides as its knob does: a moved depth
  // moves the feedback, a gain inside the loop, by as much as the knob's
  // move, and taken at once it stepped the loop's gain and clicked. A
  // modulation under a depth that stands steps as before.
  CutoffGlide mFeedbackDepthGlide;
  double mFeedbackFrom = 0.0;
  bool mFeedbackGlides = false;
  alignas(64) double mRead[kBlock] = {};
  // The feedback's rise after a start from Idle: samples done of its length.
  int32_t mRiseDone = 0;
  int32_t mRiseLength = 0;
  alignas(64) double mInput[kBlock] = {};
};
