#pragma once
// A control a block applies per sample (a shaper's drive, a mix) on its way
// to a new target: two one-poles in a row, run per sample, at a smoother's
// per-sample coefficient. A smoother timed per sample and stepped once a
// block takes 32 times its time; a straight line across each block from
// one block step to the next turns a corner at every block, which a target
// that itself steps every block (a depth's glide) makes audible at low
// rates. The second pole keeps the path's slope free of corners where the
// target steps.
#include <cmath>
#include <cstdint>

#include "engine/block_smoother.h"

struct ControlGlide {
  // Both poles start at 0, as a smoother's state does.
  double first = 0.0, second = 0.0;

  // The block's n values into `out` while the control moves towards
  // `target` with `timing`'s coefficient; false, `out` untouched, once it
  // stands on the target. Within 1e-12 of the target both poles land on it,
  // so a settled control is the target itself.
  bool Run(double target, const BlockSmoother& timing, double* out, int32_t n) {
    if (first == target && second == target) return false;
    const double a = timing.Coefficient(), b = timing.Complement();
    double x = first, y = second;
    for (int32_t i = 0; i < n; ++i) {
      x = a * x + b * target;
      y = a * y + b * x;
      out[i] = y;
    }
    if (std::fabs(x - target) < 1e-12 && std::fabs(y - target) < 1e-12) x = y = target;
    first = x, second = y;
    return true;
  }
};
