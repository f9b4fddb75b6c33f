#pragma once
// Bit-level helpers of the scalar functions, one copy per processor level
// (include only from *.levels.cpp files).
#include <cstdint>

#include "vector/frame/level.h"

namespace vp::VP_NS::sbits {

constexpr uint64_t of(double x) { return __builtin_bit_cast(uint64_t, x); }
constexpr double make(uint64_t b) { return __builtin_bit_cast(double, b); }
inline uint32_t ofF(float x) { return __builtin_bit_cast(uint32_t, x); }
inline float makeF(uint32_t b) { return __builtin_bit_cast(float, b); }

// Top 16 bits of the pattern with the sign cleared: exponent and the four
// leading fraction bits.
inline uint32_t high16(double x) { return static_cast<uint32_t>(of(x) >> 48) & 0x7FFF; }

// Biased exponent field.
inline uint32_t expField(double x) { return static_cast<uint32_t>(of(x) >> 52) & 0x7FF; }

// x with all but the leading n fraction bits cleared.
inline double keepFraction(double x, int n) { return make(of(x) & ~((uint64_t{1} << (52 - n)) - 1)); }

// Hides a value from constant folding, so an operation on it happens at run
// time and raises its flags.
inline double opaque(double v) {
  asm("" : "+x"(v));
  return v;
}
inline float opaqueF(float v) {
  asm("" : "+x"(v));
  return v;
}

// Keeps a computation whose only purpose is the flag it raises.
inline void keep(double v) { asm volatile("" : : "x"(v)); }

}  // namespace vp::VP_NS::sbits
