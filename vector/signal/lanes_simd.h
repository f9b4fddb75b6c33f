#pragma once
// Per-level helpers for kernels that work on 16-byte registers of any
// element type: partial registers that touch exactly k elements (for heads
// and tails that must not read or write past the vector), bitwise selects,
// shift counts, complex-float lane splits and the element-wise register
// pass. Only *.levels.cpp files include this.
#include <immintrin.h>

#include <cstdint>
#include <cstring>

#include "vector/frame/level.h"
#include "vector/signal/arith_simd.h"
#include "vector/frame/float_lanes.h"

namespace vp::VP_NS {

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

// A shift count for the _mm_sll/_mm_srl/_mm_sra forms.
inline __m128i shiftCount(int64_t c) { return _mm_cvtsi64_si128(c); }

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

// Four complex floats held in two registers (re0 im0 re1 im1, re2 im2 re3
// im3) as four real and four imaginary lanes, and back.
inline void split4(__m128 v0, __m128 v1, __m128& re, __m128& im) {
  re = _mm_shuffle_ps(v0, v1, _MM_SHUFFLE(2, 0, 2, 0));
  im = _mm_shuffle_ps(v0, v1, _MM_SHUFFLE(3, 1, 3, 1));
}
inline void join4(__m128 re, __m128 im, __m128& v0, __m128& v1) {
  v0 = _mm_unpacklo_ps(re, im);
  v1 = _mm_unpackhi_ps(re, im);
}
// The same at either width: four complex floats per register pair, or
// eight in two wide registers (elements 0-3, 4-7). The wide shuffles stay
// within each 128-bit half, so the lanes hold elements 0 1 4 5 2 3 6 7: an
// order of no account to lane-by-lane work, and joinParts puts it back.
inline void splitParts(__m128 v0, __m128 v1, __m128& re, __m128& im) { split4(v0, v1, re, im); }
inline void joinParts(__m128 re, __m128 im, __m128& v0, __m128& v1) { join4(re, im, v0, v1); }
#if VP_LEVEL >= 2
inline void splitParts(__m256 v0, __m256 v1, __m256& re, __m256& im) {
  re = _mm256_shuffle_ps(v0, v1, _MM_SHUFFLE(2, 0, 2, 0));
  im = _mm256_shuffle_ps(v0, v1, _MM_SHUFFLE(3, 1, 3, 1));
}
inline void joinParts(__m256 re, __m256 im, __m256& v0, __m256& v1) {
  v0 = _mm256_unpacklo_ps(re, im);
  v1 = _mm256_unpackhi_ps(re, im);
}
#endif

// An element-wise pass of a 16-byte-register operation `op`, in address
// order: single elements until dst lies on a 16-byte boundary (at an address
// off the element size, until the address bits between the element size and
// 16 are clear), whole registers, then the rest as one partial register.
// Every element is read before it is written (dst may be src) and every
// element is written.
template <class T, class Op>
inline void mapTo(const T* src, T* dst, int64_t n, Op op) {
  constexpr int64_t kLanes = 16 / sizeof(T);
  constexpr uintptr_t kHeadBits = 15 & ~(sizeof(T) - 1);
  for (; n > 0 && (addressOf(dst) & kHeadBits); --n, ++src, ++dst) storePart(dst, op(loadPart(src, 1)), 1);
  for (; n >= kLanes; n -= kLanes, src += kLanes, dst += kLanes) storeu(dst, op(loadu<__m128i>(src)));
  if (n > 0) storePart(dst, op(loadPart(src, n)), n);
}

}  // namespace vp::VP_NS
