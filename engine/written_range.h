#pragma once
// The part of a memory written since it was last zeroed: one range of
// places [begin, end) that covers every write since. A clear zeroes that
// range and nothing else, so memory that was never written is never
// touched (a zero-filled allocation keeps its pages untouched until a line
// writes them), and a fresh allocation starts with nothing written. The
// audio thread notes its writes; a clear takes the range. Relaxed: clears
// run under the structure lock, which a render call holds while it writes.
#include <atomic>
#include <cstdint>
#include <limits>

class WrittenRange {
 public:
  struct Range {
    int64_t begin, end;
    bool Empty() const { return end <= begin; }
  };

  void Note(int64_t begin, int64_t end) {
    if (begin < mBegin.load(std::memory_order_relaxed)) mBegin.store(begin, std::memory_order_relaxed);
    if (end > mEnd.load(std::memory_order_relaxed)) mEnd.store(end, std::memory_order_relaxed);
  }
  Range Get() const { return {mBegin.load(std::memory_order_relaxed), mEnd.load(std::memory_order_relaxed)}; }
  // The range written so far; nothing is written from now on.
  Range Take() {
    return {mBegin.exchange(kNone, std::memory_order_relaxed), mEnd.exchange(0, std::memory_order_relaxed)};
  }

 private:
  static constexpr int64_t kNone = std::numeric_limits<int64_t>::max();
  std::atomic<int64_t> mBegin{kNone};
  std::atomic<int64_t> mEnd{0};
};
