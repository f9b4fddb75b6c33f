/*
 * Holds constant colour tables that are built at compile time and inline, so every source file
 * that includes them shares one copy and one set of addresses. The palette is a flat list read by
 * index, while the theme table is read in two steps, first by theme and then by key. Both depend
 * on position alone: nothing in an entry says what it is for, so its place in the list is its
 * identity. The themes are written through a small helper that fixes alpha at 255, whereas palette
 * entries state their own alpha.
 */
#pragma once
// The plug-in's fixed palette and its 11 colour themes. Several palette
// entries share a value; each stays an entry of its own because controls
// keep the address of the one they were given.
#include <array>

#include "shared/framework_colours.h"
#include "shared/icolor.h"

// Each entry is alpha, red, green, blue. Add new colours at the end, because an insertion shifts
// every later index: the value label style in control_styles.h takes entry 11, which is 200 grey,
// and its greyed variant entry 10, which is 150 grey. Keep the array size in step with the list,
// since missing entries would compile as default values.
inline constexpr std::array<IColor, 25> PaletteColours{{
    {255, 255, 255, 255},
    {255, 30, 30, 30},
    {255, 60, 60, 70},
    {255, 30, 30, 35},
    {255, 170, 170, 170},
    {255, 155, 155, 160},
    {255, 115, 115, 125},
    {255, 233, 193, 61},
    {255, 20, 20, 20},
    {180, 0, 0, 0},
    {255, 150, 150, 150},
    {255, 200, 200, 200},
    {255, 200, 200, 200},
    {255, 20, 20, 30},
    {220, 205, 205, 205},
    {220, 205, 205, 205},
    {250, 205, 205, 205},
    {220, 255, 255, 255},
    {255, 120, 120, 140},
    {220, 70, 70, 80},
    {220, 255, 255, 255},
    {220, 255, 255, 255},
    {200, 200, 200, 200},
    {255, 141, 145, 158},
    {80, 255, 255, 255},
}};

// A theme gives one opaque colour to each of the keys 0..11; the editor
// layout decides which controls follow which key.
inline constexpr int kThemeKeyCount = 12;
using ColourTheme = std::array<IColor, kThemeKeyCount>;

namespace colour_theme_detail {
// Puts the alpha in front, so theme rows can be written in plain red, green, blue order: Rgb(97,
// 118, 255) becomes {255, 97, 118, 255}.
constexpr IColor Rgb(int r, int g, int b) { return {255, r, g, b}; }
}  // namespace colour_theme_detail

