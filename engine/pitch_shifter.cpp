#include "engine/pitch_shifter.h"

#include <algorithm>
#include <cmath>

#include "engine/allpass_read.h"
#include "engine/biquad_glide.h"
#include "engine/effect_util.h"
#include "vector/signal/arith.h"
#include "vector/signal/iir.h"

namespace {

constexpr int32_t kMask = MVPitchShifter::kRingLength - 1;

int32_t CascadeBytes(int32_t sections) {
  int32_t size = 0;
  vpIirCascadeStateSize(sections, &size);
  return size;
}

// A head phase brought into [0, 2) by a whole modulo: a tiny window makes
// one step far larger than a cycle.
double WrapPhase(double p) {
  if (p >= 0.0 && p < 2.0) return p;
  p -= 2.0 * std::floor(p * 0.5);
  return p >= 2.0 || !(p >= 0.0) ? 0.0 : p;
}

}  // namespace

MVPitchShifter::MVPitchShifter(EngineContext& c, bool inverted, bool stereo)
    : DSPShell(c, inverted),
      mStereo(stereo),
      mVoices(stereo ? 3 : 1),
      mSpreadScale(stereo ? 0.5 : 1.0),
      mSpreadFactor{stereo ? 0.5 : 1.0, -0.5, 0.5, 1.0},
      mGain{stereo ? 1.0 / 3.0 : 1.0, 1.0 / 3.0, 1.0 / 3.0},
      mLowPassBuffer(c, CascadeBytes(4)),
      mRing(c, kRingLength),
      mLowPassSmoother(c.Rate()),
      mWindowSmoother(c.Rate()) {
  vpZeroF64(mRing.get(), kRingLength);
  mWindowSmoother.SetTimeMs(500.0, c.Rate());
}

void MVPitchShifter::ClearState() {
  if (idled) return;
  runningCount = 0;
  runningValue = 0.0;
  vpZeroF64(mLowPassDelay, 8);
  // The window glides from where it stands, in samples; the heads' steps
  // follow it.
  mWindowTaken = mWindow;
  mRecompute = true;
  mWindowSmoother.stepState = std::clamp(mWindowTaken, 1.0, 100.0) * 0.001 * ctx.Rate();
  mWindowLast = float(mWindowSmoother.stepState);
  if (mRingWritten.Take()) vpZeroF64(mRing.get(), kRingLength);
}

void MVPitchShifter::Idle(const double* in, double*) {
  if (!idled) mIdleSamples = 0;
  double* ring = mRing.get();
  mRingWritten.Mark();
  int32_t write = runningCount;
  for (int32_t k = 0; k < kBlock; ++k) {
    const int32_t i = write & kMask;
    ring[i] = in[k];
    write = i + 1;
  }
  runningCount = write;
  mIdleSamples = std::min(mIdleSamples + kBlock, kRingLength);
  idled = true;
}

