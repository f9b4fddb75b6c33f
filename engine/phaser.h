#pragma once
// PhaserC: the PHASE slot effect. A chain of 1..8 second-order allpass
// sections with feedback from the last section to the input; a fixed table
// spreads the section frequencies and one sweep control moves them
// together. Wet and dry are mixed inside the block.
//
// Parameters: 0 sweep (0..1), 1 mix (0 dry .. 1 equal wet and dry, times
// 1.5), 2 stages (1..8), 3 offset (signed by polarity), 4 feedback (0..1).
#include <cstdint>

#include "engine/cutoff_glide.h"
#include "engine/dsp_shell.h"
#include "engine/relaxed.h"
#include "engine/simple_osc.h"

class PhaserC : public DSPShell, public KVQ_DSPFunctions::SimpleOSC {
 public:
  static constexpr int32_t kMaxStages = 8;

  explicit PhaserC(EngineContext& ctx, bool inverted);

  // The sweep control: sweep base (v^2 + 0.1) * 6.
  void SetFrequency(double value) override;
  void SetParam(int32_t index, double value) override;
  // Section histories and coefficients cleared; the sweep base rests at
  // 0.6, what a sweep control of 0 gives.
  void PrepareForRate() override;
  void RunBlock() override;
  void FollowRate() override;
  // Started on a signal: the sweep at its target and every section's
  // history that of a section passing its input unchanged; when it kept its
  // input while switched off (Idle), that at the first sample kept, and then
  // it runs over what it kept.
  void StartAt(const double* in, const double* = nullptr) override;
  // Switched off, it keeps its recent input: started from the input alone,
  // narrow as they are, its sections would ring at their own frequencies.
  void Idle(const double* in, double*) override { KeepInput(mHistory, in); }
  // A stage count asked for and not yet run is a form that waits.
  bool FormWaiting() const override { return mStagesRun > 0 && mStageCount != mStagesRun; }
  // Taken at a hand-over's switch on, the new chain starts warmed from
  // the input it kept while it ran (StartAt): started from the input
  // alone, its sections rang with the feedback.
  void TakeForm() override {
    mStagesRun = mStageCount;
    mFormTaken = true;
  }

  int32_t Stages() const { return mStageCount; }
  double SweepBase() const { return mSweepBase; }
  double SweepTarget() const { return mSweepTarget; }
  double WetHalf() const { return 0.5 * mMix; }
  double DryGain() const { return 1.0 - 0.5 * mMix; }
  double FeedbackAmount() const { return mFeedbackAmount; }

 private:
  Relaxed<double> mSweepBase{0.6};
  Relaxed<double> mMix{0.0};
  Relaxed<double> mFeedbackAmount{0.0};
  Relaxed<int32_t> mStageCount{2};
  double mSmoothedSweep = 0.0;
  double mSweepTarget = 0.6;
  double mSweepDesigned = 0.0;
  double mFeedbackSample = 0.0;
  bool mRedesign = true;
  // The sections the last block ran (0 before the first).
  int32_t mStagesRun = 0;
  // The sweep target from the settings and the modulation.
  double SweepTarget(double u) const;
  double mX1[kMaxStages] = {}, mY1[kMaxStages] = {}, mX2[kMaxStages] = {}, mY2[kMaxStages] = {};
  double mA2[kMaxStages] = {}, mA1[kMaxStages] = {};
  // The mix and the feedback glide to a new setting; the sections'
  // coefficients, the feedback and the output's gains move across each
  // block in a straight line from where the last block left them
  // (biquad_glide::Along), so that no knob steps at a block's start.
  CutoffGlide mMixGlide, mFeedbackGlide;
  // The sweep's knob part (its base and offset) glides as well, ahead of
  // the sweep's own smoother.
  CutoffGlide mSweepGlide;
  double mA2From[kMaxStages] = {}, mA1From[kMaxStages] = {};
  double mWetFrom = 0.0, mDryFrom = 0.0, mFeedbackFrom = 0.0;
  // The sections and the gains ran before (none to move from).
  bool mRanBefore = false;
  // A new stage count taken at a hand-over's switch on (TakeForm), for the
  // StartAt that follows; while running it keeps its recent input for it
  // (not while it replays what it kept).
  bool mFormTaken = false;
  bool mReplaying = false;
  template <bool kRamp>
  void RunSections(int32_t n, double feedback, double* wet);
  BlockSmoother mSweepSmoother;
  RecentInput mHistory;
};
