#pragma once
// Test hook: the memory kernels report which design they took. With no hook
// installed a report costs one relaxed load, once per kernel call.
#include <atomic>
#include <cstdint>

namespace vp {

enum class KernelPath : uint8_t {
  CopyDesignA,     // SSE4.2-level byte copy
  CopyDesignB,     // SSE2-level byte copy
  CopyAvx,         // AVX byte copy for blocks below 32 KiB
  CopyLarge,       // AVX2 large-block copy
  CopyString,      // repeated string move
  CopyDescending,  // a copy that ran from the end to the start
  CopyStreamed,    // a copy with non-temporal stores
  MoveSse,
  MoveAvx2,
  ZeroSse,
  ZeroAvx,
  ZeroString,      // repeated string store
  ZeroStreamed,
  FillSse,
  FillAvx2,
  FillStreamed,
};

using KernelHook = void (*)(KernelPath);
extern std::atomic<KernelHook> gKernelHook;

inline void traceKernel(KernelPath path) {
  if (KernelHook hook = gKernelHook.load(std::memory_order_relaxed)) [[unlikely]]
    hook(path);
}

}  // namespace vp
