// Step-modulated effect parameter choices (368-383): in the TAPPED mode
// each line's two step lanes give every tap its own value of one effect
// parameter of the line's POST slot.
#include <algorithm>
#include <cmath>

#include "plugin/mapping/param_mapping.h"
#include "plugin/params/param_index.h"
#include "plugin/vellumtide.h"
#include "shared/fx_param_mapping.h"
#include "shared/slot_effect_styles.h"

namespace {

constexpr uint32_t kLaneOffBit = 0x100;

// The value of the POST slot's parameter a lane choice names.
int32_t PostParamIndex(int32_t choice, int32_t line) { return SlotParamIndex(8 + line, choice - 1, kSlotValue); }

}  // namespace

bool ParamMapping::TapFxChoice(ParamChange& c, int32_t line) {
  const int32_t k = c.index >= pidx::kTapFxParam2 ? 1 : 0;
  c.readoutSlot = line;
  Engine& e = engine();
  // A choice takes effect in the TAPPED mode only.
  if (e.GetLine(line).mode.load() != kTappedMode) return true;
  const int32_t choice = std::clamp(c.rounded, 0, 5);
  Lane& lane = mLanes[size_t(k)][size_t(line)];
  // The other lane's choice as stored: while a block is restored, the choice
  // it applied before the restore must not decide over the block's values.
  const int32_t otherIndex = (k == 0 ? pidx::kTapFxParam2 : pidx::kTapFxParam1) + line;
  const bool takesOthers = choice > 0 && std::lround(Value(otherIndex)) == choice;
  // Taking the other lane's parameter switches that lane off as a user edit.
  if (takesOthers && DeferredInRenderMode(c)) return false;
  const int32_t slot = 8 + line;
  const int32_t type = e.GetSlot(slot).type.load();

  // The previous parameter returns to the slot's own value on every tap.
  const int32_t old = lane.choice;
  if (old != choice && old >= 1 && old <= 5 && e.SlotHasInstances(slot) && !Loading()) {
    double value = Value(PostParamIndex(old, line)) / 100.0, engineValue = value;
    MapFxParamValue(type, old - 1, &value, &engineValue);
    e.SetSlotParam(slot, old - 1, engineValue);
  }

  if (choice > 0) {
    lane.choice = choice;
    e.SetTapFxParam(line, k, choice);
    c.value = Value(PostParamIndex(choice, line));
    lane.base = c.value / 100.0;
    const SlotEffectStyle* style = FindSlotEffectStyle(type);
    // The lane mixes its steps around the centre of a centred parameter; it
    // knows that before the steps are applied through the new choice.
    lane.bipolar = style && style->splitImage[size_t(choice - 1)];
    RehandleLaneSteps(k, line);
    port().SetLaneLook(line, k, lane.bipolar, style ? style->defaultValue[size_t(choice - 1)] : 0.0);
    ApplyStepQuantisation({EditorRole::kTapStepEditor, line, 3 + k}, style ? style->steps[size_t(choice - 1)] : 0);
    ReapplyStepButtons(1);
    ReapplyStepButtons(2);
    if (takesOthers) {
      ApplyUserValue(otherIndex, 0.0);
      Rehandle(SlotParamIndex(8 + line, choice - 1, kSlotSource));
    }
  } else {
    ApplyStepQuantisation({EditorRole::kTapStepEditor, line, 3 + k}, 0);
    port().SetLaneLook(line, k, false, 0.0);
    lane.choice = 0;
    e.SetTapFxParam(line, k, 0);
    RewirePostSlotDepths(line);
  }
  port().SetGreyReason({EditorRole::kLaneStepControls, line, k}, kLaneOffBit, choice <= 0);
  port().RefreshMenuText({EditorRole::kTapParamMenu, line, 0});
  port().RefreshMenuText({EditorRole::kTapParamMenu, line, 1});
  return true;
}

bool ParamMapping::TapFxSteps(ParamChange& c, int32_t line) {
  const int32_t k = c.index >= pidx::kTapFxParam2Steps ? 1 : 0;
  c.readoutSlot = line;
  ApplyStepQuantisation({EditorRole::kTapStepEditor, line, 3 + k}, std::clamp(c.rounded, 0, 12));
  return true;
}

// The parameters the line's lanes drive, applied again (per tap or to the
// whole slot, as the line's mode now says).
void ParamMapping::ReapplyLaneParams(int32_t line) {
  for (const auto& lanes : mLanes) {
    const int32_t choice = lanes[size_t(line)].choice;
    if (choice >= 1 && choice <= 5) Rehandle(PostParamIndex(choice, line));
  }
}

// Every step of a lane handled again: each tap's effect value is mixed anew.
void ParamMapping::RehandleLaneSteps(int32_t lane, int32_t line) {
  const int32_t table = lane == 0 ? pidx::kTapStepFxP1 : pidx::kTapStepFxP2;
  for (int32_t step = 0; step < 16; ++step) Rehandle(table + 16 * line + step);
}
