#pragma once
// One channel of one delay line: the line's sample memory, written a block
// at a time, read by up to sixteen taps per block, each with its own
// delay-time smoother. The mode decides how a tap reads: forward (with
// optional low-pass and high-pass), reverse segments with a cross-fade,
// grains at a variable speed, or the plain interpolated read of the tapped
// mode. Modulation slots of the DSPShell part: 0 delay time (samples, times
// polarity), 3 position amount, 4 grain speed, 5 grain size, 6 delay time
// of the tapped mode (seconds).
//
// Memory that could not be had reads silence and takes no writes; every
// index into the memory wraps with a true modulo of the length, so values
// left from a longer memory never read outside it.
#include <algorithm>
#include <atomic>
#include <cstdint>

#include "engine/allpass_read.h"
#include "engine/block_smoother.h"
#include "engine/dsp_shell.h"
#include "engine/engine_array.h"
#include "engine/switch_fade.h"
#include "engine/two_lanes.h"
#include "engine/vp_biquad.h"
#include "engine/written_range.h"

class KVQMultiDelay : public DSPShell {
 public:
  static constexpr int32_t kTaps = 16;
  static constexpr int32_t kGuard = 32;

  // The line's right channel is built inverted: its delay-time modulation
  // runs opposite to the left's.
  explicit KVQMultiDelay(EngineContext& ctx, bool inverted = false);

  // Stores the mode (0 forward, 1 reverse, 2 grain, 3 or any other tapped
  // read) and clears the memory; takes the structure lock.
  void SetMode(int32_t mode) override;
  void ClearState() override;
  void FollowRate() override;
  // ClearState and SetMode for the audio thread, with the memory's zeroing
  // left waiting (a ring is many megabytes at high rates: zeroed at once it
  // would take longer than a render call lasts). ZeroSome does it, a
  // bounded share per block; until Zeroing() is false the delay is neither
  // read nor written, so no read sees what the ring held before. A
  // ClearState or a new memory meanwhile takes the zeroing over.
  void ClearStateLater();
  void SwitchModeLater(int32_t mode);
  // Zeroes at most `budget` samples of what waits; the samples zeroed.
  int64_t ZeroSome(int64_t budget);
  bool Zeroing() const { return mUnzeroedEnd > mUnzeroedBegin; }
  int64_t Unzeroed() const { return std::max<int64_t>(mUnzeroedEnd - mUnzeroedBegin, 0); }

  // Memory for n samples (at least 64), zero-filled and untouched until
  // written (the block set aside for it when there is one), smoothers
  // re-timed. On failure the old memory is already gone: the line holds
  // none and std::bad_alloc is thrown.
  void AllocateLine(double n);
  // Sets aside in `into` the memory AllocateLine(n) will take (off the audio
  // thread, ahead of a sample-rate reset); throws std::bad_alloc.
  void ReserveLine(double n, ReservedBlocks& into);
  void WriteLineBlock(const double* block);
  // Reads tap `tap` (0..15) at `delay` samples; the block stays valid until
  // the next read.
  const double* ReadTap(int32_t tap, double delay);
  // The block ReadTap returned last.
  const double* LastRead() const { return mOut; }
  // The line does not run this block: no tap reads it, and each tap's next
  // read is a start after a pause.
  void Paused();
  // Whether the next read of `tap` starts at the delay it is given, not
  // from where the tap's smoother stands (a jump asked for, or the tap not
  // read in the block before).
  bool ReadStarts(int32_t tap) const {
    return mJump.load(std::memory_order_relaxed) || mLastRead[std::clamp(tap, 0, kTaps - 1)] + 1 != mWrites;
  }
  // ReadTap on a line's two channels, each at its own delay, bit for bit as
  // two calls; the blocks go into outLeft and outRight, or where either is
  // null, into that channel's own output (LastRead).
  static void ReadTapPair(KVQMultiDelay& left, KVQMultiDelay& right, int32_t tap, double delayLeft,
                          double delayRight, double* outLeft = nullptr, double* outRight = nullptr);
  // ReadTapPair for tap `tapA` and then for tap `tapB` (another tap), bit
  // for bit, with the two taps' interpolator recursions in one loop, so that
  // they wait out their latencies together. Only where both pairs read as
  // one, sample by sample with no filter after the read (the tapped mode's
  // reads): otherwise false, with nothing read, and the caller reads them in
  // turn.
  static bool ReadTwoTapPairs(KVQMultiDelay& left, KVQMultiDelay& right, int32_t tapA, double delayLeftA,
                              double delayRightA, double* outLeftA, double* outRightA, int32_t tapB,
                              double delayLeftB, double delayRightB, double* outLeftB, double* outRightB);
  // ReadTapPair, with each(i, y) called on every pair of samples y (left,
  // right) as the paired smooth read makes it, when both channels read that
  // way and no filter follows the read: then true. Otherwise the plain
  // ReadTapPair with nothing called, and false. A step that has to wait on
  // each sample before the next then waits along with the read's own
  // recursion instead of after it. !kKeepsInput: the caller gives each
  // delay its read (KeepReadInput) itself, after its own steps' state is
  // stored; see ReadFilteringInputAs.
  template <bool kKeepsInput = true, class Each>
  static bool ReadTapPairEach(KVQMultiDelay& left, KVQMultiDelay& right, int32_t tap, double delayLeft,
                              double delayRight, double* outLeft, double* outRight, Each each);

