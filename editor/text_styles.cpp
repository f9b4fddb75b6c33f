/*
 * Builds the text style table by value. Twelve entries take a fixed palette colour and the last
 * two take what the theme set leads to at the moment of the call. One helper fills the fields that
 * all entries share, so entries differ only in font, size and colour.
 */
#include "editor/text_styles.h"

#include <string_view>

#include "shared/colour_themes.h"
#include "shared/framework_colours.h"
#include "shared/theme_colour_set.h"

namespace {

IText Style(std::string_view font, int32_t size, const IColor& colour) {
  IText t;
  t.fontName = FontName(font);
  t.size = size;
  t.colour = colour;
  t.entryBackground = FrameworkColours.white;
  t.entryText = FrameworkColours.black;
  t.style = 1;
  t.alignment = 1;
  t.orientation = 0;
  t.quality = 0;
  t.cachedFont = nullptr;
  return t;
}

// The colour is copied out of the pointer, so the result keeps no tie to the set.
IColor ThemeColourNow(const ThemeColourSet& theme, int32_t key) {
  const ColourPointer c = theme.Pointer(key);
  return c ? *c : FrameworkColours.black;
}

}  // namespace

// Entries are assigned by name: an enumerator added before kTextStyleCount needs its own line
// here, or its entry stays default-constructed.
EditorTextStyles MakeEditorTextStyles(const ThemeColourSet& theme) {
  EditorTextStyles s;
  s[kTextLightGrey12] = Style("Futura", 12, PaletteColours[14]);
  s[kTextLightGrey14] = Style("Futura", 14, PaletteColours[15]);
  s[kTextMidGrey14] = Style("Futura", 14, PaletteColours[5]);
  s[kTextGrey15] = Style("Futura", 15, PaletteColours[4]);
  s[kTextDarkGrey13] = Style("Futura", 13, PaletteColours[6]);
  s[kTextArialLightGrey15] = Style("Arial", 15, PaletteColours[16]);
  s[kTextWhite11] = Style("Futura", 11, PaletteColours[17]);
  s[kTextNearBlack14] = Style("Futura", 14, PaletteColours[13]);
  s[kTextSlate12] = Style("Futura", 12, PaletteColours[18]);
  s[kTextDark11] = Style("Futura", 11, PaletteColours[19]);
  s[kTextWhite13] = Style("Futura", 13, PaletteColours[20]);
  s[kTextBlueGrey12] = Style("Futura", 12, PaletteColours[23]);
  s[kTextThemeKey9] = Style("Futura", 11, ThemeColourNow(theme, 9));
  s[kTextThemeKey10] = Style("Futura", 11, ThemeColourNow(theme, 10));
  return s;
}
