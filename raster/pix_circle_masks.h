#pragma once
// Coverage masks of the smallest circle outlines, one plain and one
// antialiased for each radius; side 2r + 1, rows side bytes apart.
#include <cstdint>

struct CircleMask {
  float radius;
  int side;
  const uint8_t* plain;
  const uint8_t* antialiased;
};

// The mask for exactly this radius, or null.
const CircleMask* FindCircleMask(float radius);
