#include "engine/ring_mod.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "engine/effect_util.h"
#include "vector/math/vm_trig.h"
#include "vector/signal/arith.h"

RingMod::RingMod(EngineContext& c, bool inverted, std::shared_ptr<DSPShell> partner)
    : DSPShell(c, inverted), mIncrementSmoother(c.Rate()), mWobbleSmoother(c.Rate()) {
  if (auto* left = dynamic_cast<RingMod*>(partner.get())) {
    mPartner = std::move(partner);
    mMasterPhase = &left->mPublished;
  }
  mIncrementSmoother.SetTimeMs(5.0, c.Rate());
}

double RingMod::CarrierHz(double control) {
  double v = fx::Clamp01(control) * 0.5;
  double v2 = v * v;
  return v2 * v2 * 4999.9 + 0.1;
}

void RingMod::AfterFrequencyChange() {
  double p = frequency + offset;
  if (depth[0].load()) p += ModTerm(0);
  if (depth[3].load()) p += ModTerm(3) * polarity;
  halfIncrement = 2.0 * CarrierHz(p) * ctx.InverseRate();
}

void RingMod::ClearState() {
  DSPShell::ClearState();
  // The increment depends on the rate: derive it again.
  fx::MarkChanged(*this);
}

void RingMod::SetParam(int32_t index, double v) {
  if (!std::isfinite(v)) return;
  switch (index) {
    case 0: mFrequencyInput = v; break;
    case 1: mShape = v; return;
    case 2: mWobbleDepth = v; return;
    case 3: mOffsetInput = std::fabs(v) * v * polarity; break;
    case 4: wetAmount = v; return;
    default: return;
  }
  fx::MarkChanged(*this);
}

void RingMod::RunBlock() {
  if (fx::TakeChanged(*this)) {
    offset = mOffsetInput.load();
    SetFrequency(mFrequencyInput);
  } else if (depth[0].load() || depth[3].load()) {
    AfterFrequencyChange();
  }
  double s = mIncrementSmoother.Step(halfIncrement);
  shapeValue = mWobbleDepth;
  mWobblePhase += double(kBlock) * ctx.InverseRate();
  if (mWobblePhase >= 2.0) mWobblePhase -= 2.0;
  double phi = mWobbleSmoother.Step(std::sin(std::numbers::pi * mWobblePhase) * 0.75 * shapeValue) * polarity;

  bool detuned = offset.load() != 0.0 || depth[3].load() != nullptr;
  double inc = s;
  if (mMasterPhase && !detuned && mResyncPending) {
    inc = (*mMasterPhase - phase) / double(kBlock);
    mResyncPending = false;
  } else {
    mPublished = phase;
  }
  double p = phase;
  for (int32_t k = 0; k < kBlock; ++k) {
    p += inc;
    if (p >= 2.0) p -= 2.0;
    mArgument[k] = (p + phi) * std::numbers::pi;
  }
  phase = p;
  mResyncPending = mMasterPhase && detuned;

  double shape = mShape;
  if (fx::HasModPair(*this, 1)) shape += ModTerm(1);
  // Brightness above 1 would leave the carrier's square root.
  double a = 0.9 * fx::Clamp01(shape);
  vpSinFastF64(mArgument, mCarrier, kBlock);
  vpCosFastF64(mArgument, mDenominator, kBlock);
  double a2 = 1.0 + a * a;
  for (int32_t k = 0; k < kBlock; ++k) mDenominator[k] = a2 - 2.0 * a * mDenominator[k];
  double norm = std::sqrt(1.0 - a * a);
  double* out = fx::OutputBlock(*this);
  for (int32_t k = 0; k < kBlock; ++k) out[k] = mCarrier[k] / mDenominator[k] * norm * input1[k];
}

void RingMod::FollowRate() {
  DSPShell::FollowRate();
  for (BlockSmoother* s : {&mIncrementSmoother, &mWobbleSmoother}) s->FollowRate(ctx.Rate());
}
