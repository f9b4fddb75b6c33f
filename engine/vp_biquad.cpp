#include "engine/vp_biquad.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>

#include "engine/biquad_glide.h"
#include "engine/chebyshev_sections.h"
#include "shared/decibels.h"
#include "vector/frame/dispatch.h"
#include "vector/frame/vp.h"
#include "vector/signal/arith.h"
#include "vector/signal/iir.h"
#include "vector/signal/iir_pair_wide.h"

namespace {

constexpr int32_t kTapsInUse = 72;

// The ten vowels, F1 F2 F3 in Hz, and the rows each vowel set takes.
constexpr int32_t kVowels[10][3] = {{270, 2290, 3010}, {390, 1990, 2550}, {530, 1840, 2480}, {660, 1720, 2410},
                                    {520, 1190, 2390}, {730, 1090, 2440}, {570, 840, 2410},  {440, 1020, 2240},
                                    {300, 870, 2240},  {490, 1350, 1690}};
constexpr int32_t kVowelSets[4][3] = {{0, 2, 8}, {1, 3, 5}, {4, 6, 8}, {3, 7, 9}};

int32_t DesignBufferSize() {
  int32_t size = 0;
  vpIirDesignBufferSize(12, &size);
  return size;
}

bool AllFinite(const double* v, int32_t n) {
  for (int32_t i = 0; i < n; ++i)
    if (!std::isfinite(v[i])) return false;
  return true;
}

}  // namespace

double CutoffKnobToHz(float control) {
  float x = control * 8.643856f;
  int32_t n = int32_t(x);
  float t = x - float(n);
  float p = 1.0f + t * (0.6929986f + t * (0.2415636f + t * (0.0517387f + t * 0.0136991f)));
  return std::ldexp(1.0, n) * double(p) * 50.0;
}

int32_t VpBiquad::ClampStages(double n) {
  if (!(n >= 1.0)) return 1;
  if (n >= kMaxStages) return kMaxStages;
  return int32_t(n);
}

VpBiquad::VpBiquad(EngineContext& c, bool inverted, int32_t type, int32_t stages, float gainRange)
    : KVQFilter(c, inverted),
      mBuffer(c, DesignBufferSize()),
      mDelay(c, 24),
      mTaps(c, 2 * kTapsInUse),
      mGainRange(gainRange),
      mVariableStages(type == 25),
      mOffInput(c) {
  // The switch on's warm-up: 30 ms of input, over which the formants,
  // started from one sample, settle on the signal.
  if (type == 21) mOffInput.Allocate(0.03);
  mStages = ClampStages(stages);
  resonanceOffset = 1.45;
  resonanceScale = 8.0;
  cutoffSmoother.SetTimeSeconds(0.001, c.Rate());
  vpZeroF64(mDelay.get(), 24);
  vpZeroF64(mTaps.get(), 2 * kTapsInUse);
  InitType(type);
}

void VpBiquad::ClearState() {
  vpZeroF64(mDelay.get(), 24);
  mHaveLast = false;
  // Cleared memory has nothing to glide from: the next design is the
  // cut-off asked for (after a new rate, the same frequency at once).
  mGlide.Reset();
  mGainGlide.Reset();
  mKnobGlide.Reset();
  mResonanceGlide.Reset();
  ClearShellState();
  dirty.store(1, std::memory_order_relaxed);
}

void VpBiquad::SetStages(int32_t n) {
  n = ClampStages(n);
  if (n == mStages) return;
  mStages = n;
  ClearState();
}

void VpBiquad::SetParam(int32_t index, double v) {
  if (!std::isfinite(v)) return;
  int32_t type = RequestedType();
  switch (index) {
    case 0:
      cutoffTarget = double(std::clamp(float(v), 0.0f, 1.0f));
      break;
    case 1:
      if (type == 21) {
        mVowelRequest.store(int32_t(std::clamp(std::rint(3.0 * v), -1.0, 4.0)), std::memory_order_relaxed);
        dirty.store(1, std::memory_order_relaxed);
      } else if (mVariableStages) {
        mStageRequest.store(ClampStages(std::rint(3.0 * v) + 1.0), std::memory_order_relaxed);
      } else {
        SetResonance(float(v));
      }
      break;
    case 2:
      offset = v * std::fabs(v) * polarity;
      break;
    case 3:
      if (type == 10) {
        gainTarget = double(2.0f * float(v) - 1.0f);
      } else if (type == 21) {
        gainTarget = v;
      } else if (v > -2147483648.0 && v < 2147483648.0) {
        SetType(int32_t(v));
      }
      break;
    case 4:
      if (type == 10 || type == 21) {
        mGainCompensation = float(v);
        dirty.store(1, std::memory_order_relaxed);
      } else {
        wetAmount = v;
      }
      break;
    default:
      break;
  }
}

