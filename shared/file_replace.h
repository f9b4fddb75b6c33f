#pragma once
// Replacing a file only once the new one is complete, the one way the
// preset writer and the test host's outputs write files.
//
// The path is resolved once: a link there is followed to the file it names
// (a dangling link is replaced itself), its folder is opened and made
// canonical, and every later step works through that folder's descriptor,
// so the folder that was looked at (and tested by a caller) is the folder
// written, whatever is renamed or linked in its place meanwhile. The data
// goes to a temporary file created there with O_EXCL and written through
// the descriptor of its creation (never reopened by name); the file is
// synced, renamed over the target only when it is still the file created,
// and the folder is synced after, so that a power loss leaves the old file
// or the new one, never an empty one. The new file takes the old one's
// mode and group (and its owner where the user may give it), else 0666
// less the umask. An existing file the user may not write is not replaced
// (the folder's permission alone would let the rename through), as a
// shell's write to it is refused; where the system cannot answer that
// question (the access call itself fails) the mode bits decide and the
// write reports the real error. A folder that may be written but not
// listed is written as a shell would. A failure removes the temporary file
// and leaves the target as it was.
//
// Every writer takes an advisory lock on the folder (flock) for the last
// check and the rename, so that a rewrite that must find the file still as
// it was read (RequireUnchanged) cannot replace a file another writer of
// ours renamed into place after that check. It waits for the lock a moment
// only (a second and a half): a folder another program keeps locked is
// refused ("its folder is locked by another program"), never waited for.
#include <sys/types.h>

#include <cstdint>
#include <string>
#include <string_view>

#include "shared/file_identity.h"

namespace vtfile {

// The system calls the writer makes, so that tests can fail one of them
// with an error of their choice or note their order. Each returns what the
// system call returns and leaves errno as it does.
class FileOps {
 public:
  virtual ~FileOps() = default;
  virtual int AccessAt(int dirFd, const char* name, int mode);
  virtual int OpenAt(int dirFd, const char* name, int flags, mode_t mode);
  virtual ssize_t Write(int fd, const void* data, size_t bytes);
  virtual int Fchmod(int fd, mode_t mode);
  virtual int Fchown(int fd, uid_t owner, gid_t group);
  virtual int Fsync(int fd);
  virtual int Close(int fd);
  virtual int RenameAt(int fromDir, const char* from, int toDir, const char* to);
  virtual int UnlinkAt(int dirFd, const char* name);
};

// Tests: every writer made while this lives uses ops (null: the system's).
class ScopedFileOpsForTest {
 public:
  explicit ScopedFileOpsForTest(FileOps* ops);
  ~ScopedFileOpsForTest();
  ScopedFileOpsForTest(const ScopedFileOpsForTest&) = delete;
  ScopedFileOpsForTest& operator=(const ScopedFileOpsForTest&) = delete;

 private:
  FileOps* mPrevious;
};

// Told the full path of a temporary file right after it is created
// (pending true) and again once it is renamed into place or removed
// (pending false), so that a host can remove one that an interruption
// would leave behind. Called on the writing thread. `hold` (optional) is
// called with true before the file is created and with false once it is
// noted (or could not be made): a host holds its signals meanwhile, so that
// no interruption falls between the file's creation and its note.
struct PendingFileHook {
  void (*call)(void* context, const char* path, bool pending) = nullptr;
  void* context = nullptr;
  void (*hold)(void* context, bool holding) = nullptr;
  void operator()(const std::string& path, bool pending) const {
    if (call) call(context, path.c_str(), pending);
  }
  void Hold(bool holding) const {
    if (hold) hold(context, holding);
  }
};

// How a writer names its temporary files: the preset writer's own prefix,
// or the target's name behind a dot (".Deep.wav.<pid>-<n>.tmp"), cut so
// that the whole name stays within the folder's name limit.
enum class TempNames { kPreset, kAfterTarget };

// Whether a file name is one the writers give their temporary files; the
// preset scan skips them (a save that was cut off leaves one behind).
bool IsTemporaryFileName(std::string_view name);

// The canonical form of a folder. Only a folder that does not exist
// (ENOENT) falls back to its path normalised as text; any other failure
// (a name too long, a loop of links, no permission) gives an empty result
// with the system's reason in *reason.
std::string CanonicalFolder(const std::string& folder, std::string* reason = nullptr);

// The path normalised as text: no ".", "..", "//" or trailing '/'.
std::string NormalPath(const std::string& path);

class ReplacingFile {
 public:
  ReplacingFile(TempNames names, PendingFileHook hook = {});
  ~ReplacingFile();
  ReplacingFile(const ReplacingFile&) = delete;
  ReplacingFile& operator=(const ReplacingFile&) = delete;

  // Resolves the path, opens its folder and checks at once that a file can
  // be made there: an existing target that is no regular file or that the
  // user may not write, a folder that cannot be opened or written, a name
  // that is no file name, are refused. False with a one-line reason ("is a
  // folder", "the file is not writable: Permission denied", or the system's
  // text) in *reason.
  bool Prepare(const std::string& path, std::string* reason);
  // The canonical path of the file replaced (after Prepare).
  const std::string& Target() const { return mTarget; }

  // Creates the temporary file (as late as the work allows: a long render
  // first, then Create). False with the system's reason.
  bool Create(std::string* reason);
  // Appends bytes; false once any write failed (the first failure's reason
  // is kept for Commit).
  bool Write(const void* data, size_t bytes);
  // Marks the writing failed with this error, as a failed write would.
  bool FailWrites(int err) {
    if (!mWriteError) mWriteError = err;
    return false;
  }
  // For writers that go back over what they wrote (a sound file's header):
  // moves the position; the file length.
  int64_t Seek(int64_t offset, int whence);
  int64_t Length() const;
  int64_t Read(void* data, size_t bytes);
  // Syncs, closes and renames the complete file over the target, then
  // syncs the folder. False with the reason of the first failure, the
  // temporary file removed.
  bool Commit(std::string* reason);

  // Replaces the target only when it is still the file that was read (a
  // file rewritten after loading it): otherwise Commit leaves it, fails
  // with "the file changed while it was read" and TargetChanged() is true.
  void RequireUnchanged(const FileIdentity& read) {
    mUnchanged = read;
    mCheckUnchanged = true;
  }
  bool TargetChanged() const { return mTargetChanged; }

 private:
  bool Fail(std::string* reason, int err);
  void Remove();
  std::string TempPath() const;

  TempNames mNames;
  PendingFileHook mHook;
  FileOps* mOps;
  int mDirFd = -1;
  std::string mFolder;  // canonical
  std::string mName;    // the target's name in mFolder
  std::string mTarget;
  bool mExists = false;
  mode_t mMode = 0;
  uid_t mOwner = 0;
  gid_t mGroup = 0;
  int mFd = -1;
  std::string mTempName;
  int mWriteError = 0;
  FileIdentity mUnchanged;
  bool mCheckUnchanged = false;
  bool mTargetChanged = false;
};

}  // namespace vtfile
