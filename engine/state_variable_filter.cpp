#include "engine/state_variable_filter.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>

#include "engine/biquad_glide.h"
#include "engine/effect_util.h"
#include "engine/vp_biquad.h"
#include "vector/signal/arith.h"

KVQSVF::KVQSVF(EngineContext& c, bool inverted) : KVQFilter(c, inverted) {
  InitType(0);
  SetModeFromType(0);
  Coefficients(smoothedCutoff, smoothedResonance, smoothedCutoff);
  KVQSVF::ClearState();
  cutoffSmoother.SetTimeSeconds(0.0005, c.Rate());
}

void KVQSVF::SetModeFromType(int32_t t) {
  // mode: routine, output, whether the resonant coefficients follow.
  switch (t) {
    case 0: mRoutine = Routine::TwoStage, mOutput = Output::LowPass, mResonant = true; break;
    case 1: mRoutine = Routine::Resonant, mOutput = Output::LowPass, mResonant = true; break;
    case 2: mRoutine = Routine::Plain, mOutput = Output::LowPass, mResonant = false; break;
    case 3: mRoutine = Routine::TwoStage, mOutput = Output::HighPass, mResonant = true; break;
    case 4: mRoutine = Routine::Resonant, mOutput = Output::HighPass, mResonant = true; break;
    case 5: mRoutine = Routine::Plain, mOutput = Output::LowPass, mResonant = false; break;
    case 6: mRoutine = Routine::Resonant, mOutput = Output::BandPass, mResonant = true; break;
    case 7: mRoutine = Routine::TwoStage, mOutput = Output::BandPass, mResonant = true; break;
    case 8: mRoutine = Routine::Plain, mOutput = Output::LowPass, mResonant = false; break;
    case 9: mRoutine = Routine::TwoStage, mOutput = Output::Notch, mResonant = true; break;
    case 10: mRoutine = Routine::Resonant, mOutput = Output::InputPlusBand, mResonant = true; break;
    case 11: mRoutine = Routine::Plain, mOutput = Output::LowPass, mResonant = false; break;
    default: mRoutine = Routine::Plain, mOutput = Output::LowPass, mResonant = true; break;
  }
  mMode = t;
}

void KVQSVF::ApplyType(int32_t t) {
  // A new mode starts both stages from rest.
  filterType = t;
  SetModeFromType(t);
  ClearState();
}

void KVQSVF::Coefficients(double cutoff, double resonance, double dampingCutoff) {
  float f = std::clamp(float(cutoff), 0.0f, 1.0f);
  if (std::isnan(f)) f = 0.0f;
  float fd = std::clamp(float(dampingCutoff), 0.0f, 1.0f);
  if (std::isnan(fd)) fd = 0.0f;
  mF = double(fd);
  // Twice the cut-off over the rate, on the shared 2^x curve.
  float u = float(CutoffKnobToHz(f) * 0.02 * ctx.HundredOverRate());
  if (!(u > 0.002f)) u = 0.002f;
  if (u > kMaxU) u = kMaxU;
  mU = u;
  float v = u * u;
  // A rational approximation of tan(pi u / 2).
  double g = double(u * (15.827852249145508f + v * (-4.380795955657959f + v * 0.10928518325090408f)) /
                    (10.076322555541992f + v * (-11.076322555541992f + v)));
  mG = g;
  if (mResonant) {
    double f3 = mF * mF * mF;
    mDamp = (1.1 - 0.1 * f3) * resonance;
    mK1Resonant = (1.0 + g) - mDamp;
    mK2Resonant = 1.0 / (mK1Resonant * g + 1.0);
  }
  mK1Plain = 1.0 + g;
  mK2Plain = 1.0 / (g * (1.0 + g) + 1.0);
}

double KVQSVF::Damping(double dampingCutoff, double resonance) {
  const double f = double(std::clamp(float(dampingCutoff), 0.0f, 1.0f));
  return 1.0 - (1.1 - 0.1 * f * f * f) * resonance;
}

void KVQSVF::ClearState() {
  Coefficients(smoothedCutoff, smoothedResonance, smoothedCutoff);
  // Cleared stages have nothing to glide from.
  mGlide.Reset();
  mDampingGlide.Reset();
  mResonanceGlide.Reset();
  for (double& d : mDepthsSeen) d = std::numeric_limits<double>::quiet_NaN();
  mDepthFollowing = false;
  for (CutoffGlide& g : mDepthOffset) g.Reset();
  mDesigned[0] = mDesigned[1] = smoothedCutoff;
  mS1 = mS2 = mP1 = mP2 = 0.0;
  vpZeroF64(mHighPass, kBlock);
  vpZeroF64(mBandPass, kBlock);
  vpZeroF64(mLowPass, kBlock);
  ClearShellState();
}