void VpBiquad::SetSlope(double x) {
  if (!std::isfinite(x)) return;
  double n = std::trunc((x + 1.0) * 2.0);
  mStageRequest.store(ClampStages(n), std::memory_order_relaxed);
}

void VpBiquad::LoadVowelSet(int32_t set) {
  if (set < 0 || set > 3) return;
  for (int32_t r = 0; r < 3; ++r)
    for (int32_t j = 0; j < 3; ++j) ctx.formants[r][j] = kVowels[kVowelSets[set][r]][j];
}

void VpBiquad::ApplyType(int32_t type) {
  if (type == filterType) return;
  filterType = type;
  mapCutoff = true;
  mUpdate = Update::Common;
  int32_t forced = 0;
  switch (type) {
    case 3: mSection = Section::HighPass; break;
    case 6: mSection = Section::BandPass; break;
    case 10:
    case 12: mSection = Section::Peak; break;
    case 15: mUpdate = Update::ChebyshevLow, forced = 2; break;
    case 16: mUpdate = Update::ChebyshevLow, forced = 4; break;
    case 18: mUpdate = Update::ChebyshevHigh, forced = 2; break;
    case 19: mUpdate = Update::ChebyshevHigh, forced = 4; break;
    case 20: mSection = Section::AllPass; break;
    case 21:
      mSection = Section::Vowel;
      // The table is the instance's: written where the filters render.
      mLoadFirstVowelSet = true;
      gainTarget = 4.0;
      forced = 3;
      break;
    case 22: mSection = polarity > 0.0 ? Section::LowPass : Section::HighPass; break;
    case 23: mSection = Section::LowShelf; break;
    case 24: mSection = Section::HighShelf; break;
    case kNoFilter: break;
    default: mSection = Section::LowPass; break;
  }
  if (forced) SetStages(forced);
  dirty.store(1, std::memory_order_relaxed);
}

void VpBiquad::TakeRequests() {
  TakeTypeRequest();
  if (mLoadFirstVowelSet) {
    LoadVowelSet(0);
    mLoadFirstVowelSet = false;
  }
  // Plain loads first: the locked exchanges only when a request waits.
  if (mStageRequest.load(std::memory_order_relaxed) >= 0) {
    int32_t n = mStageRequest.exchange(-1, std::memory_order_relaxed);
    if (n > 0) SetStages(n);
  }
  if (mVowelRequest.load(std::memory_order_relaxed) >= 0) {
    int32_t set = mVowelRequest.exchange(-1, std::memory_order_relaxed);
    if (set >= 0 && filterType == 21) LoadVowelSet(set);
  }
}

bool VpBiquad::InstallCascade(const double* taps, int32_t sections) {
  for (int32_t s = 0; s < sections; ++s)
    if (taps[6 * s] == 0.0 || taps[6 * s + 3] == 0.0) return false;
  if (!AllFinite(taps, 6 * sections)) return false;
  if (taps != mTaps.get()) vpCopyF64(taps, mTaps.get(), 6 * sections);
  mHaveState = vpIirInitCascadeF64(&mState, mTaps.get(), sections, mDelay.get(), mBuffer.get()) == 0;
  mStateDirect = false;
  mStateOrder = sections;
  mMemoryInUse = std::max(mMemoryInUse, 2 * sections);
  return mHaveState;
}

void VpBiquad::ReinstallCurrent() {
  if (!mHaveState) return;
  VectorStatus st = mStateDirect
                        ? vpIirInitDirectF64(&mState, mTaps.get(), mStateOrder, mDelay.get(), mBuffer.get())
                        : vpIirInitCascadeF64(&mState, mTaps.get(), mStateOrder, mDelay.get(), mBuffer.get());
  mHaveState = st == 0;
}

