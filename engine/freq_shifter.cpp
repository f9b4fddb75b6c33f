#include "engine/freq_shifter.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <numbers>

#include "engine/biquad_glide.h"
#include "engine/effect_util.h"
#include "engine/freq_shifter_pairs.h"
#include "vector/math/vm_trig.h"
#include "vector/signal/iir.h"

namespace {

// Allpass coefficients of the two branches, sections (q - z^-2) / (1 - q z^-2).
constexpr double kBranchA[8] = {0.150069, 0.453848, 0.708102, 0.858996, 0.935362, 0.971513, 0.988669, 0.998062};
constexpr double kBranchB[8] = {0.0406273, 0.298439, 0.593846, 0.795335, 0.90407, 0.956837, 0.981597, 0.993872};

// The rate the branch coefficients and the feedback delay were set for.
constexpr double kDesignRate = 44100.0;
// The high-pass corner with no downward shift: radians per sample at the
// design rate (about 14 Hz).
constexpr double kMinAngle = 0.002;
// Where the branch phase at another rate is matched to the design rate's,
// below the rates the fitted branches cover.
constexpr double kReferenceHz = 1000.0;

// Branch B's response at hz, at the given rate.
std::complex<double> BranchB(double hz, double rate) {
  const std::complex<double> w = std::polar(1.0, -2.0 * kTwoPi * hz / rate);  // z^-2
  std::complex<double> h = 1.0;
  for (double q : kBranchB) h *= (q - w) / (1.0 - q * w);
  return h;
}

int32_t CascadeBytes(int32_t sections) {
  int32_t size = 0;
  vpIirCascadeStateSize(sections, &size);
  return size;
}

// Biquad taps {b0, b1, b2, a0, a1, a2} of allpass sections: (q - z^-2) /
// (1 - q z^-2) each; or, first-order, (q - z^-1) / (1 - q z^-1) taken two
// to a biquad (an odd last one alone), the first biquad negated when
// `negate`. Returns the number of biquads.
int32_t FillAllpass(const double* q, int32_t sections, bool firstOrder, bool negate, double* taps) {
  if (!firstOrder) {
    for (int32_t s = 0; s < sections; ++s) {
      double* t = taps + 6 * s;
      t[0] = q[s], t[1] = 0.0, t[2] = -1.0, t[3] = 1.0, t[4] = 0.0, t[5] = -q[s];
    }
    return sections;
  }
  int32_t n = 0;
  for (int32_t s = 0; s < sections; s += 2, ++n) {
    double* t = taps + 6 * n;
    if (s + 1 < sections) {
      const double sum = q[s] + q[s + 1], product = q[s] * q[s + 1];
      t[0] = product, t[1] = -sum, t[2] = 1.0, t[3] = 1.0, t[4] = -sum, t[5] = product;
    } else {
      t[0] = q[s], t[1] = -1.0, t[2] = 0.0, t[3] = 1.0, t[4] = -q[s], t[5] = 0.0;
    }
    if (negate && n == 0)
      for (int32_t j = 0; j < 3; ++j) t[j] = -t[j];
  }
  return n;
}

// A pair of branches as biquad taps, with the carrier turn that goes with it.
struct BranchTaps {
  double a[6 * kHilbertMaxSections];
  double b[6 * kHilbertMaxSections];
  int32_t na = 0;
  int32_t nb = 0;
  // Branch A one sample later than branch B, as the sections in z^-2 need;
  // the first-order rows were fitted with the two in step.
  int32_t lateA = 1;
  double turn = 0.0;
};

// The fitted branches at `rate` (from the first row of a table up), as
// biquad taps, with their carrier turn; false below the table's first row.
template <size_t N>
bool PairFrom(const HilbertPairCorners (&rows)[N], const HilbertPairShape& shape, double rate, BranchTaps& taps) {
  if (rate < rows[0].rate) return false;
  size_t k = 0;
  while (k + 2 < N && rate > rows[k + 1].rate) ++k;
  const HilbertPairCorners &lo = rows[k], &hi = rows[k + 1];
  const double w = std::clamp(std::log(rate / lo.rate) / std::log(hi.rate / lo.rate), 0.0, 1.0);
  // A z^-1 section's corner sits at half the angle of a z^-2 section's.
  const double full = shape.firstOrder ? std::numbers::pi : kTwoPi;
  // A corner at or past the edge (half the rate, a quarter for z^-2) would
  // put the pole on or outside the unit circle.
  const double edge = 0.49999 * rate * std::numbers::pi / full;
  auto coefficient = [&](double from, double to) {
    const double hz = std::min(std::exp((1.0 - w) * std::log(from) + w * std::log(to)), edge);
    const double a = std::tan(full * hz / rate);
    return (1.0 - a) / (1.0 + a);
  };
  double qa[kHilbertMaxSections], qb[kHilbertMaxSections];
  for (int32_t s = 0; s < shape.sectionsA; ++s) qa[s] = coefficient(lo.a[s], hi.a[s]);
  for (int32_t s = 0; s < shape.sectionsB; ++s) qb[s] = coefficient(lo.b[s], hi.b[s]);
  taps.na = FillAllpass(qa, shape.sectionsA, shape.firstOrder, shape.negateA, taps.a);
  taps.nb = FillAllpass(qb, shape.sectionsB, shape.firstOrder, false, taps.b);
  taps.lateA = shape.firstOrder ? 0 : 1;
  taps.turn = (1.0 - w) * lo.turn + w * hi.turn;
  return true;
}

bool FittedPair(double rate, BranchTaps& taps) {
  if (rate >= kTenSectionPairs[0].rate) return PairFrom(kTenSectionPairs, kTenSections, rate, taps);
  if (rate >= kNineSectionPairs[0].rate) return PairFrom(kNineSectionPairs, kNineSections, rate, taps);
  // The design rate itself keeps its own coefficients as they are.
  if (rate >= kDesignRate) return false;
  if (rate >= kEightSectionPairs[0].rate) return PairFrom(kEightSectionPairs, kEightSections, rate, taps);
  return PairFrom(kFirstOrderPairs, kFirstOrderShape, rate, taps);
}

// The feedback's read between samples: the band (a fraction of the rate)
// over which its delay is kept. The branches follow the design rate's phase
// up to 36 % of the rate below 32 kHz, and the loop's level at a tone there
// goes with the read's gain: a cubic through the four nearest samples lost
// 3 dB at a third of the rate (an 8 kHz tone at 24 kHz, the loop's peak 4 dB
// low at full feedback).
constexpr double kFeedbackBand = 0.37;

// Weights of eight samples, taps 0..7 at 0..7 samples back, that delay by
// `delay` (between taps 2 and 3) with the least squared error over the band
// from 0 to `band` of the rate: the normal equations of that error, solved
// by elimination. Over that band their gain stays within 0.4 dB and their
// phase within 3 degrees; above it, where the loop has nothing to follow,
// their gain stays below 1.03, so the loop (0.7 at full feedback) stays
// stable.
void FractionalDelay(double delay, double band, double (&h)[8]) {
  constexpr int32_t n = 8;
  const double edge = kTwoPi * band;
  // The integral over the band of cos(w x).
  auto integral = [edge](double x) { return x == 0.0 ? edge : std::sin(edge * x) / x; };
  double m[n][n + 1];
  for (int32_t j = 0; j < n; ++j) {
    for (int32_t k = 0; k < n; ++k) m[j][k] = integral(double(j - k));
    m[j][n] = integral(double(j) - delay);
  }
  for (int32_t c = 0; c < n; ++c) {
    int32_t p = c;
    for (int32_t r = c + 1; r < n; ++r)
      if (std::fabs(m[r][c]) > std::fabs(m[p][c])) p = r;
    std::swap(m[c], m[p]);
    for (int32_t r = c + 1; r < n; ++r) {
      const double f = m[r][c] / m[c][c];
      for (int32_t k = c; k <= n; ++k) m[r][k] -= f * m[c][k];
    }
  }
  for (int32_t c = n - 1; c >= 0; --c) {
    double sum = m[c][n];
    for (int32_t k = c + 1; k < n; ++k) sum -= m[c][k] * h[k];
    h[c] = sum / m[c][c];
  }
}

}  // namespace

