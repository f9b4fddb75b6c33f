// Replacing a file only once the new one is complete: the temporary file is
// written through the descriptor that made it, synced before it is renamed,
// named within the folder's name limit, and refused or removed whenever
// something fails; and the folder lookups the save tests rely on.
#include "shared/file_replace.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <future>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "scratch_folder.h"

namespace {

namespace fs = std::filesystem;

class FileReplace : public ::testing::Test {
 protected:
  void SetUp() override { dir_ = scratch::MakeFolder("vt-replace"); }
  void TearDown() override {
    std::error_code ec;
    fs::remove_all(dir_, ec);
  }
  std::string Path(const std::string& name) const { return (dir_ / name).string(); }
  static std::string Read(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
  }
  static void Put(const std::string& path, const std::string& bytes) { scratch::WriteFile(path, bytes); }
  std::vector<std::string> Names() const {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir_)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }
  // Writes bytes to path through a writer; the reason when it fails.
  static std::string Replace(const std::string& path, const std::string& bytes, vtfile::PendingFileHook hook = {}) {
    vtfile::ReplacingFile file(vtfile::TempNames::kAfterTarget, hook);
    std::string reason;
    if (!file.Prepare(path, &reason) || !file.Create(&reason)) return reason;
    file.Write(bytes.data(), bytes.size());
    return file.Commit(&reason) ? "" : reason;
  }

  fs::path dir_;
};

// Something put under the temporary file's name while it is written (here
// a link to another file) is neither written through nor renamed into
// place: the save fails and both files stay as they were.
TEST_F(FileReplace, TheTemporaryFileIsWrittenThroughItsOwnDescriptor) {
  Put(Path("target"), "old target\n");
  Put(Path("victim"), "victim\n");
  struct Swap {
    static void Call(void* self, const char* path, bool pending) {
      if (!pending) return;
      unlink(path);
      symlink(static_cast<Swap*>(self)->victim.c_str(), path);
    }
    std::string victim;
  } swap{Path("victim")};
  EXPECT_EQ(Replace(Path("target"), "new contents\n", {&Swap::Call, &swap}),
            "its temporary file was replaced while it was written");
  EXPECT_EQ(Read(Path("victim")), "victim\n");
  EXPECT_EQ(Read(Path("target")), "old target\n");
  EXPECT_EQ(Names(), (std::vector<std::string>{"target", "victim"}));
}

// The order of the writer's system calls: the file is synced before the
// rename and the folder after it, and nothing is opened by name after the
// temporary file is made.
TEST_F(FileReplace, TheFileIsSyncedBeforeItsRenameAndTheFolderAfter) {
  struct Recording : vtfile::FileOps {
    int OpenAt(int dir, const char* name, int flags, mode_t mode) override {
      const int fd = FileOps::OpenAt(dir, name, flags, mode);
      calls.push_back((flags & O_EXCL) ? "create" : "open");
      file = fd;
      folder = dir;
      return fd;
    }
    ssize_t Write(int fd, const void* data, size_t bytes) override {
      if (calls.back() != "write") calls.push_back("write");
      return FileOps::Write(fd, data, bytes);
    }
    int Fsync(int fd) override {
      calls.push_back(fd == file ? "sync file" : fd == folder ? "sync folder" : "sync other");
      return FileOps::Fsync(fd);
    }
    int Close(int fd) override {
      calls.push_back(fd == file ? "close file" : "close other");
      return FileOps::Close(fd);
    }
    int RenameAt(int a, const char* from, int b, const char* to) override {
      calls.push_back("rename");
      return FileOps::RenameAt(a, from, b, to);
    }
    std::vector<std::string> calls;
    int file = -1, folder = -1;
  } ops;
  vtfile::ScopedFileOpsForTest use(&ops);
  EXPECT_EQ(Replace(Path("target"), "contents\n"), "");
  EXPECT_EQ(ops.calls,
            (std::vector<std::string>{"create", "write", "sync file", "close file", "rename", "sync folder"}));
  EXPECT_EQ(Read(Path("target")), "contents\n");
}

