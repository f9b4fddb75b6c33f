// 64-byte aligned blocks and the allocation entries built on them.
#include <sys/mman.h>
#include <unistd.h>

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

// Zero-filled blocks from this size up are mapped pages of their own, which
// the system fills with zeros only when each is first touched: a delay
// memory that is never written never becomes resident. Smaller ones are
// ordinary blocks, cleared.
constexpr int64_t kMappedFrom = int64_t(128) << 10;

// A mapped block: one page of its own before the caller's region, whose
// last 16 bytes hold the mapping's length and its start with the low bit
// set (a system block's start is at least 8-aligned, so its low bit is
// clear: vpAlignedFree tells the two apart by it).
void* allocateZeroed(int64_t bytes) {
  if (bytes <= 0 || bytes >= kAllocLimit) return nullptr;
  if (bytes < kMappedFrom) {
    void* region = allocateBytes(bytes);
    if (region) std::memset(region, 0, static_cast<size_t>(bytes));
    return region;
  }
  const int64_t page = sysconf(_SC_PAGESIZE);
  const int64_t length = page + (bytes + page - 1) / page * page;
  void* map = mmap(nullptr, static_cast<size_t>(length), PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (map == MAP_FAILED) return nullptr;
  // Small pages only, on a system that gives huge ones to every mapping (or
  // to this one when asked): a first write then makes 4 KiB resident, not
  // 2 MiB. A line just switched on writes its first blocks before its memory
  // has been made resident ahead, and a fault that clears 2 MiB there costs
  // the rendering thread hundreds of times a small page's; and the memory a
  // line has not written stays untouched page by page. (A kernel without
  // huge pages refuses the request; nothing to do then.)
  madvise(map, static_cast<size_t>(length), MADV_NOHUGEPAGE);
  char* region = static_cast<char*>(map) + page;
  const uintptr_t tagged = reinterpret_cast<uintptr_t>(map) | 1;
  std::memcpy(region - 16, &length, sizeof length);
  std::memcpy(region - 8, &tagged, sizeof tagged);
  return region;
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
  uintptr_t block;
  std::memcpy(&block, static_cast<char*>(region) - 8, sizeof block);
  if (block & 1) {
    int64_t length;
    std::memcpy(&length, static_cast<char*>(region) - 16, sizeof length);
    munmap(reinterpret_cast<void*>(block & ~uintptr_t{1}), static_cast<size_t>(length));
    return;
  }
  std::free(reinterpret_cast<void*>(block));
}

uint8_t* vpAllocBytes(int32_t n) { return static_cast<uint8_t*>(allocateElements(n, 1)); }
float* vpAllocF32(int32_t n) { return static_cast<float*>(allocateElements(n, 4)); }
double* vpAllocF64(int32_t n) { return static_cast<double*>(allocateElements(n, 8)); }

uint8_t* vpAllocZeroedBytes(int32_t n) {
  vp::currentLevel();
  return static_cast<uint8_t*>(allocateZeroed(n));
}

void vpFree(void* block) {
  vp::currentLevel();
  vpAlignedFree(block);
}
