#include "engine/dsp_shell.h"

#include <algorithm>
#include <cmath>

#include "vector/frame/vp.h"

DSPShell::DSPShell(EngineContext& c, bool inverted)
    : ctx(c), smootherA(c.Rate()), smootherB(c.Rate()), polarity(inverted ? -1.0 : 1.0) {
  // Only the base version can run here; subclasses rely on that.
  DSPShell::PrepareForRate();
}

void DSPShell::ClearShellState() {
  runningValue = 0.0;
  runningCount = 0;
  vpZeroF64(scratch, 64);
}

void DSPShell::ClearState() { ClearShellState(); }

void DSPShell::RunBlock() {
  if (input1 && output1 && input1 != output1) vpCopyF64(input1, output1, kBlock);
}

bool DSPShell::SwitchedRun(bool on, const double* in1, const double* in2) {
  if (mSwitchOn >= 0 && on != (mSwitchOn == 1)) {
    if (on) StartAt(in1, in2);
    mFadeLength = std::max(int32_t(ctx.Rate() * kSwitchFadeSeconds), 1);
    mFadeDone = 0;
  }
  mSwitchOn = on ? 1 : 0;
  const bool run = on || SwitchStopping();
  if (run && mFadeDone < mFadeLength) {
    vpCopyF64(in1, mSwitchDry, kBlock);
    if (in2) vpCopyF64(in2, mSwitchDry + kBlock, kBlock);
  }
  return run;
}

void DSPShell::FinishSwitched(double* out1, double* out2) {
  if (mFadeDone >= mFadeLength) return;
  // The block's share w goes between 0 and 1 along 3t^2 - 2t^3, which
  // starts and ends level: a straight line would bend the waveform at both
  // ends by as much as the block changes the signal.
  const double step = 1.0 / double(mFadeLength);
  const bool in = mSwitchOn == 1;
  double w[kBlock];
  for (int32_t k = 0; k < kBlock; ++k) {
    const double t = in ? std::min(double(mFadeDone + k) * step, 1.0) : 1.0 - std::min(double(mFadeDone + k + 1) * step, 1.0);
    w[k] = SwitchShare(t);
  }
  double* outs[2] = {out1, out2};
  for (int32_t c = 0; c < 2; ++c) {
    if (!outs[c]) continue;
    const double* dry = mSwitchDry + c * kBlock;
    for (int32_t k = 0; k < kBlock; ++k) outs[c][k] = dry[k] + w[k] * (outs[c][k] - dry[k]);
  }
  mFadeDone = std::min(mFadeDone + kBlock, mFadeLength);
}

void DSPShell::ForgetSwitch() {
  mSwitchOn = -1;
  mFadeDone = mFadeLength = 0;
}

void DSPShell::SwitchedOff() {
  mSwitchOn = 0;
  mFadeDone = mFadeLength;
}

void DSPShell::RunIdle(const double* in) {
  const double* i1 = input1;
  double* o1 = output1;
  input1 = in, output1 = mIdleOut;
  RunBlock();
  input1 = i1, output1 = o1;
  idled = true;
}

void DSPShell::FollowRate() {
  smootherA.FollowRate(ctx.Rate());
  smootherB.FollowRate(ctx.Rate());
}

void DSPShell::PrepareForRate() {
  for (int32_t k = 0; k < kParams; ++k) {
    depth[k] = nullptr;
    source[k] = ctx.ZeroModValue();
  }
  double rate = ctx.Rate();
  smootherA.SetTimeSeconds(0.05, rate);
  smootherB.SetTimeSeconds(0.01, rate);
  ClearShellState();
  ClearState();
}

void DSPShell::SetModDepth(int32_t k, const double* d) {
  if (k >= 0 && k < kParams) depth[k] = d;
}

void DSPShell::SetModSource(int32_t k, const double* s) {
  if (k >= 0 && k < kParams) source[k] = s ? s : ctx.ZeroModValue();
}

KVQFilter::KVQFilter(EngineContext& c, bool inverted)
    : DSPShell(c, inverted), cutoffSmoother(c.Rate()), resonanceSmoother(c.Rate()), gainSmoother(c.Rate()) {
  cutoffSmoother.SetTimeSeconds(0.001, c.Rate());
  gainSmoother.SetTimeMs(5.0, c.Rate());
}

void KVQFilter::SetType(int32_t type) {
  mRequestedType = type;
  dirty.store(1, std::memory_order_relaxed);
}

bool KVQFilter::CheckChanged() {
  if (!(smoothedCutoff == cutoffSeen)) {
    cutoffSeen = smoothedCutoff;
    return true;
  }
  if (!(smoothedResonance == resonanceSeen)) {
    resonanceSeen = smoothedResonance;
    return true;
  }
  if (!(smoothedGain == gainSeen)) {
    gainSeen = smoothedGain;
    return true;
  }
  return false;
}

void KVQFilter::FollowRate() {
  DSPShell::FollowRate();
  for (BlockSmoother* s : {&cutoffSmoother, &resonanceSmoother, &gainSmoother}) s->FollowRate(ctx.Rate());
}
