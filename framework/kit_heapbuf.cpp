/*
 * Keeps a heap block whose used and allocated sizes are tracked apart. A request that fits usually
 * changes only the used size; otherwise a new size is worked out and the block reallocated. Sizes
 * and pointer change only once a block is in hand, so a failed growth leaves the old contents
 * usable.
 */
#include "framework/kit_heapbuf.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>

namespace {

// Negative means no limit, 0 refuses every attempt, and a positive count is how many may still
// succeed.
std::atomic<int64_t> gFailAfter{-1};

bool allocationAllowed() {
  int64_t c = gFailAfter.load(std::memory_order_relaxed);
  while (c > 0) {
    if (gFailAfter.compare_exchange_weak(c, c - 1)) return true;
  }
  return c < 0;
}

constexpr int64_t kPage = 4096;
constexpr int64_t kMaxStep = 4194304;
constexpr int64_t kLimit = INT32_MAX;

}  // namespace

void KIT_HeapBuf::FailAllocationsAfter(int64_t succeeding) { gFailAfter.store(succeeding < 0 ? -1 : succeeding); }

KIT_HeapBuf::~KIT_HeapBuf() { std::free(mData); }

void* KIT_HeapBuf::SetByteSize(int64_t n, bool shrinkAllowed) {
  if (n < 0) n = 0;
  if (n == mUsed) return n ? mData : nullptr;

  // At 0, any size that fits keeps the block; when shrinking, the floor of 1 makes n = 0 free it.
  int64_t threshold = 0;
  if (n < mUsed && shrinkAllowed) {
    threshold = std::min<int64_t>(mAllocated / 2, int64_t(mAllocated) - 4 * int64_t(mGranularity));
    threshold = std::max<int64_t>(threshold, 1);
  }
  if (threshold <= n && n <= mAllocated) {
    mUsed = int32_t(n);
    return n ? mData : nullptr;
  }

  int64_t a = 0;
  if (n > 0) {
    int64_t g = std::max<int64_t>(n / 2, mGranularity);
    if (mGranularity < 4096) {
      a = n + g;
    } else {
      g = g / kPage * kPage;
      int64_t step = g < kPage ? kPage : std::min(g, kMaxStep);
      // For n = 10000 and granularity 4096, step is 4096 and a = 3 * 4096 - 96 = 12192.
      a = (n + step + 96) / kPage * kPage - 96;
    }
    // Sizes are kept in 32 bits; a request beyond them fails like a failed allocation.
    if (a > kLimit || n > kLimit) return mUsed ? mData : nullptr;
  }
  if (a == mAllocated) {
    mUsed = int32_t(n);
    return n ? mData : nullptr;
  }
  if (a == 0) {
    std::free(mData);
    mData = nullptr;
    mAllocated = mUsed = 0;
    return nullptr;
  }
  void* block = allocationAllowed() ? std::realloc(mData, size_t(a)) : nullptr;
  if (!block) {
    // This second attempt spends its own count of the test hook.
    block = allocationAllowed() ? std::malloc(size_t(a)) : nullptr;
    if (!block) return mUsed ? mData : nullptr;
    if (mData) std::memcpy(block, mData, size_t(std::min<int64_t>(mUsed, n)));
    std::free(mData);
  }
  mData = block;
  mAllocated = int32_t(a);
  mUsed = int32_t(n);
  return mData;
}
