#pragma once
// A cascade of second-order sections whose coefficients move during a
// block, run a sample at a time in direct form I: each coefficient goes in
// a straight line from the design that stood before the block to the new
// one, which it reaches at the block's last sample. A design that moves a
// little every sample leaves no step for the memory to ring at, where one
// that jumps once a block does. Every point on the line between two stable
// designs is stable (the region of stable (a1, a2) is a triangle).
//
// Scalar and in one place, so its results are the same at every processor
// level; no allocation.
#include <cstdint>

namespace biquad_glide {

// Coefficients of one section over its a0: b0 b1 b2 a1 a2.
constexpr int32_t kCoefficients = 5;
// The most sections Run takes.
constexpr int32_t kMaxSections = 12;

// A value at sample i of an n-sample block that moves in a straight line
// to `to`, which it reaches at the last sample, from `back` above it (the
// value before the block less `to`). Every coefficient a glide moves
// across a block follows it.
inline double Along(double to, double back, int32_t i, int32_t n) {
  return to + double(n - 1 - i) * (1.0 / double(n)) * back;
}

// One section's taps b0 b1 b2 a0 a1 a2 as coefficients over a0.
void Normalise(const double* taps, double* coefficients);

// `n` samples of `in` through `sections` (1..kMaxSections) sections into `out`
// (in place allowed). Section s moves from from[5s..5s+4] to to[5s..5s+4].
// sig[s] holds section s's input at the two samples before the block
// (oldest first), sig[sections] the cascade's output; on return they hold
// the block's last two. `memory` then takes what a transposed direct form
// of the `to` design (two values a section) would hold after those
// signals, so a steady run can take over.
void Run(const double* in, double* out, int32_t n, int32_t sections, const double* from, const double* to,
         double (*sig)[2], double* memory);

// The memory a transposed direct form of the design `coefficients` (five a
// section, as Run takes them) holds after its `sections` sections' signals
// were sig[s] (section s's input at the last two samples, oldest first;
// sig[sections] the output): two values a section, into `memory`. A
// design that changes goes on from the signals the old one ran on.
void WriteMemory(int32_t sections, const double* coefficients, const double (*sig)[2], double* memory);

// The signals between `sections` sections (sig[1] .. sig[sections - 1]) as a
// transposed direct form's `memory` (two values a section, as WriteMemory
// writes them) says they stood, given the cascade's input sig[0] and output
// sig[sections] at the last two samples. `taps`: b0 b1 b2 a0 a1 a2 a
// section; the sections are alike, or of one scale. Solved from the end
// whose division is by the larger of a2 and b2 (the first section's), so a
// design with one of them near 0 still solves. Returns whether every
// signal came out finite. A design that steady blocks ran, and that is
// about to move, goes on from these.
bool SolveSignals(int32_t sections, const double* taps, const double* memory, double (*sig)[2]);

// out[i] times a gain that moves in the same straight line from `from`
// (before the block) to `to` (at its last sample).
void RampGain(double* out, int32_t n, double from, double to);

}  // namespace biquad_glide
