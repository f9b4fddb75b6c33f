// Delay-line switches and signal routing (0-43): line and delay switches,
// inputs and outputs, direct/delay mix, modulation amount, width, output
// mode and the left/right offset.
#include <algorithm>
#include <cmath>

#include "plugin/mapping/param_mapping.h"
#include "plugin/params/param_index.h"
#include "plugin/vellumtide.h"

namespace {

constexpr uint32_t kLineOffBit = 0x1;
constexpr uint32_t kMasterInputBit = 0x2;
constexpr uint32_t kDelayOffBit = 0x10;
constexpr int32_t kMasterFxInput = 4;

// The line's parts of the editor's control groups that its switch greys.
constexpr int32_t kLineQuarterGroups[] = {8, 1, 16, 3};
constexpr int32_t kDelayQuarterGroup = 3;

// The direct path's gain: Direct In 0 is delay only, 50 both at full gain,
// 100 direct only; without the delay path the direct path is all there is.
double DirectGain(bool delayOn, double directIn) { return delayOn ? std::min(directIn * 0.02, 1.0) : 1.0; }

}  // namespace

bool ParamMapping::SlotOn(ParamChange& c, int32_t line) {
  const bool on = c.rounded != 0;
  c.readoutSlot = line;
  engine().SetLineOn(line, on);
  if (!on) engine().ClearLineSignals(line);

  EditorPort& ui = port();
  for (int32_t group : kLineQuarterGroups) ui.SetGroupGreyReason(group, line, 4, false, kLineOffBit, !on);
  ui.SetGroupGreyReason(20 + line, 0, 1, false, kLineOffBit, !on);
  ui.SetGroupGreyReason(24 + line, 0, 1, false, kLineOffBit, !on);
  ui.SetGreyReason({EditorRole::kLineExtras, line}, kLineOffBit, !on);
  ui.UpdateLineControlGroups(line, 0, !on);
  // The five level knobs and their modulation controls hide; a cover shows.
  for (int32_t knob = 0; knob < 5; ++knob) {
    ui.SetHideReason({EditorRole::kLevelKnob, line, knob}, kLineOffBit, !on);
    for (int32_t j : {0, 1, 3}) ui.SetHideReason({EditorRole::kLevelCompanion, line, knob, j}, kLineOffBit, !on);
    ui.SetHideReason({EditorRole::kLevelCompanion, line, knob, 4}, kLineOffBit, on);
  }
  if (!mPlug.PresetLoading()) {
    for (int32_t position = 0; position < 3; ++position) {
      const int32_t slot = 4 * position + line;
      ui.ApplySlotEffectStyle(slot, engine().GetSlot(slot).type.load());
    }
  }
  return true;
}

bool ParamMapping::DelayOn(ParamChange& c, int32_t line) {
  const bool on = c.rounded != 0;
  c.readoutSlot = line;
  Engine& e = engine();
  e.SetDelayOn(line, on);
  e.ResetLineDelayPath(line, on);
  // The tap lanes' parameters of the POST slot apply per tap only with the
  // delay on: the user's switch re-applies them.
  if (Live()) ReapplyLaneParams(line);
  PushToBoundControls(c);
  e.SetDirect(line, DirectGain(on, Value(pidx::kDirectIn + line)));

  EditorPort& ui = port();
  ui.SetGreyReason({EditorRole::kDelaySection, line}, kDelayOffBit, !on);
  ui.SetGroupGreyReason(kDelayQuarterGroup, line, 4, true, kDelayOffBit, !on);
  ui.UpdateLineControlGroups(line, 4, !on);
  if (on) {
    ReapplyStepButtons(2);
  } else {
    // Without the delay the POST slot runs its first pair alone, with the
    // slot's own modulation depths.
    const Engine::Slot& post = e.GetSlot(8 + line);
    for (int32_t k = 0; k < 5; ++k) e.SetSlotZeroDepthTaps(8 + line, k, post.zeroDepthTaps[k] & ~1u);
  }
  return true;
}