HilbertShifter::HilbertShifter(EngineContext& c, bool inverted)
    : DSPShell(c, inverted),
      mBufferA(c, CascadeBytes(kMaxSections)),
      mBufferB(c, CascadeBytes(kMaxSections)),
      mHighPassBuffer(c, std::max(CascadeBytes(6), [] {
                        int32_t n = 0;
                        vpIirDesignBufferSize(6, &n);
                        return n;
                      }())),
      mIncrementSmoother(c.Rate()),
      mFeedbackSmoother(c.Rate()),
      mHistory(c) {
  // The switch on's warm-up: 30 ms of input, over which the high-pass and
  // the branches, started from one sample, settle on the signal.
  mHistory.Allocate(0.03);
  double rate = c.Rate();
  smootherA.SetTimeMs(300.0, rate);
  mIncrementSmoother.SetTimeMs(200.0, rate);
  mFeedbackSmoother.SetTimeMs(500.0, rate);
  FollowDesignRate();
  ShiftUpdate();
}

void HilbertShifter::FollowDesignRate() {
  const double rate = ctx.Rate();
  const double ratio = kDesignRate / rate;
  mMinAngle = kMinAngle * ratio;
  // The feedback returns after the same time at every rate (one block at
  // the design rate). The chain runs in pieces no longer than that time, so
  // a piece's feedback was written by the pieces before it; at rates below
  // the design rate a whole block returned late and moved the loop's
  // notches. A time between two samples is read through the eight samples
  // around it (see FractionalDelay): rounded to a sample, it was off by up
  // to half a sample, which turned the loop's phase at 8 kHz by up to 30
  // degrees. The read needs samples newer than the whole part, so the piece
  // is shorter than the newest of them.
  const double delay = kBlock / ratio;
  const double whole = std::floor(delay);
  const int64_t newest = int64_t(whole) - kFeedbackNewer;
  mFeedbackBetween = delay > whole && newest >= 1 && whole + kFeedbackTaps < double(kFeedbackMemory);
  mPiece = kBlock;
  while (mPiece > 1 && (mFeedbackBetween ? newest < mPiece : delay < double(mPiece))) mPiece /= 2;
  if (mFeedbackBetween) {
    mFeedbackDelay = int64_t(whole);
    FractionalDelay(delay - double(newest), kFeedbackBand, mFeedbackWeights);
  } else {
    mFeedbackDelay = std::clamp<int64_t>(std::llround(delay), mPiece, kFeedbackMemory);
  }
  BranchTaps taps;
  if (FittedPair(rate, taps)) {
    SetBranches(taps.a, taps.na, taps.b, taps.nb);
    mLateA = taps.lateA;
    mCarrierTurn = taps.turn;
    return;
  }
  // Elsewhere (the design rate, 44.1 to 48 kHz, and below the lowest fitted
  // rate) the design-rate branches serve, their phase at a given hertz
  // moving with the rate. They form an analytic signal, so a constant turn
  // of the carrier phase turns every component alike and keeps the two
  // sidebands apart; the turn that puts branch B's phase at the reference
  // back where it is at the design rate takes the sum of the dry and the
  // unshifted wet signal back to its design-rate level across the middle of
  // the band.
  taps.na = FillAllpass(kBranchA, 8, false, false, taps.a);
  taps.nb = FillAllpass(kBranchB, 8, false, false, taps.b);
  SetBranches(taps.a, taps.na, taps.b, taps.nb);
  mLateA = 1;
  mCarrierTurn = rate == kDesignRate ? 0.0 : std::arg(BranchB(kReferenceHz, rate) / BranchB(kReferenceHz, kDesignRate));
}

