#pragma once
// The generator's colours: a dark panel look with one warm accent for values
// and a cool one for modulation. Controls that the editor tints with a theme
// colour (lamps, lane captions, level lights, step cells) are drawn in white
// and greys, since the tint multiplies them.
#include "editor/tools/art_canvas.h"

namespace art {

inline constexpr Colour kBlack{0, 0, 0};
inline constexpr Colour kWhite{255, 255, 255};

// Surfaces, from the editor's ground up to raised parts.
inline constexpr Colour kGround{23, 24, 28};
inline constexpr Colour kHeader{18, 19, 22};
// The bottom bar sits darker than the header: its captions are a mid grey.
inline constexpr Colour kFooter{8, 8, 10};
inline constexpr Colour kPanel{33, 35, 41};
inline constexpr Colour kPanelEdge{50, 53, 62};
inline constexpr Colour kWell{17, 18, 21};       // recessed displays and boxes
inline constexpr Colour kWellEdge{56, 60, 70};
inline constexpr Colour kButton{52, 56, 65};
inline constexpr Colour kButtonDark{38, 41, 48};
inline constexpr Colour kButtonEdge{74, 79, 91};
// Under the knobs' value labels, whose resting text is near-black and turns
// white while a value shows: a mid grey that both stand out from.
inline constexpr Colour kLabelPlate{126, 128, 134};
inline constexpr Colour kLabelPlateEdge{96, 99, 108};
// Under the dark version text of the bottom bar.
inline constexpr Colour kPaperPlate{230, 232, 236};

// Ink.
inline constexpr Colour kInk{226, 229, 235};
inline constexpr Colour kInkDim{140, 145, 158};
inline constexpr Colour kInkFaint{88, 92, 104};

// Knobs.
inline constexpr Colour kKnobTop{78, 83, 95};
inline constexpr Colour kKnobBottom{40, 43, 51};
inline constexpr Colour kKnobEdge{14, 15, 18};
inline constexpr Colour kTrack{48, 51, 60};

// Accents.
inline constexpr Colour kAccent{238, 166, 54};
inline constexpr Colour kAccentDeep{128, 86, 28};
inline constexpr Colour kMod{86, 190, 230};
inline constexpr Colour kRed{214, 62, 54};
inline constexpr Colour kGreen{96, 200, 110};

}  // namespace art
