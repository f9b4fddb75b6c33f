#pragma once
// Per-level helpers for kernels that work on 16-byte registers of any
// element type: partial registers that touch exactly k elements (for heads
// and tails that must not read or write past the vector), bitwise selects
// and address tests. Only *.levels.cpp files include this.
#include <immintrin.h>

#include <cstdint>
#include <cstring>

#include "vector/frame/level.h"

namespace vp::VP_NS {

inline uintptr_t addressOf(const void* p) { return reinterpret_cast<uintptr_t>(p); }

// k elements into the low lanes of a register, the other lanes zero; and k
// elements out of one. Nothing outside the k elements is touched.
template <class T>
inline __m128i loadPart(const T* p, int64_t k) {
  alignas(16) T lanes[16 / sizeof(T)] = {};
  std::memcpy(lanes, p, static_cast<size_t>(k) * sizeof(T));
  return _mm_load_si128(reinterpret_cast<const __m128i*>(lanes));
}
template <class T>
inline void storePart(T* p, __m128i v, int64_t k) {
  alignas(16) T lanes[16 / sizeof(T)];
  _mm_store_si128(reinterpret_cast<__m128i*>(lanes), v);
  std::memcpy(p, lanes, static_cast<size_t>(k) * sizeof(T));
}

// mask ? yes : no, bit by bit.
inline __m128i selectSi(__m128i mask, __m128i yes, __m128i no) {
  return _mm_or_si128(_mm_and_si128(mask, yes), _mm_andnot_si128(mask, no));
}
inline __m128 selectPs(__m128 mask, __m128 yes, __m128 no) {
  return _mm_or_ps(_mm_and_ps(mask, yes), _mm_andnot_ps(mask, no));
}
inline __m128d selectPd(__m128d mask, __m128d yes, __m128d no) {
  return _mm_or_pd(_mm_and_pd(mask, yes), _mm_andnot_pd(mask, no));
}

}  // namespace vp::VP_NS
