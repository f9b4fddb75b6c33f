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

class RecentInput {
 public:
  static constexpr int32_t kBlock = EngineContext::kBlock;

  explicit RecentInput(EngineContext& ctx) : mCtx(ctx), mRing(ctx) {}

  // Room for `seconds` of input at the highest rate; the blocks replayed
  // are that many seconds at the rate in use. Throws std::bad_alloc.
  void Allocate(double seconds) {
    mSeconds = seconds;
    mCapacity = std::max(int32_t(std::ceil(seconds * EngineContext::kMaxRate / kBlock)), 1);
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
  template <class F>
  void Replay(F&& f) const {
    for (int32_t k = Replayed(); k >= 1; --k) f(Back(k));
  }
  // The first sample Replay gives (0 when it gives none).
  double First() const { return Replayed() > 0 ? Back(Replayed())[0] : 0.0; }

 private:
  int32_t Replayed() const {
    const int32_t wanted = std::max(int32_t(std::ceil(mSeconds * mCtx.Rate() / kBlock)), 1);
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
