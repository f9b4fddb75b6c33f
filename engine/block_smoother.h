#pragma once
// One-pole smoother of engine parameters. It advances either once per
// 32-sample block (Step) or as a per-sample ramp over a whole block (Ramp,
// two vector calls over precomputed tables of powers and running sums).
// 1e-15 is added to a stored state and taken off for use, so the state never
// becomes denormal.
#include <bit>
#include <cstdint>

#include "vector/frame/dispatch.h"

class BlockSmoother {
 public:
  static constexpr int32_t kCount = 32;
  static constexpr double kGuard = 1e-15;

  // 5 ms at 44100 Hz (the rate of every instance before its first reset).
  BlockSmoother();
  // 5 ms at the given rate.
  explicit BlockSmoother(double rate);
  BlockSmoother(const BlockSmoother&) = delete;
  BlockSmoother& operator=(const BlockSmoother&) = delete;

  // A smoother stepped once per block: x ms.
  void SetTimeMs(double ms, double rate);
  // exp(-2 pi / ((x / rate) 0.001 rate)): the meter smoothers' time.
  void SetTimeUnscaled(double x, double rate);
  // A per-sample time of t seconds.
  void SetTimeSeconds(double seconds, double rate);
  // a clamped to [0, 1] (NaN gives 1), then the tables. A coefficient set
  // so has no time: it stays as it is at every rate.
  void SetCoefficient(double a);
  // The coefficient of the last time set (in ms, unscaled or in seconds),
  // now at `rate`: a smoother keeps its time in seconds when the rate
  // changes. At the rate it was set at, the coefficient comes out bit for bit
  // as it was.
  void FollowRate(double rate);

  double Coefficient() const { return mA; }
  double Complement() const { return mB; }

  // state = a state + (1 - a) target + 1e-15; returns state - 1e-15.
  double Step(double target) {
    stepState = stepState * mA + mB * target + kGuard;
    return stepState - kGuard;
  }
  // The per-sample ramp of a block from the ramp state towards target.
  // Inline for the smoother that has arrived (see ShareRenderModes), as
  // most are every block: a few compares, then the block it gave before.
  const double* Ramp(double target) {
    if (!Again(mRampInputs, std::bit_cast<uint64_t>(rampState), std::bit_cast<uint64_t>(target)))
      return RampComputed(target);
    rampState = mRampOut[kCount - 1] + kGuard - kGuard;
    return mRampOut;
  }
  // Ramp towards a target that itself moves within the block, as
  // RampFloatAlong does in single precision.
  const double* RampAlong(double target, double back);
  // The same in single precision, keeping its state in the step state
  // (the delay taps' way).
  const float* RampFloatFromStep(float target) {
    const float state = float(stepState), scaled = float(target * mB);
    if (!Again(mRampInputsF, std::bit_cast<uint32_t>(state), std::bit_cast<uint32_t>(scaled)))
      return RampFloatComputed(state, scaled);
    stepState = double(mRampOutF[kCount - 1]) + kGuard - kGuard;
    return mRampOutF;
  }
  // RampFloatFromStep towards a target that itself moves within the block:
  // at sample i it stands where a glide's straight line puts it
  // (biquad_glide::Along: `back` above `target` before the block, `target`
  // at its last sample), so a target that moves a little every block leaves
  // no bend in the ramp at each block's start.
  const float* RampFloatAlong(float target, double back);
  // How many single-precision ramps have been computed: while it stands
  // still, RampFloatFromStep gives the block it gave before.
  uint64_t FloatRampsComputed() const { return mFloatRamps; }
  // A ramp whose state and target are bit for bit those of the ramp last
  // computed, under the same processor level and floating-point modes, is
  // that ramp again: a smoother that has arrived keeps its block and skips
  // the arithmetic. The modes are the word given here (the render call's,
  // read once per call: reading them per ramp costs about what a ramp does);
  // while it holds kNoModes, or none is given, every ramp is computed.
  static constexpr uint32_t kNoModes = 0x3F;
  void ShareRenderModes(const uint32_t* modes) { mModes = modes; }

  double stepState = 0.0;  // once-per-block state (with the guard added)
  double rampState = 0.0;  // last ramp output

  const double* RampOutput() const { return mRampOut; }
  const double* PowerTable() const { return mPow; }
  const double* SumTable() const { return mSum; }
  const float* PowerTableF() const { return mPowF; }
  const float* SumTableF() const { return mSumF; }

