#include "host/input_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "host/error.h"

namespace vhost {

namespace {

std::string Limit(int64_t bytes) {
  if (bytes % (int64_t{1} << 20) == 0) return std::to_string(bytes >> 20) + " MiB";
  return std::to_string(bytes) + " bytes";
}

std::string TooLarge(const std::string& path, const std::string& what, int64_t maxBytes) {
  return "'" + path + "' is larger than a " + what + " may be (" + Limit(maxBytes) + ")";
}

}  // namespace

InputFile::InputFile(const std::string& path, const std::string& what, int64_t maxBytes) {
  // Non-blocking: opening a pipe with no writer must not wait for one.
  mFd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (mFd < 0) throw HostError("cannot read " + what + " '" + path + "': " + std::strerror(errno));
  struct stat st{};
  if (fstat(mFd, &st) != 0) {
    const int err = errno;
    close(mFd);
    throw HostError("cannot read " + what + " '" + path + "': " + std::strerror(err));
  }
  if (!S_ISREG(st.st_mode)) {
    close(mFd);
    const char* kind = S_ISDIR(st.st_mode)    ? "a folder"
                       : S_ISFIFO(st.st_mode) ? "a pipe"
                       : S_ISSOCK(st.st_mode) ? "a socket"
                                              : "a device";
    throw HostError("'" + path + "' is " + kind + ", not a " + what);
  }
  if (st.st_size > maxBytes) {
    close(mFd);
    throw HostError(TooLarge(path, what, maxBytes));
  }
  mSize = st.st_size;
}

InputFile::~InputFile() {
  if (mFd >= 0) close(mFd);
}

int InputFile::Release() {
  const int fd = mFd;
  mFd = -1;
  return fd;
}

std::string ReadInputFile(const std::string& path, const std::string& what, int64_t maxBytes) {
  InputFile file(path, what, maxBytes);
  std::string text;
  text.reserve(static_cast<size_t>(file.size()));
  char buffer[65536];
  while (true) {
    const ssize_t n = read(file.fd(), buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) throw HostError("cannot read " + what + " '" + path + "': " + std::strerror(errno));
    if (n == 0) break;
    if (static_cast<int64_t>(text.size()) + n > maxBytes) throw HostError(TooLarge(path, what, maxBytes));
    text.append(buffer, static_cast<size_t>(n));
  }
  return text;
}

}  // namespace vhost
