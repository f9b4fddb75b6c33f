#include "engine/shaper.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>

#include "engine/effect_util.h"
#include "vector/math/vm_exp_log.h"
#include "vector/math/vm_recip.h"
#include "vector/math/vm_trig.h"
#include "vector/signal/arith.h"
#include "vector/signal/thresholds.h"

namespace {

constexpr double kPi = std::numbers::pi;
constexpr int32_t kNoFilter = KVQFilter::kNoFilter;

bool IsOdd(int32_t type) { return type == 15 || type == 17 || type == 19 || type == 21 || type == 24; }

}  // namespace

Shaper::Shaper(EngineContext& c, bool inverted, int32_t type)
    : DSPShell(c, inverted),
      mType(type),
      mEffectiveType(type),
      mCurve(type),
      mFilterType(type == 23 ? 3 : 0),
      mFilter(c, inverted, type == 23 ? 3 : 0, 1, 24.0f) {
  for (int32_t i = 0; i < kBlock; ++i) mDrive[i] = mPreGain[i] = mPostGain[i] = 1.0;
  mFilter.gainTarget = 0.4;
  // Its cut-off is a knob: a move glides.
  mFilter.glideCutoff = true;
  mFilter.PaceGlides();
  // LOFI I's high-pass sits below the tone, where its resonance is heard
  // through the damping it sets: glided in steps of its Q, a fall arrived
  // late.
  if (type == 23) mFilter.GlideResonanceByDamping();
  ClearState();
  if (IsOdd(type)) {
    mFilterChoice = true;
    mFilter.SetResonance(0.0f);
    // A filter chosen (or another type of it) starts from the signal it
    // would have run on.
    mFilter.KeepRecentInput(0.03);
  }
  if (type == 6) {
    mFilter.SetType(12);
    mFilter.SetResonanceOffset(0.05);
    mFilter.SetResonanceScale(4.0);
    return;
  }
  switch (type) {
    case 14: case 15: mRoutine = Routine::Saturate; break;
    case 16: case 17: mRoutine = Routine::Rectify; break;
    case 18: case 19: mRoutine = Routine::Destroy; break;
    case 20: case 21: mRoutine = Routine::Destroy, mNoise = true; break;
    case 23: case 24: mRoutine = Routine::LofiI; break;
    default: break;
  }
  Prepare();
}

void Shaper::ClearState() { mFilter.ClearState(); }

void Shaper::SetParam(int32_t index, double v) {
  if (!std::isfinite(v)) return;
  if (mType == 6) {
    switch (index) {
      // A new curve is a form the block takes at its next run (TakeForm).
      case 0: mEffectiveType = fx::TruncClamped(v, -1, 100); break;
      case 1:
        mFilter.gainTarget = double(float(v));
        mMix = std::min(v + 0.1, 1.0);
        break;
      case 2: mFilter.SetParam(0, v); break;
      case 3: mFilter.SetResonance(float(v * v)); break;
      case 4: mFilter.SetParam(2, v); break;
      default: break;
    }
    return;
  }
  switch (index) {
    case 0: mDriveTarget = v; break;
    case 1: mFilter.SetParam(0, v); break;
    case 2:
      if (mFilterChoice) {
        int32_t t = fx::TruncClamped(v, -1, 100);
        if (t != mFilterType) {
          mFilterType = t;
          mFilter.SetType(t);
        }
        mFilter.SetResonance(t == 10 || t == 12 ? 0.4f : 0.0f);
      } else {
        mFilter.SetResonance(float(2.0 * v));
      }
      break;
    case 3: mFilter.SetParam(2, v); break;
    case 4: wetAmount = v; break;
    default: break;
  }
}

void Shaper::PassPointers(Relaxed<const double*>* mine, bool depths) {
  Relaxed<const double*>* theirs = depths ? mFilter.depth : mFilter.source;
  if (mType == 6) {
    theirs[0] = mine[2].load();
    theirs[2] = mine[4].load();
    theirs[1] = mine[3].load();
    const double* mix = mine[1].load();
    theirs[3] = depths && mix ? &mGainDepth : mix;
  } else {
    theirs[0] = mine[1].load();
    theirs[2] = mine[3].load();
    theirs[1] = mine[2].load();
  }
}

void Shaper::PassModDepths() {
  PassPointers(depth, true);
  mFilter.PassModDepths();
}

void Shaper::PassModSources() {
  PassPointers(source, false);
  mFilter.PassModSources();
}

void Shaper::RunBlock() {
  double* out = fx::OutputBlock(*this);
  if (mType == 6) {
    RunWaveShape(input1, out);
  } else {
    RunDriven(input1, out);
  }
}

