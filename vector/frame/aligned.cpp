// 64-byte aligned blocks and the allocation entries built on them.
#include <cstdlib>
#include <cstring>

#include "vector/frame/dispatch.h"
#include "vector/frame/vp.h"

namespace {

// Requests at or above this size are refused: the block plus its 72 bytes
// of alignment room must stay below 2^31.
constexpr int64_t kAllocLimit = 0x7fffffb8;
constexpr uintptr_t kRoom = 72;

void* allocateBytes(int64_t bytes) {
  if (bytes <= 0 || bytes >= kAllocLimit) return nullptr;
  void* block = std::malloc(static_cast<size_t>(bytes) + kRoom);
  if (block == nullptr) return nullptr;
  const uintptr_t start = reinterpret_cast<uintptr_t>(block);
  const uintptr_t region = (start + kRoom - 1) & ~uintptr_t{63};
  std::memcpy(reinterpret_cast<void*>(region - 8), &block, sizeof block);
  return reinterpret_cast<void*>(region);
}

// The allocation entries behave alike at every level; they still run the
// lazy initialisation like every other entry.
void* allocateElements(int32_t n, int64_t elementSize) {
  vp::currentLevel();
  if (n < 1) return nullptr;
  return allocateBytes(static_cast<int64_t>(n) * elementSize);
}

}  // namespace

void* vpAlignedAlloc(int32_t bytes) { return allocateBytes(bytes); }

void vpAlignedFree(void* region) {
  if (region == nullptr) return;
  void* block;
  std::memcpy(&block, static_cast<char*>(region) - 8, sizeof block);
  std::free(block);
}

uint8_t* vpAllocBytes(int32_t n) { return static_cast<uint8_t*>(allocateElements(n, 1)); }
float* vpAllocF32(int32_t n) { return static_cast<float*>(allocateElements(n, 4)); }
double* vpAllocF64(int32_t n) { return static_cast<double*>(allocateElements(n, 8)); }

void vpFree(void* block) {
  vp::currentLevel();
  vpAlignedFree(block);
}
