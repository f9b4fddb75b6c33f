#pragma once
// Helpers shared by the arithmetic, reduction and threshold tests: special
// values, random vectors and the levels this machine can run.
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <vector>

#include "vector/kit/kit.h"

namespace arithtest {

inline double dbl(uint64_t b) { return vpkit::fromBits(b); }
inline uint64_t bits(double x) { return vpkit::toBits(x); }
inline float flt(uint32_t b) { return std::bit_cast<float>(b); }
inline uint32_t bits(float x) { return std::bit_cast<uint32_t>(x); }

inline const std::vector<double>& specialDoubles() {
  static const std::vector<double> v = {
      0.0, -0.0, 1.0, -1.0, 3.0, -7.5, 1e300, -1e300, 1e-300,
      std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity(),
      dbl(0x7FF8000000000000ull),  // quiet NaN
      dbl(0xFFF8000000000123ull),  // negative quiet NaN with payload
      dbl(0x7FF0000000000001ull),  // signalling NaN
      dbl(0x0000000000000001ull),  // smallest subnormal
      dbl(0x800FFFFFFFFFFFFFull),  // negative subnormal
      dbl(0x0010000000000000ull),  // smallest normal
      std::numeric_limits<double>::max()};
  return v;
}

inline const std::vector<float>& specialFloats() {
  static const std::vector<float> v = {
      0.0f, -0.0f, 1.0f, -1.0f, 3.0f, -7.5f, 1e30f, -1e30f,
      std::numeric_limits<float>::infinity(), -std::numeric_limits<float>::infinity(),
      flt(0x7FC00000u), flt(0xFFC00123u), flt(0x7F800001u), flt(0x00000001u), flt(0x807FFFFFu),
      std::numeric_limits<float>::max()};
  return v;
}

// Random values over many magnitudes with a sprinkling of special values.
inline double randomDouble(std::mt19937_64& rng, bool specials = true) {
  std::uniform_int_distribution<int> pick(0, 9);
  if (specials && pick(rng) == 0) {
    const auto& s = specialDoubles();
    return s[std::uniform_int_distribution<size_t>(0, s.size() - 1)(rng)];
  }
  std::uniform_real_distribution<double> mant(-1.0, 1.0);
  std::uniform_int_distribution<int> ex(-40, 40);
  return std::ldexp(mant(rng), ex(rng));
}

inline float randomFloat(std::mt19937_64& rng, bool specials = true) {
  std::uniform_int_distribution<int> pick(0, 9);
  if (specials && pick(rng) == 0) {
    const auto& s = specialFloats();
    return s[std::uniform_int_distribution<size_t>(0, s.size() - 1)(rng)];
  }
  std::uniform_real_distribution<float> mant(-1.0f, 1.0f);
  std::uniform_int_distribution<int> ex(-20, 20);
  return std::ldexp(mant(rng), ex(rng));
}

// The levels this machine runs; the others are reported once as skipped by
// the tests that need every level.
inline std::vector<int> runnableLevels() {
  std::vector<int> out;
  for (int l = 0; l <= 4; ++l)
    if (vpkit::levelSupported(l)) out.push_back(l);
  return out;
}

}  // namespace arithtest
