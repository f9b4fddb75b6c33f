#pragma once
// The framework's named colours, the default colours of a text style and the
// colour pointer every blending control starts at.
#include <array>

#include "shared/icolor.h"

struct FrameworkColourSet {
  IColor transparent;
  IColor black;
  IColor grey;
  IColor white;
  IColor red;
  IColor green;
  IColor blue;
  IColor yellow;
  IColor orange;
};

inline constexpr FrameworkColourSet FrameworkColours{
    .transparent = {0, 0, 0, 0},
    .black = {255, 0, 0, 0},
    .grey = {255, 127, 127, 127},
    .white = {255, 255, 255, 255},
    .red = {255, 255, 0, 0},
    .green = {255, 0, 255, 0},
    .blue = {255, 0, 0, 255},
    .yellow = {255, 255, 255, 0},
    .orange = {255, 255, 127, 0},
};

// Text colour, text-entry background and text-entry text of a style built
// without colours of its own.
inline constexpr std::array<IColor, 3> TextDefaultColours{
    FrameworkColours.black, FrameworkColours.white, FrameworkColours.black};

// Points at the transparent colour: a control whose colour reference still
// leads here draws no tint. Code compares highlight pointers with it by
// address, so it is one object for the whole process.
inline constexpr ColourPointer DefaultColourPointer = &FrameworkColours.transparent;
inline constexpr ColourRef DefaultColourRef = &DefaultColourPointer;