void HilbertShifter::SetBranches(const double* tapsA, int32_t na, const double* tapsB, int32_t nb) {
  if (na == mSectionsA && nb == mSectionsB && std::equal(tapsA, tapsA + 6 * na, mTapsA) &&
      std::equal(tapsB, tapsB + 6 * nb, mTapsB))
    return;
  std::copy(tapsA, tapsA + 6 * na, mTapsA);
  std::copy(tapsB, tapsB + 6 * nb, mTapsB);
  vpIirInitCascadeF64(&mStateA, mTapsA, na, nullptr, mBufferA.get());
  vpIirInitCascadeF64(&mStateB, mTapsB, nb, nullptr, mBufferB.get());
  // Sections taken up again start at rest.
  for (int32_t k = 2 * na; k < 2 * kMaxSections; ++k) mDelayA[k] = 0.0;
  for (int32_t k = 2 * nb; k < 2 * kMaxSections; ++k) mDelayB[k] = 0.0;
  mSectionsA = na;
  mSectionsB = nb;
}

void HilbertShifter::ClearState() {
  if (!idled) DSPShell::ClearState();
  // The carrier increment depends on the rate: derive it again.
  fx::MarkChanged(*this);
}

void HilbertShifter::SetParam(int32_t index, double v) {
  if (!std::isfinite(v)) return;
  switch (index) {
    case 0: mShift = v; break;
    case 1: mRange = v; break;
    case 2: mFeedbackControl = v; break;
    case 3: mOffsetInput = std::fabs(v) * v * polarity; break;
    case 4: wetAmount = v; return;
    default: return;
  }
  fx::MarkChanged(*this);
}

