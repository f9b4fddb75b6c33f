#include "plugin/presets/preset_walk.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <climits>
#include <string>

#include "shared/file_replace.h"

namespace {

std::atomic<bool> gForceUnknownTypes{false};

enum class EntryKind { kFile, kFolder, kOther };

// The type readdir reports; for an entry of unknown type the entry itself
// is looked at, never what a link points to.
EntryKind KindOf(int dirFd, const dirent& e) {
  const unsigned char type = gForceUnknownTypes.load(std::memory_order_relaxed) ? static_cast<unsigned char>(DT_UNKNOWN) : e.d_type;
  if (type == DT_UNKNOWN) {
    struct stat st{};
    if (fstatat(dirFd, e.d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) return EntryKind::kOther;
    if (S_ISREG(st.st_mode)) return EntryKind::kFile;
    if (S_ISDIR(st.st_mode)) return EntryKind::kFolder;
    return EntryKind::kOther;
  }
  if (type == DT_REG) return EntryKind::kFile;
  if (type == DT_DIR) return EntryKind::kFolder;
  return EntryKind::kOther;
}

// One scan's walk: the path of the folder being read (ending with '/') and
// the length of the root's path, which keys leave out.
class PresetWalk {
 public:
  explicit PresetWalk(PresetWalkResult& out) : mOut(out) {}

  void WalkRoot(const std::string& root) {
    mRootLength = root.size() + 1;
    // The root itself may be a link (a presets folder kept elsewhere).
    int fd = root.empty() ? -1 : open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    mPath = root + "/";
    WalkOpened(fd, root);
  }

 private:
  void WalkFolder(int parentFd, const std::string& name) {
    if (mDepth >= kMaxPresetFolderDepth) {
      mOut.skipped.push_back("preset folder skipped, deeper than " + std::to_string(kMaxPresetFolderDepth) +
                             " levels below the presets root: " + mPath + name);
      return;
    }
    ++mDepth;
    // Entered only as a directory found in its parent: never through a link
    // that took its place meanwhile.
    int fd = openat(parentFd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    const size_t before = mPath.size();
    mPath += name;
    const std::string shown = mPath;
    mPath += '/';
    if (fd >= 0) mOut.folders.push_back({name, Key(mPath)});
    WalkOpened(fd, shown);
    mPath.resize(before);
    --mDepth;
  }

  void WalkOpened(int fd, const std::string& shownPath) {
    DIR* dir = fd >= 0 ? fdopendir(fd) : nullptr;
    if (!dir) {
      if (fd >= 0) close(fd);
      mOut.unopened.push_back(shownPath);
      return;
    }
    const int dirFd = dirfd(dir);
    while (const dirent* e = readdir(dir)) {
      const std::string name = e->d_name;
      switch (KindOf(dirFd, *e)) {
        case EntryKind::kFile:
          if (mPath.size() + name.size() >= size_t(PATH_MAX)) {
            // Its full path could never be opened.
            mOut.skipped.push_back("preset file skipped, its path is longer than the system's limit of " +
                                   std::to_string(PATH_MAX - 1) + " bytes: " + mPath + name);
          } else if (name != ".DS_Store" && !vtfile::IsTemporaryFileName(name)) {
            const std::string cut = name.substr(0, std::min(name.rfind('.'), name.size()));
            mOut.files.push_back({cut, Key(mPath) + cut});
          }
          break;
        case EntryKind::kFolder:
          // Skips "." and ".." with every other dot-folder.
          if (name[0] != '.') WalkFolder(dirFd, name);
          break;
        case EntryKind::kOther:
          break;
      }
    }
    closedir(dir);
  }

  // The walk path relative to the root, with its leading '/'.
  // Appended, not "/" + substr(): GCC 12 warns falsely (-Wrestrict) about
  // the copy that insertion makes.
  std::string Key(const std::string& path) const { return std::string("/").append(path, mRootLength); }

  PresetWalkResult& mOut;
  std::string mPath;
  size_t mRootLength = 0;
  int32_t mDepth = 0;  // folder levels below the root
};

unsigned char Upper(char c) {
  const auto u = static_cast<unsigned char>(c);
  return u >= 'a' && u <= 'z' ? static_cast<unsigned char>(u - 'a' + 'A') : u;
}

// Negative, zero or positive as a sorts before, with or after b, bytes
// compared as unsigned values after `map`.
template <class Map>
int CompareKeys(const std::string& a, const std::string& b, Map map) {
  const size_t n = std::min(a.size(), b.size());
  for (size_t i = 0; i < n; ++i) {
    const int d = int(map(a[i])) - int(map(b[i]));
    if (d != 0) return d;
  }
  return a.size() < b.size() ? -1 : a.size() > b.size() ? 1 : 0;
}

}  // namespace

bool ComparePresetEntries(const PresetEntry& a, const PresetEntry& b) {
  if (int d = CompareKeys(a.key, b.key, Upper)) return d < 0;
  return CompareKeys(a.key, b.key, [](char c) { return static_cast<unsigned char>(c); }) < 0;
}

PresetWalkResult WalkPresetFolders(const std::string& root) {
  PresetWalkResult out;
  PresetWalk(out).WalkRoot(root);
  std::sort(out.folders.begin(), out.folders.end(), ComparePresetEntries);
  std::sort(out.files.begin(), out.files.end(), ComparePresetEntries);
  return out;
}

void ForceUnknownEntryTypesForTest(bool force) { gForceUnknownTypes.store(force); }
