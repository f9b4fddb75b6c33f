#include "engine/vp_biquad.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <cmath>
#include <limits>
#include <numbers>

#include "engine/biquad_glide.h"
#include "engine/chebyshev_sections.h"
#include "engine/two_lanes.h"
#include "shared/cutoff_knob.h"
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
  float x = control * kCutoffKnobOctavesF;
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
      mOffInput(c),
      mGlide(resonanceOffset, resonanceScale, mapCutoff) {
  // The switch on's warm-up: 30 ms of input, over which the formants,
  // started from one sample, settle on the signal. A new vowel set is
  // handed over side by side from the same kept input: the old formants
  // play on while the cross-fader moves to the new ones, where a hand-over
  // through the input would dip from the formants' boost to the bare input
  // and back.
  if (type == 21) HandFormsOverBeside();
  mStages = ClampStages(stages);
  resonanceOffset = 1.45;
  resonanceScale = 8.0;
  cutoffSmoother.SetTimeSeconds(0.001, c.Rate());
  vpZeroF64(mDelay.get(), 24);
  vpZeroF64(mTaps.get(), 2 * kTapsInUse);
  InitType(type);
}

VpBiquad::Glides::Glides(const Relaxed<double>& resonanceOffset, const Relaxed<double>& resonanceScale,
                         const Relaxed<bool>& mapCutoff)
    // The cut-off moves in equal steps of log tan(pi f), the warped
    // frequency every design here is built on: near the top of the range a
    // design changes fastest with f, and there the steps in f are smallest.
    : cutoff(GlideMeasure::WarpedFrequency(kMaxNormalisedFrequency)),
      // A resonance in equal steps of the log of the Q it sets (offset +
      // scale x), which is how a resonance is heard; a Chebyshev ripple
      // follows the same control.
      resonance(GlideMeasure::LogQ(resonanceOffset, resonanceScale)),
      // In knob units, or the log of a normalised frequency; one step an
      // update.
      knob(GlideMeasure::CutoffControl(mapCutoff), 2),
      depthMove(GlideMeasure::CutoffControl(mapCutoff)),
      depthMoveOffset(GlideMeasure::Scaled(CutoffGlide::kKnobPitch), 2) {}

void VpBiquad::Glides::Reset() {
  lastKept = false;
  cutoff.Reset();
  gain.Reset();
  knob.Reset();
  resonance.Reset();
  depthFollow = DepthFollow::None;
  modulatedKept = false;
}

void VpBiquad::ClearState() {
  vpZeroF64(mDelay.get(), 24);
  // Cleared memory has nothing to glide from: the next design is the
  // cut-off asked for (after a new rate, the same frequency at once).
  mGlide.Reset();
  RestartOutGain();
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
  mVowelSet = set;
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
  // A vowel's cut-off is its position between the set's vowels: it glides
  // in equal steps of the knob.
  mGlide.cutoff.SetMeasure(mSection == Section::Vowel ? GlideMeasure::Scaled(CutoffGlide::kKnobPitch)
                                                      : GlideMeasure::WarpedFrequency(kMaxNormalisedFrequency));
  // A peak's or a vowel's gain is in decibels already (times its range);
  // a shelf's is an amplitude.
  mGlide.gain.SetMeasure(mSection == Section::Peak || mSection == Section::Vowel
                             ? GlideMeasure::Scaled(double(mGainRange))
                             : GlideMeasure::Decibels());
  dirty.store(1, std::memory_order_relaxed);
}

