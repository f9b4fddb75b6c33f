/*
 * Copies, zeroes, moves and fills memory with 32-byte vector code, choosing a method by size,
 * alignment and overlap. Copies and zeroing under 256 bytes are split by the bits of their length;
 * longer ones align the destination, loop over fixed windows and hand the remainder back to that
 * split. Large copies use string moves, a backward loop or, at the AVX2 levels, streaming stores
 * that end with a fence. Overlapping blocks belong to the move kernel, which calls the copy
 * kernels only where their order of loads and stores tolerates the overlap. The trace argument is
 * told which path runs.
 */
#pragma once
// Memory kernels on 32-byte registers (levels 2..4). Included only by level
// sources. Kernels take a count of at least 1 and trust it.
#include "vector/frame/mem_fixed_size.h"
#include "vector/frame/trace.h"
#include "vector/frame/vp.h"

#if VP_LEVEL >= 2
namespace vp::VP_NS::mem {

constexpr size_t kLargeCopy = 32768;

// Below 256 bytes: one move per set bit of n, largest first, front to back;
// every move is loaded whole before it is stored, so it also serves moves
// to a lower address.
inline void copyBySetBits(const u8* s, u8* d, size_t n) {
  // A length of 100 becomes moves of 64, 32 and 4 bytes. Bits from 256 up are ignored, so callers
  // must reduce the length first.
  if (n & 128) {
    const __m256i a = ld32u(s), b = ld32u(s + 32), c = ld32u(s + 64), e = ld32u(s + 96);
    st32u(d, a); st32u(d + 32, b); st32u(d + 64, c); st32u(d + 96, e);
    s += 128; d += 128;
  }
  if (n & 64) {
    const __m256i a = ld32u(s), b = ld32u(s + 32);
    st32u(d, a); st32u(d + 32, b);
    s += 64; d += 64;
  }
  if (n & 32) { st32u(d, ld32u(s)); s += 32; d += 32; }
  if (n & 16) { st16u(d, ld16u(s)); s += 16; d += 16; }
  if (n & 8) { mv8(s, d); s += 8; d += 8; }
  if (n & 4) { mv4(s, d); s += 4; d += 4; }
  if (n & 2) { mv2(s, d); s += 2; d += 2; }
  if (n & 1) mv1(s, d);
}

inline void zeroBySetBits(u8* d, size_t n) {
  const __m256i z = _mm256_setzero_si256();
  if (n & 128) { st32u(d, z); st32u(d + 32, z); st32u(d + 64, z); st32u(d + 96, z); d += 128; }
  if (n & 64) { st32u(d, z); st32u(d + 32, z); d += 64; }
  if (n & 32) { st32u(d, z); d += 32; }
  if (n & 16) { st16u(d, _mm_setzero_si128()); d += 16; }
  if (n & 8) { st8(d, 0); d += 8; }
  if (n & 4) { st4(d, 0); d += 4; }
  if (n & 2) { st2(d, 0); d += 2; }
  if (n & 1) *d = 0;
}

// One unaligned 32-byte move at the start, then on from the destination's
// next 32-byte boundary.
inline void alignCopyDestination(const u8*& s, u8*& d, size_t& n) {
  // Needs at least 32 bytes. With a destination 8 past a boundary it stores 32 bytes but advances
  // 24, so the next move writes 8 bytes again. For overlapping blocks those source bytes could
  // already be changed, which is why moveAvx2 comes here only with a distance above 256.
  if (addr(d) & 31) [[unlikely]] {
    st32u(d, ld32u(s));
    const size_t step = 32 - (addr(d) & 31);
    s += step; d += step; n -= step;
  }
}

[[gnu::always_inline]] inline void zeroAvx(Trace trace, u8* d, size_t n) {
  trace(KernelPath::ZeroAvx);
  if (n < 256) {
    zeroBySetBits(d, n);
    return;
  }
  const __m256i z = _mm256_setzero_si256();
  // Writes a full unaligned vector and advances only to the boundary; zeroing some bytes twice
  // does no harm, and the aligned stores below need the boundary.
  if (addr(d) & 31) [[unlikely]] {
    st32u(d, z);
    const size_t step = 32 - (addr(d) & 31);
    d += step; n -= step;
  }
  for (; n >= 256; d += 256, n -= 256)
    for (int i = 7; i >= 0; --i) st32a(d + 32 * i, z);
  if (n != 0) zeroBySetBits(d, n);
}

// From 16 KiB on: from the end to the start in 64-byte groups.
[[gnu::noinline]] inline void copyAvxDescending(Trace trace, const u8* s, u8* d, size_t n) {
  trace(KernelPath::CopyDescending);
  // The last 64 bytes are stored unaligned, covering the odd tail and part of the last whole
  // group. For 16400 bytes this writes 16336 to 16399, and the loop then starts from 16384.
  if (n & 63) {
    st32u(d + n - 32, ld32u(s + n - 32));
    st32u(d + n - 64, ld32u(s + n - 64));
    n &= ~size_t{63};
  }
  const bool aligned = (addr(s) & 31) == 0;
  for (size_t e = n; e != 0;) {
    e -= 64;
    for (int j = 0; j < 4; ++j) {
      const u8* p = s + e + 16 * j;
      // The aligned store relies on the caller having aligned the destination to 32 bytes; the
      // offsets here are multiples of 16.
      st16a(d + e + 16 * j, aligned ? ld16a(p) : ld16u(p));
    }
  }
}

// Blocks below 32 KiB (the large-copy and move kernels also hand it
// smaller moves). Below 16 KiB it runs ascending in 256-byte windows, each
// read before it is written, which the move kernel relies on.
[[gnu::always_inline]] inline void copyAvx(Trace trace, const u8* s, u8* d, size_t n) {
  trace(KernelPath::CopyAvx);
  if (n < 256) {
    copyBySetBits(s, d, n);
    return;
  }
  alignCopyDestination(s, d, n);
  // Tested after the alignment step, which can take a block slightly above 16 KiB below the limit.
  if (n >= 16384) {
    copyAvxDescending(trace, s, d, n);
    return;
  }
  if ((addr(s) & 31) == 0) [[likely]] {
    // Within a window the top vector goes first. If source and destination were closer than 256
    // bytes, a store could overwrite source bytes of the same window not yet loaded, so
    // overlapping callers must keep a larger distance.
    for (; n >= 256; s += 256, d += 256, n -= 256)
      for (int i = 7; i >= 0; --i) st32a(d + 32 * i, ld32a(s + 32 * i));
  } else if ((addr(s) & 15) == 0) {
    for (; n >= 256; s += 256, d += 256, n -= 256)
      for (int i = 7; i >= 0; --i) st32a(d + 32 * i, ld32u(s + 32 * i));
  } else {
    // This loop leaves fewer than 64 bytes, the two above fewer than 256; the bit split below
    // takes either.
    for (; n >= 64; s += 64, d += 64, n -= 64) {
      const __m128i a = ld16u(s), b = ld16u(s + 16), c = ld16u(s + 32), e = ld16u(s + 48);
      st16a(d, a); st16a(d + 16, b); st16a(d + 32, c); st16a(d + 48, e);
    }
  }
  if (n != 0) copyBySetBits(s, d, n);
}

// The processor's direction flag is clear in every call the ABI allows; it
// is still saved, cleared and restored so the string moves run ascending.
struct AscendingStrings {
  bool wasSet;
  // 0x400 is the direction flag. When set, string instructions would walk downwards from the start
  // addresses and touch memory before the blocks.
  AscendingStrings() : wasSet((__builtin_ia32_readeflags_u64() & 0x400) != 0) {
    if (wasSet) __asm__ volatile("cld");
  }
  ~AscendingStrings() {
    if (wasSet) __asm__ volatile("std");
  }
};

// Blocks of 32 KiB and more with the repeated string move, in the widest
// unit on which source and destination agree.
[[gnu::noinline]] inline void copyString(Trace trace, const u8* s, u8* d, size_t n) {
  trace(KernelPath::CopyString);
  AscendingStrings ascending;
  const uintptr_t diff = addr(s) ^ addr(d);
  // Equal low address bits mean both pointers reach a boundary together. Addresses ending in 0x3
  // and 0xb differ by 8 in the XOR, so the unit is 8.
  const size_t unit = (diff & 7) == 0 ? 8 : (diff & 3) == 0 ? 4 : (diff & 1) == 0 ? 2 : 1;
  if (unit > 1) {
    // Bytes up to the destination's next unit boundary. An address ending in 3 with unit 8 gives
    // 5, moved as one byte and then four.
    const size_t lead = (0 - addr(d)) & (unit - 1);
    if (lead & 1) { mv1(s, d); s += 1; d += 1; n -= 1; }
    if (lead & 2) { mv2(s, d); s += 2; d += 2; n -= 2; }
    if (lead & 4) { mv4(s, d); s += 4; d += 4; n -= 4; }
  }
  size_t units = n / unit;
  const size_t rest = n % unit;
  switch (unit) {
    // The instruction updates both pointers through its operands, so the tail moves below continue
    // where it stopped.
    case 8: __asm__ volatile("rep movsq" : "+D"(d), "+S"(s), "+c"(units) : : "memory"); break;
    case 4: __asm__ volatile("rep movsl" : "+D"(d), "+S"(s), "+c"(units) : : "memory"); break;
    case 2: __asm__ volatile("rep movsw" : "+D"(d), "+S"(s), "+c"(units) : : "memory"); break;
    default: __asm__ volatile("rep movsb" : "+D"(d), "+S"(s), "+c"(units) : : "memory"); break;
  }
  if (rest & 4) { mv4(s, d); s += 4; d += 4; }
  if (rest & 2) { mv2(s, d); s += 2; d += 2; }
  if (rest & 1) mv1(s, d);
}

[[gnu::noinline]] inline void zeroString(Trace trace, u8* d, size_t n) {
  trace(KernelPath::ZeroString);
  AscendingStrings ascending;
  __asm__ volatile("rep stosb" : "+D"(d), "+c"(n) : "a"(0) : "memory");
}

// Zeroing above 2 MiB.
inline void zeroLarge(Trace trace, u8* d, size_t n) {
  if (n <= kLargeCopy) zeroAvx(trace, d, n);
  else zeroString(trace, d, n);
}

#if VP_LEVEL >= 3
// ---- kernels of the AVX2 levels ---------------------------------------------

inline bool cacheSize(int32_t& bytes) { return vpGetCacheSize(&bytes) == status::kOk; }

// n a positive multiple of 64, destination 64-byte aligned.
[[gnu::noinline]] inline void copyStreamBlocks(const u8* s, u8* d, size_t n) {
  // Streaming stores go around the cache and are weakly ordered; this function does not fence, so
  // its caller must.
  for (size_t i = 0; i < n; i += 64) {
    const __m256i a = ld32u(s + i), b = ld32u(s + i + 32);
    st32nt(d + i, a); st32nt(d + i + 32, b);
  }
}

// n a positive multiple of 64, destination 32-byte aligned; end to start.
[[gnu::noinline]] inline void copyBackwardBlocks(const u8* s, u8* d, size_t n) {
  for (size_t e = n; e != 0;) {
    e -= 64;
    const __m256i hi = ld32u(s + e + 32), lo = ld32u(s + e);
    st32a(d + e + 32, hi); st32a(d + e, lo);
  }
}

inline void copyLargeAvx2(Trace trace, const u8* s, u8* d, size_t n) {
  if (n < kLargeCopy) {
    copyAvx(trace, s, d, n);
    return;
  }
  trace(KernelPath::CopyLarge);
  int32_t cache;
  // Streams only above 4 MiB and from half the reported cache size on. If the size query fails,
  // the ordinary paths are used.
  if (n > 4194304 && cacheSize(cache) && n >= static_cast<size_t>(cache >> 1)) {
    trace(KernelPath::CopyStreamed);
    if (addr(d) & 63) {
      const size_t lead = 64 - (addr(d) & 63);
      copyAvx(trace, s, d, lead);
      s += lead; d += lead; n -= lead;
    }
    const size_t blocks = n & ~size_t{63};
    copyStreamBlocks(s, d, blocks);
    if (n != blocks) copyAvx(trace, s + blocks, d + blocks, n - blocks);
    // Orders the streamed data before any later store, such as a flag telling another thread that
    // the copy is complete.
    _mm_sfence();
    return;
  }
  // Offsets 200 and 100 give 100 and go backwards. A destination offset below the source's wraps
  // to a huge unsigned value and takes the string path.
  const uint32_t distance = static_cast<uint32_t>((addr(d) & 4095) - (addr(s) & 4095));
  if (distance >= 160) {
    copyString(trace, s, d, n);
    return;
  }
  // The destination trails the source by less than 160 bytes within the
  // page: string moves would stall on the apparent overlap, so copy from
  // the end.
  trace(KernelPath::CopyDescending);
  // Copies the bytes past the destination's last 64-byte boundary first, so the blocks that follow
  // end on that boundary and their aligned stores are valid.
  const size_t tail = (addr(d) + n) & 63;
  if (tail != 0) {
    copyAvx(trace, s + n - tail, d + n - tail, tail);
    n -= tail;
  }
  // Fewer than 64 bytes remain at the front; taking them off leaves whole blocks that still end on
  // the boundary.
  const size_t head = n & 63;
  copyBackwardBlocks(s + head, d + head, n - head);
  if (head != 0) copyAvx(trace, s, d, head);
}

// The length counts 8-byte values, not bytes, while the destination is a byte pointer.
inline void fillF64Avx2(Trace trace, uint64_t v, u8* d, size_t n) {
  trace(KernelPath::FillAvx2);
  const __m256i x = _mm256_set1_epi64x(static_cast<long long>(v));
  int32_t cache;
  // Streaming starts above 2 MiB, provided the fill also exceeds the reported cache size. The
  // destination must be 8-byte aligned, or whole values could never reach the 64-byte boundary.
  if (n > 262144 && (addr(d) & 7) == 0 && cacheSize(cache) &&
      n > static_cast<size_t>(cache >> 3)) {
    trace(KernelPath::FillStreamed);
    if (addr(d) & 63) {
      // A destination 40 bytes past a boundary needs 24 more bytes, which is 3 values.
      const size_t lead = (64 - (addr(d) & 63)) / 8;
      fillSingly(d, lead, v);
      d += 8 * lead;
      n -= lead;
    }
    const size_t groups = n / 8;
    for (size_t g = groups / 2; g != 0; --g, d += 128) {
      st32nt(d, x); st32nt(d + 32, x); st32nt(d + 64, x); st32nt(d + 96, x);
    }
    if (groups & 1) {
      st32nt(d, x); st32nt(d + 32, x);
      d += 64;
    }
    _mm_sfence();
    fillSingly(d, n % 8, v);
    return;
  }
  if (n < 8) {
    fillSingly(d, n, v);
    return;
  }
  if (n < 15) {
    // Two unaligned vectors cover the first 8 values, leaving at most 6 to write singly.
    st32u(d, x); st32u(d + 32, x);
    fillSingly(d + 64, n - 8, v);
    return;
  }
  // Steps of 8 bytes can never bring such an address to a 32-byte boundary, so the aligned loop is
  // out of reach.
  if (addr(d) & 7) {
    fillSingly(d, n, v);
    return;
  }
  const size_t lead = (addr(d) & 31) ? (32 - (addr(d) & 31)) / 8 : 0;
  if (n < lead + 8) {
    fillSingly(d, n, v);
    return;
  }
  fillSingly(d, lead, v);
  d += 8 * lead;
  n -= lead;
  for (; n >= 8; d += 64, n -= 8) {
    st32a(d, x); st32a(d + 32, x);
  }
  fillSingly(d, n, v);
}

// For a destination above the source: working from the end means an overlapping store lands only
// on source bytes already loaded.
inline void moveDownAvx2(const u8* s, u8* d, size_t n) {
  const u8* se = s + n;
  u8* de = d + n;
  if (n < 128) {
    if (n & 64) {
      se -= 64; de -= 64;
      // Both loads must precede the stores, because writing the lower half can overwrite the
      // source of the upper half.
      const __m256i a = ld32u(se), b = ld32u(se + 32);
      st32u(de, a); st32u(de + 32, b);
    }
    if (n & 32) { se -= 32; de -= 32; st32u(de, ld32u(se)); }
    if (n & 16) { se -= 16; de -= 16; st16u(de, ld16u(se)); }
    if (n & 8) { se -= 8; de -= 8; mv8(se, de); }
    if (n & 4) { se -= 4; de -= 4; mv4(se, de); }
    if (n & 2) { se -= 2; de -= 2; mv2(se, de); }
    if (n & 1) { se -= 1; de -= 1; mv1(se, de); }
    return;
  }
  // Brings the end of the destination down to a 32-byte boundary in exact pieces. At most 31 bytes
  // go, and at least 128 are present.
  const size_t r = addr(de) & 31;
  if (r & 16) { se -= 16; de -= 16; st16u(de, ld16u(se)); }
  if (r & 8) { se -= 8; de -= 8; mv8(se, de); }
  if (r & 4) { se -= 4; de -= 4; mv4(se, de); }
  if (r & 2) { se -= 2; de -= 2; mv2(se, de); }
  if (r & 1) { se -= 1; de -= 1; mv1(se, de); }
  n -= r;
  for (; n >= 128; n -= 128) {
    se -= 64; de -= 64;
    __m256i a = ld32u(se), b = ld32u(se + 32);
    st32a(de, a); st32a(de + 32, b);
    se -= 64; de -= 64;
    a = ld32u(se); b = ld32u(se + 32);
    st32a(de, a); st32a(de + 32, b);
  }
  if (n & 64) {
    se -= 64; de -= 64;
    const __m256i a = ld32u(se), b = ld32u(se + 32);
    st32a(de, a); st32a(de + 32, b);
  }
  // The end pointer is still a multiple of 32 here, so the aligned store holds; the smaller moves
  // after it use unaligned forms.
  if (n & 32) { se -= 32; de -= 32; st32a(de, ld32u(se)); }
  if (n & 16) { se -= 16; de -= 16; st16u(de, ld16u(se)); }
  if (n & 8) { se -= 8; de -= 8; mv8(se, de); }
  if (n & 4) { se -= 4; de -= 4; mv4(se, de); }
  if (n & 2) { se -= 2; de -= 2; mv2(se, de); }
  if (n & 1) { se -= 1; de -= 1; mv1(se, de); }
}

inline void moveUpVector(const u8* s, u8* d, size_t n) {
  if (addr(d) & 31) {
    // The lead is split into exact pieces instead of one overlapping vector, so no source byte is
    // read again after a store may have changed it. That makes any distance to a lower destination
    // acceptable.
    const size_t lead = 32 - (addr(d) & 31);
    if (lead & 16) { st16u(d, ld16u(s)); s += 16; d += 16; }
    if (lead & 8) { mv8(s, d); s += 8; d += 8; }
    if (lead & 4) { mv4(s, d); s += 4; d += 4; }
    if (lead & 2) { mv2(s, d); s += 2; d += 2; }
    if (lead & 1) { mv1(s, d); s += 1; d += 1; }
    n -= lead;
  }
  for (; n >= 128; s += 128, d += 128, n -= 128) {
    __m256i a = ld32u(s), b = ld32u(s + 32);
    st32a(d, a); st32a(d + 32, b);
    a = ld32u(s + 64); b = ld32u(s + 96);
    st32a(d + 64, a); st32a(d + 96, b);
  }
  if (n & 64) {
    const __m256i a = ld32u(s), b = ld32u(s + 32);
    st32a(d, a); st32a(d + 32, b);
    s += 64; d += 64;
  }
  copyBySetBits(s, d, n & 63);
}

// Equal pointers need no work and fall through both branches.
inline void moveAvx2(Trace trace, const u8* s, u8* d, size_t n) {
  trace(KernelPath::MoveAvx2);
  if (s < d) {
    moveDownAvx2(s, d, n);
  } else if (s > d) {
    // From 16 KiB copyAvx could run backwards, and at distances up to 256 its windows could
    // overwrite unread source. So 200 bytes at distance 40 go to moveUpVector, while the same
    // length at distance 300 goes to copyAvx.
    if (n >= kLargeCopy) copyString(trace, s, d, n);
    else if (n >= 16384) moveUpVector(s, d, n);
    else if (static_cast<size_t>(s - d) > 256) copyAvx(trace, s, d, n);
    else if (n >= 128) moveUpVector(s, d, n);
    else copyBySetBits(s, d, n);
  }
}
#endif  // VP_LEVEL >= 3

}  // namespace vp::VP_NS::mem
#endif  // VP_LEVEL >= 2
