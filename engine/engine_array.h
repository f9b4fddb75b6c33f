#pragma once
// Memory an engine block owns: an aligned array from the context's
// allocator, released with the block. Allocation throws std::bad_alloc; a
// failed Reset leaves the array empty.
#include <cstdint>
#include <new>

#include "engine/context.h"

template <class T>
class EngineArray {
 public:
  explicit EngineArray(EngineContext& ctx) : mCtx(&ctx) {}
  EngineArray(EngineContext& ctx, int64_t n) : mCtx(&ctx) { Reset(n); }
  ~EngineArray() { Release(); }
  EngineArray(const EngineArray&) = delete;
  EngineArray& operator=(const EngineArray&) = delete;

  // Releases what is held, then allocates n elements (not cleared).
  void Reset(int64_t n) {
    Release();
    if (n < 1 || n > INT32_MAX / int64_t(sizeof(T))) throw std::bad_alloc();
    mData = reinterpret_cast<T*>(mCtx->AllocBytes(n * int64_t(sizeof(T))));
    mSize = n;
  }
  // Releases what is held, then takes n zero-filled elements for `owner`
  // (EngineContext::AllocZeroedBytes).
  void ResetZeroed(int64_t n, const void* owner) {
    Release();
    if (n < 1 || n > INT32_MAX / int64_t(sizeof(T))) throw std::bad_alloc();
    mData = reinterpret_cast<T*>(mCtx->AllocZeroedBytes(n * int64_t(sizeof(T)), owner));
    mSize = n;
  }
  void Release() {
    mCtx->Free(mData);
    mData = nullptr;
    mSize = 0;
  }

  T* get() const { return mData; }
  T& operator[](int64_t i) const { return mData[i]; }
  int64_t size() const { return mSize; }
  explicit operator bool() const { return mData != nullptr; }

 private:
  EngineContext* mCtx;
  T* mData = nullptr;
  int64_t mSize = 0;
};