void MVPitchShifter::StartAt(const double*, const double*) {
  if (!idled) return;
  idled = false;
  // The window the switch took (TakeForm), not the knob read again: one
  // landing between the two would leave the heads gliding from one to the
  // other, their reads sweeping.
  mWindowSmoother.stepState = std::clamp(mWindowTaken, 1.0, 100.0) * 0.001 * ctx.Rate();
  mWindowLast = float(mWindowSmoother.stepState);
  double* ring = mRing.get();
  // A head reads at most two windows of the longest (100 ms) back.
  const int32_t n = std::min(mIdleSamples, int32_t(0.2 * ctx.Rate()) + 2 * kBlock);
  const int32_t from = (runningCount - n) & kMask;
  // The low-pass at its target: the one the settings ask for now.
  mLowPassSmoother.stepState = RatioComplement(ModSemitones()) + BlockSmoother::kGuard;
  const double target = mLowPassSmoother.stepState - BlockSmoother::kGuard;
  if (!mLowPassState || !(target == mFilterSeen)) {
    DesignLowPass(target);
    mFilterSeen = target;
  }
  mLowPassEnds = mLowPassBetween = false;
  if (n >= 2) {
    const double older = ring[(runningCount - 2) & kMask], newer = ring[(runningCount - 1) & kMask];
    mLowPassSig[0][0] = older, mLowPassSig[0][1] = newer;
  }
  if (n > 0) {
    // The low-pass as a steady signal at the first sample would leave it
    // (every section passes that level).
    const double x = std::isfinite(ring[from]) ? ring[from] : 0.0;
    for (int32_t s = 0; s < 4; ++s) {
      const double* t = mLowPassTaps + 6 * s;
      mLowPassDelay[2 * s] = ((t[1] + t[2]) - (t[4] + t[5])) / t[3] * x;
      mLowPassDelay[2 * s + 1] = (t[2] - t[5]) / t[3] * x;
    }
    alignas(64) double piece[kBlock];
    for (int32_t done = 0; done < n;) {
      const int32_t at = (from + done) & kMask, m = std::min({kBlock, n - done, kRingLength - at});
      std::copy_n(ring + at, m, piece);
      vpIirFilterWithDelayF64(piece, ring + at, m, mLowPassState, mLowPassDelay);
      done += m;
    }
    fx::FlushTiny(mLowPassDelay, 8);
    if (n >= 2) {
      mLowPassSig[4][0] = ring[(runningCount - 2) & kMask], mLowPassSig[4][1] = ring[(runningCount - 1) & kMask];
      mLowPassEnds = true;
    }
  }
  // Each head's interpolator as a steady signal at the sample it reads
  // would leave it. The second head stands half a cycle after the first, as
  // the running block places it: one that never ran holds it at the first's
  // place, and its interpolator, started at the newest sample while it reads
  // a window back, rang out beside the signal.
  const double wk = mWindowSmoother.stepState;
  const int32_t newest = (runningCount - 1) & kMask;
  for (int32_t v = 0; v < mVoices; ++v) {
    mHeadPhase[2 * v + 1] = WrapPhase(mHeadPhase[2 * v] + 1.0);
    for (int32_t h = 0; h < 2; ++h) {
      const int32_t e = int32_t(mHeadPhase[2 * v + h] * wk);
      const double y = ring[(newest - e) & kMask];
      mInterp[2 * v + h] = std::isfinite(y) ? y : 0.0;
    }
  }
}

void MVPitchShifter::SetParam(int32_t index, double v) {
  if (!std::isfinite(v)) return;
  switch (index) {
    case 0:
      if (mStereo && polarity < 0.0) return;
      mCoarse = std::round(12.0 * v);
      break;
    case 1:
      if (!mStereo) {
        mSpread = v * mSpreadScale;
      } else if (polarity < 0.0) {
        mCoarse = std::round(12.0 * v);
      } else {
        return;
      }
      break;
    // The window is a form the block takes from its switch (TakeForm) or
    // as it runs unheld: it marks nothing changed, so that one landing in
    // a run that holds the old window leaves that run as it would be.
    case 2: mWindow = v; return;
    case 3: mFine = v * polarity; break;
    case 4: wetAmount = v; return;
    default: return;
  }
  fx::MarkChanged(*this);
}

void MVPitchShifter::DesignLowPass(double x) {
  double f = 0.5 * x + 1.0;
  float angle = f < 0.5 ? 1.5707964f : (f > 0.99 ? 3.1101768f : float(f * 3.141592653589793));
  float sn = std::sin(angle), cs = std::cos(angle);
  float d = 1.0f - cs;
  double t[6] = {0.5 * double(d), double(d),  0.5 * double(d), double(1.0f + sn / 1.8f),
                 double(-2.0f * cs), double(1.0f - sn / 1.8f)};
  for (int32_t s = 0; s < 4; ++s)
    for (int32_t j = 0; j < 6; ++j) mLowPassTaps[6 * s + j] = t[j];
  vpIirInitCascadeF64(&mLowPassState, mLowPassTaps, 4, mLowPassDelay, mLowPassBuffer.get());
}

