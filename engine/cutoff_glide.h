#pragma once
// The glide of a cut-off its knob moved: a one-pole on the cut-off's
// logarithm (its pitch), one step a block, so a jump or a sweep moves the
// response in small steps equal in pitch. A filter's memory meets each new
// design a little off its own, where a single jump leaves it far off and
// clicks. Near the target the glide ends on the target itself, so a
// settled filter has the design it would have had without one.
//
// A glide starts when the cut-off asked for moves; from then on every design
// the filter's smoother leads to glides there. The smoother's own first
// approach (from where the filter was built or cleared) designs as it
// comes.
//
// The same glide moves other knob-set values (a resonance, a gain, a delay
// time), each in the measure its owner gives it when it builds it.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numbers>

#include "engine/context.h"
#include "engine/relaxed.h"
#include "shared/cutoff_knob.h"

// What a glide takes equal steps of: Pitch(v) (a natural log of what is
// heard, or a position scaled to one), and Value, its inverse.
class GlideMeasure {
 public:
  // perUnit x v: a value heard in equal steps already (a knob position,
  // decibels, a delay time).
  static constexpr GlideMeasure Scaled(double perUnit) { return GlideMeasure(Kind::Scaled, perUnit); }
  // 20 log10 v: an amplitude, in decibels.
  static constexpr GlideMeasure Decibels() { return GlideMeasure(Kind::Decibels, 1.0); }
  // log tan(pi min(f, top)): a normalised frequency as the bilinear
  // transform warps it, where near the top of the range a design changes
  // fastest with f.
  static constexpr GlideMeasure WarpedFrequency(double top) { return GlideMeasure(Kind::WarpedFrequency, top); }
  // log(offset + scale v): a resonance control, through the Q it sets. The
  // owner's offset and scale, read at every step.
  static GlideMeasure LogQ(const Relaxed<double>& offset, const Relaxed<double>& scale) {
    GlideMeasure m(Kind::LogQ, 1.0);
    m.mOffset = &offset, m.mScale = &scale;
    return m;
  }
  // log((offset / (offset + scale v))^2 + kDampingFloor): a resonance
  // control through the square of the damping it sets, which is how a
  // resonance is heard away from its peak (the tone's partials above a
  // low cut-off). The log of the Q spends most of a fall at high Qs that
  // sound alike and arrives late by ear; the damping alone would spend it
  // at low ones. The floor balances the two, so a move arrives about as
  // soon either way.
  static GlideMeasure Damping(const Relaxed<double>& offset, const Relaxed<double>& scale) {
    GlideMeasure m(Kind::Damping, 1.0);
    m.mOffset = &offset, m.mScale = &scale;
    return m;
  }
  // A cut-off control: a knob position (its span's pitch times x) while
  // `knob` is set, else a normalised frequency (its log; the knob's scale
  // where the glide's ends are not both above 0).
  static GlideMeasure CutoffControl(const Relaxed<bool>& knob) {
    GlideMeasure m(Kind::CutoffControl, kKnobPitch);
    m.mKnob = &knob;
    return m;
  }

  // The pitch (natural log) of one unit of a cut-off knob, whose curve spans
  // kCutoffKnobOctaves octaves.
  static constexpr double kKnobPitch = kCutoffKnobOctaves * std::numbers::ln2;

  // The measure a step from `from` towards `to` takes (a cut-off control
  // chooses between its two).
  GlideMeasure For(double from, double to) const {
    if (mKind != Kind::CutoffControl) return *this;
    const bool log = !bool(*mKnob) && to > 0.0 && from > 0.0;
    return log ? GlideMeasure(Kind::Log, 1.0) : Scaled(mA);
  }
  double Pitch(double v) const;
  double Value(double p) const;

 private:
  enum class Kind : uint8_t { Scaled, Decibels, WarpedFrequency, Log, LogQ, Damping, CutoffControl };
  static constexpr double kDampingFloor = 1.5;
  constexpr GlideMeasure(Kind kind, double a) : mKind(kind), mA(a) {}

  Kind mKind;
  double mA;  // Scaled: per unit; WarpedFrequency: top
  const Relaxed<double>* mOffset = nullptr;
  const Relaxed<double>* mScale = nullptr;
  const Relaxed<bool>* mKnob = nullptr;
};

