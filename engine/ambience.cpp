/*
 * Runs a stereo reverb of four delay lines that feed one another, a block at a time. RunBlock adds
 * the input to the feedback the last block left in mLineIn, filters the two input lines, writes
 * all four into their rings, reads them back and leaves the next feedback in mLineIn. SetParam
 * stores size, feedback and modulation for RunBlock to take up, where a new size is handed over
 * and a new gain ramps.
 */
#include "engine/ambience.h"

#include <algorithm>
#include <cmath>

#include "engine/biquad_glide.h"
#include "engine/effect_util.h"
#include "engine/roessler.h"
#include "engine/switch_fade.h"
#include "vector/signal/arith.h"

Ambience::Ambience(EngineContext& c)
    : DSPShell(c, false),
      mLines{{CircularDelayBuffer(c), CircularDelayBuffer(c), CircularDelayBuffer(c), CircularDelayBuffer(c)}},
      mLowPass{{VpBiquad(c, false, 0, 1, 24.0f), VpBiquad(c, false, 0, 1, 24.0f)}} {
  for (CircularDelayBuffer& line : mLines) line.AllocateDelay(16384);
  // The damping is a knob: a move glides.
  for (VpBiquad& lp : mLowPass) lp.glideCutoff = true;
  Ambience::PrepareForRate();
}

void Ambience::PrepareForRate() {
  SizeForRate();
  mStep = 8.7e-05;
  ClearState();
}

// The size goes to 6 at most, and the seventh table length leaves room for the drift DeriveDelays
// adds to it.
int64_t Ambience::RingNeeded(int32_t j, double ratio) { return int64_t(kLengths[j] * 7.0 * ratio); }

bool Ambience::RingHolds(int32_t j, int64_t n) const {
  return mLines[j].Allocated() && mLines[j].Length() == NextPowerOfTwo(n);
}

void Ambience::ReserveForRate(double hostRate, ReservedBlocks& into) {
  const double ratio = EngineContext::RatioAt(EngineContext::ClampRate(hostRate));
  for (int32_t j = 0; j < kLines; ++j)
    if (!RingHolds(j, RingNeeded(j, ratio))) mLines[j].ReserveDelay(RingNeeded(j, ratio), into);
}

void Ambience::SizeForRate() {
  for (int32_t j = 0; j < kLines; ++j) {
    CircularDelayBuffer& line = mLines[j];
    const int64_t n = RingNeeded(j, ctx.RateRatio());
    if (RingHolds(j, n)) continue;
    // A new ring changes the memory, not the sound: the delay keeps the
    // glide it was given when the ring was first made.
    const double glide = line.delaySmoother.Coefficient();
    const bool held = line.Allocated();
    line.AllocateDelay(n);
    if (held) line.delaySmoother.SetCoefficient(glide);
  }
}

void Ambience::DeriveDelays() {
  double ratio = ctx.RateRatio();
  double size = mSizeTaken;
  mDelay[0] = kLengths[0] * (size + mMod[0]) * ratio;
  mDelay[1] = kLengths[1] * (size + mMod[1]) * ratio;
  mDelay[2] = kLengths[2] * size * ratio;
  mDelay[3] = kLengths[3] * size * ratio;
}

void Ambience::ClearState() {
  for (VpBiquad& lp : mLowPass) lp.ClearState();
  for (CircularDelayBuffer& line : mLines) line.Clear();
  // The lines are empty, so a waiting size is taken at once with no hand-over; this must come
  // before DeriveDelays, which reads it.
  mSizeTaken = mSize;
  for (DelayHandOver& h : mHandOvers) h.Stop();
  DeriveDelays();
  // mLineIn still holds feedback for the next block, which would otherwise sound again in the
  // cleared lines.
  for (auto& block : mLineIn) vpZeroF64(block, kBlock);
}

void Ambience::StartAt(const double*, const double*) {
  for (VpBiquad& lp : mLowPass) lp.SettleControls();
  mRiseLength = std::max(int32_t(ctx.Rate() * kInputRise), 1);
  mRiseDone = 0;
}

void Ambience::SetParam(int32_t index, double v) {
  if (!std::isfinite(v)) return;
  switch (index) {
    case 0: mSize = std::min(v, 6.0); break;
    case 1: mFeedback = -v; break;
    case 2: mModDepth = v * 0.05; break;
    case 3:
      mLowPass[0].SetParam(0, v);
      mLowPass[1].SetParam(0, v);
      break;
    default: break;
  }
}