  // The tapped mode's swell: for each of `count` (at most 16) delays and
  // weights in turn, t += weight x the 32 samples ending min(int(delay),
  // length) samples before the block just written. The reads are fetched
  // ahead, as they lie scattered through the memory.
  void AddDelayedBlocks(const double* delays, const double* weights, int32_t count, double* t) const;
  // AddDelayedBlocks for copies that move across the block: copy c goes in
  // a straight line from `from[c]` samples (before the block) to `to[c]`
  // (at its last sample) and from weight fromWeights[c] to toWeights[c],
  // read between whole samples on the way; whole delays are read as
  // AddDelayedBlocks reads them. Its weight is scaled by its share, which
  // goes from fromShares[c] to toShares[c] (0..1) in a straight line across
  // the block, taken through the hand-over curve: a copy that comes or goes.
  // `along`, when not null, bends the delays' line: at sample i a delay
  // lies along[i] of its move short of `to`.
  void AddMovingBlocks(const double* from, const double* to, const double* fromWeights, const double* toWeights,
                       const double* fromShares, const double* toShares, int32_t count, double* t,
                       const double* along = nullptr) const;

  // The delay tap `tap` reads at moves this block, a knob's glide taking
  // it: it starts `back` samples above the delay the read is given and goes
  // in a straight line to it at the block's last sample (audio thread,
  // before the read). A read whose position sweeps through the samples
  // reads them with a cubic interpolation (ReadMoving) from then on until a
  // while after its last glide, handing over to and back from it with the
  // slots' hand-over curve: the allpass read, exact on a steady position,
  // rings at each change of its fraction, above all near a whole sample.
  void Glide(int32_t tap, double back);
  // The coefficient a of the taps' delay smoother (every tap's alike):
  // each sample, delay = a delay + (1 - a) target.
  double TapSmoothing() const { return mTapSmoother[0].Coefficient(); }
  // Where the depth of delay-time modulation slot `slot` (0 or 6) stood
  // before the block being read (null: it does not move). A moved depth's
  // share of the delay reaches each read as a glide does: in a straight line
  // across the block, with the moving read.
  void SetModDepthBefore(int32_t slot, const double* before);
  // Whether tap `tap` reads with the moving read, or hands over to or from it.
  bool Moving(int32_t tap) const { return MovingAt(std::clamp(tap, 0, kTaps - 1)); }
  // A forward read with both filters off: the high-pass keeps `block`, the
  // read, as what it would start from.
  void KeepReadInput(const double* block) {
    if (mMode == 0 && !highpass.bypass) highpass.KeepOffInput(block);
  }

  // Settings (any thread).
  void SetLowpassOn(bool on) { lowpassOn = on; }
  void SetHighpassOn(bool on) { highpassOn = on; }
  // The next read of each tap starts at its new delay at once.
  void RequestJump() { mJump.store(1, std::memory_order_relaxed); }
  void SetReverseFadeMs(double ms);
  // 0 = automatic.
  void SetGrainFadeMs(double ms);
  // -1..1: speed 2^(2 v).
  void SetGrainSpeed(double v);
  // 1..400 ms.
  void SetGrainSizeMs(double ms);
  // 0..1.
  void SetPosition(double v);

