#pragma once
// Loads and stores of fixed sizes for the memory kernels. Included only by
// level sources (inside namespace vp::VP_NS). Scalar moves go through
// memcpy of a constant size, which compiles to one move and makes no
// alignment assumption.
#include <immintrin.h>

#include <cstddef>
#include <cstdint>

namespace vp::VP_NS::mem {

using u8 = unsigned char;

inline uint64_t ld8(const u8* p) { uint64_t v; __builtin_memcpy(&v, p, 8); return v; }
inline uint32_t ld4(const u8* p) { uint32_t v; __builtin_memcpy(&v, p, 4); return v; }
inline uint16_t ld2(const u8* p) { uint16_t v; __builtin_memcpy(&v, p, 2); return v; }
inline void st8(u8* p, uint64_t v) { __builtin_memcpy(p, &v, 8); }
inline void st4(u8* p, uint32_t v) { __builtin_memcpy(p, &v, 4); }
inline void st2(u8* p, uint16_t v) { __builtin_memcpy(p, &v, 2); }

inline void mv8(const u8* s, u8* d) { st8(d, ld8(s)); }
inline void mv4(const u8* s, u8* d) { st4(d, ld4(s)); }
inline void mv2(const u8* s, u8* d) { st2(d, ld2(s)); }
inline void mv1(const u8* s, u8* d) { *d = *s; }

inline __m128i ld16a(const u8* p) { return _mm_load_si128(reinterpret_cast<const __m128i*>(p)); }
inline __m128i ld16u(const u8* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }
inline void st16a(u8* p, __m128i v) { _mm_store_si128(reinterpret_cast<__m128i*>(p), v); }
inline void st16u(u8* p, __m128i v) { _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v); }
inline void st16nt(u8* p, __m128i v) { _mm_stream_si128(reinterpret_cast<__m128i*>(p), v); }
// 16 bytes read as two 8-byte halves.
inline __m128i ld16h(const u8* p) {
  return _mm_set_epi64x(static_cast<long long>(ld8(p + 8)), static_cast<long long>(ld8(p)));
}
// 16 bytes read as four 4-byte words.
inline __m128i ld16w(const u8* p) {
  return _mm_set_epi32(static_cast<int>(ld4(p + 12)), static_cast<int>(ld4(p + 8)),
                       static_cast<int>(ld4(p + 4)), static_cast<int>(ld4(p)));
}

#if VP_LEVEL >= 2
inline __m256i ld32a(const u8* p) { return _mm256_load_si256(reinterpret_cast<const __m256i*>(p)); }
inline __m256i ld32u(const u8* p) { return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p)); }
inline void st32a(u8* p, __m256i v) { _mm256_store_si256(reinterpret_cast<__m256i*>(p), v); }
inline void st32u(u8* p, __m256i v) { _mm256_storeu_si256(reinterpret_cast<__m256i*>(p), v); }
inline void st32nt(u8* p, __m256i v) { _mm256_stream_si256(reinterpret_cast<__m256i*>(p), v); }
#endif

// Stores the 8-byte pattern v into n consecutive elements, one at a time.
// The empty statement keeps the compiler from widening the loop into vector
// stores (the AVX-512 level uses no 64-byte vector operations).
inline void fillSingly(u8* d, size_t n, uint64_t v) {
  for (size_t i = 0; i < n; ++i) {
    st8(d + 8 * i, v);
    __asm__("" : "+r"(d));
  }
}

inline uintptr_t addr(const void* p) { return reinterpret_cast<uintptr_t>(p); }

// Reads one byte so the line it lies in is fetched; the value is discarded.
inline void touch(const u8* p) {
  u8 v = *p;
  __asm__ volatile("" : : "r"(v));
}

}  // namespace vp::VP_NS::mem
