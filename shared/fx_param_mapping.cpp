/*
 * Turns a knob position, nominally 0 to 1, into two numbers: one for the readout and one for the
 * effect. MapFxParamValue seeds both with the position, and MapRule overwrites them with the curve
 * chosen by effect id and parameter index, so a pair without a rule passes through unchanged.
 * ApplyTapFxValue sits on top: it blends a sequencer step into a lane's base value, maps the blend
 * and hands the effect number to the slot twice. No state is kept between calls.
 */
#include "shared/fx_param_mapping.h"

#include <cstddef>
#include <cmath>

#include "shared/decibels.h"

namespace {

// Nearest integer, halves away from zero.
double Nearest(double v) { return std::round(v); }

// The table entry at a position that is already an integer. Out-of-range and
// NaN positions come from corrupt values; they clamp instead of reading
// beyond the table.
template <size_t N>
double Entry(const std::array<int32_t, N>& table, double position) {
  // Written as a negation because every ordered comparison with NaN is false: NaN lands here and
  // never reaches the cast to size_t, which would be undefined for it.
  if (!(position > 0)) return table[0];
  if (position >= double(N - 1)) return table[N - 1];
  return table[size_t(position)];
}

// The input x stays fixed while a rule sets display and effect. Both outputs must hold x
// beforehand, since a rule may match nothing and leave them alone.
struct Mapping {
  double x;
  double display;
  double effect;

  void Percent() { effect = x, display = 100 * x; }
  void Bipolar() { effect = 2 * x - 1, display = 100 * (2 * x - 1); }
  // 50 Hz .. 20 kHz.
  void Frequency() { effect = x, display = 50 * std::pow(400.0, x); }
  void Both(double v) { effect = v, display = v; }
  // A mode knob: the effect takes the table entry, the readout its number.
  template <size_t N>
  void Mode(const std::array<int32_t, N>& table, double position) {
    effect = Entry(table, position), display = position;
  }
};

// Shared by ten effect ids. The feedback flag alters index 2 only, from a percentage to a filter
// choice: x = 0.6 gives Nearest(2.4), position 2.
void MapShaper(Mapping& m, int32_t index, bool feedbackSlot) {
  const double x = m.x;
  switch (index) {
    case 0: m.Percent(); break;
    case 1: m.Frequency(); break;
    case 2:
      if (feedbackSlot)
        m.Mode(FeedbackShaperFilterTypes, Nearest(4 * x));
      else
        m.Percent();
      break;
    case 3: m.Bipolar(); break;
    case 4: m.Percent(); break;
  }
}

// Neither the outer nor the inner switches have a default, so an unlisted id or index keeps the
// seeded values.
void MapRule(Mapping& m, int32_t id, int32_t index) {
  const double x = m.x;
  switch (id) {
    case 1:  // frequency shifter
      switch (index) {
        case 0: m.effect = x, m.display = 2 * x - 1; break;
        // Three decades, truncated rather than rounded: 10 below x = 0.5, 100 from there, and 1000
        // only at x = 1.
        case 1: m.Both(std::pow(10.0, std::trunc(2 * x) + 1)); break;
        case 2: m.Percent(); break;
        case 3: m.Bipolar(); break;
        case 4: m.Percent(); break;
      }
      break;
    case 2:  // ring modulator
      switch (index) {
        // The fourth power gives the low end most of the travel: 0.1 at x = 0, about 312.6 at 0.5,
        // 5000 at 1.
        case 0: m.effect = x, m.display = x * x * x * x * 4999.9 + 0.1; break;
        case 1: m.Percent(); break;
        case 2: m.Percent(); break;
        case 3: m.Bipolar(); break;
        case 4: m.effect = x * x, m.display = 100 * x; break;
      }
      break;
    case 3:  // phaser
      switch (index) {
        case 0: m.Percent(); break;
        case 1: m.Percent(); break;
        case 2: m.Both(Nearest(7 * x) + 1); break;
        case 3: m.Bipolar(); break;
        case 4: m.Percent(); break;
      }
      break;
    case 4:  // pitch shifter, mono
    case 5:  // pitch shifter, stereo
      switch (index) {
        // Only the readout snaps to whole steps: x = 0.6 shows 2 (from 2.4) while the effect
        // receives 0.2.
        case 0: m.effect = 2 * x - 1, m.display = Nearest(12 * (2 * x - 1)); break;
        case 1:
          if (id == 4)
            m.Bipolar();
          else
            m.effect = 2 * x - 1, m.display = Nearest(12 * (2 * x - 1));
          break;
        case 2: m.Both(99 * x * x + 1); break;
        case 3:
          if (id == 4)
            m.Bipolar();
          else
            m.Percent();
          break;
        case 4: m.Percent(); break;
      }
      break;
    case 6:  // wave shaper
      switch (index) {
        case 0: m.Mode(WaveShapeCurves, Nearest(7 * x)); break;
        case 1: m.effect = x, m.display = 24 * x; break;
        case 2: m.Frequency(); break;
        case 3: m.effect = x, m.display = 100 * x - 0.1; break;
        case 4: m.Bipolar(); break;
      }
      break;
    case 14: case 16: case 18: case 20: case 23: MapShaper(m, index, false); break;
    case 15: case 17: case 19: case 21: case 24: MapShaper(m, index, true); break;
    case 22: m.Percent(); break;  // lo-fi: every index, even outside 0..4
    case 29: case 30: case 31: case 32: case 33: case 34:  // filters
      switch (index) {
        case 0: m.Frequency(); break;
        case 1:
          if (id == 32)
            m.effect = x, m.display = 3 * x;
          else
            m.Percent();
          break;
        case 2: m.Bipolar(); break;
        case 3:
          switch (id) {
            case 29: m.Mode(SvfFilterTypes, Nearest(3 * x)); break;
            // The readout shows the filter that is chosen, not x: "LP" below
            // the middle, "HP" from it.
            case 30: m.Mode(SteepFilterTypes, Nearest(x)); break;
            case 31: case 32: m.Mode(MultiFilterTypes, Nearest(3 * x)); break;
            case 33: m.effect = x, m.display = Nearest((2 * x - 1) * 24); break;
            case 34: m.effect = x, m.display = Nearest(4 * x + 3); break;
          }
          break;
        case 4: m.Percent(); break;
      }
      break;
    case 35:  // comb
      switch (index) {
        // Four decades, from 1 to 10000, with 100 at the middle.
        case 0: m.effect = x, m.display = std::pow(10.0, 4 * x); break;
        case 1: m.Percent(); break;
        case 2: m.Frequency(); break;
        case 3: m.Frequency(); break;
        case 4: m.Bipolar(); break;
      }
      break;
    case 36:  // vowel filter
      switch (index) {
        case 0: m.Percent(); break;
        case 1: m.effect = x, m.display = Nearest(3 * x + 1); break;
        case 2: m.Bipolar(); break;
        case 3: m.effect = x, m.display = 24 * x; break;
        case 4: m.Percent(); break;
      }
      break;
    case 37:  // compressor: the threshold shows in dB and reaches the effect as a gain
      switch (index) {
        // The display is assigned first because the gain is computed from it. Turning the knob up
        // lowers the threshold: 0 dB at x = 0, -12.5 at 0.5, -50 at 1.
        case 0: m.display = -50 * x * x, m.effect = DbToGain(m.display); break;
        case 1: m.Both(9 * x * x * x + 1); break;
        case 2: m.Both(199 * x * x + 1); break;
        case 3: m.Both(980 * x + 20); break;
        case 4: m.effect = x, m.display = 24 * x; break;
      }
      break;
    case 56:  // drive low/high pass
      switch (index) {
        case 0: m.Frequency(); break;
        case 1: m.Frequency(); break;
        case 2: m.Percent(); break;
        case 3: m.Both(Nearest(5 * x)); break;
        case 4: m.Percent(); break;
      }
      break;
    case 57:  // variable low/high pass
      switch (index) {
        case 0: m.Frequency(); break;
        case 1: m.Both(Nearest(3 * x)); break;
        case 2: m.Frequency(); break;
        case 3: m.Both(Nearest(3 * x)); break;
        case 4: m.Percent(); break;
      }
      break;
  }
}

}  // namespace

