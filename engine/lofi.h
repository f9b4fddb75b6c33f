#pragma once
// Lofi: the LOFI II slot effect. A tanh drive stage, noise that follows the
// signal level, a sample-and-hold rate reduction and a quantiser. Both
// instances of a slot run with polarity +1. Its noise comes from the
// instance's own generator, reseeded from the cycle counter in every block
// with noise, so no other instance's random sequence moves.
//
// Parameters (0..1): 0 drive, 1 noise, 2 rate reduction, 3 bit reduction,
// 4 wet amount.
#include <cstdint>
#include <limits>

#include "engine/control_glide.h"
#include "engine/dsp_shell.h"
#include "engine/relaxed.h"

class Lofi : public DSPShell {
 public:
  explicit Lofi(EngineContext& ctx);

  void ClearState() override;
  void FollowRate() override;
  void SetParam(int32_t index, double value) override;
  void RunBlock() override;

  double HoldIncrement() const { return mHoldIncrement; }
  double Levels() const { return mLevels; }
  double HeldSample() const { return mHeld; }

 private:
  // The control of parameter k with its modulation, within 0..1.
  double Modulated(int32_t k, double control) const;

  Relaxed<double> mDrive{0.0};
  Relaxed<double> mNoise{0.0};
  Relaxed<double> mRate{0.0};
  Relaxed<double> mBits{0.0};
  double mHeld = 0.0;
  // The drive knob on its way to its target (audio thread).
  ControlGlide mDriveGlide;
  // The drive's modulation the last block took; NaN while unmodulated and
  // before the first block.
  double mModBefore = std::numeric_limits<double>::quiet_NaN();
  double mPhase = 0.0;
  double mHoldIncrement = 1.0;
  double mLevels = 16777216.0;
  alignas(64) double mGain[kBlock] = {};
  BlockSmoother mLevelSmoother;
  // The noise's share of the output: a moved share glides and goes across
  // each block as a line instead of stepping at the block's start.
  BlockGain mNoiseShare;
};
