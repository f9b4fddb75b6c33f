// The modulatable knobs at the right end of each line row whose presence
// follows the page and the line's delay mode. Pairs share a place: spread
// and grain position, grain size and tap time.
#include "editor/layout/layout_context.h"

namespace {

struct ModeClusterRow {
  int32_t left, top, right, bottom;  // line 1's
  bool secondLook;
  int32_t base;  // value parameter of line 1 (depth + 4, source + 8)
};

constexpr ModeClusterRow kModeClusterRows[kModeClusterCount] = {
    {890, 126, 946, 182, false, 864},   // LFO rate
    {864, 126, 920, 182, true, 764},    // delay spread
    {929, 126, 985, 182, true, 796},    // grain speed
    {864, 126, 920, 182, false, 808},   // grain position
    {994, 126, 1050, 182, false, 784},  // grain size
    {994, 126, 1050, 182, false, 744},  // tap time
};

}  // namespace

void VellumtideEditor::BuildModeClusters(LayoutContext& l) {
  for (int32_t line = 0; line < 4; ++line) {
    const int32_t dy = kLineRowPitch * line;
    for (int32_t k = 0; k < kModeClusterCount; ++k) {
      const ModeClusterRow& row = kModeClusterRows[k];
      const IRECT r(row.left, row.top + dy, row.right, row.bottom + dy);
      const int32_t value = row.base + line;
      mModeClusters[size_t(line)][size_t(k)] =
          l.Cluster(r, value, value + 4, value + 8, row.secondLook ? mKnobSoftSpBitmap : mKnobSoftBitmap,
                    l.Image(kKnobSoftMod), r.L + 11, r.T + 12, value, -9);
    }
  }
}
