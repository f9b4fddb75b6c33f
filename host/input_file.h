#pragma once
// Files the host reads (state files, scripts, sound files): only regular
// files (vtfile::OpenRegularFile: looked at first, opened only when
// regular, without blocking), so that a pipe, a device or a folder named on
// the command line gives one line of error, never a hang, an endless read
// or a side effect of opening it.
#include <cstdint>
#include <string>

namespace vhost {

// An open regular file; closed with the object.
class InputFile {
 public:
  // Throws HostError naming the path and `what` ("state file", "script")
  // when the path is no regular file that can be read, or when it is larger
  // than maxBytes (the limit is named).
  InputFile(const std::string& path, const std::string& what, int64_t maxBytes);
  ~InputFile();
  InputFile(const InputFile&) = delete;
  InputFile& operator=(const InputFile&) = delete;

  int fd() const { return mFd; }
  int64_t size() const { return mSize; }
  // Takes the descriptor over (a reader that closes it itself).
  int Release();

 private:
  int mFd = -1;
  int64_t mSize = 0;
};

// The whole file; the limit holds even when the file grows while it is read.
std::string ReadInputFile(const std::string& path, const std::string& what, int64_t maxBytes);

}  // namespace vhost
