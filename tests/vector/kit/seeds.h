#pragma once
// Scalar models of the seeds the reciprocal and reciprocal-square-root
// kernels start from (vector/frame/seeds.h): the correctly rounded value,
// with a subnormal input taken as a zero of its sign and a reciprocal below
// the smallest normal float flushed to a zero of its sign.
#include <immintrin.h>

#include <cmath>

namespace vpkit {

inline float flushSubnormal(float x) { return std::fabs(x) < 0x1p-126f ? std::copysign(0.0f, x) : x; }
inline float seedRecip(float x) {
  return flushSubnormal(_mm_cvtss_f32(_mm_div_ss(_mm_set_ss(1.0f), _mm_set_ss(flushSubnormal(x)))));
}
inline float seedRecipSqrt(float x) {
  const __m128 root = _mm_sqrt_ss(_mm_set_ss(flushSubnormal(x)));
  return _mm_cvtss_f32(_mm_div_ss(_mm_set_ss(1.0f), root));
}

}  // namespace vpkit