void VpBiquad::DesignSections() {
  double f = std::min(smoothedCutoff, kMaxNormalisedFrequency);
  mOmega = f < 0.0002 ? 0.00125663704238832f : float(2.0 * std::numbers::pi * f);
  mAlpha = std::sin(mOmega) / float(resonanceOffset + resonanceScale * smoothedResonance);
  double co = double(std::cos(mOmega));
  double alpha = double(mAlpha);
  double minus2co = double(-2.0f * float(co));
  double* t = mTaps.get() + kTapsInUse;
  switch (mSection) {
    case Section::LowPass:
      t[0] = (1.0 - co) / 2.0, t[1] = 1.0 - co, t[2] = (1.0 - co) / 2.0;
      t[3] = 1.0 + alpha, t[4] = -2.0 * co, t[5] = 1.0 - alpha;
      break;
    case Section::HighPass:
      t[0] = (1.0 + co) / 2.0, t[1] = -(1.0 + co), t[2] = (1.0 + co) / 2.0;
      t[3] = 1.0 + alpha, t[4] = -2.0 * co, t[5] = 1.0 - alpha;
      break;
    case Section::BandPass:
      t[0] = alpha, t[1] = 0.0, t[2] = -alpha;
      t[3] = 1.0 + alpha, t[4] = -2.0 * co, t[5] = 1.0 - alpha;
      break;
    case Section::AllPass:
      t[0] = 1.0 - alpha, t[1] = minus2co, t[2] = 1.0 + alpha;
      t[3] = 1.0 + alpha, t[4] = minus2co, t[5] = 1.0 - alpha;
      break;
    case Section::Peak: {
      double g = double(mGainRange) * smoothedGain;
      double a = std::exp(0.5 * g / mStages * kDbToLn);
      float k = mGainCompensation;
      mOutGain = std::min(1.0f, (1.0f - k) + k / float(std::exp(g * kDbToLn)));
      t[0] = 1.0 + alpha * a, t[1] = minus2co, t[2] = 1.0 - alpha * a;
      t[3] = 1.0 + alpha / a, t[4] = minus2co, t[5] = 1.0 - alpha / a;
      break;
    }
    case Section::LowShelf: {
      double a = smoothedGain, s = 2.0 * std::sqrt(a) * alpha;
      t[0] = a * ((a + 1.0) - (a - 1.0) * co + s);
      t[1] = 2.0 * a * ((a - 1.0) - (a + 1.0) * co);
      t[2] = a * ((a + 1.0) - (a - 1.0) * co - s);
      t[3] = (a + 1.0) + (a - 1.0) * co + s;
      t[4] = -2.0 * ((a - 1.0) + (a + 1.0) * co);
      t[5] = (a + 1.0) + (a - 1.0) * co - s;
      break;
    }
    case Section::HighShelf: {
      double a = smoothedGain, s = 2.0 * std::sqrt(a) * alpha;
      t[0] = a * ((a + 1.0) + (a - 1.0) * co + s);
      t[1] = -2.0 * a * ((a - 1.0) + (a + 1.0) * co);
      t[2] = a * ((a + 1.0) + (a - 1.0) * co - s);
      t[3] = (a + 1.0) - (a - 1.0) * co + s;
      t[4] = 2.0 * ((a - 1.0) - (a + 1.0) * co);
      t[5] = (a + 1.0) - (a - 1.0) * co - s;
      break;
    }
    case Section::Vowel:
      return;
  }
  for (int32_t s = 1; s < mStages; ++s) vpCopyF64(t, t + 6 * s, 6);
  InstallCascade(t, mStages);
}

void VpBiquad::DesignVowel() {
  float v = 2.0f * std::clamp(float(smoothedCutoff), 0.0f, 1.0f);
  if (std::isnan(v)) v = 0.0f;
  int32_t i = std::min(int32_t(std::floor(v)), 2);
  float t = v - float(i);
  double g = double(mGainRange) * smoothedGain;
  double a = std::exp(0.5 * g * kDbToLn);
  float k = mGainCompensation;
  mOutGain = (1.0f - k) + k / float(std::exp(g * kDbToLn));
  int32_t next = std::min(i + 1, 2);
  for (int32_t j = 0; j < 3; ++j)
    mFormant[j] = double(float(ctx.formants[i][j]) * (1.0f - t) + float(ctx.formants[next][j]) * t);
  double* taps = mTaps.get() + kTapsInUse;
  double inv = ctx.InverseRate();
  for (int32_t j = 0; j < mStages; ++j) {
    double f = std::min(mFormant[std::min(j, 2)] * inv, kMaxNormalisedFrequency);
    double w = 2.0 * std::numbers::pi * f;
    double q = 0.1 * std::sin(w);
    double* s = taps + 6 * j;
    s[0] = 1.0 + a * q, s[1] = -2.0 * std::cos(w), s[2] = 1.0 - a * q;
    s[3] = 1.0 + q / a, s[4] = s[1], s[5] = 1.0 - q / a;
  }
  InstallCascade(taps, mStages);
}

