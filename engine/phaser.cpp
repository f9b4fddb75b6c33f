#include "engine/phaser.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "engine/biquad_glide.h"
#include "engine/effect_util.h"
#include "vector/signal/arith.h"

namespace {

constexpr double kFrequencyFactor[8] = {0.0094802, 0.034095, 0.01834, 0.1194, 0.038, 0.18, 0.07, 0.21};
constexpr double kWidth[8] = {0.971927, 0.51927, 0.45452, 0.40452, 0.4, 0.4, 0.3, 0.25};

// Where a moved section's width passes `knee` it bends smoothly (its
// slope continuous) towards `stop`, which it never reaches.
double Bent(double x, double knee, double stop) {
  if (x <= knee) return x;
  return knee + (stop - knee) * std::tanh((x - knee) / (stop - knee));
}

// A second-order allpass section (a2 + a1 z^-1 + z^-2) / (1 + a1 z^-1 +
// a2 z^-2) turns its phase by half a turn at cos w0 = -a1 / (1 + a2) and
// over a width b with a2 = (1 - tan(b / 2)) / (1 + tan(b / 2)). Both are
// scaled by `tuning` (the ratio of the design's rate to the running one):
// the section then does at this rate what it did at the design's. Whether
// the section's centre lies at or above the rate's Nyquist frequency.
bool MoveSection(double& a1, double& a2, double tuning) {
  // Below 44.1 kHz a section may not fit under the rate's Nyquist
  // frequency: its centre stops there. The width bends in above 0.7 pi
  // and stops short of pi: the pole nearest z = -1 lies about (1 + a2)
  // (1 + cos w0) / (1 - a2) inside the circle, and as the width nears pi
  // (a2 nears -1) it closes in on the circle at every centre, where a
  // move rang on for long. Up to 32 kHz every section fits below the
  // knee and keeps its hertz.
  const double centre = std::acos(std::clamp(-a1 / (1.0 + a2), -1.0, 1.0)) * tuning;
  const double width = Bent(2.0 * std::atan((1.0 - a2) / (1.0 + a2)) * tuning, 0.7 * M_PI, 0.85 * M_PI);
  const double t = std::tan(0.5 * width);
  a2 = (1.0 - t) / (1.0 + t);
  a1 = -(1.0 + a2) * std::cos(std::min(centre, M_PI));
  return centre >= M_PI;
}

}  // namespace

PhaserC::PhaserC(EngineContext& c, bool inverted)
    : DSPShell(c, inverted), mSweepSmoother(c.Rate()), mHistory(c) {
  // The switch on's warm-up: about fifty times the ringing time of the
  // narrowest section (the lowest, at the lowest sweep), at every rate. A
  // new stage count's chain warms over longer (BeginStages): it takes over
  // while the feedback rings.
  mHistory.Allocate(0.05, kChainWarmUpSeconds);
  mRedesign = true;
  mSweepSmoother.SetTimeMs(10.0, c.Rate());
  PhaserC::PrepareForRate();
}

void PhaserC::PrepareForRate() {
  for (Chain& c : mChains) c = Chain{};
  for (int32_t j = 0; j < kMaxStages; ++j) mA2[j] = mA1[j] = 0.0, mFirstOrder[j] = false;
  mSweepBase = 0.6;
  mRanBefore = false;
  mTaking = 0;
  mWarming = 0;
  idled = false;
}

