#include "engine/dynamics.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "shared/decibels.h"
#include "engine/biquad_glide.h"
#include "engine/effect_util.h"
#include "vector/frame/vp.h"
#include "vector/signal/arith.h"

namespace {
constexpr double kLnToDb = 8.685889638065037;
}  // namespace

Dynamics::Dynamics(EngineContext& c, bool inverted)
    : DSPShell(c, inverted), sideLowpass(c, false, 0, 2, 0.0f), sideHighpass(c, false, 3, 2, 0.0f) {}

double Dynamics::RateFor(double ms, double rate) {
  double x = rate * ms * 0.001;
  return x < 1.0 ? 1.0 : 1.0 / x;
}

void Dynamics::UpdateRates() {
  double rate = ctx.Rate();
  attackRate = RateFor(mAttackTime, rate);
  releaseRate = RateFor(mReleaseTime, rate);
  attackFactor = std::pow(1.0 / std::exp(-kTwoPi * attackRate), 32.0);
  releaseFactor = std::pow(std::exp(-kTwoPi * releaseRate), 32.0);
  // The level detector's one-pole step per block is the 44.1 kHz design's;
  // at other rates, where a second holds more blocks, it keeps its time.
  const double k = 44100.0 / rate;
  mDetectKeep = std::pow(0.985, k);
  mDetectTake = k == 1.0 ? 0.015 : 1.0 - mDetectKeep;
}

void Dynamics::SetAttackTime(double ms) {
  if (!std::isfinite(ms)) return;
  mAttackTime = std::max(ms, 0.0);
  mTimesChanged.store(1, std::memory_order_relaxed);
}

void Dynamics::SetReleaseTime(double ms) {
  if (!std::isfinite(ms)) return;
  mReleaseTime = std::max(ms, 0.0);
  mTimesChanged.store(1, std::memory_order_relaxed);
}

void Dynamics::ClearState() {
  UpdateRates();
  sideLowpass.ClearState();
  sideHighpass.ClearState();
  power = 0.0;
}

void Dynamics::DetectLevel(const double* d) {
  double u = 0.0;
  vpSquareF64(d, scratch, kBlock);
  vpMeanF64(scratch, kBlock, &u);
  power = mDetectKeep * power + mDetectTake * u + 1e-9;
  // A non-finite input would leave the detector non-finite for good (and
  // the gain it sets with it): it starts again from silence.
  if (!(power - power == 0.0)) power = 1e-9;
  level = std::sqrt(power - 1e-9);
}

Envelope::Envelope(EngineContext& c) : Dynamics(c, false), outputSmoother(c.Rate()) {
  outputSmoother.SetTimeSeconds(0.001, c.Rate());
  mAttackTime = 20.0;
  mReleaseTime = 200.0;
  Envelope::ClearState();
}

void Envelope::ClearState() {
  ClearShellState();
  UpdateRates();
  sideLowpass.ClearState();
  sideHighpass.ClearState();
  power = 0.0;
  followerEnvelope = 0.0;
  level = 0.0;
  vpZeroF64(outputBlock, kBlock);
}