void VpBiquad::DesignChebyshev(bool high, double rippleFactor) {
  double ripple = (smoothedResonance * 14.0 + 1.0) * rippleFactor;
  double freq = std::min(smoothedCutoff, kMaxNormalisedFrequency);
  // What the designs would refuse keeps the filter as it is.
  if (!(freq > 0.0) || !(ripple > 0.0 && ripple <= 29.0)) return;
  double* taps = mTaps.get() + kTapsInUse;
  int32_t n = mStages;
  // A cut-off a knob sets glides, and a glide carries the memory over at
  // every step: an order-4 design runs as two sections, each of which
  // carries its own from its last inputs and outputs. A direct form of
  // order 4 would need the signal between them, which its history cannot
  // give where the poles crowd next to z = 1.
  if (glideCutoff && n == 4) {
    if (ChebyshevSections(high, n, freq, ripple, taps)) InstallCascade(taps, n / 2);
    return;
  }
  VectorStatus st = high ? vpIirDesignHighpassF64(n, taps, vp::iir::kChebyshevI, mBuffer.get(), freq, ripple)
                         : vpIirDesignLowpassF64(n, taps, vp::iir::kChebyshevI, mBuffer.get(), freq, ripple);
  // The design worked in the buffer the running state lives in.
  if (st != 0 || taps[n + 1] == 0.0 || !AllFinite(taps, 2 * (n + 1))) {
    ReinstallCurrent();
    return;
  }
  vpCopyF64(taps, mTaps.get(), 2 * (n + 1));
  mHaveState = vpIirInitDirectF64(&mState, mTaps.get(), n, mDelay.get(), mBuffer.get()) == 0;
  mStateDirect = true;
  mStateOrder = n;
  mMemoryInUse = std::max(mMemoryInUse, n);
}

void VpBiquad::Redesign(double rippleFactor) {
  switch (mUpdate) {
    case Update::Common:
      if (mSection == Section::Vowel) {
        DesignVowel();
      } else {
        DesignSections();
      }
      break;
    case Update::ChebyshevLow:
      DesignChebyshev(false, rippleFactor);
      break;
    case Update::ChebyshevHigh:
      DesignChebyshev(true, rippleFactor);
      break;
  }
}

void VpBiquad::UpdateControls(bool settle) {
  double lastSeen = cutoffSeen;
  double x = cutoffTarget + offset;
  // Under a modulation the knob's part of the cut-off glides and the
  // modulation is added to it as it comes (a glide would slow it down).
  // The glide steps once an update, every other block.
  const bool modulated = CutoffModulated();
  const bool knobMoved = mKnobGlide.Moved(x);
  if (modulated && glideCutoff && !settle && filterType != 21 && mKnobGlide.Glides(knobMoved, true)) {
    const bool log = !mapCutoff && x > 0.0 && mKnobGlide.at > 0.0;
    x = mKnobGlide.Toward(
        x, 0.5 * ctx.Rate(), [log](double v) { return log ? std::log(v) : CutoffGlide::kKnobPitch * v; },
        [log](double p) { return log ? std::exp(p) : p / CutoffGlide::kKnobPitch; });
  } else {
    mKnobGlide.Jump(x);
  }
  if (depth[0].load()) x += ModTerm(0);
  if (depth[2].load()) x += ModTerm(2) * polarity;
  x = std::clamp(x, 0.0, 1.0);
  const bool moved = mGlide.Moved(x);
  double r = resonanceTarget;
  const bool resonanceModulated = depth[1].load();
  if (resonanceModulated) r = std::clamp(r + ModTerm(1), 0.0, 1.0);
  const bool resonanceMoved = mResonanceGlide.Moved(r);
  double g = gainTarget;
  const bool gainModulated = source[3].load() && depth[3].load();
  if (gainModulated) {
    g += ModTerm(3);
    g = filterType == 10 ? std::clamp(g, -1.0, 1.0) : std::clamp(g, 0.0, 1.0);
  }
  const bool gainMoved = mGainGlide.Moved(g);
  if (settle) {
    // The smoothers stand at their targets: no glide from wherever they
    // stood when the filter last ran, and no sweep to flatten a ripple for.
    cutoffSmoother.stepState = x + BlockSmoother::kGuard;
    resonanceSmoother.stepState = r + BlockSmoother::kGuard;
    gainSmoother.stepState = g + BlockSmoother::kGuard;
    dirty.store(1, std::memory_order_relaxed);
  }
  smoothedCutoff = cutoffSmoother.Step(x);
  smoothedResonance = resonanceSmoother.Step(r);
  smoothedGain = gainSmoother.Step(g);
  if (settle) lastSeen = smoothedCutoff;
  if (CheckChanged() || dirty.load(std::memory_order_relaxed)) {
    double d = 5.0 * (lastSeen - smoothedCutoff);
    d *= d;
    extraValue = d == 0.0 ? 1.0 : std::min(1.0, 0.01 / d);
    if (mapCutoff && filterType != 21) smoothedCutoff = CutoffKnobToHz(float(smoothedCutoff)) * ctx.InverseRate();
    dirty.store(0, std::memory_order_relaxed);
    const bool allows = glideCutoff && !settle && filterType != 21 && smoothedCutoff > 0.0 && !CutoffModulated();
    // A gain its knob moved glides the same way (a peak's, a vowel's or a
    // shelf's gain, in decibels), unless a modulation drives it.
    const bool gainAllows = glideCutoff && !settle && mUpdate == Update::Common && !gainModulated &&
                            (mSection == Section::Peak || mSection == Section::Vowel ||
                             ((mSection == Section::LowShelf ||
                                                            mSection == Section::HighShelf) && smoothedGain > 0.0));
    // So does a resonance (a section's Q, a Chebyshev design's ripple).
    const bool resonanceAllows = glideCutoff && !settle && filterType != 21 && !resonanceModulated;
    mCutoffTarget = smoothedCutoff;
    mGainTarget = smoothedGain;
    mResonanceTarget = smoothedResonance;
    const bool cutoffGlides = mGlide.Glides(moved, allows);
    const bool gainGlides = mGainGlide.Glides(gainMoved, gainAllows);
    const bool resonanceGlides = mResonanceGlide.Glides(resonanceMoved, resonanceAllows);
    if (!cutoffGlides) mGlide.Jump(smoothedCutoff);
    if (!gainGlides) mGainGlide.Jump(smoothedGain);
    if (!resonanceGlides) mResonanceGlide.Jump(smoothedResonance);
    if (!cutoffGlides && !gainGlides && !resonanceGlides) {
      // A knob's glide under a modulation carries the memory over as the
      // other glides do.
      if (mKnobGlide.gliding) {
        RedesignCarried();
      } else {
        Redesign(extraValue);
      }
      return;
    }
    mGlide.gliding = cutoffGlides;
    mGainGlide.gliding = gainGlides;
    mResonanceGlide.gliding = resonanceGlides;
  }
  if (Gliding()) GlideStep();
}