void PhaserC::ClearState() {
  DSPShell::ClearState();
  // A clear (a host's reset, a rate change) drops the chains' memory and
  // all a hand-over or its catch-up held: the phaser then plays as one just
  // built with its settings would, bit for bit. Kept on, the chains played
  // on, fed back, what came before the reset. The input kept while switched
  // off stays: a switch on clears the block before its start runs over it.
  for (Chain& c : mChains) c = Chain{};
  mLive = 0;
  mTaking = 0;
  mWarming = 0;
  mWarmAsked = 0;
  for (int32_t j = 0; j < kMaxStages; ++j) mA2[j] = mA1[j] = mA2From[j] = mA1From[j] = 0.0, mFirstOrder[j] = false;
  mDesigned = 0;
  mRedesign = true;
  mSmoothedSweep = mSweepDesigned = 0.0;
  mSweepTarget = 0.6;
  mSweepSmoother.stepState = 0.0;
  mMixGlide = CutoffGlide();
  mFeedbackPath = ControlGlide();
  mSweepGlide = CutoffGlide();
  for (phaser_glides::DepthGlide& d : mDepths) d = phaser_glides::DepthGlide();
  mWetFrom = mDryFrom = 0.0;
  mRanBefore = false;
  mReplaying = false;
  vpZeroF64(mLeavingWet, kBlock);
  if (idled) {
    mHistory.DropCatchUp();
  } else {
    mHistory.Clear();
  }
}

void PhaserC::Chain::Rest(double x) {
  for (int32_t j = 0; j < kMaxStages; ++j) x1[j] = y1[j] = x2[j] = y2[j] = x;
  feedback = 0.0;
}

void PhaserC::SetFrequency(double value) { mSweepBase = (value * value + 0.1) * 6.0; }

double PhaserC::SweepTarget(double u) const { return std::max(u * 6.0 + mSweepBase + offset, 0.6); }

void PhaserC::StartAt(const double* in, const double*) {
  for (int32_t k : {0, 1, 3}) mDepths[k].Jump(depth[k]);
  const double u = GlidedModTerm(0) + GlidedModTerm(3) * polarity;
  mSweepSmoother.stepState = SweepTarget(u) + BlockSmoother::kGuard;
  mRedesign = true;
  const bool warm = idled && mHistory.Held() > 0;
  // A count taken and not yet started is taken at once: the block starts
  // afresh.
  mTaking = 0;
  mWarming = 0;
  Chain& live = mChains[mLive];
  live.stages = mStageCount;
  live.Rest(warm ? mHistory.First() : in[0]);
  // Started, it stands at its settings: nothing to move from.
  mRanBefore = false;
  mMixGlide.Reset();
  mSweepGlide.Reset();
  if (warm) {
    mReplaying = true;
    WarmFrom(mHistory);
    mReplaying = false;
  }
}

void PhaserC::SetParam(int32_t index, double v) {
  if (!std::isfinite(v)) return;
  switch (index) {
    case 0: SetFrequency(v); break;
    case 1:
      mMix = v;
      fx::MarkChanged(*this);
      break;
    case 2:
      mStageCount = fx::TruncClamped(v, 1, kMaxStages);
      fx::MarkChanged(*this);
      break;
    case 3: offset = v * polarity * 6.0; break;
    // A negative amount (a tap sequence can reach one) has no root.
    case 4: mFeedbackAmount = std::sqrt(std::max(v, 0.0)) * 0.95; break;
    default: break;
  }
}

template <bool kRamp>
void PhaserC::RunSections(Chain& c, const double* in, double fbAmount, const double* fbPath, double* wet) {
  const int32_t n = c.stages;
  double a1Back[kMaxStages], a2Back[kMaxStages];
  if constexpr (kRamp) {
    for (int32_t j = 0; j < n; ++j) a1Back[j] = mA1From[j] - mA1[j], a2Back[j] = mA2From[j] - mA2[j];
  }
  double fbSample = c.feedback;
  for (int32_t k = 0; k < kBlock; ++k) {
    double v = in[k] + fbSample;
    for (int32_t j = 0; j < n; ++j) {
      double a1 = mA1[j], a2 = mA2[j];
      if constexpr (kRamp) {
        a1 = biquad_glide::Along(a1, a1Back[j], k, kBlock);
        a2 = biquad_glide::Along(a2, a2Back[j], k, kBlock);
      }
      const double y = mFirstOrder[j] ? a2 * v + c.x1[j] - a2 * c.y1[j]
                                      : a2 * v + a1 * c.x1[j] + c.x2[j] - a1 * c.y1[j] - a2 * c.y2[j];
      c.x2[j] = c.x1[j];
      c.x1[j] = v;
      c.y2[j] = c.y1[j];
      c.y1[j] = y;
      v = y;
    }
    wet[k] = v;
    if constexpr (kRamp) {
      fbSample = v * (fbPath ? fbPath[k] : fbAmount);
    } else {
      fbSample = v * fbAmount;
    }
  }
  c.feedback = fx::FlushTiny(fbSample);
  for (double* state : {c.x1, c.x2, c.y1, c.y2}) fx::FlushTiny(state, n);
}

