#pragma once
// Test hook: the memory kernels report which design they took. An entry
// loads the hook once and hands it down; with no hook installed the
// inlined fast paths see a null hook and carry no report code at all.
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

// The hook as one call found it.
struct Trace {
  KernelHook hook;
  void operator()(KernelPath path) const {
    if (hook != nullptr) [[unlikely]]
      hook(path);
  }
};

inline Trace currentTrace() { return Trace{gKernelHook.load(std::memory_order_relaxed)}; }

}  // namespace vp
