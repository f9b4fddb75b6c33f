/*
 * Smooths control values into per-sample ramps, in two ways. BlockSmoother is a one-pole filter
 * whose whole block is computed from tables of powers and their sums, or sample by sample when the
 * target itself moves; it keeps the last ramp and reuses it when the inputs repeat. BlockGain runs
 * three one-poles in a row once a block and draws a straight line between the results, so Step has
 * to run before each block's gain is applied.
 */
#include "engine/block_smoother.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <numbers>

#include "engine/biquad_glide.h"
#include "engine/effect_util.h"
#include "vector/frame/dispatch.h"
#include "vector/frame/vp.h"
#include "vector/signal/arith.h"

BlockSmoother::BlockSmoother() : BlockSmoother(44100.0) {}

BlockSmoother::BlockSmoother(double rate) {
  for (int32_t i = 0; i < kCount; ++i) mRampOutF[i] = 0.0f, mRampOut[i] = 0.0;
  SetTimeSeconds(0.005, rate);
}

void BlockSmoother::SetTimeMs(double ms, double rate) {
  // SetCoefficient forgets the timing, so the timing is recorded after it, here and in the other
  // two setters.
  SetCoefficient(std::exp(-kTwoPi / ((ms / kCount) * 0.001 * rate)));
  mTiming = Timing::Ms, mTime = ms;
}

void BlockSmoother::SetTimeUnscaled(double x, double rate) {
  // The rate cancels out here, so the coefficient depends on x alone and FollowRate arrives at the
  // same one, apart from rounding.
  SetCoefficient(std::exp(-kTwoPi / ((x / rate) * 0.001 * rate)));
  mTiming = Timing::Unscaled, mTime = x;
}

void BlockSmoother::SetTimeSeconds(double seconds, double rate) {
  SetCoefficient(std::exp(-kTwoPi / (rate * seconds)));
  mTiming = Timing::Seconds, mTime = seconds;
}

void BlockSmoother::FollowRate(double rate) {
  switch (mTiming) {
    case Timing::Ms: SetTimeMs(mTime, rate); break;
    case Timing::Unscaled: SetTimeUnscaled(mTime, rate); break;
    case Timing::Seconds: SetTimeSeconds(mTime, rate); break;
    // A coefficient set directly has no time to convert and stays as it is.
    case Timing::None: break;
  }
}

void BlockSmoother::SetCoefficient(double a) {
  mTiming = Timing::None;
  if (a < 0.0) a = 0.0;
  // Written so that NaN also becomes 1, which holds the state still. A time of 0 gives a
  // coefficient of 0, which reaches the target at the first sample.
  if (!(a <= 1.0)) a = 1.0;
  mA = a;
  mB = 1.0 - a;
  BuildTables();
}

void BlockSmoother::BuildTables() {
  // The kept ramps came from the old tables, and the same state and target would otherwise bring
  // them back.
  mRampInputs = mRampInputsF = RampInputs{};
  double sum = 0.0;
  for (int32_t i = 0; i < kCount; ++i) {
    // After i + 1 steps the output is state * a^(i+1) + b * target * (1 + a + ... + a^i); mPow and
    // mSum hold those two factors. With a = 0.5, state 0 and target 1, the sums 1 and 1.5 times b
    // give 0.5 and 0.75.
    double p = double(float(std::pow(mA, double(i))));
    mPow[i] = mA * p;
    mPowF[i] = float(mPow[i]);
    sum += p;
    mSum[i] = sum;
    mSumF[i] = float(sum);
  }
}

BlockSmoother::RampInputs BlockSmoother::InputsOf(uint64_t state, uint64_t target) const {
  const uint32_t modes = mModes ? *mModes : kNoModes;
  return {state, target, modes == kNoModes ? -1 : vp::currentLevel(), modes};
}

const double* BlockSmoother::RampComputed(double target) {
  const RampInputs in = InputsOf(std::bit_cast<uint64_t>(rampState), std::bit_cast<uint64_t>(target));
  if (!Reusable(in, mRampInputs)) {
    vpMulConstF64(mPow, mRampOut, kCount, rampState);
    vpAddScaledInPlaceF64(mSum, mRampOut, kCount, mB * target);
    mRampInputs = in;
  }
  // Adding and taking off kGuard rounds a state far smaller than it to 0, so a decay ends.
  rampState = mRampOut[kCount - 1] + kGuard - kGuard;
  return mRampOut;
}