  bool Allocated() const { return bool(mMemory); }
  // The memory (length + 32 guard samples; null when none is held) and the
  // part of the ring written since it was last zeroed.
  double* Memory() const { return mMemory.get(); }
  int64_t MemorySize() const { return mMemory.size(); }
  WrittenRange::Range Written() const { return mWritten.Get(); }
  int32_t Length() const { return mLength; }
  int32_t Mode() const { return mMode; }
  int32_t WritePosition() const { return mWrite; }
  double GrainSpeed() const { return mGrainSpeed; }
  double GrainSize() const { return mGrainSize; }
  // The fade (samples) the next grain starts with; the grain playing keeps
  // the fade it started with.
  double GrainFade() const { return mNextGrainFade; }
  BlockSmoother& TapSmoother(int32_t t) { return mTapSmoother[t]; }

  Relaxed<uint8_t> lowpassOn{0};
  Relaxed<uint8_t> highpassOn{0};
  // Set by the engine (a trigger): the reverse read starts a new segment.
  uint8_t restartRequest = 0;
  // Extra lag of the reverse read in samples, set by the engine per block.
  double reverseOffsetTarget = 0.0;
  VpBiquad lowpass;
  VpBiquad highpass;

 private:
  // The two filters' hand-overs when switched.
  SwitchFade mLowpassFade;
  SwitchFade mHighpassFade;

