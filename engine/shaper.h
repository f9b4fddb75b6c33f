#pragma once
// Shaper: the waveshaping block behind the distortion slot effects. Its
// type is the effect id it was built for:
//   6       WAVE SHAPE: peak pre-filter, dry/wet blend, one of eight curves
//   14, 15  SATURATE  (filter before the curve)
//   16, 17  RECTIFY   (filter before the curve)
//   18, 19  DESTROY   (filter after the curve)
//   20, 21  NOISE     (filter after the curve)
//   23, 24  LOFI I    (filter after the curve)
// The odd types let parameter 2 choose the filter type (26 = none); the
// even ones keep a low-pass (type 23 a high-pass) whose resonance parameter
// 2 sets. A smoothed drive (0..1) shapes every curve but type 6's; it is
// modulated per sample: its source pointer addresses the modulator's block
// of 32 values (the engine's modulation blocks), its depth one value.
#include <cstdint>

#include "engine/control_glide.h"
#include "engine/dsp_shell.h"
#include "engine/relaxed.h"
#include "engine/switch_fade.h"
#include "engine/vp_biquad.h"

class Shaper : public DSPShell {
 public:
  // The curves of type 6 (its effective types).
  enum Curve : int32_t {
    kTube = 7,
    kSin1 = 9,
    kSin2 = 10,
    kSin3 = 11,
    kAsym1 = 12,
    kAsym2 = 13,
    kSaturate = 14,
    kRect = 16,
  };

  Shaper(EngineContext& ctx, bool inverted, int32_t type);

  void ClearState() override;
  void FollowRate() override;
  void SetParam(int32_t index, double value) override;
  void PassModDepths() override;
  void PassModSources() override;
  void RunBlock() override;
  // In a loop its filter's cut-off keeps the plain glide (VpBiquad::PlainGlides).
  void PlaceInLoop() override { mFilter.PlainGlides(); }
  // The drive's depth glides with the drive, per sample. The filter glides
  // a moved cut-off depth itself, through the one glide its cut-off takes:
  // glided first by the owner as well, it arrived that glide's time late.
  // WAVE SHAPE's mix depth moves the mix through the share's own glide,
  // and the filter's gain through the depth's (mGainDepth): glided by the
  // owner first as well (20 ms), a rise came within a tenth at 93 ms.
  bool MovesOwnDepth(int32_t k) const override { return mType == 6 ? k == 1 : k == 0 || k == 1 || k == 3; }
  // Started on a signal: a filter that reads the input (before the curve)
  // starts at it; one after the curve starts as it is.
  void StartAt(const double* in, const double* = nullptr) override;
  // Leaves the filter out for good: the block only shapes. A drive stage in
  // front of filters of its owner's own needs no band of its own.
  void SetFilterOff() { mFilterType = KVQFilter::kNoFilter; }

  int32_t Type() const { return mType; }
  // WAVE SHAPE's curve is a discrete form: a block run through a hand-over
  // takes a new one at its switch, so the curves cross-fade.
  bool FormWaiting() const override;
  void TakeForm() override;

  // The curve last asked for (type 6), and the one in force.
  int32_t EffectiveType() const { return mEffectiveType; }
  int32_t CurveInForce() const { return mCurve; }
  int32_t FilterType() const { return mFilterType; }
  VpBiquad& Filter() { return mFilter; }

 private:
  enum class Routine { None, Saturate, Rectify, Destroy, LofiI };

  void PassPointers(Relaxed<const double*>* mine, bool depths);
  void Prepare();
  // The depth the block moves itself over the block into `out`, on its way
  // to `set`; false, `out` untouched, while it stands there.
  bool GlideDepth(double set, double* out);
  // WAVE SHAPE's mix depth as the filter's gain reads it, for this block.
  void FollowGainDepth();
  void RunWaveShape(const double* in, double* out);
  void RunDriven(const double* in, double* out);
  void FilterInto(const double* in, double* out);
  void RunCurve(int32_t curve, double* x, double* y);
  void CurveTube(const double* x, double* y);
  void CurveSin(double* x, double* y, double a, double b);
  void CurveAsym(double* x, double* y, double m);
  void CurveSaturate(const double* x, double* y);
  void CurveRect(const double* x, double* y);
  void Fold(const double* x, double* y);

  const int32_t mType;
  Routine mRoutine = Routine::None;
  bool mNoise = false;
  bool mFilterChoice = false;  // the odd types: parameter 2 picks the filter type
  Relaxed<double> mDriveTarget{1.0};
  Relaxed<double> mMix{1.0};
  Relaxed<int32_t> mEffectiveType;
  int32_t mCurve;  // audio thread
  Relaxed<int32_t> mFilterType;
  double mLofiStep = 1.0;
  // The drive, the depth the block moves itself (the drive's, or WAVE
  // SHAPE's mix depth) and WAVE SHAPE's share of the filtered signal on
  // their way to their targets, at smoother B's coefficient (10 ms; audio
  // thread). The depth's glide starts while the depth is not wired, so
  // that a depth wired anew is taken at once.
  ControlGlide mDriveGlide;
  ControlGlide mDepthGlide;
  bool mDepthWired = false;
  ControlGlide mShare;
  // WAVE SHAPE's mix depth as the filter's gain reads it, at the end of
  // the block's glide (stepped, the boost's design rang); taken at once by
  // a start.
  double mGainDepth = 0.0;
  // Curve states; they outlive ClearState.
  double mX1 = 0.0;
  double mF1 = 0.0;  // F(x1) of RECT, w1 of SATURATE
  double mK1 = 0.0;  // the K that RECT's F(x1) was taken with
  double mHeld = 0.0;
  double mPhase = 0.0;
  alignas(64) double mDrive[kBlock];
  alignas(64) double mPreGain[kBlock];
  alignas(64) double mPostGain[kBlock];
  alignas(64) double mTmp[3 * kBlock] = {};
  VpBiquad mFilter;
  // A filter chosen where there was none hands over from the signal.
  SwitchFade mFilterFade;
};
