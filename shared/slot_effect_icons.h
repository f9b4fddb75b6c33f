#pragma once
// The effect icons. One set of records exists per process: every style
// record points into it, and the first editor fills it with the loaded
// pictures.
#include <array>
#include <cstdint>
#include <functional>
#include <string_view>

#include "shared/bitmap_descriptor.h"

inline constexpr int kSlotEffectIconCount = 23;

struct SlotEffectIconSource {
  std::string_view file;
  int32_t resourceId;
};

// The picture of each icon record, by record number.
inline constexpr std::array<SlotEffectIconSource, kSlotEffectIconCount> SlotEffectIconSources{{
    {"Resources/img/fxic_off.png", 1000},
    {"Resources/img/fxic_frq.png", 1001},
    {"Resources/img/fxic_rm.png", 1002},
    {"Resources/img/fxic_ph.png", 1017},
    {"Resources/img/fxic_ws.png", 1021},
    {"Resources/img/fxic_sat.png", 1016},
    {"Resources/img/fxic_rect.png", 1015},
    {"Resources/img/fxic_dest.png", 1007},
    {"Resources/img/fxic_nois.png", 1014},
    {"Resources/img/fxic_lofi1.png", 1013},
    // The one picture outside the 1000 + n run of ids.
    {"Resources/img/fxic_lofi2.png", 1113},
    {"Resources/img/fxic_svf.png", 1012},
    {"Resources/img/fxic_cheb.png", 1004},
    {"Resources/img/fxic_bt.png", 1011},
    {"Resources/img/fxic_lphp.png", 1019},
    {"Resources/img/fxic_varilphp.png", 1020},
    {"Resources/img/fxic_phb.png", 1008},
    {"Resources/img/fxic_pk.png", 1006},
    {"Resources/img/fxic_comp.png", 1003},
    {"Resources/img/fxic_comb.png", 1010},
    {"Resources/img/fxic_ps1.png", 1005},
    {"Resources/img/fxic_ps2.png", 1009},
    {"Resources/img/fxic_vow.png", 1018},
}};

// Empty (no bitmap, 0 x 0, one frame) until filled. Read them only after
// FillSlotEffectIcons has returned on the reading thread's behalf: the
// editor fills them before any control or handler looks at an icon.
extern std::array<BitmapDescriptor, kSlotEffectIconCount> SlotEffectIcons;

// Loads one picture with one frame (the editor passes its bitmap fetch).
using SlotEffectIconLoader = std::function<BitmapDescriptor(int32_t resourceId, std::string_view file)>;

// Fills every record from its picture, once per process: the first caller
// fills, callers at the same time wait for it, later callers (a second
// plug-in instance) write nothing. Returns whether this call filled.
bool FillSlotEffectIcons(const SlotEffectIconLoader& load);