// A failure at any step (a folder that cannot be written, a full disk, a
// failed sync or rename) says the system's reason and leaves the old file
// and nothing else.
TEST_F(FileReplace, AFailedStepSaysWhyAndLeavesTheOldFile) {
  struct Failing : vtfile::FileOps {
    int AccessAt(int dir, const char* name, int mode) override {
      return step == "access" ? (errno = EACCES, -1) : FileOps::AccessAt(dir, name, mode);
    }
    ssize_t Write(int fd, const void* data, size_t bytes) override {
      return step == "write" ? (errno = ENOSPC, -1) : FileOps::Write(fd, data, bytes);
    }
    int Fsync(int fd) override { return step == "sync" ? (errno = EIO, -1) : FileOps::Fsync(fd); }
    int RenameAt(int a, const char* from, int b, const char* to) override {
      return step == "rename" ? (errno = EXDEV, -1) : FileOps::RenameAt(a, from, b, to);
    }
    std::string step;
  } ops;
  vtfile::ScopedFileOpsForTest use(&ops);
  Put(Path("target"), "old\n");
  const struct {
    const char* step;
    const char* reason;
  } cases[] = {{"access", "its folder is not writable: Permission denied"},
               {"write", "No space left on device"},
               {"sync", "Input/output error"},
               {"rename", "Invalid cross-device link"}};
  for (const auto& c : cases) {
    ops.step = c.step;
    EXPECT_EQ(Replace(Path("target"), "new\n"), c.reason) << c.step;
    EXPECT_EQ(Read(Path("target")), "old\n") << c.step;
    EXPECT_EQ(Names(), std::vector<std::string>{"target"}) << c.step;
  }
}

// Where the access call itself fails (a container's filter that answers
// EPERM, a kernel without it) nothing is known: the mode bits decide and
// the write goes through as a shell's would. A real refusal stays one.
TEST_F(FileReplace, AnAccessCallThatCannotAnswerDoesNotRefuse) {
  struct Unanswered : vtfile::FileOps {
    int AccessAt(int, const char*, int) override { return errno = err, -1; }
    int err = 0;
  } ops;
  vtfile::ScopedFileOpsForTest use(&ops);
  Put(Path("target"), "old\n");
  const struct {
    int err;
    const char* reason;
  } cases[] = {{EPERM, ""}, {ENOSYS, ""}, {EINVAL, ""}, {EACCES, "its folder is not writable: Permission denied"}};
  for (const auto& c : cases) {
    ops.err = c.err;
    EXPECT_EQ(Replace(Path("target"), "new\n"), c.reason) << c.err;
    EXPECT_EQ(Names(), std::vector<std::string>{"target"}) << c.err;
  }
  EXPECT_EQ(Read(Path("target")), "new\n");
}

