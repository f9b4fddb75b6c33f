#include "engine/comb.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "engine/biquad_glide.h"
#include "engine/effect_util.h"
#include "engine/switch_fade.h"
#include "vector/math/vm_trig.h"
#include "vector/signal/arith.h"

Comb::Comb(EngineContext& c, bool inverted)
    : DSPShell(c, inverted), mLowPass(c, false, 0, 1, 0.0f), mHighPass(c, false, 3, 1, 0.0f), mDelay(c) {
  // One allocation, for the line's final length at this rate: a slot's
  // effects are rebuilt on every restore, up to 32 at a time, and a first
  // line of 16384 samples that the second replaces at once only cost memory
  // traffic.
  mDelay.AllocateDelay(LineNeeded());
  // Their cut-offs are knobs: a move glides. Inside the loop a jump would
  // ring on every pass.
  mLowPass.glideCutoff = true;
  mHighPass.glideCutoff = true;
  smootherB.SetTimeMs(10.0, c.Rate());
  Comb::SetFrequency(100.0);
  Comb::ClearState();
}

int64_t Comb::LineNeeded() const { return LineNeededAt(ctx.HalfRate()); }

int64_t Comb::LineNeededAt(double halfRate) { return std::max<int64_t>(48000, int64_t(halfRate) + kBlock + 1); }

void Comb::SizeForRate() {
  if (mDelay.Length() < LineNeeded()) mDelay.AllocateDelay(LineNeeded());
}

void Comb::ReserveForRate(double hostRate, ReservedBlocks& into) {
  const int64_t n = LineNeededAt(0.5 * EngineContext::ClampRate(hostRate));
  if (mDelay.Length() < n) mDelay.ReserveDelay(n, into);
}

void Comb::SetFrequency(double value) {
  mBaseFrequency = value;
  fx::MarkChanged(*this);
}

void Comb::DeriveDelay() {
  double e = offset;
  if (depth[0].load()) e += ModTerm(0);
  if (depth[4].load()) e += ModTerm(4) * polarity;
  double f = std::clamp(std::pow(10.0, e) * mBaseFrequency, 1.0, 10000.0);
  if (std::isnan(f)) f = 1.0;
  mDelayTime = ctx.HalfRate() / f;
}

void Comb::ClearState() {
  if (!idled) {
    vpZeroF64(scratch, 64);
    vpZeroF64(work, 64);
    mDelay.Clear();
    mLowPass.ClearState();
    mHighPass.ClearState();
    mHandOver.Stop();
    mFeedbackDepthGlide.Reset();
    mDelayTarget = -1.0;
    for (double& d : mDepthsSeen) d = std::numeric_limits<double>::quiet_NaN();
  }
  // The delay follows the rate: derive it again.
  fx::MarkChanged(*this);
}

void Comb::SetParam(int32_t index, double v) {
  if (!std::isfinite(v)) return;
  switch (index) {
    case 0: SetFrequency(std::pow(10.0, 4.0 * v)); return;
    case 1: mFeedbackControl = v; break;
    case 2: mHighPassControl = v; break;
    case 3: mLowPassControl = v; break;
    case 4: offset = v * polarity; break;
    default: return;
  }
  fx::MarkChanged(*this);
}

void Comb::Idle(const double* in, double*) {
  // The feedback the block last computed is not added when it starts again.
  if (!idled) vpZeroF64(work, kBlock);
  mDelay.WriteBlock(in, kBlock);
  idled = true;
}

void Comb::StartAt(const double*, const double*) {
  if (!idled) return;
  idled = false;
  DeriveControls();
  smootherB.stepState = mDelayTime + BlockSmoother::kGuard;
  mHandOver.Stop();
  mDelayTarget = mDelayTime;
  for (double& d : mDepthsSeen) d = std::numeric_limits<double>::quiet_NaN();
  mFeedbackGlide.Reset();
  mFeedbackDepthGlide.Reset();
  mDelay.delaySmoother.rampState = std::max(mDelayTime, ctx.MinSmoothDelay());
  const double r = mDelay.FetchBlock(1, mDelayTime)[0];
  const double x = std::isfinite(r) ? r : 0.0;
  mDelay.allpassState = x;
  mRiseDone = 0;
  mRiseLength = std::max(int32_t(ctx.Rate() * SwitchFade::kSeconds), 1);
  for (VpBiquad* f : {&mLowPass, &mHighPass}) {
    f->ClearState();
    f->StartAt(&x);
  }
}

