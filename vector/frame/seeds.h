#pragma once
// Starting values of the reciprocal and reciprocal-square-root kernels that
// are the same on every x86-64 processor. The processor's own estimates
// (rcpps, rsqrtps, their wider forms and the 14-bit double forms) are each
// maker's own approximations, so a kernel refined from them has last bits
// that depend on who made the processor, and so does every rendering that
// uses it. These seeds are the correctly rounded quotient or root instead:
// at least as accurate as any estimate, so the kernels' own refinement keeps
// (or betters) its accuracy, and a function of the input alone.
//
// The single-precision seeds keep the estimates' architectural behaviour at
// the edges, which the kernels' special cases were built on: a subnormal
// input counts as a zero of its sign (giving an infinity), and a reciprocal
// below the smallest normal float is a zero of its sign. Zeros, infinities,
// negatives (for the root) and NaN give what the estimates give. The double
// seeds follow the 14-bit estimates, which treat subnormals as numbers.
//
// Included only by level sources (the code differs per instruction set).
#include <immintrin.h>

#include "vector/frame/level.h"

namespace vp::VP_NS::seed {

// Subnormal lanes of x replaced by zeros of their sign. The test is on the
// bits, so that it raises no flag (a comparison of floats would raise the
// denormal flag, which the estimates never do).
inline __m128 flushSubnormal(__m128 x) {
  const __m128i magnitude = _mm_and_si128(_mm_castps_si128(x), _mm_set1_epi32(0x7FFFFFFF));
  const __m128i tiny = _mm_cmplt_epi32(magnitude, _mm_set1_epi32(0x00800000));
  return _mm_castsi128_ps(_mm_andnot_si128(_mm_and_si128(tiny, magnitude), _mm_castps_si128(x)));
}
inline __m128 recip(__m128 x) { return flushSubnormal(_mm_div_ps(_mm_set1_ps(1.0f), flushSubnormal(x))); }
// 1/sqrt(x) is never below the smallest normal float: no flush on the way out.
inline __m128 recipSqrt(__m128 x) { return _mm_div_ps(_mm_set1_ps(1.0f), _mm_sqrt_ps(flushSubnormal(x))); }

#if VP_LEVEL >= 3
inline __m256 flushSubnormal(__m256 x) {
  const __m256i magnitude = _mm256_and_si256(_mm256_castps_si256(x), _mm256_set1_epi32(0x7FFFFFFF));
  const __m256i tiny = _mm256_cmpgt_epi32(_mm256_set1_epi32(0x00800000), magnitude);
  return _mm256_castsi256_ps(_mm256_andnot_si256(_mm256_and_si256(tiny, magnitude), _mm256_castps_si256(x)));
}
inline __m256 recip(__m256 x) {
  return flushSubnormal(_mm256_div_ps(_mm256_set1_ps(1.0f), flushSubnormal(x)));
}
inline __m256 recipSqrt(__m256 x) {
  return _mm256_div_ps(_mm256_set1_ps(1.0f), _mm256_sqrt_ps(flushSubnormal(x)));
}
#endif

#if VP_LEVEL >= 4
// Rounded to nearest with no flag raised, as the 14-bit estimates raise none.
inline __m512d recip(__m512d x) {
  return _mm512_div_round_pd(_mm512_set1_pd(1.0), x, _MM_FROUND_TO_NEAREST_INT | _MM_FROUND_NO_EXC);
}
inline __m512d recipSqrt(__m512d x) {
  constexpr int kQuiet = _MM_FROUND_TO_NEAREST_INT | _MM_FROUND_NO_EXC;
  return _mm512_div_round_pd(_mm512_set1_pd(1.0), _mm512_sqrt_round_pd(x, kQuiet), kQuiet);
}
// 1/m for m a normal float's value (a mantissa brought into a small range),
// where single precision is more than the caller keeps and is faster.
inline __m512d recipNarrow(__m512d m) { return _mm512_cvtps_pd(recip(_mm512_cvtpd_ps(m))); }
#endif

}  // namespace vp::VP_NS::seed
