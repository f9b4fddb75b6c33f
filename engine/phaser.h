#pragma once
// PhaserC: the PHASE slot effect. A chain of 1..8 second-order allpass
// sections with feedback from the last section to the input; a fixed table
// spreads the section frequencies and one sweep control moves them
// together. Wet and dry are mixed inside the block.
//
// Parameters: 0 sweep (0..1), 1 mix (0 dry .. 1 equal wet and dry, times
// 1.5), 2 stages (1..8), 3 offset (signed by polarity), 4 feedback (0..1).
#include <cstdint>

#include "engine/control_glide.h"
#include "engine/cutoff_glide.h"
#include "engine/dsp_shell.h"
#include "engine/phaser_glides.h"
#include "engine/relaxed.h"
#include "engine/simple_osc.h"

class PhaserC : public DSPShell, public KVQ_DSPFunctions::SimpleOSC {
 public:
  static constexpr int32_t kMaxStages = 8;

  explicit PhaserC(EngineContext& ctx, bool inverted);

  // The sweep control: sweep base (v^2 + 0.1) * 6.
  void SetFrequency(double value) override;
  void SetParam(int32_t index, double value) override;
  // The chains, a hand-over's or warm-up's state and the recent input
  // dropped (not the input kept while off); the settings stay.
  void ClearState() override;
  // Section histories and coefficients cleared; the sweep base rests at
  // 0.6, what a sweep control of 0 gives.
  void PrepareForRate() override;
  void RunBlock() override;
  void FollowRate() override;
  // Started on a signal: the sweep at its target and every section's
  // history that of a section passing its input unchanged; when it kept its
  // input while switched off (Idle), that at the first sample kept, and then
  // it runs over what it kept. The stage count asked for is taken at once.
  void StartAt(const double* in, const double* = nullptr) override;
  // A new stage count is a form, handed over side by side: the two chains'
  // outputs differ in phase, and the input between them (louder than either
  // where the chain cancels it) would swell. The new chain takes over warmed
  // from the recent input (as at a switch on), so that its feedback does
  // not ring at the start: it catches up beside the chain that plays, a few
  // kept blocks a run (kCatchUpBlocksPerRun). Without a cross-fader to hand
  // it over (none holds the form), and before it has played, a count is
  // taken at once.
  bool FormWaiting() const override { return mStageCount != (mTaking ? mTaking : mChains[mLive].stages); }
  bool FormsSideBySide() const override { return true; }
  bool FormReady() const override { return mWarming == mStageCount && mHistory.CaughtUp(); }
  // The count to warm is the one the switch looked at: one landing after
  // the look waits for the next look, as one that came just after it.
  void WarmForm() override { mWarmAsked = mStageCount; }
  // The count warmed where it is ready (the knob may have moved again
  // since the switch looked: that count's turn comes after).
  void TakeForm() override { mTaking = mWarming && mHistory.CaughtUp() ? mWarming : int32_t(mStageCount); }
  // Switched off, it keeps its recent input: started from the input alone,
  // narrow as they are, its sections would ring at their own frequencies.
  void Idle(const double* in, double*) override { KeepInput(mHistory, in); }
  // The sweep's, the mix's and the offset's depths glide with the knobs
  // (phaser_glides).
  bool MovesOwnDepth(int32_t k) const override { return k == 0 || k == 1 || k == 3; }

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
  bool mRedesign = true;
  // The sections designed for the last block (0 before the first).
  int32_t mDesigned = 0;
  // The sweep target from the settings and the modulation.
  double SweepTarget(double u) const;
  // The depths the block moves itself (MovesOwnDepth), by parameter.
  phaser_glides::DepthGlide mDepths[4];
  // Parameter k's modulation with its depth as it glides (Next first).
  double GlidedModTerm(int32_t k) const {
    const double* s = source[k];
    return depth[k].load() && s ? LoadRelaxed(s) * mDepths[k].now : 0.0;
  }
  // A chain of sections with its memory and its feedback sample.
  struct Chain {
    double x1[kMaxStages] = {}, y1[kMaxStages] = {}, x2[kMaxStages] = {}, y2[kMaxStages] = {};
    double feedback = 0.0;
    int32_t stages = 2;
    // Every section's memory that of a section passing x unchanged.
    void Rest(double x);
  };
  // The chain that plays, and the other one: the chain left, run beside it
  // while a hand-over runs (leaving1 set).
  Chain mChains[2];
  int32_t mLive = 0;
  // The count TakeForm took, started at the next run (0: none).
  int32_t mTaking = 0;
  // The count the other chain warms to (0: none), and the count this run
  // is asked to warm (0: none).
  int32_t mWarming = 0;
  int32_t mWarmAsked = 0;
  alignas(64) double mLeavingWet[kBlock] = {};
  // The other chain with `stages` sections run over at most `most` more
  // kept blocks (started over the warm-up's span where it was not warming
  // that count), with the design that stands.
  void WarmStages(int32_t stages, double feedback, int32_t most);
  void BeginStages(int32_t stages, double feedback);
  double mA2[kMaxStages] = {}, mA1[kMaxStages] = {};
  // A section whose centre sits at the rate's Nyquist frequency (below
  // 44.1 kHz only) is (a2 + z^-1) (1 + z^-1) / ((1 + z^-1) (1 + a2 z^-1)):
  // its pole on z = -1 is hidden by its zero only while the coefficients
  // stand, and a move (or a ramp across a block) left there rang on at
  // the Nyquist frequency for good. It runs as the first-order allpass
  // (a2 + z^-1) / (1 + a2 z^-1) it is, on the same memory.
  bool mFirstOrder[kMaxStages] = {};
  // The mix and the feedback glide to a new setting (the mix at
  // phaser_glides' pace); the sections'
  // coefficients, the feedback and the output's gains move across each
  // block in a straight line from where the last block left them
  // (biquad_glide::Along), so that no knob steps at a block's start.
  CutoffGlide mMixGlide;
  // The feedback is applied a sample at a time, in the loop: a moved
  // amount runs there on smoother A's two poles, a path without corners.
  // Stepped once a block and ramped across it (the glides' one-pole), its
  // first block's corner rang on through the loop, which lifts what lies
  // above the notches: -69 dBFS above 4 kHz at twice the glide's pace at
  // 96 kHz (held -117), while at its own pace a fall before a 20 ms line
  // reached nine tenths of its change 94 ms after the move.
  ControlGlide mFeedbackPath;
  // The sweep's knob part (its base and offset) glides as well, ahead of
  // the sweep's own smoother.
  CutoffGlide mSweepGlide;
  double mA2From[kMaxStages] = {}, mA1From[kMaxStages] = {};
  double mWetFrom = 0.0, mDryFrom = 0.0;
  // The sections and the gains ran before (none to move from).
  bool mRanBefore = false;
  // While it replays what it kept it keeps nothing more.
  bool mReplaying = false;
  template <bool kRamp>
  void RunSections(Chain& chain, const double* in, double feedback, const double* feedbackPath, double* wet);
  BlockSmoother mSweepSmoother;
  RecentInput mHistory;
};
