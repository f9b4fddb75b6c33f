// The fuzz targets' recycling allocator reports, under AddressSanitizer, the
// faults the plug-in's own allocator lets the sanitizer report: each case
// runs in a child process and is judged by the report it prints.
#include <gtest/gtest.h>

#include <cstring>

#include "fuzz/recycling_allocator.h"

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

namespace {

constexpr int64_t kLarge = RecyclingAllocator::kMinBytes;

class RecyclingAllocatorTest : public ::testing::Test {
 protected:
  void SetUp() override {
#if !defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the allocator's reports need AddressSanitizer";
#endif
    GTEST_FLAG_SET(death_test_style, "threadsafe");
  }
};

// Releases one block, then enough others that it leaves the quarantine,
// and asks for its size again: the block handed out is the first one,
// recycled. Its address is returned hidden, so that no copy of it is left
// in this frame.
[[gnu::noinline]] uintptr_t TakeRecycledBlock(RecyclingAllocator& a) {
  void* first = a.Allocate(kLarge);
  void* others[RecyclingAllocator::kQuarantineBlocks];
  for (void*& b : others) b = a.Allocate(kLarge);
  a.Release(first);
  for (void*& b : others) {
    a.Release(b);
    b = nullptr;
  }
  void* again = a.Allocate(kLarge);
  const uintptr_t hidden = ~reinterpret_cast<uintptr_t>(again) ^ ~reinterpret_cast<uintptr_t>(first);
  first = again = nullptr;
  return hidden;
}

// Overwrites the stack below the caller, where the block's address may
// still lie in a dead frame.
[[gnu::noinline]] void ClearStack() {
  volatile char bytes[16384];
  for (char& b : const_cast<char(&)[16384]>(bytes)) b = 0;
}

TEST_F(RecyclingAllocatorTest, ALeakedRecycledBlockIsReported) {
  EXPECT_DEATH(
      {
        RecyclingAllocator a;
        // The recycled block is the first one released.
        if (TakeRecycledBlock(a) != 0) std::abort();
        ClearStack();
#if defined(__SANITIZE_ADDRESS__)
        __lsan_do_leak_check();
#endif
      },
      "LeakSanitizer: detected memory leaks");
}

TEST_F(RecyclingAllocatorTest, ASecondReleaseOfALargeBlockIsRefused) {
  EXPECT_DEATH(
      {
        RecyclingAllocator a;
        void* block = a.Allocate(kLarge);
        a.Release(block);
        a.Release(block);
      },
      "recycling allocator: release of 0x[0-9a-f]+, which was released already");
  EXPECT_DEATH(
      {
        RecyclingAllocator a;
        alignas(64) static char foreign[kLarge];
        a.Release(foreign);
      },
      "recycling allocator: release of 0x[0-9a-f]+, which it did not hand out");
}

TEST_F(RecyclingAllocatorTest, AWriteThroughAStalePointerIsReported) {
  EXPECT_DEATH(
      {
        RecyclingAllocator a;
        char* stale = static_cast<char*>(a.Allocate(kLarge));
        a.Release(stale);
        char* fresh = static_cast<char*>(a.Allocate(kLarge));
        std::memset(fresh, 0, size_t(kLarge));
        static_cast<volatile char*>(stale)[100] = 1;
        a.Release(fresh);
      },
      "AddressSanitizer: use-after-poison");
}

// A zero-filled block is never one handed back: it reads zeros however many
// written blocks of its size were released before it; released, it is gone.
TEST_F(RecyclingAllocatorTest, ZeroFilledBlocksAreNotRecycled) {
  RecyclingAllocator a;
  for (size_t k = 0; k < 2 * RecyclingAllocator::kQuarantineBlocks + 2; ++k) {
    char* b = static_cast<char*>(a.Allocate(kLarge));
    std::memset(b, 7, size_t(kLarge));
    a.Release(b);
  }
  const char* z = static_cast<const char*>(a.AllocateZeroed(kLarge));
  ASSERT_NE(z, nullptr);
  for (int64_t i = 0; i < kLarge; ++i) ASSERT_EQ(z[i], 0) << i;
  EXPECT_DEATH(
      {
        a.Release(const_cast<char*>(z));
        a.Release(const_cast<char*>(z));
      },
      "recycling allocator: release of 0x[0-9a-f]+, which it did not hand out");
  a.Release(const_cast<char*>(z));
}

}  // namespace
