#pragma once
// Growable byte buffer with the framework's growth rule: at least half the
// size again (or one granularity) for small granularities, whole 4 KB pages
// (less a 96-byte allowance, steps capped at 4 MB) from a granularity of 4096.
#include <cstdint>

class KIT_HeapBuf {
 public:
  explicit KIT_HeapBuf(int32_t granularity = 128) : mGranularity(granularity > 0 ? granularity : 1) {}
  ~KIT_HeapBuf();
  KIT_HeapBuf(const KIT_HeapBuf&) = delete;
  KIT_HeapBuf& operator=(const KIT_HeapBuf&) = delete;

  // Sets the used size to n bytes (n < 0 counts as 0) and returns the block,
  // null when n is 0. When the block cannot be grown nothing changes and the
  // old block is returned: callers compare Size() with what they asked for.
  void* SetByteSize(int64_t n, bool shrinkAllowed);

  void* Data() const { return mData; }
  int32_t Size() const { return mUsed; }
  int32_t Allocated() const { return mAllocated; }
  int32_t Granularity() const { return mGranularity; }

  // Test hook: the next `succeeding` (re)allocations succeed and all later
  // ones fail, until called with -1.
  static void FailAllocationsAfter(int64_t succeeding);

 private:
  void* mData = nullptr;
  int32_t mAllocated = 0;
  int32_t mUsed = 0;
  int32_t mGranularity;
};
