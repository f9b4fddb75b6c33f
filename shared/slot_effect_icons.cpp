/*
 * Holds the shared icon records and fills them through the caller's loader.
 */
#include "shared/slot_effect_icons.h"

#include <cstddef>
#include <mutex>

constinit std::array<BitmapDescriptor, kSlotEffectIconCount> SlotEffectIcons{};

bool FillSlotEffectIcons(const SlotEffectIconLoader& load) {
  static std::once_flag filled;
  bool didFill = false;
  // If load throws, the flag stays unset and the next call starts again from record 0.
  std::call_once(filled, [&] {
    for (size_t i = 0; i < SlotEffectIcons.size(); ++i)
      SlotEffectIcons[i] = load(SlotEffectIconSources[i].resourceId, SlotEffectIconSources[i].file);
    didFill = true;
  });
  return didFill;
}
