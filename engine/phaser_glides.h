#pragma once
// The pace of PHASE's sweep and mix glides, and the glide of their
// modulation depths, which the phaser moves itself (MovesOwnDepth).
//
// At the glides' own pace (a one-pole of 20 ms, a step a block) these moves
// reached nine tenths of their change in sound 60 to 80 ms after the move:
// a sweep falling to the bottom moves its lowest section by an octave over
// the glide's last tenth. A depth took the engine's glide of a depth and
// then the block's own. Taken at once, the same moves arrived within 10 ms.
#include "engine/cutoff_glide.h"
#include "engine/relaxed.h"

namespace phaser_glides {

// From 44.1 kHz up the glides take kPace times their own pace. Below, they
// keep their own: there the sections lie nearer the top of the rate's band
// (at 8 kHz the walk's PHASE moves already add within 1 dB of its bar
// above a quarter of the rate), and a faster glide carries a design further
// off the memory the last one left at every step. At three times the pace
// an offset jumped at 192 kHz added -70.3 dBFS above 4 kHz (held -132.5).
inline constexpr double kPace = 2.0;
inline double PaceRate(double rate) { return rate < CutoffGlide::kResonantPaceRate ? rate : rate / kPace; }

// A modulation depth the block glides itself, in the measure the engine
// glides a depth in (the knob's travel), at PaceRate.
struct DepthGlide {
  CutoffGlide glide{GlideMeasure::Scaled(CutoffGlide::kKnobPitch)};
  double now = 0.0;

  // The block's depth: `depth` (null: the knob is not modulated, and a
  // depth wired later is taken at once) moved a step towards.
  double Next(const double* depth, double rate) {
    if (!depth) {
      glide.Reset();
      return now = 0.0;
    }
    return now = glide.Follow(LoadRelaxed(depth), PaceRate(rate));
  }
  // The depth as set, taken at once (a start).
  void Jump(const double* depth) {
    glide.Reset();
    now = depth ? glide.Follow(LoadRelaxed(depth), 1.0) : 0.0;
  }
};

}  // namespace phaser_glides
