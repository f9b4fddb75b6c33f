#pragma once
// Test kit shared by the vector tests: processor-level forcing, guarded
// buffers, bit-exact comparison, MXCSR handling and a recorder of the
// memory kernels taken.
#include <gtest/gtest.h>

#include <atomic>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>

#include "vector/frame/trace.h"

namespace vpkit {

// True when this machine can run code of the given processor level (0..4),
// judged by the frame's own detection of the real processor.
bool levelSupported(int level);

// Forces the process-wide processor level for the life of the object and
// puts the previous one back afterwards. A level the machine cannot run is
// refused with a test failure and the level is left as it was.
class ScopedLevel {
 public:
  explicit ScopedLevel(int level);
  ~ScopedLevel();
  ScopedLevel(const ScopedLevel&) = delete;
  ScopedLevel& operator=(const ScopedLevel&) = delete;

 private:
  int32_t previous_;
};

// Runs fn(level) once per level 0..4 this machine can run, with that level
// forced and the level named in any failure message.
void forEachLevel(const std::function<void(int)>& fn);

// Where the inaccessible guard page of a guarded buffer sits.
enum class GuardSide {
  Back,   // right after the data's 64-byte line: catches reads past the end
  Front,  // right before the data's 64-byte line: catches reads before element 0
};

// A buffer of n bytes whose first byte sits `byteOffset` bytes past a
// 64-byte boundary. With the guard at the back, an inaccessible page follows
// the data's 64-byte line, so reads or writes past it fault; the bytes
// between the data's end and the guard page (and an area before the data)
// are canaries. Under AddressSanitizer the tail canaries are also poisoned,
// so even reading them is reported. With the guard at the front, the page
// before the data's 64-byte line is inaccessible instead, and the canaries
// are the few bytes between it and the data and the rest of the last page.
class GuardedBytes {
 public:
  GuardedBytes(size_t bytes, size_t byteOffset, GuardSide side = GuardSide::Back);
  ~GuardedBytes();
  GuardedBytes(const GuardedBytes&) = delete;
  GuardedBytes& operator=(const GuardedBytes&) = delete;
  unsigned char* bytes() const { return data_; }
  bool canariesIntact() const;
  // Makes every page of the buffer read-only until writable() is called: an
  // in-place kernel that must not store unchanged data faults if it does.
  void readOnly() const;
  void writable() const;

 private:
  unsigned char* map_ = nullptr;
  size_t mapSize_ = 0;
  unsigned char* body_ = nullptr;  // the accessible pages
  size_t bodySize_ = 0;
  unsigned char* data_ = nullptr;
  unsigned char* canary_ = nullptr;
  size_t canarySize_ = 0;
  size_t tailBytes_ = 0;
  size_t dataBytes_ = 0;
};

template <class T>
class GuardedBuffer {
 public:
  explicit GuardedBuffer(size_t n, size_t byteOffset = 0, GuardSide side = GuardSide::Back)
      : raw_(n * sizeof(T), byteOffset, side), n_(n) {}
  T* data() const { return reinterpret_cast<T*>(raw_.bytes()); }
  T& operator[](size_t i) const { return data()[i]; }
  size_t size() const { return n_; }
  void fill(T v) const { for (size_t i = 0; i < n_; ++i) data()[i] = v; }
  bool canariesIntact() const { return raw_.canariesIntact(); }
  void readOnly() const { raw_.readOnly(); }
  void writable() const { raw_.writable(); }

 private:
  GuardedBytes raw_;
  size_t n_;
};

// Bit patterns of doubles.
inline double fromBits(uint64_t b) { return std::bit_cast<double>(b); }
inline uint64_t toBits(double d) { return std::bit_cast<uint64_t>(d); }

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

// Records which memory kernels ran while it lives (one recorder at a time).
class KernelRecorder {
 public:
  KernelRecorder();
  ~KernelRecorder();
  KernelRecorder(const KernelRecorder&) = delete;
  KernelRecorder& operator=(const KernelRecorder&) = delete;
  bool saw(vp::KernelPath path) const;
  void clear();
};

}  // namespace vpkit

// Skips the current test when the machine lacks the level.
#define VPKIT_SKIP_UNLESS_LEVEL(level)                                   \
  do {                                                                   \
    if (!::vpkit::levelSupported(level))                                 \
      GTEST_SKIP() << "this processor cannot run level " << (level);     \
  } while (0)