  // ReadTap's first half: the tap's delay and jump; false (and a silent
  // block) when there is no memory. The second half reads by the mode.
  bool PrepareRead(int32_t tap, double delay);
  void ReadPrepared();
  // The modes that read with ReadSmooth: forward and tapped.
  bool SmoothMode() const { return mMode != 1 && mMode != 2; }
  // A smooth read's fraction coefficients and whole delays per sample, from
  // the tap's delay ramp, and the ramp's range.
  struct Positions {
    uint64_t ramp = ~uint64_t{0};  // the smoother's ramp count they were made from
    bool ordered = false;          // no NaN among the delays
    float low = 0.0f, high = 0.0f;
    alignas(64) float eta[kBlock];
    alignas(64) int32_t g[kBlock];
    alignas(64) float fraction[kBlock];  // the delay's part past g
  };
  // The tap's positions for the block (made again only when its delay ramp
  // was, so a steady delay keeps them); sets `within` to whether every
  // sample the read takes, and the neighbour before it, lies inside the
  // memory without wrapping (as in nearly every block): the places are then
  // plain differences.
  const Positions& SmoothPositions(int32_t tap, bool& within);
  // A paired smooth read's start, for the taps the two channels have
  // prepared: their positions (a's, then b's) and the interpolators
  // restarted where the read is a start; and its end: the interpolators'
  // states stored and the next reads fetched ahead.
  struct PairStart {
    int32_t tap[2];
    const Positions* positions[2];
    bool within;  // both channels' reads lie inside their memories
  };
  static PairStart StartPair(KVQMultiDelay& a, KVQMultiDelay& b);
  static void FinishPair(KVQMultiDelay& a, KVQMultiDelay& b, const PairStart& start, TwoDoubles state);
  void ReadSmooth(int32_t tap);
  // ReadSmooth's read while the tap's position sweeps (Glide): a four-point
  // Lagrange interpolation, mixed with the allpass read while handing over.
  void ReadMoving(int32_t tap, const Positions& p);
  // Moving for a tap index already in range: one bit of mMovingTaps, kept
  // with the counts it stands for (NoteMoving after each change).
  bool MovingAt(int32_t t) const { return (mMovingTaps >> t & 1u) != 0; }
  // Tap t reads with the moving read from this read on, until a while
  // after the last call.
  void HoldMoving(int32_t t) {
    mMovingHold[t] = std::max(1, int32_t(std::ceil(kMovingHoldSeconds * ctx.Rate() / kBlock)));
    NoteMoving(t);
  }
  // The delay-time modulation slot a read in this mode takes (-1: none),
  // and what a moved depth adds to its term before the block (samples).
  int32_t TimeModSlot() const { return mMode == 3 && IsModulated(6) ? 6 : IsModulated(0) ? 0 : -1; }
  double DepthMoved(int32_t slot) const {
    const double* b = mDepthBefore[slot == 6 ? 1 : 0];
    const double* d = depth[slot];
    const double* s = source[slot];
    return b && d && s ? LoadRelaxed(s) * (LoadRelaxed(b) - LoadRelaxed(d)) : 0.0;
  }
  void NoteMoving(int32_t t) {
    const uint32_t bit = uint32_t(1) << t;
    mMovingTaps = mMovingHold[t] > 0 || mMovingShare[t] > 0 ? mMovingTaps | bit : mMovingTaps & ~bit;
  }
  // How long a read stays moving after its last glide: the tap's smoother
  // is then within a few thousandths of a sample of where the glide ended.
  static constexpr double kMovingHoldSeconds = 0.06;
  template <class Each>
  static void ReadSmoothPair(KVQMultiDelay& a, KVQMultiDelay& b, double* outA, double* outB, Each each);
  // ReadTapPair's reads one channel after the other, when the pair does not
  // read as one.
  static void ReadPairApart(bool readLeft, bool readRight, KVQMultiDelay& left, KVQMultiDelay& right,
                            double* outLeft, double* outRight);
  // The forward mode's high-pass and low-pass on the block read.
  void RunForwardFilters(double* block);
  // Whether RunForwardFilters would filter.
  bool FiltersAfterRead() const {
    return mMode == 0 && (highpassOn || lowpassOn || mHighpassFade.Live() || mLowpassFade.Live());
  }
  // A read with both filters off (and neither handing back); `block`, a
  // forward read's output, is the high-pass's input while off.
  // Inline, as it runs for both channels of every settled block: after the
  // NoteOffs neither switch hands back, so the high-pass is told nothing
  // new (SwitchFade::Idle's Tell) and only keeps its input.
  [[gnu::always_inline]] void FiltersOff(const double* block = nullptr) {
    mHighpassFade.NoteOff(highpass);
    mLowpassFade.NoteOff(lowpass);
    if (block) KeepReadInput(block);
  }
  void ReadNormal(int32_t tap);
  void ReadReverse();
  void ReadGrain();
  // ReadGrain's samples, for a speed that gains on the write position
  // (kGaining) or not; r the block's size ramp.
  template <bool kGaining>
  // speedFrom .. speedTo: the speed moves across the block in a straight
  // line from the one before it (the same bits where they are equal);
  // `speed`, the larger, bounds how fast a grain gains on the write.
  void GrainLoop(const double* r, double speedFrom, double speedTo, double speed, double reach);
  // How far the grain's read lies behind the place of sample i of the
  // block being read (the write position + i), in the ring's direction.
  double GrainBehind(int32_t i) const {
    const double length = double(mLength);
    double behind = double(int64_t(mWrite) + i) - mGrainPosition;
    if (behind < 0.0) return behind + length;
    return behind >= length ? behind - length : behind;
  }
  // How many samples from the block's start on provably read farther
  // behind than `reach` while the grain playing goes on (speed > 1).
  int32_t ClearOfWrite(double speed, double reach) const;
  // The nearest a grain may read to that place: a block's samples are
  // written after its reads (up to 31 samples on), and the read takes two
  // samples past its position.
  static constexpr double kNearestGrainRead = 33.0;
  // The memory read at a grain position (0 <= position < length).
  double GrainSample(const double* m, double position) const;
  void RunFilter(VpBiquad& f, double* block);
  // One of the forward filters with its switch.
  void RunSwitched(VpBiquad& f, SwitchFade& fade, bool on, double* block);
  // The memory place before `index`, the interpolator's neighbour.
  int64_t Before(int64_t index) const { return index == 0 ? mLength - 1 : index - 1; }
  // Fetches where a smooth read whose last whole delay was `lastWhole` goes
  // on in the next block.
  void PrefetchNextRead(int32_t lastWhole) const;
  int64_t Wrap(int64_t i) const {
    if (i >= 0 && i < mLength) return i;
    // A read at most one ring's length out, as nearly every one is that
    // lies outside it: an add or a subtract, not a division (a few dozen
    // cycles each, for every sample of the blocks that straddle the start).
    if (i < 0 && i >= -int64_t(mLength)) return i + mLength;
    if (i >= mLength && i < 2 * int64_t(mLength)) return i - mLength;
    i %= mLength;
    return i < 0 ? i + mLength : i;
  }
  double WrapPosition(double p) const;
  // Asks for the 32 samples from p (within the memory and its guard).
  static void Prefetch(const double* p, bool forWrite) {
    for (int32_t k = 0; k < kBlock; k += 8) {
      if (forWrite) {
        __builtin_prefetch(p + k, 1);
      } else {
        __builtin_prefetch(p + k, 0);
      }
    }
  }

