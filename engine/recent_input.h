#pragma once
// RecentInput: the recent input of a block that is switched off and does
// not run. A block whose start needs memory that follows the signal keeps
// its input here while off (a copy a block) and, at its switch on, runs
// over it once, its output thrown away: its memory then holds what the
// signal left, without the block running all the time it is off.
#include <algorithm>
#include <cmath>
#include <cstdint>

#include "engine/block_copy.h"
#include "engine/context.h"
#include "engine/engine_array.h"

// A phaser's new chain (PHASE's stages, PHASEBP's poles), taking over from
// the one that plays, starts warmed over this much of the kept input. Low
// in their range the chains delay the lowest tones by some milliseconds
// and the feedback keeps what runs round them ringing for a good part of a
// second: warmed over 50 ms, a new chain still swelled the output by half
// (PHASE's stages at 8 kHz by 1.6 to 1.9 times).
inline constexpr double kChainWarmUpSeconds = 0.2;
// Such a chain warms beside the one that plays, over this many kept blocks
// for each block played, so that no render call runs the whole warm-up:
// 200 ms of kept input at 192 kHz took up to 5.7 ms at once, where a call
// of 512 frames lasts 2.67 ms. At eight, the new chain catches up in about
// 29 ms at any rate, so that with the hand-over's fade a new count is
// heard within the 50 ms a knob's smoother takes (at four it took 67 ms,
// and the count arrived after 60 to 70), and each block costs at most
// eight blocks of its run.
inline constexpr int32_t kCatchUpBlocksPerRun = 8;

class RecentInput {
 public:
  static constexpr int32_t kBlock = EngineContext::kBlock;

  explicit RecentInput(EngineContext& ctx) : mCtx(ctx), mRing(ctx) {}

  // Room for `seconds` of input at the highest rate (`room` where that is
  // longer); the blocks replayed are that many seconds at the rate in use,
  // and a catch-up may start up to `room` back. Throws std::bad_alloc.
  void Allocate(double seconds, double room = 0.0) {
    mSeconds = seconds;
    mRoom = std::max(seconds, room);
    mCapacity = std::max(int32_t(std::ceil(mRoom * EngineContext::kMaxRate / kBlock)), 1);
    mRing.Reset(int64_t(mCapacity) * kBlock);
    mInUse = mCapacity;
    mNext = 0;
    Clear();
  }
  bool Allocated() const { return bool(mRing); }
  void Clear() {
    mHeld = 0;
    mBehind = -1;
    // Refitted at the next block kept (a ring grown for a catch-up shrinks).
    mRate = -1.0;
  }
  int32_t Held() const { return mHeld; }

  // Appends one block.
  void Push(const double* in) {
    if (!mRing) return;
    // The common case, a block kept while off at the rate it was fitted to
    // with no catch-up running: the copy and two counts.
    if (mCtx.Rate() != mRate || mBehind >= 0) [[unlikely]] {
      PushFitting(in);
      return;
    }
    CopySamples(mRing.get() + int64_t(mNext) * kBlock, in, kBlock);
    mNext = mNext + 1 < mInUse ? mNext + 1 : 0;
    mHeld = mHeld < mInUse ? mHeld + 1 : mInUse;
  }
  // Push where the ring is fitted to a new rate first, or grows for a
  // catch-up.
  [[gnu::noinline]] void PushFitting(const double* in) {
    if (mCtx.Rate() != mRate) {
      mRate = mCtx.Rate();
      FitTo(std::clamp(int32_t(std::ceil(mRoom * mRate / kBlock)), 1, mCapacity));
    }
    // A catch-up that has fallen as far back as the ring holds keeps its
    // place: the ring grows (up to the whole allocation) rather than drop
    // the block it has still to run.
    if (mBehind >= 0 && mHeld == mInUse && mInUse < mCapacity) FitTo(std::min(2 * mInUse, mCapacity));
    CopySamples(mRing.get() + int64_t(mNext) * kBlock, in, kBlock);
    mNext = mNext + 1 < mInUse ? mNext + 1 : 0;
    mHeld = std::min(mHeld + 1, mInUse);
    if (mBehind >= 0) mBehind = std::min(mBehind + 1, mHeld);
  }

  // A replay in shares, for a chain that catches up with the input while
  // another one plays: CatchUpFrom places it at most `seconds` back (the
  // newest blocks held); CatchUp runs f over at most `most` of the blocks
  // it has not run, oldest first. A block pushed meanwhile joins its way.
  // Caught up once it has run the newest block held; dropped by Clear.
  void CatchUpFrom(double seconds) { mBehind = mHeld > 0 ? Replayed(seconds) : -1; }
  bool CatchingUp() const { return mBehind >= 0; }
  bool CaughtUp() const { return mBehind == 0; }
  void DropCatchUp() { mBehind = -1; }
  // The first sample the catch-up has still to run (0 when none).
  double CatchUpFirst() const { return mBehind > 0 ? Back(mBehind)[0] : 0.0; }
  template <class F>
  void CatchUp(F&& f, int32_t most) {
    for (; most > 0 && mBehind > 0; --most) f(Back(mBehind--));
  }

  // The blocks to replay (the newest ones held, at most the seconds
  // allocated for at the rate in use), oldest first: f(block) for each.
  template <class F>
  void Replay(F&& f) const {
    for (int32_t k = Replayed(mSeconds); k >= 1; --k) f(Back(k));
  }
  // How many blocks Replay gives.
  int32_t Replaying() const { return Replayed(mSeconds); }
  // The first sample Replay gives (0 when it gives none).
  double First() const { return Replayed(mSeconds) > 0 ? Back(Replayed(mSeconds))[0] : 0.0; }

 private:
  // The ring wraps after the blocks the rate in use can ask for, not after
  // the room the highest rate needs: a block switched off for long writes
  // its copies over a few KiB that stay in cache rather than sweeping the
  // whole allocation (at 44.1 kHz a quarter of it). At the first block
  // kept at a new rate the blocks held are laid out again, newest kept:
  // a replay at that rate never reaches further back than the ring in use.
  void FitTo(int32_t inUse) {
    const int32_t keep = std::min(mHeld, inUse);
    if (keep > 0) {
      double* r = mRing.get();
      // Oldest slot first: the held blocks end at the ring's end; the
      // newest of them then move to its start.
      std::rotate(r, r + int64_t(mNext) * kBlock, r + int64_t(mInUse) * kBlock);
      std::copy(r + int64_t(mInUse - keep) * kBlock, r + int64_t(mInUse) * kBlock, r);
    }
    mInUse = inUse;
    mNext = keep < inUse ? keep : 0;
    mHeld = keep;
    if (mBehind > keep) mBehind = keep;
  }
  int32_t Replayed(double seconds) const {
    const int32_t wanted = std::max(int32_t(std::ceil(seconds * mCtx.Rate() / kBlock)), 1);
    return std::min(mHeld, wanted);
  }
  // The block k blocks back (1: the newest).
  const double* Back(int32_t k) const { return mRing.get() + int64_t((mNext - k + mInUse) % mInUse) * kBlock; }

  EngineContext& mCtx;
  EngineArray<double> mRing;
  double mSeconds = 0.0;
  double mRoom = 0.0;
  // The rate the ring was last fitted to, and the blocks it wraps after.
  double mRate = -1.0;
  int32_t mCapacity = 1;
  int32_t mInUse = 1;
  int32_t mNext = 0;
  int32_t mHeld = 0;
  // Blocks the catch-up has still to run (-1: none runs).
  int32_t mBehind = -1;
};
