#include "engine/lofi.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "engine/biquad_glide.h"
#include "engine/effect_util.h"
#include "vector/frame/vp.h"
#include "vector/math/vm_recip.h"
#include "vector/math/vm_trig.h"
#include "vector/signal/arith.h"

Lofi::Lofi(EngineContext& c) : DSPShell(c, false), mLevelSmoother(c.Rate()) { Lofi::ClearState(); }

void Lofi::ClearState() {
  mHeld = 0.0;
  mModBefore = std::numeric_limits<double>::quiet_NaN();
  mNoiseShare.Restart();
}

void Lofi::SetParam(int32_t index, double v) {
  if (!std::isfinite(v)) return;
  switch (index) {
    case 0: mDrive = v; break;
    case 1: mNoise = v; break;
    case 2: mRate = v; break;
    case 3: mBits = v; break;
    case 4: wetAmount = v; break;
    default: break;
  }
}

double Lofi::Modulated(int32_t k, double control) const {
  if (depth[k].load()) control += ModTerm(k);
  // The roots below need 0..1; a tap sequence can leave that range.
  return fx::Clamp01(control);
}

void Lofi::RunBlock() {
  // The drive knob glides per sample (smoother B's 10 ms); its modulation,
  // taken once a block, goes across the block in a straight line from the
  // last block's instead of stepping the gain at the block's start.
  const double target = mDrive;
  const bool moving = mDriveGlide.Run(target, smootherB, mGain, kBlock);
  const bool modulated = fx::HasModPair(*this, 0);
  const double mod = modulated ? ModTerm(0) : 0.0, before = mModBefore;
  mModBefore = modulated ? mod : std::numeric_limits<double>::quiet_NaN();
  const bool modMoved = modulated && before == before && before != mod;
  double* out = fx::OutputBlock(*this);
  if (moving || modMoved) {
    for (int32_t k = 0; k < kBlock; ++k) {
      double d = moving ? mGain[k] : target;
      if (modulated) d = fx::Clamp01(d + (modMoved ? biquad_glide::Along(mod, before - mod, k, kBlock) : mod));
      mGain[k] = 7.0 * d + 1.0;
    }
  } else {
    vpFillF64(mGain, kBlock, 7.0 * (modulated ? fx::Clamp01(target + mod) : target) + 1.0);
  }
  vpMulF64(input1, mGain, out, kBlock);
  vpTanhFastF64(out, out, kBlock);

  mNoiseShare.Next(Modulated(1, mNoise), ctx.Rate());
  if (mNoiseShare.Moving() || mNoiseShare.To() != 0.0) {
    ctx.SeedRandom(uint32_t(vpReadCycleCounter()));
    double* noise = scratch;
    double* rectified = scratch + kBlock;
    for (int32_t k = 0; k < kBlock; ++k) noise[k] = double(float(ctx.Rand()) * 2.0f * 4.656612873077393e-10f - 1.0f);
    double level = 0.0;
    vpAbsF64(out, rectified, kBlock);
    vpMeanF64(rectified, kBlock, &level);
    double l = mLevelSmoother.Step(level);
    if (mNoiseShare.Moving()) {
      for (int32_t k = 0; k < kBlock; ++k) {
        const double amount = mNoiseShare.At(k);
        out[k] = out[k] * (1.0 - amount) + noise[k] * l * amount;
      }
    } else {
      const double amount = mNoiseShare.To();
      for (int32_t k = 0; k < kBlock; ++k) out[k] = out[k] * (1.0 - amount) + noise[k] * l * amount;
    }
  }

  mHoldIncrement = 1.0 - 0.99 * std::pow(Modulated(2, mRate), 0.125);
  if (mHoldIncrement != 1.0) {
    fx::SampleHold(out, out, fx::HoldStepAtRate(mHoldIncrement, ctx.Rate()), &mPhase, &mHeld);
  } else {
    // No hold: the held sample follows the signal, so a hold that starts
    // (a rate moved up from 0) holds the signal it meets, not a sample
    // left from when it last held.
    mHeld = out[kBlock - 1];
  }

  mLevels = std::exp2((1.0 - std::pow(Modulated(3, mBits), 0.2)) * 22.0 + 2.0);
  if (mLevels < 16777216.0) {
    vpMulConstInPlaceF64(out, kBlock, mLevels);
    vpTruncF64(out, out, kBlock);
    vpDivConstInPlaceF64(out, kBlock, mLevels);
  }
}

void Lofi::FollowRate() {
  DSPShell::FollowRate();
  mLevelSmoother.FollowRate(ctx.Rate());
}
