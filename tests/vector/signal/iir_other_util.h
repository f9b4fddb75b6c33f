#pragma once
// Shared helpers of the tests of the IIR kernels for other sample types:
// level iteration over the kernels' level tables, guarded arrays, random
// values and the scalar conversions the models use.
#include <bit>
#include <cfenv>
#include <cmath>
#include <complex>
#include <cstdint>
#include <cstring>
#include <limits>
#include <vector>

#include "vector/kit/kit.h"
#include "vector/signal/iir_other_builders.h"
#include "vector/signal/iir_other_types.h"

namespace othertest {

using vpkit::GuardSide;
template <class T>
using Guarded = vpkit::GuardedBuffer<T>;
using Cplx = std::complex<double>;

// Runs body(level, kernel) for every level that carries the kernel and that
// this machine can run.
template <class Fn, class Body>
void eachLevel(const vp::LevelTable<Fn>& table, Body&& body) {
  for (int level = 0; level <= 4; ++level) {
    if (!table[level] || !vpkit::levelSupported(level)) continue;
    SCOPED_TRACE("level " + std::to_string(level));
    body(level, table[level]);
  }
}

// Deterministic pseudo-random values.
struct Random {
  uint32_t s;
  explicit Random(uint32_t seed) : s(seed) {}
  uint32_t next() { return s = s * 1664525u + 1013904223u; }
  // Full 53-bit mantissas, so that sums of products round and their
  // grouping shows in the last bits.
  double uniform() {
    const double hi = static_cast<double>(next() >> 5), lo = static_cast<double>(next() >> 6);
    return (hi * 67108864.0 + lo) / 9007199254740992.0 * 2.0 - 1.0;
  }
  Cplx complex() { double r = uniform(); return {r, uniform()}; }
  int32_t i32() { return static_cast<int32_t>(next()); }
  int16_t i16() { return static_cast<int16_t>(next() >> 16); }
};

template <class T>
bool sameBits(const T* a, const T* b, size_t n) {
  return n == 0 || std::memcmp(a, b, n * sizeof(T)) == 0;
}

template <class T>
void copyIn(const Guarded<T>& dst, const std::vector<T>& src) {
  if (!src.empty()) std::memcpy(dst.data(), src.data(), src.size() * sizeof(T));
}

// A guarded array holding a copy of v.
template <class T>
struct Filled : Guarded<T> {
  explicit Filled(const std::vector<T>& v, size_t byteOffset = 0, GuardSide side = GuardSide::Back)
      : Guarded<T>(v.size(), byteOffset, side) {
    copyIn(*this, v);
  }
};

template <class T>
std::vector<T> copyOut(const Guarded<T>& src, size_t from, size_t n) {
  return std::vector<T>(src.data() + from, src.data() + from + n);
}

// Scalar conversions of the models, by the thread's rounding mode.
inline double minBound(double v, double hi) { return v < hi ? v : hi; }  // NaN gives hi
inline double maxBound(double v, double lo) { return v > lo ? v : lo; }
inline int32_t scaledI32(double y, double f) {
  return static_cast<int32_t>(std::nearbyint(maxBound(minBound(y * f, 2147483647.0), -2147483648.0)));
}
inline int16_t scaledI16(double y, double f) {
  return static_cast<int16_t>(std::nearbyint(maxBound(minBound(y * f, 32767.0), -32768.0)));
}
inline double factor(int32_t s) {
  return std::bit_cast<double>(uint64_t{0x3FF0000000000000} -
                               (static_cast<uint64_t>(static_cast<int64_t>(s)) << 52));
}

// MXCSR with round toward zero for the life of the object.
struct RoundTowardZero {
  vpkit::MxcsrGuard guard;
  int saved = std::fegetround();
  RoundTowardZero() {
    std::fesetround(FE_TOWARDZERO);
    vpkit::writeMxcsr((guard.saved() & ~0x6000u) | 0x6000u);
  }
  ~RoundTowardZero() { std::fesetround(saved); }
};

// The control bits of MXCSR (everything but the flags).
inline uint32_t mxcsrControl() { return vpkit::readMxcsr() & 0xFFC0u; }

constexpr GuardSide kSides[] = {GuardSide::Back, GuardSide::Front};

}  // namespace othertest
