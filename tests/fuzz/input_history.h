#pragma once
// The inputs a fuzz target has run since its instance was last opened,
// kept in a file as they arrive. A target whose instance carries state from
// one input to the next (parameters, the rate) finds faults a fresh
// instance would not, but a crashing input alone may not crash again; the
// history file, given to the target as its one input, replays the inputs in
// order on a fresh instance. The file is written before each input runs, so
// it holds the crashing input too, whatever ends the process (a crash, a
// timeout, a kill).
//
// Format: the magic line, then per input its size (4 bytes, little-endian)
// and its bytes.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <span>
#include <string>
#include <string_view>
#include <vector>

class InputHistory {
 public:
  static constexpr std::string_view kMagic = "vellumtide input history 1\n";

  // The file named by $VT_FUZZ_HISTORY; without it nothing is kept (the
  // target ends with _Exit, so no file of its own could be cleaned up), and
  // one line says how to keep it.
  explicit InputHistory(const char* target) {
    const char* named = std::getenv("VT_FUZZ_HISTORY");
    if (!named || !*named) {
      std::fprintf(stderr, "%s: VT_FUZZ_HISTORY=FILE keeps the inputs since the instance was last opened in FILE, "
                           "which the target given it replays\n", target);
      return;
    }
    mPath = named;
    mFd = open(mPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (mFd < 0) {
      std::fprintf(stderr, "%s: cannot keep the input history in %s\n", target, mPath.c_str());
      std::abort();
    }
    std::fprintf(stderr, "%s: the inputs since the instance was last opened are kept in %s; the target given that "
                         "file replays them\n", target, mPath.c_str());
  }
  InputHistory(const InputHistory&) = delete;
  InputHistory& operator=(const InputHistory&) = delete;

  const std::string& Path() const { return mPath; }

  // The instance was opened afresh: the history starts again.
  void Restart() {
    if (mFd < 0) return;
    if (ftruncate(mFd, 0) != 0 || lseek(mFd, 0, SEEK_SET) != 0) Fail();
    Put(kMagic.data(), kMagic.size());
  }
  void Record(const uint8_t* data, size_t size) {
    if (mFd < 0) return;
    const uint32_t n = uint32_t(size);
    const uint8_t le[4] = {uint8_t(n), uint8_t(n >> 8), uint8_t(n >> 16), uint8_t(n >> 24)};
    Put(le, 4);
    Put(data, size);
  }

  static bool IsHistory(const uint8_t* data, size_t size) {
    return size >= kMagic.size() && std::memcmp(data, kMagic.data(), kMagic.size()) == 0;
  }
  // The inputs of a history, in order; a cut last entry is dropped.
  static std::vector<std::span<const uint8_t>> Inputs(const uint8_t* data, size_t size) {
    std::vector<std::span<const uint8_t>> out;
    for (size_t at = kMagic.size(); size - at >= 4;) {
      const size_t n = size_t(data[at]) | size_t(data[at + 1]) << 8 | size_t(data[at + 2]) << 16 |
                       size_t(data[at + 3]) << 24;
      at += 4;
      if (n > size - at) break;
      out.emplace_back(data + at, n);
      at += n;
    }
    return out;
  }

 private:
  void Put(const void* data, size_t size) {
    const char* p = static_cast<const char*>(data);
    while (size > 0) {
      const ssize_t n = write(mFd, p, size);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) Fail();
      p += n;
      size -= size_t(n);
    }
  }
  [[noreturn]] void Fail() {
    std::fprintf(stderr, "cannot write the input history %s: %s\n", mPath.c_str(), std::strerror(errno));
    std::abort();
  }

  std::string mPath;
  int mFd = -1;
};
