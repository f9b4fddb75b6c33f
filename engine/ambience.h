#pragma once
// Ambience: the VELLUM master effect. Four delay lines with a 4 x 4
// Householder feedback matrix and one feedback gain; the left input feeds
// line 0 and the right line 1 through a low-pass each, and the outputs are
// taken from the same two lines. A size control scales every line, and a
// Roessler attractor drifts the two input lines' delays.
//
// Parameters: 0 size (at most 6; 1 = the table lengths at 44.1 kHz),
// 1 feedback (stored negated), 2 modulation (x 0.05), 3 low-pass cut-off
// (0..1).
#include <array>
#include <cstdint>

#include "engine/circular_delay_buffer.h"
#include "engine/cutoff_glide.h"
#include "engine/dsp_shell.h"
#include "engine/relaxed.h"
#include "engine/vp_biquad.h"

class Ambience : public DSPShell {
 public:
  static constexpr int32_t kLines = 4;
  static constexpr double kLengths[kLines] = {4297.0, 1669.0, 2753.0, 3581.0};

  explicit Ambience(EngineContext& ctx);

  // Sizes the rings for the rate in use; runs from construction only.
  void PrepareForRate() override;
  // Rings with room for size 6 (and the drift the attractor adds) at the
  // rate in use; a ring already of that length stays as it is.
  void SizeForRate() override;
  void ReserveForRate(double hostRate, ReservedBlocks& into) override;
  void ClearState() override;
  void FollowRate() override;
  // Switched in, the damping low-passes take their cut-off as set: left to
  // glide from where a fresh filter stands (closed), they sweep open over
  // the first tens of milliseconds of input, and the sweep comes out of
  // the lines a line's delay later as a burst of highs. The input then
  // rises over kInputRise, so that a signal already playing does not
  // enter the empty lines as a step and come out of them as a click.
  void StartAt(const double* in1, const double* in2) override;
  void SetParam(int32_t index, double value) override;
  void RunBlock() override;

  double Size() const { return mSize; }
  double FeedbackGain() const { return mFeedback; }
  double ModulationDepth() const { return mModDepth; }
  // The delay each line reads at in the next (or last) block, in samples.
  double DelayTime(int32_t j) const { return mDelay[j]; }
  double AttractorX() const { return mX; }
  double AttractorY() const { return mY; }
  double AttractorZ() const { return mZ; }
  const CircularDelayBuffer& Line(int32_t j) const { return mLines[j]; }
  VpBiquad& LowPass(int32_t j) { return mLowPass[j]; }

 private:
  void DeriveDelays();
  // The size asked for, taken where no hand-over runs: the reads at the
  // old one go on beside the new ones while the hand-over runs.
  void TakeSize();
  // The lines' reads of a block, into out (handing over where one runs).
  void ReadLines(const double* (&out)[kLines]);
  // The samples ring j needs at a rate ratio, and whether it holds a ring
  // of that length.
  static int64_t RingNeeded(int32_t j, double ratio);
  bool RingHolds(int32_t j, int64_t n) const;

  static constexpr double kInputRise = 0.01;
  int32_t mRiseDone = 0;
  int32_t mRiseLength = 0;
  double mDelay[kLines] = {};
  // Size 1 until the first parameter change: the lines read their table
  // lengths.
  Relaxed<double> mSize{1.0};
  // The size the lines read at. A new size moves every read by up to
  // thousands of samples: gliding there, the network burst. The reads at
  // the new size take over from those at the old one (DelayHandOver); a
  // size asked for meanwhile waits for the hand-over's end.
  double mSizeTaken = 1.0;
  std::array<DelayHandOver, kLines> mHandOvers;
  Relaxed<double> mFeedback{0.0};
  // The feedback gain glides to a new setting and moves across each block
  // in a straight line from the last block's: set at once, every line's
  // signal stepped by the change times the network's level.
  CutoffGlide mFeedbackGlide;
  double mFeedbackUsed = 0.0;
  Relaxed<double> mModDepth{0.0};
  double mX = 0.0, mY = 1.0, mZ = 1.0;
  double mStep = 0.01;
  double mMod[2] = {};
  alignas(64) double mLineIn[kLines][kBlock] = {};
  alignas(64) double mSum[kBlock] = {};
  alignas(64) double mRead[kLines][kBlock] = {};
  std::array<CircularDelayBuffer, kLines> mLines;
  std::array<VpBiquad, 2> mLowPass;
};