void KVQSVF::SetParam(int32_t index, double v) {
  if (!std::isfinite(v)) return;
  switch (index) {
    case 0: cutoffTarget = double(std::clamp(float(v), 0.0f, 1.0f)); break;
    case 1: resonanceTarget = fx::Clamp01(v); break;
    case 2: offset = v * std::fabs(v) * polarity; break;
    // A mode is a type, taken at the block's next run.
    case 3: SetType(fx::TruncClamped(v, -1, 12)); break;
    case 4: wetAmount = v; break;
    default: break;
  }
}

void KVQSVF::Design(bool update, bool cutoffMoved, bool resonanceMoved) {
  // A modulated cut-off or resonance follows its modulation as before: a
  // glide would slow the modulation down. The stages' states are their
  // integrators' own levels, which a new design takes as they are: small
  // steps are all the glide needs.
  const bool cutoffModulated = depth[0].load() || depth[2].load();
  const bool resonanceModulated = depth[1].load() != 0;
  // The glides step as they do at 44.1 kHz a sample (ResonantPace): paced
  // in seconds, at 8 kHz a cut-off jumped end to end at a resonance of
  // 90 % rang at -62 dBFS above 2 kHz, against -90 held between its ends.
  const double pace = CutoffGlide::ResonantPace(ctx.Rate());
  // Where a glide stands after this block's step (or at once at `target`).
  auto along = [&](CutoffGlide& glide, bool moved, bool modulated, double target) {
    if (update && !glide.Glides(moved, !modulated)) {
      glide.Jump(target);
      return target;
    }
    if (!update && !glide.Gliding()) return glide.at;
    mGlideStepped = true;
    return glide.Toward(target, pace);
  };
  // Where the rate puts the knob's top above the stages' highest cut-off
  // (below 44.1 kHz), the cut-off's glide ends at that highest one: gliding
  // on to the knob's top, the design reached it at full speed (at 8 kHz
  // the integrator gain grew fourfold in the block before it stopped) and
  // the resonance, there a few hertz wide, rang on. The damping's share of
  // the cut-off follows the knob to its top, on a glide of its own.
  double cutoff = along(mGlide, cutoffMoved, cutoffModulated, std::min(smoothedCutoff, HighestKnob()));
  double damping = along(mDampingGlide, cutoffMoved, cutoffModulated, smoothedCutoff);
  if (update && cutoffModulated) FollowDepthMove(&cutoff, &damping);
  double resonance = along(mResonanceGlide, resonanceMoved, resonanceModulated, smoothedResonance);
  // Below zero damping the resonant stage oscillates, bounded by its
  // saturating integrator, and its oscillation grows as fast as the damping
  // lies below zero: a glide's tail there only holds the growth back. Once
  // the glide and its end both lie below zero, the design takes the end,
  // across one block as a step of the glide. (A resonance raised from 0 to
  // the top at 44.1 kHz reached 90 % of its held level 189 ms after the
  // move before the line, 38 ms set at once; with the damping's measure
  // alone 140 ms, with this alone 101, with both 73.)
  if (mResonant && mResonanceGlide.Gliding() && Damping(damping, resonance) < 0.0 &&
      Damping(damping, smoothedResonance) < 0.0) {
    mResonanceGlide.Jump(smoothedResonance);
    resonance = smoothedResonance;
  }
  Coefficients(cutoff, resonance, damping);
  mDesigned[0] = cutoff, mDesigned[1] = damping;
}

void KVQSVF::FollowDepthMove(double* cutoff, double* damping) {
  // Below 44.1 kHz a depth's move carried the modulated cut-off into the
  // highest one the stages reach at full speed (a tenth of a knob a block
  // at 8 kHz) and stopped it there dead: the resonance, a few hertz wide at
  // that stop, rang on. While a depth moves, the design glides towards the
  // modulated one and slows down into the stop as a knob's move does; once
  // the depth stands, the modulation is followed as it comes again and
  // what the glide fell short of dies away (a glide chasing a fast
  // modulation would never arrive). From 44.1 kHz up nothing stops the
  // cut-off short of the knob's top, and the modulation is followed as is.
  //
  // Both the glide and the dying away step as the knobs' glides do, as at
  // 44.1 kHz a sample (ResonantPace): paced in seconds, at 8 kHz and a
  // resonance of 90 % the design still came into the stop fast enough to
  // ring there (-55 dBFS above 2 kHz against -81 held between the depth's
  // ends); paced so, it stays at about -87.
  const double top = HighestKnob();
  if (!(top < 1.0)) return;
  const double pace = CutoffGlide::ResonantPace(ctx.Rate());
  if (mDepthMoving) {
    if (!mDepthFollowing) {
      mDepthFollowing = true;
      mDepthGlide[0].Jump(mDesigned[0]);
      mDepthGlide[1].Jump(mDesigned[1]);
    }
    *cutoff = mDepthGlide[0].Toward(*cutoff, pace);
    *damping = mDepthGlide[1].Toward(*damping, pace);
    mGlideStepped = true;
  } else if (mDepthFollowing || mDepthOffset[0].Gliding() || mDepthOffset[1].Gliding()) {
    if (mDepthFollowing) {
      mDepthFollowing = false;
      mDepthOffset[0].Jump(mDesigned[0] - *cutoff);
      mDepthOffset[1].Jump(mDesigned[1] - *damping);
    }
    *cutoff = std::clamp(*cutoff + mDepthOffset[0].Toward(0.0, pace), 0.0, top);
    *damping = std::clamp(*damping + mDepthOffset[1].Toward(0.0, pace), 0.0, 1.0);
    mGlideStepped = true;
  }
}

