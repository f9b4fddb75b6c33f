#include "host/output_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

#include "host/error.h"

namespace vhost {

namespace {

std::string Reason() { return std::strerror(errno); }

std::string FolderOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

std::string NameOf(const std::string& path) { return path.substr(path.rfind('/') + 1); }

}  // namespace

OutputFile::OutputFile(const std::string& path) : mPath(path), mTarget(path) {
  if (path.empty()) throw UsageError("an output file needs a name");
  struct stat st{};
  if (lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) {
    // The file the link names is replaced; the link stays. A dangling link
    // is replaced itself.
    if (char* resolved = realpath(path.c_str(), nullptr)) {
      mTarget = resolved;
      std::free(resolved);
    }
  }
  bool exists = false;
  mode_t mode = 0;
  if (stat(mTarget.c_str(), &st) == 0) {
    if (!S_ISREG(st.st_mode))
      throw HostError("'" + path + "' is " + (S_ISDIR(st.st_mode) ? "a folder" : "not a regular file") +
                      "; the host writes only regular files");
    exists = true;
    mode = st.st_mode & 07777;
  }
  const std::string folder = FolderOf(mTarget);
  const std::string stem = (folder == "/" ? "" : folder) + "/." + NameOf(mTarget) + ".";
  for (int attempt = 0; attempt < 100 && mTemp.empty(); ++attempt) {
    const std::string name = stem + std::to_string(getpid()) + "-" + std::to_string(attempt) + ".tmp";
    // 0666 less the umask for a new file, as a plain create would give.
    const int fd = open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0 && errno == EEXIST) continue;
    if (fd < 0) throw HostError("cannot write '" + path + "': " + Reason());
    const bool modeOk = !exists || fchmod(fd, mode) == 0;
    const int err = errno;
    close(fd);
    if (!modeOk) {
      unlink(name.c_str());
      throw HostError("cannot give '" + path + "' the mode of the file it replaces: " + std::strerror(err));
    }
    mTemp = name;
  }
  if (mTemp.empty()) throw HostError("cannot write '" + path + "': no free temporary name in its folder");
}

OutputFile::~OutputFile() {
  if (!mCommitted && !mTemp.empty()) unlink(mTemp.c_str());
}

void OutputFile::Commit() {
  if (rename(mTemp.c_str(), mTarget.c_str()) != 0) {
    const std::string reason = Reason();
    unlink(mTemp.c_str());
    mCommitted = true;
    throw HostError("cannot write '" + mPath + "': " + reason);
  }
  mCommitted = true;
}

void WriteOutputBytes(const std::string& path, const std::string& bytes) {
  OutputFile out(path);
  const int fd = open(out.TempPath().c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
  if (fd < 0) throw HostError("cannot write '" + path + "': " + Reason());
  size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      const std::string reason = n < 0 ? Reason() : "nothing written";
      close(fd);
      throw HostError("cannot write '" + path + "': " + reason);
    }
    done += static_cast<size_t>(n);
  }
  if (close(fd) != 0) throw HostError("cannot write '" + path + "': " + Reason());
  out.Commit();
}

}  // namespace vhost
