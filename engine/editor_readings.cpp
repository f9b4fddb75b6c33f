// The audio thread's side of the editor's meters: a handful of peaks and
// values per block, each one relaxed store.
#include <algorithm>
#include <bit>
#include <cmath>

#include "engine/engine.h"
#include "vector/signal/arith.h"
#include "vector/signal/sequences.h"

namespace {

double Peak(const double* block, int32_t n) {
  double p = 0.0;
  vpPeakAbsF64(block, n, &p);
  return p;
}

// The one of two values with the larger magnitude.
double Larger(double a, double b) { return std::fabs(a) >= std::fabs(b) ? a : b; }

}  // namespace

// An input the host has not connected has no meter reading (negative).
void Engine::PublishInputPeaks(const double* ring, double peak) {
  const bool main = mHost.InputConnected(0) || mHost.InputConnected(1);
  if (main && peak != peak) {
    // Each channel's peak by its own pass, as the meter reads a block with
    // a NaN.
    double* x = &mTemp[0][0];
    for (int32_t k = 0; k < 2 * kBlock; ++k) x[k] = mFadeGain * ring[k];
    vpPeakAbsPairF64(mTemp[0], mTemp[1], kBlock, &peak);
  }
  readings.inputPeak = main ? peak : -1.0;
  readings.sideChainPeak = mSideChain ? Peak(mSide, kBlock) : -1.0;
}

void Engine::PublishEditorReadings() {
  EditorReadings& r = readings;
  double outputPeak = 0.0;
  vpPeakAbsPairF64(mOutBlock[0], mOutBlock[1], kBlock, &outputPeak);
  r.outputPeak = outputPeak;
  for (int32_t j = 0; j < kLines; ++j) {
    Line& l = *mLines[size_t(j)];
    // A running line's output pass took the peak; a line that did not run
    // leaves its blocks as they stand: their peak is taken once.
    const bool on = mLineRunning[j];
    if (!on && !l.outPeakKnown) vpPeakAbsPairF64(l.Block(kPointOut, 0), l.Block(kPointOut, 1), kBlock, &l.outPeak);
    l.outPeakKnown = !on;
    r.linePeak[j] = l.outPeak;
    r.lineActivity[j] = Larger(l.Block(kPointDelay, 0)[kBlock - 1], l.Block(kPointDelay, 1)[kBlock - 1]);
  }
  for (int32_t u = 0; u < kUnits; ++u) {
    const LfoUnit& lfo = *mLfos[size_t(u)];
    const double length = double(std::max(lfo.tableLength.load(), 1));
    r.lfoOutput[u] = lfo.value;
    LfoPositionShown& shown = mLfoPositionShown[u];
    const double phase = lfo.phase;
    if (std::bit_cast<uint64_t>(phase) != std::bit_cast<uint64_t>(shown.phase) || length != shown.length) {
      shown = {phase, length, std::fmin(std::fmax(phase / length, 0.0), 1.0)};
    }
    r.lfoPosition[u] = shown.position;
    const ArpGate& gate = *mGates[size_t(u)];
    r.gateLevel[u] = gate.outputBlock[kBlock - 1];
    r.gateStep[u] = gate.stepIndex;
    r.logicOutput[u] = mLogic[size_t(u)].work[kBlock - 1];
  }
  for (int32_t u = 0; u < 2; ++u) {
    const Envelope& e = *mEnvelopes[size_t(u)];
    // The side chain counts as an input only while the host connects one;
    // the follower reads zeros meanwhile.
    const double* source = mEnvInput[u].load();
    const bool input = mEnvOn[u] && source != nullptr && (source != mSide || mSideChain);
    r.envelopeInput[u] = input ? 1 : 0;
    r.envelopeLevel[u] = e.scaledValue;
    r.envelopeInputLevel[u] = e.followerEnvelope;
  }
}
