/*
 * Keeps a fixed block of colour pointers and hands out their addresses, so one Apply moves every
 * holder of a reference to the new theme's colours.
 */
#include "shared/theme_colour_set.h"

#include <cstddef>

// The panel list copies its last four entries from mThemeColourRefs, which must therefore stay
// declared before it.
ThemeColourSet::ThemeColourSet()
    : mThemeColourRefs{&mPointers[7], &mPointers[6], &mPointers[5], &mPointers[11]},
      mColourPanelRefs{&mPointers[0], &mPointers[3], &mPointers[1],     &mPointers[2],     &mPointers[4],
                       mThemeColourRefs[0], mThemeColourRefs[1], mThemeColourRefs[2], mThemeColourRefs[3]} {}

bool ThemeColourSet::Apply(int32_t theme) {
  if (theme < 0 || theme >= int32_t(ColourThemeTable.size())) return false;
  const ColourTheme& colours = ColourThemeTable[size_t(theme)];
  for (int32_t key = 0; key < kThemeKeyCount; ++key) mPointers[size_t(key)] = &colours[size_t(key)];
  // The loop stops at slot 11, before this one.
  mPointers[kSecondKey1Slot] = &colours[1];
  return true;
}

ColourRef ThemeColourSet::Ref(int32_t slot) const {
  if (slot < 0 || slot >= kSlotCount) return nullptr;
  return &mPointers[size_t(slot)];
}

ColourPointer ThemeColourSet::Pointer(int32_t slot) const {
  if (slot < 0 || slot >= kSlotCount) return nullptr;
  return mPointers[size_t(slot)];
}
