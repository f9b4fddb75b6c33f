#pragma once
// Floating-point control guard of the vector-math kernels: during a call the
// x87 exceptions are masked and MXCSR runs with all exceptions masked, round
// to nearest, flush-to-zero and denormals-are-zero off; the caller's control
// settings come back on exit.
//
// The guard sits on the fixed cost of every call, so it is inline and touches
// a control register only when that changes its value. The accesses are
// volatile asm with a memory clobber: nothing moves across them.
#include <cstdint>

namespace vp {

struct VmFpGuard {
  uint32_t savedMxcsr = 0;  // MXCSR as read at entry
  uint16_t savedX87 = 0;
  uint16_t newX87 = 0;
  uint32_t changed = 0;  // bit 0: x87 word loaded, bit 1: MXCSR loaded
};

inline uint32_t vmReadMxcsr() noexcept {
  uint32_t m;
  __asm__ volatile("stmxcsr %0" : "=m"(m) : : "memory");
  return m;
}
inline void vmLoadMxcsr(uint32_t m) noexcept {
  __asm__ volatile("ldmxcsr %0" : : "m"(m) : "memory");
}
inline uint16_t vmReadX87Control() noexcept {
  uint16_t w;
  __asm__ volatile("fnstcw %0" : "=m"(w) : : "memory");
  return w;
}
inline void vmLoadX87Control(uint16_t w) noexcept {
  __asm__ volatile("fldcw %0" : : "m"(w) : "memory");
}
inline void vmClearX87Flags() noexcept { __asm__ volatile("fnclex" : : : "memory"); }

inline uint16_t vmReadX87Status() noexcept {
  uint16_t sw;
  __asm__ volatile("fnstsw %0" : "=a"(sw) : : "memory");
  return sw;
}
// Exception flags, stack fault, error summary and busy: what the clear resets.
inline constexpr uint16_t kVmX87FlagBits = 0x80FF;

// Clears the x87 exception flags. Clearing is far slower than reading the
// status word, and the flags are nearly always clear already: the status word
// decides.
inline void vmClearX87FlagsIfSet() noexcept {
  if (vmReadX87Status() & kVmX87FlagBits) [[unlikely]]
    vmClearX87Flags();
}

// Stores the x87 control word in *saved; if its six exception masks are not
// all set, writes the masked word to *masked, clears the x87 flags, loads it
// and returns 1; otherwise returns 0.
int vmDeferredX87Guard(uint16_t* saved, uint16_t* masked) noexcept;

inline constexpr uint32_t kVmRequiredMxcsr = 0x1F80;

// SSE half only; the x87 half follows through vmDeferredX87Guard (Avx512).
inline void vmFpGuardEnterSse(VmFpGuard& g) noexcept {
  uint32_t m = vmReadMxcsr();
  g.savedMxcsr = m;
  if ((m & 0xFFC0u) != kVmRequiredMxcsr) [[unlikely]] {
    vmLoadMxcsr((m & 0xFFFF003Fu) + kVmRequiredMxcsr);
    g.changed |= 2;
  }
}

// Both halves at entry (levels below Avx512).
inline void vmFpGuardEnter(VmFpGuard& g) noexcept {
  uint16_t w = vmReadX87Control();
  g.savedX87 = w;
  if ((w & 0x3F) != 0x3F) [[unlikely]] {
    g.newX87 = static_cast<uint16_t>(w | 0x3F);
    vmClearX87Flags();
    vmLoadX87Control(g.newX87);
    g.changed |= 1;
  }
  vmFpGuardEnterSse(g);
}

// Lighter entry of the Baseline/Sse42 Fast logarithm: only the MXCSR masks
// are forced (rounding, FTZ and DAZ stay the caller's), while the x87 word
// gets its masks, 53-bit precision and round to nearest.
inline void vmFpGuardEnterLight(VmFpGuard& g) noexcept {
  uint16_t w = vmReadX87Control();
  if ((w & 0x0F3F) != 0x023F) {
    g.savedX87 = w;
    g.newX87 = static_cast<uint16_t>((w & 0xF0C0) + 0x023F);
    vmClearX87Flags();
    vmLoadX87Control(g.newX87);
    g.changed |= 1;
  }
  uint32_t m = vmReadMxcsr();
  g.savedMxcsr = m;
  if ((m & kVmRequiredMxcsr) != kVmRequiredMxcsr) {
    vmLoadMxcsr(m | kVmRequiredMxcsr);
    g.changed |= 2;
  }
}

// Exit: x87 flags cleared, the caller's x87 word back; the caller's MXCSR
// back if it was changed, else its five error flags cleared (precision as the
// work left it).
inline void vmFpGuardExit(const VmFpGuard& g) noexcept {
  vmClearX87FlagsIfSet();
  if (g.changed & 1) vmLoadX87Control(g.savedX87);
  if (g.changed & 2) {
    vmLoadMxcsr(g.savedMxcsr);
  } else {
    uint32_t m = vmReadMxcsr();
    if (m & 0x1Fu) vmLoadMxcsr(m & ~0x1Fu);
  }
}

// The same exit for a call in which no outside code (error hook) and no
// scalar routine ran since the entry. Then MXCSR still holds the control bits
// read at entry and no x87 instruction ran, so `x87Status`, the x87 status
// word read at entry (after the entry's own clear, if any), still holds.
// Reading the status word waits for all work in flight, at entry it costs far
// less. When the precision flag was already raised at entry the result of
// the MXCSR exit is known without reading the register: the entry value with
// the five error flags cleared, and loading that costs far less than a read.
inline void vmFpGuardExitUntouched(const VmFpGuard& g, uint16_t x87Status) noexcept {
  if (x87Status & kVmX87FlagBits) [[unlikely]]
    vmClearX87Flags();
  if (g.changed & 1) vmLoadX87Control(g.savedX87);
  if (g.changed & 2) {
    vmLoadMxcsr(g.savedMxcsr);
  } else if (g.savedMxcsr & 0x20u) [[likely]] {
    vmLoadMxcsr(g.savedMxcsr & ~0x1Fu);
  } else {
    uint32_t m = vmReadMxcsr();
    if (m & 0x1Fu) vmLoadMxcsr(m & ~0x1Fu);
  }
}

}  // namespace vp
