#pragma once
// HilbertShifter: the FREQ SHIFT slot effect, a single-sideband frequency
// shifter. The input plus a feedback of the previous output block is
// high-passed, split into two signals 90 degrees apart by a pair of
// allpass cascades, and recombined with the sine and cosine of a carrier,
// which moves every component by the same number of hertz.
//
// Parameters: 0 shift (0..1, 0.5 = none), 1 range (Hz per unit of shift),
// 2 feedback (0..1), 3 offset (signed; the right instance takes the
// opposite sign), 4 wet amount.
#include <cstdint>

#include "engine/dsp_shell.h"
#include "engine/engine_array.h"
#include "engine/freq_shifter_pairs.h"
#include "engine/relaxed.h"
#include "engine/simple_osc.h"

struct IirState;

class HilbertShifter : public DSPShell, public KVQ_DSPFunctions::SimpleOSC {
 public:
  HilbertShifter(EngineContext& ctx, bool inverted);

  void ClearState() override;
  void FollowRate() override;
  void SetParam(int32_t index, double value) override;
  void RunBlock() override;
  // Switched off, it keeps its recent input: started from memory it never
  // wrote, its first samples (the allpass cascades' response to a step)
  // clicked.
  void Idle(const double* in, double*) override { KeepInput(mHistory, in); }
  // After Idle: its controls at their targets, its high-pass as a steady
  // signal at the first sample kept would leave it (the branches and the
  // feedback at rest), and then it runs over what it kept. Otherwise it goes
  // on from the memory it has.
  void StartAt(const double* in, const double* = nullptr) override;

  // Derived at the start of a block.
  double CarrierIncrementTarget() const { return mIncrementTarget; }
  double FeedbackCoefficient() const { return mFeedbackCoefficient; }
  double CarrierPhase() const { return mPhase; }
  double HighPassAngle() const { return mAngleSeen; }
  // The branches the current rate set up: biquad taps (b0 b1 b2 a0 a1 a2)
  // of each, branch A's lag behind branch B in samples, and the carrier's
  // constant turn.
  struct Branches {
    const double* tapsA;
    int32_t biquadsA;
    const double* tapsB;
    int32_t biquadsB;
    int32_t lateA;
    double turn;
  };
  Branches BranchesSet() const { return {mTapsA, mSectionsA, mTapsB, mSectionsB, mLateA, mCarrierTurn}; }

 private:
  void ShiftUpdate();
  void FeedbackUpdate();
  // The high-pass floor, the feedback delay, the branches and the carrier
  // turn for the current rate.
  void FollowDesignRate();
  // The branches' biquad taps (na and nb biquads): the cascades are set up
  // again only when they change, keeping their memory.
  void SetBranches(const double* tapsA, int32_t na, const double* tapsB, int32_t nb);
  void DesignHighPass(double angle);
  // The design in force and its sections' signals, for a glide from it to
  // the design that follows (false: they cannot be had).
  bool StartHighPassGlide();
  // The high-pass over samples at..at+n of the block, in place: gliding
  // where the block moved its design.
  void RunHighPass(int32_t at, int32_t n, double* y);
  // Filters `length` samples through a cascade whose memory (n values) lives
  // outside its state, so a redesign keeps it.
  static void RunCascade(IirState* state, double* delay, int32_t n, const double* in, double* out, int32_t length);
  // The chain from the feedback sum to the output for samples at..at+n of
  // the block, writing them to the feedback memory.
  void RunPiece(int32_t at, int32_t n, const double* g, double* out);

  Relaxed<double> mShift{0.5};
  Relaxed<double> mRange{0.0};
  Relaxed<double> mFeedbackControl{0.0};
  Relaxed<double> mOffsetInput{0.0};
  double mPhase = 0.0;
  double mFeedbackCoefficient = 0.0;
  double mCarry = 0.0;
  double mIncrementTarget = 0.0;
  // The carrier increment the last block ended on, the target the last
  // block ran for, whether a block has run, and whether the target has
  // moved since (until then the smoothers' first approach steps as it
  // comes, as it always has).
  double mIncrementFrom = 0.0;
  double mIncrementTargetRun = 0.0;
  bool mRan = false;
  bool mShiftMoved = false;
  double mAngleSeen = -1.0;
  alignas(64) double mBranchA[kBlock + 1] = {};
  // Branch A's lag behind branch B in samples (0 or 1).
  int32_t mLateA = 1;
  alignas(64) double mBranchB[kBlock] = {};
  // The output's last samples, the feedback read from them a fixed time back.
  static constexpr int64_t kFeedbackMemory = 256;
  alignas(64) double mFeedback[kBlock] = {};
  alignas(64) double mFeedbackMemory[kFeedbackMemory] = {};
  int64_t mFeedbackWrite = 0;
  int64_t mFeedbackDelay = kBlock;
  // The length of the pieces the block runs in: the feedback time at most.
  int32_t mPiece = kBlock;
  // A delay between two samples: the weights of the eight samples around it,
  // from kFeedbackNewer samples newer than mFeedbackDelay to five older.
  static constexpr int32_t kFeedbackTaps = 8;
  static constexpr int64_t kFeedbackNewer = 2;
  bool mFeedbackBetween = false;
  double mFeedbackWeights[kFeedbackTaps] = {};
  double mMinAngle = 0.002;
  double mCarrierTurn = 0.0;
  alignas(64) double mPhaseBlock[kBlock] = {};
  alignas(64) double mSin[kBlock] = {};
  alignas(64) double mCos[kBlock] = {};
  static constexpr int32_t kMaxSections = kHilbertMaxSections;
  int32_t mSectionsA = 0;
  int32_t mSectionsB = 0;
  double mHighPassTaps[36] = {};
  double mTapsA[6 * kMaxSections] = {};
  double mTapsB[6 * kMaxSections] = {};
  double mDelayA[2 * kMaxSections] = {};
  double mDelayB[2 * kMaxSections] = {};
  double mHighPassDelay[12] = {};
  static constexpr int32_t kHighPassSections = 6;
  // The high-pass's last two inputs and outputs (oldest first), kept since
  // its memory was last set; a block that moved its design glides from
  // mHighPassFrom to mHighPassTo (coefficients over a0) with its
  // sections' signals in mHighPassSig.
  double mHighPassLast[2][2] = {};
  bool mHighPassLastKept = false;
  bool mHighPassGlides = false;
  double mHighPassFrom[5] = {};
  double mHighPassTo[5] = {};
  double mHighPassSig[kHighPassSections + 1][2] = {};
  EngineArray<uint8_t> mBufferA;
  EngineArray<uint8_t> mBufferB;
  EngineArray<uint8_t> mHighPassBuffer;
  IirState* mStateA = nullptr;
  IirState* mStateB = nullptr;
  IirState* mHighPassState = nullptr;
  BlockSmoother mIncrementSmoother;
  BlockSmoother mFeedbackSmoother;
  BlockGain mFeedbackGain;
  RecentInput mHistory;
};
