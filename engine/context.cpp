/*
 * Supplies an engine instance with memory, sample-rate values and random numbers. Blocks set aside
 * through Reserve and InstallReserve are claimed by AllocZeroedBytes, and ReleaseReserve hands the
 * leftovers to LetGo. LetGo parks blocks in atomic places until FreeLetGo empties them, and Free
 * takes the same path while the calling thread holds frees. Either way a block ends in
 * ReleaseBlock, which drops its resident note before the allocator gets it back. ApplyRate derives
 * the rate values together from one clamped rate.
 */
#include "engine/context.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <new>

#include "vector/frame/vp.h"

namespace {

class VectorAllocator final : public EngineAllocator {
 public:
  void* Allocate(int64_t bytes) override {
    // The library takes an int32_t size, so a larger one is refused here before the cast could
    // wrap it.
    if (bytes < 0 || bytes > std::numeric_limits<int32_t>::max()) return nullptr;
    return vpAllocBytes(int32_t(bytes));
  }
  void* AllocateZeroed(int64_t bytes) override {
    if (bytes < 0 || bytes > std::numeric_limits<int32_t>::max()) return nullptr;
    return vpAllocZeroedBytes(int32_t(bytes));
  }
  void Release(void* block) override { vpFree(block); }
};

// The one-pole coefficient of a time constant at a rate.
double OnePole(double seconds, double rate) { return std::exp(-1.0 / (seconds * rate)); }
// The values fill LimiterCoefficients by position, so their order must match its fields. At 44100
// Hz, 0.5 ms is 22.05 samples, giving exp(-1 / 22.05), about 0.956.
EngineContext::LimiterCoefficients LimiterCoefficientsAt(double r) {
  return {OnePole(0.0005, r), OnePole(0.003, r), OnePole(0.01, r), OnePole(0.02, r),
          OnePole(0.1, r),    OnePole(1.0, r),   OnePole(2.0, r)};
}

// LFO table entries a sample for 500 Hz through the 4096-entry table.
int32_t HighestLfoIncrement(double rate) { return int32_t(4096.0 * 500.0 * (1.0 / rate)); }

}  // namespace

void* EngineAllocator::AllocateZeroed(int64_t bytes) {
  void* block = Allocate(bytes);
  if (block) std::memset(block, 0, size_t(bytes));
  return block;
}

EngineAllocator& DefaultEngineAllocator() {
  // Never destroyed: the worker may still allocate or free while a host
  // that exits with an instance open runs the exit handlers.
  static VectorAllocator* allocator = new VectorAllocator;
  return *allocator;
}

EngineContext::EngineContext(EngineAllocator* allocator)
    : mAllocator(allocator ? allocator : &DefaultEngineAllocator()) {
  mLimiterC = LimiterCoefficientsAt(kDefaultRate);
  double inv = 1.0 / Rate();
  lfoIncrementLow = int32_t(4096.0 * 0.001 * inv);
  // 4096 * 500 / 44100 is 46.4, cut to 46 entries a sample, or about 495 Hz.
  lfoIncrementHigh = HighestLfoIncrement(Rate());
  SeedRandom(1);
}

namespace {

template <class T>
T* Checked(EngineAllocator& a, int64_t n) {
  // Dividing the limit instead of multiplying n keeps the check itself from overflowing: for
  // doubles n may reach 268435455.
  if (n < 1 || n > std::numeric_limits<int32_t>::max() / int64_t(sizeof(T))) throw std::bad_alloc();
  void* p = a.Allocate(n * int64_t(sizeof(T)));
  if (!p) throw std::bad_alloc();
  return static_cast<T*>(p);
}

}  // namespace

double* EngineContext::AllocF64(int64_t n) { return Checked<double>(*mAllocator, n); }
float* EngineContext::AllocF32(int64_t n) { return Checked<float>(*mAllocator, n); }
uint8_t* EngineContext::AllocBytes(int64_t n) { return Checked<uint8_t>(*mAllocator, n); }

uint8_t* EngineContext::AllocZeroedBytes(int64_t bytes, const void* owner) {
  if (bytes < 1 || bytes > std::numeric_limits<int32_t>::max()) throw std::bad_alloc();
  for (size_t i = 0; i < mReserveCount; ++i) {
    SetAside& r = mReserve[i];
    if (r.owner != owner || r.bytes != bytes || !r.block.load(std::memory_order_relaxed)) continue;
    // The relaxed load above only skips empty places; the exchange decides who owns the block. If
    // it comes back null, the search goes on.
    if (void* block = r.block.exchange(nullptr, std::memory_order_acq_rel)) return static_cast<uint8_t*>(block);
  }
  void* p = mAllocator->AllocateZeroed(bytes);
  if (!p) throw std::bad_alloc();
  return static_cast<uint8_t*>(p);
}

void EngineContext::Free(void* block) {
  if (!block) return;
  // Relaxed order is enough, since a thread only has to recognise an id it stored itself. The
  // default id stored when no thread holds frees matches no running thread.
  if (mFreesHeldBy.load(std::memory_order_relaxed) == std::this_thread::get_id()) {
    LetGo(block);
    return;
  }
  ReleaseBlock(block);
}

void EngineContext::HoldFrees(bool hold) {
  mFreesHeldBy.store(hold ? std::this_thread::get_id() : std::thread::id(), std::memory_order_relaxed);
}

void EngineContext::LetGo(void* block) {
  if (!block) return;
  for (std::atomic<void*>& place : mLetGo) {
    // Set to null on every pass, because a failed exchange overwrites it with the block found in
    // that place.
    void* empty = nullptr;
    if (place.compare_exchange_strong(empty, block, std::memory_order_release, std::memory_order_relaxed)) return;
  }
  ReleaseBlock(block);
}

