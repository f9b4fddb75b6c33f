/*
 * Computes a phase ramp per block, turns it into a carrier of adjustable brightness and multiplies
 * the input by it. Setters store values that RunBlock picks up at its start; frequency and offset
 * also raise a change mark, because the increment has to be derived from them. An instance with a
 * partner reads that partner's published phase through a pointer and, after a detuned spell, bends
 * its own increment until the gap is closed.
 */
#include "engine/ring_mod.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "engine/biquad_glide.h"
#include "engine/effect_util.h"
#include "vector/math/vm_trig.h"
#include "vector/signal/arith.h"

RingMod::RingMod(EngineContext& c, bool inverted, std::shared_ptr<DSPShell> partner)
    : DSPShell(c, inverted), mIncrementSmoother(c.Rate()), mWobbleSmoother(c.Rate()) {
  if (auto* left = dynamic_cast<RingMod*>(partner.get())) {
    mPartner = std::move(partner);
    // The pointer leads into the partner, so mPartner has to hold it for as long as this instance
    // lives.
    mMasterPhase = &left->mPublished;
  }
  mIncrementSmoother.SetTimeMs(5.0, c.Rate());
}

double RingMod::CarrierHz(double control) {
  double v = fx::Clamp01(control) * 0.5;
  double v2 = v * v;
  // The fourth power gives fine control at the low end: 0.5 yields about 19.6 Hz and 1 yields
  // 0.0625 * 4999.9 + 0.1 = 312.59375 Hz.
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
  mIncrementBefore = mWobbleBefore = kNothing;
  mBrightness.Restart();
  // The increment depends on the rate: derive it again.
  fx::MarkChanged(*this);
}

void RingMod::SetParam(int32_t index, double v) {
  if (!std::isfinite(v)) return;
  switch (index) {
    case 0: mFrequencyInput = v; break;
    case 1: mShape = v; return;
    case 2: mWobbleDepth = v; return;
    // Squared with its sign kept, so -0.5 becomes -0.25 before polarity.
    case 3: mOffsetInput = std::fabs(v) * v * polarity; break;
    case 4: wetAmount = v; return;
    default: return;
  }
  fx::MarkChanged(*this);
}

void RingMod::RunBlock() {
  if (fx::TakeChanged(*this)) {
    // AfterFrequencyChange adds offset to frequency, so the new offset has to be in place first.
    offset = mOffsetInput.load();
    SetFrequency(mFrequencyInput);
  } else if (depth[0].load() || depth[3].load()) {
    AfterFrequencyChange();
  }
  double s = mIncrementSmoother.Step(halfIncrement);
  shapeValue = mWobbleDepth;
  // Advances by seconds and wraps at 2, which makes one sine cycle last two seconds.
  mWobblePhase += double(kBlock) * ctx.InverseRate();
  if (mWobblePhase >= 2.0) mWobblePhase -= 2.0;
  double phi = mWobbleSmoother.Step(std::sin(std::numbers::pi * mWobblePhase) * 0.75 * shapeValue) * polarity;

  bool detuned = offset.load() != 0.0 || depth[3].load() != nullptr;
  // Where the increment moved, sample k of the block steps by the straight
  // line's value there; a steady one by itself, as always.
  const double incFrom = mIncrementBefore;
  mIncrementBefore = s;
  const double phiFrom = mWobbleBefore;
  mWobbleBefore = phi;
  // NaN differs from itself, so the first block after a clear takes the steady path.
  const bool incMoves = incFrom == incFrom && incFrom != s;
  const bool phiMoves = phiFrom == phiFrom && phiFrom != phi;
  double inc = s;
  if (mMasterPhase && !detuned && mResyncPending) {
    // The way to the partner's phase, the shorter way round, is taken a
    // share a block: all at once a block could run a whole extra cycle of
    // the carrier within 32 samples. The last small rest goes at once.
    double gap = std::remainder(*mMasterPhase - phase - double(kBlock) * s, 2.0);
    if (!std::isfinite(gap)) gap = 0.0;
    const bool arrives = std::fabs(gap) < kResyncDone;
    if (!arrives) gap *= 1.0 - std::exp(-double(kBlock) * ctx.InverseRate() / kResyncSeconds);
    inc = s + gap / double(kBlock);
    mResyncPending = !arrives;
  } else {
    mPublished = phase;
  }
  double p = phase;
  if (incMoves) {
    const double resync = inc - s;
    for (int32_t k = 0; k < kBlock; ++k) {
      p += biquad_glide::Along(s, incFrom - s, k, kBlock) + resync;
      if (p >= 2.0) p -= 2.0;
      mArgument[k] = p;
    }
  } else {
    for (int32_t k = 0; k < kBlock; ++k) {
      p += inc;
      if (p >= 2.0) p -= 2.0;
      mArgument[k] = p;
    }
  }
  if (phiMoves) {
    for (int32_t k = 0; k < kBlock; ++k)
      mArgument[k] = (mArgument[k] + biquad_glide::Along(phi, phiFrom - phi, k, kBlock)) * std::numbers::pi;
  } else {
    for (int32_t k = 0; k < kBlock; ++k) mArgument[k] = (mArgument[k] + phi) * std::numbers::pi;
  }
  phase = p;
  // Detuning keeps the resync pending, so the glide back begins once the detuning ends.
  mResyncPending = mMasterPhase && (detuned || mResyncPending);

  double shape = mShape;
  if (fx::HasModPair(*this, 1)) shape += ModTerm(1);
  // Brightness above 1 would leave the carrier's square root.
  mBrightness.Next(0.9 * fx::Clamp01(shape), ctx.Rate());
  vpSinFastF64(mArgument, mCarrier, kBlock);
  vpCosFastF64(mArgument, mDenominator, kBlock);
  double* out = fx::OutputBlock(*this);
  if (mBrightness.Moving()) {
    for (int32_t k = 0; k < kBlock; ++k) {
      const double a = mBrightness.At(k);
      const double d = 1.0 + a * a - 2.0 * a * mDenominator[k];
      out[k] = mCarrier[k] / d * std::sqrt(1.0 - a * a) * input1[k];
    }
    return;
  }
  double a = mBrightness.To();
  double a2 = 1.0 + a * a;
  // Overwrites the cosines in place; the output loop below needs only the finished denominator.
  for (int32_t k = 0; k < kBlock; ++k) mDenominator[k] = a2 - 2.0 * a * mDenominator[k];
  double norm = std::sqrt(1.0 - a * a);
  for (int32_t k = 0; k < kBlock; ++k) out[k] = mCarrier[k] / mDenominator[k] * norm * input1[k];
}

void RingMod::FollowRate() {
  DSPShell::FollowRate();
  for (BlockSmoother* s : {&mIncrementSmoother, &mWobbleSmoother}) s->FollowRate(ctx.Rate());
}
