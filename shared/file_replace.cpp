#include "shared/file_replace.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <thread>
#include <vector>

namespace vtfile {

namespace {

constexpr std::string_view kPresetPrefix = ".vellumtide-preset-";
constexpr std::string_view kTempSuffix = ".tmp";
constexpr int kCreateAttempts = 100;
constexpr long kDefaultNameMax = 255;

FileOps gSystemOps;
std::atomic<FileOps*> gOps{&gSystemOps};
std::atomic<uint32_t> gTempCounter{0};

// "<digits>-<digits>", the process id and a counter.
bool IsPidAndCount(std::string_view text) {
  const size_t dash = text.find('-');
  if (dash == std::string_view::npos || dash == 0 || dash + 1 == text.size()) return false;
  for (size_t i = 0; i < text.size(); ++i)
    if (i != dash && (text[i] < '0' || text[i] > '9')) return false;
  return true;
}

// At most `bytes` bytes of text, not cutting a UTF-8 sequence.
std::string_view CutUtf8(std::string_view text, size_t bytes) {
  if (text.size() <= bytes) return text;
  while (bytes > 0 && (static_cast<unsigned char>(text[bytes]) & 0xC0) == 0x80) --bytes;
  return text.substr(0, bytes);
}

bool SameFile(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

std::string Realpath(const std::string& path, int* err) {
  errno = 0;
  char* resolved = realpath(path.c_str(), nullptr);
  if (!resolved) {
    *err = errno ? errno : ENOENT;
    return {};
  }
  std::string out = resolved;
  std::free(resolved);
  return out;
}

// How long a writer waits for the folder's lock, and how often it looks.
constexpr auto kFolderLockWait = std::chrono::milliseconds(1500);
constexpr auto kFolderLockPoll = std::chrono::milliseconds(10);

// An advisory lock on a folder for the length of a scope, the one every
// writer takes for its last check and its rename. Where the file system
// has no such locks (or the folder could only be opened as a path) the
// writer goes on without one. Another program that holds it longer than a
// moment is not waited for: Held() is false, and the writer refuses.
class FolderLock {
 public:
  explicit FolderLock(int fd) : mFd(fd) {
    const auto until = std::chrono::steady_clock::now() + kFolderLockWait;
    for (;;) {
      if (flock(mFd, LOCK_EX | LOCK_NB) == 0) return;
      if (errno == EINTR) continue;
      if (errno != EWOULDBLOCK || std::chrono::steady_clock::now() >= until) break;
      std::this_thread::sleep_for(kFolderLockPoll);
    }
    mBusy = errno == EWOULDBLOCK;
    mFd = -1;
  }
  ~FolderLock() {
    if (mFd >= 0) flock(mFd, LOCK_UN);
  }
  FolderLock(const FolderLock&) = delete;
  FolderLock& operator=(const FolderLock&) = delete;
  // False when another holder kept it for the whole wait.
  bool Held() const { return !mBusy; }

 private:
  int mFd;
  bool mBusy = false;
};

// Whether the caller's effective ids may write a file of this owner and
// mode, by the mode bits alone (as the kernel decides without ACLs).
bool ModeLetsWrite(const struct stat& st) {
  const uid_t uid = geteuid();
  if (uid == 0) return true;
  if (st.st_uid == uid) return st.st_mode & S_IWUSR;
  bool inGroup = st.st_gid == getegid();
  if (!inGroup) {
    std::vector<gid_t> groups(size_t(std::max(getgroups(0, nullptr), 0)));
    const int got = groups.empty() ? 0 : getgroups(int(groups.size()), groups.data());
    groups.resize(size_t(std::max(got, 0)));
    inGroup = std::find(groups.begin(), groups.end(), st.st_gid) != groups.end();
  }
  return st.st_mode & (inGroup ? S_IWGRP : S_IWOTH);
}

// Whether the name in the folder may be written ("." for the folder
// itself), errno set when not. Where the access call itself fails (a
// container's filter answers EPERM, an old kernel ENOSYS or EINVAL) the
// answer is unknown rather than no: the mode bits decide, and the create or
// the rename reports the real error.
bool Writable(FileOps& ops, int dirFd, const char* name) {
  if (ops.AccessAt(dirFd, name, W_OK) == 0) return true;
  const int err = errno;
  if (err != EPERM && err != ENOSYS && err != EINVAL) return false;
  struct stat st{};
  if (fstatat(dirFd, name, &st, AT_SYMLINK_NOFOLLOW) != 0)
    return true;  // unknown still: the write tells
  if (ModeLetsWrite(st)) return true;
  errno = EACCES;
  return false;
}

}  // namespace

int FileOps::AccessAt(int dirFd, const char* name, int mode) { return faccessat(dirFd, name, mode, AT_EACCESS); }
int FileOps::OpenAt(int dirFd, const char* name, int flags, mode_t mode) { return openat(dirFd, name, flags, mode); }
ssize_t FileOps::Write(int fd, const void* data, size_t bytes) { return write(fd, data, bytes); }
int FileOps::Fchmod(int fd, mode_t mode) { return fchmod(fd, mode); }
int FileOps::Fchown(int fd, uid_t owner, gid_t group) { return fchown(fd, owner, group); }
int FileOps::Fsync(int fd) { return fsync(fd); }
int FileOps::Close(int fd) { return close(fd); }
int FileOps::RenameAt(int fromDir, const char* from, int toDir, const char* to) {
  return renameat(fromDir, from, toDir, to);
}
int FileOps::UnlinkAt(int dirFd, const char* name) { return unlinkat(dirFd, name, 0); }

ScopedFileOpsForTest::ScopedFileOpsForTest(FileOps* ops) : mPrevious(gOps.exchange(ops ? ops : &gSystemOps)) {}
ScopedFileOpsForTest::~ScopedFileOpsForTest() { gOps.store(mPrevious); }

bool IsTemporaryFileName(std::string_view name) {
  if (!name.ends_with(kTempSuffix)) return false;
  name.remove_suffix(kTempSuffix.size());
  if (name.starts_with(kPresetPrefix)) return IsPidAndCount(name.substr(kPresetPrefix.size()));
  // "." + the target's name, cut + "." + pid-count.
  const size_t dot = name.rfind('.');
  return name.starts_with('.') && dot != std::string_view::npos && dot >= 1 && IsPidAndCount(name.substr(dot + 1));
}

std::string NormalPath(const std::string& path) {
  std::string normal = std::filesystem::path(path).lexically_normal().string();
  while (normal.size() > 1 && normal.back() == '/') normal.pop_back();
  return normal;
}

std::string CanonicalFolder(const std::string& folder, std::string* reason) {
  if (folder.empty()) return folder;
  int err = 0;
  std::string canonical = Realpath(folder, &err);
  if (!canonical.empty()) return canonical;
  if (err == ENOENT) return NormalPath(folder);
  if (reason) *reason = std::strerror(err);
  return {};
}

ReplacingFile::ReplacingFile(TempNames names, PendingFileHook hook)
    : mNames(names), mHook(hook), mOps(gOps.load()) {}

ReplacingFile::~ReplacingFile() {
  Remove();
  if (mDirFd >= 0) close(mDirFd);
}

bool ReplacingFile::Prepare(const std::string& path, std::string* reason) {
  auto refuse = [reason](const std::string& why) {
    if (reason) *reason = why;
    return false;
  };
  if (path.empty()) return refuse("no file name");
  std::string file = path;
  struct stat st{};
  if (lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) {
    // The file the link names is replaced and the link stays; a dangling
    // link is replaced itself.
    int err = 0;
    std::string resolved = Realpath(path, &err);
    if (!resolved.empty()) file = resolved;
    else if (err != ENOENT) return refuse(std::strerror(err));
  }
  const size_t slash = file.rfind('/');
  const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : file.substr(0, slash);
  mName = slash == std::string::npos ? file : file.substr(slash + 1);
  if (mName.empty() || mName == "." || mName == "..") return refuse("is a folder");

  mDirFd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  // A folder that may be written but not listed (0300) is written as a
  // shell would: through a descriptor of its path only.
  if (mDirFd < 0 && errno == EACCES) mDirFd = open(folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
  if (mDirFd < 0) return refuse(std::strerror(errno));
  int err = 0;
  mFolder = Realpath(folder, &err);
  if (mFolder.empty()) return refuse(std::strerror(err));
  // The canonical path names the folder that was opened: the tests a
  // caller makes on Target() hold for the folder written.
  struct stat opened{}, named{};
  if (fstat(mDirFd, &opened) != 0 || stat(mFolder.c_str(), &named) != 0 || !SameFile(opened, named))
    return refuse("its folder changed while it was looked up");
  mTarget = (mFolder == "/" ? "" : mFolder) + "/" + mName;

  const long nameMax = fpathconf(mDirFd, _PC_NAME_MAX);
  if (mName.size() > size_t(nameMax > 0 ? nameMax : kDefaultNameMax)) return refuse(std::strerror(ENAMETOOLONG));
  if (fstatat(mDirFd, mName.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) {
    if (S_ISDIR(st.st_mode)) return refuse("is a folder");
    if (S_ISREG(st.st_mode)) {
      mExists = true;
      mMode = st.st_mode & 07777;
      mOwner = st.st_uid;
      mGroup = st.st_gid;
    } else if (!S_ISLNK(st.st_mode)) {
      return refuse("is not a regular file");
    }
  } else if (errno != ENOENT) {
    return refuse(std::strerror(errno));
  }
  // Without write permission on the folder no file can be made or renamed
  // there, even where the target itself may be written.
  if (!Writable(*mOps, mDirFd, "."))
    return refuse(std::string("its folder is not writable: ") + std::strerror(errno));
  // A file the user may not write stays as it is, as it would for a shell's
  // write, although the folder's permission would let a rename replace it.
  // Asked rather than tried: an open for writing would block on a pipe put
  // under the name meanwhile.
  if (mExists && !Writable(*mOps, mDirFd, mName.c_str()))
    return refuse(std::string("the file is not writable: ") + std::strerror(errno));
  return true;
}

bool ReplacingFile::Create(std::string* reason) {
  if (mDirFd < 0) return Fail(reason, EBADF);
  const long limit = fpathconf(mDirFd, _PC_NAME_MAX);
  const size_t nameMax = size_t(limit > 0 ? limit : kDefaultNameMax);
  for (int attempt = 0; attempt < kCreateAttempts; ++attempt) {
    const std::string tail = std::to_string(getpid()) + "-" + std::to_string(gTempCounter.fetch_add(1)) +
                             std::string(kTempSuffix);
    std::string name;
    if (mNames == TempNames::kPreset) {
      name = std::string(kPresetPrefix) + tail;
    } else {
      // "." + name + "." + tail within the limit: the copied name is cut.
      const size_t room = nameMax > tail.size() + 2 ? nameMax - tail.size() - 2 : 0;
      // Appended piece by piece: GCC 12 warns falsely (-Wrestrict) about
      // the inserted copy a leading "." + std::string(...) makes.
      name += '.';
      name += CutUtf8(mName, room);
      name += '.';
      name += tail;
    }
    // Made and noted while the host holds its signals: an interruption
    // between the two would leave the file behind.
    mHook.Hold(true);
    const int fd = mOps->OpenAt(mDirFd, name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    const int err = errno;
    if (fd >= 0) {
      mFd = fd;
      mTempName = name;
      mHook(TempPath(), true);
    }
    mHook.Hold(false);
    if (fd < 0 && err == EEXIST) continue;
    if (fd < 0) return Fail(reason, err);
    if (mExists) {
      // The replacement keeps the old file's group (a folder shared through
      // a group stays so), and its owner where the user may give it, so
      // that the owner can still write it and save over it. Before the mode:
      // a change of owner clears its set-id bits.
      if (mOps->Fchown(mFd, mOwner, mGroup) != 0) mOps->Fchown(mFd, uid_t(-1), mGroup);
      if (mOps->Fchmod(mFd, mMode) != 0) return Fail(reason, errno);
    }
    return true;
  }
  if (reason) *reason = "no free temporary name in its folder";
  Remove();
  return false;
}

bool ReplacingFile::Write(const void* data, size_t bytes) {
  if (mFd < 0 || mWriteError) {
    if (!mWriteError) mWriteError = EBADF;
    return false;
  }
  const char* p = static_cast<const char*>(data);
  while (bytes > 0) {
    const ssize_t n = mOps->Write(mFd, p, bytes);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      mWriteError = n < 0 && errno ? errno : EIO;
      return false;
    }
    p += n;
    bytes -= size_t(n);
  }
  return true;
}

int64_t ReplacingFile::Seek(int64_t offset, int whence) { return mFd < 0 ? -1 : lseek(mFd, off_t(offset), whence); }

int64_t ReplacingFile::Length() const {
  struct stat st{};
  return mFd >= 0 && fstat(mFd, &st) == 0 ? int64_t(st.st_size) : -1;
}

int64_t ReplacingFile::Read(void* data, size_t bytes) {
  if (mFd < 0) return -1;
  ssize_t n;
  do n = read(mFd, data, bytes);
  while (n < 0 && errno == EINTR);
  return n;
}

bool ReplacingFile::Commit(std::string* reason) {
  if (mFd < 0) return Fail(reason, EBADF);
  if (mWriteError) return Fail(reason, mWriteError);
  if (mOps->Fsync(mFd) != 0) return Fail(reason, errno);
  // Only the file this writer created goes in place: a link or another
  // file put under its name meanwhile is not renamed over the target.
  struct stat mine{}, named{};
  if (fstat(mFd, &mine) != 0 || fstatat(mDirFd, mTempName.c_str(), &named, AT_SYMLINK_NOFOLLOW) != 0 ||
      !SameFile(mine, named)) {
    Remove();
    if (reason) *reason = "its temporary file was replaced while it was written";
    return false;
  }
  {
    // The last check and the rename under the folder's lock: a file that
    // another writer of ours puts in place after the check waits for it.
    FolderLock lock(mDirFd);
    if (!lock.Held()) {
      Remove();
      if (reason) *reason = "its folder is locked by another program";
      return false;
    }
    if (mCheckUnchanged) {
      struct stat now{};
      if (fstatat(mDirFd, mName.c_str(), &now, AT_SYMLINK_NOFOLLOW) != 0 || !(FileIdentity::Of(now) == mUnchanged)) {
        mTargetChanged = true;
        Remove();
        if (reason) *reason = "the file changed while it was read";
        return false;
      }
    }
    const int fd = mFd;
    mFd = -1;
    if (mOps->Close(fd) != 0) return Fail(reason, errno);
    if (mOps->RenameAt(mDirFd, mTempName.c_str(), mDirFd, mName.c_str()) != 0) return Fail(reason, errno);
  }
  const std::string temp = TempPath();
  mTempName.clear();
  mHook(temp, false);
  // The rename itself reaches the disk with the folder. The new file is in
  // place whatever this answers, so a failure here is not reported.
  mOps->Fsync(mDirFd);
  return true;
}

bool ReplacingFile::Fail(std::string* reason, int err) {
  Remove();
  if (reason) *reason = std::strerror(err ? err : EIO);
  return false;
}

std::string ReplacingFile::TempPath() const { return (mFolder == "/" ? "" : mFolder) + "/" + mTempName; }

void ReplacingFile::Remove() {
  if (mFd >= 0) {
    mOps->Close(mFd);
    mFd = -1;
  }
  if (mTempName.empty()) return;
  mOps->UnlinkAt(mDirFd, mTempName.c_str());
  const std::string temp = TempPath();
  mTempName.clear();
  mHook(temp, false);
}

}  // namespace vtfile
