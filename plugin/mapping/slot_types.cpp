// Slot effect types (104-115): a type change builds the slot's effect
// objects (one left/right pair, or sixteen tap pairs for a POST slot), hands
// them to the engine, resets the slot's parameters to the effect's defaults
// when the user picked it, and restyles the slot's controls.
#include <algorithm>
#include <array>
#include <new>
#include <string>

#include "plugin/mapping/param_mapping.h"
#include "plugin/params/param_index.h"
#include "plugin/vellumtide.h"
#include "shared/effect_picker.h"
#include "shared/name_tables.h"
#include "shared/slot_effect_styles.h"

namespace {

constexpr int32_t kPostPosition = 2;
constexpr uint32_t kSlotOffBit = 0x40;

EffectPickerOrder PickerOf(int32_t slot) {
  return EffectPickerOrders[size_t(slot / 4 == 1 ? kFeedbackPicker : kPrePostPicker)];
}

}  // namespace

bool ParamMapping::SlotType(ParamChange& c, int32_t slot) {
  // The rebuild gate: a host's automation changes a slot only once the user
  // has picked in it; a restore or a preset load rebuilds every slot.
  if (!mPlug.SlotPicked(slot) && !Loading()) return true;
  c.readoutSlot = slot;
  port().HideSlotPicker(slot);
  const std::optional<int32_t> id = PickedEffectId(PickerOf(slot), c.rounded);
  if (id) {
    RebuildSlot(c, slot, *id);
  } else {
    RevertSlotPosition(slot);
    FinishSlotChange(slot);
  }
  return true;
}

void ParamMapping::RebuildSlot(ParamChange& c, int32_t slot, int32_t effectId) {
  const int32_t line = slot % 4;
  const bool post = slot / 4 == kPostPosition;
  Engine& e = engine();
  mSlotRebuildActive = true;
  try {
    // Builds on this thread, swaps under the structure lock and releases
    // the old objects after it.
    e.ReplaceSlot(slot, effectId);
  } catch (const std::bad_alloc&) {
    // The slot keeps its objects; the parameter returns to their position.
    mSlotRebuildActive = false;
    RevertSlotPosition(slot);
    FinishSlotChange(slot);
    return;
  }
  const int32_t onSwitch = pidx::kFxOn + slot;
  if (!e.SlotHasInstances(slot)) {
    // OFF, or an id without a class: the slot's switch falls back to off.
    ApplyUserValue(onSwitch, 0.0);
    if (IsReadout(c)) Rehandle(onSwitch);
    c.SetFormat("", "", "");
  }
  if (post && IsReadout(c)) {
    ApplyUserValue(pidx::kTapFxParam1 + line, 0.0);
    ApplyUserValue(pidx::kTapFxParam2 + line, 0.0);
  }
  for (int32_t sw = 0; sw < 2; ++sw) port().SetGreyReason({EditorRole::kSlotOnSwitch, slot, sw}, kSlotOffBit, c.rounded == 0);

  const SlotEffectStyle* style = FindSlotEffectStyle(effectId);
  if (Live()) {
    // A picked effect starts from its own defaults, unmodulated.
    for (int32_t k = 0; k < 5; ++k) {
      PushUserValue(SlotParamIndex(slot, k, kSlotValue), style ? style->defaultValue[size_t(k)] : 0.0);
      ApplyUserValue(SlotParamIndex(slot, k, kSlotDepth), 0.5);
      ApplyUserValue(SlotParamIndex(slot, k, kSlotSource), 0.0);
      e.SetSlotParamDepth(slot, k, 0.0);
    }
  }
  if (post) {
    SetTapParamTexts(line, effectId);
    if (Live()) {
      Rehandle(pidx::kTapFxParam1 + line);
      Rehandle(pidx::kTapFxParam2 + line);
    }
  }
  // The effect's curves reach its parameters, so that host and knobs agree:
  // set here, under the instance mutex that host threads read definitions
  // under, not by the editor on its own thread.
  if (style)
    for (int32_t k = 0; k < 5; ++k)
      if (style->shape[size_t(k)] != 0.0f) param(SlotParamIndex(slot, k, kSlotValue)).mShape = style->shape[size_t(k)];
  EditorPort& ui = port();
  ui.SetSlotEffectIcon(slot, effectId);
  ui.ApplySlotEffectStyle(slot, effectId);
  std::array<int32_t, 12> types{};
  for (int32_t s = 0; s < 12; ++s) types[size_t(s)] = e.GetSlot(s).type.load();
  ui.SetChoiceLabels(types);
  FinishSlotChange(slot);
  mSlotRebuildActive = false;
}

// A position without an effect leaves the slot as it is: the parameter
// falls back to the position of the slot's effect (the host is not told).
void ParamMapping::RevertSlotPosition(int32_t slot) {
  const EffectPickerOrder order = PickerOf(slot);
  const int32_t type = engine().GetSlot(slot).type.load();
  const auto found = std::find(order.begin(), order.end(), type);
  IParam& p = param(pidx::kSlotType + slot);
  p.SetValue(p.Clamped(double(found - order.begin())));
}

// The first pair follows the slot's switch, from a cleared state.
void ParamMapping::FinishSlotChange(int32_t slot) {
  Engine& e = engine();
  if (e.SlotHasInstances(slot)) e.ResetSlotFirstPair(slot, !e.GetSlot(slot).on.load());
}

// The lanes' choices of a tapped line name the POST effect's parameters.
void ParamMapping::SetTapParamTexts(int32_t line, int32_t effectId) {
  for (int32_t index : {pidx::kTapFxParam1 + line, pidx::kTapFxParam2 + line}) {
    IParam& p = param(index);
    for (int32_t k = 0; k < 5; ++k) {
      const std::string_view caption =
          effectId == 0 ? TapFxParamNames[size_t(k + 1)] : CaptionText(effectId, k);
      for (int32_t i = 0; i < p.DisplayTextCount(); ++i) {
        if (p.mDisplayTexts[i].value != k + 1) continue;
        char text[32] = {};
        caption.copy(text, sizeof text - 1);
        CopyField(p.mDisplayTexts[i].text, sizeof p.mDisplayTexts[i].text, text);
        break;
      }
    }
  }
}
