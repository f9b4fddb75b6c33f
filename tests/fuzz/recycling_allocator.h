#pragma once
// The engine memory of the full readers' instance: large blocks the engine
// frees are kept and handed back for the next request of the same size.
//
// A restore or a preset load rebuilds the slots it sets; with pitch
// shifters in the POST slots that is over a hundred half-megabyte rings in
// one input. Under AddressSanitizer each of them was mapped afresh, its
// pages faulted in as the new effect zeroed it, and unmapped again when it
// left the quarantine: such an input took half a second or more, and once
// the fuzzer had found one it kept mutating it, so the rate fell for the
// rest of the run. A host's allocator reuses those blocks; this one does the
// same for the fuzzer.
//
// A kept block stays poisoned until it is handed out again, so a use of it
// after its effect is gone is still caught; the oldest kept block of a size
// is handed out first, so that a block stays poisoned as long as it can.
// Small blocks go to the vector library's allocator and the effect objects
// to the C++ heap, both through the sanitizer's quarantine as in the
// plug-in, so a use of a freed effect is caught at its first field.
#include <sanitizer/asan_interface.h>

#include <cstdint>
#include <deque>
#include <mutex>
#include <unordered_map>

#include "engine/context.h"

class RecyclingAllocator final : public EngineAllocator {
 public:
  // Blocks from this size up are kept; at most kMaxKeptBytes of them.
  static constexpr int64_t kMinBytes = int64_t(64) << 10;
  static constexpr int64_t kMaxKeptBytes = int64_t(256) << 20;

  void* Allocate(int64_t bytes) override {
    if (bytes < kMinBytes) return Base().Allocate(bytes);
    std::lock_guard<std::mutex> lock(mLock);
    void* block = nullptr;
    if (auto kept = mKept.find(bytes); kept != mKept.end() && !kept->second.empty()) {
      block = kept->second.front();
      kept->second.pop_front();
      mKeptBytes -= bytes;
      ASAN_UNPOISON_MEMORY_REGION(block, size_t(bytes));
    } else {
      block = Base().Allocate(bytes);
      if (!block) return nullptr;
    }
    mSizes[Hidden(block)] = bytes;
    return block;
  }

  void Release(void* block) override {
    if (!block) return;
    std::unique_lock<std::mutex> lock(mLock);
    const auto handed = mSizes.find(Hidden(block));
    if (handed == mSizes.end()) {
      lock.unlock();
      Base().Release(block);  // a small block
      return;
    }
    const int64_t bytes = handed->second;
    mSizes.erase(handed);
    if (mKeptBytes + bytes > kMaxKeptBytes) {
      Base().Release(block);
      return;
    }
    mKept[bytes].push_back(block);
    mKeptBytes += bytes;
    ASAN_POISON_MEMORY_REGION(block, size_t(bytes));
  }

 private:
  static EngineAllocator& Base() { return DefaultEngineAllocator(); }
  // A handed-out block is noted by its address inverted, which is no
  // pointer: the note must not keep a block the engine lost from the leak
  // check.
  static uintptr_t Hidden(void* block) { return ~reinterpret_cast<uintptr_t>(block); }

  std::mutex mLock;
  std::unordered_map<uintptr_t, int64_t> mSizes;           // large blocks handed out
  std::unordered_map<int64_t, std::deque<void*>> mKept;   // by size, oldest first
  int64_t mKeptBytes = 0;
};
