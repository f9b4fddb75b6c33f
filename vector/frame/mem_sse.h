#pragma once
// Memory kernels on 16-byte registers (levels 0 and 1; the AVX level reuses
// the move and fill kernels). Included only by level sources. Kernels take
// a count of at least 1 and trust it.
#include "vector/frame/mem_fixed_size.h"
#include "vector/frame/trace.h"
#include "vector/frame/vp.h"

namespace vp::VP_NS::mem {

// ---- byte copy, shared tails ---------------------------------------------

// Below 64 bytes: 32/16/8/4 by the bits of n, then the last 1..3 bytes from
// the end downward.
inline void copySmallA(const u8* s, u8* d, size_t n) {
  size_t o = 0;
  if (n & 32) {
    mv8(s, d); mv8(s + 8, d + 8); mv8(s + 16, d + 16); mv8(s + 24, d + 24);
    o = 32;
  }
  if (n & 16) { mv8(s + o, d + o); mv8(s + o + 8, d + o + 8); o += 16; }
  if (n & 8) { mv8(s + o, d + o); o += 8; }
  if (n & 4) { mv4(s + o, d + o); }
  for (size_t i = 0; i < (n & 3); ++i) mv1(s + n - 1 - i, d + n - 1 - i);
}

// Below 16 bytes: 8 and 4 by the bits of n, then the last 1..3 from the end.
inline void copyTail16(const u8* s, u8* d, size_t n) {
  size_t o = 0;
  if (n & 8) { mv8(s, d); o = 8; }
  if (n & 4) mv4(s + o, d + o);
  for (size_t i = 0; i < (n & 3); ++i) mv1(s + n - 1 - i, d + n - 1 - i);
}

#if VP_LEVEL >= 1
// ---- byte copy, design A: 64-byte turns, direction by page offsets -------

inline void copyAlignedA(Trace trace, const u8* s, u8* d, size_t n) {
  const long p = static_cast<long>(addr(s) & 4095) - static_cast<long>(addr(d) & 4095);
  if ((p >= 1 && p <= 160) || p < -3936) {
    for (; n >= 64; s += 64, d += 64, n -= 64) {
      const __m128i a = ld16a(s), b = ld16a(s + 16), c = ld16a(s + 32), e = ld16a(s + 48);
      st16a(d, a); st16a(d + 16, b); st16a(d + 32, c); st16a(d + 48, e);
    }
    size_t o = 0;
    if (n & 32) { st16a(d, ld16a(s)); st16a(d + 16, ld16a(s + 16)); o = 32; }
    if (n & 16) { st16a(d + o, ld16a(s + o)); o += 16; }
    if (n & 8) { mv8(s + o, d + o); o += 8; }
    if (n & 4) { mv4(s + o, d + o); o += 4; }
    if (n & 2) { mv2(s + o, d + o); o += 2; }
    if (n & 1) mv1(s + o, d + o);
    return;
  }
  trace(KernelPath::CopyDescending);
  size_t e = n;
  if (n & 1) { e -= 1; mv1(s + e, d + e); }
  if (n & 2) { e -= 2; mv2(s + e, d + e); }
  if (n & 4) { e -= 4; mv4(s + e, d + e); }
  if (n & 8) { e -= 8; mv8(s + e, d + e); }
  if (n & 16) { e -= 16; st16a(d + e, ld16a(s + e)); }
  if (n & 32) { e -= 32; st16a(d + e + 16, ld16a(s + e + 16)); st16a(d + e, ld16a(s + e)); }
  while (e != 0) {
    e -= 64;
    const __m128i a = ld16a(s + e), b = ld16a(s + e + 16), c = ld16a(s + e + 32),
                  f = ld16a(s + e + 48);
    st16a(d + e, a); st16a(d + e + 16, b); st16a(d + e + 32, c); st16a(d + e + 48, f);
  }
}

template <int kOffset>
inline void copyShiftedA(const u8*& s, u8*& d, size_t& n) {
  for (; n >= 80; s += 64, d += 64, n -= 64) {
    const u8* base = s - kOffset;
    const __m128i b0 = ld16a(base), b1 = ld16a(base + 16), b2 = ld16a(base + 32),
                  b3 = ld16a(base + 48), b4 = ld16a(base + 64);
    st16a(d, _mm_alignr_epi8(b1, b0, kOffset));
    st16a(d + 16, _mm_alignr_epi8(b2, b1, kOffset));
    st16a(d + 32, _mm_alignr_epi8(b3, b2, kOffset));
    st16a(d + 48, _mm_alignr_epi8(b4, b3, kOffset));
  }
}

inline void copyUnalignedTurnsA(const u8*& s, u8*& d, size_t& n) {
  for (; n >= 64; s += 64, d += 64, n -= 64) {
    const __m128i a = ld16u(s), b = ld16u(s + 16), c = ld16u(s + 32), e = ld16u(s + 48);
    st16a(d, a); st16a(d + 16, b); st16a(d + 32, c); st16a(d + 48, e);
  }
}

// Destination aligned, source not.
inline void copySourceUnalignedA(const u8* s, u8* d, size_t n) {
  const unsigned off = addr(s) & 15;
  if (off & 3) {
    copyUnalignedTurnsA(s, d, n);
  } else {
    st16a(d, ld16u(s));
    s += 16; d += 16; n -= 16;
    if (off == 4) copyShiftedA<4>(s, d, n);
    else if (off == 8) copyShiftedA<8>(s, d, n);
    else copyShiftedA<12>(s, d, n);
    if (n >= 64) {
      const __m128i a = ld16u(s), b = ld16u(s + 16), c = ld16u(s + 32), e = ld16u(s + 48);
      st16a(d, a); st16a(d + 16, b); st16a(d + 32, c); st16a(d + 48, e);
      s += 64; d += 64; n -= 64;
    }
  }
  if (n != 0) copySmallA(s, d, n);
}

// Large block to an aligned destination: non-temporal stores once the block
// is at least half the largest cache, reading each stretch of the source
// ahead of its stores.
[[gnu::noinline]] inline void copyLargeA(Trace trace, const u8* s, u8* d, size_t n) {
  const int32_t cache = vpKernelCacheSize();
  if (cache == -1 || n < static_cast<size_t>(cache >> 1)) {
    if ((addr(s) & 15) == 0) copyAlignedA(trace, s, d, n);
    else copySourceUnalignedA(s, d, n);
    return;
  }
  trace(KernelPath::CopyStreamed);
  constexpr size_t kChunk = 262144;
  for (; n >= kChunk; s += kChunk, d += kChunk, n -= kChunk) {
    for (size_t i = 0; i < kChunk; i += 64) touch(s + i);
    for (size_t i = 0; i < kChunk; i += 16) st16nt(d + i, ld16u(s + i));
  }
  if (n != 0) {
    for (size_t i = (n - 1) & ~size_t{63};; i -= 64) {
      touch(s + i);
      if (i == 0) break;
    }
  }
  for (; n >= 16; s += 16, d += 16, n -= 16) st16nt(d, ld16u(s));
  _mm_sfence();
  if (n != 0) copySmallA(s, d, n);
}

inline void copyDesignA(Trace trace, const u8* s, u8* d, size_t n) {
  trace(KernelPath::CopyDesignA);
  if (n < 64) {
    copySmallA(s, d, n);
    return;
  }
  if (addr(d) & 15) {
    st16u(d, ld16u(s));
    const size_t step = 16 - (addr(d) & 15);
    s += step; d += step; n -= step;
    if (n < 64) {
      copySmallA(s, d, n);
      return;
    }
    if ((addr(s) & 15) == 0) {
      copyAlignedA(trace, s, d, n);
      return;
    }
    if (n >= 1048576) copyLargeA(trace, s, d, n);
    else copySourceUnalignedA(s, d, n);
    return;
  }
  if (n >= 1048576) copyLargeA(trace, s, d, n);
  else if ((addr(s) & 15) == 0) copyAlignedA(trace, s, d, n);
  else copySourceUnalignedA(s, d, n);
}
#endif

// ---- byte copy, design B: 128-byte turns, always ascending ----------------

// Below 128 bytes: 64/32/16 by the bits of n (halves loaded, aligned stores),
// then the tail.
inline void copyRestB(const u8* s, u8* d, size_t n) {
  size_t o = 0;
  if (n & 64) {
    for (int i = 0; i < 4; ++i) st16a(d + o + 16 * i, ld16h(s + o + 16 * i));
    o = 64;
  }
  if (n & 32) { st16a(d + o, ld16h(s + o)); st16a(d + o + 16, ld16h(s + o + 16)); o += 32; }
  if (n & 16) { st16a(d + o, ld16h(s + o)); o += 16; }
  copyTail16(s + o, d + o, n & 15);
}

inline void copyDesignB(Trace trace, const u8* s, u8* d, size_t n) {
  trace(KernelPath::CopyDesignB);
  if (n < 16) {
    copyTail16(s, d, n);
    return;
  }
  if (addr(d) & 1) { mv1(s, d); s += 1; d += 1; n -= 1; }
  if (addr(d) & 2) { mv2(s, d); s += 2; d += 2; n -= 2; }
  if (addr(d) & 4) { mv4(s, d); s += 4; d += 4; n -= 4; }
  if (addr(d) & 8) { mv8(s, d); s += 8; d += 8; n -= 8; }
  if (n < 128) {
    copyRestB(s, d, n);
    return;
  }
  if (n > 131072) {
    const int32_t cache = vpKernelCacheSize();
    if (cache != -1 && n > static_cast<size_t>(cache >> 1)) {
      trace(KernelPath::CopyStreamed);
      for (; n >= 16; s += 16, d += 16, n -= 16) st16nt(d, ld16h(s));
      _mm_sfence();
      copyTail16(s, d, n);
      return;
    }
  }
  const bool aligned = (addr(s) & 15) == 0;
  for (; n >= 128; s += 128, d += 128, n -= 128) {
    __m128i v[8];
    for (int i = 0; i < 8; ++i) v[i] = aligned ? ld16a(s + 16 * i) : ld16h(s + 16 * i);
    for (int i = 0; i < 8; ++i) st16a(d + 16 * i, v[i]);
  }
  copyRestB(s, d, n);
}

// ---- byte move: overlap allowed, direction by the addresses ---------------

// The loads of a 32-byte move turn, chosen by the source's offset within
// 16 bytes: aligned, 4-byte words (offsets 4 and 12) or 8-byte halves.
enum class SourceLoads { Aligned, Words, Halves };

template <SourceLoads kLoads>
inline __m128i ld16By(const u8* p) {
  if constexpr (kLoads == SourceLoads::Aligned) return ld16a(p);
  else if constexpr (kLoads == SourceLoads::Words) return ld16w(p);
  else return ld16h(p);
}

// Ascending 32-byte turns while 32 or more bytes remain (d aligned).
template <SourceLoads kLoads>
inline void moveUpTurns(const u8*& s, u8*& d, size_t& n) {
  for (; n >= 32; s += 32, d += 32, n -= 32) {
    const __m128i lo = ld16By<kLoads>(s), hi = ld16By<kLoads>(s + 16);
    st16a(d, lo); st16a(d + 16, hi);
  }
}

// Descending 32-byte turns below the ends se and de (de aligned).
template <SourceLoads kLoads>
inline void moveDownTurns(const u8*& se, u8*& de, size_t& n) {
  for (; n >= 32; n -= 32) {
    se -= 32; de -= 32;
    const __m128i lo = ld16By<kLoads>(se), hi = ld16By<kLoads>(se + 16);
    st16a(de, lo); st16a(de + 16, hi);
  }
}

// The source offset is the same for every turn, so it is looked at once.
inline SourceLoads loadsFor(const u8* s) {
  const unsigned off = addr(s) & 15;
  return off == 0 ? SourceLoads::Aligned
                  : (off == 4 || off == 12) ? SourceLoads::Words : SourceLoads::Halves;
}

inline void moveUpSse(const u8* s, u8* d, size_t n) {
  if (n >= 64 && ((addr(s) | addr(d)) & 15) == 0) {
    for (; n >= 64; s += 64, d += 64, n -= 64) {
      const __m128i a = ld16a(s), b = ld16a(s + 16), c = ld16a(s + 32), e = ld16a(s + 48);
      st16a(d, a); st16a(d + 16, b); st16a(d + 32, c); st16a(d + 48, e);
    }
  } else if (n >= 64) {
    if (addr(d) & 1) { mv1(s, d); s += 1; d += 1; n -= 1; }
    if (addr(d) & 2) { mv2(s, d); s += 2; d += 2; n -= 2; }
    if (addr(d) & 4) { mv4(s, d); s += 4; d += 4; n -= 4; }
    if (addr(d) & 8) { mv8(s, d); s += 8; d += 8; n -= 8; }
    switch (loadsFor(s)) {
      case SourceLoads::Aligned: moveUpTurns<SourceLoads::Aligned>(s, d, n); break;
      case SourceLoads::Words: moveUpTurns<SourceLoads::Words>(s, d, n); break;
      case SourceLoads::Halves: moveUpTurns<SourceLoads::Halves>(s, d, n); break;
    }
  }
  // The rest (and every block below 64 bytes): 32/16 as 8-byte moves, then
  // 8, 4, 2, 1, each move loaded before it is stored.
  if (n & 32) {
    const uint64_t a = ld8(s), b = ld8(s + 8), c = ld8(s + 16), e = ld8(s + 24);
    st8(d, a); st8(d + 8, b); st8(d + 16, c); st8(d + 24, e);
    s += 32; d += 32;
  }
  if (n & 16) {
    const uint64_t a = ld8(s), b = ld8(s + 8);
    st8(d, a); st8(d + 8, b);
    s += 16; d += 16;
  }
  if (n & 8) { mv8(s, d); s += 8; d += 8; }
  if (n & 4) { mv4(s, d); s += 4; d += 4; }
  if (n & 2) { mv2(s, d); s += 2; d += 2; }
  if (n & 1) mv1(s, d);
}

// Works down from the ends se and de (exclusive) over n bytes.
inline void moveDownSse(const u8* s, u8* d, size_t n) {
  const u8* se = s + n;
  u8* de = d + n;
  if (n >= 64 && ((addr(s) | addr(d)) & 15) == 0) {
    if (n & 1) { se -= 1; de -= 1; mv1(se, de); }
    if (n & 2) { se -= 2; de -= 2; mv2(se, de); }
    if (n & 4) { se -= 4; de -= 4; mv4(se, de); }
    if (n & 8) { se -= 8; de -= 8; mv8(se, de); }
    if (n & 16) { se -= 16; de -= 16; st16a(de, ld16a(se)); }
    if (n & 32) {
      se -= 32; de -= 32;
      const __m128i a = ld16a(se), b = ld16a(se + 16);
      st16a(de, a); st16a(de + 16, b);
    }
    for (size_t k = n & ~size_t{63}; k != 0; k -= 64) {
      se -= 64; de -= 64;
      const __m128i a = ld16a(se), b = ld16a(se + 16), c = ld16a(se + 32), e = ld16a(se + 48);
      st16a(de, a); st16a(de + 16, b); st16a(de + 32, c); st16a(de + 48, e);
    }
    return;
  }
  if (n >= 64) {
    if (addr(de) & 1) { se -= 1; de -= 1; n -= 1; mv1(se, de); }
    if (addr(de) & 2) { se -= 2; de -= 2; n -= 2; mv2(se, de); }
    if (addr(de) & 4) { se -= 4; de -= 4; n -= 4; mv4(se, de); }
    if (addr(de) & 8) { se -= 8; de -= 8; n -= 8; mv8(se, de); }
    switch (loadsFor(se)) {
      case SourceLoads::Aligned: moveDownTurns<SourceLoads::Aligned>(se, de, n); break;
      case SourceLoads::Words: moveDownTurns<SourceLoads::Words>(se, de, n); break;
      case SourceLoads::Halves: moveDownTurns<SourceLoads::Halves>(se, de, n); break;
    }
    if (n & 16) {
      se -= 16; de -= 16;
      st16a(de, ld16h(se));
    }
  } else {
    if (n & 1) { se -= 1; de -= 1; mv1(se, de); }
    if (n & 2) { se -= 2; de -= 2; mv2(se, de); }
    if (n & 4) { se -= 4; de -= 4; mv4(se, de); }
    if (n & 8) { se -= 8; de -= 8; mv8(se, de); }
    if (n & 16) {
      se -= 16; de -= 16;
      const uint64_t a = ld8(se), b = ld8(se + 8);
      st8(de, a); st8(de + 8, b);
    }
    if (n & 32) {
      se -= 32; de -= 32;
      const uint64_t a = ld8(se), b = ld8(se + 8), c = ld8(se + 16), e = ld8(se + 24);
      st8(de, a); st8(de + 8, b); st8(de + 16, c); st8(de + 24, e);
    }
    return;
  }
  if (n & 8) { se -= 8; de -= 8; mv8(se, de); }
  if (n & 4) { se -= 4; de -= 4; mv4(se, de); }
  if (n & 2) { se -= 2; de -= 2; mv2(se, de); }
  if (n & 1) { se -= 1; de -= 1; mv1(se, de); }
}

inline void moveSse(Trace trace, const u8* s, u8* d, size_t n) {
  trace(KernelPath::MoveSse);
  if (s > d) moveUpSse(s, d, n);
  else if (s < d) moveDownSse(s, d, n);
}

// ---- zero -----------------------------------------------------------------

// Below 16 bytes: two overlapping stores of 8 or 4 bytes, or single bytes.
inline void zeroTail16(u8* d, size_t n) {
  if (n >= 8) {
    if (n > 8) st8(d, 0);
    st8(d + n - 8, 0);
  } else if (n >= 4) {
    if (n > 4) st4(d, 0);
    st4(d + n - 4, 0);
  } else {
    for (size_t i = 0; i < n; ++i) d[i] = 0;
  }
}

// Below 64 bytes from a 16-byte aligned d.
inline void zeroTail64(u8* d, size_t n) {
  const __m128i z = _mm_setzero_si128();
  for (; n >= 16; d += 16, n -= 16) st16a(d, z);
  if (n != 0) zeroTail16(d, n);
}

inline void zeroSse(Trace trace, u8* d, size_t n) {
  trace(KernelPath::ZeroSse);
  if (n < 16) {
    zeroTail16(d, n);
    return;
  }
  const unsigned lead = 16 - (addr(d) & 15);
  if (lead & 1) { *d = 0; d += 1; n -= 1; }
  if (lead & 2) { st2(d, 0); d += 2; n -= 2; }
  if (lead & 4) { st4(d, 0); d += 4; n -= 4; }
  if (lead & 8) { st8(d, 0); d += 8; n -= 8; }
  if (n == 0) return;
  const __m128i z = _mm_setzero_si128();
  if (n >= 64 && n > 524288) {
    const int32_t cache = vpKernelCacheSize();
    if (cache != -1 && n >= static_cast<size_t>(cache)) {
      trace(KernelPath::ZeroStreamed);
      for (; n >= 16; d += 16, n -= 16) st16nt(d, z);
      _mm_sfence();
      if (n != 0) zeroTail64(d, n);
      return;
    }
  }
  for (; n >= 64; d += 64, n -= 64) {
    st16a(d, z); st16a(d + 16, z); st16a(d + 32, z); st16a(d + 48, z);
  }
  if (n != 0) zeroTail64(d, n);
}

// ---- fill doubles ----------------------------------------------------------

// Stores the 8 bytes at `value` n times from d.
inline void fillF64Sse(Trace trace, const void* value, u8* d, size_t n) {
  trace(KernelPath::FillSse);
  uint64_t v;
  __builtin_memcpy(&v, value, 8);
  if (addr(d) & 3) {
    fillSingly(d, n, v);
    return;
  }
  if ((addr(d) & 7) == 4) {
    // First and last element in place; the rest continues the byte
    // pattern from the next 8-byte boundary with the value rotated.
    st8(d, v);
    st8(d + 8 * n - 8, v);
    if (n == 1) return;
    v = (v >> 32) | (v << 32);
    d += 4;
    n -= 1;
  }
  const __m128i x = _mm_set1_epi64x(static_cast<long long>(v));
  size_t b;
  if (n > 131072) {
    if (addr(d) & 15) { st8(d, v); d += 8; n -= 1; }
    const int32_t cache = vpKernelCacheSize();
    if (cache != -1 && n > static_cast<size_t>(cache / 8)) {
      trace(KernelPath::FillStreamed);
      for (; n >= 2; d += 16, n -= 2) st16nt(d, x);
      _mm_sfence();
      if (n != 0) st8(d, v);
      return;
    }
    b = 8 * n;
  } else {
    b = 8 * n;
    if (b < 16) {
      st8(d, v);
      return;
    }
    st16u(d, x);
    const size_t step = (addr(d) & 15) ? 8 : 16;
    d += step;
    b -= step;
    if (b == 0) return;
  }
  for (; b >= 64; d += 64, b -= 64) {
    st16a(d, x); st16a(d + 16, x); st16a(d + 32, x); st16a(d + 48, x);
  }
  for (; b >= 16; d += 16, b -= 16) st16a(d, x);
  if (b == 8) st8(d, v);
}

// The value kept in this frame and handed on by address.
inline void fillF64FromValue(Trace trace, uint64_t bits, u8* d, size_t n) {
  const uint64_t value = bits;
  fillF64Sse(trace, &value, d, n);
}

}  // namespace vp::VP_NS::mem
