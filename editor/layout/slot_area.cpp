// The five parameter knobs of each of the twelve effect slots. The slots
// of one line share its row; the page shows one position's slots.
#include "editor/layout/layout_context.h"

void VellumtideEditor::BuildSlotArea(LayoutContext& l) {
  for (int32_t j = 0; j < 5; ++j) {
    const int32_t x = 658 + 82 * j;
    for (int32_t slot = 0; slot < 12; ++slot) {
      const int32_t dy = kLineRowPitch * (slot % 4);
      const int32_t value = 116 + 36 * j + slot;
      mSlotKnobs[size_t(slot)][size_t(j)] = l.Cluster(IRECT(x, 126 + dy, x + 56, 182 + dy), value, value + 12,
                                                      value + 24, mKnobSoftBitmap, l.Image(kKnobSoftMod), x + 11,
                                                      138 + dy, -1, -9);
      // The source menu shows the source the handler wires: the whole part.
      mSlotKnobs[size_t(slot)][size_t(j)].source->mWholePart = true;
      mSlotCaptions[size_t(slot)][size_t(j)] = l.Caption(IRECT(x - 5, 187 + dy, x + 60, 199 + dy), kPlaceholderText);
    }
  }
}
