#include "engine/fdn_reverb.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <utility>

#include "engine/effect_util.h"
#include "engine/switch_fade.h"
#include "vector/signal/arith.h"

namespace {

// Line lengths in samples at 44.1 kHz, all primes.
constexpr double kLongLengths[16] = {919,  997,  1061, 1093, 1129, 1151, 1171, 1187,
                                     1213, 1237, 1259, 1283, 1303, 1319, 1327, 1361};
constexpr double kShortLengths[12] = {601, 691, 773, 839, 919, 997, 1061, 1093, 1129, 1151, 1171, 1187};
// The rings hold the lines at 96 kHz, and at any higher rate in use.
constexpr double k96kRatio = 2.17687074829932;

template <class T, size_t... I>
std::array<T, sizeof...(I)> MakeLines(EngineContext& ctx, std::index_sequence<I...>) {
  return {{(void(I), T(ctx))...}};
}

}  // namespace

AFdnReverb::AFdnReverb(EngineContext& c, int32_t lines, int32_t modulated, int32_t third)
    : DSPShell(c, false),
      mLines(std::clamp(lines, 1, kMaxLines)),
      mModulated(std::clamp(modulated, 0, mLines)),
      mThird(third),
      mMatrixFactor(-2.0f / float(mLines)),
      mInputFilter(c, false, 3, 1, 24.0f),
      mModLines(MakeLines<MSVRAP1ModDelayLine>(c, std::make_index_sequence<kMaxLines>())),
      mPlainLines(MakeLines<MDelayLine>(c, std::make_index_sequence<kMaxLines>())),
      mPredelayLine(c) {
  mPredelayLine.Resize(kPredelayNominal);
  // Its cut-off is a knob: a move glides.
  mInputFilter.glideCutoff = true;
  const double* table = mLines >= 13 ? kLongLengths : kShortLengths;
  for (int32_t j = 0; j < mLines; ++j) {
    mLength[j] = table[j];
    if (j < mModulated) {
      mModDepth[j] = 6.0;
      mInterval[j] = 50;
      mModFrequency[j] = 2.0f;
      mModPhase[j] = 45.0f * float(j);
    }
    mLeftSign[j] = j % 2 == 0 ? 1.0f : -1.0f;
    mRightSign[j] = j % 4 < 2 ? 1.0f : -1.0f;
  }
  SizeLines(std::max(ctx.RateRatio(), k96kRatio));
  DeriveDelays();
  mPredelayRatio = ctx.RateRatio();
  mPredelay = ClampPredelay(std::trunc(float(mPredelaySetting * mPredelayRatio)));
  DecayUpdate();
  for (int32_t j = 0; j < mModulated; ++j) {
    MSVRAP1ModDelayLine& line = mModLines[j];
    line.depth = std::min<int64_t>(int64_t(mModDepth[j]), line.delay - 1);
    line.interval = mInterval[j];
    line.modulator = &mSines[j];
  }
  ClearLines();
}

int64_t AFdnReverb::ClampPredelay(double samples) const {
  double top = double(mPredelayLine.Length() - 1);
  if (!(samples > 0.0)) return 0;
  return samples >= top ? int64_t(top) : int64_t(samples);
}

int64_t AFdnReverb::LineDelay(int32_t j) const {
  return j < mModulated ? mModLines[j].delay : mPlainLines[j].ReadDelay();
}

const MDelayLine& AFdnReverb::Line(int32_t j) const {
  if (j < mModulated) return mModLines[j];
  return mPlainLines[j];
}

int64_t AFdnReverb::LineNominal(int32_t j, double ratio) const {
  return j < mModulated ? int64_t((mLength[j] + 6.0) * ratio + 1.0) : int64_t(mLength[j] * ratio + 1.0);
}

void AFdnReverb::SizeLines(double ratio) {
  for (int32_t j = 0; j < mLines; ++j) {
    const int64_t n = LineNominal(j, ratio);
    MDelayLine& line = j < mModulated ? static_cast<MDelayLine&>(mModLines[j]) : mPlainLines[j];
    if (line.Nominal() != n) line.Resize(n);
  }
}