inline double GlideMeasure::Pitch(double v) const {
  switch (mKind) {
    case Kind::Scaled: return mA * v;
    case Kind::Decibels: return 20.0 * std::log10(v);
    case Kind::WarpedFrequency: return std::log(std::tan(std::numbers::pi * std::min(v, mA)));
    case Kind::Log: return std::log(v);
    case Kind::LogQ: return std::log(double(*mOffset) + double(*mScale) * v);
    case Kind::Damping: {
      const double q = double(*mOffset) / (double(*mOffset) + double(*mScale) * v);
      return std::log(q * q + kDampingFloor);
    }
    case Kind::CutoffControl: break;
  }
  // Unresolved (For), a cut-off control reads as a knob.
  return mA * v;
}

inline double GlideMeasure::Value(double p) const {
  switch (mKind) {
    case Kind::Scaled: return p / mA;
    case Kind::Decibels: return std::pow(10.0, p / 20.0);
    case Kind::WarpedFrequency: return std::atan(std::exp(p)) / std::numbers::pi;
    case Kind::Log: return std::exp(p);
    case Kind::LogQ: return (std::exp(p) - double(*mOffset)) / double(*mScale);
    case Kind::Damping:
      return (double(*mOffset) / std::sqrt(std::max(std::exp(p) - kDampingFloor, 1e-300)) - double(*mOffset)) /
             double(*mScale);
    case Kind::CutoffControl: break;
  }
  return p / mA;
}

class CutoffGlide {
 public:
  static constexpr double kSeconds = 0.02;
  // Within this (natural log) of the target the glide ends.
  static constexpr double kDone = 1e-3;
  // A glide on knob positions ends within kDone of its pitch, a last step
  // too small to hear.
  static constexpr double kKnobPitch = GlideMeasure::kKnobPitch;

  // The rate a resonant design's glide takes its steps at (Toward's
  // `rate`): the rate in use, and 44.1 kHz below it. How far the filter's
  // memory meets each new design off its own, and so how much a resonance
  // rings, follows the step a sample; a glide paced in seconds takes steps
  // a sample 5.5 times as large at 8 kHz as at 44.1 kHz, where the knob's
  // range spans nearly the whole band. Below 44.1 kHz such a glide takes
  // the steps a sample it takes there, and so longer in seconds.
  static double ResonantPace(double rate) { return std::max(rate, kResonantPaceRate); }
  static constexpr double kResonantPaceRate = 44100.0;

  // A glide in `measure` that steps once every `blocksPerStep` blocks.
  explicit CutoffGlide(GlideMeasure measure = GlideMeasure::Scaled(1.0), int32_t blocksPerStep = 1)
      : mMeasure(measure), mBlocksPerStep(double(blocksPerStep)) {}
  // The measure follows a setting of its owner (a filter type's gain).
  void SetMeasure(GlideMeasure measure) { mMeasure = measure; }
  // A glide paced by the distance left, while `Paced` holds: a one-pole
  // of `seconds` whose step is taken as though that distance lay between
  // `tail` and `cap` (in the measure's units). Beyond `cap` it moves in a
  // straight line at the pace it has there, within `tail` in a straight
  // line at the pace it has there, down to the target. How much a move
  // rings follows the largest step a sample, which a one-pole takes at
  // once, at the whole distance; its tail then slows with the distance
  // left and takes as long again for every e-fold. Paced so, a long move
  // takes its largest steps no larger than the plain glide's, and arrives
  // in about half the time.
  void SetPace(double seconds, double tail, double cap) {
    mPacedSeconds = seconds, mTail = tail, mCap = cap;
    mPacedShare = {};
  }
  // Whether the steps from now on take the pace set (SetPace).
  void Paced(bool paced) { mPaced = paced && mCap > 0.0; }

  double at = 0.0;        // where it stands, in the owner's measure
  double request = -1.0;  // the value asked for at the last update