// Theme i is named ColourThemeNames[i]; theme 0 is the one a new editor shows.
inline constexpr std::array<ColourTheme, 11> ColourThemeTable = [] {
  using colour_theme_detail::Rgb;
  // Within a row the position is the key: in the first theme key 0 is white and key 11 is Rgb(220,
  // 100, 255). A row with more than 12 colours does not compile, but a shorter one does and leaves
  // its last keys at default values, so count the entries after an edit. Moving a row changes
  // which name it goes with.
  return std::array<ColourTheme, 11>{{
      // DEFAULT
      {Rgb(255, 255, 255), Rgb(97, 118, 255), Rgb(23, 255, 111), Rgb(205, 254, 83), Rgb(82, 254, 206),
       Rgb(251, 19, 82), Rgb(255, 173, 61), Rgb(255, 250, 0), Rgb(53, 154, 255), Rgb(0, 187, 249),
       Rgb(0, 227, 249), Rgb(220, 100, 255)},
      // LIGHT
      {Rgb(255, 255, 255), Rgb(166, 192, 253), Rgb(194, 234, 229), Rgb(181, 227, 254), Rgb(199, 234, 194),
       Rgb(208, 179, 161), Rgb(254, 200, 189), Rgb(254, 231, 174), Rgb(208, 179, 161), Rgb(255, 130, 130),
       Rgb(255, 220, 220), Rgb(247, 200, 254)},
      // VIVID
      {Rgb(254, 240, 139), Rgb(123, 182, 253), Rgb(253, 186, 119), Rgb(214, 154, 254), Rgb(48, 253, 201),
       Rgb(255, 109, 131), Rgb(85, 212, 251), Rgb(255, 255, 255), Rgb(208, 179, 161), Rgb(200, 122, 250),
       Rgb(255, 220, 220), Rgb(184, 254, 174)},
      // NEON
      {Rgb(255, 90, 255), Rgb(0, 255, 255), Rgb(255, 192, 0), Rgb(192, 255, 0), Rgb(255, 255, 50),
       Rgb(255, 255, 50), Rgb(255, 110, 255), Rgb(192, 255, 0), Rgb(255, 255, 30), Rgb(192, 255, 0),
       Rgb(255, 192, 0), Rgb(0, 255, 255)},
      // FIRE
      {Rgb(252, 225, 22), Rgb(253, 98, 117), Rgb(253, 157, 98), Rgb(252, 110, 22), Rgb(253, 235, 98),
       Rgb(252, 34, 22), Rgb(253, 235, 98), Rgb(252, 110, 22), Rgb(253, 98, 117), Rgb(252, 110, 22),
       Rgb(253, 98, 117), Rgb(253, 222, 98)},
      // ICE
      {Rgb(98, 168, 253), Rgb(106, 135, 255), Rgb(148, 196, 254), Rgb(98, 246, 253), Rgb(231, 231, 231),
       Rgb(123, 182, 253), Rgb(98, 246, 253), Rgb(148, 196, 254), Rgb(98, 246, 253), Rgb(98, 246, 253),
       Rgb(98, 168, 253), Rgb(224, 238, 255)},
      // TRICOL
      {Rgb(255, 110, 110), Rgb(110, 110, 255), Rgb(255, 110, 110), Rgb(255, 255, 255), Rgb(255, 255, 255),
       Rgb(255, 255, 255), Rgb(255, 110, 110), Rgb(110, 110, 255), Rgb(255, 110, 110), Rgb(255, 255, 255),
       Rgb(110, 110, 255), Rgb(110, 110, 255)},
      // WHITE
      {Rgb(255, 255, 255), Rgb(255, 255, 255), Rgb(255, 255, 255), Rgb(255, 255, 255), Rgb(255, 255, 255),
       Rgb(255, 255, 255), Rgb(255, 255, 255), Rgb(255, 255, 255), Rgb(255, 255, 255), Rgb(255, 255, 255),
       Rgb(255, 255, 255), Rgb(255, 255, 255)},
      // YELLOW
      {Rgb(254, 224, 174), Rgb(254, 237, 174), Rgb(254, 244, 174), Rgb(254, 231, 174), Rgb(254, 251, 174),
       Rgb(244, 254, 174), Rgb(237, 254, 174), Rgb(231, 254, 174), Rgb(224, 254, 174), Rgb(254, 224, 174),
       Rgb(254, 237, 174), Rgb(251, 254, 174)},
      // AQUAMARINE
      {Rgb(174, 254, 224), Rgb(174, 254, 237), Rgb(174, 254, 244), Rgb(174, 254, 231), Rgb(174, 254, 251),
       Rgb(174, 244, 254), Rgb(174, 237, 254), Rgb(174, 231, 254), Rgb(174, 224, 254), Rgb(174, 254, 224),
       Rgb(174, 254, 237), Rgb(174, 251, 254)},
      // PURPLE
      {Rgb(234, 174, 255), Rgb(234, 174, 255), Rgb(234, 174, 255), Rgb(234, 174, 255), Rgb(234, 174, 255),
       Rgb(224, 174, 255), Rgb(217, 174, 255), Rgb(211, 174, 255), Rgb(204, 174, 255), Rgb(234, 174, 255),
       Rgb(234, 174, 255), Rgb(231, 174, 255)},
  }};
}();
