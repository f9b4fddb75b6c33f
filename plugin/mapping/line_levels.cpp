// Delay-line levels, pan, feedback and send with their modulation
// (44-103): five knobs per line, each followed by its depth and source
// families.
#include <cmath>

#include "plugin/mapping/mod_sources.h"
#include "plugin/mapping/param_mapping.h"
#include "plugin/params/param_index.h"
#include "plugin/vellumtide.h"
#include "shared/decibels.h"

namespace {

enum Knob : int32_t { kInputGainKnob, kPanKnob, kFeedbackKnob, kLevelKnob, kSendKnob };

// At or below this a gain is silence.
constexpr double kSilentDb = -60.0;

int32_t KnobOf(int32_t index) { return (index - pidx::kInputGain) / 12; }
int32_t DepthIndex(int32_t knob, int32_t line) { return pidx::kInputGainModDepth + 12 * knob + line; }

// Pan and send depths are linear, the others follow the cubic curve.
double DepthFor(int32_t knob, double v) {
  return knob == kPanKnob || knob == kSendKnob ? v / 100.0 : std::pow(v * 0.01, 3.0);
}

double Gain(double db) { return db <= kSilentDb ? 0.0 : DbToGain(db); }

}  // namespace

bool ParamMapping::LevelKnob(ParamChange& c, int32_t line) {
  const int32_t knob = KnobOf(c.index);
  const double v = c.value;
  Engine& e = engine();
  c.readoutSlot = line;
  switch (knob) {
    case kInputGainKnob:
      e.SetInputGain(line, Gain(v));
      c.SetFormat("INPUT GAIN", v <= kSilentDb ? "-inf" : "%.1f", " dB");
      break;
    case kPanKnob:
      e.SetPan(line, v / 100.0);
      c.SetFormat("PAN", "%.0f", v < 0.0 ? "% L" : v > 0.0 ? "% R" : "");
      c.value = std::fabs(v);
      break;
    case kFeedbackKnob:
      e.SetFeedback(line, v / 100.0);
      c.SetFormat("FEEDBACK LEVEL", "%.2f", " %");
      break;
    case kLevelKnob:
      e.SetLevel(line, Gain(v));
      c.SetFormat("OUTPUT LEVEL", v <= kSilentDb ? "-inf" : "%.1f", " dB");
      break;
    default:
      e.SetSend(line, v / 100.0);
      c.SetFormat("MASTER FX SEND", "%.2f", " %");
      break;
  }
  ShowTimedValue(c, {EditorRole::kLevelCaption, line, knob}, "");
  return true;
}

bool ParamMapping::LevelModDepth(ParamChange& c, int32_t line) {
  static constexpr std::string_view kNames[5] = {"INPUT GAIN MOD DEPTH", "PAN MOD DEPTH", "FEEDBACK MOD DEPTH",
                                                 "LEVEL MOD DEPTH", "MASTER FX MOD DEPTH"};
  const int32_t knob = KnobOf(c.index);
  c.readoutSlot = line;
  ApplyLevelMod(knob, line);
  c.displayName = kNames[knob];
  // The feedback depth reads as the cubed amount.
  if (knob == kFeedbackKnob) c.value = c.cubic * 100.0;
  return true;
}

bool ParamMapping::LevelModSource(ParamChange& c, int32_t line) {
  const int32_t knob = KnobOf(c.index);
  const int32_t s = ModSourceChoice(c.rounded);
  c.readoutSlot = line;
  mLevelSource[size_t(knob)][size_t(line)] = s;
  ApplyLevelMod(knob, line);
  // The knob's modulation indicator stands for the depth knob.
  ShowModSourceControls({EditorRole::kLevelCompanion, line, knob, 1}, {EditorRole::kLevelCompanion, line, knob, 2}, s);
  return true;
}

// The engine takes a knob's source and depth together.
void ParamMapping::ApplyLevelMod(int32_t knob, int32_t line) {
  const double depth = DepthFor(knob, Value(DepthIndex(knob, line)));
  const double source = mLevelSource[size_t(knob)][size_t(line)];
  Engine& e = engine();
  switch (knob) {
    case kInputGainKnob: e.SetInputGainMod(line, source, depth); break;
    case kPanKnob: e.SetPanMod(line, source, depth); break;
    case kFeedbackKnob: e.SetFeedbackMod(line, source, depth); break;
    case kLevelKnob: e.SetLevelMod(line, source, depth); break;
    default: e.SetSendMod(line, source, depth); break;
  }
}
