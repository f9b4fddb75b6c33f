#pragma once
// Fixed looks of the plug-in's own controls: how the wave display blends its
// parts and the text style of value labels and step numbers.
#include <array>

#include "shared/colour_themes.h"
#include "shared/framework_colours.h"
#include "shared/ichannel_blend.h"
#include "shared/icolor.h"
#include "shared/itext.h"

// Which components of the wave display's centre line are lit.
inline constexpr std::array<bool, 3> WaveDrawLineChannels{true, true, true};

// The centre line: each lit channel (red, green, blue) at 55; alpha stays 0
// because the line is drawn with the control's own blend.
inline constexpr IColor WaveDrawLineColour{0, WaveDrawLineChannels[0] ? 55 : 0, WaveDrawLineChannels[1] ? 55 : 0,
                                           WaveDrawLineChannels[2] ? 55 : 0};

// Pairs of {enabled, greyed}: the marker dot, the background box, the rows
// of dots.
inline constexpr std::array<IChannelBlend, 6> WaveDrawBlends{{
    {3, 0.7f},
    {0, 0.0f},
    {0, 0.3f},
    {0, 0.1f},
    {0, 0.15f},
    {0, 0.05f},
}};
inline constexpr int kWaveMarkerBlend = 0;
inline constexpr int kWaveBoxBlend = 2;
inline constexpr int kWaveDotsBlend = 4;

// Step numbers, tap-count selectors and step-length labels: bold, centred.
inline constexpr IText ValueLabelTextStyle{
    .fontName = FontName("Arial"),
    .size = 10,
    .colour = PaletteColours[11],
    .entryBackground = TextDefaultColours[1],
    .entryText = TextDefaultColours[2],
    .style = 1,
    .alignment = 1,
    .orientation = 0,
    .quality = 0,
    .cachedFont = nullptr,
};

// A greyed step-length label draws with this instead of its own style.
inline constexpr IText ValueLabelGreyedTextStyle = [] {
  IText style = ValueLabelTextStyle;
  style.colour = PaletteColours[10];
  return style;
}();
