#pragma once
// Frame-internal helpers shared between the frame's own sources.
#include <cstdint>

#include "vector/frame/cpu.h"
#include "vector/frame/status.h"

namespace vp {

// Reads the CpuFeatureMask from a provider, without caching.
uint64_t readFeatureMask(const CpuProvider& provider);

struct LevelChoice {
  int32_t level = 0;
  uint64_t enabled = 0;  // request as cleaned plus the level's implied features
  VectorStatus status = status::kOk;
};
// Checks a request against the detected features and applies the level rules.
LevelChoice chooseLevel(uint64_t requested, uint64_t detected);
// The level rules alone.
LevelChoice levelRules(uint64_t mask);

bool vendorIsIntel(const CpuProvider& provider);

// vpMakeResident's ways on a kernel that lacks the populate request: by
// locking the pages in pieces within the lock limit, and where locking is
// refused, by a write to one byte of each page that leaves it as it was.
// The tests call them directly.
bool makeResidentByLocking(void* block, int64_t bytes);
bool makeResidentByWriting(void* block, int64_t bytes);

void forgetFeatureCache();
void forgetCacheState();

}  // namespace vp