// Must run before DeriveDelays: mDelay still holds the last block's delays, which the hand-overs
// start from. The four start and advance together, so the first one answers for all.
void Ambience::TakeSize() {
  if (mHandOvers[0].Running() || mSizeTaken == double(mSize)) return;
  for (int32_t j = 0; j < kLines; ++j) mHandOvers[j].Start(mDelay[j], ctx.Rate());
  mSizeTaken = mSize;
}

void Ambience::ReadLines(const double* (&out)[kLines]) {
  for (int32_t j = 0; j < kLines; ++j) {
    if (mHandOvers[j].Running()) {
      mHandOvers[j].Read(mLines[j], mDelay[j], mRead[j]);
      out[j] = mRead[j];
    } else {
      out[j] = mLines[j].ReadSmoothed(kBlock, mDelay[j]);
    }
    mLines[j].allpassState = fx::FlushTiny(mLines[j].allpassState);
  }
}

void Ambience::RunBlock() {
  TakeSize();
  // One step covers the whole block, and the inverse ratio keeps the drift's speed in seconds the
  // same at every rate.
  roessler::EulerStep(mX, mY, mZ, double(kBlock) * mStep * ctx.InverseRateRatio());
  double depthNow = mModDepth;
  mMod[0] = mX * roessler::kScaleX * depthNow;
  mMod[1] = mY * roessler::kScaleY * depthNow;
  DeriveDelays();

  const double* in2 = input2 ? input2 : ctx.Zero();
  if (mRiseDone < mRiseLength) {
    // The hand-over's curve, which starts and ends level.
    double w[kBlock];
    SwitchFade::Weights(SwitchFade::Curve::In, mRiseDone, mRiseLength, w);
    for (int32_t k = 0; k < kBlock; ++k) mLineIn[0][k] += input1[k] * w[k], mLineIn[1][k] += in2[k] * w[k];
    mRiseDone = std::min(mRiseDone + kBlock, mRiseLength);
  } else {
    vpAddInPlaceF64(input1, mLineIn[0], kBlock);
    vpAddInPlaceF64(in2, mLineIn[1], kBlock);
  }
  fx::RunInner(mLowPass[0], mLineIn[0], mLineIn[0]);
  fx::RunInner(mLowPass[1], mLineIn[1], mLineIn[1]);

  const double* out[kLines];
  for (int32_t j = 0; j < kLines; ++j) mLines[j].WriteBlock(mLineIn[j], kBlock);
  ReadLines(out);
  // Each line is fed its own output less half the sum of all four, which keeps the energy: outputs
  // 1, 0, 0, 0 feed back as 0.5, -0.5, -0.5, -0.5, whose squares again add to 1. The decay is thus
  // left to the gain and the low-passes.
  for (int32_t i = 0; i < kBlock; ++i) mSum[i] = (out[0][i] + out[1][i] + out[2][i] + out[3][i]) * -0.5;
  const double gFrom = mFeedbackUsed;
  const bool gliding = mFeedbackGlide.Gliding();
  mFeedbackUsed = mFeedbackGlide.Follow(mFeedback, ctx.Rate());
  const double g = mFeedbackUsed, back = gFrom - g;
  if (gliding && !(back == 0.0)) {
    for (int32_t j = 0; j < kLines; ++j) {
      for (int32_t i = 0; i < kBlock; ++i)
        mLineIn[j][i] = fx::FlushTiny((out[j][i] + mSum[i]) * biquad_glide::Along(g, back, i, kBlock));
    }
  } else {
    for (int32_t j = 0; j < kLines; ++j) {
      for (int32_t i = 0; i < kBlock; ++i) mLineIn[j][i] = fx::FlushTiny((out[j][i] + mSum[i]) * g);
    }
  }
  double* out1 = fx::OutputBlock(*this);
  // With no second output the channel is written over its own input, so this has to come after the
  // inputs are used.
  double* out2 = output2 ? output2 : const_cast<double*>(input2);
  vpMulConstF64(out[0], out1, kBlock, 2.0);
  if (out2) vpMulConstF64(out[1], out2, kBlock, 2.0);
  // What the lines take next holds everything the network circulates: a
  // non-finite value there (from its input or an overflow) would stay for
  // good, so the network starts again from silence.
  bool finite = true;
  for (const auto& block : mLineIn) finite = finite && fx::AllFinite(block, kBlock);
  if (!finite) ClearState();
}

void Ambience::FollowRate() {
  DSPShell::FollowRate();
  for (VpBiquad& f : mLowPass) f.FollowRate();
}
