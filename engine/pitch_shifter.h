#pragma once
// MVPitchShifter: the PITCH SHIFT (mono) and PITCH SHIFT ST (stereo) slot
// effects. The low-passed input is written into a ring; per voice two read
// heads sweep a window of delay with a sawtooth, half a cycle apart, and a
// triangular cross-fade hides each head's jump. A head's phase p (0..2)
// moves by (1 - r) / W per sample for a window of W samples, giving the
// pitch ratio r. The stereo variant's three voices share the first voice's
// increment, so they sound as one (each at 1/3).
//
// Parameters: 0 pitch (-1..1 = -12..12 semitones; stereo: the left
// instance's), 1 spread (mono) or the right instance's pitch (stereo),
// 2 window (1..100 ms), 3 fine (semitones, signed by polarity), 4 wet.
#include <cstdint>
#include <span>

#include "engine/cutoff_glide.h"
#include "engine/dsp_shell.h"
#include "engine/engine_array.h"
#include "engine/relaxed.h"
#include "engine/simple_osc.h"
#include "engine/written_mark.h"

struct IirState;

class MVPitchShifter : public DSPShell, public KVQ_DSPFunctions::SimpleOSC {
 public:
  static constexpr int32_t kRingLength = 65536;

  MVPitchShifter(EngineContext& ctx, bool inverted, bool stereo);

  void ClearState() override;
  void FollowRate() override;
  void SetParam(int32_t index, double value) override;
  void RunBlock() override;
  // Switched off, it writes its input into its ring, so that a switch on
  // reads what the signal left: started from memory it never wrote, its
  // first splice clicked.
  void Idle(const double* in, double* aside) override;
  // After Idle: the window at its target, the input written while off (as
  // far back as a head can read) put through the low-pass the running block
  // puts its input through, and the heads' interpolators at the samples
  // they read.
  void StartAt(const double* in, const double* = nullptr) override;
  // A window (buffer size) asked for and not yet taken is a form that
  // waits: gliding there, the heads' read positions sweep and the output
  // bursts. Handed over, the new window is taken at once.
  bool FormWaiting() const override { return !(double(mWindow) == mWindowTaken); }
  void TakeForm() override;

  bool Stereo() const { return mStereo; }
  double Coarse() const { return mCoarse; }
  double Window() const { return mWindow; }
  double LastRatioComplement() const { return mRatioComplement; }
  float Increment(int32_t k) const { return mIncrement[k]; }
  double HeadPhase(int32_t head) const { return mHeadPhase[head]; }
  // The cross-fade weight of voice v's first head in the last sample.
  double Weight(int32_t voice) const { return mLastWeight[voice]; }
  std::span<const double> Ring() const { return {mRing.get(), size_t(kRingLength)}; }

 private:
  void DesignLowPass(double x);
  // The block's input through the low-pass into scratch, its design taken
  // to `x`. A design that moves while the shifter plays (the ratio gliding)
  // moves its coefficients sample by sample across the block from the last
  // block's (biquad_glide::Run): redesigned at each block's start, the
  // steps clicked at the block rate, brighter than any pitch held.
  void RunLowPass(double x);
  // The modulation's semitones, and 1 - the pitch ratio they and the
  // settings give.
  double ModSemitones() const;
  double RatioComplement(double m) const;
  // The pitch knobs as read at one moment.
  struct Knobs {
    double coarse, fine, spread;
    // A voice's pitch from them, with its spread factor.
    double Semitones(double factor) const;
  };
  Knobs KnobsNow() const;
  // With `glide` semitones added to every voice's pitch: where the knobs'
  // pitch glides, what it lacks of their sum.
  double RatioComplement(double m, const Knobs& knobs, double glide) const;
  // Each head's read memory as a read at `window` samples (its phase as it
  // stands) would have left it.
  void SettleReads(float window);
  // The window's ramp for this block with its change limited to
  // kWindowSlew samples per sample, from the window the heads last read at.
  const float* LimitWindowSlew(const float* ramp);
  // Samples of window per sample. A head at phase p reads p windows back;
  // with the window's move given back in its phase (RunBlock), a window
  // that moves by s per sample moves its read by (p - 1) s on top of the
  // pitch's own speed: moved by a modulation depth's 20 ms glide it swept
  // several samples per sample, faster than the read can follow (it ran
  // backwards or skipped), and the read's recursion rang.
  static constexpr float kWindowSlew = 0.125f;
  // Samples of window a block below which the window counts as standing.
  static constexpr float kStillWindow = 1e-3f;

  const bool mStereo;
  const int32_t mVoices;
  const double mSpreadScale;
  double mSpreadFactor[4];
  double mGain[3];
  Relaxed<double> mCoarse{0.0};
  Relaxed<double> mSpread{0.0};
  Relaxed<double> mWindow{10.0};
  // The window the heads follow: the one asked for, but for one a
  // hand-over keeps.
  double mWindowTaken = 10.0;
  Relaxed<double> mFine{0.0};
  bool mRecompute = false;
  double mFilterSeen = -1.0;
  double mRatioComplement = 0.0;
  // The knobs' pitch moves through the glide, in semitones; a step in the
  // ratio steps the heads' speed and bends the waveform at once. The
  // modulation comes as it is. Across each block the heads' step moves in
  // a straight line from the last block's ratio to the new one.
  CutoffGlide mPitchGlide{GlideMeasure::Scaled(1.0)};
  double mGlideSeen = 0.0;
  bool mStepsSloped = false;
  // The last block's steps gave back the window's move (RunBlock).
  bool mStepsShifted = false;
  double mModSeen = 0.0;
  // Samples written by Idle since the block last ran.
  int32_t mIdleSamples = 0;
  double mInterp[8] = {};
  double mHeadPhase[8] = {};
  double mLastWeight[3] = {};
  alignas(64) float mIncrement[kBlock] = {};
  alignas(64) float mWindowTarget[kBlock] = {};
  alignas(64) float mWindowRead[kBlock] = {};
  // The window the heads read at in the last sample; below 0 until the
  // window is first placed (a fresh instance takes its ramp as it is).
  float mWindowLast = -1.0f;
  double mLowPassTaps[24] = {};
  double mLowPassDelay[8] = {};
  EngineArray<uint8_t> mLowPassBuffer;
  IirState* mLowPassState = nullptr;
  // The low-pass's sections' signals at the last two samples (section s's
  // input in row s, oldest first; the output in row 4). The ends are
  // written after every block (and by StartAt); the rows between only by
  // a block run a sample at a time.
  double mLowPassSig[5][2] = {};
  bool mLowPassEnds = false;     // rows 0 and 4 hold the last block's
  bool mLowPassBetween = false;  // ... and rows 1-3 the sections' between
  EngineArray<double> mRing;
  // Zeroed by the constructor; a restore builds up to 32 pitch shifters per
  // slot and then clears them.
  WrittenMark mRingWritten{false};
  BlockSmoother mLowPassSmoother;
  BlockSmoother mWindowSmoother;
};
