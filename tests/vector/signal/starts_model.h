#pragma once
// Scalar models of the starting values of the signal kernels' float
// reciprocal and reciprocal-square-root refinements: a guess by integer
// subtraction on the bit pattern and two Newton steps of separate float
// operations in the common range [2^-64, 2^64), the edges by their rules.
#include <cstdint>
#include <cstring>

namespace starttest {

inline uint32_t bitsOf(float x) {
  uint32_t u;
  std::memcpy(&u, &x, sizeof u);
  return u;
}
inline float fromBits(uint32_t u) {
  float x;
  std::memcpy(&x, &u, sizeof x);
  return x;
}
inline bool common(uint32_t a) { return a >= 0x1F800000u && a < 0x5F800000u; }

inline float newtonRecip(float x) {
  float r = fromBits(0x7EF311C3u - bitsOf(x));
  for (int step = 0; step < 2; ++step) r = r * (2.0f - x * r);
  return r;
}
inline float newtonRecipSqrt(float x) {
  const float h = x * 0.5f;
  float y = fromBits(0x5F375A86u - (bitsOf(x) >> 1));
  for (int step = 0; step < 2; ++step) y = y * (1.5f - h * (y * y));
  return y;
}

inline float startRecip(float x) {
  const uint32_t b = bitsOf(x), a = b & 0x7FFFFFFFu, sign = b & 0x80000000u;
  if (a > 0x7F800000u) return fromBits(b | 0x00400000u);
  if (a < 0x00800000u) return fromBits(sign | 0x7F800000u);
  if (a > 0x7E800000u) return fromBits(sign);
  if (common(a)) return newtonRecip(x);
  const float scale = a < 0x1F800000u ? 0x1p64f : 0x1p-64f;
  const float r = newtonRecip(x * scale) * scale;
  return (bitsOf(r) & 0x7FFFFFFFu) < 0x00800000u ? fromBits(sign) : r;
}
inline float startRecipSqrt(float x) {
  const uint32_t b = bitsOf(x), a = b & 0x7FFFFFFFu;
  if (a > 0x7F800000u) return fromBits(b | 0x00400000u);
  if (a < 0x00800000u) return fromBits((b & 0x80000000u) | 0x7F800000u);
  if (b != a) return fromBits(0xFFC00000u);
  if (a == 0x7F800000u) return 0.0f;
  if (common(a)) return newtonRecipSqrt(x);
  const bool small = a < 0x1F800000u;
  return newtonRecipSqrt(x * (small ? 0x1p64f : 0x1p-64f)) * (small ? 0x1p32f : 0x1p-32f);
}

}  // namespace starttest
