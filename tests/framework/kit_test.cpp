/*
 * Exercises the growable byte buffer and the string, pointer list and state chunk, with emphasis
 * on what remains after an allocation fails. FailAllocationsAfter is a static switch that reaches
 * the containers too: 0 makes the next allocation fail and -1 restores normal behaviour. Each test
 * restores it before going on, since the setting would otherwise leak into later allocations.
 */
#include <gtest/gtest.h>

#include "framework/kit_heapbuf.h"
#include "framework/kit_string.h"
#include "framework/kit_typedbuf.h"
#include "framework/state_chunk.h"

namespace {

TEST(KitHeapBuf, GrowthRule) {
  // Small granularity: 10 + 128 = 138, and 1000 + 500 = 1500. With 4096 the results are page
  // multiples less 96 bytes: 4096 - 96 = 4000, 8192 - 96 = 8096, 24576 - 96 = 24480.
  struct Case {
    int32_t granularity;
    int64_t size;
    int32_t allocated;
  } cases[] = {
      {128, 10, 138}, {128, 1000, 1500}, {4096, 8, 4000}, {4096, 4000, 8096}, {4096, 20000, 24480},
  };
  for (const auto& c : cases) {
    KIT_HeapBuf b(c.granularity);
    ASSERT_NE(b.SetByteSize(c.size, false), nullptr);
    EXPECT_EQ(b.Allocated(), c.allocated) << c.granularity << " " << c.size;
    EXPECT_EQ(b.Size(), c.size);
  }
}

TEST(KitHeapBuf, ShrinkOnlyWhenAllowedAndSmallEnough) {
  KIT_HeapBuf b(128);
  b.SetByteSize(1000, false);  // allocates 1500
  void* block = b.Data();
  // Size 0 returns null even though the block is still held for reuse.
  EXPECT_EQ(b.SetByteSize(0, false), nullptr);
  EXPECT_EQ(b.Data(), block);
  EXPECT_EQ(b.Allocated(), 1500);
  b.SetByteSize(1000, false);
  b.SetByteSize(800, true);  // above the shrink threshold (min(750, 988)) keeps the block
  EXPECT_EQ(b.Allocated(), 1500);
  EXPECT_EQ(b.SetByteSize(0, true), nullptr);
  EXPECT_EQ(b.Allocated(), 0);
}

TEST(KitHeapBuf, FailedGrowKeepsTheOldBlock) {
  KIT_HeapBuf b(128);
  char* d = static_cast<char*>(b.SetByteSize(10, false));
  d[0] = 'x';
  KIT_HeapBuf::FailAllocationsAfter(0);
  void* r = b.SetByteSize(100000, false);
  KIT_HeapBuf::FailAllocationsAfter(-1);
  // A failed grow returns the old block, not null, so callers must compare Size() to detect it.
  EXPECT_EQ(r, d);
  EXPECT_EQ(b.Size(), 10);
  EXPECT_EQ(static_cast<char*>(b.Data())[0], 'x');
  // Sizes beyond 32 bits fail the same way instead of wrapping.
  EXPECT_EQ(b.SetByteSize(int64_t(1) << 33, false), d);
  EXPECT_EQ(b.Size(), 10);
}

TEST(KitString, SetAppendAndSelfSource) {
  KIT_String s;
  EXPECT_STREQ(s.Get(), "");
  EXPECT_EQ(s.Used(), 0);
  s.Set("");
  // The terminator counts as used, unlike in a string never set.
  EXPECT_EQ(s.Used(), 1);
  s.Set("abcdef", 3);
  EXPECT_STREQ(s.Get(), "abc");
  // Appending a part of itself while the block must move.
  for (int i = 0; i < 8; ++i) s.Append(s.Get());
  // Each append doubles the length: 3 * 2^8 = 768.
  EXPECT_EQ(s.Length(), 3 * 256);
  EXPECT_EQ(std::string(s.Get()).substr(0, 9), "abcabcabc");
  // The text ends after the moved characters, 1 + 2 + 2 = 5, so the rest is dropped.
  s.PutText(1, "XY", 2, 2);  // insert, moving 2 characters up
  EXPECT_EQ(std::string(s.Get()), "aXYbc");
}

TEST(KitPtrList, AddInsertDeleteAndFailedAdd) {
  KIT_PtrList<int> l;
  int a = 1, b = 2, c = 3;
  l.Add(&a);
  l.Add(&c);
  l.Insert(1, &b);
  l.Insert(99, &c);  // clamped to the end
  ASSERT_EQ(l.Count(), 4);
  EXPECT_EQ(*l.Get(1), 2);
  EXPECT_EQ(l.Get(4), nullptr);
  EXPECT_EQ(l.Get(-1), nullptr);
  l.Delete(0);
  EXPECT_EQ(*l.Get(0), 2);
  EXPECT_EQ(l.Count(), 3);

  // An empty list has no spare room, so its first Add must allocate.
  KIT_PtrList<int> fresh;
  KIT_HeapBuf::FailAllocationsAfter(0);
  EXPECT_FALSE(fresh.Add(&a));
  KIT_HeapBuf::FailAllocationsAfter(-1);
  EXPECT_EQ(fresh.Count(), 0);
  l.RemoveAllItems(false);
  EXPECT_EQ(l.Count(), 0);
}

TEST(StateChunk, AppendReadAndFailedGrow) {
  StateChunk c;
  ASSERT_TRUE(c.Put(int32_t(7)));
  ASSERT_TRUE(c.Put(2.5));
  int32_t i = 0;
  double d = 0;
  int32_t pos = c.Get(&i, 0);
  pos = c.Get(&d, pos);
  // Values are packed without padding: 4 + 8 = 12.
  EXPECT_EQ(pos, 12);
  EXPECT_EQ(i, 7);
  EXPECT_EQ(d, 2.5);
  EXPECT_EQ(c.Get(&d, pos), -1);
  EXPECT_EQ(c.Get(&d, -1), -1);

  // Growing past the first page must allocate; when that fails nothing is written.
  std::vector<uint8_t> big(5000, 0xab);
  KIT_HeapBuf::FailAllocationsAfter(0);
  EXPECT_FALSE(c.Append(big.data(), int64_t(big.size())));
  KIT_HeapBuf::FailAllocationsAfter(-1);
  EXPECT_EQ(c.Size(), 12);
}

}  // namespace
