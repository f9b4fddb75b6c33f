#pragma once
// The first-order allpass fractional read of the delay memories: from the
// sample at the whole-sample read position (`base`) towards its neighbour
// (`toward`), y = base + eta (toward - y_prev), where eta is the caller's
// fraction coefficient and y_prev the interpolator's previous output. Each
// reader derives eta from its fraction its own way.
template <class T>
inline T AllpassRead(T base, T toward, T eta, T& state) {
  T y = base + eta * (toward - state);
  state = y;
  return y;
}
