#pragma once
// PhaseFilter: the PHASEBP slot effect. A chain of 3..7 identical
// first-order allpass stages with feedback from the last stage to the
// input, which turns the chain into resonant peaks that move with the
// allpass coefficient (1 - f^4, ramped per sample).
//
// Parameters: 0 frequency (0..1), 1 feedback (0..1: 0 .. 0.8), 2 offset
// (signed by polarity), 3 stages (0..1: 3..7; below 0 down to 1), 4 wet.
#include <atomic>
#include <cstdint>
#include <limits>

#include "engine/control_glide.h"
#include "engine/cutoff_glide.h"
#include "engine/dsp_shell.h"
#include "engine/relaxed.h"

class PhaseFilter : public KVQFilter {
 public:
  static constexpr int32_t kMaxStages = 7;

  explicit PhaseFilter(EngineContext& ctx, bool inverted);

  void ClearState() override;
  // The coefficient is made again for the rate.
  void FollowRate() override;
  void SetParam(int32_t index, double value) override;
  void RunBlock() override;
  // A stage count asked for and not yet taken is a form that waits. Handed
  // over by a cross-fader, the new chain runs beside the old one, started
  // as a steady input at the start of the recent input leaves it and run
  // over that input (its resonances, fed back, would ring from rest or from
  // the input alone); taken at once (switched on, or with no cross-fader
  // to hand it over), the chain starts from rest.
  // The new chain catches up beside the one that plays, a few kept blocks a
  // run (kCatchUpBlocksPerRun), before the hand-over starts.
  bool FormWaiting() const override { return mStagesAsked != (mTaking ? mTaking : mChains[mLive].stages); }
  bool FormsSideBySide() const override { return true; }
  bool FormReady() const override { return mWarming == mStagesAsked && mHistory.CaughtUp(); }
  // The count to warm is the one the switch looked at: one landing after
  // the look waits for the next look, as one that came just after it.
  void WarmForm() override { mWarmAsked = mStagesAsked; }
  void TakeForm() override;
  // A start drops the recent input (it would not join the signal) and
  // the chain it warmed over it.
  void StartAt(const double*, const double*) override {
    mHistory.Clear();
    mWarming = 0;
  }

  // The feedback's depth moves with its control (mDepthPath).
  bool MovesOwnDepth(int32_t k) const override { return k == 1; }

  int32_t Stages() const { return mChains[mLive].stages; }
  double CoefficientTarget() const { return mCoefficientTarget; }
  double Feedback() const { return mFeedback; }
  double OutputGain() const { return mOutputGain; }

 private:
  // The frequency value's lower end (its upper end is 1).
  static constexpr double kLowest = 0.0001;
  // The coefficient's top (at 44.1 kHz; a stage's corner near 2 Hz, the
  // same hertz at every rate). 1 - f^4 reaches 1 - 1e-16 at the range's
  // bottom: a pole on z = 1 in double precision, where whatever a move left
  // in the stages stayed as a steady offset for good. Here a stage's memory
  // dies away in about 80 ms, and the chain's resonances all lie below
  // audible tones either way.
  static constexpr double kHighest = 1.0 - 3e-4;
  void DeriveCoefficient();
  void DeriveFeedback();
  // The frequency value above which the coefficient no longer moves at the
  // rate in use (1 from 44.1 kHz up), kept for the rate it was worked out at.
  double HighestFrequency();
  double mHighestRate = 0.0;
  double mHighest = 1.0;

  Relaxed<double> mFrequencyControl{0.0};
  Relaxed<double> mFeedbackControl{0.0};
  // Set by the setters; the block derives at its next start. Until the
  // first setting the coefficient target is 0 and the feedback 1.
  std::atomic<bool> mCoefficientPending{false};
  std::atomic<bool> mFeedbackPending{false};
  Relaxed<double> mOffsetInput{0.0};
  Relaxed<int32_t> mStagesAsked{5};
  double mCoefficientTarget = 0.0;
  double mFeedback = 1.0;
  double mOutputGain = 1.0;
  // The frequency (with its offset) glides to a new setting. Set at once,
  // it swung the chain's resonances in 10 ms.
  CutoffGlide mFrequencyGlide;
  // The feedback control and its modulation depth, applied a sample at a
  // time in the loop, move on smoother A's two poles a sample (the depth
  // is wired as set: MovesOwnDepth), a path without corners. Set at once,
  // the feedback stepped; stepped once a block and ramped across it (the
  // glides' one-pole, 20 ms), a rise before a 20 ms line took 102 ms to
  // arrive, and at twice that pace the first block's corner rang on
  // through the loop, which lifts what lies above its peaks: -69 dBFS
  // above 4 kHz at 96 and 192 kHz (held -129 to -130).
  ControlGlide mControlPath, mDepthPath;
  // The control has been set (until then the feedback stays at 1), and
  // the depth was wired the last block.
  bool mControlSet = false, mDepthWired = false;
  double mFrequencyUsed = 0.0, mFeedbackUsed = 0.0;
  // The frequency's and the offset's depths as the last block read them,
  // and the coefficient's target it ended on (NaN: none yet).
  double mFrequencyDepthsSeen[2] = {};
  double mCoefficientTargetBefore = std::numeric_limits<double>::quiet_NaN();
  // A chain of stages: each stage's last input and output (chain[0] the
  // chain's input with the feedback).
  struct Chain {
    double input[kMaxStages + 1] = {};
    double chain[kMaxStages + 1] = {};
    int32_t stages = 5;
    // Every stage as a steady input x with the feedback fb leaves it.
    void Rest(double x, double fb);
    void Clear();
    // One block from `in` into `out` (the chain's output, before the
    // output gain), with the coefficient g[k] and the feedback fb, or
    // fbPath[k] where given.
    void Run(const double* in, const double* g, double fb, const double* fbPath, double* out);
  };
  // The chain that plays and, while a hand-over runs (leaving1 set), the
  // one it left.
  Chain mChains[2];
  int32_t mLive = 0;
  // The count TakeForm took, started beside the chain at the next run.
  int32_t mTaking = 0;
  // The count the other chain warms to (0: none), and the count this run
  // is asked to warm (0: none).
  int32_t mWarming = 0;
  int32_t mWarmAsked = 0;
  // The other chain with `stages` stages run over at most `most` more kept
  // blocks (started over the warm-up's span where it was not warming that
  // count), at the coefficient g and the feedback fb.
  void WarmStages(int32_t stages, double g, double fb, int32_t most);
  RecentInput mHistory;
};
