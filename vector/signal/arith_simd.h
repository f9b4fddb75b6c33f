#pragma once
// Per-level building blocks of the arithmetic, reduction and threshold
// families. Only *.levels.cpp files include this: everything lands in
// vp::VP_NS, so each processor level gets its own copy compiled with its own
// instruction set and the linker never mixes them.
#include <immintrin.h>

#include <cstddef>
#include <cstdint>

#include "vector/frame/level.h"
#include "vector/frame/status.h"
#include "vector/signal/arith_status.h"

namespace vp::VP_NS {

// Element-wise loops use 128-bit registers at the SSE levels and 256-bit
// registers from AVX on; the AVX-512 level keeps 256-bit loops as well (its
// 512-bit registers serve the division only).
#if VP_LEVEL >= 2
using VecD = __m256d;
using VecF = __m256;
#else
using VecD = __m128d;
using VecF = __m128;
#endif
inline constexpr int kLanesD = sizeof(VecD) / sizeof(double);
inline constexpr int kLanesF = sizeof(VecF) / sizeof(float);
inline constexpr bool kFused = kLevel >= 3;

template <class V, class T>
inline V loadu(const T* p) {
  V v;
  __builtin_memcpy(&v, p, sizeof(V));
  return v;
}
template <class V, class T>
inline void storeu(T* p, V v) {
  __builtin_memcpy(p, &v, sizeof(V));
}

// Element access that needs no alignment: vectors may start at any byte.
template <class T>
inline T at(const T* p, int64_t i) {
  return loadu<T>(p + i);
}
template <class T>
inline void put(T* p, int64_t i, T v) {
  storeu(p + i, v);
}

template <class V, class T>
inline V splat(T x) {
  V v{};
  for (size_t i = 0; i < sizeof(V) / sizeof(T); ++i) v[i] = x;
  return v;
}

inline uint64_t bitsOf(double x) {
  uint64_t u;
  __builtin_memcpy(&u, &x, 8);
  return u;
}
inline double doubleFrom(uint64_t u) {
  double x;
  __builtin_memcpy(&x, &u, 8);
  return x;
}
inline uint32_t bitsOf(float x) {
  uint32_t u;
  __builtin_memcpy(&u, &x, 4);
  return u;
}
inline float floatFrom(uint32_t u) {
  float x;
  __builtin_memcpy(&x, &u, 4);
  return x;
}

inline uintptr_t addressOf(const void* p) { return reinterpret_cast<uintptr_t>(p); }

// The correctly rounded square root, by the instruction at every level.
inline double sqrtOf(double x) { return _mm_cvtsd_f64(_mm_sqrt_sd(_mm_setzero_pd(), _mm_set_sd(x))); }

// Maximum and minimum with the instruction's rule: the first operand only
// when the comparison is true, the second otherwise (equal or unordered).
// Written with the instructions themselves so that every path of every level
// treats NaN, signed zeros and denormals-are-zero alike.
inline double maxOf(double a, double b) { return _mm_cvtsd_f64(_mm_max_sd(_mm_set_sd(a), _mm_set_sd(b))); }
inline double minOf(double a, double b) { return _mm_cvtsd_f64(_mm_min_sd(_mm_set_sd(a), _mm_set_sd(b))); }
inline __m128d maxOf(__m128d a, __m128d b) { return _mm_max_pd(a, b); }
inline __m128d minOf(__m128d a, __m128d b) { return _mm_min_pd(a, b); }
#if VP_LEVEL >= 2
inline __m256d maxOf(__m256d a, __m256d b) { return _mm256_max_pd(a, b); }
inline __m256d minOf(__m256d a, __m256d b) { return _mm256_min_pd(a, b); }
#endif

// Sign bit cleared, every other bit kept (no arithmetic, no exception).
inline double absOf(double x) { return doubleFrom(bitsOf(x) & 0x7FFFFFFFFFFFFFFFull); }
inline __m128d absOf(__m128d x) {
  return _mm_and_pd(x, _mm_castsi128_pd(_mm_set1_epi64x(0x7FFFFFFFFFFFFFFFll)));
}
#if VP_LEVEL >= 2
inline __m256d absOf(__m256d x) {
  return _mm256_and_pd(x, _mm256_castsi256_pd(_mm256_set1_epi64x(0x7FFFFFFFFFFFFFFFll)));
}
#endif

// Fused multiply-add where the level has it (one rounding), otherwise the
// product rounded and then the sum rounded.
inline double mulAdd(double a, double b, double c) {
  if constexpr (kFused) return __builtin_fma(a, b, c);
  else return a * b + c;
}
inline float mulAdd(float a, float b, float c) {
  if constexpr (kFused) return __builtin_fmaf(a, b, c);
  else return a * b + c;
}
inline VecD mulAdd(VecD a, VecD b, VecD c) {
#if VP_LEVEL >= 3
  return _mm256_fmadd_pd(a, b, c);
#else
  return a * b + c;
#endif
}
inline VecF mulAdd(VecF a, VecF b, VecF c) {
#if VP_LEVEL >= 3
  return _mm256_fmadd_ps(a, b, c);
#else
  return a * b + c;
#endif
}

// Clears the upper halves of the wide registers before returning to code
// that may run legacy SSE instructions.
inline void leaveWide() {
#if VP_LEVEL >= 2
  _mm256_zeroupper();
#endif
}

}  // namespace vp::VP_NS