void Shaper::StartAt(const double* in, const double*) {
  // A block that ran the block before, handing back to its input (a new
  // curve is handed over so: back to the input in the old curve, then on
  // in the new one), has a filter that followed the signal up to here.
  // Started again from a steady input, a boosted peak filter rings, and a
  // folding curve turns the ring into high frequencies.
  if (handBackTold == 1) return;
  if (mType == 6) {
    mDepthWired = false;
    FollowGainDepth();
  }
  const bool before = mType == 6 || mRoutine == Routine::Saturate || mRoutine == Routine::Rectify;
  if (before && (mType == 6 || mFilterType != kNoFilter)) mFilter.StartAt(in);
}

void Shaper::FilterInto(const double* in, double* out) {
  // A filter chosen where there was none starts at the signal.
  mFilterFade.Run(mFilter, true, in, out);
}

bool Shaper::FormWaiting() const { return mType == 6 && mEffectiveType != mCurve; }

void Shaper::TakeForm() {
  if (!FormWaiting()) return;
  // A new curve starts from silence: its work blocks and states cleared.
  mCurve = mEffectiveType;
  vpZeroF64(mTmp, 3 * kBlock);
  vpZeroF64(work, 2 * kBlock);
  mX1 = mF1 = mHeld = mPhase = 0.0;
}

bool Shaper::GlideDepth(double set, double* out) {
  if (!mDepthWired) mDepthGlide.first = mDepthGlide.second = set;
  mDepthWired = true;
  return mDepthGlide.Run(set, smootherB, out, kBlock);
}

void Shaper::FollowGainDepth() {
  if (const double* d = depth[1].load()) {
    const double set = LoadRelaxed(d);
    alignas(64) double now[kBlock];
    mGainDepth = GlideDepth(set, now) ? now[kBlock - 1] : set;
  } else {
    mDepthWired = false;
  }
}

void Shaper::RunWaveShape(const double* in, double* out) {
  FollowGainDepth();
  // Run through a hand-over, the curve changes at its switch; else at once.
  if (!FormHeld()) TakeForm();
  FilterInto(in, scratch);
  double m = mMix;
  if (depth[1].load()) m = fx::Clamp01(m + ModTerm(1));
  // Above 0.99 the input is left out; the share glides to what it leaves.
  const double target = m < 0.99 ? m : 1.0;
  alignas(64) double share[kBlock];
  if (mShare.Run(target, smootherB, share, kBlock)) {
    for (int32_t i = 0; i < kBlock; ++i) scratch[i] = share[i] * scratch[i] + (1.0 - share[i]) * in[i];
  } else if (target < 1.0) {
    for (int32_t i = 0; i < kBlock; ++i) scratch[i] = target * scratch[i] + (1.0 - target) * in[i];
  }
  RunCurve(mCurve, scratch, out);
}

