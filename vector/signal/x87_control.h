#pragma once
// The calling thread's x87 control word, read and partly replaced. The
// extended-precision trigonometric path forces 64-bit precision control for
// its run; the Chebyshev design keeps the zero-divide mask bit.
#include <cstdint>

namespace vp {

// The control word in the low 16 bits.
inline int32_t vpGetX87ControlWord() {
  uint16_t cw;
  asm volatile("fnstcw %0" : "=m"(cw) : : "memory");
  return cw;
}

// Loads (old & ~mask) | (value & mask); returns the old word in the low 16
// bits.
inline int32_t vpSetX87ControlWord(uint64_t value, uint64_t mask) {
  uint16_t old;
  asm volatile("fnstcw %0" : "=m"(old) : : "memory");
  uint16_t next = static_cast<uint16_t>((old & ~mask) | (value & mask));
  asm volatile("fldcw %0" : : "m"(next) : "memory");
  return old;
}

}  // namespace vp
