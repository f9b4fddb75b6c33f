#pragma once
// The engine memory of the full readers' instance: large blocks the engine
// frees are kept and handed back for a later request of the same size.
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
// It must still report every fault the sanitizers report with the plug-in's
// own allocator:
// - a released block stays poisoned, first in a short quarantine of its own
//   and then among the kept blocks, until it is handed out again, so a use
//   of it after its effect is gone is caught, and a write through a stale
//   pointer right after the same size was asked for again lands in a
//   poisoned block, not in the new owner's;
// - a release of an address it did not hand out, or of one it holds
//   already (a second release), aborts with a message;
// - no copy of a handed-out block's address is left in its own containers
//   (handed-out blocks are noted by their address inverted, and a slot a
//   block leaves is cleared), so the leak check finds a block the engine
//   loses.
// Effect objects go to the C++ heap, through the sanitizer's own
// quarantine as in the plug-in, so a use of a freed effect is caught at its
// first field.
#include <sanitizer/asan_interface.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <mutex>
#include <unordered_map>

#include "engine/context.h"

class RecyclingAllocator final : public EngineAllocator {
 public:
  // Blocks from this size up are kept; at most kMaxKeptBytes of them
  // besides the quarantine.
  static constexpr int64_t kMinBytes = int64_t(64) << 10;
  static constexpr int64_t kMaxKeptBytes = int64_t(256) << 20;
  // Released large blocks wait here, oldest first, before they may be
  // handed out again.
  static constexpr size_t kQuarantineBlocks = 8;

  ~RecyclingAllocator() override {
    for (void* block : mQuarantine) Free(block);
    for (auto& [bytes, blocks] : mKept)
      for (void* block : blocks) Free(block);
  }

  void* Allocate(int64_t bytes) override {
    std::lock_guard<std::mutex> lock(mLock);
    void* block = nullptr;
    if (auto kept = mKept.find(bytes); bytes >= kMinBytes && kept != mKept.end() && !kept->second.empty()) {
      block = TakeFront(kept->second);
      mKeptBytes -= bytes;
      mHeld.erase(Hidden(block));
      ASAN_UNPOISON_MEMORY_REGION(block, size_t(bytes));
    } else {
      block = Base().Allocate(bytes);
      if (!block) return nullptr;
    }
    mHanded[Hidden(block)] = bytes;
    return block;
  }

  // Zero-filled blocks are not kept: one handed out again would not read
  // zeros. A large one is mapped pages of its own, unmapped at its release,
  // so a use after it is caught as well.
  void* AllocateZeroed(int64_t bytes) override {
    void* block = Base().AllocateZeroed(bytes);
    if (!block) return nullptr;
    std::lock_guard<std::mutex> lock(mLock);
    mHanded[Hidden(block)] = -bytes;
    return block;
  }

  void Release(void* block) override {
    if (!block) return;
    std::lock_guard<std::mutex> lock(mLock);
    const auto handed = mHanded.find(Hidden(block));
    if (handed == mHanded.end()) {
      std::fprintf(stderr, "recycling allocator: release of %p, %s\n", block,
                   mHeld.count(Hidden(block)) ? "which was released already" : "which it did not hand out");
      std::abort();
    }
    const int64_t bytes = handed->second;
    mHanded.erase(handed);
    if (bytes < kMinBytes) {  // small, or zero-filled (noted negative)
      Base().Release(block);
      return;
    }
    ASAN_POISON_MEMORY_REGION(block, size_t(bytes));
    mQuarantine.push_back(block);
    mHeld[Hidden(block)] = bytes;
    if (mQuarantine.size() <= kQuarantineBlocks) return;
    // The oldest block leaves the quarantine: kept for its size, or back to
    // the system when the kept blocks would pass the limit.
    void* oldest = TakeFront(mQuarantine);
    const int64_t oldestBytes = mHeld[Hidden(oldest)];
    if (mKeptBytes + oldestBytes > kMaxKeptBytes) {
      Free(oldest);
      return;
    }
    mKept[oldestBytes].push_back(oldest);
    mKeptBytes += oldestBytes;
  }

 private:
  static EngineAllocator& Base() { return DefaultEngineAllocator(); }
  // A noted block is noted by its address inverted, which is no pointer:
  // the note must not keep a block the engine lost from the leak check.
  static uintptr_t Hidden(void* block) { return ~reinterpret_cast<uintptr_t>(block); }

  // Pops the oldest entry and clears its slot first: a deque keeps the
  // bytes of a popped slot, and the leak check would find the address
  // there.
  static void* TakeFront(std::deque<void*>& blocks) {
    void* block = blocks.front();
    blocks.front() = nullptr;
    blocks.pop_front();
    return block;
  }

  // A held block back to the system.
  void Free(void* block) {
    const auto held = mHeld.find(Hidden(block));
    ASAN_UNPOISON_MEMORY_REGION(block, size_t(held->second));
    mHeld.erase(held);
    Base().Release(block);
  }

  std::mutex mLock;
  std::unordered_map<uintptr_t, int64_t> mHanded;        // every block handed out, with its size (negative: zero-filled)
  std::unordered_map<uintptr_t, int64_t> mHeld;          // released large blocks kept, with their sizes
  std::deque<void*> mQuarantine;                         // released large blocks, oldest first
  std::unordered_map<int64_t, std::deque<void*>> mKept;  // out of the quarantine, by size, oldest first
  int64_t mKeptBytes = 0;                                // in mKept
};
