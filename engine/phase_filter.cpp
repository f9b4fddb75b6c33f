#include "engine/phase_filter.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "engine/effect_util.h"
#include "vector/signal/arith.h"

PhaseFilter::PhaseFilter(EngineContext& c, bool inverted) : KVQFilter(c, inverted), mHistory(c) {
  cutoffSmoother.SetTimeSeconds(0.01, c.Rate());
  mHistory.Allocate(kChainWarmUpSeconds);
  PhaseFilter::ClearState();
}

void PhaseFilter::Chain::Clear() {
  for (int32_t j = 0; j <= kMaxStages; ++j) input[j] = chain[j] = 0.0;
}

void PhaseFilter::Chain::Rest(double x, double fb) {
  // Each stage turns a steady input over (its gain at 0 Hz is -1), so the
  // input with the feedback settles at x / (1 -+ fb) by the count's parity.
  double v = x / (1.0 - ((stages & 1) ? -fb : fb));
  Clear();
  for (int32_t j = 0; j <= stages; ++j, v = -v) {
    chain[j] = v;
    if (j < stages) input[j + 1] = v;
  }
}

void PhaseFilter::Chain::Run(const double* in, const double* g, double fb, const double* fbPath, double* out) {
  const int32_t n = stages;
  for (int32_t k = 0; k < kBlock; ++k) {
    double v = chain[n] * (fbPath ? fbPath[k] : fb) + in[k];
    chain[0] = v;
    for (int32_t j = 1; j <= n; ++j) {
      double y = (v + chain[j]) * g[k] - input[j];
      chain[j] = y;
      input[j] = chain[j - 1];
      v = y;
    }
    out[k] = chain[n];
  }
  fx::FlushTiny(chain, kMaxStages + 1);
  fx::FlushTiny(input, kMaxStages + 1);
}

void PhaseFilter::ClearState() {
  for (Chain& c : mChains) c.Clear();
  mTaking = 0;
  mWarming = 0;
  mHistory.Clear();
}

