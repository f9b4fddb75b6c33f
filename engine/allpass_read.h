#pragma once
// The first-order allpass fractional read of the delay memories: from the
// sample at the whole-sample read position (`base`) towards its neighbour
// (`toward`), y = base + eta (toward - y_prev), where eta is the caller's
// fraction coefficient and y_prev the interpolator's previous output. Each
// reader derives eta from its fraction its own way.
#include <cmath>

#include "engine/two_lanes.h"

template <class T>
inline T AllpassRead(T base, T toward, T eta, T& state) {
  T y = base + eta * (toward - state);
  state = y;
  return y;
}

// The interpolator's state as a block leaves it. A non-finite sample read
// from the memory makes the recursion non-finite for good (it never forgets
// its previous output, and eta * (x - inf) stays inf or NaN), so such a state
// starts again from 0; a finite one is kept exactly.
inline double KeptFinite(double state) { return std::isfinite(state) ? state : 0.0; }
// KeptFinite on both lanes of a line's two channels: s - s is 0 for a
// finite s and NaN otherwise, and only a 0 compares equal to 0.
inline TwoDoubles KeptFinite(TwoDoubles state) {
  const TwoMasks finite = (state - state) == TwoDoubles{0.0, 0.0};
  return TwoDoubles(TwoMasks(state) & finite);
}
