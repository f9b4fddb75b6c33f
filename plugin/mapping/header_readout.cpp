// The header readout: line marker, slot-position marker, display name and
// value of the parameter the user works on, as a number or as a word.
#include <algorithm>

#include "plugin/mapping/param_mapping.h"
#include "plugin/params/param_index.h"
#include "plugin/vellumtide.h"
#include "shared/captions.h"

namespace {

// The slot-position marker belongs to the slot parameters' values and
// depths, up to the last depth (the sources have none).
constexpr int32_t kLastSlotDepth = SlotParamIndex(11, 4, kSlotDepth);

std::string_view SlotMarker(int32_t index, int32_t readoutSlot) {
  if (index < pidx::kFxParam || index > kLastSlotDepth || readoutSlot < 0) return "";
  return SlotPositionSuffixes[size_t(std::min(readoutSlot / 4, 2))];
}

std::string_view LineMarker(int32_t readoutSlot) {
  return readoutSlot >= 0 ? BulletLabels[size_t(readoutSlot % 4)] : std::string_view();
}

}  // namespace

void ParamMapping::ShowHeaderReadout(const ParamChange& c) {
  port().ShowHeaderReadout(LineMarker(c.readoutSlot), SlotMarker(c.index, c.readoutSlot), c.displayName.View(),
                           FormatReadout(c.format.View(), c.value, c.unit.View()).View());
}

