#include "engine/master_limiter.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "engine/biquad_glide.h"
#include "engine/effect_util.h"
#include "engine/switch_fade.h"
#include "shared/decibels.h"
#include "vector/frame/vp.h"
#include "vector/math/vm_recip.h"
#include "vector/signal/arith.h"
#include "vector/signal/thresholds.h"

namespace {
// The slow stage's divisor never falls below this: S - RMS + 1 reaches 0
// on negative DC.
constexpr double kMinSlowDivisor = 0.05;

// max(|s|, 1) in place.
void MagnitudeAtLeastOne(double* s, int32_t n) {
  vpAbsInPlaceF64(s, n);
  vpClipBelowInPlaceF64(s, n, 1.0);
}

// A follower's block from and back into its state and previous input.
// `beside(i)` runs in the same loop: independent work whose own chain from
// sample to sample then overlaps the follower's.
template <class Beside>
void FollowBlock(double& state, double& previousInput, double* s, int32_t n, double pre, double attack,
                 double release, Beside beside) {
  double st = state, prev = previousInput;
  // A coefficient of 0 times a finite difference is a zero, its sign the
  // difference's and the coefficient's: the state then jumps to xp plus
  // that zero whatever the state was. Taken as a branch the processor
  // predicts, the jump does not wait for the state of the sample before.
  const bool jumpUp = attack == 0.0, jumpDown = release == 0.0;
  const double zeroUp = -0.0 * attack, zeroDown = 0.0 * release;
  for (int32_t i = 0; i < n; ++i) {
    beside(i);
    double x = s[i];
    if (!(std::fabs(x) > 1e-15)) continue;
    double xp = x >= prev ? x : x + (prev - x) * pre;
    prev = xp;
    double d = st - xp;
    if (jumpUp && d < 0.0 && std::isfinite(d)) {
      st = xp + zeroUp;
    } else if (jumpDown && d >= 0.0 && std::isfinite(d)) {
      st = xp + zeroDown;
    } else {
      // Both products, then the one the comparison picks: the comparison
      // runs beside the products instead of ahead of the one multiply.
      double up = d * attack, down = d * release;
      st = xp + (st < xp ? up : down);
    }
    s[i] = st;
  }
  state = st;
  previousInput = prev;
}
}  // namespace

void MasterLimitFollower::Follow(double* s, int32_t n, double pre, double attack, double release) {
  FollowBlock(state, previousInput, s, n, pre, attack, release, [](int32_t) {});
}

MasterLimiter::MasterLimiter(EngineContext& c)
    : Dynamics(c, false),
      mF1(c), mF2(c), mF3(c), mF4(c), mF5(c),
      mLeftLine(c), mRightLine(c), mDetectorLine(c) {
  mLeftLine.AllocateDelay(16384);
  mRightLine.AllocateDelay(16384);
  mDetectorLine.AllocateDelay(16384);
  // Room for the look-ahead at the largest rate and the block read behind it.
  mLeftLine.AllocateDelay(EngineContext::kMaxLatencyMs + kBlock);
  mRightLine.AllocateDelay(EngineContext::kMaxLatencyMs + kBlock);
  MasterLimiter::ClearState();
}

void MasterLimiter::ClearState() {
  mMeanSquare = 1.0;
  mRmsCoefficient = 1.0 - std::exp(-1.0 / (0.5 * ctx.Rate()));
  mLeftLine.Clear();
  mRightLine.Clear();
  modeSwitchPending = false;
  // A cleared limiter starts at the gain asked for.
  mGainGlide.Reset();
  const double rate = ctx.Rate();
  fadeInStep = fadeInTime == 0.0 ? 1.0 : 32.0 / (fadeInTime * rate * 0.001);
  fadeOutStep = fadeOutTime == 0.0 ? 1.0 : 32.0 / (fadeOutTime * rate * 0.001);
  for (MasterLimitFollower* f : {&mF1, &mF2, &mF3, &mF4, &mF5}) f->ClearState();
}

void MasterLimiter::StartFromOff() {
  playedOff = false;
  mHandingOut = false;
  ClearState();
  for (double* d : mHandDry) vpZeroF64(d, EngineContext::kMaxLatencyMs + kBlock);
  mHandLength = std::max(int32_t(ctx.Rate() * SwitchFade::kSeconds), 1);
  mHandDone = -std::clamp(ctx.LatencyMs(), 0, EngineContext::kMaxLatencyMs);
}