void AFdnReverb::ReserveForRate(double hostRate, ReservedBlocks& into) {
  const double ratio = std::max(EngineContext::RatioAt(EngineContext::ClampRate(hostRate)), k96kRatio);
  for (int32_t j = 0; j < mLines; ++j) {
    const int64_t n = LineNominal(j, ratio);
    MDelayLine& line = j < mModulated ? static_cast<MDelayLine&>(mModLines[j]) : mPlainLines[j];
    if (line.Nominal() != n) line.ReserveResize(n, into);
  }
}

void AFdnReverb::SizeForRate() { SizeLines(std::max(ctx.RateRatio(), k96kRatio)); }

void AFdnReverb::DeriveDelays() {
  double ratio = ctx.RateRatio();
  for (int32_t j = 0; j < mLines; ++j) {
    int64_t d = int64_t(mLength[j] * ratio);
    if (j < mModulated) {
      mModLines[j].SetDelay(d);
    } else {
      mPlainLines[j].SetReadDelay(d);
    }
  }
}

// The absorbent filter's pole from its first-order design value h: h
// itself while it is small, where that design holds; above that a curve
// that meets it smoothly and nears 1 only as h grows without bound, so that
// a short decay with strong damping still passes signal (the design value
// reaches 1 and more there, and a pole of 1 takes the line's input away).
// (A damping ratio above 1, beyond the knob's range, would ask for a
// negative pole: the filter is then left out.)
static double DampingPole(double h) {
  constexpr double kExact = 0.5;
  if (!(h > 0.0)) return 0.0;
  if (h <= kExact) return h;
  return 1.0 - (1.0 - kExact) * std::exp(-(h - kExact) / (1.0 - kExact));
}

void AFdnReverb::DecayUpdate() {
  // The lines' gains and their absorbent filters are designed as at 44.1
  // kHz, where the lines' lengths are given: a pass of line j spans the same
  // time at every rate, so its gain is the same, and the filter's pole is
  // moved so that its corner stays at the same frequency.
  double ratio = ctx.RateRatio();
  double d = double(mDampingUsed);
  double k = (1.0 - 1.0 / (d * d)) * 0.575646273248511;
  double e = double(mReciprocalDecay) * ctx.InverseRate() * -3.0 * ratio;
  for (int32_t j = 0; j < mLines; ++j) {
    double g = std::pow(10.0, mLength[j] * e);
    double a = DampingPole(std::log10(g) * k);
    if (ratio != 1.0) a = std::pow(a, 1.0 / ratio);
    mGain[j] = g;
    mPole[j] = a;
    mDamping[j].inputGain = float((1.0 - a) * g);
    mDamping[j].feedback = float(-a);
  }
}

void AFdnReverb::ClearLines() {
  // Lines the network has not run on since their last clear hold zeros
  // already: a master effect never chosen leaves its rings untouched.
  ClearNetwork(mRan.Take());
}

void AFdnReverb::ClearNetwork(bool rings) {
  if (rings) {
    mPredelayLine.Clear();
    for (int32_t j = 0; j < mModulated; ++j) mModLines[j].Clear();
    for (int32_t j = mModulated; j < mLines; ++j) mPlainLines[j].Clear();
  }
  for (int32_t j = 0; j < mLines; ++j) mDamping[j].Clear();
}

