/*
 * Opens a regular file under a size limit and can read it whole into a string. The constructor
 * either ends with an open descriptor or throws; ReadInputFile builds on it and checks the limit
 * again while reading.
 */
#include "host/input_file.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "host/error.h"
#include "shared/regular_file.h"

namespace vhost {

namespace {

// 1048576 gives "1 MiB"; 1500000 is no whole multiple and gives "1500000 bytes".
std::string Limit(int64_t bytes) {
  if (bytes % (int64_t{1} << 20) == 0) return std::to_string(bytes >> 20) + " MiB";
  return std::to_string(bytes) + " bytes";
}

std::string TooLarge(const std::string& path, const std::string& what, int64_t maxBytes) {
  return "'" + path + "' is larger than a " + what + " may be (" + Limit(maxBytes) + ")";
}

}  // namespace

InputFile::InputFile(const std::string& path, const std::string& what, int64_t maxBytes) {
  // Looked at before it is opened: a device, a pipe or a folder is refused
  // without opening it, so naming one has no side effect.
  const vtfile::RegularFile file = vtfile::OpenRegularFile(path);
  if (!file.kind.empty()) throw HostError("'" + path + "' is " + file.kind + ", not a " + what);
  if (file.fd < 0) throw HostError("cannot read " + what + " '" + path + "': " + std::strerror(file.error));
  mFd = file.fd;
  if (file.size > maxBytes) {
    // The destructor does not run when a constructor throws, so the descriptor is closed by hand.
    close(mFd);
    mFd = -1;
    throw HostError(TooLarge(path, what, maxBytes));
  }
  mSize = file.size;
}

InputFile::~InputFile() {
  if (mFd >= 0) close(mFd);
}

// With mFd at -1 the destructor closes nothing; the caller now owns the descriptor.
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
    // A signal interrupted the read before any data came, so it is tried again.
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) throw HostError("cannot read " + what + " '" + path + "': " + std::strerror(errno));
    if (n == 0) break;
    if (static_cast<int64_t>(text.size()) + n > maxBytes) throw HostError(TooLarge(path, what, maxBytes));
    text.append(buffer, static_cast<size_t>(n));
  }
  return text;
}

}  // namespace vhost
