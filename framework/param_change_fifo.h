#pragma once
// A bounded first-in first-out queue of parameter changes as the host sent
// them (index, value and the change's number for that index). Any thread
// appends without locking, waiting or allocating, so the rendering thread
// may; one thread at a time takes them, in the order they were appended
// (the instance mutex serialises the takers).
#include <atomic>
#include <cstdint>
#include <memory>

class ParamChangeFifo {
 public:
  struct Entry {
    int32_t index = 0;
    uint32_t serial = 0;
    double value = 0.0;
  };

  explicit ParamChangeFifo(int64_t capacity);
  ParamChangeFifo(const ParamChangeFifo&) = delete;
  ParamChangeFifo& operator=(const ParamChangeFifo&) = delete;

  int64_t Capacity() const { return int64_t(mCapacity); }
  // False when the queue is full; the entry is then not kept.
  bool Push(const Entry& e);
  // False when nothing is ready to take.
  bool Pop(Entry& out);
  // True when nothing waits; an entry being appended at this moment may be
  // missed.
  bool Empty() const {
    return mPopPosition.load(std::memory_order_acquire) == mPushPosition.load(std::memory_order_acquire);
  }

 private:
  // Each cell's sequence says whose turn it is: equal to a push position
  // when free for that push, one more once the entry is in, and a whole
  // round more once it has been taken.
  struct Cell {
    std::atomic<uint64_t> sequence{0};
    Entry entry;
  };
  uint64_t mCapacity;
  std::unique_ptr<Cell[]> mCells;
  alignas(64) std::atomic<uint64_t> mPushPosition{0};
  alignas(64) std::atomic<uint64_t> mPopPosition{0};
};

inline ParamChangeFifo::ParamChangeFifo(int64_t capacity)
    : mCapacity(uint64_t(capacity > 0 ? capacity : 1)), mCells(new Cell[mCapacity]) {
  for (uint64_t i = 0; i < mCapacity; ++i) mCells[i].sequence.store(i, std::memory_order_relaxed);
}

inline bool ParamChangeFifo::Push(const Entry& e) {
  uint64_t pos = mPushPosition.load(std::memory_order_relaxed);
  for (;;) {
    Cell& cell = mCells[pos % mCapacity];
    const uint64_t seq = cell.sequence.load(std::memory_order_acquire);
    const int64_t lag = int64_t(seq - pos);
    if (lag == 0) {
      if (mPushPosition.compare_exchange_weak(pos, pos + 1, std::memory_order_relaxed)) {
        cell.entry = e;
        cell.sequence.store(pos + 1, std::memory_order_release);
        return true;
      }
    } else if (lag < 0) {
      return false;  // the cell still holds an entry a round behind: full
    } else {
      pos = mPushPosition.load(std::memory_order_relaxed);
    }
  }
}

inline bool ParamChangeFifo::Pop(Entry& out) {
  const uint64_t pos = mPopPosition.load(std::memory_order_relaxed);
  Cell& cell = mCells[pos % mCapacity];
  if (cell.sequence.load(std::memory_order_acquire) != pos + 1) return false;
  out = cell.entry;
  cell.sequence.store(pos + mCapacity, std::memory_order_release);
  mPopPosition.store(pos + 1, std::memory_order_release);
  return true;
}