void EngineContext::FreeLetGo() {
  for (std::atomic<void*>& place : mLetGo)
    if (void* block = place.exchange(nullptr, std::memory_order_acquire)) ReleaseBlock(block);
}

bool EngineContext::NotedResident(const void* block) const {
  if (!block) return false;
  for (const std::atomic<const void*>& place : mResident)
    if (place.load(std::memory_order_acquire) == block) return true;
  return false;
}

void EngineContext::NoteResident(const void* block) {
  if (!block || NotedResident(block)) return;
  for (std::atomic<const void*>& place : mResident) {
    const void* empty = nullptr;
    if (place.compare_exchange_strong(empty, block, std::memory_order_acq_rel, std::memory_order_relaxed)) return;
  }
}

// Walks every place without stopping at a match, since two threads noting the same block at once
// can fill two. The note must go before the release: afterwards the address may belong to a new
// block, whose own note would be erased.
void EngineContext::ReleaseBlock(void* block) {
  for (std::atomic<const void*>& place : mResident) {
    const void* noted = block;
    if (place.load(std::memory_order_relaxed) == block)
      place.compare_exchange_strong(noted, nullptr, std::memory_order_acq_rel, std::memory_order_relaxed);
  }
  mAllocator->Release(block);
}

EngineContext::~EngineContext() {
  // Must come first: it moves untaken blocks into the queue that FreeLetGo then empties.
  ReleaseReserve();
  FreeLetGo();
}

void EngineContext::Reserve(ReservedBlocks& into, const void* owner, int64_t bytes) {
  if (bytes < 1 || bytes > std::numeric_limits<int32_t>::max()) throw std::bad_alloc();
  // Makes room before allocating, so that push_back cannot throw and leak the new block.
  into.reserve(into.size() + 1);
  void* p = mAllocator->AllocateZeroed(bytes);
  if (!p) throw std::bad_alloc();
  into.push_back({owner, bytes, p});
}

void EngineContext::InstallReserve(ReservedBlocks& blocks, double rate) {
  ReleaseReserve();
  mReserve = blocks.empty() ? nullptr : std::make_unique<SetAside[]>(blocks.size());
  mReserveCount = blocks.size();
  for (size_t i = 0; i < blocks.size(); ++i) {
    mReserve[i].owner = blocks[i].owner;
    mReserve[i].bytes = blocks[i].bytes;
    mReserve[i].block.store(blocks[i].block, std::memory_order_release);
  }
  // The blocks now belong to mReserve; clearing the list keeps the caller from holding them too.
  blocks.clear();
  mReservedRate.store(mReserveCount ? rate : 0.0, std::memory_order_release);
}

void* EngineContext::ReservedFor(const void* owner, int64_t* bytes) const {
  for (size_t i = 0; i < mReserveCount; ++i) {
    if (mReserve[i].owner != owner) continue;
    if (void* block = mReserve[i].block.load(std::memory_order_acquire)) {
      *bytes = mReserve[i].bytes;
      return block;
    }
  }
  return nullptr;
}

void EngineContext::ReleaseReserve() {
  // Each exchange leaves null behind, so a second call finds nothing to let go of, and a block
  // already taken is passed over.
  for (size_t i = 0; i < mReserveCount; ++i) LetGo(mReserve[i].block.exchange(nullptr, std::memory_order_acq_rel));
  mReservedRate.store(0.0, std::memory_order_release);
}

double EngineContext::ClampRate(double hostRate) {
  // The negated comparison also catches NaN, which fails every comparison.
  if (!(hostRate >= kMinRate)) return kMinRate;
  if (hostRate > kMaxRate) return kMaxRate;
  return hostRate;
}

void EngineContext::ApplyRate(double hostRate) {
  double r = ClampRate(hostRate);
  mRate = r;
  mRateRatio = RatioAt(r);
  mInverseRateRatio = 1.0 / (r / kDefaultRate);
  mSamplesPerMs = 0.001 * r;
  mHalfRate = 0.5 * r;
  // At 8000 Hz 1 ms is 8 samples, so the block's 32 wins; above 32000 Hz the millisecond does.
  mMinDelay = std::max(0.001 * r, double(kBlock));
  mMinSmoothDelay = 0.0001 * r;
  mInverseRate = 1.0 / r;
  mHundredOverRate = 100.0 / r;
  mLatencyMs = int32_t(std::floor(r / 1000.0));
  // The limiter's times are milliseconds at every rate.
  mLimiterC = LimiterCoefficientsAt(r);
  mDisplayHold = int32_t(r * 2.0 / 25.0);
  mDelayMemoryLength = DelayMemoryLengthAt(r);
  // Never falls below the 46 of 44100 Hz: 192000 Hz alone would give 10, while 8000 Hz raises it
  // to 256.
  lfoIncrementHigh = std::max(HighestLfoIncrement(kDefaultRate), HighestLfoIncrement(r));
}

int32_t EngineContext::Rand() {
  int32_t v = 0;
  random_r(&mRandom, &v);
  return v;
}

void EngineContext::SeedRandom(uint32_t seed) {
  // initstate_r needs the state pointer in mRandom to be null or valid, so the structure is
  // cleared first. Afterwards it points into mRandomState, which must stay where it is.
  std::memset(&mRandom, 0, sizeof mRandom);
  std::memset(mRandomState, 0, sizeof mRandomState);
  initstate_r(seed, mRandomState, sizeof mRandomState, &mRandom);
}