void VpBiquad::GlideStep() {
  mStepped = true;
  // The glide moves in equal steps of log tan(pi f), the warped frequency
  // every design here is built on: near the top of the range a design
  // changes fastest with f, and there the steps in f are smallest.
  if (mGlide.gliding) {
    const double from = mGlide.at;
    smoothedCutoff = mGlide.Toward(
        mCutoffTarget, ctx.Rate(),
        [](double f) { return std::log(std::tan(std::numbers::pi * std::min(f, kMaxNormalisedFrequency))); },
        [](double p) { return std::atan(std::exp(p)) / std::numbers::pi; });
    extraValue = GlideRippleFactor(from, smoothedCutoff);
  } else {
    smoothedCutoff = mGlide.at;
  }
  if (mGainGlide.gliding) {
    // A peak's or a vowel's gain is in decibels already (times its range);
    // a shelf's is an amplitude.
    const double range = double(mGainRange);
    smoothedGain = mSection == Section::Peak || mSection == Section::Vowel
                       ? mGainGlide.Toward(
                             mGainTarget, ctx.Rate(), [range](double v) { return range * v; },
                             [range](double p) { return p / range; })
                       : mGainGlide.Toward(
                             mGainTarget, ctx.Rate(), [](double v) { return 20.0 * std::log10(v); },
                             [](double p) { return std::pow(10.0, p / 20.0); });
  } else {
    smoothedGain = mGainGlide.at;
  }
  if (mResonanceGlide.gliding) {
    // In equal steps of the log of the Q it sets (offset + scale x), which
    // is how a resonance is heard; a Chebyshev ripple follows the same
    // control.
    const double offset = resonanceOffset, scale = resonanceScale;
    smoothedResonance = mResonanceGlide.Toward(
        mResonanceTarget, ctx.Rate(), [offset, scale](double v) { return std::log(offset + scale * v); },
        [offset, scale](double p) { return (std::exp(p) - offset) / scale; });
  } else {
    smoothedResonance = mResonanceGlide.at;
  }
  RedesignCarried();
}

double VpBiquad::GlideRippleFactor(double from, double to) const {
  // A fast sweep of the cut-off flattens a Chebyshev ripple: the factor
  // (5 d)^2 -> min(1, 0.01 / (5 d)^2) on the control's move d over an
  // update. Under a glide the sweep the design makes is the glide's own,
  // not the knob's jump: the jump's factor would flatten the ripple for one
  // update and give it back at the next, a step of up to the whole ripple
  // in the pass band's gain. The design moves every block and the control
  // once an update (two blocks): an update's move is two steps. A mapped
  // cut-off's control is log2(hz / 50) / 8.643856.
  const double step = mapCutoff ? std::log2(from / to) / 8.643856 : from - to;
  double d = 5.0 * 2.0 * step;
  d *= d;
  if (!std::isfinite(d)) return 1.0;
  return d == 0.0 ? 1.0 : std::min(1.0, 0.01 / d);
}

