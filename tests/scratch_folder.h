#pragma once
// Scratch folders for tests' files, below the temporary folder ($TMPDIR,
// else /tmp), and the fixtures' own writes.
//
// The set-up checks itself. The first folder a program makes checks that the
// temporary folder exists and takes a new folder and a file of a megabyte;
// where it does not (TMPDIR naming a missing folder, a full disk), the
// program stops with one message that names the folder and why, as it does,
// naming the file, where a fixture's own write (WriteFile) fails later.
// Going on would fail test after test with filesystem exceptions, or with
// failures that read like faults of the code under test.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

namespace scratch {

// $TMPDIR when set and not empty, else /tmp; without a trailing slash.
inline std::string TemporaryFolder() {
  const char* env = std::getenv("TMPDIR");
  std::string dir = env && *env ? env : "/tmp";
  while (dir.size() > 1 && dir.back() == '/') dir.pop_back();
  return dir;
}

// Ends the program with the one message: a test cannot tell anything about
// the code once its own files cannot be made.
[[noreturn]] inline void SetUpFailed(const std::string& what, int error) {
  std::fprintf(stderr, "test set-up: %s: %s\n", what.c_str(), std::strerror(error));
  std::fflush(stderr);
  std::_Exit(1);
}
[[noreturn]] inline void Unusable(const std::string& what, int error) {
  SetUpFailed("the temporary folder '" + TemporaryFolder() + "' (TMPDIR, else /tmp) " + what, error);
}

// Writes bytes to a file (replacing it) through one descriptor and syncs it,
// so that a full disk shows here; stops the program when it cannot.
inline void WriteFile(const std::string& path, const std::string& bytes) {
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) SetUpFailed("cannot create '" + path + "'", errno);
  for (size_t done = 0; done < bytes.size();) {
    ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      int error = n < 0 ? errno : ENOSPC;
      ::close(fd);
      SetUpFailed("cannot write '" + path + "'", error);
    }
    done += size_t(n);
  }
  if (::fsync(fd) != 0 || ::close(fd) != 0) SetUpFailed("cannot write '" + path + "'", errno);
}

// Writes a file of a megabyte and syncs it; 0, or the error.
inline int Probe(const std::string& path) {
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
  if (fd < 0) return errno;
  const std::string block(1 << 16, '\0');
  int error = 0;
  for (int i = 0; i < 16 && !error; ++i)
    for (size_t done = 0; done < block.size() && !error;) {
      ssize_t n = ::write(fd, block.data() + done, block.size() - done);
      if (n > 0) done += size_t(n);
      else if (n == 0) error = ENOSPC;
      else if (errno != EINTR) error = errno;
    }
  if (!error && ::fsync(fd) != 0) error = errno;
  ::close(fd);
  return error;
}

// A fresh folder named <prefix>-XXXXXX below the temporary folder.
inline std::string MakeFolder(const std::string& prefix) {
  static const bool checked = [] {
    const std::string tmp = TemporaryFolder();
    struct stat st{};
    if (::stat(tmp.c_str(), &st) != 0) Unusable("cannot be used", errno);
    if (!S_ISDIR(st.st_mode)) Unusable("cannot be used", ENOTDIR);
    std::string probe = tmp + "/vt-probe-XXXXXX";
    if (!::mkdtemp(probe.data())) Unusable("takes no new folder", errno);
    // A full disk shows here, before any test, and not as a fault of the
    // code that a test's write went through.
    if (int error = Probe(probe + "/probe")) {
      std::error_code ignored;
      std::filesystem::remove_all(probe, ignored);
      Unusable("takes no file of a megabyte", error);
    }
    std::error_code ignored;
    std::filesystem::remove_all(probe, ignored);
    return true;
  }();
  (void)checked;
  std::string pattern = TemporaryFolder() + "/" + prefix + "-XXXXXX";
  if (!::mkdtemp(pattern.data())) Unusable("takes no new folder", errno);
  return pattern;
}

// A fresh scratch folder, removed with what it holds when the object goes.
class Folder {
 public:
  explicit Folder(const std::string& prefix) : mPath(MakeFolder(prefix)) {}
  ~Folder() {
    std::error_code ignored;
    std::filesystem::remove_all(mPath, ignored);
  }
  Folder(const Folder&) = delete;
  Folder& operator=(const Folder&) = delete;

  const std::string& Path() const { return mPath; }
  std::string Path(const std::string& name) const { return mPath + "/" + name; }

 private:
  std::string mPath;
};

}  // namespace scratch
