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
#include <cmath>
#include <numbers>

#include "engine/context.h"

struct CutoffGlide {
  static constexpr double kSeconds = 0.02;
  // Within this (natural log) of the target the glide ends.
  static constexpr double kDone = 1e-3;
  // The pitch (natural log) of one unit of a cut-off knob, whose curve
  // spans 8.643856 octaves: a glide on knob positions ends within kDone of
  // its pitch, a last step too small to hear.
  static constexpr double kKnobPitch = 8.643856 * std::numbers::ln2;

  double at = 0.0;         // where it stands, in the owner's measure
  double request = -1.0;   // the cut-off asked for at the last update
  bool gliding = false;
  bool started = false;    // a design stands to glide from
  bool engaged = false;    // the cut-off asked for moved since

  // At an update of the controls: whether the cut-off asked for moved.
  bool Moved(double asked) {
    const bool moved = !(asked == request);
    request = asked;
    return moved;
  }
  // Whether the update's design glides, where the owner `allows` it.
  bool Glides(bool moved, bool allows) {
    engaged = engaged || (allows && started && moved);
    return allows && engaged;
  }
  // The design stands at `value` at once.
  void Jump(double value) {
    at = value;
    gliding = false;
    started = true;
  }
  // Memory cleared: nothing to glide from.
  void Reset() {
    gliding = false;
    started = false;
    engaged = false;
  }
  // One block's step towards `target` at `rate`, `pitch` turning a value
  // into a pitch (natural log) and `value` back; the value to design for.
  template <class Pitch, class Value>
  double Toward(double target, double rate, Pitch pitch, Value value) {
    gliding = true;
    double next = 0.0;
    if (Step(pitch(at), pitch(target), rate, &next)) {
      at = value(next);
    } else {
      at = target;
      gliding = false;
    }
    return at;
  }

  // One block's step from pitch `now` towards pitch `target` into *next;
  // false, with *next the target, once it has arrived (or the pitches are
  // not finite).
  static bool Step(double now, double target, double rate, double* next) {
    const double amount = 1.0 - std::exp(-double(EngineContext::kBlock) / (kSeconds * rate));
    const double v = now + amount * (target - now);
    if (std::fabs(target - v) < kDone || !std::isfinite(v)) {
      *next = target;
      return false;
    }
    *next = v;
    return true;
  }
};