void MVPitchShifter::RunLowPass(double x) {
  if (!(x == mFilterSeen)) {
    double from[24];
    std::copy_n(mLowPassTaps, 24, from);
    const bool designed = mLowPassState != nullptr;
    DesignLowPass(x);
    mFilterSeen = x;
    // The signals the sections ran on, where a steady block left only the
    // memory; the design goes on from them.
    if (designed && !std::equal(from, from + 24, mLowPassTaps) && mLowPassEnds &&
        (mLowPassBetween || biquad_glide::SolveSignals(4, from, mLowPassDelay, mLowPassSig))) {
      double a[4 * biquad_glide::kCoefficients], b[4 * biquad_glide::kCoefficients];
      for (int32_t s = 0; s < 4; ++s) {
        biquad_glide::Normalise(from + 6 * s, a + biquad_glide::kCoefficients * s);
        biquad_glide::Normalise(mLowPassTaps + 6 * s, b + biquad_glide::kCoefficients * s);
      }
      // Silent, a design that keeps moving (a modulated pitch) would run its
      // signals down into denormals.
      fx::FlushTiny(&mLowPassSig[0][0], 10);
      biquad_glide::Run(input1, scratch, kBlock, 4, a, b, mLowPassSig, mLowPassDelay);
      fx::FlushTiny(mLowPassDelay, 8);
      mLowPassBetween = true;
      return;
    }
  }
  if (mLowPassState) {
    vpIirFilterWithDelayF64(input1, scratch, kBlock, mLowPassState, mLowPassDelay);
    fx::FlushTiny(mLowPassDelay, 8);
  } else {
    vpCopyF64(input1, scratch, kBlock);
  }
  mLowPassSig[0][0] = input1[kBlock - 2], mLowPassSig[0][1] = input1[kBlock - 1];
  mLowPassSig[4][0] = scratch[kBlock - 2], mLowPassSig[4][1] = scratch[kBlock - 1];
  mLowPassEnds = true;
  mLowPassBetween = false;
}

double MVPitchShifter::ModSemitones() const {
  int32_t ch = mStereo && polarity < 0.0 ? 1 : 0;
  double m = 0.0;
  if (depth[ch].load()) m = ModTerm(ch) * 12.0;
  if (depth[ch + 1].load()) m += ModTerm(ch + 1) * 0.5;
  fx::ModValues mod;
  if (fx::LoadMod(*this, 3, &mod)) m += mod.depth * mod.source * polarity;
  return m;
}

MVPitchShifter::Knobs MVPitchShifter::KnobsNow() const { return {mCoarse, mFine, mSpread}; }

double MVPitchShifter::Knobs::Semitones(double factor) const { return coarse + fine + spread * factor; }

double MVPitchShifter::RatioComplement(double m) const { return RatioComplement(m, KnobsNow(), 0.0); }

double MVPitchShifter::RatioComplement(double m, const Knobs& knobs, double glide) const {
  double coarse = knobs.coarse, fine = knobs.fine, spread = knobs.spread, complement = 0.0;
  for (int32_t v = mVoices - 1; v >= 0; --v) {
    double semis = std::clamp(coarse + m + fine + spread * mSpreadFactor[v] + glide, -12.0, 12.0);
    double r = std::pow(2.0, semis * 0.083333333333333);
    complement = 1.0 - r;
  }
  return complement;
}

void MVPitchShifter::TakeForm() {
  mWindowTaken = mWindow;
  mWindowSmoother.stepState = std::clamp(mWindowTaken, 1.0, 100.0) * 0.001 * ctx.Rate();
  mWindowLast = float(mWindowSmoother.stepState);
  // The heads' steps follow the window.
  mRecompute = true;
  SettleReads(float(mWindowSmoother.stepState));
}