double KVQSVF::HighestKnob() {
  const double rate = ctx.Rate();
  if (!(rate == mHighestRate)) {
    mHighestRate = rate;
    // The knob position whose u reaches kMaxU, on the knob's own curve: from
    // its exponential's inverse, raised in small steps until the curve's
    // polynomial meets the stop, so that the design there is the stop's,
    // bit for bit.
    double knob = std::log2(double(kMaxU) * rate / 100.0) / kCutoffKnobOctaves;
    auto stopped = [&](double k) { return !(float(CutoffKnobToHz(float(k)) * 0.02 * ctx.HundredOverRate()) < kMaxU); };
    for (int32_t i = 0; i < 100 && knob < 1.0 && !stopped(knob); ++i) knob += 1e-4;
    mHighestKnob = knob < 1.0 && stopped(knob) ? knob : 1.0;
  }
  return mHighestKnob;
}

namespace {

// A value at sample i of a block moving from `from` to `to`, as a filter's
// glide moves its coefficients.
double Along(double from, double to, int32_t i) {
  return biquad_glide::Along(to, from - to, i, EngineContext::kBlock);
}

}  // namespace

void KVQSVF::RampG() {
  // Equal ratios a sample, from the block's last sample back: it ends on
  // the new g itself. Both ends lie in [g at the lowest u, g at kMaxU].
  const double g0 = mFrom[0], g1 = mG;
  double g = g1;
  if (g0 > 0.0 && g1 > 0.0) {
    const double ratio = std::pow(g0 / g1, 1.0 / double(kBlock));
    for (int32_t i = kBlock - 1; i >= 0; --i, g *= ratio) mRampG[i] = g;
  } else {
    for (int32_t i = 0; i < kBlock; ++i) mRampG[i] = Along(g0, g1, i);
  }
}

template <bool kRamp>
void KVQSVF::RunResonant(const double* in, double* out) {
  const double g1 = mG, d1 = mDamp;
  const double d0 = mFrom[1];
  double s1 = mS1, s2 = mS2;
  for (int32_t i = 0; i < kBlock; ++i) {
    double g = g1, k1 = mK1Resonant, k2 = mK2Resonant;
    if constexpr (kRamp) {
      g = mRampG[i];
      k1 = (1.0 + g) - Along(d0, d1, i);
      k2 = 1.0 / (k1 * g + 1.0);
    }
    double hp = (in[i] - k1 * s1 - s2) * k2;
    hp = (hp + 1e-15) - 1e-15;
    double bp = g * hp + s1;
    double lp = g * bp + s2;
    mHighPass[i] = hp, mBandPass[i] = bp, mLowPass[i] = lp;
    double w = g * hp + bp;
    double w2 = w * w, w4 = w2 * w2, w6 = w4 * w2;
    // A rational approximation of tanh(w).
    s1 = w * (w6 + 378.0 * w4 + 17325.0 * w2 + 135135.0) / (28.0 * w6 + 3150.0 * w4 + 62370.0 * w2 + 135135.0);
    s2 = g * bp + lp;
  }
  mS1 = fx::FlushTiny(s1), mS2 = fx::FlushTiny(s2);
  Select(in, out);
}

template <bool kRamp>
void KVQSVF::RunPlain(const double* in, double* out) {
  const double g1 = mG;
  double s1 = mP1, s2 = mP2;
  for (int32_t i = 0; i < kBlock; ++i) {
    double g = g1, k1 = mK1Plain, k2 = mK2Plain;
    if constexpr (kRamp) {
      g = mRampG[i];
      k1 = 1.0 + g;
      k2 = 1.0 / (g * k1 + 1.0);
    }
    double hp = (in[i] - k1 * s1 - s2) * k2;
    double bp = g * hp + s1;
    double lp = g * bp + s2;
    mHighPass[i] = hp, mBandPass[i] = bp, mLowPass[i] = lp;
    s1 = g * hp + bp;
    s2 = g * bp + lp;
  }
  mP1 = fx::FlushTiny(s1), mP2 = fx::FlushTiny(s2);
  Select(in, out);
}

