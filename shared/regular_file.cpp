/*
 * Takes a path through stat, open and fstat, and hands back a descriptor only when both looks show
 * the same regular file; RegularFile does not close it, so that falls to the caller.
 */
#include "shared/regular_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace vtfile {

RegularFile OpenRegularFile(const std::string& path) {
  RegularFile f;
  struct stat looked{};
  if (path.empty() || stat(path.c_str(), &looked) != 0) {
    // An empty path never reaches stat, so errno would hold some older error.
    f.error = path.empty() ? ENOENT : errno;
    return f;
  }
  if (!S_ISREG(looked.st_mode)) {
    f.kind = S_ISDIR(looked.st_mode)    ? "a folder"
             : S_ISFIFO(looked.st_mode) ? "a pipe"
             : S_ISSOCK(looked.st_mode) ? "a socket"
                                        : "a device";
    return f;
  }
  const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) {
    f.error = errno;
    return f;
  }
  struct stat opened{};
  if (fstat(fd, &opened) != 0 || opened.st_dev != looked.st_dev || opened.st_ino != looked.st_ino ||
      !S_ISREG(opened.st_mode)) {
    // Something else was put under the name between the look and the open.
    close(fd);
    f.error = EAGAIN;
    return f;
  }
  f.fd = fd;
  // Size and identity come from the descriptor, not from the earlier look by name.
  f.size = int64_t(opened.st_size);
  f.identity = FileIdentity::Of(opened);
  return f;
}

}  // namespace vtfile
