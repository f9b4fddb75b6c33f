// The icon records exist empty from load and are filled once per process.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "shared/slot_effect_icons.h"
#include "shared/slot_effect_styles.h"

namespace {

// A picture as a fake loader returns it: its resource id tells which one.
BitmapDescriptor FakePicture(int32_t resourceId) {
  return {reinterpret_cast<PIX_IBitmap*>(uintptr_t(resourceId)), resourceId, 2 * resourceId, 1, false};
}

// The records are process-wide and fill only once, so one test covers the
// whole life: empty, filled by exactly one of several racing callers, seen
// through every style record, and never written again.
TEST(SlotEffectIcons, StartEmptyFillOnceAndShowThroughTheStyles) {
  for (const BitmapDescriptor& icon : SlotEffectIcons) EXPECT_EQ(icon, (BitmapDescriptor{nullptr, 0, 0, 1, false}));

  std::atomic<int> loads{0};
  std::atomic<int> fills{0};
  std::vector<std::jthread> callers;
  for (int i = 0; i < 4; ++i)
    callers.emplace_back([&] {
      bool filled = FillSlotEffectIcons([&](int32_t resourceId, std::string_view file) {
        ++loads;
        EXPECT_TRUE(file.starts_with("Resources/img/fxic_")) << file;
        return FakePicture(resourceId);
      });
      if (filled) ++fills;
    });
  callers.clear();
  EXPECT_EQ(fills.load(), 1);
  EXPECT_EQ(loads.load(), kSlotEffectIconCount);

  struct Case {
    int32_t effectId;
    int32_t resourceId;
  };
  for (Case c : {Case{0, 1000}, {38, 1000}, {45, 1000}, {22, 1113}, {31, 1011}, {32, 1011}, {14, 1016}, {15, 1016},
                 {3, 1017}, {6, 1021}, {57, 1020}})
    EXPECT_EQ(*FindSlotEffectStyle(c.effectId)->icon, FakePicture(c.resourceId)) << c.effectId;

  bool called = false;
  EXPECT_FALSE(FillSlotEffectIcons([&](int32_t, std::string_view) {
    called = true;
    return BitmapDescriptor{};
  }));
  EXPECT_FALSE(called);
  EXPECT_EQ(*FindSlotEffectStyle(22)->icon, FakePicture(1113));
}

}  // namespace