void MVPitchShifter::SettleReads(float window) {
  // The read recursion y = x0 + eta (x1 - y_prev) has its pole at -eta,
  // near -1 where a read falls close to a whole sample: a read that jumps
  // with its recursion's memory left from the old place rings at the top
  // of the band (for ever at eta = 1). Each head's memory is set to what
  // it would hold had it read at the new place all along: for signals well
  // below the top of the band the recursion passes x1 delayed by (1 - eta)
  // / (1 + eta) samples, read here between the samples around it.
  const double* ring = mRing.get();
  const int32_t i = runningCount & kMask;
  for (int32_t v = 0; v < mVoices; ++v)
    for (int32_t h = 0; h < 2; ++h) {
      const double d = mHeadPhase[2 * v + h] * double(window);
      const int32_t e = int32_t(d);
      const double f = d - double(e);
      const double eta = (1.0 - f) * (1.0 - f);
      const double late = (1.0 - eta) / (1.0 + eta);
      // The sample at i is not written yet.
      const int32_t newer = e > 0 ? i - e : i - 1;
      const double y = (1.0 - late) * ring[newer & kMask] + late * ring[(newer - 1) & kMask];
      mInterp[2 * v + h] = std::isfinite(y) ? y : 0.0;
    }
}

const float* MVPitchShifter::LimitWindowSlew(const float* ramp) {
  if (!(mWindowLast >= 0.0f)) {
    mWindowLast = ramp[kBlock - 1];
    return ramp;
  }
  float last = mWindowLast;
  for (int32_t k = 0; k < kBlock; ++k) {
    const float v = std::clamp(ramp[k], last - kWindowSlew, last + kWindowSlew);
    mWindowRead[k] = v;
    last = v;
  }
  mWindowLast = last;
  return mWindowRead;
}

