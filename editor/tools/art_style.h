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
// Under the big knobs' value labels, whose inks are fixed: near-black
// (20, 20, 30) for a resting caption, white while a value shows.
// A line strip's labels are empty at rest and only ever show white: their
// plate is a dark grey that white stands 6.4:1 from.
inline constexpr Colour kStripLabelPlate{92, 95, 104};
// The master column's labels show a near-black caption at rest and a white
// value while a knob turns, in one place. No flat plate gives both 4.5:1;
// this one (luminance 0.195) sits where the two come out equal, 4.29:1 for
// white and 4.26:1 for near-black, the chosen compromise.
inline constexpr Colour kMasterLabelPlate{120, 122, 128};
inline constexpr Colour kLabelPlateEdge{66, 70, 80};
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
