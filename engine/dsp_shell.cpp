/*
 * Supplies the common modulation wiring, smoother timing, state clearing and pass-through run of a
 * block. Construction drops each depth, points each source at the context's zero value and clears
 * the state; the two setters then rewire single entries. Warming replays kept input through the
 * virtual RunBlock, with the channel 1 pointers swapped for the run. The filter part adds three
 * smoothers and a movement test.
 */
#include "engine/dsp_shell.h"

#include <algorithm>
#include <cmath>

#include "vector/frame/vp.h"

DSPShell::DSPShell(EngineContext& c, bool inverted)
    : ctx(c), smootherA(c.Rate()), smootherB(c.Rate()), polarity(inverted ? -1.0 : 1.0) {
  // Only the base version can run here; subclasses rely on that.
  DSPShell::PrepareForRate();
}

void DSPShell::ClearShellState() {
  runningValue = 0.0;
  runningCount = 0;
  vpZeroF64(scratch, 64);
}

void DSPShell::ClearState() { ClearShellState(); }

void DSPShell::RunBlock() {
  if (input1 && output1 && input1 != output1) vpCopyF64(input1, output1, kBlock);
}

// RunBlock takes no arguments, so channel 1 is redirected for the call and then put back; channel
// 2 stays wired as it was.
void DSPShell::RunAside(const double* in, double* aside) {
  const double* i1 = input1;
  double* o1 = output1;
  input1 = in, output1 = aside;
  RunBlock();
  input1 = i1, output1 = o1;
}

void DSPShell::WarmFrom(RecentInput& history) {
  alignas(64) double aside[kBlock];
  history.Replay([&](const double* block) { RunAside(block, aside); });
  history.Clear();
  idled = false;
}

void DSPShell::FollowRate() {
  smootherA.FollowRate(ctx.Rate());
  smootherB.FollowRate(ctx.Rate());
}

void DSPShell::PrepareForRate() {
  for (int32_t k = 0; k < kParams; ++k) {
    depth[k] = nullptr;
    source[k] = ctx.ZeroModValue();
  }
  double rate = ctx.Rate();
  smootherA.SetTimeSeconds(0.05, rate);
  smootherB.SetTimeSeconds(0.01, rate);
  // An override of ClearState may leave the shell's fields alone, as Dynamics does, so they are
  // cleared separately.
  ClearShellState();
  ClearState();
}

void DSPShell::SetModDepth(int32_t k, const double* d) {
  if (k >= 0 && k < kParams) depth[k] = d;
}

void DSPShell::SetModSource(int32_t k, const double* s) {
  if (k >= 0 && k < kParams) source[k] = s ? s : ctx.ZeroModValue();
}

KVQFilter::KVQFilter(EngineContext& c, bool inverted)
    : DSPShell(c, inverted), cutoffSmoother(c.Rate()), resonanceSmoother(c.Rate()), gainSmoother(c.Rate()) {
  cutoffSmoother.SetTimeSeconds(0.001, c.Rate());
  gainSmoother.SetTimeMs(5.0, c.Rate());
  // The resonance smoother is stepped once per update (a block), as the
  // gain's is: timed per sample, a resonance took 32 times its 5 ms to
  // arrive.
  resonanceSmoother.SetTimeMs(5.0, c.Rate());
}

void KVQFilter::SetType(int32_t type) {
  mRequestedType = type;
  dirty.store(1, std::memory_order_relaxed);
}

// If cut-off and gain move together, one call reports the cut-off and the next the gain. A NaN
// cut-off never equals its stored copy, so each call answers true there and does not reach the
// other two.
bool KVQFilter::CheckChanged() {
  if (!(smoothedCutoff == cutoffSeen)) {
    cutoffSeen = smoothedCutoff;
    return true;
  }
  if (!(smoothedResonance == resonanceSeen)) {
    resonanceSeen = smoothedResonance;
    return true;
  }
  if (!(smoothedGain == gainSeen)) {
    gainSeen = smoothedGain;
    return true;
  }
  return false;
}

void KVQFilter::FollowRate() {
  DSPShell::FollowRate();
  for (BlockSmoother* s : {&cutoffSmoother, &resonanceSmoother, &gainSmoother}) s->FollowRate(ctx.Rate());
}