template <bool kRamp>
void KVQSVF::RunStages(const double* in, double* out) {
  switch (mRoutine) {
    case Routine::Resonant: RunResonant<kRamp>(in, out); break;
    case Routine::Plain: RunPlain<kRamp>(in, out); break;
    case Routine::TwoStage:
      RunResonant<kRamp>(in, out);
      RunPlain<kRamp>(out, out);
      break;
  }
}

void KVQSVF::Select(const double* in, double* out) {
  switch (mOutput) {
    case Output::LowPass: vpCopyF64(mLowPass, out, kBlock); break;
    case Output::HighPass: vpCopyF64(mHighPass, out, kBlock); break;
    case Output::BandPass: vpCopyF64(mBandPass, out, kBlock); break;
    case Output::Notch: vpAddF64(mLowPass, mHighPass, out, kBlock); break;
    case Output::InputPlusBand: vpAddF64(in, mBandPass, out, kBlock); break;
  }
}

void KVQSVF::StartAt(const double* in, const double*) {
  double x = cutoffTarget + offset;
  if (depth[0].load()) x += ModTerm(0);
  if (depth[2].load()) x += ModTerm(2) * polarity;
  x = fx::Clamp01(x);
  cutoffSmoother.stepState = x + BlockSmoother::kGuard;
  smoothedCutoff = cutoffSeen = x;
  double r = resonanceTarget;
  if (depth[1].load()) r = fx::Clamp01(r + ModTerm(1));
  smoothedResonance = resonanceSeen = r;
  mGlide.request = x;
  mGlide.Jump(x);
  mDampingGlide.request = x;
  mDampingGlide.Jump(x);
  mResonanceGlide.request = r;
  mResonanceGlide.Jump(r);
  Coefficients(x, r, x);
  mDesigned[0] = mDesigned[1] = x;
  mS1 = mP1 = 0.0;
  mS2 = mP2 = in[0];
}

void KVQSVF::RunBlock() {
  TakeTypeRequest();
  int32_t phase = updatePhase;
  updatePhase ^= 1;
  mFrom[0] = mG, mFrom[1] = mDamp;
  mGlideStepped = false;
  // A moved depth moves a modulated design by as much as a knob's step
  // would: while it moves, the design follows it every block (not every
  // other), and the block ramps to each new design as to a glide's step.
  bool depthMoved = false, cutoffDepthMoved = false;
  for (int32_t k = 0; k < 3; ++k) {
    const double* d = depth[k].load();
    const double seen = d ? LoadRelaxed(d) : 0.0;
    const bool moved = !std::isnan(mDepthsSeen[k]) && !(seen == mDepthsSeen[k]);
    depthMoved = depthMoved || moved;
    cutoffDepthMoved = cutoffDepthMoved || (moved && k != 1);
    mDepthsSeen[k] = seen;
  }
  if (phase & 1 || depthMoved || dirty.load(std::memory_order_relaxed)) {
    double x = cutoffTarget + offset;
    if (depth[0].load()) x += ModTerm(0);
    if (depth[2].load()) x += ModTerm(2) * polarity;
    x = fx::Clamp01(x);
    const bool cutoffMoved = mGlide.Moved(x);
    mDampingGlide.Moved(x);
    smoothedCutoff = cutoffSmoother.Step(x);
    double r = resonanceTarget;
    if (depth[1].load()) r = fx::Clamp01(r + ModTerm(1));
    const bool resonanceMoved = mResonanceGlide.Moved(r);
    smoothedResonance = r;
    if (CheckChanged() || mDepthFollowing || DepthOffsetGliding()) {
      mDepthMoving = cutoffDepthMoved;
      Design(true, cutoffMoved, resonanceMoved);
      mGlideStepped = mGlideStepped || depthMoved;
      dirty.store(0, std::memory_order_relaxed);
    } else if (Gliding()) {
      Design(false, false, false);
    }
  } else if (Gliding()) {
    Design(false, false, false);
  }
  // The input-plus-band output reads the input after the stages wrote.
  const double* in = input1;
  double* out = fx::OutputBlock(*this);
  if (in == out) {
    vpCopyF64(in, mInput, kBlock);
    in = mInput;
  }
  if (mGlideStepped) {
    RampG();
    RunStages<true>(in, out);
  } else {
    RunStages<false>(in, out);
  }
}
