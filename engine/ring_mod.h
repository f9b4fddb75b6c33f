#pragma once
// RingMod: the RING MOD slot effect. The input is multiplied by a carrier
// whose brightness goes from a pure sine to a pulse-like wave with
// geometrically decaying harmonics, sqrt(1 - a^2) sin t / (1 - 2 a cos t +
// a^2). The right instance follows the left one's phase (its partner), so
// the channels stay coherent unless the offset detunes them; a 0.5 Hz
// wobble moves the two carriers' phases apart.
//
// Parameters: 0 frequency (0..1: 0.1 .. 312.59375 Hz), 1 brightness,
// 2 wobble depth, 3 offset (signed by polarity), 4 wet amount.
#include <cstdint>
#include <limits>
#include <memory>

#include "engine/dsp_shell.h"
#include "engine/relaxed.h"
#include "engine/simple_osc.h"

class RingMod : public DSPShell, public KVQ_DSPFunctions::SimpleOSC {
 public:
  // `partner` is the left instance when this is the right one; another
  // block or none leaves this instance free-running.
  RingMod(EngineContext& ctx, bool inverted, std::shared_ptr<DSPShell> partner);

  void AfterFrequencyChange() override;
  void ClearState() override;
  void FollowRate() override;
  void SetParam(int32_t index, double value) override;
  void RunBlock() override;

  // Carrier frequency in Hz of a normalised control.
  static double CarrierHz(double control);
  bool Synced() const { return mMasterPhase != nullptr; }
  bool ResyncPending() const { return mResyncPending; }
  double Phase() const { return phase; }
  // The phase this instance published at the start of its last block.
  double PublishedPhase() const { return mPublished; }
  // Carrier increment per sample, in phase units (one cycle = 2).
  double CarrierIncrement() const { return halfIncrement; }
  const double* Arguments() const { return mArgument; }

 private:
  std::shared_ptr<DSPShell> mPartner;  // keeps the published phase alive
  const double* mMasterPhase = nullptr;
  Relaxed<double> mFrequencyInput{0.0};
  Relaxed<double> mShape{0.0};
  Relaxed<double> mWobbleDepth{0.0};
  Relaxed<double> mOffsetInput{0.0};
  double mPublished = 0.0;
  bool mResyncPending = false;
  double mWobblePhase = 0.0;
  alignas(64) double mArgument[kBlock] = {};
  alignas(64) double mCarrier[kBlock] = {};
  alignas(64) double mDenominator[kBlock] = {};
  BlockSmoother mIncrementSmoother;
  BlockSmoother mWobbleSmoother;
  // The increment and the wobble's phase offset as their smoothers left
  // them at the last block's end: a block that moves them goes from there
  // to the new values in a straight line, so the carrier's pitch and phase
  // bend instead of stepping at the block's start. NaN: nothing to move
  // from (built or cleared).
  double mIncrementBefore = kNothing;
  double mWobbleBefore = kNothing;
  // The brightness moves across each block likewise.
  BlockGain mBrightness;
  // A resync's time, and the rest of it (in phase units) taken at once.
  static constexpr double kResyncSeconds = 0.01;
  static constexpr double kResyncDone = 1e-6;
  static constexpr double kNothing = std::numeric_limits<double>::quiet_NaN();
};
