#pragma once
// Level-driven blocks. Dynamics measures the mean-square level of a block
// and keeps attack and release times with their per-block factors and two
// side-chain filters. Envelope is the envelope-follower modulation source
// (a continuous follower or an attack-hold-release gate); Compressor is the
// compressor slot effect (RMS detection, dB envelope, ratio, make-up gain,
// 10 ms look-ahead).
#include <atomic>
#include <cstdint>

#include "engine/block_smoother.h"
#include "engine/circular_delay_buffer.h"
#include "engine/dsp_shell.h"
#include "engine/vp_biquad.h"

class Dynamics : public DSPShell {
 public:
  Dynamics(EngineContext& ctx, bool inverted);

  // Rates and factors from the two times, side-chain filters cleared,
  // power 0.
  void ClearState() override;
  void FollowRate() override;
  virtual void RecomputeGain() {}

  // Times in ms; the rates and factors follow at the next block.
  void SetAttackTime(double ms);
  void SetReleaseTime(double ms);

  // Per-sample rate 1 / (rate t 0.001), 1 when that is below one sample.
  static double RateFor(double ms, double rate);

  double power = 0.0;
  double envelope = 0.0;
  double value = 0.0;
  double scaledValue = 0.0;
  double level = 0.0;
  Relaxed<double> threshold{1.0};
  Relaxed<double> inputGain{1.0};
  double attackFactor = 1.0;
  double releaseFactor = 1.0;
  double attackRate = 0.0;
  double releaseRate = 0.0;
  Relaxed<double> holdRate{1.0};
  VpBiquad sideLowpass;
  VpBiquad sideHighpass;

 protected:
  void UpdateRates();
  // The level detector's step per block: power = keep power + take mean.
  double mDetectKeep = 0.985;
  double mDetectTake = 0.015;
  // Takes over times set since the last block.
  void TakeTimeChanges() {
    if (mTimesChanged.load(std::memory_order_relaxed) && mTimesChanged.exchange(0, std::memory_order_relaxed))
      UpdateRates();
  }
  // power = 0.985 power + 0.015 mean(d^2) + 1e-9; level = sqrt(power - 1e-9).
  void DetectLevel(const double* d);

  Relaxed<double> mAttackTime{10.0};
  Relaxed<double> mReleaseTime{100.0};
  std::atomic<uint8_t> mTimesChanged{0};
};

class Envelope : public Dynamics {
 public:
  static constexpr double kFloor = 0.001867442732;

  explicit Envelope(EngineContext& ctx);

  void ClearState() override;
  void FollowRate() override;
  // Follows input 1; writes the output block and the scaled value.
  void RunBlock() override;

  double followerEnvelope = 0.0;
  Relaxed<double> depthValue{1.0};
  Relaxed<double> gateThreshold{0.0};
  double phase = 0.0;
  Relaxed<uint8_t> follower{1};
  Relaxed<uint8_t> linear{0};
  int32_t gateState = 3;
  BlockSmoother outputSmoother;
  alignas(64) double outputBlock[kBlock] = {};
  alignas(64) double sideBlock[kBlock] = {};
};

class Compressor : public Dynamics {
 public:
  Compressor(EngineContext& ctx, bool inverted);

  // 0 threshold (linear), 1 ratio, 2 attack 2v ms, 3 release 2v ms,
  // 4 make-up 0..1 (0..+24 dB).
  void SetParam(int32_t index, double value) override;
  void RunBlock() override;
  // The make-up's depth moves with the make-up, through the gain's
  // per-block move.
  bool MovesOwnDepth(int32_t k) const override { return k == 4; }
  // Switched off, the look-ahead line goes on taking the input: switched on
  // again, the compressor delays the signal it is given.
  void Idle(const double* in, double*) override;
  // Started on a signal: the detector and the gain stand where that
  // signal, steady, would have put them (not where they were left, or at
  // silence).
  void StartAt(const double* in, const double* = nullptr) override;

  int32_t LookAheadLength() const { return mLookAheadLength; }

  Relaxed<double> ratio{1.0};
  Relaxed<double> makeUp{0.0};
  // The gain the last block ended at; negative before the first block
  // (audio thread).
  double mGainBefore = -1.0;

 private:
  // The level over the threshold in dB, and the gain for the envelope.
  double Over() const;
  double Gain(double makeUpGain) const;
  // The threshold and ratio as they move across the blocks, and whether a
  // move of them or the make-up runs.
  double Threshold() const { return mThresholdNow; }
  double Ratio() const { return mRatioMove.To(); }
  bool Moving() const { return mMakeUpMove.Moving() || mRatioMove.Moving() || mThresholdMove.Moving(); }
  // Each move's next block (`restart`: its target at once).
  void MoveSettings(double makeUp, bool restart);

  CircularDelayBuffer mLookAhead;
  int32_t mLookAheadLength;
  // The make-up control (0..1) as it moves across the blocks.
  BlockGain mMakeUpMove;
  // The ratio and the threshold (its logarithm) likewise: a ratio or a
  // threshold that jumped turned the gain's smoother at once, a corner in a
  // gain of up to the whole reduction. Settled, the threshold is the one
  // asked for, bit for bit.
  BlockGain mRatioMove;
  BlockGain mThresholdMove;
  // The threshold of this block, read once (a setter on another thread
  // may store a new one meanwhile).
  double mThresholdNow = 1.0;
  // The threshold the move last took, and whether the moves have taken a
  // first target.
  double mThresholdAsked = 1.0;
  bool mMovesStarted = false;
  // From a make-up move until it lands, the gain's block lines pass a
  // per-sample one-pole of a block's length: a make-up falling from +24 dB
  // bends the line at every block's start, and where blocks are long (low
  // rates) those corners are heard as a buzz at the block rate.
  BlockSmoother mGainCorners;
  bool mRoundingCorners = false;
};
