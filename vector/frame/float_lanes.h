#pragma once
// Float registers of either width as GCC vector values: four lanes (__m128)
// at every level, eight (__m256) from level 2 on. A kernel writes its
// per-lane work once over these and runs it at the widest width its level
// has: the operators are separate IEEE operations lane by lane (the build
// never contracts them into fused ones), so every lane gets the same bits at
// either width. At level 2 the 256-bit integer operations are split into two
// 128-bit halves by the compiler (that level has no 256-bit integer
// instructions); bitwise operations, compares and float arithmetic are
// whole. Only *.levels.cpp files include this.
#include <immintrin.h>

#include <cstdint>

#include "vector/frame/level.h"

namespace vp::VP_NS {

typedef uint32_t Words4 __attribute__((vector_size(16)));
inline Words4 wordsOf(__m128 x) { return (Words4)x; }
inline __m128 floatsOf(Words4 w) { return (__m128)w; }
// The lanes' sign bits, lane 0 in bit 0.
inline int signsOf(__m128 x) { return _mm_movemask_ps(x); }
#if VP_LEVEL >= 2
typedef uint32_t Words8 __attribute__((vector_size(32)));
inline Words8 wordsOf(__m256 x) { return (Words8)x; }
inline __m256 floatsOf(Words8 w) { return (__m256)w; }
inline int signsOf(__m256 x) { return _mm256_movemask_ps(x); }
#endif
template <class V>
using WordsFor = decltype(wordsOf(V{}));
template <class V>
inline constexpr int kFloatLanes = sizeof(V) / sizeof(float);

template <class V>
inline V fill(float x) {
  if constexpr (sizeof(V) == 16) return _mm_set1_ps(x);
#if VP_LEVEL >= 2
  else return _mm256_set1_ps(x);
#endif
}
template <class V>
inline WordsFor<V> fillWords(uint32_t u) {
  return wordsOf(fill<V>(__builtin_bit_cast(float, u)));
}

// Bitwise operations and masks (all ones where true); the compares are the
// ordered ones, false for NaN.
template <class V>
inline V andF(V a, V b) { return floatsOf(wordsOf(a) & wordsOf(b)); }
template <class V>
inline V orF(V a, V b) { return floatsOf(wordsOf(a) | wordsOf(b)); }
template <class V>
inline V andNotF(V mask, V b) { return floatsOf(~wordsOf(mask) & wordsOf(b)); }
// mask ? yes : no, for a mask whose lanes are all ones or all zeros (a
// compare's): one blend where the level has it.
inline __m128 selectF(__m128 mask, __m128 yes, __m128 no) {
#if VP_LEVEL >= 1
  return _mm_blendv_ps(no, yes, mask);
#else
  return orF(andF(mask, yes), andNotF(mask, no));
#endif
}
#if VP_LEVEL >= 2
inline __m256 selectF(__m256 mask, __m256 yes, __m256 no) { return _mm256_blendv_ps(no, yes, mask); }
#endif
template <class V>
inline V maskOf(decltype(V{} < V{}) m) { return (V)m; }
template <class V>
inline V equalF(V a, V b) { return maskOf<V>(a == b); }
template <class V>
inline V lessF(V a, V b) { return maskOf<V>(a < b); }
template <class V>
inline V lessEqualF(V a, V b) { return maskOf<V>(a <= b); }
// The magnitude: sign bit cleared.
template <class V>
inline V magnitudeF(V x) { return andF(x, floatsOf(fillWords<V>(0x7FFFFFFFu))); }

#if VP_LEVEL >= 3
// a b + c and c - a b, each rounded once.
inline __m128 fusedMulAdd(__m128 a, __m128 b, __m128 c) { return _mm_fmadd_ps(a, b, c); }
inline __m128 fusedNegMulAdd(__m128 a, __m128 b, __m128 c) { return _mm_fnmadd_ps(a, b, c); }
inline __m256 fusedMulAdd(__m256 a, __m256 b, __m256 c) { return _mm256_fmadd_ps(a, b, c); }
inline __m256 fusedNegMulAdd(__m256 a, __m256 b, __m256 c) { return _mm256_fnmadd_ps(a, b, c); }
#endif

}  // namespace vp::VP_NS