void Comb::DeriveControls() {
  const bool changed = fx::TakeChanged(*this);
  if (changed || depth[0].load() || depth[4].load()) DeriveDelay();
  mFeedbackGlides = mFeedbackGlide.Gliding() || mFeedbackDepthGlide.Gliding();
  if (changed || depth[1].load() || mFeedbackGlides) {
    double amount = mFeedbackGlide.Follow(mFeedbackControl, ctx.Rate());
    mFeedbackGlides = mFeedbackGlides || mFeedbackGlide.Gliding();
    // One load of each pointer: the handler may rewire them meanwhile.
    const double* d = depth[1].load();
    const double* s = source[1].load();
    if (d && s) {
      const double depthNow = mFeedbackDepthGlide.Follow(LoadRelaxed(d), ctx.Rate());
      mFeedbackGlides = mFeedbackGlides || mFeedbackDepthGlide.Gliding();
      amount = fx::Clamp01(amount + LoadRelaxed(s) * depthNow);
    } else {
      // Rewired, the modulation starts from its depth as a switch does.
      mFeedbackDepthGlide.Reset();
      if (d) amount = fx::Clamp01(amount);
    }
    mFeedbackCoefficient = amount * -0.5;
  }
  if (changed || depth[2].load()) {
    double x = mHighPassControl;
    if (depth[2].load()) x += ModTerm(2);
    mHighPass.SetParam(0, fx::Clamp01(x));
  }
  if (changed || depth[3].load()) {
    double x = mLowPassControl;
    if (depth[3].load()) x += ModTerm(3);
    mLowPass.SetParam(0, fx::Clamp01(x));
  }
}

void Comb::RunBlock() {
  idled = false;
  DeriveControls();
  // The input is read again at the end; keep it in case the block runs in
  // place.
  vpCopyF64(input1, mInput, kBlock);
  double* fb = work;
  vpAddInPlaceF64(mInput, fb, kBlock);
  mDelay.WriteBlock(fb, kBlock);
  double target = mDelayTime;
  const bool depthMoved = DepthMoved();
  const bool modulated = depth[0].load() || depth[4].load();
  if (!(target == mDelayTarget) && mDelayTarget >= 0.0 && (!modulated || depthMoved || mHandOver.Running())) {
    if (mHandOver.Running()) {
      target = mDelayTarget;
    } else {
      mHandOver.Start(mDelayRead, ctx.Rate());
      smootherB.stepState = target + BlockSmoother::kGuard;
    }
  }
  mDelayTarget = target;
  const double d = smootherB.Step(target);
  mDelayRead = d;
  const double* r = mRead;
  if (mHandOver.Running()) {
    mHandOver.Read(mDelay, d, mRead);
  } else {
    r = mDelay.ReadSmoothed(kBlock, d);
  }
  mDelay.allpassState = fx::FlushTiny(mDelay.allpassState);
  double* out = fx::OutputBlock(*this);
  fx::RunInner(mLowPass, r, out);
  fx::RunInner(mHighPass, out, out);
  vpAddInPlaceF64(mInput, out, kBlock);
  // A glide's steps move across the block; a modulation steps as before.
  if (!mFeedbackGlides || mFeedbackFrom == mFeedbackCoefficient) {
    vpMulConstF64(out, fb, kBlock, mFeedbackCoefficient);
  } else {
    vpCopyF64(out, fb, kBlock);
    biquad_glide::RampGain(fb, kBlock, mFeedbackFrom, mFeedbackCoefficient);
  }
  mFeedbackFrom = mFeedbackCoefficient;
  vpTanhFastF64(fb, fb, kBlock);
  vpMulConstInPlaceF64(fb, kBlock, 1.66);
  if (mRiseDone < mRiseLength) {
    double w[kBlock];
    SwitchFade::Weights(SwitchFade::Curve::InAhead, mRiseDone, mRiseLength, w);
    for (int32_t k = 0; k < kBlock; ++k) fb[k] *= w[k];
    mRiseDone = std::min(mRiseDone + kBlock, mRiseLength);
  }
  fx::FlushTiny(fb, kBlock);
}

bool Comb::DepthMoved() {
  bool moved = false;
  for (int32_t i = 0; i < 2; ++i) {
    const double* d = depth[i == 0 ? 0 : 4].load();
    const double seen = d ? LoadRelaxed(d) : 0.0;
    moved = moved || (!std::isnan(mDepthsSeen[i]) && !(seen == mDepthsSeen[i]));
    mDepthsSeen[i] = seen;
  }
  return moved;
}

void Comb::FollowRate() {
  DSPShell::FollowRate();
  mLowPass.FollowRate();
  mHighPass.FollowRate();
  mDelay.delaySmoother.FollowRate(ctx.Rate());
}
