// Squares of floats, complex floats and complex doubles. A complex element
// squares as (re*re - im*im, 2*re*im), every operation rounded. Level 1 uses
// that form on every path; level 0 squares two or more complex floats at
// once as ((re - im) * (re + im), re * (im + im)) and a single one as
// ((re + im) * (re - im), re*im + re*im), so there the result of an element
// depends on whether it is squared alone (a leading element before the
// 16-byte boundary, or the last one).
#include "vector/signal/lanes_simd.h"
#include "vector/signal/other_types.h"

namespace vp::VP_NS {
#if VP_LEVEL <= 1
namespace {

#if VP_LEVEL == 0
inline void squareVector(__m128& re, __m128& im) {
  const __m128 r = _mm_mul_ps(_mm_sub_ps(re, im), _mm_add_ps(re, im));
  im = _mm_mul_ps(re, _mm_add_ps(im, im));
  re = r;
}
inline void squareSingle(const float* s, float* d) {
  const float re = at(s, 0), im = at(s, 1);
  const float p = re * im;
  put(d, 0, (re + im) * (re - im));
  put(d, 1, p + p);
}
#else
inline void squareVector(__m128& re, __m128& im) {
  const __m128 r = _mm_sub_ps(_mm_mul_ps(re, re), _mm_mul_ps(im, im));
  const __m128 p = _mm_mul_ps(re, im);
  im = _mm_add_ps(p, p);
  re = r;
}
inline void squareSingle(const float* s, float* d) {
  const float re = at(s, 0), im = at(s, 1);
  const float p = re * im;
  put(d, 0, re * re - im * im);
  put(d, 1, p + p);
}
#endif

// Squares `count` complex floats (2 or 4) as one vector operation.
inline void squareGroup(const float* s, float* d, int count) {
  float in[8] = {}, out[8];
  __builtin_memcpy(in, s, static_cast<size_t>(count) * 8);
  __m128 re, im, v0, v1;
  split4(loadu<__m128>(in), loadu<__m128>(in + 4), re, im);
  squareVector(re, im);
  join4(re, im, v0, v1);
  storeu(out, v0);
  storeu(out + 4, v1);
  __builtin_memcpy(d, out, static_cast<size_t>(count) * 8);
}

}  // namespace

// Every float squares on its own, so the shared register pass serves.
void vpSquareF32Kernel(const float* src, float* dst, int32_t n) {
  mapTo(src, dst, n, [](__m128i v) {
    const __m128 x = _mm_castsi128_ps(v);
    return _mm_castps_si128(_mm_mul_ps(x, x));
  });
}

// A leading element alone when dst lies 8 bytes past a 16-byte boundary;
// then groups (eight per turn at level 0, four at level 1), at most one
// group of four and one of two, and a last element alone.
void vpSquareComplexF32Kernel(const float* src, float* dst, int32_t n32) {
  const int64_t n = n32;
  constexpr int64_t kTurn = kLevel == 0 ? 8 : 4;
  int64_t i = 0;
  if (addressOf(dst) & 8) squareSingle(src, dst), i = 1;
  for (; n - i >= kTurn; i += kTurn) {
    for (int64_t k = 0; k < kTurn; k += 4) {
      __m128 re, im, v0, v1;
      split4(loadu<__m128>(src + 2 * (i + k)), loadu<__m128>(src + 2 * (i + k) + 4), re, im);
      squareVector(re, im);
      join4(re, im, v0, v1);
      storeu(dst + 2 * (i + k), v0);
      storeu(dst + 2 * (i + k) + 4, v1);
    }
  }
  if (n - i >= 4) squareGroup(src + 2 * i, dst + 2 * i, 4), i += 4;
  if (n - i >= 2) squareGroup(src + 2 * i, dst + 2 * i, 2), i += 2;
  if (i < n) squareSingle(src + 2 * i, dst + 2 * i);
}

#endif

#if VP_LEVEL == 1

// Pairs of complex doubles as two real and two imaginary lanes; a last odd
// element alone.
void vpSquareComplexF64Kernel(const double* src, double* dst, int32_t n32) {
  const int64_t n = n32;
  int64_t i = 0;
  for (; n - i >= 2; i += 2) {
    const __m128d v0 = loadu<__m128d>(src + 2 * i), v1 = loadu<__m128d>(src + 2 * i + 2);
    const __m128d re = _mm_unpacklo_pd(v0, v1), im = _mm_unpackhi_pd(v0, v1);
    const __m128d p = _mm_mul_pd(re, im);
    const __m128d r = _mm_sub_pd(_mm_mul_pd(re, re), _mm_mul_pd(im, im)), q = _mm_add_pd(p, p);
    storeu(dst + 2 * i, _mm_unpacklo_pd(r, q));
    storeu(dst + 2 * i + 2, _mm_unpackhi_pd(r, q));
  }
  if (i < n) {
    const double re = at(src, 2 * i), im = at(src, 2 * i + 1);
    const double p = re * im;
    put(dst, 2 * i, re * re - im * im);
    put(dst, 2 * i + 1, p + p);
  }
}

#endif
}  // namespace vp::VP_NS