  // The samples AllocateLine(n) holds.
  static int32_t LengthFor(double n) { return !(n >= 64.0) ? 64 : n >= 1e9 ? 1000000000 : int32_t(n); }

  EngineArray<double> mMemory;
  // What a clear zeroes: the part of the ring written, and the guard once
  // a write has mirrored the ring's start into it.
  WrittenRange mWritten;
  std::atomic<bool> mGuardWritten{false};
  // The places a ClearStateLater left to zero, [begin, end).
  int64_t mUnzeroedBegin = 0;
  int64_t mUnzeroedEnd = 0;
  // ClearState's resets, all but the memory's zeroing.
  void ResetReadState();
  int32_t mLength = 10000;
  int32_t mWrite = 0;
  int32_t mReverseCounter = 0;
  int32_t mSegmentStart = 0;
  int32_t mTapIndex = 0;
  int32_t mMode = 0;
  int32_t mFiftyMs = 0;
  int64_t mFadePosition = 0;
  float mTapDelay = 0.0f;
  uint8_t mReverseFading = 0;
  // The cross-fade of the reverse segment playing, in samples, taken as it
  // starts (< 0: none taken yet): a new fade setting waits for the next
  // segment, so the weights of a fade under way never jump.
  double mSegmentFade = -1.0;
  std::atomic<uint8_t> mJump{0};
  // Set by the grain fade setter; the next grain read derives the fade.
  std::atomic<uint8_t> mGrainFadeChanged{0};
  // The grain playing: its length and fade, taken at its start.
  double mGrainLength = 0.0;
  double mGrainFade = 0.0;
  double mGrainFadeStep = 0.0;
  // What the next grain starts with.
  double mNextGrainFade = 0.0;
  double mNextGrainFadeStep = 0.0;
  double mGrainPhase = 0.0;
  // The grain playing is the one that a clear started.
  bool mGrainFromClear = true;
  double mGrainPosition = 0.0;
  double mOldGrainPosition = 0.0;
  double mGrainSpeed = 1.0;
  double mGrainSize = 0.0;
  double mPositionAmount = 0.0;
  Relaxed<double> mReverseFadeMs{0.0};
  Relaxed<double> mGrainFadeMs{0.0};
  Relaxed<double> mGrainSpeedSetting{0.0};
  Relaxed<double> mGrainSizeSetting{200.0};
  Relaxed<double> mPositionSetting{0.0};
  double mState[kTaps] = {};
  // SetModDepthBefore's values for slots 0 and 6.
  Relaxed<const double*> mDepthBefore[2];
  // Per tap: the glide Glide set for its next read, and the one that read
  // takes (PrepareRead); the blocks left before the moving read hands back,
  // and how far (samples) the hand-over to it has come (0: the allpass read
  // alone).
  double mGlideBack[kTaps] = {};
  double mReadBack = 0.0;
  int32_t mMovingHold[kTaps] = {};
  int32_t mMovingShare[kTaps] = {};
  // Bit t set where tap t's hold or hand-over is above 0 (Moving): the
  // reads at rest ask one word, not two counts per tap.
  uint32_t mMovingTaps = 0;
  // Where a hand-over to the moving read found the tap's allpass read at
  // rest (its delay; -1: none), and where the tap's smoother stood before
  // the ramp of the read being made.
  float mHandingFrom[kTaps] = {};
  float mStartDelay = 0.0f;
  // Blocks written since the last clear, and per tap the count at its last
  // read (-2: none since the clear): a tap not read in the block before
  // starts again. Its interpolator then starts at the sample before its
  // first one, and, once anything has been written, its delay at the one
  // asked for, not from the state it was left with (or, never read, had
  // from the start), which no longer fits the signal.
  int64_t mWrites = 0;
  int64_t mLastRead[kTaps];
  bool mRestart = false;
  // A restarted tap's interpolator state from the memory before its first
  // read (whole delay g0).
  void RestartInterpolator(int32_t tap, int32_t g0) { mState[tap] = mMemory.get()[Before(Wrap(int64_t(mWrite) - g0))]; }
  alignas(64) double mOut[kBlock] = {};
  Positions mPositions[kTaps];
  BlockSmoother mReverseOffset;
  BlockSmoother mGrainSizeSmoother;
  // The speed knob's exponent, glided, and where it stood before the block:
  // taken at once, the grains' pitch bent with a corner.
  CutoffGlide mGrainSpeedGlide;
  double mGrainSpeedKnob = 0.0;
  BlockSmoother mTapSmoother[kTaps];
};

