#pragma once
// What tells a file apart from another put under its name (device and
// inode) and from itself changed in place (size and modification time):
// taken when a file is read, compared before it is replaced by a rewrite.
#include <sys/stat.h>

#include <cstdint>

namespace vtfile {

struct FileIdentity {
  uint64_t device = 0;
  uint64_t inode = 0;
  int64_t size = -1;
  int64_t modifiedSeconds = 0;
  int64_t modifiedNanoseconds = 0;

  static FileIdentity Of(const struct stat& st) {
    return {uint64_t(st.st_dev), uint64_t(st.st_ino), int64_t(st.st_size), int64_t(st.st_mtim.tv_sec),
            int64_t(st.st_mtim.tv_nsec)};
  }
  bool operator==(const FileIdentity&) const = default;
};

}  // namespace vtfile