void HilbertShifter::ShiftUpdate() {
  double s = mShift;
  fx::ModValues m;
  if (fx::LoadMod(*this, 0, &m)) s = std::clamp(s + m.source * 0.5 * m.depth, -1.0, 1.0);
  s = 2.0 * s - 1.0;
  double o = mOffsetInput;
  if (fx::LoadMod(*this, 3, &m)) o = std::clamp(m.source * polarity * m.depth + o, -1.0, 1.0);
  // The oscillator part's steps, divided by the engine's rate rather than
  // its fixed 44100, so the shift in hertz is the same at every rate.
  frequency = (s + o) * mRange;
  BeforeFrequencyChange();
  phaseIncrement = frequency / ctx.Rate();
  halfIncrement = phaseIncrement * 0.5;
  AfterFrequencyChange();
  double inc = phaseIncrement;
  if (inc < -1.0) {
    mIncrementTarget = kTwoPi;
  } else if (inc > 1.0) {
    mIncrementTarget = -kTwoPi;
  } else if (inc == inc) {
    mIncrementTarget = -kTwoPi * inc;
  } else {
    mIncrementTarget = 0.0;
  }
}

void HilbertShifter::FeedbackUpdate() {
  double amount = mFeedbackControl;
  if (depth[2].load()) amount += ModTerm(2);
  mFeedbackCoefficient = amount < 0.0 ? -0.0 : (amount > 1.0 ? -0.7 : amount * -0.7);
}

void HilbertShifter::StartAt(const double*, const double*) {
  if (!idled || mHistory.Held() == 0) return;
  ShiftUpdate();
  FeedbackUpdate();
  mIncrementSmoother.stepState = mIncrementTarget + BlockSmoother::kGuard;
  mIncrementFrom = mIncrementTarget;
  mIncrementTargetRun = mIncrementTarget;
  mShiftMoved = false;
  smootherA.stepState = mIncrementTarget + mMinAngle + BlockSmoother::kGuard;
  mFeedbackSmoother.rampState = mFeedbackCoefficient;
  mFeedbackGain.Restart();
  const double angle = smootherA.stepState - BlockSmoother::kGuard;
  if (!(angle == mAngleSeen)) {
    DesignHighPass(angle);
    mAngleSeen = angle;
  }
  // The first high-pass section holds the first sample at its input and
  // nothing at its output; the rest of the chain rests.
  const double x = std::isfinite(mHistory.First()) ? mHistory.First() : 0.0;
  const double* t = mHighPassTaps;
  std::fill(std::begin(mHighPassDelay), std::end(mHighPassDelay), 0.0);
  mHighPassDelay[0] = (t[1] + t[2]) / t[3] * x;
  mHighPassDelay[1] = t[2] / t[3] * x;
  mHighPassLast[0][0] = mHighPassLast[0][1] = x;
  mHighPassLast[1][0] = mHighPassLast[1][1] = 0.0;
  mHighPassLastKept = true;
  for (double* d : {mDelayA, mDelayB}) std::fill(d, d + 2 * kMaxSections, 0.0);
  std::fill(std::begin(mFeedbackMemory), std::end(mFeedbackMemory), 0.0);
  std::fill(std::begin(mFeedback), std::end(mFeedback), 0.0);
  mCarry = 0.0;
  WarmFrom(mHistory);
}