void Shaper::RunDriven(const double* in, double* out) {
  // Outside 0..1 the curves' gains divide by zero or leave their domain;
  // the modulated drive is clipped the same way. Below 1e-12 a drive is 0:
  // LOFI I's eighth root would turn a drive that tiny into audible holds.
  auto usable = [](double v) {
    v = fx::Clamp01(v);
    return v < 1e-12 ? 0.0 : v;
  };
  const double target = mDriveTarget;
  alignas(64) double glide[kBlock];
  const bool moving = mDriveGlide.Run(target, smootherB, glide, kBlock);
  const double d = usable(target);
  if (moving)
    for (int32_t i = 0; i < kBlock; ++i) glide[i] = usable(glide[i]);
  fx::ModValues mod;
  if (fx::LoadMod(*this, 0, &mod)) {
    // Per sample: the source is the modulator's block of 32 values.
    const double* perSample = mod.sourceBlock;
    const double k = mod.depth;
    // A moved depth glides as the drive does, per sample (it is wired as
    // set: MovesOwnDepth): stepped, the curve's gains would jump by the
    // source times the depth's step.
    alignas(64) double depthNow[kBlock];
    const bool depthMoving = GlideDepth(k, depthNow);
    for (int32_t i = 0; i < kBlock; ++i)
      mDrive[i] = fx::Clamp01(LoadRelaxed(perSample + i) * (depthMoving ? depthNow[i] : k) + (moving ? glide[i] : d));
    Prepare();
  } else {
    mDepthWired = false;
    if (moving) {
      vpCopyF64(glide, mDrive, kBlock);
      Prepare();
    } else if (mDrive[0] != d || mDrive[kBlock - 1] != d) {
      for (int32_t i = 0; i < kBlock; ++i) mDrive[i] = d;
      Prepare();
    }
  }
  bool filtered = mFilterType != kNoFilter;
  // A filter set to none hands back to its input in the type it had, as a
  // filter chosen where there was none hands over from it: cut at once, an
  // all-pass or a high-pass stepped the waveform by all it changed. Once
  // handed back (or never on) it keeps what it would have read for a
  // filter chosen later.
  const bool handingBack = !filtered && mFilterFade.Live();
  auto unfiltered = [&](const double* x, double* y) {
    if (filtered) return;
    if (handingBack && mFilterFade.Run(mFilter, false, x, y)) return;
    if (!handingBack) mFilterFade.Off();
    if (mFilterChoice) mFilterFade.Idle(mFilter, x);
    if (x != y) vpCopyF64(x, y, kBlock);
  };
  switch (mRoutine) {
    case Routine::Saturate:
      if (filtered) {
        FilterInto(in, scratch);
        vpMulInPlaceF64(mPreGain, scratch, kBlock);
      } else {
        unfiltered(in, scratch);
        vpMulInPlaceF64(mPreGain, scratch, kBlock);
      }
      CurveSaturate(scratch, out);
      vpMulInPlaceF64(mPostGain, out, kBlock);
      break;
    case Routine::Rectify: {
      const double* x = in;
      if (filtered) {
        FilterInto(in, scratch);
        x = scratch;
      } else {
        unfiltered(in, scratch);
        x = scratch;
      }
      CurveRect(x, out);
      vpMulInPlaceF64(mPostGain, out, kBlock);
      for (int32_t i = 0; i < kBlock; ++i) out[i] = std::clamp(out[i], -1.0, 1.0);
      break;
    }
    case Routine::Destroy:
      Fold(in, out);
      if (mNoise) vpMulConstInPlaceF64(out, kBlock, 0.5);
      if (filtered) FilterInto(out, out);
      unfiltered(out, out);
      break;
    case Routine::LofiI: {
      vpMulF64(in, mPreGain, scratch, kBlock);
      vpMulConstInPlaceF64(scratch, kBlock, 1.25);
      fx::SampleHold(scratch, out, mLofiStep, &mPhase, &mHeld);
      vpTanhFastF64(out, out, kBlock);
      if (filtered) FilterInto(out, out);
      unfiltered(out, out);
      break;
    }
    case Routine::None:
      if (in != out) vpCopyF64(in, out, kBlock);
      break;
  }
}

void Shaper::Prepare() {
  const double* d = mDrive;
  switch (mRoutine) {
    case Routine::Saturate:
      for (int32_t i = 0; i < kBlock; ++i) {
        double d2 = d[i] * d[i];
        mPreGain[i] = 1.0 + 16.0 * d2;
        mTmp[i] = 1.0 + 3.0 * d2;
      }
      vpRecipFastF64(mTmp, mPostGain, kBlock);
      break;
    case Routine::Rectify:
      for (int32_t i = 0; i < kBlock; ++i) {
        double d2 = d[i] * d[i];
        mPostGain[i] = 1.0 / (2.0 * d[i] + 1.0);
        mPreGain[i] = 1.0 + 49.0 * d2 * d2;
      }
      break;
    case Routine::Destroy:
      for (int32_t i = 0; i < kBlock; ++i) {
        double h = mNoise ? 1.25 : 1.0 / (4.0 * (1.5 - d[i]));
        mPreGain[i] = mNoise ? 100.0 * (d[i] * d[i] + 0.5) + 1.0 : 15.0 * d[i] + 1.0;
        work[i] = h;
        work[kBlock + i] = -h;
      }
      break;
    case Routine::LofiI:
      mLofiStep = fx::HoldStepAtRate(1.0 - 0.99 * std::pow(d[0], 0.125), ctx.Rate());
      for (int32_t i = 0; i < kBlock; ++i) mPreGain[i] = 1.25 * d[i] + 1.0;
      break;
    case Routine::None:
      break;
  }
}

void Shaper::RunCurve(int32_t curve, double* x, double* y) {
  switch (curve) {
    case kSaturate: CurveSaturate(x, y); break;
    case kTube: CurveTube(x, y); break;
    case kRect: CurveRect(x, y); break;
    case kSin1: CurveSin(x, y, 1.5, kPi); break;
    case kSin2: CurveSin(x, y, 0.5, 3.0 * kPi); break;
    case kSin3: CurveSin(x, y, 0.3, 5.0 * kPi); break;
    case kAsym1: CurveAsym(x, y, -4.71238898038469); break;
    case kAsym2: CurveAsym(x, y, -29.845130209103033); break;
    default:
      // No curve of that number: the curve input passes unshaped rather
      // than leaving last block's output behind.
      if (x != y) vpCopyF64(x, y, kBlock);
      break;
  }
}

