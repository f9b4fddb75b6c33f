#pragma once
// Two doubles in one 128-bit register (the compiler's vector extension).
// Where each sample waits on the one before, a line's left and right
// channels run side by side, a lane each, with the very operations of the
// one-channel code; a lane-wise comparison gives a mask of all ones or zero.
#include <emmintrin.h>

#include <cstdint>

typedef double TwoDoubles __attribute__((vector_size(16)));
typedef int64_t TwoMasks __attribute__((vector_size(16)));

// Two doubles from memory, each loaded on its own: values just stored one
// at a time (a filter's memory as its kernel leaves it) are forwarded to
// two narrow loads, where one wide load would wait for both stores to
// reach the cache.
inline TwoDoubles LoadEach(const double* p) {
  __m128d v = _mm_load_sd(p);
  // Kept apart: the compiler would otherwise make the two loads one.
  asm("" : "+x"(v));
  return TwoDoubles(_mm_loadh_pd(v, p + 1));
}