void VpBiquad::TakeWaitingRequests() {
  TakeTypeRequest();
  if (mLoadFirstVowelSet) {
    LoadVowelSet(0);
    mLoadFirstVowelSet = false;
  }
  if (mStageRequest.load(std::memory_order_relaxed) >= 0 && !FormHeld()) {
    int32_t n = mStageRequest.exchange(-1, std::memory_order_relaxed);
    if (n > 0) SetStages(n);
  }
  // A new set is a new form: held while the owner's switch holds the
  // form, and taken at its hand-over (TakeForm). One that changes nothing
  // is taken at once.
  const int32_t asked = mVowelRequest.load(std::memory_order_relaxed);
  if (asked >= 0 && (!FormHeld() || !VowelSetWaiting(asked))) {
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
      mDesignAmplitude = float(std::exp(g * kDbToLn));
      mOutGain = OutGainFor(DimNow(), mDesignAmplitude);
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
  mDesignAmplitude = float(std::exp(g * kDbToLn));
  mOutGain = OutGainFor(DimNow(), mDesignAmplitude);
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
  // The design in force is about to be replaced: a glide goes on from it.
  if (mGlide.startPending) {
    mGlide.startPending = false;
    TakeGlideStart(mGlide.startKept);
  }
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

void VpBiquad::FollowRate() {
  KVQFilter::FollowRate();
  mRest.holds = false;
}

void VpBiquad::UpdateControls(bool settle) {
  double lastSeen = cutoffSeen;
  const bool knobWasGliding = mGlide.knob.Gliding();
  const Controls c = ReadControls();
  mRest.holds = false;
  double x = c.knob;
  Glides& g = mGlide;
  // Whether this update leaves everything but the smoothers as it found
  // it: the knob's glide stands at the knob.
  const bool knobRests = g.knob.Rests(x);
  // Under a modulation the knob's part of the cut-off glides and the
  // modulation is added to it as it comes (a glide would slow it down).
  // The glide steps once an update, every other block.
  const bool modulated = (c.wired & 3) != 0;
  const bool knobMoved = g.knob.Moved(x);
  // A moved depth moves its control as the control's knob would: its steps
  // carry the memory over as the knob's glide under a modulation does.
  bool depthMoved = false;
  const double depthsBefore[4] = {g.depths[0], g.depths[1], g.depths[2], g.depths[3]};
  for (int32_t k = 0; k < 4; ++k) {
    depthMoved = depthMoved || !(c.depths[k] == g.depths[k]);
    g.depths[k] = c.depths[k];
  }
  depthMoved = depthMoved && c.wired != 0 && glideCutoff && !settle;
  if (modulated && glideCutoff && !settle && filterType != 21 && g.knob.Glides(knobMoved, true)) {
    x = g.knob.Toward(x, ctx.Rate());
  } else {
    g.knob.Jump(x);
  }
  if (c.wired & 1) x += c.cutoffMod;
  if (c.wired & 2) x += c.cutoffModPol;
  x = std::clamp(x, 0.0, 1.0);
  if (modulated && glideCutoff && filterType != 21) {
    const double modulatedCutoff = x;
    if (settle) {
      g.depthFollow = Glides::DepthFollow::None;
    } else {
      x = FollowDepthMove(x, !(c.depths[0] == depthsBefore[0]) || !(c.depths[2] == depthsBefore[2]));
    }
    g.modulatedKept = true;
    g.modulatedCutoff = modulatedCutoff;
    g.designedCutoff = x;
    // Its steps carry the memory over as a moved depth's do.
    depthMoved = depthMoved || (g.depthFollow != Glides::DepthFollow::None && !settle);
  }
  const bool moved = g.cutoff.Moved(x);
  const double r = c.resonance;
  const bool resonanceModulated = (c.wired & 4) != 0;
  const bool resonanceMoved = g.resonance.Moved(r);
  const double gain = c.gain;
  const bool gainModulated = (c.wired & 8) != 0;
  const bool gainMoved = g.gain.Moved(gain);
  if (settle) {
    // The smoothers stand at their targets: no glide from wherever they
    // stood when the filter last ran, and no sweep to flatten a ripple for.
    cutoffSmoother.stepState = x + BlockSmoother::kGuard;
    resonanceSmoother.stepState = r + BlockSmoother::kGuard;
    gainSmoother.stepState = gain + BlockSmoother::kGuard;
    dirty.store(1, std::memory_order_relaxed);
  }
  smoothedCutoff = cutoffSmoother.Step(x);
  smoothedResonance = resonanceSmoother.Step(r);
  smoothedGain = gainSmoother.Step(gain);
  if (settle) lastSeen = smoothedCutoff;
  if (CheckChanged() || dirty.load(std::memory_order_relaxed)) {
    double d = 5.0 * (lastSeen - smoothedCutoff);
    d *= d;
    extraValue = d == 0.0 ? 1.0 : std::min(1.0, 0.01 / d);
    if (mapCutoff && filterType != 21) smoothedCutoff = CutoffKnobToHz(float(smoothedCutoff)) * ctx.InverseRate();
    dirty.store(0, std::memory_order_relaxed);
    // A vowel's position glides from 0 as well: it is a knob position.
    const bool allows = glideCutoff && !settle && (filterType == 21 || smoothedCutoff > 0.0) && !modulated;
    // A gain its knob moved glides the same way (a peak's, a vowel's or a
    // shelf's gain, in decibels), unless a modulation drives it.
    const bool gainAllows = glideCutoff && !settle && mUpdate == Update::Common && !gainModulated &&
                            (mSection == Section::Peak || mSection == Section::Vowel ||
                             ((mSection == Section::LowShelf ||
                                                            mSection == Section::HighShelf) && smoothedGain > 0.0));
    // So does a resonance (a section's Q, a Chebyshev design's ripple).
    const bool resonanceAllows = glideCutoff && !settle && filterType != 21 && !resonanceModulated;
    g.cutoffTarget = smoothedCutoff;
    g.gainTarget = smoothedGain;
    g.resonanceTarget = smoothedResonance;
    const bool cutoffGlides = g.cutoff.Glides(moved, allows);
    const bool gainGlides = g.gain.Glides(gainMoved, gainAllows);
    const bool resonanceGlides = g.resonance.Glides(resonanceMoved, resonanceAllows);
    if (!cutoffGlides) g.cutoff.Jump(smoothedCutoff);
    if (!gainGlides) g.gain.Jump(smoothedGain);
    if (!resonanceGlides) g.resonance.Jump(smoothedResonance);
    if (!cutoffGlides && !gainGlides && !resonanceGlides) {
      // Nothing glides, and no knob's glide under a modulation goes on or
      // ends here to carry the memory over: the block runs the new design
      // as a whole, and the design it replaces is not needed.
      if (!knobWasGliding && !g.knob.Gliding() && !depthMoved) g.startPending = false;
      Redesign(extraValue);
      // A knob's glide under a modulation carries the memory over as the
      // other glides do.
      g.carry = g.knob.Gliding() || depthMoved;
      g.depthMoved = depthMoved;
      return;
    }
    if (cutoffGlides) g.cutoff.Start();
    if (gainGlides) g.gain.Start();
    if (resonanceGlides) g.resonance.Start();
  }
  if (g.Any()) {
    GlideStep();
    return;
  }
  mRest.holds =
      !settle && knobRests && !knobWasGliding && !g.knob.Gliding() && !moved && !resonanceMoved && !gainMoved;
  mRest.settled = false;
  mRest.controls = c;
  mRest.cutoff = x, mRest.resonance = r, mRest.gain = gain;
}

bool VpBiquad::StepAtRest() {
  const double heldCutoff = cutoffSmoother.stepState, heldResonance = resonanceSmoother.stepState,
               heldGain = gainSmoother.stepState;
  const double c = cutoffSmoother.Step(mRest.cutoff);
  const double r = resonanceSmoother.Step(mRest.resonance);
  const double g = gainSmoother.Step(mRest.gain);
  if (c == cutoffSeen && r == resonanceSeen && g == gainSeen) {
    smoothedCutoff = c, smoothedResonance = r, smoothedGain = g;
    mRest.settled = SameBits(cutoffSmoother.stepState, heldCutoff) &&
                    SameBits(resonanceSmoother.stepState, heldResonance) && SameBits(gainSmoother.stepState, heldGain);
    return true;
  }
  cutoffSmoother.stepState = heldCutoff, resonanceSmoother.stepState = heldResonance, gainSmoother.stepState = heldGain;
  return false;
}

double VpBiquad::FollowDepthMove(double x, bool depthMoved) {
  Glides& g = mGlide;
  using Follow = Glides::DepthFollow;
  // Where the owner paces its glides and the cut-off's glide takes that
  // pace (no peak: GlideStep), the depth's glide is a faster one-pole
  // (kDepthSeconds): the plain 20 ms after the cut-off's own smoother left
  // a moved depth 25 to 40 ms behind a moved knob. At a resonance the
  // faster glide swelled a tone (NOISE's low-pass at 90 %, 8 kHz: x1.53
  // the held renders' peak at 10 ms).
  const bool paced = smoothedResonance < kPacedResonance;
  g.depthMove.Paced(paced);
  g.depthMoveOffset.Paced(paced);
  if (depthMoved && g.modulatedKept) {
    // While a depth moves, the modulated cut-off follows through the one
    // glide. The depth's own glide aims at the value its target gives,
    // which the range's bounds may cut short: a depth falling from +1 to -1
    // carries the cut-off to its bound half way, at full speed, and the
    // bound stops it dead. A high-pass stopped so at its lowest cut-off
    // rang up to 1.7 times above the tone it then passes; glided, the
    // cut-off slows down into the bound as a knob's move does.
    // Below 44.1 kHz it takes 44.1 kHz's step a sample, as a resonant
    // knob's glide does: paced in seconds at 8 kHz, a DESTROY's or NOISE's
    // low-pass at a high Q, its depth jumped end to end, swept the
    // resonance across the fold's partials in steps that rang to 1.8 times
    // the loudest render held at any setting between.
    if (g.depthFollow != Follow::Glide) {
      g.depthFollow = Follow::Glide;
      g.depthMove.Jump(g.designedCutoff);
    }
    return g.depthMove.Toward(x, CutoffGlide::ResonantPace(ctx.Rate()));
  }
  if (g.depthFollow == Follow::None) return x;
  // The depth stands: the modulation is followed as it comes again, and
  // what the glide was short of it dies away (a glide chasing a fast
  // modulation would never arrive), at the glide's own pace.
  if (g.depthFollow == Follow::Glide) {
    g.depthFollow = Follow::Offset;
    g.depthMoveOffset.Jump(g.designedCutoff - g.modulatedCutoff);
  }
  const double offset = g.depthMoveOffset.Toward(0.0, CutoffGlide::ResonantPace(ctx.Rate()));
  if (!g.depthMoveOffset.Gliding()) g.depthFollow = Follow::None;
  return std::clamp(x + offset, 0.0, 1.0);
}

double VpBiquad::GlidePaceRate() const {
  // A glide moves a design by equal steps of log tan(pi f), and a step of
  // that measure moves the poles' angle by the same share of the section's
  // own bandwidth at every frequency: how much a resonance rings follows
  // the step a sample alone (CutoffGlide::ResonantPace). Paced in seconds,
  // a peak boosted 24 dB at a high Q, jumped from the knob's bottom to its
  // top, rang at -55 dBFS above a quarter of the rate at 8 kHz, against
  // -157 at 44.1 kHz. The other sections have their zeros at z = -1 (or
  // pass everything), which keep such a ring out of their output; slowed,
  // a low-pass after a shaper's fold let the fold's top through for
  // longer.
  const double rate = ctx.Rate();
  // An owner's faster pace holds from 44.1 kHz up. Below, the glides keep
  // their own: the same hertz lie nearer the top of the rate's range, and
  // there a faster glide's designs rang (a shelf's frequency at 8 kHz).
  if (!(rate < 44100.0)) return rate / glidePace;
  const bool rings = mSection == Section::Peak || mSection == Section::LowShelf || mSection == Section::HighShelf;
  return rings ? CutoffGlide::ResonantPace(rate) : rate;
}

void VpBiquad::GlideStep() {
  Glides& g = mGlide;
  g.stepped = true;
  const double pace = GlidePaceRate();
  if (g.cutoff.Gliding()) {
    // A resonant design keeps the plain glide: swept faster across a tone,
    // its peak swelled it (HP/LP 24dB at half resonance, its cut-off
    // jumped across the knob: x1.31-1.36 the held renders' peak at 8 and
    // 44.1 kHz, x1.45-1.53 paced).
    g.cutoff.Paced(smoothedResonance < kPacedResonance);
    const double from = g.cutoff.at;
    smoothedCutoff = g.cutoff.Toward(g.cutoffTarget, pace);
    extraValue = GlideRippleFactor(from, smoothedCutoff);
  } else {
    smoothedCutoff = g.cutoff.at;
  }
  smoothedGain = g.gain.Gliding() ? g.gain.Toward(g.gainTarget, pace) : g.gain.at;
  smoothedResonance = g.resonance.Gliding() ? g.resonance.Toward(g.resonanceTarget, pace) : g.resonance.at;
  Redesign(extraValue);
  g.carry = true;
}

double VpBiquad::GlideRippleFactor(double from, double to) const {
  // A fast sweep of the cut-off flattens a Chebyshev ripple: the factor
  // (5 d)^2 -> min(1, 0.01 / (5 d)^2) on the control's move d over an
  // update. Under a glide the sweep the design makes is the glide's own,
  // not the knob's jump: the jump's factor would flatten the ripple for one
  // update and give it back at the next, a step of up to the whole ripple
  // in the pass band's gain. The design moves every block and the control
  // once an update (two blocks): an update's move is two steps. A mapped
  // cut-off's control is log2(hz / 50) over the knob's span in octaves.
  // The step is the designs' own: a cut-off above the highest frequency a
  // design takes (the top of the knob at a low rate) is designed there, and
  // a step measured from beyond it would flatten the ripple of a design
  // that barely moved, and give it back at the next step.
  from = std::min(from, kMaxNormalisedFrequency);
  to = std::min(to, kMaxNormalisedFrequency);
  // Below 44.1 kHz an update spans more time and a glide's step per update
  // grows with it (at 8 kHz five and a half times): taken as it is, the
  // ripple fell to almost nothing at a glide's first steps and came back
  // over its last few, a design moved further at each step than the
  // cut-off's own step moves it. The step is taken per 44.1 kHz update
  // there, so the ripple follows a glide as it does at 44.1 kHz.
  const double perUpdate = std::min(1.0, ctx.Rate() / 44100.0);
  const double step = (mapCutoff ? std::log2(from / to) / kCutoffKnobOctaves : from - to) * perUpdate;
  double d = 5.0 * 2.0 * step;
  d *= d;
  if (!std::isfinite(d)) return 1.0;
  return d == 0.0 ? 1.0 : std::min(1.0, 0.01 / d);
}

int32_t VpBiquad::GlideSections() const {
  if (!mStateDirect) return mStateOrder;
  return mStateOrder == 2 ? 1 : 0;
}

bool VpBiquad::SectionSignals(double (*sig)[2]) const {
  const int32_t n = GlideSections();
  sig[0][0] = mGlide.lastIn[0], sig[0][1] = mGlide.lastIn[1];
  sig[n][0] = mGlide.lastOut[0], sig[n][1] = mGlide.lastOut[1];
  // The sections are alike, or of one scale (a Chebyshev pair, each at unit
  // gain where its band is untouched), and no design here makes both a2 and
  // b2 near 0.
  return biquad_glide::SolveSignals(n, mTaps.get(), mDelay.get(), sig);
}

void VpBiquad::SettleControls() {
  TakeRequests();
  if (filterType != kNoFilter) UpdateControls(true);
}

void VpBiquad::StartAt(const double* in, const double*) {
  mLeaving.startPending = false;
  TakeRequests();
  if (filterType == kNoFilter) return;
  RestartOutGain();
  UpdateControls(true);
  // The memory set here was not written from the inputs and outputs kept.
  mGlide.lastKept = false;
  if (!mHaveState) return;
  const bool warm = (idled || mFormTaken) && mOffInput.Held() > 0;
  mFormTaken = false;
  // Input kept before the block stopped running no longer leads up to
  // this signal.
  if (!warm) mOffInput.Clear();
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
  // A warm start runs over the kept input faded in from silence
  // (WarmFromFadedIn): its memory starts cleared.
  const double first = warm ? 0.0 : in[0];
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
  if (warm) {
    mWarming = true;
    WarmFromFadedIn();
    mWarming = false;
  }
}

void VpBiquad::WarmFromFadedIn() {
  // Started at the kept input's first sample, as a steady signal there
  // would leave it, a filter begins with a step in the signal's slope,
  // which holds every frequency. A resonant design near the top of the
  // band (a high-pass at its highest cut-off at 8 kHz, its poles next to
  // z = -1) rang from it for over 100 ms, far beyond the 30 ms kept: a
  // mode moved to it peaked at 7 times the level it then settles at, a
  // switch on at 8.5 times the input. Faded in over the first half of
  // what was kept (a raised cosine) from a cleared memory, the input
  // holds nothing far from its own frequencies, and the second half lets
  // the filter settle on the signal itself.
  const int32_t blocks = mOffInput.Replaying();
  const double fade = double(std::max(blocks / 2, 1) * kBlock);
  alignas(64) double faded[kBlock];
  alignas(64) double aside[kBlock];
  int64_t at = 0;
  mOffInput.Replay([&](const double* block) {
    for (int32_t i = 0; i < kBlock; ++i, ++at) {
      const double w = double(at) < fade ? 0.5 - 0.5 * std::cos(std::numbers::pi * double(at) / fade) : 1.0;
      faded[i] = w * block[i];
    }
    RunAside(faded, aside);
  });
  mOffInput.Clear();
  idled = false;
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


void VpBiquad::KeepLeavingForm() {
  Leaving& l = mLeaving;
  l.sections = 0;
  l.startPending = true;
  if (!mHaveState || !mGlide.HaveLast() || filterType == kNoFilter) return;
  const int32_t sections = GlideSections();
  if (sections == 0 || !SectionSignals(l.sig)) return;
  for (int32_t s = 0; s < sections; ++s) biquad_glide::Normalise(mTaps.get() + 6 * s, l.coefficients + 5 * s);
  l.outGain = filterType == 10 || filterType == 12 || filterType == 21 ? double(mOutGain) : 1.0;
  l.sections = sections;
}

void VpBiquad::RunLeavingForm() {
  Leaving& l = mLeaving;
  if (l.sections == 0) {
    vpCopyF64(input1, leaving1, kBlock);
    return;
  }
  biquad_glide::Run(input1, leaving1, kBlock, l.sections, l.coefficients, l.coefficients, l.sig, l.memory);
  if (l.outGain != 1.0) vpMulConstInPlaceF64(leaving1, kBlock, l.outGain);
}

bool VpBiquad::StartBlock() {
  if (leaving1 && !mWarming) {
    // Before anything else: the block may run in place.
    RunLeavingForm();
    // The new form starts at the signal, warmed over the input kept up to
    // this block.
    if (mLeaving.startPending) StartAt(input1);
  }
  if (mKeepsInput && !mWarming) {
    // Kept from the last switch off or start on.
    if (idled) mOffInput.Clear();
    mOffInput.Push(input1);
  }
  idled = false;
  TakeRequests();
  if (filterType == kNoFilter) return false;
  int32_t phase = updatePhase;
  updatePhase ^= 1;
  // While a depth moves, the controls are read every block (else every
  // other): a modulated design follows the depth in steps half as large.
  const bool update = (phase & 1 || dirty.load(std::memory_order_relaxed) || DepthMoving()) && !mHandingBack;
  if (mRest.holds && mHaveState && (!update || UpdateAtRest())) {
    // Nothing glides or moves: what the block would clear is clear, and
    // the update would leave the controls and the design as they are.
    if (glideCutoff) mGlide.nextIn[0] = input1[kBlock - 2], mGlide.nextIn[1] = input1[kBlock - 1];
    return true;
  }
  return StartMoving(update);
}

bool VpBiquad::StartMoving(bool update) {
  Glides& g = mGlide;
  if (mRest.holds && !mHaveState && (!update || UpdateAtRest())) {
    DSPShell::RunBlock();
    return false;
  }
  const bool step = !update && g.Any() && !mHandingBack;
  const bool kept = g.haveSig && g.HaveLast();
  g.haveSig = false;
  g.haveSolved = false;
  g.stepped = false;
  g.depthMoved = false;
  g.carry = false;
  g.run = false;
  g.fromSections = 0;
  const bool knobGliding = g.knob.Gliding();
  // The design in force as the block starts is what a glide goes on from,
  // but only a block that redesigns needs it: it is taken as the first
  // design of the block replaces it (a still filter's blocks take nothing).
  g.startPending = glideCutoff && (update || step);
  g.startKept = kept;
  if (update) {
    UpdateControls(false);
  } else if (step) {
    GlideStep();
  }
  g.startPending = false;
  if (!mHaveState) {
    DSPShell::RunBlock();
    return false;
  }
  // Without a start taken nothing was redesigned: nothing to run along or
  // carry over.
  if (g.fromSections != 0) {
    g.run = GlideRuns(update && knobGliding && !g.knob.Gliding());
    if (!g.run && g.carry) CarryMemory();
  }
  if (glideCutoff) g.nextIn[0] = input1[kBlock - 2], g.nextIn[1] = input1[kBlock - 1];
  return true;
}

void VpBiquad::TakeGlideStart(bool kept) {
  Glides& g = mGlide;
  if (!mHaveState || !g.HaveLast()) return;
  const int32_t sections = GlideSections();
  if (sections == 0) return;
  g.fromDirect = mStateDirect;
  g.fromOrder = mStateOrder;
  g.haveSolved = SectionSignals(g.solved);
  if (!kept) {
    if (!g.haveSolved) return;
    vpCopyF64(&g.solved[0][0], &g.sig[0][0], 2 * (sections + 1));
  }
  for (int32_t s = 0; s < sections; ++s) biquad_glide::Normalise(mTaps.get() + 6 * s, g.from + 5 * s);
  g.fromOutGain = mOutGain;
  g.fromSections = sections;
}

bool VpBiquad::GlideRuns(bool knobEnded) {
  Glides& g = mGlide;
  if (g.fromSections == 0 || !(g.stepped || g.depthMoved || g.knob.Gliding() || knobEnded)) return false;
  const int32_t sections = GlideSections();
  if (sections != g.fromSections) return false;
  bool moved = mOutGain != g.fromOutGain;
  for (int32_t s = 0; s < sections; ++s) biquad_glide::Normalise(mTaps.get() + 6 * s, g.to + 5 * s);
  for (int32_t k = 0; k < 5 * sections; ++k) moved |= g.to[k] != g.from[k];
  g.sections = sections;
  return moved;
}

void VpBiquad::CarryMemory() {
  Glides& g = mGlide;
  // Only between designs of one form (a refused design leaves the old
  // one, whose memory stays as it is).
  if (!g.haveSolved || mStateDirect != g.fromDirect || mStateOrder != g.fromOrder) return;
  const int32_t sections = GlideSections();
  for (int32_t s = 0; s < sections; ++s) biquad_glide::Normalise(mTaps.get() + 6 * s, g.to + 5 * s);
  biquad_glide::WriteMemory(sections, g.to, g.solved, mDelay.get());
}

void VpBiquad::FinishBlock() {
  double* dly = mDelay.get();
  Glides& g = mGlide;
  // Every memory value in use, not only the first: a decaying tail must
  // never turn subnormal. A non-finite value (from a non-finite input)
  // would stay for good: the memory is cleared and the filter starts again
  // from silence.
  // Two values at a time, each through the very operations it would take
  // alone; v - v is 0 for a finite v and NaN otherwise, and a sum of zeros
  // stays 0. An odd count takes the value after the last in use along: it
  // stays +0.0, which the flush leaves as it is (the memory has room for
  // it, 24 values, and mMemoryInUse is at most 24).
  const int32_t used = mMemoryInUse;
  const TwoDoubles tiny = {1e-15, 1e-15};
  TwoDoubles spread = {0.0, 0.0};
  for (double *p = dly, *end = dly + used; p < end; p += 2) {
    TwoDoubles v = LoadEach(p);
    v = (v + tiny) - tiny;
    std::memcpy(p, &v, sizeof v);
    spread += v - v;
  }
  const bool finite = spread[0] + spread[1] == 0.0;
  if (!finite) vpZeroF64(dly, used);
  if (glideCutoff) {
    // Every block: two values each, copied in place (a library call costs
    // more than the copy).
    g.lastIn[0] = g.nextIn[0], g.lastIn[1] = g.nextIn[1];
    g.lastOut[0] = output1[kBlock - 2], g.lastOut[1] = output1[kBlock - 1];
    g.lastKept = finite;
  }
  // The signals a next glide block goes on from, where the memory would
  // have to be solved for them again.
  g.haveSig = g.run && g.HaveLast() && AllFinite(&g.sig[0][0], 2 * (g.sections + 1));
  if (filterType == 10 || filterType == 12 || filterType == 21) ApplyOutGain();
}

void VpBiquad::ApplyOutGain() {
  // The compensation moves across the block in its ramp's straight line.
  // The design's part follows the design: along the same line where the
  // block ran from the last block's design to the new one (a glide's
  // step), else stepped with it at the block's start, as its coefficients
  // are.
  const float asked = mGainCompensation;
  if (mDimKnown && !mGlide.run && mAmplitudeEnd == mDesignAmplitude && !mDim.Moving() &&
      double(asked) == mDim.To()) {
    // Settled: the output gain the last block ended at.
    vpMulConstInPlaceF64(output1, kBlock, double(mOutGain));
    return;
  }
  mDim.Next(double(asked), ctx.Rate());
  mDimAt = float(mDim.To());
  mDimKnown = true;
  const float to = OutGainFor(mDimAt, mDesignAmplitude);
  const float from = OutGainFor(float(mDim.From()), mGlide.run ? mAmplitudeEnd : mDesignAmplitude);
  if (from != to) {
    biquad_glide::RampGain(output1, kBlock, double(from), double(to));
  } else {
    vpMulConstInPlaceF64(output1, kBlock, double(to));
  }
  mOutGain = to;
  mAmplitudeEnd = mDesignAmplitude;
}

void VpBiquad::Filter() {
  if (mGlide.run) {
    biquad_glide::Run(input1, output1, kBlock, mGlide.sections, mGlide.from, mGlide.to, mGlide.sig, mDelay.get());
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
  if (runA && runB && !a.mGlide.run && !b.mGlide.run) {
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
  mStateOrder = order;
  // A direct form of order n keeps n memory values.
  mMemory = mState->delayLine;
  mDesigned = DesignInputs{order, freq, vp::currentLevel()};
  return true;
}

void VpFixBiquad::FilterInPlace(double* block, int32_t n) {
  if (mState) vpIirFilterInPlaceF64(block, n, mState);
}

void VpFixBiquad::ClearMemory() { vpIirLoadDelayF64(mState, nullptr); }

void VpFixBiquad::ClearMemoryIfNonFinite() {
  for (int32_t k = 0; k < mStateOrder; ++k) {
    if (!std::isfinite(mMemory[k])) {
      ClearMemory();
      return;
    }
  }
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
