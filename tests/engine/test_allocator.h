#pragma once
// An engine allocator for tests: counts allocations per thread and can be
// told to fail.
#include <atomic>
#include <cstdint>
#include <thread>

#include "engine/context.h"

class TestAllocator : public EngineAllocator {
 public:
  void* Allocate(int64_t bytes) override {
    if (!Count()) return nullptr;
    return DefaultEngineAllocator().Allocate(bytes);
  }
  void* AllocateZeroed(int64_t bytes) override {
    if (!Count()) return nullptr;
    return DefaultEngineAllocator().AllocateZeroed(bytes);
  }
  void Release(void* block) override {
    releases.fetch_add(1);
    DefaultEngineAllocator().Release(block);
  }

  // -1: never fail; n >= 0: the next n allocations succeed, the rest fail.
  std::atomic<int64_t> failAfter{-1};
  std::atomic<int64_t> allocations{0};
  std::atomic<int64_t> releases{0};
  std::atomic<int64_t> watchedAllocations{0};
  std::thread::id watchThread;

 private:
  // Counts an allocation; false when it is to fail.
  bool Count() {
    allocations.fetch_add(1);
    if (watchThread == std::this_thread::get_id()) watchedAllocations.fetch_add(1);
    if (failAfter.load() == 0) return false;
    if (failAfter.load() > 0) failAfter.fetch_sub(1);
    return true;
  }
};