bool ParamMapping::DirectOut(ParamChange& c, int32_t line) {
  c.readoutSlot = line;
  // "DELAY" is the line's delay output; the other choices name the signal
  // point of their number.
  const int32_t choice = std::clamp(c.rounded, 0, 3);
  engine().SetDirectOut(line, choice == 1 ? kDelayOutputRef : choice);
  // Inputs that take a line's direct output copy its source when applied.
  if (IsReadout(c))
    for (int32_t i = 0; i < 4; ++i) Rehandle(pidx::kInput + i);
  return true;
}

bool ParamMapping::Input(ParamChange& c, int32_t line) {
  c.readoutSlot = line;
  Engine& e = engine();
  e.SetMasterSendOn(line, true);
  if (!e.SetLineInput(line, c.rounded)) e.SetLineInput(line, 0);
  const bool master = c.rounded == kMasterFxInput;
  if (master) {
    // A line listening to the master effect neither sends to it nor sounds
    // directly (the engine keeps its Direct Out choice for when it leaves).
    e.SetMasterSendOn(line, false);
    e.RequestMasterReturnClear();
  }
  EditorPort& ui = port();
  ui.SetGreyReason({EditorRole::kLevelCompanion, line, 4, 0}, kMasterInputBit, master);
  ui.SetGreyReason({EditorRole::kSendControls, line}, kMasterInputBit, master);
  ui.RefreshMenuText({EditorRole::kInputSelector, line});
  return true;
}

bool ParamMapping::DirectIn(ParamChange& c, int32_t line) {
  const double v = c.value;
  c.readoutSlot = line;
  engine().SetDirect(line, DirectGain(engine().GetLine(line).delayOn.load() != 0, v));
  engine().SetOutputFactor(line, std::min(2.0 - v * 0.02, 1.0));
  const double d = 2.0 * v - 100.0;
  c.SetFormat("DIRECT/DELAY MIX", "%.0f", d < 0.0 ? "%DI/100% DL" : "%DL/100% DI");
  c.value = 100.0 - std::fabs(d);
  return true;
}

bool ParamMapping::LineModulation(ParamChange& c, int32_t line) {
  c.readoutSlot = line;
  // Lines 1 and 3 move opposite to lines 2 and 4.
  engine().SetLineModDepth(line, (line % 2 ? 1.0 : -1.0) * c.value / 100.0);
  c.displayName = "DELAY MODULATION";
  return true;
}

bool ParamMapping::MasterFxSource(ParamChange& c, int32_t line) {
  c.readoutSlot = line;
  engine().SetSendSource(line, std::clamp(c.rounded, 0, kPointCount - 1));
  c.displayName = "MASTER FX SEND";
  return true;
}

bool ParamMapping::PanPosition(ParamChange& c, int32_t line) {
  c.readoutSlot = line;
  engine().SetPanBeforeWidth(line, c.rounded != 0);
  return true;
}

bool ParamMapping::LineWidth(ParamChange& c, int32_t line) {
  c.readoutSlot = line;
  engine().SetWidth(line, c.value);
  c.displayName = "WIDTH";
  return true;
}

bool ParamMapping::OutputMode(ParamChange& c, int32_t line) {
  c.readoutSlot = line;
  engine().SetOutputMode(line, std::clamp(c.rounded, 0, 2));
  return true;
}

bool ParamMapping::LineOffset(ParamChange& c, int32_t line) {
  c.readoutSlot = line;
  // Whole milliseconds: a negative offset delays the left channel, a
  // positive one the right.
  const int32_t r = c.rounded;
  const double left = std::max(-r, 0) / 1000.0, right = std::max(r, 0) / 1000.0;
  engine().SetOffset(line, 0, left);
  engine().SetOffset(line, 1, right);
  c.SetFormat("DELAY OFFSET", "%.1f", c.value == 0.0 ? " ms" : left != 0.0 ? " ms L" : " ms R");
  c.value = std::fabs(c.value);
  return true;
}