// The position in *value is copied before being overwritten with the readout number, so a caller
// that needs it later must save it.
void MapFxParamValue(int32_t effectId, int32_t index, double* value, double* effectValue) {
  Mapping m{*value, *value, *value};
  MapRule(m, effectId, index);
  *value = m.display;
  *effectValue = m.effect;
}

double TapLaneMix(const TapLaneSettings& lane, double stepValue) {
  if (lane.bipolar)
    return (lane.base - 0.5) * lane.baseScale + (stepValue - 50) * lane.stepDepth * 0.01 + 0.5;
  return lane.base * lane.baseScale + stepValue * 0.01 * lane.stepDepth;
}

void ApplyTapFxValue(const TapLaneSettings& lane, TapFxSlot& postSlot, int32_t tap, double* stepValue) {
  *stepValue = TapLaneMix(lane, *stepValue);
  // Without a first instance nothing is mapped or set, and *stepValue returns holding the blend
  // instead of a readout number.
  if (!postSlot.HasFirstInstance()) return;
  // The selector counts from 1 and the rules from 0: selector 3 is index 2.
  const int32_t index = lane.selector - 1;
  double effectValue = 0;
  MapFxParamValue(postSlot.EffectId(), index, stepValue, &effectValue);
  // Each tap feeds a pair of neighbouring entries with the same value: tap 3 sets 6 and 7.
  postSlot.SetParam(2 * tap, index, effectValue);
  postSlot.SetParam(2 * tap + 1, index, effectValue);
}
