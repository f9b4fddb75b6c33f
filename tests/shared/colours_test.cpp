// Theme colour sets, the default colour pointer and the fixed control looks.
#include <gtest/gtest.h>

#include <cstring>

#include "shared/colour_themes.h"
#include "shared/control_styles.h"
#include "shared/framework_colours.h"
#include "shared/itext.h"
#include "shared/theme_colour_set.h"

namespace {

// Pins the fixed colour tables and control styles to their expected values, and checks how a
// ThemeColourSet hands out theme colours. The set stores pointers into ColourThemeTable rather
// than copies, and Ref gives the address of such a pointer, so whoever holds a ref sees the new
// colour after the next Apply. Theme checks therefore compare addresses, which also tells apart
// keys whose colours are equal.
TEST(ColourThemes, OpaqueAndWhiteWhereExpected) {
  const IColor white = FrameworkColours.white;
  for (size_t theme = 0; theme < ColourThemeTable.size(); ++theme)
    for (size_t key = 0; key < ColourThemeTable[theme].size(); ++key) {
      const IColor& c = ColourThemeTable[theme][key];
      EXPECT_EQ(c.A, 255) << theme << " " << key;
      if (theme == 7) {
        EXPECT_EQ(c, white) << key;
      }
      // The comparison works both ways: in themes 0 and 1 key 0 must be white, and no other key
      // may be.
      if (theme <= 1) {
        EXPECT_EQ(c == white, key == 0) << theme << " " << key;
      }
    }
}

TEST(ThemeColourSet, ApplyPointsEveryKeyAtTheTheme) {
  ThemeColourSet set;
  // Before the first Apply every slot is null, so a ref must not be followed to a colour yet.
  for (int32_t slot = 0; slot < ThemeColourSet::kSlotCount; ++slot) EXPECT_EQ(set.Pointer(slot), nullptr);
  for (int32_t theme = 0; theme < 11; ++theme) {
    ASSERT_TRUE(set.Apply(theme));
    const ColourTheme& colours = ColourThemeTable[size_t(theme)];
    for (int32_t key = 0; key < kThemeKeyCount; ++key) EXPECT_EQ(*set.Ref(key), &colours[size_t(key)]);
    // Key 1 has a second slot of its own, which Apply must move along with the first.
    EXPECT_EQ(*set.Ref(ThemeColourSet::kSecondKey1Slot), &colours[1]);
    const int refKeys[] = {7, 6, 5, 11};
    for (size_t i = 0; i < 4; ++i) EXPECT_EQ(*set.ThemeColourRefs()[i], &colours[size_t(refKeys[i])]);
    const int panelKeys[] = {0, 3, 1, 2, 4, 7, 6, 5, 11};
    for (size_t i = 0; i < 9; ++i) EXPECT_EQ(*set.ColourPanelRefs()[i], &colours[size_t(panelKeys[i])]);
  }
  EXPECT_EQ(set.Ref(-1), nullptr);
  EXPECT_EQ(set.Ref(ThemeColourSet::kSlotCount), nullptr);
}

TEST(ThemeColourSet, RefusesThemesOutsideTheTableAndKeepsSetsApart) {
  ThemeColourSet a;
  ThemeColourSet b;
  ASSERT_TRUE(a.Apply(3));
  ASSERT_TRUE(b.Apply(9));
  // 11 is the first index past the table. A refused Apply must leave the set on its earlier theme,
  // which the loop below checks for theme 3.
  for (int32_t bad : {11, -1, 1000})
    EXPECT_FALSE(a.Apply(bad)) << bad;
  for (int32_t key = 0; key < kThemeKeyCount; ++key) {
    EXPECT_EQ(a.Pointer(key), &ColourThemeTable[3][size_t(key)]);
    EXPECT_EQ(b.Pointer(key), &ColourThemeTable[9][size_t(key)]);
  }
  // The default pointer stays transparent whatever any set shows.
  EXPECT_EQ(*DefaultColourRef, &FrameworkColours.transparent);
  EXPECT_EQ(**DefaultColourRef, (IColor{0, 0, 0, 0}));
}

TEST(TextStyles, DefaultsAndValueLabelsFieldForField) {
  const IText plain;
  EXPECT_STREQ(plain.fontName.data(), "Monaco");
  EXPECT_EQ(plain.size, 10);
  EXPECT_EQ(plain.colour, FrameworkColours.black);
  EXPECT_EQ(plain.entryBackground, FrameworkColours.white);
  EXPECT_EQ(plain.entryText, FrameworkColours.black);
  EXPECT_EQ(std::tie(plain.style, plain.alignment, plain.orientation, plain.quality), std::tuple(0, 1, 0, 0));

  const IText& label = ValueLabelTextStyle;
  const std::array<char, 32> arial{'A', 'r', 'i', 'a', 'l'};
  // Compares all 32 characters, so the bytes after the name must be zero too, unlike the string
  // comparison above, which stops at the terminator.
  EXPECT_EQ(label.fontName, arial);
  EXPECT_EQ(label.size, 10);
  EXPECT_EQ(label.colour, (IColor{255, 200, 200, 200}));
  EXPECT_EQ(label.entryBackground, (IColor{255, 255, 255, 255}));
  EXPECT_EQ(label.entryText, (IColor{255, 0, 0, 0}));
  EXPECT_EQ(std::tie(label.style, label.alignment, label.orientation, label.quality), std::tuple(1, 1, 0, 0));
  EXPECT_EQ(label.cachedFont, nullptr);

  // The greyed style may differ from the normal one in its text colour alone; a change to any
  // other compared field must be made in both.
  IText greyed = ValueLabelTextStyle;
  greyed.colour = {255, 150, 150, 150};
  EXPECT_EQ(ValueLabelGreyedTextStyle, greyed);

  // A name too long for its field keeps 31 characters and its terminator.
  const std::array<char, 32> longName = FontName("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghij");
  // The name given has 36 letters; 31 and the terminator fill the 32 characters.
  EXPECT_EQ(std::strlen(longName.data()), 31u);
}

TEST(WaveDrawLooks, BlendsAndLineColour) {
  const IChannelBlend expected[] = {{3, 0.7f}, {0, 0.0f}, {0, 0.3f}, {0, 0.1f}, {0, 0.15f}, {0, 0.05f}};
  for (size_t i = 0; i < 6; ++i) EXPECT_EQ(WaveDrawBlends[i], expected[i]) << i;
  // The six blends all differ, so these checks also fix the named indices: the marker is entry 0,
  // the box starts at entry 2 and the dots are entry 4. Reordering the table breaks them.
  EXPECT_EQ(WaveDrawBlends[kWaveMarkerBlend], (IChannelBlend{3, 0.7f}));
  EXPECT_EQ(WaveDrawBlends[kWaveBoxBlend + 1], (IChannelBlend{0, 0.1f}));
  EXPECT_EQ(WaveDrawBlends[kWaveDotsBlend], (IChannelBlend{0, 0.15f}));
  EXPECT_EQ(WaveDrawLineColour, (IColor{0, 55, 55, 55}));
}

}  // namespace