void Shaper::CurveTube(const double* x, double* y) {
  // Type 6 runs TUBE with a gain of 1; the block is never prepared there.
  double* t = mTmp;
  vpTanhFastF64(x, t, kBlock);
  for (int32_t i = 0; i < kBlock; ++i) {
    double v = std::clamp(t[i] * mPreGain[i], -0.66438299, 1.0257316);
    y[i] = -1.6185656 * t[i] * (t[i] * (0.38944033 * v - 0.21108556) - 0.79618573);
  }
}

void Shaper::CurveSin(double* x, double* y, double a, double b) {
  vpClipAboveInPlaceF64(x, kBlock, 1.0);
  vpClipBelowInPlaceF64(x, kBlock, -1.0);
  double* s = mTmp;
  for (int32_t i = 0; i < kBlock; ++i) s[i] = b * (x[i] + a);
  vpSinMediumF64(s, s, kBlock);
  for (int32_t i = 0; i < kBlock; ++i) {
    double sign = x[i] > 0.0 ? 1.0 : (x[i] < 0.0 ? -1.0 : 0.0);
    y[i] = sign * (1.0 + s[i]) / 2.0;
  }
}

void Shaper::CurveAsym(double* x, double* y, double m) {
  vpClipAboveInPlaceF64(x, kBlock, 1.0);
  vpClipBelowInPlaceF64(x, kBlock, -1.0);
  vpMulConstF64(x, y, kBlock, m);
  vpSinMediumF64(y, y, kBlock);
}

void Shaper::CurveSaturate(const double* x, double* y) {
  // The sum of neighbouring samples over the sum of their norms: a
  // first-order antiderivative form of x / sqrt(1 + x^2).
  double x1 = mX1, w1 = mF1;
  for (int32_t i = 0; i < kBlock; ++i) {
    double xi = x[i];
    double w = std::sqrt(1.0 + xi * xi);
    y[i] = (xi + x1) / (w + w1);
    x1 = xi, w1 = w;
  }
  mX1 = x1, mF1 = w1;
}

void Shaper::CurveRect(const double* x, double* y) {
  // f(x) = (K + 1) x / (1 + K |x|) through its antiderivative
  // F(x) = (K + 1) / K^2 (K |x| - ln(1 + K |x|)); close samples take f at
  // their midpoint instead.
  const double* k = mPreGain;
  double* lnArg = mTmp;
  for (int32_t i = 0; i < kBlock; ++i) lnArg[i] = 1.0 + k[i] * std::fabs(x[i]);
  vpLnHighF64(lnArg, lnArg, kBlock);
  double x1 = mX1, f1 = mF1, k1 = mK1;
  for (int32_t i = 0; i < kBlock; ++i) {
    double xi = x[i], ki = k[i];
    // The difference quotient holds only between two values of one curve:
    // where K moved (a drive moved or modulated), the last sample's F is
    // taken again on this sample's curve. Taken on the old one, a moved
    // drive left the quotient off by the curves' difference over a step
    // of the signal, a burst as large as the output.
    if (ki != k1) f1 = (ki + 1.0) / (ki * ki) * (ki * std::fabs(x1) - std::log(1.0 + ki * std::fabs(x1)));
    k1 = ki;
    double F = (ki + 1.0) / (ki * ki) * (ki * std::fabs(xi) - lnArg[i]);
    if (std::fabs(xi - x1) > 0.01) {
      y[i] = (F - f1) / (xi - x1);
    } else {
      double mid = (xi + x1) / 2.0;
      y[i] = (ki + 1.0) * mid / (1.0 + ki * std::fabs(mid));
    }
    f1 = F, x1 = xi;
  }
  mX1 = x1, mF1 = f1, mK1 = k1;
}

void Shaper::Fold(const double* x, double* y) {
  // Inside +-H the signal passes; outside it folds into a triangle of
  // amplitude H.
  const double* h = work;
  double* u = mTmp;
  double* f = mTmp + kBlock;
  double* whole = mTmp + 2 * kBlock;
  vpMulF64(x, mPreGain, u, kBlock);
  for (int32_t i = 0; i < kBlock; ++i) f[i] = (u[i] - h[i]) * h[i];
  vpSplitIntFracF64(f, whole, f, kBlock);
  double limit = h[0];
  for (int32_t i = 0; i < kBlock; ++i) {
    double tri = h[i] * (std::fabs(4.0 * std::fabs(f[i]) - 2.0) - 1.0);
    y[i] = std::fabs(u[i]) < limit ? u[i] : tri;
  }
}

void Shaper::FollowRate() {
  DSPShell::FollowRate();
  mFilter.FollowRate();
  // The drive's derived values (LOFI I's step) are made again for the rate.
  mDrive[0] = std::numeric_limits<double>::quiet_NaN();
}