void PhaseFilter::WarmStages(int32_t stages, double g, double fb, int32_t most) {
  Chain& next = mChains[mLive ^ 1];
  if (mWarming != stages || !mHistory.CatchingUp()) {
    mWarming = stages;
    next.stages = stages;
    mHistory.CatchUpFrom(kChainWarmUpSeconds);
    next.Rest(mHistory.CatchingUp() ? mHistory.CatchUpFirst() : input1[0], fb);
  }
  // Its output is thrown away.
  alignas(64) double gs[kBlock], aside[kBlock];
  std::fill_n(gs, kBlock, g);
  mHistory.CatchUp([&](const double* block) { next.Run(block, gs, fb, nullptr, aside); }, most);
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
  const double g = std::clamp(1.0 - f2 * f2, 0.0, kHighest);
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

double PhaseFilter::HighestFrequency() {
  const double rate = ctx.Rate();
  if (!(rate == mHighestRate)) {
    mHighestRate = rate;
    const double tuning = 44100.0 / rate;
    if (tuning <= 1.0) {
      mHighest = 1.0;
    } else {
      // The corner reaches a quarter of the rate where (1 - g) / (1 + g) =
      // tan(pi / (4 tuning)), g = 1 - f^4. A hair above it, so that the
      // coefficient there is the one the stop gives, bit for bit.
      const double t = std::tan(0.25 * M_PI / tuning);
      mHighest = std::min(std::pow(2.0 * t / (1.0 + t), 0.25) * (1.0 + 1e-12), 1.0);
    }
  }
  return mHighest;
}

void PhaseFilter::DeriveFeedback() {
  double amount = mFeedbackUsed;
  if (depth[1].load()) amount = fx::Clamp01(amount + ModTerm(1));
  mFeedback = amount * 0.8;
  mOutputGain = 1.0 - 0.65 * mFeedback;
}

void PhaseFilter::TakeForm() {
  // The count warmed where it is ready (the knob may have moved again since
  // the switch looked: that count's turn comes after).
  const int32_t asked = mWarming && mHistory.CaughtUp() ? mWarming : int32_t(mStagesAsked);
  mTaking = asked == mChains[mLive].stages ? 0 : asked;
}

void PhaseFilter::RunBlock() {
  const int32_t warmCount = mWarmAsked;
  const bool warm = warmCount != 0;
  mWarmAsked = 0;
  if (!FormHeld() && !leaving1 && !warm) TakeForm();
  // Taken with no chain to hand over from, the chain starts from rest.
  if (mTaking && !leaving1) {
    mChains[mLive].stages = mTaking;
    mChains[mLive].Clear();
    mTaking = 0;
  }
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
    //
    // It glides the frequency's square (signed): the stages' corner goes
    // with its fourth power, and a glide on the frequency itself swept the
    // corner down past a low tone as fast as in the glide's middle, at
    // 200 nepers a second: the resonances, fed back, rang as they crossed
    // it and a fall swelled the output by half. On the square the fall
    // slows as it nears the bottom (a rise is sooner past a low tone).
    //
    // Below 44.1 kHz the coefficient stops at a quarter of the rate before
    // the frequency's top (DeriveCoefficient): the glide stops there too.
    // Gliding on to the top, it carried the coefficient to that stop at
    // full speed, halfway through the glide at 8 kHz, and the chain, fed
    // back, rang at the kink.
    const double control = mFrequencyControl + mOffsetInput;
    const bool modulated = depth[0].load() || depth[2].load();
    const double f = modulated ? control : std::clamp(control, kLowest, HighestFrequency());
    const double square = mFrequencyGlide.Follow(f * std::fabs(f), rate);
    mFrequencyUsed = std::copysign(std::sqrt(std::fabs(square)), square);
    DeriveCoefficient();
  }
  // A first setting, or a modulation, is taken at the block's start. A
  // moved control or modulation depth runs on smoother A's two poles a
  // sample at a time, in the loop, and the output gain with it.
  const double fbFrom = mFeedback;
  const double* feedbackDepth = depth[1];
  const double control = mFeedbackControl;
  const bool pending = mFeedbackPending.exchange(false, std::memory_order_acq_rel);
  if (pending && !mControlSet) {
    mControlPath.first = mControlPath.second = control;
    mControlSet = true;
  }
  alignas(64) double controlNow[kBlock], depthNow[kBlock], fbPath[kBlock];
  const bool controlMoves = mControlSet && mControlPath.Run(control, smootherA, controlNow, kBlock);
  bool depthMoves = false;
  double depthSet = 0.0, modulation = 0.0;
  if (feedbackDepth) {
    // A depth wired anew is taken at once.
    depthSet = LoadRelaxed(feedbackDepth);
    if (const double* s = source[1]) modulation = LoadRelaxed(s);
    if (!mDepthWired) mDepthPath.first = mDepthPath.second = depthSet;
    mDepthWired = true;
    depthMoves = mDepthPath.Run(depthSet, smootherA, depthNow, kBlock);
  } else {
    mDepthWired = false;
  }
  const bool feedbackMoves = controlMoves || depthMoves;
  if (feedbackMoves) {
    for (int32_t k = 0; k < kBlock; ++k) {
      double amount = controlMoves ? controlNow[k] : control;
      if (feedbackDepth) amount = fx::Clamp01(amount + modulation * (depthMoves ? depthNow[k] : depthSet));
      fbPath[k] = amount * 0.8;
    }
    mFeedbackUsed = controlMoves ? controlNow[kBlock - 1] : control;
    mFeedback = fbPath[kBlock - 1];
    mOutputGain = 1.0 - 0.65 * mFeedback;
  } else if (pending || feedbackDepth) {
    mFeedbackUsed = control;
    DeriveFeedback();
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
  const double fb = mFeedback;
  const double* path = feedbackMoves ? fbPath : nullptr;
  if (mTaking) {
    // The new chain, warmed over the input kept, takes over; the chain that
    // played runs on beside it while the owner's cross-fader moves the
    // output over. Not warmed beside (taken without a warm-up asked), it
    // warms now over the blocks before this one, with the coefficient and
    // feedback at the block's start.
    if (!(mWarming == mTaking && mHistory.CaughtUp()))
      WarmStages(mTaking, g[0], fbFrom, std::numeric_limits<int32_t>::max());
    mTaking = 0;
    mWarming = 0;
    mHistory.DropCatchUp();
    mLive ^= 1;
  } else if (!warm && mWarming) {
    mWarming = 0;
    mHistory.DropCatchUp();
  }
  auto gain = [&](double* out) {
    if (!path) {
      vpMulConstInPlaceF64(out, kBlock, mOutputGain);
    } else {
      for (int32_t k = 0; k < kBlock; ++k) out[k] *= 1.0 - 0.65 * path[k];
    }
  };
  // The chain left's first: the block may run in place.
  if (leaving1) {
    mChains[mLive ^ 1].Run(input1, g, fb, path, leaving1);
    gain(leaving1);
  }
  double* out = fx::OutputBlock(*this);
  mHistory.Push(input1);
  mChains[mLive].Run(input1, g, fb, path, out);
  gain(out);
  // With this block kept, the chain warming runs over its share, up to
  // this block at most, as the block ends.
  if (warm) WarmStages(warmCount, g[kBlock - 1], fb, kCatchUpBlocksPerRun);
}

void PhaseFilter::FollowRate() {
  KVQFilter::FollowRate();
  mCoefficientPending.store(true, std::memory_order_release);
}