void VpBiquad::RedesignCarried() {
  // The memory, written by the old design, is written again as the new one
  // would have left it from the same last inputs and outputs of each
  // section: the output goes on from where it was, where memory carried
  // over under new coefficients jumps. Only between designs of one form (a
  // refused design leaves the old one, which takes its own memory back).
  double sig[kMaxStages + 1][2];
  const bool direct = mStateDirect;
  const int32_t order = mStateOrder;
  const bool carry = mHaveLast && mHaveState && SectionSignals(sig);
  Redesign(extraValue);
  if (carry && mHaveState && mStateDirect == direct && mStateOrder == order) CarryMemory(sig);
}

bool VpBiquad::SectionSignals(double (*sig)[2]) const {
  if (mStateDirect) return mStateOrder <= kHistory;
  const int32_t n = mStateOrder;
  const double* taps = mTaps.get();
  const double* d = mDelay.get();
  sig[0][0] = mLastIn[kHistory - 2], sig[0][1] = mLastIn[kHistory - 1];
  sig[n][0] = mLastOut[kHistory - 2], sig[n][1] = mLastOut[kHistory - 1];
  // Between sections, the signals come from each section's memory:
  // d0 = b1 x1 - a1 y1 + b2 x0 - a2 y0 and d1 = b2 x1 - a2 y1 (x1, y1 the
  // newest). The sections are alike, or of one scale (a Chebyshev pair,
  // each at unit gain where its band is untouched); the signals are solved
  // from the end whose division is by the larger of a2 and b2 (no design
  // here makes both near 0).
  const bool forward = std::fabs(taps[5]) >= std::fabs(taps[2]);
  for (int32_t k = 1; k < n; ++k) {
    const int32_t s = forward ? k - 1 : n - k;
    const double* c = taps + 6 * s;
    const double g = 1.0 / c[3];
    const double b1 = g * c[1], b2 = g * c[2], a1 = g * c[4], a2 = g * c[5];
    const double d0 = d[2 * s], d1 = d[2 * s + 1];
    if (forward) {
      const double x0 = sig[s][0], x1 = sig[s][1];
      const double y1 = (b2 * x1 - d1) / a2;
      sig[s + 1][1] = y1;
      sig[s + 1][0] = (b1 * x1 - a1 * y1 + b2 * x0 - d0) / a2;
    } else {
      const double y0 = sig[s + 1][0], y1 = sig[s + 1][1];
      const double x1 = (d1 + a2 * y1) / b2;
      sig[s][1] = x1;
      sig[s][0] = (d0 - b1 * x1 + a1 * y1 + a2 * y0) / b2;
    }
  }
  return AllFinite(&sig[0][0], 2 * (n + 1));
}

void VpBiquad::CarryMemory(const double (*sig)[2]) {
  const double* taps = mTaps.get();
  double* d = mDelay.get();
  if (mStateDirect) {
    // d[j - 1] = sum over k = j..N of b_k x[n - (k - j)] - a_k y[n - (k - j)].
    const int32_t n = mStateOrder;
    const double g = 1.0 / taps[n + 1];
    for (int32_t j = 1; j <= n; ++j) {
      double v = 0.0;
      for (int32_t k = n; k >= j; --k) {
        const int32_t at = kHistory - 1 - (k - j);
        v += g * taps[k] * mLastIn[at] - g * taps[n + 1 + k] * mLastOut[at];
      }
      d[j - 1] = v;
    }
    return;
  }
  for (int32_t s = 0; s < mStateOrder; ++s) {
    const double* c = taps + 6 * s;
    const double g = 1.0 / c[3];
    const double b1 = g * c[1], b2 = g * c[2], a1 = g * c[4], a2 = g * c[5];
    const double* x = sig[s];
    const double* y = sig[s + 1];
    d[2 * s] = b1 * x[1] - a1 * y[1] + (b2 * x[0] - a2 * y[0]);
    d[2 * s + 1] = b2 * x[1] - a2 * y[1];
  }
}

void VpBiquad::SettleControls() {
  TakeRequests();
  if (filterType != kNoFilter) UpdateControls(true);
}

void VpBiquad::StartAt(const double* in, const double*) {
  TakeRequests();
  if (filterType == kNoFilter) return;
  UpdateControls(true);
  // The memory set here was not written from the inputs and outputs kept.
  mHaveLast = false;
  if (!mHaveState) return;
  const bool warm = idled && mOffInput.Held() > 0;
  const double* taps = mTaps.get();
  double* d = mDelay.get();
  // Every section as a steady signal at the first input sample would leave
  // it: its past inputs and outputs all that sample. A filter that passes
  // that level (low-pass, peak, all-pass) then goes on from its input
  // exactly; one that blocks it (high-pass, band-pass) lets it die away as
  // its own response, which stays within a small factor of that sample
  // whatever the input and the design. Memory solved to match the first
  // outputs exactly instead takes values far beyond the signal when the
  // poles sit close to z = 1 (a low cut-off, a high resonance).
  const double first = warm ? mOffInput.First() : in[0];
  const double x = std::isfinite(first) ? first : 0.0;
  double b[kMaxStages + 1], a[kMaxStages + 1];
  if (mStateDirect) {
    const int32_t n = mStateOrder;
    const double g = 1.0 / taps[n + 1];
    for (int32_t k = 0; k <= n; ++k) b[k] = g * taps[k], a[k] = g * taps[n + 1 + k];
    SteadyState(b, a, n, x, d);
  } else {
    for (int32_t s = 0; s < mStateOrder; ++s) {
      const double* c = taps + 6 * s;
      const double g = 1.0 / c[3];
      for (int32_t k = 0; k < 3; ++k) b[k] = g * c[k], a[k] = g * c[3 + k];
      SteadyState(b, a, 2, x, d + 2 * s);
    }
  }
  if (!AllFinite(d, 24)) vpZeroF64(d, 24);
  if (warm) WarmFrom(mOffInput);
}