void MVPitchShifter::RunBlock() {
  // Started again after a switch off, or cleared: the pitch is taken as it
  // stands, and the low-pass that follows it too.
  const bool fresh = idled || runningCount == 0;
  if (fresh) {
    mPitchGlide.Reset();
    mGlideSeen = 0.0;
  }
  idled = false;
  if (!FormHeld()) {
    // Read once: the handler may set it meanwhile.
    const double window = mWindow;
    if (!(window == mWindowTaken)) mRecompute = true;
    mWindowTaken = window;
  }
  if (fx::TakeChanged(*this)) mRecompute = true;
  const double m = ModSemitones();
  // The knobs read once: the handler may set them meanwhile.
  const Knobs knobs = KnobsNow();
  const double knob = knobs.Semitones(mSpreadFactor[0]);
  // What the glide lacks of the knobs' pitch; 0 once it stands there.
  const double glide = mPitchGlide.Follow(knob, ctx.Rate()) - knob;
  const bool glided = !(glide == mGlideSeen);
  mGlideSeen = glide;
  fx::ModValues mod;

  // The window is a delay length: always within 1..100 ms.
  float wm = float(std::clamp(mWindowTaken, 1.0, 100.0));
  if (fx::LoadMod(*this, 2, &mod)) {
    double s = mod.source;
    wm = float(std::clamp(double(wm) + s * std::fabs(s) * mod.depth * 99.0, 1.0, 100.0));
    mRecompute = true;
  }
  float target = float(double(wm) * 0.001 * ctx.Rate());
  const float windowBefore = mWindowLast;
  const float* w = LimitWindowSlew(mWindowSmoother.RampFloatFromStep(target));
  // The ramp runs one way, so the window's move over the block is the
  // distance from where the last one left it to its last sample. Standing,
  // the single-precision ramp wanders by a step of its last bit, to and
  // fro: given back in the phase, that step moved a read at a whole
  // sample (an octave up, a window of whole samples) to and fro across it,
  // and the interpolator, its coefficient jumping between 0 and 1 each
  // time, rang. A move below kStillWindow a block sweeps nothing to hear.
  const bool moving = windowBefore >= 0.0f && std::fabs(w[kBlock - 1] - windowBefore) > kStillWindow;
  // A block whose steps moved along a line, or took a window's move, is
  // followed by one that takes them level again.
  if (mRecompute || glided || mStepsSloped || mStepsShifted || moving || target != w[0] || m != mModSeen) {
    const double before = mRatioComplement;
    mRatioComplement = RatioComplement(m, knobs, glide);
    mRecompute = false;
    mStepsSloped = glided && mRatioComplement != before;
    if (mStepsSloped) {
      // Gliding, the step moves from the last block's ratio to this one's.
      const double span = mRatioComplement - before;
      for (int32_t k = 0; k < kBlock; ++k)
        mIncrement[k] = float(before + span * double(k + 1) / double(kBlock)) / w[k];
    } else {
      vpConstDivF32(w, mIncrement, kBlock, float(mRatioComplement));
    }
    // A head at phase p reads p windows back, so a window moved by s moves
    // it by p s. Each step gives back s / w of phase, so that the head in
    // the middle of its cycle (p = 1, the loudest in the cross-fade) keeps
    // its read's pace and a head at p moves by (p - 1) s: the heads that
    // move most are the quiet ones near their splices. Swept along with the
    // window, the loudest head's read bent the pitch and its interpolator
    // sprayed the sweep above the tone.
    mStepsShifted = moving;
    if (moving) {
      float last = windowBefore;
      for (int32_t k = 0; k < kBlock; ++k) {
        mIncrement[k] -= (w[k] - last) / w[k];
        last = w[k];
      }
    }
  }
  mModSeen = m;

  if (fresh) {
    // Its design taken at once, not moved to from the last one.
    mLowPassSmoother.stepState = mRatioComplement + BlockSmoother::kGuard;
    mLowPassEnds = false;
  }
  RunLowPass(fresh ? mLowPassSmoother.stepState - BlockSmoother::kGuard : mLowPassSmoother.Step(mRatioComplement));

  double* out = fx::OutputBlock(*this);
  double* ring = mRing.get();
  mRingWritten.Mark();
  int32_t write = runningCount;
  for (int32_t k = 0; k < kBlock; ++k) {
    int32_t i = write & kMask;
    write = i + 1;
    ring[i] = scratch[k];
    double sum = 0.0;
    double wk = double(w[k]);
    for (int32_t v = 0; v < mVoices; ++v) {
      double& pa = mHeadPhase[2 * v];
      pa = WrapPhase(pa + double(mIncrement[k]));
      double pb = WrapPhase(pa + 1.0);
      mHeadPhase[2 * v + 1] = pb;
      double y[2];
      for (int32_t h = 0; h < 2; ++h) {
        double d = (h == 0 ? pa : pb) * wk;
        int32_t e = int32_t(d);
        double f = d - double(e);
        double eta = (1.0 - f) * (1.0 - f);
        // The read lies between the samples e and e - 1 back. A head within
        // a sample of the newest (as its phase wraps) has no newer sample to
        // read toward: the place after the newest holds the ring's oldest,
        // written a ring's length ago (or never), and that jump, left in the
        // interpolator's memory, sounded as a burst as the head's weight rose
        // again. It reads the newest sample there.
        const int32_t toward = e > 0 ? i - e + 1 : i;
        y[h] = AllpassRead(ring[(i - e) & kMask], ring[toward & kMask], eta, mInterp[2 * v + h]);
      }
      double s = 1.0 - std::fabs(pa - 1.0);
      mLastWeight[v] = s;
      sum += y[0] * s + y[1] * (1.0 - s);
    }
    out[k] = sum;
  }
  runningCount = write;
  fx::FlushTiny(mInterp, 2 * mVoices);
  vpMulConstInPlaceF64(out, kBlock, mGain[mVoices - 1]);
}

void MVPitchShifter::FollowRate() {
  DSPShell::FollowRate();
  for (BlockSmoother* s : {&mLowPassSmoother, &mWindowSmoother}) s->FollowRate(ctx.Rate());
}