void MasterLimiter::StartToOff() {
  mHandingOut = true;
  mHandLength = std::max(int32_t(ctx.Rate() * SwitchFade::kSeconds), 1);
  mHandDone = 0;
}

void MasterLimiter::HandOver() {
  const int32_t n = std::clamp(ctx.LatencyMs(), 0, EngineContext::kMaxLatencyMs);
  const double* in[2] = {input1, input2};
  double* out[2] = {output1, output2};
  const bool handing = mHandDone < mHandLength;
  // The limiter's share of the output; to OFF it falls from 1 to 0.
  double w[kBlock];
  if (handing) {
    SwitchFade::Weights(mHandingOut ? SwitchFade::Curve::OutComplement : SwitchFade::Curve::In, mHandDone,
                        mHandLength, w);
  }
  for (int32_t c = 0; c < 2; ++c) {
    // The input delayed as the master chain delays it without the limiter.
    double* d = mHandDry[c];
    if (n > 0) std::memmove(d, d + kBlock, sizeof(double) * size_t(n));
    std::memcpy(d + n, in[c], sizeof(double) * kBlock);
    if (handing) SwitchFade::Mix(d, w, out[c]);
  }
  if (handing) mHandDone = std::min(mHandDone + kBlock, mHandLength);
}

void MasterLimiter::ClearNonFiniteState() {
  if (!std::isfinite(mMeanSquare)) mMeanSquare = 1.0;
  for (MasterLimitFollower* f : {&mF1, &mF2, &mF3, &mF4, &mF5})
    if (!std::isfinite(f->state) || !std::isfinite(f->previousInput)) f->ClearState();
}

void MasterLimiter::SetGainDb(double db) {
  if (std::isfinite(db)) mGainDb = std::clamp(db, -96.0, 48.0);
}

void MasterLimiter::RecomputeGain() {
  const double db = mGainDb;
  const bool moved = mGainGlide.Moved(db);
  mFromGain = mInputGain;
  if (!mGainGlide.Glides(moved, true)) {
    mGainGlide.Jump(db);
    mInputGain = mFromGain = DbToGain(db);
    return;
  }
  const double at = mGainGlide.Toward(db, ctx.Rate());
  // Arrived, the gain is the one a setting left alone has.
  mInputGain = DbToGain(at);
}

void MasterLimiter::ApplyFade() {
  if (fadingOut) {
    fade -= fadeOutStep;
    fadingOut = fade > 0.0;
    if (fade <= 0.0) {
      modeSwitchPending = true;
      fadingIn = true;
    }
  } else if (fadingIn) {
    fade += fadeInStep;
    fadingIn = fade < 1.0;
  } else {
    return;
  }
  double g = fade * fade;
  vpMulConstInPlaceF64(output1, kBlock, g);
  vpMulConstInPlaceF64(output2, kBlock, g);
}

