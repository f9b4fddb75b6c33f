/*
 * Runs the copy, move, fill and zero functions at the supported levels and compares the memory
 * they leave with memcpy, memmove or a known pattern, including the bytes around the block. Some
 * tests call one level straight through a table of five function pointers, others force a level
 * and go through the public entry. The kernel tests also put a FakeCpu underneath to fix the
 * reported cache size, and a KernelRecorder tells which path ran; its clear() has to come before
 * the call being judged. The final test checks the splitting of huge sizes by arithmetic alone,
 * without touching memory.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <vector>

#include "vector/frame/chunks.h"
#include "vector/frame/memory_levels.h"
#include "vector/frame/vp.h"
#include "vector/kit/fake_cpu.h"
#include "vector/kit/kit.h"

namespace {

using vp::KernelPath;
using Bytes = std::vector<unsigned char>;

using CopyBytesFn = VectorStatus (*)(const void*, void*, int32_t);
using MoveFn = VectorStatus (*)(const double*, double*, int32_t);
using ZeroBytesFn = VectorStatus (*)(void*, int32_t);
// Indexed by level, so a test can call one level's function without changing the dispatch level.
// An entry may only be called where levelSupported says yes, or the processor meets instructions
// it lacks.
constexpr CopyBytesFn kCopyBytes[5] = VP_LEVELS(vpCopyBytes);
constexpr MoveFn kMove[5] = VP_LEVELS(vpMoveF64);

Bytes pattern(size_t n, unsigned seed) {
  Bytes b(n);
  // The term i >> 8 is needed because i * 131 alone repeats every 256 bytes, and a copy that is
  // off by 256 would go unseen. With seed 1, byte 0 is 0x11 ^ 0x5a = 0x4b and byte 256 is 0x12 ^
  // 0x5a = 0x48.
  for (size_t i = 0; i < n; ++i) b[i] = static_cast<unsigned char>((i * 131 + seed * 17 + (i >> 8)) ^ 0x5a);
  return b;
}

// The offset counts bytes, not elements, so the pointer may be misaligned for T. The tests rely on
// that.
template <class T>
T* at(Bytes& b, size_t offset) {
  return reinterpret_cast<T*>(b.data() + offset);
}

// A fill value of eight different bytes: a NaN with a payload.
constexpr uint64_t kFillBits = 0x7ff4f3f2f1f0e1d2ull;
double fillValue() {
  double v;
  // Copying the bits avoids any conversion. The value is a signalling NaN, so arithmetic on it in
  // a kernel would set the quiet bit and change the bytes. Results have to be compared with
  // memcmp, as a NaN never equals itself.
  std::memcpy(&v, &kFillBits, 8);
  return v;
}

TEST(MemoryFunctions, StatusOrderAndNothingWrittenOnError) {
  double buf[4] = {1, 2, 3, 4};
  float fbuf[4] = {1, 2, 3, 4};
  const std::function<VectorStatus(bool, int32_t)> calls[] = {
      [&](bool null, int32_t n) { return vpCopyF64(null ? nullptr : buf, buf + 2, n); },
      [&](bool null, int32_t n) { return vpCopyF64(buf, null ? nullptr : buf + 2, n); },
      [&](bool null, int32_t n) { return vpCopyF32(null ? nullptr : fbuf, fbuf + 2, n); },
      [&](bool null, int32_t n) { return vpMoveF64(buf, null ? nullptr : buf + 1, n); },
      [&](bool null, int32_t n) { return vpFillF64(null ? nullptr : buf, n, 9.0); },
      [&](bool null, int32_t n) { return vpZeroF32(null ? nullptr : fbuf, n); },
      [&](bool null, int32_t n) { return vpZeroF64(null ? nullptr : buf, n); },
  };
  vpkit::forEachLevel([&](int) {
    for (size_t i = 0; i < std::size(calls); ++i) {
      SCOPED_TRACE(i);
      // Both arguments are bad here, and -8 shows that the pointer check comes before the count
      // check.
      EXPECT_EQ(calls[i](true, 0), -8);
      EXPECT_EQ(calls[i](false, 0), -6);
      EXPECT_EQ(calls[i](false, -3), -6);
    }
    EXPECT_EQ(buf[2], 3.0);
    EXPECT_EQ(fbuf[0], 1.0f);
    EXPECT_EQ(buf[0], 1.0);
  });
}

TEST(MemoryFunctions, LevelOnlyFunctionsCheckLikeTheEntries) {
  for (int level = 0; level <= 4; ++level) {
    if (!vpkit::levelSupported(level)) continue;
    SCOPED_TRACE(level);
    constexpr ZeroBytesFn kZeroComplex[5] = VP_LEVELS(vpZeroComplexF64);
    constexpr CopyBytesFn kCopyComplex[5] = VP_LEVELS(vpCopyComplexF64);
    unsigned char b[48];
    std::memset(b, 7, sizeof b);
    EXPECT_EQ(kCopyBytes[level](nullptr, b, 0), -8);
    EXPECT_EQ(kCopyBytes[level](b, b + 8, -1), -6);
    EXPECT_EQ(kZeroComplex[level](nullptr, 1), -8);
    EXPECT_EQ(kCopyComplex[level](b, b + 16, 1), 0);
    EXPECT_EQ(kZeroComplex[level](b + 8, 2), 0);
    // Two complex values are 32 bytes, so bytes 8 to 39 become zero. The copy before it moved
    // sevens onto sevens and leaves no trace of its own.
    for (int i = 0; i < 48; ++i) EXPECT_EQ(b[i], (i >= 8 && i < 40) ? 0 : 7) << i;
  }
}

// Copies of 1..300 bytes between every pair of offsets in a 64-byte window,
// byte-exact against memcpy, nothing written outside.
TEST(MemoryFunctions, CopySmallBlocksAtEveryOffset) {
  for (int level = 0; level <= 4; ++level) {
    if (!vpkit::levelSupported(level)) continue;
    SCOPED_TRACE(level);
    const Bytes src = pattern(512, 1);
    Bytes dst(512), want(512);
    for (size_t n = 1; n <= 300; ++n) {
      for (size_t so = 0; so < 64; ++so) {
        // Source offsets divisible by 8 meet all 64 destination offsets. The others step by 9,
        // which gives 0, 9, 18 up to 63 and so still reaches each remainder modulo 8 while keeping
        // the run time down.
        for (size_t dOff = 0; dOff < 64; dOff += (so % 8 == 0 ? 1 : 9)) {
          // Only the part compared below is reset. At most that is 63 + 300 + 64 = 427 bytes,
          // inside the 512 of the buffers.
          std::memset(dst.data(), 0xee, dOff + n + 64);
          std::memset(want.data(), 0xee, dOff + n + 64);
          std::memcpy(want.data() + dOff, src.data() + so, n);
          ASSERT_EQ(kCopyBytes[level](src.data() + so, dst.data() + dOff, static_cast<int32_t>(n)), 0);
          ASSERT_EQ(std::memcmp(dst.data(), want.data(), dOff + n + 64), 0)
              << "n " << n << " src offset " << so << " dst offset " << dOff;
        }
      }
    }
  }
}

// Every entry on blocks that end exactly at an inaccessible page.
TEST(MemoryFunctions, BlocksEndingAtAGuardPage) {
  vpkit::forEachLevel([](int) {
    for (size_t n = 1; n <= 300; n += (n < 40 ? 1 : 13)) {
      const size_t bytes = 8 * n;
      // Makes edge + bytes a multiple of 64, so a block with this start offset can finish exactly
      // on the page boundary. For n = 5 there are 40 bytes and the edge is 24; for n = 8 it is 0.
      const size_t edge = (64 - bytes % 64) % 64;
      vpkit::GuardedBytes src(bytes, edge), dst(bytes, edge);
      const Bytes p = pattern(bytes, 3);
      std::memcpy(src.bytes(), p.data(), bytes);
      auto* s = reinterpret_cast<double*>(src.bytes());
      auto* d = reinterpret_cast<double*>(dst.bytes());
      const int32_t count = static_cast<int32_t>(n);
      ASSERT_EQ(vpCopyF64(s, d, count), 0);
      EXPECT_EQ(std::memcmp(d, p.data(), bytes), 0);
      // Clearing here also means the float copy below cannot pass on bytes left by the double
      // copy.
      ASSERT_EQ(vpZeroF64(d, count), 0);
      ASSERT_EQ(vpCopyF32(reinterpret_cast<float*>(s), reinterpret_cast<float*>(d), 2 * count), 0);
      EXPECT_EQ(std::memcmp(d, p.data(), bytes), 0);
      ASSERT_EQ(vpMoveF64(s, d, count), 0);
      EXPECT_EQ(std::memcmp(d, p.data(), bytes), 0);
      ASSERT_EQ(vpZeroF32(reinterpret_cast<float*>(d), 2 * count), 0);
      for (size_t i = 0; i < bytes; ++i) ASSERT_EQ(dst.bytes()[i], 0);
      ASSERT_EQ(vpFillF64(d, count, fillValue()), 0);
      for (size_t i = 0; i < n; ++i) ASSERT_EQ(std::memcmp(dst.bytes() + 8 * i, &kFillBits, 8), 0);
      EXPECT_TRUE(src.canariesIntact());
      EXPECT_TRUE(dst.canariesIntact()) << n;
    }
  });
}

TEST(MemoryFunctions, FillAndZeroAtEveryOffset) {
  vpkit::forEachLevel([](int) {
    Bytes buf(512), want(512);
    for (int32_t n = 1; n <= 40; ++n) {
      for (size_t off = 0; off < 64; ++off) {
        std::memset(buf.data(), 0xcc, buf.size());
        std::memset(want.data(), 0xcc, want.size());
        for (int32_t i = 0; i < n; ++i) std::memcpy(want.data() + off + 8 * i, &kFillBits, 8);
        ASSERT_EQ(vpFillF64(at<double>(buf, off), n, fillValue()), 0);
        ASSERT_EQ(std::memcmp(buf.data(), want.data(), buf.size()), 0) << "fill " << n << " at " << off;

        // Runs on top of the fill just checked: 4 * n bytes are only its first half, so the other
        // half must still hold the fill value afterwards.
        std::memset(want.data() + off, 0, 4 * static_cast<size_t>(n));
        ASSERT_EQ(vpZeroF32(at<float>(buf, off), n), 0);
        ASSERT_EQ(std::memcmp(buf.data(), want.data(), buf.size()), 0) << "zero f32 " << n << " at " << off;
        std::memset(want.data() + off, 0, 8 * static_cast<size_t>(n));
        ASSERT_EQ(vpZeroF64(at<double>(buf, off), n), 0);
        ASSERT_EQ(std::memcmp(buf.data(), want.data(), buf.size()), 0) << "zero f64 " << n << " at " << off;
      }
    }
  });
}

// vpMoveF64 leaves what a copy through a separate buffer leaves.
void checkMove(int level, size_t count, size_t srcOffset, long distance) {
  const size_t bytes = 8 * count;
  // Room on both sides of the block. The callers stay within 264 bytes of distance and 63 of
  // source offset, so source and destination remain inside the buffer.
  const size_t base = 1024;
  Bytes buf = pattern(bytes + 2 * base + 64, static_cast<unsigned>(count));
  Bytes want = buf;
  unsigned char* s = buf.data() + base + srcOffset;
  unsigned char* d = s + distance;
  // The expected result is made in a second buffer at the same offsets. Comparing whole buffers
  // then also catches a stray write on either side of the destination.
  std::memmove(want.data() + (d - buf.data()), want.data() + (s - buf.data()), bytes);
  ASSERT_EQ(kMove[level](reinterpret_cast<double*>(s), reinterpret_cast<double*>(d),
                         static_cast<int32_t>(count)),
            0);
  ASSERT_EQ(std::memcmp(buf.data(), want.data(), buf.size()), 0)
      << "count " << count << " src offset " << srcOffset << " distance " << distance;
}

TEST(MemoryFunctions, MoveOverlappingBlocks) {
  // A negative distance puts the destination below the source. The values sit on and next to 8,
  // 32, 64 and 256 bytes, where the overlap starts or stops affecting blocks of that size.
  const long distances[] = {-257, -256, -255, -65, -64, -33, -32, -31, -9, -8, -7, -1, 0,
                            1,    7,    8,    9,    31,  32,  33,  64,  65, 255, 256, 257};
  for (int level = 0; level <= 4; ++level) {
    if (!vpkit::levelSupported(level)) continue;
    SCOPED_TRACE(level);
    for (size_t count : {1, 2, 3, 7, 8, 9, 15, 16, 17, 31, 32, 33, 63, 64, 65})
      for (size_t so = 0; so < 64; so += 3)
        for (long dist : distances) checkMove(level, count, so, dist);
    // Counts are doubles: 2048 is 16 KiB and 4096 is 32 KiB, the size at which the AVX copy
    // changes kernel.
    for (size_t count : {2047, 2048, 4096, 4099, 8192})
      for (size_t so : {0, 1, 8, 16, 31})
        for (long dist : distances) checkMove(level, count, so, dist);
  }
}

// ---- large blocks, thresholds and the kernel taken --------------------------

struct LargeCopy {
  Bytes src, dst;
  // The extra 4096 bytes hold the start offset and leave a tail in dst that can be checked for
  // overruns.
  explicit LargeCopy(size_t n) : src(pattern(n + 4096, 9)), dst(n + 4096) {}
  // Copies n bytes from srcOffset to dstOffset through the level's byte copy
  // and compares with memcpy.
  void run(int level, size_t n, size_t srcOffset, size_t dstOffset) {
    std::memset(dst.data(), 0xee, dst.size());
    ASSERT_EQ(kCopyBytes[level](src.data() + srcOffset, dst.data() + dstOffset, static_cast<int32_t>(n)), 0);
    ASSERT_EQ(std::memcmp(dst.data() + dstOffset, src.data() + srcOffset, n), 0) << n;
    for (size_t i = 0; i < dstOffset; ++i) ASSERT_EQ(dst[i], 0xee);
    for (size_t i = dstOffset + n; i < dst.size(); ++i) ASSERT_EQ(dst[i], 0xee);
  }
};

// Offset from the start of a vector's storage that lands `mod` past a
// boundary of `align`.
size_t offsetFor(const Bytes& b, size_t align, size_t mod) {
  const uintptr_t a = reinterpret_cast<uintptr_t>(b.data());
  // Adding align first keeps the unsigned subtraction from going below zero. With an address 10
  // past a 16-byte boundary and mod 0 the result is 6. A mod above align wraps: 36 against 32 acts
  // as 4.
  return (align + mod - a % align) % align;
}

TEST(MemoryKernels, SseCopyStreamsAgainstTheKernelCacheAnswer) {
  vpkit::FakeCpu cpu;
  cpu.setDescriptors({0x2c, 0x4b});  // 8 MiB
  vpkit::KernelRecorder rec;
  LargeCopy c(8 << 20);
  const size_t s16 = offsetFor(c.src, 16, 0), d16 = offsetFor(c.dst, 16, 0);
  struct Case {
    int level;
    size_t n, srcMod, dstMod;
    bool streams;
  } cases[] = {
      {1, 4 << 20, 0, 0, true},          {1, (4 << 20) - 16, 0, 0, false},
      {1, 4 << 20, 4, 0, true},          {1, 6 << 20, 8, 8, false},  // both 8 past: never
      {1, (4 << 20) + 300, 7, 3, true},  {0, (4 << 20) + 16, 0, 0, true},
      {0, 4 << 20, 0, 0, false},         {0, (4 << 20) + 8, 8, 8, false},
      {0, (4 << 20) + 9, 3, 8, true},
  };
  // Half the 8 MiB answer is the limit. Level 1 streams from exactly 4 MiB on, level 0 does not at
  // 4 MiB but does with 16 bytes more.
  for (const Case& k : cases) {
    SCOPED_TRACE(testing::Message() << "level " << k.level << " n " << k.n << " src " << k.srcMod
                                    << " dst " << k.dstMod);
    rec.clear();
    // Gives an offset from 16 to 31, so there are bytes in front of the block to check, and the
    // address lies srcMod or dstMod past a 16-byte boundary.
    c.run(k.level, k.n, (s16 + k.srcMod) % 16 + 16, (d16 + k.dstMod) % 16 + 16);
    EXPECT_TRUE(rec.saw(k.level == 1 ? KernelPath::CopyDesignA : KernelPath::CopyDesignB));
    EXPECT_EQ(rec.saw(KernelPath::CopyStreamed), k.streams);
  }
  // Both levels again on a processor of another vendor: never streams.
  cpu.setVendor("AuthenticAMD");
  rec.clear();
  c.run(0, 8 << 20, 16 + s16, 16 + d16);
  c.run(1, 8 << 20, 16 + s16, 16 + d16);
  EXPECT_FALSE(rec.saw(KernelPath::CopyStreamed));
}

TEST(MemoryKernels, SseZeroAndFillStreamAgainstTheKernelCacheAnswer) {
  vpkit::FakeCpu cpu;
  cpu.setDescriptors({0x4b});  // 8 MiB
  vpkit::KernelRecorder rec;
  // The largest fill is 3 doubles over 8 MiB; the other 232 bytes take the offset and a tail to
  // check.
  Bytes buf((8 << 20) + 256);
  const size_t a16 = offsetFor(buf, 16, 0);
  auto zero = [&](int level, size_t bytes, size_t off) {
    using ZeroI32Fn = VectorStatus (*)(int32_t*, int32_t);
    constexpr ZeroI32Fn kZeroI32[5] = VP_LEVELS(vpZeroI32);
    std::memset(buf.data(), 0x11, buf.size());
    ASSERT_EQ(kZeroI32[level](at<int32_t>(buf, off), static_cast<int32_t>(bytes / 4)), 0);
    for (size_t i = 0; i < buf.size(); ++i)
      ASSERT_EQ(buf[i], (i >= off && i < off + bytes) ? 0 : 0x11) << i;
  };
  using FillFn = VectorStatus (*)(double*, int32_t, double);
  constexpr FillFn kFill[5] = VP_LEVELS(vpFillF64);
  auto fill = [&](int level, size_t n, size_t off) {
    std::memset(buf.data(), 0x11, buf.size());
    ASSERT_EQ(kFill[level](at<double>(buf, off), static_cast<int32_t>(n), fillValue()), 0);
    for (size_t i = 0; i < off; ++i) ASSERT_EQ(buf[i], 0x11);
    for (size_t i = 0; i < n; ++i) ASSERT_EQ(std::memcmp(buf.data() + off + 8 * i, &kFillBits, 8), 0) << i;
    for (size_t i = off + 8 * n; i < buf.size(); ++i) ASSERT_EQ(buf[i], 0x11);
  };
  for (int level : {0, 1}) {
    SCOPED_TRACE(level);
    rec.clear();
    // Zeroing compares with the whole answer, not half: 8 MiB streams, 16 bytes less does not.
    zero(level, (8 << 20) - 16, a16);
    EXPECT_FALSE(rec.saw(KernelPath::ZeroStreamed));
    zero(level, 8 << 20, a16);
    EXPECT_TRUE(rec.saw(KernelPath::ZeroStreamed));
    rec.clear();
    // 1 << 20 doubles are exactly 8 MiB and do not stream; filling starts to stream one element
    // later.
    fill(level, 1 << 20, a16);
    EXPECT_FALSE(rec.saw(KernelPath::FillStreamed));
    fill(level, (1 << 20) + 1, a16 + 16);
    EXPECT_TRUE(rec.saw(KernelPath::FillStreamed));
    rec.clear();
    // Four bytes past the boundary, a 16-byte aligned store starts in the middle of an element, so
    // the halves of the value change places: 0x7ff4f3f2f1f0e1d2 becomes 0xf1f0e1d27ff4f3f2.
    fill(level, (1 << 20) + 3, a16 + 4);  // rotated value, then streamed
    EXPECT_TRUE(rec.saw(KernelPath::FillStreamed));
    rec.clear();
    fill(level, (1 << 20) + 3, a16 + 3);  // odd address: element by element
    EXPECT_FALSE(rec.saw(KernelPath::FillStreamed));
  }
  // A 512 KiB answer: every zeroing above 512 KiB streams.
  cpu.setDescriptors({0x43});
  rec.clear();
  zero(1, 524288 + 16, a16 + 5);
  EXPECT_TRUE(rec.saw(KernelPath::ZeroStreamed));
  cpu.setVendor("AuthenticAMD");
  rec.clear();
  zero(0, 8 << 20, a16);
  fill(0, (1 << 20) + 1, a16);
  EXPECT_FALSE(rec.saw(KernelPath::ZeroStreamed));
  EXPECT_FALSE(rec.saw(KernelPath::FillStreamed));
}

TEST(MemoryKernels, AvxCopyHandsOverAt32KiB) {
  vpkit::KernelRecorder rec;
  LargeCopy c(40000);
  for (int level = 2; level <= 4; ++level) {
    if (!vpkit::levelSupported(level)) continue;
    SCOPED_TRACE(level);
    rec.clear();
    c.run(level, 32767, 3, 5);
    EXPECT_TRUE(rec.saw(KernelPath::CopyAvx));
    EXPECT_FALSE(rec.saw(KernelPath::CopyString) || rec.saw(KernelPath::CopyLarge));
    rec.clear();
    c.run(level, 32768, 3, 5 + 512);
    EXPECT_TRUE(rec.saw(level == 2 ? KernelPath::CopyString : KernelPath::CopyLarge));
    // Sizes on both sides of 256 bytes and 16 KiB, each with several alignments against a 32-byte
    // vector.
    for (size_t n : {255, 256, 16383, 16384})
      for (size_t d : {0, 1, 8, 16, 31})
        for (size_t s : {0, 16, 4, 36})
          c.run(level, n, offsetFor(c.src, 32, s), offsetFor(c.dst, 32, d));
  }
}

TEST(MemoryKernels, StringCopyInEveryUnit) {
  VPKIT_SKIP_UNLESS_LEVEL(2);
  vpkit::KernelRecorder rec;
  LargeCopy c(40000);
  // The length varies with the alignment so that different tails occur, for instance 32786 bytes
  // for s = 3 and d = 5. It stays at or above 32768, which is what sends level 2 to the string
  // copy.
  for (size_t s = 0; s < 8; ++s)
    for (size_t d = 0; d < 8; ++d) c.run(2, 32768 + s + 3 * d, offsetFor(c.src, 8, s), offsetFor(c.dst, 8, d));
  EXPECT_TRUE(rec.saw(KernelPath::CopyString));
}

TEST(MemoryKernels, Avx2LargeCopyChoices) {
  vpkit::FakeCpu cpu;
  cpu.addCache(1, 8, 1, 64, 64);
  // 16 * 1 * 64 * 8192 bytes make the 8 MiB. Streaming begins above half of that, so 4194304 bytes
  // stay cached and 4194305 stream.
  cpu.addCache(3, 16, 1, 64, 8192);  // 8 MiB
  vpkit::KernelRecorder rec;
  LargeCopy c((4 << 20) + 4096);
  const size_t s0 = offsetFor(c.src, 4096, 0) + 64;
  const size_t d0 = offsetFor(c.dst, 4096, 0);
  for (int level = 3; level <= 4; ++level) {
    if (!vpkit::levelSupported(level)) continue;
    SCOPED_TRACE(level);
    rec.clear();
    c.run(level, 4194304, s0, d0 + 1);
    EXPECT_FALSE(rec.saw(KernelPath::CopyStreamed));
    c.run(level, 4194305, s0, d0 + 3);
    EXPECT_TRUE(rec.saw(KernelPath::CopyStreamed));

    // Page-offset distance of the destination above the source.
    struct {
      long distance;
      KernelPath path;
    } picks[] = {{159, KernelPath::CopyDescending}, {0, KernelPath::CopyDescending},
                 {160, KernelPath::CopyString}, {-8, KernelPath::CopyString}};
    for (auto p : picks) {
      rec.clear();
      // s0 is 64 bytes into a page, so adding 64 to d0 makes the difference in page offsets equal
      // to p.distance. From 0 to 159 the copy runs downwards; at 160 it uses the string copy, and
      // so does -8, which is 4088 modulo the 4 KiB page.
      c.run(level, 65536 + 37, s0, d0 + 64 + p.distance);
      EXPECT_TRUE(rec.saw(p.path)) << p.distance;
      EXPECT_FALSE(rec.saw(p.path == KernelPath::CopyString ? KernelPath::CopyDescending
                                                             : KernelPath::CopyString));
    }
  }
  cpu.addCache(3, 16, 1, 64, 16384);  // 16 MiB: 4194305 bytes no longer stream
  // The cache size may be remembered from the calls above; forgetting it makes the 16 MiB count,
  // which lifts the limit to 8 MiB.
  cpu.forget();
  for (int level = 3; level <= 4; ++level) {
    if (!vpkit::levelSupported(level)) continue;
    rec.clear();
    c.run(level, 4194305, s0, d0);
    EXPECT_FALSE(rec.saw(KernelPath::CopyStreamed));
  }
  cpu.setVendor("AuthenticAMD");  // failing cache query
  cpu.forget();
  for (int level = 3; level <= 4; ++level) {
    if (!vpkit::levelSupported(level)) continue;
    rec.clear();
    c.run(level, (4 << 20) + 1000, s0, d0);
    EXPECT_FALSE(rec.saw(KernelPath::CopyStreamed));
  }
}

TEST(MemoryKernels, AvxZeroHandsOverAbove2MiB) {
  vpkit::KernelRecorder rec;
  Bytes buf((2 << 20) + 256);
  for (int level = 2; level <= 4; ++level) {
    if (!vpkit::levelSupported(level)) continue;
    SCOPED_TRACE(level);
    // 262144 doubles are exactly 2 MiB and stay with the vector loop; one more goes to the string
    // kernel.
    for (int32_t n : {262144, 262145}) {
      rec.clear();
      std::memset(buf.data(), 0x11, buf.size());
      {
        // vpZeroF64 is the public entry, so the level has to be forced for the call; the inner
        // scope ends that before the checks.
        vpkit::ScopedLevel forced(level);
        ASSERT_EQ(vpZeroF64(at<double>(buf, 3), n), 0);
      }
      for (size_t i = 0; i < buf.size(); ++i)
        ASSERT_EQ(buf[i], (i >= 3 && i < 3 + 8 * size_t(n)) ? 0 : 0x11);
      EXPECT_EQ(rec.saw(KernelPath::ZeroString), n == 262145);
    }
  }
}

TEST(MemoryKernels, Avx2FillCountsAndAlignments) {
  vpkit::FakeCpu cpu;
  cpu.addCache(3, 8, 1, 64, 4096);  // 2 MiB: above 262144 doubles streams
  vpkit::KernelRecorder rec;
  Bytes buf(8 * 262145 + 256);
  const size_t a64 = offsetFor(buf, 64, 0);
  for (int level = 3; level <= 4; ++level) {
    if (!vpkit::levelSupported(level)) continue;
    vpkit::ScopedLevel forced(level);
    for (size_t n : {1, 7, 8, 14, 15, 16, 17, 262144, 262145}) {
      for (size_t mod : {0, 8, 24, 4, 3}) {
        SCOPED_TRACE(testing::Message() << "level " << level << " n " << n << " at " << mod);
        const size_t off = a64 + mod;
        rec.clear();
        std::memset(buf.data(), 0x11, buf.size());
        ASSERT_EQ(vpFillF64(at<double>(buf, off), static_cast<int32_t>(n), fillValue()), 0);
        for (size_t i = 0; i < off; ++i) ASSERT_EQ(buf[i], 0x11);
        for (size_t i = 0; i < n; ++i) ASSERT_EQ(std::memcmp(buf.data() + off + 8 * i, &kFillBits, 8), 0);
        for (size_t i = off + 8 * n; i < buf.size(); ++i) ASSERT_EQ(buf[i], 0x11);
        EXPECT_TRUE(rec.saw(KernelPath::FillAvx2));
        // Streaming needs more than the 2 MiB answer, here 262145 doubles, and an address that is
        // a multiple of 8. Offsets 0, 8 and 24 qualify, 4 and 3 do not.
        EXPECT_EQ(rec.saw(KernelPath::FillStreamed), n == 262145 && mod % 8 == 0);
      }
    }
  }
}

TEST(MemoryKernels, Avx2MoveHandsOver) {
  vpkit::KernelRecorder rec;
  for (int level = 3; level <= 4; ++level) {
    if (!vpkit::levelSupported(level)) continue;
    SCOPED_TRACE(level);
    rec.clear();
    // The blocks overlap with the destination 8 bytes below the source, so copying upwards reads
    // each byte before it is overwritten.
    checkMove(level, 4096, 0, -8);  // 32 KiB ascending
    EXPECT_TRUE(rec.saw(KernelPath::CopyString));
    rec.clear();
    // 8000 bytes are under the 32 KiB limit, and 264 bytes of distance are enough to reuse the
    // plain copy although the blocks still overlap.
    checkMove(level, 1000, 0, -264);  // far enough below: the copy kernel
    EXPECT_TRUE(rec.saw(KernelPath::CopyAvx));
    for (size_t bytes : {128, 16384, 32768})
      for (long overlap : {1, 31, 32, 255, 256, 257})
        for (long sign : {-1, 1}) checkMove(level, bytes / 8, 5, sign * overlap);
  }
}

TEST(MemoryFunctions, LargeCountsGoThroughInChunks) {
  // vpCopyF64 of 0x10000000 doubles: one chunk of 0x7fffffe0 bytes, then 32.
  std::vector<std::pair<int64_t, int64_t>> seen;
  auto record = [&](int64_t at, int64_t bytes) { seen.emplace_back(at, bytes); };
  // The product is 0x80000000, one more than int32_t can hold, so it is formed in 64 bits and
  // split.
  vp::forEachChunk(int64_t{0x10000000} * 8, false, record);
  EXPECT_EQ(seen, (std::vector<std::pair<int64_t, int64_t>>{{0, 0x7fffffe0}, {0x7fffffe0, 32}}));
  seen.clear();
  vp::forEachChunk(int64_t{0x7fffffff} * 16, true, record);
  // 0x7fffffff * 16 is sixteen chunks of 0x7fffffe0 plus 496 bytes. With true the order is
  // descending: the short piece at the top comes first and offset 0 last, the order an overlapping
  // move to a higher address needs.
  ASSERT_EQ(seen.size(), 17u);
  EXPECT_EQ(seen.front(), std::make_pair(int64_t{16} * 0x7fffffe0, int64_t{0x7fffffff} * 16 - 16 * int64_t{0x7fffffe0}));
  EXPECT_EQ(seen.back(), std::make_pair(int64_t{0}, int64_t{0x7fffffe0}));
  seen.clear();
  vp::forEachChunk(0x7fffffff, false, record);
  // A size that still fits int32_t stays in one piece, although it is 31 bytes longer than the
  // chunk size used for splitting.
  EXPECT_EQ(seen, (std::vector<std::pair<int64_t, int64_t>>{{0, 0x7fffffff}}));
}

}  // namespace
