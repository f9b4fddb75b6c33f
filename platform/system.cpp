/*
 * Answers the system version and finds the Application Support folder, both from process-wide
 * settings that tests can override through atomics. A folder lookup picks a path from the
 * environment or the home folder, writes it to the caller's record and only then checks or creates
 * the folder. FSRefMakePath later copies the path out of that record without touching the file
 * system.
 */
#include "platform/system.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

std::atomic<SInt32> gSystemVersion{0};
std::atomic<OSErr> gFindFolderFailure{0};
constexpr SInt32 kDefaultSystemVersion = 0x10A0;

// The folder itself, as the lookup's create flag asks; never a chain of
// parents that nobody named (a mistyped path would otherwise grow a tree
// from the root of the file system).
bool makeFolder(const std::string& path) {
  struct stat st{};
  // An existing entry is no failure yet: another process may have made the folder meanwhile. The
  // stat below decides, and refuses a plain file of that name.
  if (mkdir(path.c_str(), 0755) != 0 && errno != EEXIST) return false;
  return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::string supportFolder() {
  const char* dir = std::getenv("VELLUMTIDE_SUPPORT_DIR");
  if (dir && *dir) return dir;
  const char* xdg = std::getenv("XDG_DATA_HOME");
  if (xdg && *xdg) return xdg;
  // With home "/" the prefix is dropped, giving "/.local/share" and not "//.local/share".
  std::string home = HomeFolder();
  if (home.empty()) return home;
  return (home == "/" ? std::string() : home) + "/.local/share";
}

}  // namespace

std::string HomeFolder() {
  std::string home;
  if (const char* env = std::getenv("HOME"); env && *env) {
    home = env;
  } else {
    // getpwuid_r: the plain call's static record may be another thread's.
    long hint = sysconf(_SC_GETPW_R_SIZE_MAX);
    std::string buffer(hint > 0 ? size_t(hint) : size_t(16384), '\0');
    passwd entry{};
    passwd* found = nullptr;
    // A return of 0 with found still null means the user has no entry, so both are tested.
    if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found && found->pw_dir)
      home = found->pw_dir;
  }
  while (home.size() > 1 && home.back() == '/') home.pop_back();
  return home;
}

extern "C" {

OSErr Gestalt(OSType selector, SInt32* response) {
  if (selector != gestaltSystemVersion || !response) return gestaltUndefSelectorErr;
  SInt32 v = gSystemVersion.load();
  *response = v ? v : kDefaultSystemVersion;
  return 0;
}

void GestaltSetSystemVersion(SInt32 version) { gSystemVersion.store(version); }

OSErr FSFindFolder(SInt16, OSType folderType, Boolean createFolder, FSRef* outFolder) {
  if (!outFolder || folderType != kApplicationSupportFolderType) return paramErr;
  if (OSErr failure = gFindFolderFailure.load()) return failure;
  std::string path = supportFolder();
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  // A path of 1023 characters is the longest that fits, as the terminator takes the last byte.
  if (path.empty() || path.size() >= sizeof outFolder->path) return fnfErr;
  std::memcpy(outFolder->path, path.c_str(), path.size() + 1);
  struct stat st{};
  bool exists = stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
  if (!exists && !(createFolder && makeFolder(path))) return fnfErr;
  return 0;
}

void FSFindFolderSetFailure(OSErr status) { gFindFolderFailure.store(status); }

OSStatus FSRefMakePath(const FSRef* ref, UInt8* path, UInt32 maxPathSize) {
  if (!ref || !path) return paramErr;
  size_t n = strnlen(ref->path, sizeof ref->path);
  // The terminator counts: a path of 5 characters needs a maxPathSize of at least 6. Nothing is
  // written when it doesn't fit.
  if (n + 1 > maxPathSize) return bdNamErr;
  std::memcpy(path, ref->path, n);
  path[n] = 0;
  return 0;
}
}
