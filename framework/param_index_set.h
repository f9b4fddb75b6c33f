#pragma once
// A set of parameter indices that any thread adds to without locking or
// allocating, and that a thread empties index by index. The render path
// uses it to hand parameter changes over without ever waiting.
#include <atomic>
#include <cstdint>
#include <memory>

class ParamIndexSet {
 public:
  explicit ParamIndexSet(int32_t count);

  // Indices outside 0..count-1 are ignored.
  void Add(int32_t idx);
  // False when the set is certainly empty; true may be stale (an index
  // already taken), never the other way round.
  bool MaybeAny() const { return mAny.load(std::memory_order_acquire); }
  // Removes every index in the set, lowest first, calling fn(idx) for each.
  // An index added meanwhile is either taken now or stays for the next call.
  template <class F>
  void TakeEach(F&& fn);

 private:
  int32_t mCount;
  int32_t mWords;
  std::unique_ptr<std::atomic<uint64_t>[]> mBits;
  std::atomic<bool> mAny{false};
};

inline ParamIndexSet::ParamIndexSet(int32_t count)
    : mCount(count > 0 ? count : 0),
      mWords((mCount + 63) / 64),
      mBits(new std::atomic<uint64_t>[size_t(mWords ? mWords : 1)]()) {}

inline void ParamIndexSet::Add(int32_t idx) {
  if (idx < 0 || idx >= mCount) return;
  // Sequentially consistent, with the taker's exchanges: a taker that
  // misses the bit has cleared the flag before it is raised here, so the
  // bit is found on the next call.
  mBits[idx >> 6].fetch_or(uint64_t(1) << (idx & 63));
  mAny.store(true);
}

template <class F>
void ParamIndexSet::TakeEach(F&& fn) {
  if (!mAny.exchange(false)) return;
  for (int32_t w = 0; w < mWords; ++w) {
    uint64_t bits = mBits[w].exchange(0);
    while (bits) {
      int bit = __builtin_ctzll(bits);
      bits &= bits - 1;
      fn(w * 64 + bit);
    }
  }
}