void MasterLimiter::RunBlock() {
  RecomputeGain();
  const EngineContext::LimiterCoefficients& c = ctx.LimiterC();
  if (modeSwitchPending) {
    mMode = std::clamp(ctx.limiterMode.load(), 0, 3);
    ctx.limiterDrive = mMode == 1 ? 5.0 : 1.5;
    ctx.limiterStageFactor = 0.1 * ctx.limiterDrive + 0.9;
    modeSwitchPending = false;
    // The block of the switch is silent.
    vpZeroF64(output1, kBlock);
    vpZeroF64(output2, kBlock);
    ApplyFade();
    HandOver();
    return;
  }
  double* s = scratch;
  if (mFromGain == mInputGain) {
    vpMulConstF64(input1, mLeft, kBlock, mInputGain);
    vpMulConstF64(input2, mRight, kBlock, mInputGain);
  } else {
    vpCopyF64(input1, mLeft, kBlock);
    vpCopyF64(input2, mRight, kBlock);
    biquad_glide::RampGain(mLeft, kBlock, mFromGain, mInputGain);
    biquad_glide::RampGain(mRight, kBlock, mFromGain, mInputGain);
  }
  // A non-finite input sample (from a runaway before the limiter) is
  // limited to silence: in the followers and the look-ahead it stayed.
  if (!fx::AllFinite(mLeft, kBlock) || !fx::AllFinite(mRight, kBlock)) {
    fx::ZeroNonFinite(mLeft, kBlock);
    fx::ZeroNonFinite(mRight, kBlock);
  }
  if (mMode == 1) {
    vpAddF64(mLeft, mRight, mDetector, kBlock);
  } else {
    double pl = 0.0, pr = 0.0;
    vpPeakAbsF64(mLeft, kBlock, &pl);
    vpPeakAbsF64(mRight, kBlock, &pr);
    vpMulConstF64(pr > pl ? mRight : mLeft, mDetector, kBlock, 1.09);
  }
  if (mMode == 1 || mMode == 2) {
    double drive = ctx.limiterDrive, stage = ctx.limiterStageFactor;
    vpCopyF64(mDetector, s, kBlock);
    // The RMS is that of the detector itself, not of the peak follower: a
    // sine's peak x 0.708 (mode 1) is then its RMS, and the divisor below
    // stays near 1 however loud a steady tone is. Taken from the follower's
    // output (whose RMS equals its peak) the divisor would fall towards 0 as
    // the level rose, turning loud input down to almost nothing. Its mean
    // runs beside the first follower.
    double ms = mMeanSquare;
    const double* det = mDetector;
    double* rms = mRms;
    const double rc = mRmsCoefficient;
    FollowBlock(mF1.state, mF1.previousInput, s, kBlock, c.c10ms, 0.0, c.c1s, [&](int32_t i) {
      ms = ms + (det[i] * det[i] - ms) * rc;
      rms[i] = ms;
    });
    mMeanSquare = ms;
    vpSqrtInPlaceF64(mRms, kBlock);
    if (mMode == 1) vpMulConstInPlaceF64(s, kBlock, 0.708);
    vpSubInPlaceF64(mRms, s, kBlock);
    vpAddConstInPlaceF64(s, kBlock, 1.0);
    vpClipBelowInPlaceF64(s, kBlock, kMinSlowDivisor);
    vpRecipHighF64(s, mRecip, kBlock);
    vpMulF64(mRecip, mDetector, s, kBlock);
    vpMulConstInPlaceF64(s, kBlock, drive);
    MagnitudeAtLeastOne(s, kBlock);
    mF2.Follow(s, kBlock, c.c10ms, c.c100ms, mMode == 1 ? c.c1s : c.c2s);
    vpFillF64(mG1, kBlock, stage);
    vpDivInPlaceF64(s, mG1, kBlock);
    vpMulInPlaceF64(mG1, mDetector, kBlock);
    vpMulF64(mRecip, mDetector, s, kBlock);
    MagnitudeAtLeastOne(s, kBlock);
    mF3.Follow(s, kBlock, c.c10ms, c.c20ms, c.c100ms);
    vpRecipHighF64(s, mG2, kBlock);
    vpMulInPlaceF64(mG2, mDetector, kBlock);
    vpCopyF64(mG2, mG3, kBlock);
    vpMulInPlaceF64(mG3, mDetector, kBlock);
    vpMulInPlaceF64(mG3, mG1, kBlock);
    vpMulInPlaceF64(mG2, mG1, kBlock);
    vpMulInPlaceF64(mG1, mLeft, kBlock);
    vpMulInPlaceF64(mG1, mRight, kBlock);
  }
  mLeftLine.WriteBlock(mLeft, kBlock);
  mRightLine.WriteBlock(mRight, kBlock);
  mDetectorLine.WriteBlock(mDetector, kBlock);
  int32_t n = ctx.LatencyMs();
  vpAbsF64(mDetector, s, kBlock);
  vpClipBelowInPlaceF64(s, kBlock, 1.0);
  mF4.Follow(s, kBlock, c.c3ms, c.c0_5ms, 0.0);
  vpRecipHighF64(s, mG1, kBlock);
  if (mMode != 1) {
    vpMulF64(mG1, mDetectorLine.FetchBlock(kBlock, n), s, kBlock);
    MagnitudeAtLeastOne(s, kBlock);
    mF5.Follow(s, kBlock, c.c3ms, 0.0, 0.0);
    vpDivInPlaceF64(s, mG1, kBlock);
  }
  vpMulF64(mG1, mLeftLine.FetchBlock(kBlock, n), output1, kBlock);
  vpMulF64(mG1, mRightLine.FetchBlock(kBlock, n), output2, kBlock);
  ClearNonFiniteState();
  ApplyFade();
  HandOver();
}
