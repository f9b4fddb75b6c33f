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
  // A stage count asked for and not yet taken is a form that waits; taken,
  // the chain starts from rest.
  bool FormWaiting() const override { return mStagesAsked != mStages; }
  void TakeForm() override;

  int32_t Stages() const { return mStages; }
  double CoefficientTarget() const { return mCoefficientTarget; }
  double Feedback() const { return mFeedback; }
  double OutputGain() const { return mOutputGain; }

 private:
  // The frequency value's lower end (its upper end is 1).
  static constexpr double kLowest = 0.0001;
  void DeriveCoefficient();
  void DeriveFeedback();

  Relaxed<double> mFrequencyControl{0.0};
  Relaxed<double> mFeedbackControl{0.0};
  // Set by the setters; the block derives at its next start. Until the
  // first setting the coefficient target is 0 and the feedback 1.
  std::atomic<bool> mCoefficientPending{false};
  std::atomic<bool> mFeedbackPending{false};
  Relaxed<double> mOffsetInput{0.0};
  Relaxed<int32_t> mStagesAsked{5};
  int32_t mStages = 5;
  double mCoefficientTarget = 0.0;
  double mFeedback = 1.0;
  double mOutputGain = 1.0;
  // The frequency (with its offset) and the feedback glide to a new
  // setting; the feedback and the output gain move across each block in a
  // straight line from the last block's (biquad_glide::Along). Set at
  // once, the frequency swung the chain's resonances in 10 ms and the
  // feedback stepped.
  CutoffGlide mFrequencyGlide, mFeedbackGlide;
  double mFrequencyUsed = 0.0, mFeedbackUsed = 0.0;
  // The feedback's modulation depth the last block read; NaN while it is
  // not modulated, so that a depth wired anew is taken at once.
  double mFeedbackDepthSeen = std::numeric_limits<double>::quiet_NaN();
  // The frequency's and the offset's depths as the last block read them,
  // and the coefficient's target it ended on (NaN: none yet).
  double mFrequencyDepthsSeen[2] = {};
  double mCoefficientTargetBefore = std::numeric_limits<double>::quiet_NaN();
  double mInputHistory[kMaxStages + 1] = {};
  double mChain[kMaxStages + 1] = {};
};
