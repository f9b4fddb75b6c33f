#pragma once
// Floating-point control guard of the vector-math kernels: during a call the
// x87 exceptions are masked and MXCSR runs with all exceptions masked, round
// to nearest, flush-to-zero and denormals-are-zero off; the caller's control
// settings come back on exit.
#include <cstdint>

namespace vp {

struct VmFpGuard {
  uint32_t savedMxcsr = 0;
  uint16_t savedX87 = 0;
  uint16_t newX87 = 0;
  uint32_t changed = 0;  // bit 0: x87 word loaded, bit 1: MXCSR loaded
};

// Both halves at entry (levels below Avx512).
void vmFpGuardEnter(VmFpGuard& g) noexcept;
// SSE half only; the x87 half follows through vmDeferredX87Guard (Avx512).
void vmFpGuardEnterSse(VmFpGuard& g) noexcept;
// Lighter entry of the Baseline/Sse42 Fast logarithm: only the MXCSR masks
// are forced (rounding, FTZ and DAZ stay the caller's), while the x87 word
// gets its masks, 53-bit precision and round to nearest.
void vmFpGuardEnterLight(VmFpGuard& g) noexcept;
void vmFpGuardExit(const VmFpGuard& g) noexcept;

// Stores the x87 control word in *saved; if its six exception masks are not
// all set, writes the masked word to *masked, clears the x87 flags, loads it
// and returns 1; otherwise returns 0.
int vmDeferredX87Guard(uint16_t* saved, uint16_t* masked) noexcept;

}  // namespace vp
