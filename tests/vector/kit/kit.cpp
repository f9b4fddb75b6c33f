/*
 * Supports tests that run kernels at a forced processor level, on memory with guarded ends, while
 * counting the paths taken. Level forcing and path recording work through process-wide atomics
 * that scoped objects set and reset, so these objects must nest. Guarded buffers pair one
 * inaccessible page on the chosen side with canary bytes around the data.
 */
#include "vector/kit/kit.h"

#include <sys/mman.h>
#include <unistd.h>
#include <xmmintrin.h>

#include <cstdlib>
#include <string>

#include "vector/frame/cpu.h"
#include "vector/frame/dispatch.h"

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/asan_interface.h>
#define VPKIT_POISON(p, n) ASAN_POISON_MEMORY_REGION(p, n)
#define VPKIT_UNPOISON(p, n) ASAN_UNPOISON_MEMORY_REGION(p, n)
#else
#define VPKIT_POISON(p, n) ((void)(p), (void)(n))
#define VPKIT_UNPOISON(p, n) ((void)(p), (void)(n))
#endif

namespace vpkit {

bool levelSupported(int level) {
  // The machine's level is asked for once, on the first call, and kept for the whole process.
  static const int32_t best = vp::machineLevel();
  return level >= 0 && level <= best;
}

// The previous level is saved even when the request is refused, so the destructor is harmless
// either way.
ScopedLevel::ScopedLevel(int level) : previous_(vp::currentLevel()) {
  if (!levelSupported(level)) {
    ADD_FAILURE() << "level " << level << " forced on a processor that cannot run it";
    return;
  }
  vp::gProcessorLevel.store(level, std::memory_order_relaxed);
}
ScopedLevel::~ScopedLevel() { vp::gProcessorLevel.store(previous_, std::memory_order_relaxed); }

void forEachLevel(const std::function<void(int)>& fn) {
  for (int level = 0; level <= 4; ++level) {
    if (!levelSupported(level)) continue;
    SCOPED_TRACE("level " + std::to_string(level));
    ScopedLevel forced(level);
    fn(level);
  }
}

namespace {
constexpr unsigned char kCanary = 0xA5;
constexpr size_t kCanaryBytes = 64;
}  // namespace

GuardedBytes::GuardedBytes(size_t bytes, size_t byteOffset, GuardSide side) {
  const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
  const size_t offset = byteOffset % 64;
  if (side == GuardSide::Back) {
    // Room for the canaries, the 64-byte-aligned start plus offset, the
    // data, then one inaccessible page.
    const size_t front = kCanaryBytes + 64 + offset;
    bodySize_ = (front + bytes + page - 1) / page * page;
    mapSize_ = bodySize_ + page;
  } else {
    // One inaccessible page, then the offset's canary bytes, the data and a
    // canary tail up to the end of the last page.
    bodySize_ = (offset + bytes + page - 1) / page * page;
    // With no bytes and no offset the rounding gives zero, and the body still needs a page.
    if (bodySize_ == 0) bodySize_ = page;
    mapSize_ = page + bodySize_;
  }
  void* m = mmap(nullptr, mapSize_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (m == MAP_FAILED) std::abort();
  map_ = static_cast<unsigned char*>(m);
  unsigned char* end;
  if (side == GuardSide::Back) {
    body_ = map_;
    mprotect(map_ + bodySize_, page, PROT_NONE);
    // The data ends within the last 64 bytes before the guard page; the
    // exact end depends on the offset asked for.
    end = map_ + bodySize_;
    unsigned char* start = end - bytes;
    // Moves the start down until its address is offset modulo 64. For 100 bytes, offset 0 and a
    // 4096-byte page, start is at 3996, misalign is 28, data begins at 3968 and 28 canary bytes
    // precede the guard page.
    const size_t misalign = (reinterpret_cast<uintptr_t>(start) - offset) % 64;
    data_ = start - misalign;
  } else {
    body_ = map_ + page;
    mprotect(map_, page, PROT_NONE);
    data_ = body_ + offset;
    end = body_ + bodySize_;
  }
  canary_ = body_;
  canarySize_ = static_cast<size_t>(data_ - body_);
  std::memset(canary_, kCanary, canarySize_);
  tailBytes_ = static_cast<size_t>(end - (data_ + bytes));
  std::memset(data_ + bytes, kCanary, tailBytes_);
  dataBytes_ = bytes;
  std::memset(data_, 0, bytes);
  // Under AddressSanitizer an instrumented access to the tail is reported at once; the canaries
  // also reveal writes by code that is not instrumented.
  VPKIT_POISON(data_ + bytes, tailBytes_);
}

// Covers the canaries as well as the data, while the guard page stays inaccessible.
void GuardedBytes::readOnly() const { mprotect(body_, bodySize_, PROT_READ); }
void GuardedBytes::writable() const { mprotect(body_, bodySize_, PROT_READ | PROT_WRITE); }

GuardedBytes::~GuardedBytes() {
  // The poison marks belong to the addresses, so they are cleared before a later mapping can reuse
  // them.
  VPKIT_UNPOISON(data_ + dataBytes_, tailBytes_);
  munmap(map_, mapSize_);
}

bool GuardedBytes::canariesIntact() const {
  for (size_t i = 0; i < canarySize_; ++i)
    if (canary_[i] != kCanary) return false;
  // The tail must be readable for this check itself, and is poisoned again before returning.
  VPKIT_UNPOISON(data_ + dataBytes_, tailBytes_);
  bool intact = true;
  for (size_t i = 0; i < tailBytes_; ++i)
    if (data_[dataBytes_ + i] != kCanary) intact = false;
  VPKIT_POISON(data_ + dataBytes_, tailBytes_);
  return intact;
}

uint32_t readMxcsr() { return _mm_getcsr(); }
void writeMxcsr(uint32_t value) { _mm_setcsr(value); }

namespace {
// Indexed by the path's numeric value, which must stay below 32.
std::atomic<uint32_t> gSeen[32];
void recordPath(vp::KernelPath path) {
  gSeen[static_cast<unsigned>(path)].fetch_add(1, std::memory_order_relaxed);
}
}  // namespace

KernelRecorder::KernelRecorder() {
  clear();
  vp::gKernelHook.store(&recordPath, std::memory_order_relaxed);
}
// Removes the hook outright instead of restoring an earlier one, so only one recorder may live at
// a time.
KernelRecorder::~KernelRecorder() { vp::gKernelHook.store(nullptr, std::memory_order_relaxed); }
bool KernelRecorder::saw(vp::KernelPath path) const {
  return gSeen[static_cast<unsigned>(path)].load(std::memory_order_relaxed) != 0;
}
void KernelRecorder::clear() {
  for (auto& c : gSeen) c.store(0, std::memory_order_relaxed);
}

}  // namespace vpkit
