#pragma once
// A colour as the editor draws it: four components of 0..255, alpha first.
#include <cstdint>

struct IColor {
  int32_t A = 0;
  int32_t R = 0;
  int32_t G = 0;
  int32_t B = 0;

  friend constexpr bool operator==(const IColor&, const IColor&) = default;
};

// Controls that follow a colour which may change under them (the colour
// theme) keep the address of a variable holding a colour pointer, and read
// the colour through it at every draw.
using ColourPointer = const IColor*;
using ColourRef = const ColourPointer*;
