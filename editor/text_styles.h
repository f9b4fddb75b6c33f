#pragma once
// The editor's fourteen text styles. The layout builds them once and copies
// one into every control that shows text; nothing keeps the set itself.
#include <array>
#include <cstdint>

#include "shared/itext.h"

class ThemeColourSet;

enum TextStyleIndex : int32_t {
  kTextLightGrey12,
  kTextLightGrey14,
  kTextMidGrey14,
  kTextGrey15,
  kTextDarkGrey13,
  kTextArialLightGrey15,
  kTextWhite11,
  kTextNearBlack14,
  kTextSlate12,
  kTextDark11,
  kTextWhite13,
  kTextBlueGrey12,
  kTextThemeKey9,
  kTextThemeKey10,
  kTextStyleCount
};

using EditorTextStyles = std::array<IText, kTextStyleCount>;

// Bold, centred "Futura" (one "Arial"), each with its size and colour. The
// two theme styles copy the colour theme keys 9 and 10 lead to in `theme`
// now, opaque black while the set has no theme yet: a later theme change
// does not reach them.
EditorTextStyles MakeEditorTextStyles(const ThemeColourSet& theme);
