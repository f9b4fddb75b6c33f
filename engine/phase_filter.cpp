#include "engine/phase_filter.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "engine/biquad_glide.h"
#include "engine/effect_util.h"
#include "vector/signal/arith.h"

PhaseFilter::PhaseFilter(EngineContext& c, bool inverted) : KVQFilter(c, inverted) {
  cutoffSmoother.SetTimeSeconds(0.01, c.Rate());
  PhaseFilter::ClearState();
}

void PhaseFilter::ClearState() {
  for (int32_t j = 0; j <= kMaxStages; ++j) mInputHistory[j] = mChain[j] = 0.0;
}

void PhaseFilter::SetParam(int32_t index, double v) {
  if (!std::isfinite(v)) return;
  switch (index) {
    case 0:
      mFrequencyControl = v;
      mCoefficientPending.store(true, std::memory_order_release);
      return;
    case 1:
      mFeedbackControl = v;
      mFeedbackPending.store(true, std::memory_order_release);
      return;
    case 2:
      mOffsetInput = v * polarity;
      mCoefficientPending.store(true, std::memory_order_release);
      return;
    case 3: {
      // A count below 1 would read before the chain.
      mStagesAsked = std::min(fx::TruncClamped(4.0 * v + 3.0, 1, kMaxStages), kMaxStages);
      return;
    }
    case 4: wetAmount = v; return;
    default: return;
  }
}

void PhaseFilter::DeriveCoefficient() {
  double f = mFrequencyUsed;
  if (depth[0].load()) f += ModTerm(0);
  if (depth[2].load()) f += ModTerm(2) * polarity;
  f = std::clamp(f, kLowest, 1.0);
  double f2 = f * f;
  // The coefficient is set for 44.1 kHz. The stage (g - z^-1) / (1 - g z^-1)
  // turns a quarter turn at w with tan(w / 2) = (1 - g) / (1 + g): at other
  // rates that corner is moved so that it sits at the same hertz.
  const double g = std::max(1.0 - f2 * f2, 0.0);
  const double tuning = 44100.0 / ctx.Rate();
  if (tuning == 1.0) {
    mCoefficientTarget = g;
    return;
  }
  // Below 44.1 kHz the corner stops at a quarter of the rate (coefficient
  // 0), as the coefficient did at 44.1 kHz.
  const double t = std::tan(std::min(std::atan((1.0 - g) / (1.0 + g)) * tuning, 0.25 * M_PI));
  mCoefficientTarget = (1.0 - t) / (1.0 + t);
}

void PhaseFilter::DeriveFeedback() {
  double amount = mFeedbackUsed;
  if (depth[1].load()) amount = fx::Clamp01(amount + ModTerm(1));
  mFeedback = amount * 0.8;
  mOutputGain = 1.0 - 0.65 * mFeedback;
}

void PhaseFilter::TakeForm() {
  if (mStagesAsked == mStages) return;
  mStages = mStagesAsked;
  ClearState();
}

void PhaseFilter::RunBlock() {
  if (!FormHeld()) TakeForm();
  const double rate = ctx.Rate();
  // Whether the modulation depth of the frequency or the offset moved.
  bool frequencyDepthMoved = false;
  for (int32_t j = 0; j < 2; ++j) {
    const double* d = depth[2 * j];
    const double now = d ? LoadRelaxed(d) : 0.0;
    frequencyDepthMoved = frequencyDepthMoved || now != mFrequencyDepthsSeen[j];
    mFrequencyDepthsSeen[j] = now;
  }
  const bool glided = mFrequencyGlide.Gliding();
  bool coefficient = mCoefficientPending.exchange(false, std::memory_order_acq_rel) || depth[0].load() ||
                     depth[2].load() || glided;
  if (coefficient) {
    // Unmodulated, the glide moves the frequency the chain is tuned to,
    // within its range: gliding the knob and the offset's sum past an end
    // crossed the range faster and stopped at the end at full speed, so the
    // resonances swept the top octaves in a few milliseconds. A modulation
    // adds to the sum before it is clamped, so the sum glides then.
    const double control = mFrequencyControl + mOffsetInput;
    const bool modulated = depth[0].load() || depth[2].load();
    mFrequencyUsed = mFrequencyGlide.Follow(modulated ? control : std::clamp(control, kLowest, 1.0), rate);
    DeriveCoefficient();
  }
  // A glide's steps move across the block; a first setting, or a
  // modulation, is taken at the block's start.
  const double fbFrom = mFeedback, gainFrom = mOutputGain;
  bool feedbackGlides = mFeedbackGlide.Gliding();
  // A moved modulation depth moves the feedback across the block as well,
  // from where the last block left it: taken at the block's start, each of
  // the depth's steps stepped the resonance's loop gain.
  const double* feedbackDepth = depth[1];
  const double depthNow = feedbackDepth ? LoadRelaxed(feedbackDepth) : std::numeric_limits<double>::quiet_NaN();
  feedbackGlides = feedbackGlides || (std::isfinite(mFeedbackDepthSeen) && depthNow != mFeedbackDepthSeen);
  mFeedbackDepthSeen = depthNow;
  if (mFeedbackPending.exchange(false, std::memory_order_acq_rel) || feedbackDepth || feedbackGlides) {
    mFeedbackUsed = mFeedbackGlide.Follow(mFeedbackControl, rate);
    DeriveFeedback();
    feedbackGlides = feedbackGlides || mFeedbackGlide.Gliding();
  }
  // While the frequency glides, or a moved depth moves its modulation, the
  // coefficient's target moves across the block from the last block's
  // instead of stepping at its start: the stepped target bent the
  // coefficient's path at every block, a zipper on the chain's phase.
  const double coefficientBack = mCoefficientTargetBefore - mCoefficientTarget;
  const bool coefficientMoves =
      (glided || mFrequencyGlide.Gliding() || frequencyDepthMoved) && std::isfinite(coefficientBack);
  mCoefficientTargetBefore = mCoefficientTarget;
  const double* g = coefficientMoves && coefficientBack != 0.0
                        ? cutoffSmoother.RampAlong(mCoefficientTarget, coefficientBack)
                        : cutoffSmoother.Ramp(mCoefficientTarget);
  const int32_t n = mStages;
  const double fb = mFeedback, fbBack = feedbackGlides ? fbFrom - fb : 0.0;
  const bool ramp = !(fbBack == 0.0);
  double* out = fx::OutputBlock(*this);
  for (int32_t k = 0; k < kBlock; ++k) {
    double v = mChain[n] * (ramp ? biquad_glide::Along(fb, fbBack, k, kBlock) : fb) + input1[k];
    mChain[0] = v;
    for (int32_t j = 1; j <= n; ++j) {
      double y = (v + mChain[j]) * g[k] - mInputHistory[j];
      mChain[j] = y;
      mInputHistory[j] = mChain[j - 1];
      v = y;
    }
    out[k] = mChain[n];
  }
  fx::FlushTiny(mChain, kMaxStages + 1);
  fx::FlushTiny(mInputHistory, kMaxStages + 1);
  if (!feedbackGlides || gainFrom == mOutputGain) {
    vpMulConstInPlaceF64(out, kBlock, mOutputGain);
  } else {
    biquad_glide::RampGain(out, kBlock, gainFrom, mOutputGain);
  }
}

void PhaseFilter::FollowRate() {
  KVQFilter::FollowRate();
  mCoefficientPending.store(true, std::memory_order_release);
}