void VpBiquad::SteadyState(const double* b, const double* a, int32_t order, double x, double* d) {
  // The transposed direct form: y[n] = b0 x[n] + d0, and the memory shifts
  // down one place a sample, taking b[j] x - a[j] y. With x and y held at
  // one value, memory value j is the sum of those terms from j + 1 on.
  double v = 0.0;
  for (int32_t j = order; j >= 1; --j) {
    v += b[j] * x - a[j] * x;
    d[j - 1] = v;
  }
}

void VpBiquad::Idle(const double* in, double*) {
  if (RequestedType() == 21 && mOffInput.Allocated()) KeepInput(mOffInput, in);
}


bool VpBiquad::StartBlock() {
  idled = false;
  TakeRequests();
  if (filterType == kNoFilter) return false;
  int32_t phase = updatePhase;
  updatePhase ^= 1;
  // A filter handing back to its input keeps the controls it had: what it
  // is told meanwhile (a switch off comes with a new cut-off) is for when it
  // is started again.
  const bool update = (phase & 1 || dirty.load(std::memory_order_relaxed)) && !handingBack;
  const bool step = !update && Gliding() && !handingBack;
  const bool kept = mHaveSig && mHaveLast;
  mHaveSig = false;
  mStepped = false;
  mGlideRun = false;
  mFromSections = 0;
  const bool knobGliding = mKnobGlide.gliding;
  if (glideCutoff && (update || step)) SaveGlideStart(kept);
  if (update) {
    UpdateControls(false);
  } else if (step) {
    GlideStep();
  }
  if (!mHaveState) {
    DSPShell::RunBlock();
    return false;
  }
  mGlideRun = GlideRuns(update && knobGliding && !mKnobGlide.gliding);
  if (glideCutoff) vpCopyF64(input1 + kBlock - kHistory, mNextIn, kHistory);
  return true;
}

void VpBiquad::SaveGlideStart(bool kept) {
  if (!mHaveState || !mHaveLast) return;
  // A direct form of order 2 is one section; of order 4 it has no
  // sections' signals to run from.
  const int32_t sections = mStateDirect ? (mStateOrder == 2 ? 1 : 0) : mStateOrder;
  if (sections == 0) return;
  if (!kept) {
    if (mStateDirect) {
      mSig[0][0] = mLastIn[kHistory - 2], mSig[0][1] = mLastIn[kHistory - 1];
      mSig[1][0] = mLastOut[kHistory - 2], mSig[1][1] = mLastOut[kHistory - 1];
    } else if (!SectionSignals(mSig)) {
      return;
    }
  }
  for (int32_t s = 0; s < sections; ++s) biquad_glide::Normalise(mTaps.get() + 6 * s, mFrom + 5 * s);
  mFromOutGain = mOutGain;
  mFromSections = sections;
}

bool VpBiquad::GlideRuns(bool knobEnded) {
  if (mFromSections == 0 || !(mStepped || mKnobGlide.gliding || knobEnded)) return false;
  const int32_t sections = mStateDirect ? (mStateOrder == 2 ? 1 : 0) : mStateOrder;
  if (sections != mFromSections) return false;
  bool moved = mOutGain != mFromOutGain;
  for (int32_t s = 0; s < sections; ++s) biquad_glide::Normalise(mTaps.get() + 6 * s, mTo + 5 * s);
  for (int32_t k = 0; k < 5 * sections; ++k) moved |= mTo[k] != mFrom[k];
  mGlideSections = sections;
  return moved;
}

