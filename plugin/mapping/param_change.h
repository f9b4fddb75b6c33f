#pragma once
// The working values of one parameter-handler call, computed at entry and
// read and written by the parameter's case.
#include <cstdint>

#include "plugin/mapping/readout_text.h"
#include "plugin/params/param_index.h"

// The slot-effect kinds of the slot parameters; every other case keeps kOther.
enum SlotParamKind : int32_t { kSlotValue = 0, kSlotDepth = 1, kSlotSource = 2, kOther = 3 };

// The index of slot `slot`'s effect parameter k (0..4) of the given kind.
constexpr int32_t SlotParamIndex(int32_t slot, int32_t k, SlotParamKind kind) {
  return pidx::kFxParam + pidx::kFxParamBlock * k + 12 * kind + slot;
}

struct ParamChange {
  int32_t index = 0;
  // The stored value (after any migration). A case may overwrite it with
  // the number its readout shows.
  double value = 0.0;
  // The value's position 0..1 through the parameter's range and shape.
  double normalized = 0.0;
  // value rounded to the nearest whole number, halves away from zero.
  int32_t rounded = 0;
  // (value / 100)^3, the curve of every modulation depth.
  double cubic = 0.0;
  // The engine value of a slot-effect parameter.
  double dspValue = 0.0;
  // The readout: display name, format of one double (or a text shown as
  // it is), unit.
  ReadoutText displayName;
  ReadoutText format{"%.2f"};
  ReadoutText unit{" %"};
  // The line (0..3) or slot (0..11) the readout belongs to; the index until
  // a case sets it.
  int32_t readoutSlot = 0;
  // Slot-effect cases: value, depth or source (kOther for every other
  // case), and the effect parameter 0..4 (-1 none).
  int32_t kind = kOther;
  int32_t slotParam = -1;

  void SetFormat(std::string_view name, std::string_view fmt, std::string_view u) {
    displayName = name;
    displayName.Cut(ReadoutText::kFieldLength);
    format = fmt;
    unit = u;
  }
};
