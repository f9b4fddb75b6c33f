#pragma once
// RecentInput: the recent input of a block that is switched off and does
// not run. A block whose start needs memory that follows the signal keeps
// its input here while off (a copy a block) and, at its switch on, runs
// over it once, its output thrown away: its memory then holds what the
// signal left, without the block running all the time it is off.
#include <algorithm>
#include <cmath>
#include <cstdint>

#include "engine/context.h"
#include "engine/engine_array.h"

// A phaser's new chain (PHASE's stages, PHASEBP's poles), taking over from
// the one that plays, starts warmed over this much of the kept input. Low
// in their range the chains delay the lowest tones by some milliseconds
// and the feedback keeps what runs round them ringing for a good part of a
// second: warmed over 50 ms, a new chain still swelled the output by half
// (PHASE's stages at 8 kHz by 1.6 to 1.9 times).
inline constexpr double kChainWarmUpSeconds = 0.2;

class RecentInput {
 public:
  static constexpr int32_t kBlock = EngineContext::kBlock;

  explicit RecentInput(EngineContext& ctx) : mCtx(ctx), mRing(ctx) {}

  // Room for `seconds` of input at the highest rate (`room` where that is
  // longer); the blocks replayed are that many seconds at the rate in use,
  // unless a replay asks for more. Throws std::bad_alloc.
  void Allocate(double seconds, double room = 0.0) {
    mSeconds = seconds;
    mCapacity = std::max(int32_t(std::ceil(std::max(seconds, room) * EngineContext::kMaxRate / kBlock)), 1);
    mRing.Reset(int64_t(mCapacity) * kBlock);
    Clear();
  }
  bool Allocated() const { return bool(mRing); }
  void Clear() { mHeld = 0; }
  int32_t Held() const { return mHeld; }

  // Appends one block.
  void Push(const double* in) {
    if (!mRing) return;
    std::copy_n(in, kBlock, mRing.get() + int64_t(mNext) * kBlock);
    mNext = mNext + 1 < mCapacity ? mNext + 1 : 0;
    mHeld = std::min(mHeld + 1, mCapacity);
  }

  // The blocks to replay (the newest ones held, at most the seconds asked
  // for at the rate in use), oldest first: f(block) for each.
  // Replay(f, seconds): at most that many seconds (within the room).
  template <class F>
  void Replay(F&& f) const {
    Replay(f, mSeconds);
  }
  template <class F>
  void Replay(F&& f, double seconds) const {
    for (int32_t k = Replayed(seconds); k >= 1; --k) f(Back(k));
  }
  // The first sample Replay gives (0 when it gives none).
  double First() const { return First(mSeconds); }
  double First(double seconds) const { return Replayed(seconds) > 0 ? Back(Replayed(seconds))[0] : 0.0; }

 private:
  int32_t Replayed(double seconds) const {
    const int32_t wanted = std::max(int32_t(std::ceil(seconds * mCtx.Rate() / kBlock)), 1);
    return std::min(mHeld, wanted);
  }
  // The block k blocks back (1: the newest).
  const double* Back(int32_t k) const { return mRing.get() + int64_t((mNext - k + mCapacity) % mCapacity) * kBlock; }

  EngineContext& mCtx;
  EngineArray<double> mRing;
  double mSeconds = 0.0;
  int32_t mCapacity = 1;
  int32_t mNext = 0;
  int32_t mHeld = 0;
};
