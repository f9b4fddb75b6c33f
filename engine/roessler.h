#pragma once
// One explicit Euler step of the Roessler system with parameters 0.15, 0.2
// and 10, all derivatives taken from the old state. The global modulator
// and the ambience reverb both wander along this attractor; the scales turn
// x and y into modulation values of about unit size.
namespace roessler {

inline constexpr double kScaleX = 0.05107000097632408;
inline constexpr double kScaleY = 0.06790000200271606;

inline void EulerStep(double& x, double& y, double& z, double h) {
  double dx = -(y + z);
  double dy = x + 0.15 * y;
  double dz = 0.2 + z * (x - 10.0);
  x += h * dx;
  y += h * dy;
  z += h * dz;
}

}  // namespace roessler
