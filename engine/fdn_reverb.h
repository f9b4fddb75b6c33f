#pragma once
// AFdnReverb: a feedback delay network of up to 16 lines (the REVERB and
// ROOM master effects). The mono input sum is high-passed, predelayed and
// fed to every line; each line has a one-pole absorption filter set from
// the decay time and the damping ratio; the feedback matrix is a
// Householder reflection followed by a rotation by one line; the first M
// lines read at sine-modulated positions. The network runs in single
// precision; its rings hold the lines at 96 kHz and at any higher rate in
// use, and every delay is clamped to its ring.
//
// Parameters: 0 decay time (s), 1 predelay in samples at the current rate,
// 2 input high-pass cut-off (0..1), 3 damping (D = 0.99 - 0.89 v).
#include <array>
#include <atomic>
#include <cstdint>

#include "engine/cutoff_glide.h"
#include "engine/dsp_shell.h"
#include "engine/relaxed.h"
#include "engine/reverb_modules.h"
#include "engine/vp_biquad.h"
#include "engine/written_mark.h"

class AFdnReverb : public DSPShell {
 public:
  static constexpr int32_t kMaxLines = 16;
  static constexpr int64_t kPredelayNominal = 144000;

  // lines 1..16, modulated 0..lines; the third setting is kept, not read.
  AFdnReverb(EngineContext& ctx, int32_t lines, int32_t modulated, int32_t third);

  void ClearState() override;
  void FollowRate() override;
  // Lengthens the rings above 96 kHz (and back at a lower rate).
  void SizeForRate() override;
  void ReserveForRate(double hostRate, ReservedBlocks& into) override;
  void SetParam(int32_t index, double value) override;
  void RunBlock() override;
  // Switched on, the network starts from silence: its input rises over
  // kInputRise so that a signal already playing does not enter as a step,
  // which the lines would spread into a broadband burst.
  void StartAt(const double* in1, const double* in2) override;
  void ClearLines();

  int32_t Lines() const { return mLines; }
  int32_t Modulated() const { return mModulated; }
  int32_t ThirdSetting() const { return mThird; }
  double LineLength(int32_t j) const { return mLength[j]; }
  // The delay line j runs at (samples at the current rate).
  int64_t LineDelay(int32_t j) const;
  const MDelayLine& Line(int32_t j) const;
  const MSVRAP1ModDelayLine& ModulatedLine(int32_t j) const { return mModLines[j]; }
  const MLPF1a& Damping(int32_t j) const { return mDamping[j]; }
  double LineGain(int32_t j) const { return mGain[j]; }
  int64_t Predelay() const { return mPredelay; }
  const MDelayLine& PredelayLine() const { return mPredelayLine; }
  float DecayTime() const { return mDecayTime; }
  float DampingRatio() const { return mDampingRatio; }
  VpBiquad& InputFilter() { return mInputFilter; }

 private:
  // The network's memory cleared after a non-finite value reached it.
  void RestartLines();
  // The damping filters to silence, and with `rings` the predelay and every
  // line's ring too.
  void ClearNetwork(bool rings);
  void DeriveDelays();
  void DecayUpdate();
  // The decay time and the damping the network is designed for: where a
  // knob moved one, a glide's step there (each step a design), else the
  // setting at once.
  void Redesign();
  // Resizes the rings that do not hold their lines at `ratio`; the
  // modulated lines' ring lengths are part of their sound (their read
  // position wraps in single precision), so they change only with it.
  void SizeLines(double ratio);
  // The nominal length of line j's ring at `ratio`.
  int64_t LineNominal(int32_t j, double ratio) const;
  int64_t ClampPredelay(double samples) const;

  // The network ran since its lines were last cleared.
  WrittenMark mRan{false};
  const int32_t mLines;
  const int32_t mModulated;
  const int32_t mThird;
  Relaxed<float> mDecayTime{12.0f};
  Relaxed<float> mDampingRatio{0.5f};
  float mReciprocalDecay = 1.0f / 12.0f;
  // A new decay time or damping, designed at once, changed every line's
  // gain and filter in one step and clicked: each glides there (the time
  // in equal ratios, the damping on its knob). mDamping is the ratio the
  // design uses.
  CutoffGlide mDecayGlide{GlideMeasure::Decibels()};
  CutoffGlide mDampingGlide;
  float mDampingUsed = 0.5f;
  // A new predelay moves the network's input by up to seconds at once: a
  // read there clicks, and a glide would sweep the pitch. The read at the
  // new one takes over from the old one along the switches' curve
  // (SwitchFade); a predelay asked for meanwhile waits for its end.
  int64_t mLeavingPredelay = 0;
  int32_t mPredelayDone = 0;
  int32_t mPredelayLength = 0;
  bool mPlayed = false;  // ran since it was last cleared
  // The predelay asked for (samples at the rate it was given at), taken at
  // the next block; kept as samples at 44.1 kHz so that a rate change keeps
  // its time.
  Relaxed<double> mPredelayInput{0.0};
  std::atomic<bool> mPredelayPending{false};
  double mPredelaySetting = 1102.0;
  double mPredelayRatio = 1.0;
  int64_t mPredelay = 0;
  float mMatrixFactor;
  double mLength[kMaxLines] = {};
  double mModDepth[kMaxLines] = {};
  int64_t mInterval[kMaxLines] = {};
  float mModFrequency[kMaxLines] = {};
  float mModPhase[kMaxLines] = {};
  float mLeftSign[kMaxLines] = {};
  float mRightSign[kMaxLines] = {};
  double mGain[kMaxLines] = {};
  double mPole[kMaxLines] = {};
  VpBiquad mInputFilter;
  // The input's rise after a switch on: samples done of how many (done ==
  // length: none).
  static constexpr double kInputRise = 0.01;
  int32_t mRiseDone = 0;
  int32_t mRiseLength = 0;
  std::array<MSVRAP1ModDelayLine, kMaxLines> mModLines;
  std::array<MSinOsc, kMaxLines> mSines;
  std::array<MDelayLine, kMaxLines> mPlainLines;
  std::array<MLPF1a, kMaxLines> mDamping;
  MDelayLine mPredelayLine;
};
