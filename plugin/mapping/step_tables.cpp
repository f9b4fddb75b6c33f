// Step tables and step editors (384-743, 920-987): the tapped mode's five
// step tables, their depths and quantisations, the tap pan mode and output,
// and the gates' step levels.
#include <algorithm>

#include "plugin/mapping/mode_names.h"
#include "plugin/mapping/param_mapping.h"
#include "plugin/params/param_index.h"
#include "plugin/vellumtide.h"
#include "shared/slot_effect_texts.h"

namespace {

enum StepRow : int32_t { kTimeRow, kLevelRow, kPanRow, kFxP1Row, kFxP2Row };

// "TAP TIME STEP 7" and the like: step numbers count from 1.
ReadoutText StepName(std::string_view prefix, int32_t step) {
  ReadoutText name(prefix);
  name.AppendNumber(step + 1);
  name.Cut(ReadoutText::kFieldLength);
  return name;
}

}  // namespace

bool ParamMapping::TapStep(ParamChange& c, int32_t offset) {
  static constexpr std::string_view kNames[3] = {"TAP TIME STEP ", "TAP LEVEL STEP ", "TAP PAN STEP "};
  const int32_t row = offset / 64, line = offset % 64 / 16, step = offset % 16;
  c.readoutSlot = line;
  if (row >= kFxP1Row) return TapFxStep(c, row - kFxP1Row, line, step);
  engine().SetTapStep(line, row, step, c.value / 100.0);
  c.SetFormat(StepName(kNames[row], step).View(), "%.1f", " %");
  return true;
}

bool ParamMapping::TapFxStep(ParamChange& c, int32_t lane, int32_t line, int32_t step) {
  const int32_t choice = mLanes[size_t(lane)][size_t(line)].choice;
  if (choice < 1) {
    // No parameter chosen: the step reaches no effect.
    double copy = c.value;
    ApplyTapFx(line, step, lane, &copy);
    c.SetFormat(StepName(lane == 0 ? "TAP FX P1 STEP " : "TAP FX P2 STEP ", step).View(), "%.1f", " %");
    return true;
  }
  const int32_t type = engine().GetSlot(8 + line).type.load();
  const ReadoutFormat* f = SlotEffectParamFormat(type, choice - 1);
  const ReadoutFormat format = f ? *f : ReadoutFormat{};
  ReadoutText name(format.displayName);
  name.Append(" STEP ");
  c.SetFormat(StepName(name.View(), step).View(), format.format, format.unit);
  // The readout shows the effect's value of the mixed step.
  ApplyTapFx(line, step, lane, &c.value);
  if (!IsNumberFormat(format.format))
    if (const auto word = SlotParamModeName(type, choice - 1, c.value)) c.format = *word;
  return true;
}

bool ParamMapping::StepDepth(ParamChange& c, int32_t unit) {
  static constexpr std::string_view kNames[5] = {"TAPS TIME DEPTH", "TAPS LEVEL DEPTH", "TAPS PAN DEPTH", "TAPS FX P1",
                                                 "TAPS FX P2"};
  const int32_t row = unit / 4, line = unit % 4;
  const double d = c.value / 100.0;
  c.readoutSlot = line;
  Engine& e = engine();
  switch (row) {
    // Time and level tables act above a floor: a depth of 0 plays every tap
    // at full length and level.
    case kTimeRow: e.SetTapStepDepth(line, 0, 1.0 - d); break;
    case kLevelRow: e.SetTapStepDepth(line, 1, 1.0 - d); break;
    case kPanRow: e.SetTapStepDepth(line, 2, d); break;
    default: {
      Lane& lane = mLanes[size_t(row - kFxP1Row)][size_t(line)];
      lane.depth = d;
      lane.rest = 1.0 - d;
      RehandleLaneSteps(row - kFxP1Row, line);
      break;
    }
  }
  c.SetFormat(kNames[row], "%.0f", "%");
  ShowTimedValue(c, {EditorRole::kStepDepthCaption, line, row}, CaptionText(49, 0));
  return true;
}

bool ParamMapping::StepCount(ParamChange& c, int32_t unit) {
  const int32_t steps = std::clamp(c.rounded, 0, 12);
  if (unit < 12) {
    c.readoutSlot = unit % 4;
    ApplyStepQuantisation({EditorRole::kTapStepEditor, unit % 4, unit / 4}, steps);
  } else {
    c.readoutSlot = unit - 12;
    ApplyStepQuantisation({EditorRole::kGateStepEditor, unit - 12}, steps);
  }
  return true;
}

// The model keeps each editor's quantisation (the gate step readout reads
// it); the editor draws it.
void ParamMapping::ApplyStepQuantisation(ControlRef editor, int32_t steps) {
  if (editor.role == EditorRole::kTapStepEditor) {
    mPlug.mTapQuantSteps[size_t(editor.a & 3)][size_t(std::clamp(editor.b, 0, 4))].store(steps);
  } else {
    mPlug.mGateQuantSteps[size_t(editor.a & 3)].store(steps);
  }
  port().ApplyStepQuantisation(editor, steps);
}

bool ParamMapping::TapPanMode(ParamChange& c, int32_t line) {
  c.readoutSlot = line;
  engine().SetTapPanMode(line, std::clamp(c.rounded, 0, 3));
  return true;
}

bool ParamMapping::TapOutput(ParamChange& c, int32_t line) {
  c.readoutSlot = line;
  engine().SetTapToDelayOut(line, c.rounded != 0);
  return true;
}

bool ParamMapping::GateStep(ParamChange& c, int32_t offset) {
  const int32_t gate = offset / 16, step = offset % 16;
  c.readoutSlot = gate;
  engine().Gate(gate).SetStep(step, c.value / 100.0);
  // A bipolar gate reads its levels around the centre.
  if (mGatePolarity[size_t(gate)] == kBipolarGate) c.value = 2.0 * c.value - 100.0;
  ReadoutText name = StepName("GATE STEP ", step);
  name.Append(" LEVEL");
  const int32_t n = mPlug.GateQuantSteps(gate);
  if (n != 0) {
    c.value = n * 0.01 * c.value;
    ReadoutText unit(" / ");
    unit.AppendNumber(n);
    c.SetFormat(name.View(), "%.0f", unit.View());
  } else {
    c.SetFormat(name.View(), "%.1f", " %");
  }
  return true;
}