void PhaserC::WarmStages(int32_t stages, double fbAmount, int32_t most) {
  Chain& next = mChains[mLive ^ 1];
  if (mWarming != stages || !mHistory.CatchingUp()) {
    mWarming = stages;
    next.stages = stages;
    mHistory.CatchUpFrom(kChainWarmUpSeconds);
    next.Rest(mHistory.CatchingUp() ? mHistory.CatchUpFirst() : input1[0]);
  }
  // Its output is thrown away.
  alignas(64) double aside[kBlock];
  mHistory.CatchUp([&](const double* block) { RunSections<false>(next, block, fbAmount, nullptr, aside); }, most);
}

void PhaserC::BeginStages(int32_t stages, double fbAmount) {
  // Not warmed beside (taken without a warm-up asked), it warms over all
  // the input kept, the blocks before this one, at once.
  if (!(mWarming == stages && mHistory.CaughtUp())) WarmStages(stages, fbAmount, std::numeric_limits<int32_t>::max());
  mWarming = 0;
  mHistory.DropCatchUp();
  mLive ^= 1;
}

void PhaserC::RunBlock() {
  // The input kept for a start over it: since the last start or switch
  // off, as far back as the history holds. The block's own input joins it
  // at the block's end.
  const bool wasIdle = idled;
  idled = false;
  const int32_t warmCount = mReplaying ? 0 : mWarmAsked;
  const bool warm = warmCount != 0;
  mWarmAsked = 0;
  if (fx::TakeChanged(*this)) mRedesign = true;
  const double rate = ctx.Rate();
  const double pace = phaser_glides::PaceRate(rate);
  for (int32_t k : {0, 1, 3}) mDepths[k].Next(depth[k], rate);
  double wetHalf = mMixGlide.Follow(mMix, pace) * 0.5, dry = 1.0 - wetHalf;
  const double m = wetHalf + GlidedModTerm(1);
  const double u = GlidedModTerm(0) + GlidedModTerm(3) * polarity;
  const double knob = mSweepGlide.Follow(mSweepBase + offset, pace);
  mSweepTarget = mSweepGlide.Gliding() ? std::max(u * 6.0 + knob, 0.6) : SweepTarget(u);
  double s = mSweepSmoother.Step(mSweepTarget);
  mSmoothedSweep = s;
  if (!(s == mSweepDesigned)) mRedesign = true;
  mSweepDesigned = s;
  // A new count is taken at once before the block has played (and while
  // it replays what it kept) or where no cross-fader holds it; one taken
  // for a hand-over starts beside the chain that plays, warmed beside it
  // before.
  const int32_t asked = mStageCount;
  const bool handing = leaving1 != nullptr;
  if (mTaking == 0 && !handing && !warm && asked != mChains[mLive].stages &&
      (!mRanBefore || mReplaying || !FormHeld()))
    mChains[mLive].stages = asked;
  const int32_t begin = mReplaying ? 0 : mTaking;
  mTaking = 0;
  // Sections for both chains of a hand-over, or for the one warming.
  const int32_t live = mChains[mLive].stages;
  const int32_t designed = begin     ? std::max(live, begin)
                           : handing ? std::max(live, mChains[mLive ^ 1].stages)
                           : warm    ? std::max(live, warmCount)
                                     : live;
  if (designed != mDesigned) mRedesign = true;
  // Sections designed the last block move from that design; those newly
  // designed start at their own.
  const int32_t before = mRanBefore ? mDesigned : 0;
  mDesigned = designed;
  bool moving = false;
  if (mRedesign) {
    // The sections are designed for 44.1 kHz; at other rates each one's
    // centre and width are moved so that they span the same hertz.
    const double tuning = 44100.0 / ctx.Rate();
    for (int32_t j = 0; j < designed; ++j) {
      mA1From[j] = mA1[j], mA2From[j] = mA2[j];
      double w = std::clamp(kFrequencyFactor[j] * s, 0.002, 0.998);
      double ww = w - w * w;
      double d = 0.25 + ww * kWidth[j];
      mA2[j] = (0.25 - ww * kWidth[j]) / d;
      double a = 2.0 * w * w - 0.5;
      if (a > 0.5) a = 0.0;
      double b = 4.0 * w - 2.0 * w * w - 1.5;
      if (b < 0.5) b = 0.0;
      mA1[j] = (a + b) / d;
      mFirstOrder[j] = tuning != 1.0 && MoveSection(mA1[j], mA2[j], tuning);
      if (j >= before) mA1From[j] = mA1[j], mA2From[j] = mA2[j];
      moving = moving || !(mA1From[j] == mA1[j] && mA2From[j] == mA2[j]);
    }
  }
  // A first setting (or one after a start or a clear) is taken at once.
  const double fbTarget = mFeedbackAmount;
  if (!mRanBefore) mFeedbackPath.first = mFeedbackPath.second = fbTarget;
  alignas(64) double fbPath[kBlock];
  const bool fbMoving = mFeedbackPath.Run(fbTarget, smootherA, fbPath, kBlock);
  const double fbAmount = fbMoving ? fbPath[kBlock - 1] : fbTarget;
  if (begin) {
    BeginStages(begin, fbAmount);
  } else if (!warm && mWarming) {
    mWarming = 0;
    mHistory.DropCatchUp();
  }
  moving = moving || fbMoving;
  double* wet = work;
  auto run = [&](Chain& c, double* into) {
    if (moving) {
      RunSections<true>(c, input1, fbAmount, fbMoving ? fbPath : nullptr, into);
    } else {
      RunSections<false>(c, input1, fbAmount, nullptr, into);
    }
  };
  run(mChains[mLive], wet);
  // The chain left runs on beside the one taking over, while the owner's
  // cross-fader moves the output from its output to the new one's.
  if (handing) run(mChains[mLive ^ 1], mLeavingWet);
  const double wetGain = fx::Clamp01(m), overall = 1.0 + wetHalf;
  const double wetTo = wetGain * overall, dryTo = dry * overall;
  auto mix = [&](const double* chainOut, double* out) {
    if (!mRanBefore || (mWetFrom == wetTo && mDryFrom == dryTo)) {
      for (int32_t k = 0; k < kBlock; ++k) out[k] = (chainOut[k] * wetGain + input1[k] * dry) * overall;
    } else {
      const double wetBack = mWetFrom - wetTo, dryBack = mDryFrom - dryTo;
      for (int32_t k = 0; k < kBlock; ++k)
        out[k] = chainOut[k] * biquad_glide::Along(wetTo, wetBack, k, kBlock) +
                 input1[k] * biquad_glide::Along(dryTo, dryBack, k, kBlock);
    }
  };
  // The chain left's first: the block may run in place.
  if (leaving1) mix(mLeavingWet, leaving1);
  mix(wet, fx::OutputBlock(*this));
  mWetFrom = wetTo, mDryFrom = dryTo;
  mRanBefore = true;
  mRedesign = false;
  if (!mReplaying) {
    if (wasIdle) mHistory.Clear();
    mHistory.Push(input1);
  }
  // This block's input joined the kept blocks: the chain warming runs over
  // its share, up to this block at most.
  if (warm) WarmStages(warmCount, fbAmount, kCatchUpBlocksPerRun);
}

void PhaserC::FollowRate() {
  DSPShell::FollowRate();
  mSweepSmoother.FollowRate(ctx.Rate());
  mRedesign = true;
  // The input kept while off was taken at the rate before: a switch on
  // would warm the chain over it as if it were at this one.
  mHistory.Clear();
  idled = false;
}
