/*
 * Filters a block through a cascade of second-order sections while their coefficients move, and
 * converts between the two forms of state this needs. SolveSignals recovers the signals between
 * sections from a steady filter's memory, Run continues from those signals, and WriteMemory turns
 * them back into memory for the design just reached. Neighbouring sections share one signal, so a
 * cascade carries one more pair of past values than it has sections.
 */
#include "engine/biquad_glide.h"

#include <cassert>
#include <cmath>

namespace biquad_glide {

void Normalise(const double* taps, double* c) {
  const double g = 1.0 / taps[3];
  c[0] = g * taps[0], c[1] = g * taps[1], c[2] = g * taps[2];
  c[3] = g * taps[4], c[4] = g * taps[5];
}

void Run(const double* in, double* out, int32_t n, int32_t sections, const double* from, const double* to,
         double (*sig)[2], double* memory) {
  // Each signal's last two values (h1 the newer), and each coefficient's
  // distance back to where it started.
  assert(sections >= 1 && sections <= kMaxSections);
  double h1[kMaxSections + 1], h2[kMaxSections + 1], back[kMaxSections * kCoefficients];
  for (int32_t s = 0; s <= sections; ++s) h2[s] = sig[s][0], h1[s] = sig[s][1];
  // With n = 4, a coefficient going from 1 to 0 takes 0.75, 0.5, 0.25 and 0: the first sample has
  // already moved.
  for (int32_t k = 0; k < sections * kCoefficients; ++k) back[k] = from[k] - to[k];
  for (int32_t i = 0; i < n; ++i) {
    double v = in[i];
    for (int32_t s = 0; s < sections; ++s) {
      const double* t = to + kCoefficients * s;
      const double* d = back + kCoefficients * s;
      const double b0 = Along(t[0], d[0], i, n), b1 = Along(t[1], d[1], i, n), b2 = Along(t[2], d[2], i, n);
      const double a1 = Along(t[3], d[3], i, n), a2 = Along(t[4], d[4], i, n);
      // The newest output last: the recursion waits on one product.
      const double y = ((b0 * v + b1 * h1[s]) + (b2 * h2[s] - a2 * h2[s + 1])) - a1 * h1[s + 1];
      // Shifts only this section's input. Its output history is the next section's input history,
      // which that section must still read unshifted.
      h2[s] = h1[s], h1[s] = v;
      v = y;
    }
    h2[sections] = h1[sections], h1[sections] = v;
    out[i] = v;
  }
  for (int32_t s = 0; s <= sections; ++s) sig[s][0] = h2[s], sig[s][1] = h1[s];
  WriteMemory(sections, to, sig, memory);
}

// b0 plays no part, as it acts only on the sample being filtered, never on a stored one.
void WriteMemory(int32_t sections, const double* coefficients, const double (*sig)[2], double* memory) {
  assert(sections >= 1 && sections <= kMaxSections);
  for (int32_t s = 0; s < sections; ++s) {
    const double* c = coefficients + kCoefficients * s;
    const double *x = sig[s], *y = sig[s + 1];
    memory[2 * s] = c[1] * x[1] - c[3] * y[1] + (c[2] * x[0] - c[4] * y[0]);
    memory[2 * s + 1] = c[2] * x[1] - c[4] * y[1];
  }
}

bool SolveSignals(int32_t sections, const double* taps, const double* memory, double (*sig)[2]) {
  assert(sections >= 0);
  // d0 = b1 x1 - a1 y1 + b2 x0 - a2 y0 and d1 = b2 x1 - a2 y1 (x1, y1 the
  // newest), each section's input x and output y.
  const bool forward = std::fabs(taps[5]) >= std::fabs(taps[2]);
  for (int32_t k = 1; k < sections; ++k) {
    // The section at the far end is left out, since both its signals are then known. Of three
    // sections, forward solves 0 then 1, and backward 2 then 1.
    const int32_t s = forward ? k - 1 : sections - k;
    const double* c = taps + 6 * s;
    const double g = 1.0 / c[3];
    const double b1 = g * c[1], b2 = g * c[2], a1 = g * c[4], a2 = g * c[5];
    const double d0 = memory[2 * s], d1 = memory[2 * s + 1];
    if (forward) {
      const double x0 = sig[s][0], x1 = sig[s][1];
      // The second memory value holds only the newest pair, so y1 comes first and the older value
      // follows from it. A division by 0 shows up in the finite check below.
      const double y1 = (b2 * x1 - d1) / a2;
      sig[s + 1][1] = y1;
      sig[s + 1][0] = (b1 * x1 - a1 * y1 + b2 * x0 - d0) / a2;
    } else {
      const double y0 = sig[s + 1][0], y1 = sig[s + 1][1];
      const double x1 = (d1 + a2 * y1) / b2;
      sig[s][1] = x1;
      sig[s][0] = (d0 - b1 * x1 + a1 * y1 + a2 * y0) / b2;
    }
  }
  for (int32_t s = 0; s <= sections; ++s)
    if (!std::isfinite(sig[s][0]) || !std::isfinite(sig[s][1])) return false;
  return true;
}

void RampGain(double* out, int32_t n, double from, double to) {
  const double back = from - to;
  for (int32_t i = 0; i < n; ++i) out[i] *= Along(to, back, i, n);
}

}  // namespace biquad_glide
