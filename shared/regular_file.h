#pragma once
// Opening a file to read it only when it is a regular file. The path is
// looked at first and opened only when it names a regular file, so that
// naming a device, a pipe or a socket has no side effect (a tape rewinding,
// a waiting writer let through); the file opened is checked to be the one
// looked at, and it is opened without blocking and without becoming a
// controlling terminal.
#include <cstdint>
#include <string>

#include "shared/file_identity.h"

namespace vtfile {

struct RegularFile {
  int fd = -1;         // open for reading, or -1
  int64_t size = 0;    // bytes, when open
  FileIdentity identity;  // of the file opened, as it was opened
  // When not open: what the path names instead ("a folder", "a pipe",
  // "a socket", "a device"), or empty with the system's error in `error`.
  std::string kind;
  int error = 0;
};

RegularFile OpenRegularFile(const std::string& path);

}  // namespace vtfile