// Another program that keeps the folder locked holds no save up: the writer
// waits a moment, then refuses and says why; the old file stays.
TEST_F(FileReplace, AFolderLockedByAnotherProgramIsRefusedNotWaitedFor) {
  Put(Path("target"), "old\n");
  const int other = open(dir_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  ASSERT_EQ(flock(other, LOCK_EX), 0);
  auto save = std::async(std::launch::async, [this] { return Replace(Path("target"), "new\n"); });
  const bool returned = save.wait_for(std::chrono::seconds(20)) == std::future_status::ready;
  close(other);  // lets a writer that waits go on
  EXPECT_TRUE(returned) << "the save waited for the other program's lock";
  EXPECT_EQ(save.get(), "its folder is locked by another program");
  EXPECT_EQ(Read(Path("target")), "old\n");
  EXPECT_EQ(Names(), std::vector<std::string>{"target"});
}

// A replacement keeps the old file's group and, where the user may give it,
// its owner: in a folder shared through a group, the owner can still write
// the file and save over it after another member saved it.
TEST_F(FileReplace, AReplacementKeepsTheOldFilesOwnerAndGroup) {
  Put(Path("target"), "old\n");
  const uid_t owner = geteuid() == 0 ? 65534 : geteuid();
  const gid_t group = geteuid() == 0 ? 65534 : getegid();
  if (chown(Path("target").c_str(), owner, group) != 0) GTEST_SKIP() << "cannot give the file to another user here";
  ASSERT_EQ(chmod(Path("target").c_str(), 0664), 0);
  EXPECT_EQ(Replace(Path("target"), "new\n"), "");
  struct stat st{};
  ASSERT_EQ(stat(Path("target").c_str(), &st), 0);
  EXPECT_EQ(st.st_uid, owner);
  EXPECT_EQ(st.st_gid, group);
  EXPECT_EQ(st.st_mode & 07777, 0664u);
  EXPECT_EQ(Read(Path("target")), "new\n");
}

// The temporary file is made and noted while the host's hold lasts, and
// the rename happens under the folder's lock, which every writer takes: a
// second descriptor of the folder cannot take it meanwhile.
TEST_F(FileReplace, TheFileIsNotedUnderTheHoldAndRenamedUnderTheFolderLock) {
  struct Recording : vtfile::FileOps {
    int OpenAt(int dir, const char* name, int flags, mode_t mode) override {
      calls.push_back("create");
      return FileOps::OpenAt(dir, name, flags, mode);
    }
    int RenameAt(int a, const char* from, int b, const char* to) override {
      const int other = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
      const bool locked = flock(other, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK;
      close(other);
      calls.push_back(locked ? "rename locked" : "rename unlocked");
      return FileOps::RenameAt(a, from, b, to);
    }
    static void Note(void* self, const char* path, bool pending) {
      static_cast<Recording*>(self)->calls.push_back(pending ? "note" : "forget");
    }
    static void Hold(void* self, bool holding) {
      static_cast<Recording*>(self)->calls.push_back(holding ? "hold" : "let go");
    }
    std::string folder;
    std::vector<std::string> calls;
  } ops;
  ops.folder = dir_.string();
  vtfile::ScopedFileOpsForTest use(&ops);
  EXPECT_EQ(Replace(Path("target"), "contents\n", {&Recording::Note, &ops, &Recording::Hold}), "");
  EXPECT_EQ(ops.calls, (std::vector<std::string>{"hold", "create", "note", "let go", "rename locked", "forget"}));
}

// A rewrite of a file read earlier replaces it only while it is still that
// file: one saved in its place since (a new file renamed over it) stays.
TEST_F(FileReplace, ARewriteLeavesAFileChangedSinceItWasRead) {
  Put(Path("preset"), "as read\n");
  struct stat read{};
  ASSERT_EQ(stat(Path("preset").c_str(), &read), 0);
  struct OtherSave {
    static void Call(void* self, const char* path, bool pending) {
      if (!pending) return;
      const std::string& target = *static_cast<std::string*>(self);
      Put(target + ".other", "saved meanwhile\n");
      rename((target + ".other").c_str(), target.c_str());
    }
  };
  std::string target = Path("preset");
  vtfile::ReplacingFile file(vtfile::TempNames::kPreset, {&OtherSave::Call, &target});
  file.RequireUnchanged(vtfile::FileIdentity::Of(read));
  std::string reason;
  ASSERT_TRUE(file.Prepare(target, &reason)) << reason;
  ASSERT_TRUE(file.Create(&reason)) << reason;
  file.Write("rewritten\n", 10);
  EXPECT_FALSE(file.Commit(&reason));
  EXPECT_EQ(reason, "the file changed while it was read");
  EXPECT_TRUE(file.TargetChanged());
  EXPECT_EQ(Read(target), "saved meanwhile\n");
  EXPECT_EQ(Names(), std::vector<std::string>{"preset"});
}

// A target name near the folder's limit still gets a temporary name within
// it, one the preset scan knows as temporary.
TEST_F(FileReplace, TemporaryNamesStayWithinTheNameLimit) {
  const long limit = pathconf(dir_.c_str(), _PC_NAME_MAX);
  const std::string name = std::string(size_t(limit) - 4, 'n') + ".wav";
  std::string temp;
  struct Note {
    static void Call(void* self, const char* path, bool pending) {
      if (pending) *static_cast<std::string*>(self) = path;
    }
  };
  EXPECT_EQ(Replace(Path(name), "sound\n", {&Note::Call, &temp}), "");
  EXPECT_EQ(Read(Path(name)), "sound\n");
  const std::string tempName = fs::path(temp).filename().string();
  EXPECT_LE(tempName.size(), size_t(limit));
  EXPECT_TRUE(vtfile::IsTemporaryFileName(tempName)) << tempName;
  EXPECT_EQ(Names(), std::vector<std::string>{name});
}

TEST(TemporaryFileNames, TheWritersNamesAndNoOthers) {
  for (const char* name : {".vellumtide-preset-4242-7.tmp", ".Deep.txt.4242-7.tmp", ".x.1-0.tmp", "..12-3.tmp"})
    EXPECT_TRUE(vtfile::IsTemporaryFileName(name)) << name;
  for (const char* name : {".vellumtide-preset-x.tmp", "Deep.txt.4242-7.tmp", ".Deep.txt.4242.tmp", ".Deep.txt",
                           ".Deep.4242-7.txt", ".12-3.tmp", ".Deep.txt.42-7a.tmp"})
    EXPECT_FALSE(vtfile::IsTemporaryFileName(name)) << name;
}

// Only a folder that does not exist is taken by its text; any other
// failure of the lookup has no canonical form.
TEST_F(FileReplace, TheCanonicalFolderFallsBackToTextOnlyWhenMissing) {
  std::string reason;
  EXPECT_EQ(vtfile::CanonicalFolder(Path("none/./deeper/") + "/..", &reason), Path("none"));
  const std::string tooLong = Path(std::string(300, 'a'));
  EXPECT_EQ(vtfile::CanonicalFolder(tooLong, &reason), "");
  EXPECT_EQ(reason, "File name too long");
  ASSERT_EQ(symlink("b", Path("a").c_str()), 0);
  ASSERT_EQ(symlink("a", Path("b").c_str()), 0);
  EXPECT_EQ(vtfile::CanonicalFolder(Path("a") + "/x", &reason), "");
  EXPECT_EQ(reason, "Too many levels of symbolic links");
  fs::create_directory(Path("real"));
  ASSERT_EQ(symlink("real", Path("link").c_str()), 0);
  EXPECT_EQ(vtfile::CanonicalFolder(Path("link"), &reason), fs::canonical(Path("real")).string());
}

}  // namespace
