#pragma once
// An integer rectangle of the editor: origin at the top left, y downward,
// right and bottom exclusive. An all-zero rectangle is empty.
#include <algorithm>
#include <cmath>
#include <cstdint>

// Truncated toward zero into the int range (NaN gives 0), for drawing
// positions computed in floating point.
inline int32_t TruncInt(double v) {
  if (std::isnan(v)) return 0;
  return int32_t(std::trunc(std::fmin(std::fmax(v, -2147483648.0), 2147483647.0)));
}

// A platform coordinate or amount as a whole number: truncated toward zero
// (NaN gives 0) and held to +-1e9, so that the sum or difference of two
// stays inside the int range.
inline int32_t PixelInt(double v) {
  if (std::isnan(v)) return 0;
  return int32_t(std::trunc(std::fmin(std::fmax(v, -1e9), 1e9)));
}

struct IRECT {
  int32_t L = 0;
  int32_t T = 0;
  int32_t R = 0;
  int32_t B = 0;

  IRECT() = default;
  IRECT(int32_t l, int32_t t, int32_t r, int32_t b) : L(l), T(t), R(r), B(b) {}

  int32_t W() const { return R - L; }
  int32_t H() const { return B - T; }
  // Only the all-zero rectangle counts as empty here: the editor uses
  // {0, 0, 0, 0} as "no rectangle".
  bool Empty() const { return L == 0 && T == 0 && R == 0 && B == 0; }
  // The hit test: a non-empty rectangle holding the point (left and top
  // inside, right and bottom outside).
  bool Contains(int32_t x, int32_t y) const { return !Empty() && x >= L && x < R && y >= T && y < B; }
  bool operator==(const IRECT& o) const { return L == o.L && T == o.T && R == o.R && B == o.B; }
  bool operator!=(const IRECT& o) const { return !(*this == o); }
  // The overlap test of the draw pass and of the frame clip: both
  // rectangles non-empty, other.right >= left, other.left < right,
  // other.bottom >= top, other.top < bottom. A rectangle touching this
  // one's left or top edge passes.
  bool Meets(const IRECT& other) const {
    return !Empty() && !other.Empty() && other.R >= L && other.L < R && other.B >= T && other.T < B;
  }
  // Larger left and top, smaller right and bottom (may be inverted).
  IRECT Intersect(const IRECT& o) const {
    return IRECT(std::max(L, o.L), std::max(T, o.T), std::min(R, o.R), std::min(B, o.B));
  }
  // Smaller left and top, larger right and bottom.
  IRECT Union(const IRECT& o) const {
    return IRECT(std::min(L, o.L), std::min(T, o.T), std::max(R, o.R), std::max(B, o.B));
  }
};

// The mouse buttons and modifier keys of an event. A command-click counts
// as a right click (right is set with left).
struct MouseModifiers {
  bool left = false;
  bool right = false;
  bool shift = false;
  bool control = false;
  bool option = false;
};