void HilbertShifter::DesignHighPass(double angle) {
  float s = std::sin(float(angle));
  float co = std::cos(float(angle));
  double alpha = double(s * 0.5882f);
  double c = double(co);
  double t[6] = {(1.0 + c) / 2.0, -(1.0 + c), (1.0 + c) / 2.0, 1.0 + alpha, -2.0 * c, 1.0 - alpha};
  for (int32_t k = 0; k < 6; ++k)
    for (int32_t j = 0; j < 6; ++j) mHighPassTaps[6 * k + j] = t[j];
  vpIirInitCascadeF64(&mHighPassState, mHighPassTaps, 6, mHighPassDelay, mHighPassBuffer.get());
}

void HilbertShifter::RunCascade(IirState* state, double* delay, int32_t n, const double* in, double* out,
                                int32_t length) {
  vpIirFilterWithDelayF64(in, out, length, state, delay);
  fx::FlushTiny(delay, n);
}

void HilbertShifter::RunBlock() {
  idled = false;
  bool changed = fx::TakeChanged(*this);
  if (changed || depth[0].load() || depth[3].load()) ShiftUpdate();
  // The smoothers' own first approach, from where the effect was built or
  // started, steps as it comes; a shift moved after a block ran glides.
  if (!(mIncrementTarget == mIncrementTargetRun) && mRan) mShiftMoved = true;
  mIncrementTargetRun = mIncrementTarget;
  mRan = true;
  double w = mIncrementSmoother.Step(mIncrementTarget);
  if (changed || depth[2].load()) FeedbackUpdate();
  // The feedback is a gain: stepped at once, its ramp would start with a
  // corner, which clicks on a loud feedback. It moves along the per-block
  // gain's two stages first; a settled amount reaches the ramp as it is.
  mFeedbackGain.Next(mFeedbackCoefficient, ctx.Rate());
  const double* g = mFeedbackSmoother.Ramp(mFeedbackGain.To());
  double* out = fx::OutputBlock(*this);
  // The high-pass follows the size of a downward shift.
  const double least = mMinAngle;
  double angle = smootherA.Step(w + least);
  angle = angle < least ? least : smootherA.Step(w + least);
  mHighPassGlides = false;
  if (!(angle == mAngleSeen)) {
    // A design moved under a running filter goes on from the signals its
    // sections ran on, its coefficients moving across the block: taken at
    // once with the memory left as it was, each block's new design met
    // that memory off its own and the twelve poles rang at every step.
    const bool glide = mShiftMoved && mHighPassState && mHighPassLastKept && StartHighPassGlide();
    DesignHighPass(angle);
    if (glide) {
      biquad_glide::Normalise(mHighPassTaps, mHighPassTo);
      mHighPassGlides = true;
    }
    mAngleSeen = angle;
  }
  double phase = mPhase;
  if (w == mIncrementFrom || !mShiftMoved) {
    for (int32_t k = 0; k < kBlock; ++k) {
      phase += w;
      mPhaseBlock[k] = phase;
    }
  } else {
    // The carrier's increment moves across the block in a straight line
    // from the last block's: stepped at the block's start, the output's
    // slope turned a corner there at every step of a gliding shift, a
    // click each block (at 8 kHz, above -70 dBFS on a -12 dBFS tone).
    const double step = (w - mIncrementFrom) / double(kBlock);
    for (int32_t k = 0; k < kBlock; ++k) {
      phase += mIncrementFrom + step * double(k + 1);
      mPhaseBlock[k] = phase;
    }
  }
  mIncrementFrom = w;
  // A whole-turn remainder: shifts far beyond the mapping's range move
  // more than one turn per block.
  if (phase >= kTwoPi || phase <= -kTwoPi) phase = std::fmod(phase, kTwoPi);
  mPhase = phase;
  if (mCarrierTurn != 0.0)
    for (int32_t k = 0; k < kBlock; ++k) mPhaseBlock[k] += mCarrierTurn;
  vpSinCosFastF64(mPhaseBlock, mSin, mCos, kBlock);
  // Branch A one sample later (mLateA 1): mBranchA[k + 1] holds sample k.
  mBranchA[0] = mCarry;
  for (int32_t at = 0; at < kBlock; at += mPiece) RunPiece(at, mPiece, g, out);
  mCarry = mBranchA[kBlock];
}