void Envelope::RunBlock() {
  TakeTimeChanges();
  if (!sideLowpass.bypass) {
    sideLowpass.SetChannels(input1, sideBlock, ctx.Zero(), ctx.Discard());
    sideLowpass.RunBlock();
  } else {
    vpCopyF64(input1, sideBlock, kBlock);
  }
  if (!sideHighpass.bypass) {
    sideHighpass.SetChannels(sideBlock, sideBlock, ctx.Zero(), ctx.Discard());
    sideHighpass.RunBlock();
  }
  vpMulConstInPlaceF64(sideBlock, kBlock, inputGain);
  DetectLevel(sideBlock);
  value = 0.0;
  if (follower) {
    if (level >= followerEnvelope) {
      followerEnvelope = std::min(followerEnvelope * attackFactor, level);
    } else {
      followerEnvelope *= releaseFactor;
    }
    followerEnvelope = std::max(followerEnvelope, kFloor);
    value = (followerEnvelope - kFloor) * 0.998132557 * 1.43;
    if (!linear) value = value / (0.03 + value) * 1.01;
    vpCopyF64(outputSmoother.Ramp(value), outputBlock, kBlock);
  } else {
    double l = level, t = gateThreshold;
    double n = kBlock;
    for (;;) {
      if (gateState == 3 && l < t) {
        value = 0.0;
        break;
      }
      if (gateState == 0 || gateState == 3) {
        gateState = 0;
        phase += n * attackRate;
        value = phase;
        if (phase < 1.0) break;
        gateState = 1;
        phase = 0.0;
      }
      if (gateState == 1) {
        if (l >= t) phase = 0.0;
        phase += n * holdRate;
        value = 1.0;
        if (phase < 1.0) break;
        gateState = 2;
        phase = 0.0;
      }
      if (gateState == 2) {
        value = 1.0 - phase;
        phase += n * releaseRate;
        if (phase >= 1.0) {
          gateState = 3;
          phase = 0.0;
        }
        if (l >= t) {
          gateState = 0;
          phase = value;
        }
        break;
      }
      value = 0.0;
      break;
    }
    vpFillF64(outputBlock, kBlock, value);
  }
  double d = depthValue;
  vpMulConstInPlaceF64(outputBlock, kBlock, d);
  scaledValue = value * d;
}

Compressor::Compressor(EngineContext& c, bool inverted) : Dynamics(c, inverted), mLookAhead(c) {
  mAttackTime = 10.0;
  mReleaseTime = 400.0;
  UpdateRates();
  smootherB.SetTimeMs(32.0, c.Rate());
  // Samples, not time: the corners come once per block at every rate.
  mGainCorners.SetCoefficient(std::exp(-1.0 / double(kBlock)));
  threshold = 1.0;
  // One allocation, for the final length (as the comb's line).
  mLookAheadLength = int32_t(c.SamplesPerMs() * 10.0);
  mLookAhead.AllocateDelay(mLookAheadLength);
}

void Compressor::SetParam(int32_t index, double v) {
  if (!std::isfinite(v)) return;
  switch (index) {
    case 0: threshold = std::max(v, 1e-9); break;
    case 1: ratio = std::clamp(v, 1.0, 1e6); break;
    case 2: SetAttackTime(2.0 * v); break;
    case 3: SetReleaseTime(2.0 * v); break;
    case 4: makeUp = v; break;
    default: break;
  }
}

void Compressor::RunBlock() {
  // A time set anew may move the envelope at once (a shortened attack lifts
  // it to the level in one block): the gain's lines then turn at a block's
  // start as sharply as at a moved setting, and round their corners too.
  const bool timesMoved = mTimesChanged.load(std::memory_order_relaxed) != 0;
  TakeTimeChanges();
  double m = makeUp;
  if (IsModulated(4)) m = std::clamp(m + ModTerm(4), 0.0, 1.0);
  // A moved make-up, ratio or threshold reaches the gain's smoother through
  // the per-block gain move, so the gain does not start its move with a
  // corner (a bend in a gain of up to +24 dB is heard as a click).
  MoveSettings(m, false);
  double makeUpGain = std::exp(24.0 * mMakeUpMove.To() * kDbToLn);
  mLookAhead.WriteBlock(input1, kBlock);
  DetectLevel(input1);
  double over = Over();
  if (over >= envelope) {
    envelope = std::min(envelope * attackFactor, over);
  } else {
    envelope *= releaseFactor;
  }
  envelope = std::max(envelope, Envelope::kFloor);
  double g = smootherB.Step(Gain(makeUpGain));
  const double* delayed = mLookAhead.FetchBlock(kBlock, mLookAheadLength);
  if ((Moving() || timesMoved) && mGainBefore >= 0.0 && !mRoundingCorners) {
    mRoundingCorners = true;
    mGainCorners.rampState = mGainBefore;
  }
  if (mRoundingCorners) {
    const double* r = mGainCorners.RampAlong(g, mGainBefore - g);
    vpMulF64(delayed, r, output1, kBlock);
    // Landed (within a part in 1e9 of the line's end): the lines again,
    // and with a settled gain the single vector call.
    if (!Moving() && std::fabs(r[kBlock - 1] - g) <= 1e-9 * g) mRoundingCorners = false;
  } else if (mGainBefore >= 0.0 && mGainBefore != g) {
    // A gain that moved goes across the block in a straight line from the
    // last block's (the first block's holds).
    const double back = mGainBefore - g;
    for (int32_t i = 0; i < kBlock; ++i) output1[i] = delayed[i] * biquad_glide::Along(g, back, i, kBlock);
  } else {
    vpMulConstF64(delayed, output1, kBlock, g);
  }
  mGainBefore = g;
}

