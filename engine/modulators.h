#pragma once
// The engine's modulation sources computed at the end of every block: step
// gates (ArpGate), LFO units, logic combiners, and the global modulator
// (MultiLFO) that moves the delay times of all lines. Each writes a block
// (or values) the next engine block reads. Settings are single atomic
// stores; choices and counts are range-checked where they are set.
#include <cstdint>

#include "engine/block_smoother.h"
#include "engine/dsp_shell.h"
#include "engine/relaxed.h"
#include "engine/simple_osc.h"

// What a step gate or LFO needs of the engine's transport for one block.
struct ModClock {
  double beatPosition = 0.0;
  double tempo = 120.0;
  bool tempoChanged = false;
};

class ArpGate : public DSPShell {
 public:
  static constexpr int32_t kSteps = 16;

  explicit ArpGate(EngineContext& ctx);

  void SetStep(int32_t k, double v);
  void SetLength(double n);           // 1..16
  void SetDirection(double d);        // 0 FORWARD, 1 BACKWARD, 2 FORWARD/BACKWARD, 3 RANDOM
  void SetClockMode(double m);        // 1 synced to the beat position, 0 free or triggered
  void SetStepRate(double stepsPerBeat);
  void SetGlideMs(double ms);
  void SetAdvanceTrigger(const uint8_t* flag) { advanceTrigger = flag; }

  // One block: step choice, glide, output block; sets the level and start
  // flags for this block.
  void FollowRate() override;
  void Step(const ModClock& clock);
  // Switched off: the flags are 0.
  void ClearFlags() { levelFlag = 0, startFlag = 0; }

  // The index RANDOM takes for a draw of rand(): within 0..length-1.
  static int32_t RandomIndex(int32_t randValue, int32_t length);

  Relaxed<double> steps[kSteps];
  Relaxed<int32_t> length{16};
  Relaxed<const uint8_t*> advanceTrigger{nullptr};
  Relaxed<double> stepRate{1.0};
  Relaxed<double> outputScale{1.0};
  Relaxed<double> stepOffset{0.0};
  Relaxed<double> stepScale{1.0};
  Relaxed<int32_t> direction{0};
  Relaxed<int32_t> clockMode{1};
  int64_t position = 0;
  int32_t stepIndex = 0;
  int64_t lastPosition = -1;
  double freePhase = 0.0;
  double previousTrigger = 0.0;
  double previousLevel = 0.0;
  uint8_t levelFlag = 0;
  uint8_t startFlag = 0;
  alignas(64) double outputBlock[kBlock] = {};
  BlockSmoother glide;

 private:
  Relaxed<double> mGlideMs{5.0};
  double mGlideApplied = 5.0;
};

struct LfoUnit {
  static constexpr int32_t kTable = 4096;

  explicit LfoUnit(EngineContext& ctx) : ctx(ctx) {}
  // One block while on.
  void Step(const ModClock& clock);

  void SetTableLength(double n);   // 1..4096
  void SetPhaseOffset(double n);   // 0..4095

  EngineContext& ctx;
  Relaxed<uint8_t> on{0};
  Relaxed<double> rate{1.0};
  Relaxed<double> syncValue{0.0};
  Relaxed<const double*> table{nullptr};
  Relaxed<int32_t> tableLength{kTable};
  Relaxed<int32_t> phaseOffset{0};
  Relaxed<uint8_t> reverse{0};
  Relaxed<uint8_t> loop{1};
  Relaxed<uint8_t> latch{0};
  Relaxed<uint8_t> sampleHold{0};
  Relaxed<const uint8_t*> trigger{nullptr};
  Relaxed<const double*> frequencyMod{nullptr};
  Relaxed<double> frequencyModDepth{0.0};
  Relaxed<double> depth{1.0};
  Relaxed<double> offset{0.0};
  Relaxed<double> tableScale{1.0};
  Relaxed<double> finalScale{1.0};
  Relaxed<double> glide{0.0};  // coefficient of the per-sample glide, 0..1
  double increment = 0.0;
  double phase = 0.0;
  double heldValue = 0.0;
  double glideState = 0.0;
  double value = 0.0;
  alignas(64) double outputBlock[DSPShell::kBlock] = {};
};

struct LogicUnit {
  explicit LogicUnit() = default;
  void Step();

  Relaxed<uint8_t> on{0};
  Relaxed<const double*> source1{nullptr};
  Relaxed<const double*> source2{nullptr};
  Relaxed<double> depth1{1.0};
  Relaxed<double> depth2{1.0};
  Relaxed<int32_t> op{0};
  Relaxed<double> smoothing{0.0};  // coefficient a; y = a y + (1 - a) x
  Relaxed<double> outputDepth{1.0};
  Relaxed<const double*> depthMod{nullptr};
  Relaxed<double> depthModDepth{0.0};
  double state = 0.0;
  alignas(64) double work[2 * DSPShell::kBlock] = {};  // the first 32 are the output block
};

class MultiLFO : public KVQ_DSPFunctions::SimpleOSC {
 public:
  void AfterFrequencyChange() override;
  // The rate the blocks run at. The frequency is given in the oscillator's
  // own fixed-rate terms; the step per block follows the rate in use, so
  // the modulator runs at the same speed at every rate.
  void SetRate(double rate);
  // The phase step per block (and the chaotic mode's step follows it).
  double BlockIncrement() const { return phaseIncrement * mRateFactor; }
  // Once per block.
  void Step();

  double dt = 0.0;
  double x = 0.0, y = 1.0, z = 1.0;
  double lfoPhase = 0.0;
  double waveValue = 0.0;
  Relaxed<double> offset{0.0};
  Relaxed<double> depth{1.0};
  Relaxed<int32_t> wave{0};
  double outputs[4] = {};

 private:
  // sampleRate / rate: exactly 1 at the oscillator's own 44100 Hz.
  double mRateFactor = 1.0;
};
