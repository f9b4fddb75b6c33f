#pragma once
// Whether a delay memory was written since it was last zeroed, so that a
// clear passes over memory that is still all zeros: a restore or a preset
// load clears megabytes of delay memory that no audio has touched. The audio
// thread marks the memory with each write; a clear takes the mark. Relaxed,
// as a clear that meets a render in flight is not ordered against it anyway.
#include <atomic>

class WrittenMark {
 public:
  // A new allocation whose contents are unknown starts marked.
  explicit WrittenMark(bool written) : mWritten(written) {}

  void Mark() { mWritten.store(true, std::memory_order_relaxed); }
  // The memory was just zeroed.
  void Unmark() { mWritten.store(false, std::memory_order_relaxed); }
  // Whether a clear has to zero the memory; unmarks it.
  bool Take() {
    if (!mWritten.load(std::memory_order_relaxed)) return false;
    Unmark();
    return true;
  }

 private:
  std::atomic<bool> mWritten;
};
