// Slot-effect parameters (116-295): each of the twelve slots has five effect
// parameters, each with a value, a modulation depth and a modulation
// source; index = 116 + 36 k + 12 kind + slot. A value is mapped for the
// effect in the slot; the frame applies it to the slot's objects.
#include <cmath>

#include "plugin/mapping/mod_sources.h"
#include "plugin/mapping/mode_names.h"
#include "plugin/mapping/param_mapping.h"
#include "plugin/params/param_index.h"
#include "plugin/vellumtide.h"
#include "shared/fx_param_mapping.h"
#include "shared/name_tables.h"
#include "shared/slot_effect_texts.h"

namespace {

// Effects whose fifth parameter is not their wet/dry mix: its source does
// not modulate the mix.
bool FifthParamIsMix(int32_t type) { return type != 6 && type != 35 && type != 36 && type != 37; }

ReadoutFormat EffectFormat(int32_t type, int32_t k) {
  const ReadoutFormat* f = SlotEffectParamFormat(type, k);
  return f ? *f : ReadoutFormat{};
}

}  // namespace

bool ParamMapping::SlotParam(ParamChange& c, int32_t offset) {
  const int32_t k = offset / pidx::kFxParamBlock;
  const int32_t kind = offset % pidx::kFxParamBlock / 12;
  const int32_t slot = offset % 12;
  const int32_t type = engine().GetSlot(slot).type.load();
  const ReadoutFormat format = EffectFormat(type, k);
  c.readoutSlot = slot;
  c.slotParam = k;
  c.kind = kind;
  switch (kind) {
    case kSlotSource:
      SlotParamSource(c, slot, k, type);
      // Its readouts show the source the wiring took: the whole part.
      c.value = TruncatedModSource(c.value);
      c.SetFormat(format.displayName, format.format, format.unit);
      break;
    case kSlotDepth:
      // Every object of the slot reads this depth through its pointer.
      engine().SetSlotParamDepth(slot, k, c.cubic);
      if (k == 4) engine().SetSlotWetMod(slot, mSlotWetSource[size_t(slot)], c.cubic);
      c.SetFormat(format.displayName, "%.2f", " %");
      c.displayName.Append(" MOD");
      c.displayName.Cut(ReadoutText::kFieldLength);
      c.value = 100.0 * c.cubic;
      break;
    default: {
      c.SetFormat(format.displayName, format.format, format.unit);
      double readout = c.value / 100.0, engineValue = readout;
      MapFxParamValue(type, k, &readout, &engineValue);
      c.value = readout;
      c.dspValue = engineValue;
      // A mode, slope or curve reads as its word (the frame's header
      // readout prints a format that is no number form as it is).
      if (const auto name = SlotParamModeName(type, k, readout)) c.format = *name;
      break;
    }
  }
  if (IsReadout(c)) SlotParamCaption(c, slot, k, type);
  return true;
}

void ParamMapping::SlotParamSource(ParamChange& c, int32_t slot, int32_t k, int32_t type) {
  const int32_t n = TruncatedModSource(c.value);
  Engine& e = engine();
  // The taps whose lane parameter has its step modulation off keep the zero
  // depth (RewirePostSlotDepths).
  e.SetSlotParamSource(slot, k, n);
  if (k == 4 && FifthParamIsMix(type)) {
    mSlotWetSource[size_t(slot)] = n;
    e.SetSlotWetMod(slot, n, e.GetSlot(slot).paramDepth[4].load());
  }
  ShowModSourceControls({EditorRole::kSlotDepthKnob, slot, k}, {EditorRole::kSlotRemote, slot, k}, n);
  // The value's readouts are renewed once it is unmodulated.
  if (n == 0 && !mSlotRebuildActive && Live()) Rehandle(SlotParamIndex(slot, k, kSlotValue));
}

// The caption label under the knob shows the value while the user works on
// it, then its caption again.
void ParamMapping::SlotParamCaption(const ParamChange& c, int32_t slot, int32_t k, int32_t type) {
  ReadoutText text;
  if (c.kind == kSlotSource && !IsNumberFormat(c.format.View())) {
    // A word format has no number to print: the source's name stands in.
    text = ModSourceNames[size_t(TruncatedModSource(c.value))];
  } else {
    text = FormatCaption(c.format.View(), c.value, c.unit.View());
  }
  const int32_t countdown = Live() ? engine().Context().DisplayHoldCount() : 0;
  port().ShowTimedCaption({EditorRole::kSlotCaption, slot, k}, text.View(), countdown,
                          CaptionText(type, k));
  const int32_t source = TruncatedModSource(Value(SlotParamIndex(slot, k, kSlotSource)));
  port().SetHideReason({EditorRole::kSlotDepthKnob, slot, k}, 0x2, source == 0);
  port().SetModFlag({EditorRole::kSlotRemote, slot, k}, source != 0);
}