template <bool kKeepsInput, class Each>
bool KVQMultiDelay::ReadTapPairEach(KVQMultiDelay& left, KVQMultiDelay& right, int32_t tap, double delayLeft,
                                    double delayRight, double* outLeft, double* outRight, Each each) {
  const bool readLeft = left.PrepareRead(tap, delayLeft);
  const bool readRight = right.PrepareRead(tap, delayRight);
  if (!(readLeft && readRight && left.SmoothMode() && right.SmoothMode()) || left.MovingAt(left.mTapIndex) ||
      right.MovingAt(right.mTapIndex)) {
    ReadPairApart(readLeft, readRight, left, right, outLeft, outRight);
    return false;
  }
  // The forward read goes straight into the caller's blocks.
  double* a = outLeft ? outLeft : left.mOut;
  double* b = outRight ? outRight : right.mOut;
  if (!left.FiltersAfterRead() && !right.FiltersAfterRead()) {
    ReadSmoothPair(left, right, a, b, each);
    left.FiltersOff(kKeepsInput ? a : nullptr);
    right.FiltersOff(kKeepsInput ? b : nullptr);
    return true;
  }
  ReadSmoothPair(left, right, a, b, [](int32_t, TwoDoubles) {});
  left.RunForwardFilters(a);
  right.RunForwardFilters(b);
  return false;
}

template <class Each>
void KVQMultiDelay::ReadSmoothPair(KVQMultiDelay& a, KVQMultiDelay& b, double* outA, double* outB, Each each) {
  // Each sample of the recursion waits for the one before; the two channels'
  // recursions share one register, a lane each, with the very operations of
  // ReadSmooth, so they wait out one latency between them.
  const PairStart start = StartPair(a, b);
  const float* etaA = start.positions[0]->eta;
  const float* etaB = start.positions[1]->eta;
  const int32_t* gA = start.positions[0]->g;
  const int32_t* gB = start.positions[1]->g;
  const double* ma = a.mMemory.get();
  const double* mb = b.mMemory.get();
  const int64_t baseA = a.mWrite, baseB = b.mWrite;
  TwoDoubles s = {a.mState[start.tap[0]], b.mState[start.tap[1]]};
  auto step = [&](int32_t i, int64_t ia, int64_t pa, int64_t ib, int64_t pb) {
    const TwoDoubles y =
        AllpassRead(TwoDoubles{ma[pa], mb[pb]}, TwoDoubles{ma[ia], mb[ib]}, TwoDoubles{double(etaA[i]), double(etaB[i])}, s);
    outA[i] = y[0];
    outB[i] = y[1];
    each(i, y);
  };
  if (start.within) {
    for (int32_t i = 0; i < kBlock; ++i) {
      const int64_t ia = baseA + i - gA[i], ib = baseB + i - gB[i];
      step(i, ia, ia - 1, ib, ib - 1);
    }
  } else {
    for (int32_t i = 0; i < kBlock; ++i) {
      const int64_t ia = a.Wrap(baseA + i - gA[i]), ib = b.Wrap(baseB + i - gB[i]);
      step(i, ia, a.Before(ia), ib, b.Before(ib));
    }
  }
  FinishPair(a, b, start, s);
}