  bool Gliding() const { return mState == State::Gliding; }
  // An update asking for `target` would change nothing: it is the value
  // asked for last, the design stands there, and no glide is under way (a
  // step from there arrives at once).
  bool Rests(double target) const { return target == at && Still(); }
  // Standing where it was last asked to be: it rests for that value, and
  // for no other.
  bool Still() const { return at == request && (mState == State::Standing || mState == State::Engaged); }

  // At an update of the controls: whether the value asked for moved.
  bool Moved(double asked) {
    const bool moved = !(asked == request);
    request = asked;
    return moved;
  }
  // Whether the update's design glides, where the owner `allows` it: once
  // the value asked for has moved from a design that stood.
  bool Glides(bool moved, bool allows) {
    if (allows && moved && mState == State::Standing) mState = State::Engaged;
    return allows && (mState == State::Engaged || mState == State::Gliding);
  }
  // The glide takes its steps (Glides answered true).
  void Start() { mState = State::Gliding; }
  // The design stands at `value` at once.
  void Jump(double value) {
    at = value;
    mState = mState == State::Cleared || mState == State::Standing ? State::Standing : State::Engaged;
  }
  // Memory cleared: nothing to glide from.
  void Reset() { mState = State::Cleared; }
  // A block's value of a knob its owner glides every block: the value asked
  // for at once where no glide has begun (the first setting, or after a
  // Reset), else a step towards it; the value itself, bit for bit, once
  // there.
  double Follow(double target, double rate) {
    if (Rests(target)) return target;
    if (!Glides(Moved(target), true)) {
      Jump(target);
      return target;
    }
    return Toward(target, rate);
  }
  // One step towards `target` at `rate` (the owner's sample rate, which may
  // change between steps); the value to design for.
  double Toward(double target, double rate) {
    mState = State::Gliding;
    const GlideMeasure m = mMeasure.For(at, target);
    double next = 0.0;
    const bool stepped = mPaced ? PacedStep(m.Pitch(at), m.Pitch(target), PacedShare(rate), &next)
                                : Step(m.Pitch(at), m.Pitch(target), StepShare(rate), &next);
    if (stepped) {
      at = m.Value(next);
    } else {
      at = target;
      mState = State::Engaged;
    }
    return at;
  }

 private:
  // Cleared: no design to glide from. Standing: a design stands, the value
  // asked for has not moved since. Engaged: it has, and every design from
  // now on glides. Gliding: a glide is under way.
  enum class State : uint8_t { Cleared, Standing, Engaged, Gliding };

  // The share of the distance left that one step of a one-pole of
  // `seconds` covers, kept for the step rate it was worked out at.
  struct KeptShare {
    double rate = 0.0, share = 0.0;
    double At(double stepRate, double seconds) {
      if (!(stepRate == rate)) {
        rate = stepRate;
        share = 1.0 - std::exp(-double(EngineContext::kBlock) / (seconds * stepRate));
      }
      return share;
    }
  };
  double StepShare(double rate) { return mShare.At(rate / mBlocksPerStep, kSeconds); }
  // The same for the pace set.
  double PacedShare(double rate) { return mPacedShare.At(rate / mBlocksPerStep, mPacedSeconds); }
  // One step from pitch `now` towards pitch `target` into *next; false,
  // with *next the target, once it has arrived (or the pitches are not
  // finite).
  static bool Step(double now, double target, double share, double* next) {
    const double v = now + share * (target - now);
    if (std::fabs(target - v) < kDone || !std::isfinite(v)) {
      *next = target;
      return false;
    }
    *next = v;
    return true;
  }

  // Step with SetPace's distances.
  bool PacedStep(double now, double target, double share, double* next) const {
    const double d = target - now, pace = share * std::clamp(std::fabs(d), mTail, mCap);
    const double v = std::fabs(d) <= pace ? target : now + std::copysign(pace, d);
    if (std::fabs(target - v) < kDone || !std::isfinite(v)) {
      *next = target;
      return false;
    }
    *next = v;
    return true;
  }

  GlideMeasure mMeasure;
  double mBlocksPerStep;
  bool mPaced = false;
  double mPacedSeconds = kSeconds, mTail = 0.0, mCap = 0.0;
  KeptShare mPacedShare;
  State mState = State::Cleared;
  KeptShare mShare;
};