void Compressor::MoveSettings(double m, bool restart) {
  restart = restart || !mMovesStarted;
  mMovesStarted = true;
  if (restart) {
    mMakeUpMove.Restart();
    mRatioMove.Restart();
    mThresholdMove.Restart();
  }
  // A settled move whose target stands would take a step to where it is:
  // it is left as it is (and the threshold's logarithm is not taken).
  const double rate = ctx.Rate();
  if (restart || mMakeUpMove.Moving() || m != mMakeUpMove.To()) mMakeUpMove.Next(m, rate);
  const double r = ratio;
  if (restart || mRatioMove.Moving() || r != mRatioMove.To()) mRatioMove.Next(r, rate);
  const double t = threshold;
  if (restart || mThresholdMove.Moving() || t != mThresholdAsked) {
    mThresholdAsked = t;
    mThresholdMove.Next(std::log(t), rate);
    mThresholdNow = mThresholdMove.Moving() ? std::exp(mThresholdMove.To()) : t;
  }
}

double Compressor::Over() const { return std::max(0.0, kLnToDb * std::log(std::fabs(level / Threshold()))); }

double Compressor::Gain(double makeUpGain) const {
  double e = (envelope - Envelope::kFloor) * 0.998132557;
  double r = Ratio();
  double reduction = e * (r - 1.0) / r;
  return std::exp(-reduction * kDbToLn) * makeUpGain;
}

void Dynamics::FollowRate() {
  DSPShell::FollowRate();
  sideLowpass.FollowRate();
  sideHighpass.FollowRate();
}

void Envelope::FollowRate() {
  Dynamics::FollowRate();
  outputSmoother.FollowRate(ctx.Rate());
}

void Compressor::Idle(const double* in, double*) { mLookAhead.WriteBlock(in, kBlock); }

void Compressor::StartAt(const double* in, const double*) {
  TakeTimeChanges();
  double m = makeUp;
  if (IsModulated(4)) m = std::clamp(m + ModTerm(4), 0.0, 1.0);
  MoveSettings(m, true);
  // The detector as a steady signal would leave it: its power that of the
  // look-ahead line (the input it took while off) and this block, the
  // reduction that power calls for in full. Started from silence instead,
  // the make-up gain sounded unreduced until the attack caught up.
  double sum = 0.0;
  int64_t count = 0;
  for (int32_t back = 0; back < mLookAheadLength; back += CircularDelayBuffer::kGather) {
    const int32_t n = std::min(CircularDelayBuffer::kGather, mLookAheadLength - back);
    const double* y = mLookAhead.FetchBlock(n, double(back));
    for (int32_t i = 0; i < n; ++i) sum += y[i] * y[i];
    count += n;
  }
  for (int32_t i = 0; i < kBlock; ++i) sum += in[i] * in[i];
  count += kBlock;
  const double u = sum / double(count);
  if (std::isfinite(u)) {
    power = u + 1e-9;
    level = std::sqrt(u);
    envelope = std::max(Over(), Envelope::kFloor);
  }
  smootherB.stepState = Gain(std::exp(24.0 * m * kDbToLn)) + BlockSmoother::kGuard;
  mRoundingCorners = false;
}
