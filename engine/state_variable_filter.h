#pragma once
// KVQSVF: the MULTI SVF slot effect, a trapezoidal state-variable filter
// with low-pass, band-pass and high-pass outputs in three arrangements: a
// resonant stage with a saturating integrator, a plain stage without
// resonance, or the resonant stage followed by the plain one.
//
// Parameters: 0 cut-off (0..1 on the 50 Hz .. 20 kHz curve), 1 resonance
// (0..1), 2 cut-off offset (signed by polarity), 3 mode (0..12, see the
// table in the source), 4 wet amount.
#include <cstdint>

#include "engine/cutoff_glide.h"
#include "engine/dsp_shell.h"

class KVQSVF : public KVQFilter {
 public:
  // u = 2 fc / fs stays here, below the integrator's pole at 1.
  static constexpr float kMaxU = 0.98f;

  explicit KVQSVF(EngineContext& ctx, bool inverted);

  void ClearState() override;
  void SetParam(int32_t index, double value) override;
  void RunBlock() override;
  // Started on a signal: the cut-off at its target and the stages at rest
  // on the input's level (a low-pass passing it).
  void StartAt(const double* in, const double* = nullptr) override;

  int32_t Mode() const { return mMode; }
  float U() const { return mU; }
  double G() const { return mG; }

 protected:
  void ApplyType(int32_t type) override;

 private:
  enum class Routine { Resonant, Plain, TwoStage };
  enum class Output { LowPass, HighPass, BandPass, Notch, InputPlusBand };

  void SetModeFromType(int32_t t);
  // The coefficients for a cut-off knob position (0..1) and a resonance;
  // the damping's share of the cut-off from `dampingCutoff` (the same
  // position but where a glide ends short of the knob's top).
  void Coefficients(double cutoff, double resonance, double dampingCutoff);
  // The resonant stage's damping term (k1 - g) for a damping share's
  // cut-off position and a resonance, as Coefficients sets it.
  static double Damping(double dampingCutoff, double resonance);
  // The highest knob position whose cut-off the stages reach at the rate in
  // use (1 from 44.1 kHz up), kept for the rate it was worked out at.
  double HighestKnob();
  // A modulated cut-off's (and its damping share's) design while a depth
  // moves and after, below 44.1 kHz: see the source.
  void FollowDepthMove(double* cutoff, double* damping);
  bool DepthOffsetGliding() const { return mDepthOffset[0].Gliding() || mDepthOffset[1].Gliding(); }
  bool Gliding() const { return mGlide.Gliding() || mDampingGlide.Gliding() || mResonanceGlide.Gliding(); }
  // The design for this block: the smoothed cut-off and the resonance, or
  // the glides' steps towards them once their knobs moved (`update`: the
  // controls were read).
  void Design(bool update, bool cutoffMoved, bool resonanceMoved);
  // The stages over a block; with kRamp the integrator gain and the
  // resonant stage's damping move a sample at a time from those that stood
  // before the block (mFrom) to the new ones, which they reach at its last
  // sample: a glide's step then leaves no jump for the integrators to ring
  // at. The other coefficients follow from those two at every sample: each
  // moved on a line of its own, they no longer make one design, and near
  // half the rate (g in the tens) such a mix grows without bound.
  // g moves by equal ratios a sample (mRampG), a line in its logarithm as
  // the glide's steps are lines in the cut-off's pitch: g = tan(pi fc / fs)
  // grows ever faster towards half the rate, where a straight line in g
  // itself runs far ahead of the pitch early in the block and the stages,
  // their poles then near z = -1, ring at half the rate (at 8 kHz the
  // knob's top lies there).
  void RampG();
  template <bool kRamp>
  void RunResonant(const double* in, double* out);
  template <bool kRamp>
  void RunPlain(const double* in, double* out);
  template <bool kRamp>
  void RunStages(const double* in, double* out);
  void Select(const double* in, double* out);

  // The cut-off glide, on knob positions (the knob's curve is
  // exponential: a position is a pitch), and the resonance's, on the log of
  // the resonant stage's damping (the knob moves it in a straight line, from
  // 1 down to -0.1) plus a margin that keeps it above zero at the knob's
  // top: log(1.15 - 1.1 r). A resonance rings as its Q, one over the
  // damping, so the glide goes slowly where the damping is small and
  // quickly through the low resonances; raised from 0 into self-oscillation
  // it reaches zero damping in a third of its time, where a glide on the
  // knob itself reached it after 92 % of the travel, 2.5 of its time
  // constants (50 ms).
  CutoffGlide mGlide{GlideMeasure::Scaled(CutoffGlide::kKnobPitch)};
  CutoffGlide mDampingGlide{GlideMeasure::Scaled(CutoffGlide::kKnobPitch)};
  static inline const Relaxed<double> kDampingOffset{1.15}, kDampingScale{-1.1};
  CutoffGlide mResonanceGlide{GlideMeasure::LogQ(kDampingOffset, kDampingScale)};
  // A depth's move: the glides the design follows while it moves, and
  // what they fell short of once it stands, dying away at the updates
  // (every other block).
  CutoffGlide mDepthGlide[2] = {CutoffGlide{GlideMeasure::Scaled(CutoffGlide::kKnobPitch)},
                                CutoffGlide{GlideMeasure::Scaled(CutoffGlide::kKnobPitch)}};
  CutoffGlide mDepthOffset[2] = {CutoffGlide{GlideMeasure::Scaled(CutoffGlide::kKnobPitch), 2},
                                 CutoffGlide{GlideMeasure::Scaled(CutoffGlide::kKnobPitch), 2}};
  bool mDepthMoving = false;
  bool mDepthFollowing = false;
  // The cut-off and damping positions of the design in use.
  double mDesigned[2] = {};
  double mHighestRate = 0.0;
  double mHighestKnob = 1.0;
  double mG = 0.0;
  double mF = 0.0;
  float mU = 0.0f;
  // The resonance's share of the resonant stage's damping.
  double mDamp = 0.0;
  double mK2Resonant = 0.0, mK2Plain = 0.0;
  double mK1Resonant = 0.0, mK1Plain = 0.0;
  // g and the resonance's damping as a block starts, and whether a
  // glide's step moved them.
  double mFrom[2] = {};
  bool mGlideStepped = false;
  alignas(64) double mRampG[kBlock] = {};
  // The depths of the cut-off, resonance and offset modulations at the
  // last update (0 where not wired); NaN after a clear, where there is
  // nothing to ramp from.
  double mDepthsSeen[3] = {};
  double mS1 = 0.0, mS2 = 0.0;  // resonant stage
  double mP1 = 0.0, mP2 = 0.0;  // plain stage
  bool mResonant = true;
  int32_t mMode = 0;
  Routine mRoutine = Routine::TwoStage;
  Output mOutput = Output::LowPass;
  alignas(64) double mHighPass[kBlock] = {};
  alignas(64) double mBandPass[kBlock] = {};
  alignas(64) double mLowPass[kBlock] = {};
  alignas(64) double mInput[kBlock] = {};
};