void VpBiquad::FinishBlock() {
  double* dly = mDelay.get();
  // Every memory value in use, not only the first: a decaying tail must
  // never turn subnormal. A non-finite value (from a non-finite input)
  // would stay for good: the memory is cleared and the filter starts again
  // from silence.
  bool finite = true;
  for (int32_t i = 0; i < mMemoryInUse; ++i) {
    dly[i] = (dly[i] + 1e-15) - 1e-15;
    finite &= dly[i] - dly[i] == 0.0;
  }
  if (!finite) vpZeroF64(dly, mMemoryInUse);
  if (glideCutoff) {
    vpCopyF64(mNextIn, mLastIn, kHistory);
    vpCopyF64(output1 + kBlock - kHistory, mLastOut, kHistory);
    mHaveLast = finite && AllFinite(mLastIn, kHistory) && AllFinite(mLastOut, kHistory);
  }
  // The signals a next glide block goes on from, where the memory would
  // have to be solved for them again.
  mHaveSig = mGlideRun && mHaveLast && AllFinite(&mSig[0][0], 2 * (mGlideSections + 1));
  if (filterType == 10 || filterType == 12 || filterType == 21) {
    // A gain glide moves the output gain with the design.
    if (mGlideRun && mOutGain != mFromOutGain) {
      biquad_glide::RampGain(output1, kBlock, double(mFromOutGain), double(mOutGain));
    } else {
      vpMulConstInPlaceF64(output1, kBlock, double(mOutGain));
    }
  }
}

void VpBiquad::Filter() {
  if (mGlideRun) {
    biquad_glide::Run(input1, output1, kBlock, mGlideSections, mFrom, mTo, mSig, mDelay.get());
    return;
  }
  vpIirFilterWithDelayF64(input1, output1, kBlock, mState, mDelay.get());
}

void VpBiquad::RunBlock() {
  if (!StartBlock()) return;
  Filter();
  FinishBlock();
}

void VpBiquad::RunBlocks(VpBiquad& a, VpBiquad& b) {
  const bool runA = a.StartBlock(), runB = b.StartBlock();
  // A filter whose design glides runs a sample at a time, on its own.
  if (runA && runB && !a.mGlideRun && !b.mGlideRun) {
    vpIirFilterPairWithDelayF64(a.input1, a.output1, a.mDelay.get(), a.mState, b.input1, b.output1, b.mDelay.get(),
                                b.mState, kBlock);
  } else {
    if (runA) a.Filter();
    if (runB) b.Filter();
  }
  if (runA) a.FinishBlock();
  if (runB) b.FinishBlock();
}

VpFixBiquad::VpFixBiquad(EngineContext& c)
    : KVQFilter(c, false), mBuffer(c, DesignBufferSize()), mDelay(c, 24), mTaps(c, 26) {
  vpZeroF64(mDelay.get(), 24);
  vpZeroF64(mTaps.get(), 26);
  Design(4, 0.49);
}

bool VpFixBiquad::Design(int32_t order, double freq) {
  if (order < 1 || order > 12 || !(freq > 0.0 && freq < 0.5)) return false;
  mDesigned = DesignInputs{};
  if (vpIirDesignLowpassF64(order, mTaps.get(), vp::iir::kButterworth, mBuffer.get(), freq, 0.0) != 0) return false;
  if (vpIirInitDirectF64(&mState, mTaps.get(), order, mDelay.get(), mBuffer.get()) != 0) return false;
  mDesigned = DesignInputs{order, freq, vp::currentLevel()};
  return true;
}

void VpFixBiquad::FilterInPlace(double* block, int32_t n) {
  if (mState) vpIirFilterInPlaceF64(block, n, mState);
}

void VpFixBiquad::ClearNonFiniteMemory() {
  if (!mState) return;
  // A direct form of order 1..12 keeps at most 12 memory values.
  double d[12] = {};
  vpIirSaveDelayF64(mState, d);
  bool finite = true;
  for (double v : d) finite &= v - v == 0.0;
  if (!finite) vpIirLoadDelayF64(mState, nullptr);
}

bool VpFixBiquad::WidePairStates(VpFixBiquad& left, VpFixBiquad& right, int32_t n, IirState** s0, IirState** s1) {
  // FilterPairInPlace's choice: equal designs take the equal-taps entry,
  // which takes the wide steps at the fused levels for their shape.
  if (!left.mState || !right.mState || !DesignedAlike(left, right)) return false;
  if (vp::currentLevel() < 3 || !vp::iir::widePairShape(left.mState, right.mState, n)) return false;
  *s0 = left.mState;
  *s1 = right.mState;
  return true;
}

void VpFixBiquad::FilterPairInPlace(VpFixBiquad& left, VpFixBiquad& right, double* l, double* r, int32_t n) {
  if (left.mState && right.mState) {
    if (DesignedAlike(left, right)) {
      vpIirFilterPairSameTapsInPlaceF64(l, r, n, left.mState, right.mState);
    } else {
      vpIirFilterPairInPlaceF64(l, r, n, left.mState, right.mState);
    }
    return;
  }
  left.FilterInPlace(l, n);
  right.FilterInPlace(r, n);
}
