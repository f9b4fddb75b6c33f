#pragma once
// The single-precision building blocks of the feedback-delay-network
// reverb: a one-pole low-pass, a plain delay line, a delay line whose read
// position a sine modulator moves, and the recursive sine oscillator. The
// reverb runs their per-sample arithmetic inline; the virtual operations
// clear them and read the modulated lines.
#include <cstdint>

#include "engine/context.h"
#include "engine/engine_array.h"

class Module {
 public:
  virtual ~Module() = default;
  virtual void Clear() = 0;
  virtual int64_t MemoryBytes() const = 0;
};

// y = inputGain x - feedback state; state = y (feedback holds -pole).
class MLPF1a : public Module {
 public:
  void Clear() override { state = 0.0f; }
  int64_t MemoryBytes() const override { return 0; }
  float Run(float x) {
    float y = inputGain * x - feedback * state;
    state = y;
    return y;
  }

  float state = 0.0f;
  float inputGain = 0.0f;
  float feedback = 0.0f;
};

// A ring of nominal + 11 floats. The owner writes one sample per step
// (Write) and reads the plain line `readDelay` samples behind the write
// position, read before the write of the same step (ReadPlain).
class MDelayLine : public Module {
 public:
  explicit MDelayLine(EngineContext& ctx) : mCtx(ctx), mRing(ctx) {}

  void Clear() override;
  int64_t MemoryBytes() const override { return 4 * mLength; }
  // A new zeroed ring of n + 11 samples (n at least 1; the one set aside
  // for it when there is one); throws std::bad_alloc.
  void Resize(int64_t n);
  // Sets aside in `into` the ring Resize(n) will take; throws
  // std::bad_alloc.
  void ReserveResize(int64_t n, ReservedBlocks& into);
  // The read delay, clamped to 1..length - 1, places the read position.
  void SetReadDelay(int64_t d);

  void Write(float x) {
    mRing[mWrite] = x;
    if (++mWrite == mLength) mWrite = 0;
  }
  float ReadPlain() {
    float v = mRing[mRead];
    if (++mRead == mLength) mRead = 0;
    return v;
  }
  // The sample written d samples before the most recent one (d clamped to
  // 0..length - 1).
  float ReadBack(int64_t d) const;

  int64_t Length() const { return mLength; }
  int64_t Nominal() const { return mNominal; }
  int64_t ReadDelay() const { return mReadDelay; }
  int64_t WriteIndex() const { return mWrite; }

 protected:
  EngineContext& mCtx;
  EngineArray<float> mRing;
  int64_t mLength = 0;
  int64_t mWrite = 0;
  int64_t mRead = 0;
  int64_t mNominal = 0;
  int64_t mReadDelay = 0;
};

class MModulator {
 public:
  virtual ~MModulator() = default;
  virtual float NextValue() = 0;
};

// Recursive sine: y = k y1 - y2, held to +-1 with a restart at each peak
// so rounding never lets the amplitude drift.
class MSinOsc : public MModulator {
 public:
  float NextValue() override;
  // Starts at phase phi (radians) with w radians per step: the next values
  // are sin(phi + w), sin(phi + 2 w), ...
  void Setup(double phi, double w);

  float frequencyTimesInterval = 0.0f;
  double k = 0.0;
  double y1 = 0.0;
  double y2 = 0.0;
  double restart = 0.0;
};

class MModDelayLine : public MDelayLine {
 public:
  using MDelayLine::MDelayLine;
  virtual float ReadNext() = 0;
};

// Every `interval` samples the read head jumps to base position + depth *
// modulator value (the base advancing with the writes); in between it
// steps one sample per read, interpolated with the fraction of its last
// jump.
class MSVRAP1ModDelayLine : public MModDelayLine {
 public:
  using MModDelayLine::MModDelayLine;

  void Clear() override;
  float ReadNext() override;
  // The delay behind the write position, clamped to 1..length - 1; the base
  // position follows.
  void SetDelay(int64_t d);

  float basePosition = 0.0f;
  int64_t delay = 0;
  int64_t depth = 0;
  MModulator* modulator = nullptr;
  int64_t counter = 0;
  int64_t interval = 1;
  float fraction = 0.0f;
  float interpolation = 0.0f;
};