void AFdnReverb::ClearState() {
  DeriveDelays();
  double ratio = ctx.RateRatio();
  // The modulation depth is samples at 44.1 kHz: at other rates it spans
  // the same time, so the tail's pitch wobbles as much at every rate.
  for (int32_t j = 0; j < mModulated; ++j)
    mModLines[j].depth = std::min<int64_t>(int64_t(mModDepth[j] * ratio), mModLines[j].delay - 1);
  if (mPredelayPending.exchange(false)) {
    double v = mPredelayInput;
    mPredelay = ClampPredelay(std::trunc(v));
    mPredelaySetting = v / ratio;
    mPredelayRatio = ratio;
  } else if (ratio != mPredelayRatio) {
    mPredelay = ClampPredelay(std::trunc(float(std::trunc(float(mPredelaySetting)) * ratio)));
    mPredelayRatio = ratio;
  }
  double rate = ctx.Rate();
  for (int32_t j = 0; j < mModulated; ++j) {
    float f = float(double(mInterval[j]) * double(mModFrequency[j]));
    mSines[j].frequencyTimesInterval = f;
    double w = 2.0 * std::numbers::pi * double(f) / rate;
    mSines[j].Setup(double(mModPhase[j]) * 2.0 * std::numbers::pi / 360.0, w);
    mModLines[j].counter = 0;
  }
  mInputFilter.ClearState();
  // A cleared network has no design to glide from.
  mDecayGlide.Reset();
  mDampingGlide.Reset();
  mPredelayDone = mPredelayLength = 0;
  mPlayed = false;
  mReciprocalDecay = 1.0f / mDecayTime;
  mDampingUsed = mDampingRatio;
  DecayUpdate();
  ClearLines();
}

void AFdnReverb::Redesign() {
  const double time = mDecayGlide.Follow(double(float(mDecayTime)), ctx.Rate());
  const double damping = mDampingGlide.Follow(double(float(mDampingRatio)), ctx.Rate());
  mReciprocalDecay = 1.0f / float(time);
  mDampingUsed = float(damping);
  DecayUpdate();
}

void AFdnReverb::SetParam(int32_t index, double v) {
  if (!std::isfinite(v)) return;
  switch (index) {
    case 0:
      mDecayTime = float(v);
      fx::MarkChanged(*this);
      break;
    case 1:
      // Samples at the current rate, not scaled again.
      mPredelayInput = v;
      mPredelayPending.store(true, std::memory_order_release);
      break;
    case 2: mInputFilter.SetParam(0, v); break;
    case 3:
      mDampingRatio = float(0.99 - 0.89 * v);
      fx::MarkChanged(*this);
      break;
    default: break;
  }
}

