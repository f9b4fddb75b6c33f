#pragma once
// Test kit shared by the vector tests: processor-level forcing, guarded
// buffers, bit-exact comparison and MXCSR handling.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace vpkit {

// True when this machine can run code of the given processor level (0..4).
bool levelSupported(int level);

// Forces the process-wide processor level for the life of the object and
// puts the previous one back afterwards.
class ScopedLevel {
 public:
  explicit ScopedLevel(int level);
  ~ScopedLevel();
  ScopedLevel(const ScopedLevel&) = delete;
  ScopedLevel& operator=(const ScopedLevel&) = delete;

 private:
  int32_t previous_;
};

// A buffer of n elements whose first element sits `byteOffset` bytes past a
// 64-byte boundary and whose last element ends exactly at an inaccessible
// guard page, so any read or write past the end faults. A canary area before
// the first element catches writes below it.
class GuardedBytes {
 public:
  GuardedBytes(size_t bytes, size_t byteOffset);
  ~GuardedBytes();
  GuardedBytes(const GuardedBytes&) = delete;
  GuardedBytes& operator=(const GuardedBytes&) = delete;
  unsigned char* bytes() const { return data_; }
  bool canariesIntact() const;

 private:
  unsigned char* map_ = nullptr;
  size_t mapSize_ = 0;
  unsigned char* data_ = nullptr;
  unsigned char* canary_ = nullptr;
  size_t canarySize_ = 0;
  size_t tailBytes_ = 0;
  size_t dataBytes_ = 0;
};

template <class T>
class GuardedBuffer {
 public:
  explicit GuardedBuffer(size_t n, size_t byteOffset = 0)
      : raw_(n * sizeof(T), byteOffset), n_(n) {}
  T* data() const { return reinterpret_cast<T*>(raw_.bytes()); }
  T& operator[](size_t i) const { return data()[i]; }
  size_t size() const { return n_; }
  void fill(T v) const { for (size_t i = 0; i < n_; ++i) data()[i] = v; }
  bool canariesIntact() const { return raw_.canariesIntact(); }

 private:
  GuardedBytes raw_;
  size_t n_;
};

template <class T>
bool bitEqual(T a, T b) {
  return std::memcmp(&a, &b, sizeof(T)) == 0;
}

uint32_t readMxcsr();
void writeMxcsr(uint32_t value);

// Saves MXCSR on entry and restores it on exit, so a test that changes
// rounding or flush modes leaves the next one untouched.
class MxcsrGuard {
 public:
  MxcsrGuard() : saved_(readMxcsr()) {}
  ~MxcsrGuard() { writeMxcsr(saved_); }
  uint32_t saved() const { return saved_; }

 private:
  uint32_t saved_;
};

}  // namespace vpkit

// Skips the current test when the machine lacks the level.
#define VPKIT_SKIP_UNLESS_LEVEL(level)                                   \
  do {                                                                   \
    if (!::vpkit::levelSupported(level))                                 \
      GTEST_SKIP() << "this processor cannot run level " << (level);     \
  } while (0)