 private:
  void BuildTables();
  // The per-sample one-pole from `state` towards a target moving along a
  // glide's straight line, into `out` (the double and single precision
  // ramps share it).
  template <typename T>
  void RampAlongInto(double state, double target, double back, T* out) const;

  // What a ramp's result depends on besides the tables.
  struct RampInputs {
    uint64_t state = 0, target = 0;
    int32_t level = -1;  // -1: not to be reused
    uint32_t modes = 0;
    bool operator==(const RampInputs&) const = default;
  };
  RampInputs InputsOf(uint64_t state, uint64_t target) const;
  static bool Reusable(const RampInputs& in, const RampInputs& last) { return in.level >= 0 && in == last; }
  // Reusable(InputsOf(state, target), last), asking for the level only
  // where all else matches: a ramp stored reusable had modes other than
  // kNoModes, so the same modes now are not kNoModes either.
  bool Again(const RampInputs& last, uint64_t state, uint64_t target) const {
    return last.state == state && last.target == target && last.level >= 0 && mModes && *mModes == last.modes &&
           vp::currentLevel() == last.level;
  }
  // The ramps where Again fails: computed, and noted for the next block.
  const double* RampComputed(double target);
  const float* RampFloatComputed(float state, float scaled);
  RampInputs mRampInputs, mRampInputsF;
  uint64_t mFloatRamps = 0;
  const uint32_t* mModes = nullptr;

  // How the coefficient was last set, for FollowRate.
  enum class Timing : uint8_t { None, Ms, Unscaled, Seconds };
  Timing mTiming = Timing::None;
  double mTime = 0.0;

  double mA = 0.0;
  double mB = 1.0;
  alignas(64) float mRampOutF[kCount];
  alignas(64) float mPowF[kCount];
  alignas(64) float mSumF[kCount];
  alignas(64) double mRampOut[kCount];
  alignas(64) double mPow[kCount];
  alignas(64) double mSum[kCount];
};

// A gain or mix the engine applies once per 32-sample block. Its value
// follows the target through three one-poles in a row, stepped once per
// block, and moves across each block in a straight line from the last
// block's value to the new one (biquad_glide::Along), so a moved knob makes
// no step inside a block. Where two straight lines meet, the gain bends:
// the bend is the change of the move's pace from one block to the next,
// and it sounds as a click. One pole starts a move at full pace (a corner
// as large as the first block's share of the move); two start it at the
// pace of their first block, still the largest bend of the move; three
// bring the pace in over several blocks, and each bend is about half the
// two's largest. Each pole takes 0.73 of 5 ms (or of three blocks where
// that is longer), so a move is nine tenths done when it was with two
// poles of the whole time. The first target is taken at once; a gain within a part in 1e9 of
// its target lands on it, so a settled gain gives from == to and its caller
// keeps the single vector call (and the bits) of a steady gain.
class BlockGain {
 public:
  static constexpr int32_t kCount = BlockSmoother::kCount;
  static constexpr double kSeconds = 0.005;
  static constexpr double kPoleShare = 0.73;

  // The block's move towards `target` at `rate`: From() before the block,
  // To() at its last sample. A gain that has landed and is asked for the
  // same target again (the same bits: a zero of the other sign is a new
  // target) stays as it is: one test, no arithmetic, as most gains are
  // most of the time (Step would leave every member as it is).
  void Next(double target, double rate) {
    if (mSettled && std::bit_cast<uint64_t>(target) == std::bit_cast<uint64_t>(mTo)) return;
    Step(target, rate);
  }
  // The next Next takes its target at once.
  void Restart() { mStarted = mSettled = false; }
  // Landed: a Next towards To() changes nothing.
  bool Settled() const { return mSettled; }
  double From() const { return mFrom; }
  double To() const { return mTo; }
  bool Moving() const { return mFrom != mTo; }
  // The gain at sample i of the block.
  double At(int32_t i) const;
  // y += x times the gain, n = kCount samples in each of `channels` blocks
  // laid end to end.
  void AddScaled(const double* x, double* y, int32_t channels = 1) const;
  // x times the gain in place, likewise.
  void Scale(double* x, int32_t channels = 1) const;

 private:
  // Next's move where the gain has not landed on `target`.
  void Step(double target, double rate);

  // The poles' states from the target in: mFirst, mMid, then mTo.
  double mFrom = 0.0, mTo = 0.0, mFirst = 0.0, mMid = 0.0, mRate = 0.0, mA = 0.0;
  bool mStarted = false;
  // Started, and from, to and the stages between all the same bits: a Step
  // towards that value gives the same state again.
  bool mSettled = false;
};
