#pragma once
// A control a block applies per sample (a shaper's drive, a mix) on its way
// to a new target: two one-poles in a row, run per sample, at a smoother's
// per-sample coefficient. A smoother timed per sample and stepped once a
// block takes 32 times its time; a straight line across each block from
// one block step to the next turns a corner at every block, which a target
// that itself steps every block (a depth's glide) makes audible at low
// rates. The second pole keeps the path's slope free of corners where the
// target steps. Each pole takes kPoleShare of the smoother's time, so a
// jump stands nearer its target after that time than the smoother's one
// pole does (0.03 % left against 0.19 %), and its rise is about as steep:
// two poles of the whole time are still 1.4 % short there, and a curve that
// folds its input (DESTROY, NOISE) turns that last stretch of its drive
// into a change heard for as long again.
#include <cmath>
#include <cstdint>

#include "engine/block_smoother.h"

struct ControlGlide {
  // e^-y (1 + y) is what two poles leave of a jump after y of their time
  // constants: y = 2 pi / 0.6 after the smoother's time.
  static constexpr double kPoleShare = 0.6;

  // Both poles start at 0, as a smoother's state does.
  double first = 0.0, second = 0.0;

  // The block's n values into `out` while the control moves towards
  // `target` with `timing`'s coefficient; false, `out` untouched, once it
  // stands on the target. Within 1e-12 of the target both poles land on it,
  // so a settled control is the target itself.
  bool Run(double target, const BlockSmoother& timing, double* out, int32_t n) {
    if (first == target && second == target) return false;
    const double a = PoleOf(timing.Coefficient()), b = 1.0 - a;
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

 private:
  // Each pole's coefficient for the smoother's a = exp(-2 pi / (rate T)):
  // exp(-2 pi / (rate kPoleShare T)), kept for the a it was taken for.
  double PoleOf(double a) {
    if (!(a == mTimingA)) {
      mTimingA = a;
      mPole = std::pow(a, 1.0 / kPoleShare);
    }
    return mPole;
  }
  double mTimingA = -1.0, mPole = 0.0;
};
