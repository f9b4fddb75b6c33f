#pragma once
// The colour pointers through which an editor's controls follow its colour
// theme. Each editor owns one set, which only its own thread moves: the
// theme in use is shared by the process, and every editor points its set
// at it on its own tick.
#include <array>
#include <cstdint>

#include "shared/colour_themes.h"
#include "shared/icolor.h"

class ThemeColourSet {
 public:
  // Pointer slots 0..11 follow the theme key of the same number; slot 12 is
  // a second pointer for key 1.
  static constexpr int32_t kSlotCount = kThemeKeyCount + 1;
  static constexpr int32_t kSecondKey1Slot = kThemeKeyCount;

  // Every pointer starts null: nothing may draw through the set before the
  // first Apply.
  ThemeColourSet();
  // Controls keep addresses into the set, so it never moves.
  ThemeColourSet(const ThemeColourSet&) = delete;
  ThemeColourSet& operator=(const ThemeColourSet&) = delete;

  // Points every slot at its key's colour in theme `theme`. A theme outside
  // the table changes nothing and returns false.
  bool Apply(int32_t theme);

  // The colour reference of a slot (what a control keeps); null outside
  // 0..12.
  ColourRef Ref(int32_t slot) const;
  // The colour a slot points at now; null before the first Apply.
  ColourPointer Pointer(int32_t slot) const;

  // References of the keys 7, 6, 5 and 11, in that order (the modulation
  // colours the parameter handler hands to controls).
  const std::array<ColourRef, 4>& ThemeColourRefs() const { return mThemeColourRefs; }
  // The colour preview's nine dots: keys 0, 3, 1, 2, 4, 7, 6, 5, 11.
  const std::array<ColourRef, 9>& ColourPanelRefs() const { return mColourPanelRefs; }

 private:
  std::array<ColourPointer, kSlotCount> mPointers{};
  std::array<ColourRef, 4> mThemeColourRefs;
  std::array<ColourRef, 9> mColourPanelRefs;
};