void AFdnReverb::RunBlock() {
  mRan.Mark();
  // A redesign while the network plays moves each absorbent filter's
  // coefficients across the block from the last block's, sample by sample:
  // stepped at a block's start, the filters inside the loop click, and at
  // low rates, where a glide has few blocks, the steps are large.
  float fromGain[kMaxLines], fromFeedback[kMaxLines], toGain[kMaxLines], toFeedback[kMaxLines];
  bool moveFilters = false;
  if (fx::TakeChanged(*this) || mDecayGlide.Gliding() || mDampingGlide.Gliding()) {
    for (int32_t j = 0; j < mLines; ++j) {
      fromGain[j] = mDamping[j].inputGain;
      fromFeedback[j] = mDamping[j].feedback;
    }
    Redesign();
    for (int32_t j = 0; j < mLines; ++j) {
      toGain[j] = mDamping[j].inputGain;
      toFeedback[j] = mDamping[j].feedback;
      moveFilters = moveFilters || toGain[j] != fromGain[j] || toFeedback[j] != fromFeedback[j];
    }
    moveFilters = moveFilters && mPlayed;
  }
  if (mPredelayDone >= mPredelayLength && mPredelayPending.exchange(false, std::memory_order_acq_rel)) {
    double v = mPredelayInput;
    double ratio = ctx.RateRatio();
    const int64_t next = ClampPredelay(std::trunc(v));
    // A network that has not run since it was cleared takes it at once.
    if (next != mPredelay && mPlayed) {
      mLeavingPredelay = mPredelay;
      mPredelayDone = 0;
      mPredelayLength = std::max(int32_t(ctx.Rate() * SwitchFade::kSeconds), 1);
    }
    mPredelay = next;
    mPredelaySetting = v / ratio;
    mPredelayRatio = ratio;
  }
  const double* in2 = input2 ? input2 : ctx.Zero();
  double* out1 = fx::OutputBlock(*this);
  double* out2 = output2 ? output2 : const_cast<double*>(input2);
  vpAddF64(input1, in2, scratch, kBlock);
  // A non-finite input sample (a runaway before the master effect) enters
  // as silence: in the network it would circulate for good.
  if (!fx::AllFinite(scratch, kBlock)) fx::ZeroNonFinite(scratch, kBlock);
  if (mRiseDone < mRiseLength) {
    // The hand-over's curve, which starts and ends level.
    double w[kBlock];
    SwitchFade::Weights(SwitchFade::Curve::In, mRiseDone, mRiseLength, w);
    for (int32_t k = 0; k < kBlock; ++k) scratch[k] *= w[k];
    mRiseDone = std::min(mRiseDone + kBlock, mRiseLength);
  }
  vpAddConstInPlaceF64(scratch, kBlock, 1e-15);
  fx::RunInner(mInputFilter, scratch, scratch);
  vpMulConstInPlaceF64(scratch, kBlock, 0.1667);

  const int32_t L = mLines, M = mModulated;
  const int64_t predelay = mPredelay;
  // The network's input: the predelay line's read (handing over from the
  // old predelay's where a hand-over runs).
  float xs[kBlock];
  if (mPredelayDone < mPredelayLength) {
    double w[kBlock];
    SwitchFade::Weights(SwitchFade::Curve::In, mPredelayDone, mPredelayLength, w);
    for (int32_t k = 0; k < kBlock; ++k) {
      mPredelayLine.Write(float(scratch[k]));
      const double leaving = mPredelayLine.ReadBack(mLeavingPredelay);
      xs[k] = float(leaving + w[k] * (double(mPredelayLine.ReadBack(predelay)) - leaving));
    }
    mPredelayDone = std::min(mPredelayDone + kBlock, mPredelayLength);
  } else {
    for (int32_t k = 0; k < kBlock; ++k) {
      mPredelayLine.Write(float(scratch[k]));
      xs[k] = mPredelayLine.ReadBack(predelay);
    }
  }
  float o[kMaxLines], fb[kMaxLines];
  for (int32_t k = 0; k < kBlock; ++k) {
    float x = xs[k];
    if (moveFilters) {
      const float t = float(k + 1) / float(kBlock);
      for (int32_t j = 0; j < L; ++j) {
        mDamping[j].inputGain = k + 1 == kBlock ? toGain[j] : fromGain[j] + t * (toGain[j] - fromGain[j]);
        mDamping[j].feedback = k + 1 == kBlock ? toFeedback[j] : fromFeedback[j] + t * (toFeedback[j] - fromFeedback[j]);
      }
    }
    for (int32_t j = 0; j < M; ++j) o[j] = mDamping[j].Run(mModLines[j].ReadNext());
    for (int32_t j = M; j < L; ++j) o[j] = mDamping[j].Run(mPlainLines[j].ReadPlain());
    float left = 0.0f, right = 0.0f, sum = 0.0f;
    for (int32_t j = 0; j < L; ++j) {
      left += o[j] * mLeftSign[j];
      right += o[j] * mRightSign[j];
      sum += o[j];
    }
    float lineSum = sum * mMatrixFactor;
    for (int32_t j = 0; j < L; ++j) o[j] += lineSum;
    for (int32_t j = 0; j + 1 < L; ++j) fb[j] = o[j + 1] + x;
    fb[L - 1] = o[0] + x;
    for (int32_t j = 0; j < M; ++j) mModLines[j].Write(fb[j]);
    for (int32_t j = M; j < L; ++j) mPlainLines[j].Write(fb[j]);
    out1[k] = double(left);
    if (out2) out2[k] = double(right);
  }
  // Every line's latest sample passes its filter's state: a non-finite one
  // (an overflow, or what the input filter let through) would stay in the
  // network, so the network starts again from silence.
  float states = 0.0f;
  for (int32_t j = 0; j < L; ++j) states += mDamping[j].state * 0.0f;
  if (states != 0.0f) RestartLines();
  mPlayed = true;
}

void AFdnReverb::StartAt(const double*, const double*) {
  mRiseLength = std::max(int32_t(ctx.Rate() * kInputRise), 1);
  mRiseDone = 0;
}

void AFdnReverb::RestartLines() {
  ClearNetwork(true);
  mInputFilter.ClearState();
}

void AFdnReverb::FollowRate() {
  DSPShell::FollowRate();
  mInputFilter.FollowRate();
}