void HilbertShifter::RunPiece(int32_t at, int32_t n, const double* g, double* out) {
  constexpr int64_t kWrap = kFeedbackMemory - 1;
  double* fb = mFeedback + at;
  if (mFeedbackBetween) {
    const double* h = mFeedbackWeights;
    for (int32_t k = 0; k < n; ++k) {
      const int64_t from = mFeedbackWrite - mFeedbackDelay + kFeedbackNewer + k;
      double sum = 0.0;
      for (int32_t t = 0; t < kFeedbackTaps; ++t) sum += h[t] * mFeedbackMemory[(from - t) & kWrap];
      fb[k] = sum;
    }
  } else {
    for (int32_t k = 0; k < n; ++k) fb[k] = mFeedbackMemory[(mFeedbackWrite - mFeedbackDelay + k) & kWrap];
  }
  double* y = out + at;
  for (int32_t k = 0; k < n; ++k) {
    fb[k] *= g[at + k];
    y[k] = input1[at + k] + fb[k];
  }
  if (mHighPassState) RunHighPass(at, n, y);
  RunCascade(mStateA, mDelayA, 2 * mSectionsA, y, mBranchA + at + mLateA, n);
  RunCascade(mStateB, mDelayB, 2 * mSectionsB, y, mBranchB + at, n);
  for (int32_t k = at; k < at + n; ++k) {
    out[k] = mBranchA[k] * mSin[k] + mBranchB[k] * mCos[k];
    mFeedbackMemory[mFeedbackWrite & kWrap] = fx::FlushTiny(out[k]);
    mFeedbackWrite = (mFeedbackWrite + 1) & kWrap;
  }
}

bool HilbertShifter::StartHighPassGlide() {
  biquad_glide::Normalise(mHighPassTaps, mHighPassFrom);
  for (int32_t j = 0; j < 2; ++j) {
    mHighPassSig[0][j] = mHighPassLast[0][j];
    mHighPassSig[kHighPassSections][j] = mHighPassLast[1][j];
  }
  return biquad_glide::SolveSignals(kHighPassSections, mHighPassTaps, mHighPassDelay, mHighPassSig);
}

void HilbertShifter::RunHighPass(int32_t at, int32_t n, double* y) {
  constexpr int32_t kC = biquad_glide::kCoefficients;
  if (mHighPassGlides) {
    // The piece's share of the block's straight line from the old design
    // to the new one.
    const double early = double(kBlock - at) / double(kBlock), late = double(kBlock - at - n) / double(kBlock);
    double from[kC * kHighPassSections], to[kC * kHighPassSections];
    for (int32_t j = 0; j < kC; ++j) {
      const double back = mHighPassFrom[j] - mHighPassTo[j];
      from[j] = mHighPassTo[j] + early * back;
      to[j] = mHighPassTo[j] + late * back;
    }
    for (int32_t s = 1; s < kHighPassSections; ++s)
      for (int32_t j = 0; j < kC; ++j) from[kC * s + j] = from[j], to[kC * s + j] = to[j];
    biquad_glide::Run(y, y, n, kHighPassSections, from, to, mHighPassSig, mHighPassDelay);
    for (int32_t j = 0; j < 2; ++j) {
      mHighPassLast[0][j] = mHighPassSig[0][j];
      mHighPassLast[1][j] = mHighPassSig[kHighPassSections][j];
    }
    fx::FlushTiny(mHighPassDelay, 2 * kHighPassSections);
  } else {
    // Its last two inputs and outputs, for a glide to start from.
    const double in0 = n >= 2 ? y[n - 2] : mHighPassLast[0][1], in1 = y[n - 1];
    const double out0 = n >= 2 ? 0.0 : mHighPassLast[1][1];
    RunCascade(mHighPassState, mHighPassDelay, 2 * kHighPassSections, y, y, n);
    mHighPassLast[0][0] = in0, mHighPassLast[0][1] = in1;
    mHighPassLast[1][0] = n >= 2 ? y[n - 2] : out0, mHighPassLast[1][1] = y[n - 1];
  }
  mHighPassLastKept = true;
}

void HilbertShifter::FollowRate() {
  DSPShell::FollowRate();
  for (BlockSmoother* s : {&mIncrementSmoother, &mFeedbackSmoother}) s->FollowRate(ctx.Rate());
  FollowDesignRate();
}
