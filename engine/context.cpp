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
    if (bytes < 0 || bytes > std::numeric_limits<int32_t>::max()) return nullptr;
    return vpAllocBytes(int32_t(bytes));
  }
  void Release(void* block) override { vpFree(block); }
};

double OnePole44k(double seconds) { return std::exp(-1.0 / (seconds * EngineContext::kDefaultRate)); }

// LFO table entries a sample for 500 Hz through the 4096-entry table.
int32_t HighestLfoIncrement(double rate) { return int32_t(4096.0 * 500.0 * (1.0 / rate)); }

}  // namespace

EngineAllocator& DefaultEngineAllocator() {
  static VectorAllocator allocator;
  return allocator;
}

EngineContext::EngineContext(EngineAllocator* allocator)
    : mAllocator(allocator ? allocator : &DefaultEngineAllocator()) {
  mLimiterC = {OnePole44k(0.0005), OnePole44k(0.003), OnePole44k(0.01), OnePole44k(0.02),
               OnePole44k(0.1),    OnePole44k(1.0),   OnePole44k(2.0)};
  double inv = 1.0 / Rate();
  lfoIncrementLow = int32_t(4096.0 * 0.001 * inv);
  lfoIncrementHigh = HighestLfoIncrement(Rate());
  SeedRandom(1);
}

namespace {

template <class T>
T* Checked(EngineAllocator& a, int64_t n) {
  if (n < 1 || n > std::numeric_limits<int32_t>::max() / int64_t(sizeof(T))) throw std::bad_alloc();
  void* p = a.Allocate(n * int64_t(sizeof(T)));
  if (!p) throw std::bad_alloc();
  return static_cast<T*>(p);
}

}  // namespace

double* EngineContext::AllocF64(int64_t n) { return Checked<double>(*mAllocator, n); }
float* EngineContext::AllocF32(int64_t n) { return Checked<float>(*mAllocator, n); }
uint8_t* EngineContext::AllocBytes(int64_t n) { return Checked<uint8_t>(*mAllocator, n); }

void EngineContext::Free(void* block) {
  if (block) mAllocator->Release(block);
}

double EngineContext::ClampRate(double hostRate) {
  if (!(hostRate >= kMinRate)) return kMinRate;
  if (hostRate > kMaxRate) return kMaxRate;
  return hostRate;
}

void EngineContext::ApplyRate(double hostRate) {
  double r = ClampRate(hostRate);
  mRate = r;
  mRateRatio = r / kDefaultRate;
  mInverseRateRatio = 1.0 / (r / kDefaultRate);
  mSamplesPerMs = 0.001 * r;
  mHalfRate = 0.5 * r;
  mMinDelay = std::max(0.001 * r, double(kBlock));
  mMinSmoothDelay = 0.0001 * r;
  mInverseRate = 1.0 / r;
  mHundredOverRate = 100.0 / r;
  mLatencyMs = int32_t(std::floor(r / 1000.0));
  mDisplayHold = int32_t(r * 2.0 / 25.0);
  mDelayMemoryLength = int32_t(r * 8.0 + 1000.0);
  lfoIncrementHigh = std::max(HighestLfoIncrement(kDefaultRate), HighestLfoIncrement(r));
}

int32_t EngineContext::Rand() {
  int32_t v = 0;
  random_r(&mRandom, &v);
  return v;
}

void EngineContext::SeedRandom(uint32_t seed) {
  std::memset(&mRandom, 0, sizeof mRandom);
  std::memset(mRandomState, 0, sizeof mRandomState);
  initstate_r(seed, mRandomState, sizeof mRandomState, &mRandom);
}
