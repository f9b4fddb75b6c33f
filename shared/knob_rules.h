#pragma once
// How a stepped, curved film-strip knob moves and which frame it shows.
#include <cmath>
#include <cstdint>

// Dragging: with steps n >= 1 the value snaps to the nearest multiple of
// 1/n (halves away from zero); otherwise it stays as it is.
inline double SnapKnobValue(double value, double steps) {
  if (steps >= 1) return std::round(value * steps) / steps;
  return value;
}

// Drawing a value 0..1: with n >= 1 steps and more frames than steps, the
// frame of the curved value's step; otherwise the nearest frame.
inline int32_t KnobFrame(double value, double steps, double shape, int32_t frames) {
  if (steps >= 1 && frames > steps)
    return int32_t(std::round(std::pow(value, shape) * steps) / steps * (frames - 1));
  return int32_t(value * (frames - 1) + 0.5);
}