// The tables assume a target that stands still for the block, so a moving one needs the recursion
// itself, run in double whatever T is.
template <typename T>
void BlockSmoother::RampAlongInto(double state, double target, double back, T* out) const {
  for (int32_t i = 0; i < kCount; ++i) {
    state = state * mA + mB * biquad_glide::Along(target, back, i, kCount);
    out[i] = T(state);
  }
}

const double* BlockSmoother::RampAlong(double target, double back) {
  RampAlongInto(rampState, target, back, mRampOut);
  // Not a ramp the tables give: the next one is computed.
  mRampInputs = RampInputs{};
  rampState = mRampOut[kCount - 1] + kGuard - kGuard;
  return mRampOut;
}

// Unlike RampComputed's target, `scaled` goes onto the sums as it is, so it must already include
// the factor mB.
const float* BlockSmoother::RampFloatComputed(float state, float scaled) {
  const RampInputs in = InputsOf(std::bit_cast<uint32_t>(state), std::bit_cast<uint32_t>(scaled));
  if (!Reusable(in, mRampInputsF)) {
    vpMulConstF32(mPowF, mRampOutF, kCount, state);
    vpAddScaledInPlaceF32(mSumF, mRampOutF, kCount, scaled);
    mRampInputsF = in;
    ++mFloatRamps;
  }
  stepState = double(mRampOutF[kCount - 1]) + kGuard - kGuard;
  return mRampOutF;
}

const float* BlockSmoother::RampFloatAlong(float target, double back) {
  // The state is rounded to float first, the precision RampFloatComputed starts from.
  RampAlongInto(double(float(stepState)), double(target), back, mRampOutF);
  // Not a ramp the tables give: the next one is computed.
  mRampInputsF = RampInputs{};
  ++mFloatRamps;
  stepState = double(mRampOutF[kCount - 1]) + kGuard - kGuard;
  return mRampOutF;
}

// Each stage follows the one before it, so a move also starts gently: from 0 to 1 with mA = 0.5,
// the output ends its first two blocks at 0.125 and 0.3125. The first call, or a non-finite stage,
// jumps straight to the target.
void BlockGain::Step(double target, double rate) {
  mFrom = mTo;
  if (!mStarted || !std::isfinite(mTo) || !std::isfinite(mMid) || !std::isfinite(mFirst)) {
    mStarted = true;
    mFrom = mTo = mMid = mFirst = target;
    mSettled = true;
    return;
  }
  if (rate != mRate) {
    mRate = rate;
    // At low rates 5 ms is little more than a block: the move then takes
    // the time of three blocks, or it would be a few straight lines with
    // large corners between them (two blocks: the output level's move at
    // 8 kHz read -69 dBFS above 2 kHz, against -91 held). Four (16 ms at
    // 8 kHz) made a mix or level move take three times as long there as at
    // 44.1 kHz.
    mA = std::exp(-double(kCount) / (kPoleShare * std::max(kSeconds * rate, 3.0 * double(kCount))));
  }
  // The absolute limit is for a target of 0, where the relative one shrinks to nothing.
  auto near = [target](double v) {
    return std::fabs(v - target) <= 1e-9 * std::fabs(target) || std::fabs(v - target) < 1e-12;
  };
  mFirst = target + (mFirst - target) * mA;
  mMid = mFirst + (mMid - mFirst) * mA;
  const double next = mMid + (mTo - mMid) * mA;
  // All three stages must have arrived: after a reversal the output can pass the target while the
  // earlier stages are still far off.
  if (near(mFirst) && near(mMid) && near(next)) {
    mFirst = mMid = mTo = target;
  } else {
    mTo = next;
  }
  auto bits = [](double v) { return std::bit_cast<uint64_t>(v); };
  // mFrom counts too, so the block that lands on the target still draws its last line.
  mSettled = bits(mFrom) == bits(mTo) && bits(mMid) == bits(mTo) && bits(mFirst) == bits(mTo);
}

double BlockGain::At(int32_t i) const { return biquad_glide::Along(mTo, mFrom - mTo, i, kCount); }

void BlockGain::AddScaled(const double* x, double* y, int32_t channels) const {
  if (!Moving()) {
    vpAddScaledInPlaceF64(x, y, kCount * channels, mTo);
    return;
  }
  // The sample index starts again for each channel, so all channels get the same gain at the same
  // moment.
  for (int32_t c = 0; c < channels; ++c)
    for (int32_t i = 0; i < kCount; ++i) y[c * kCount + i] += x[c * kCount + i] * At(i);
}

void BlockGain::Scale(double* x, int32_t channels) const {
  for (int32_t c = 0; c < channels; ++c)
    for (int32_t i = 0; i < kCount; ++i) x[c * kCount + i] *= At(i);
}
