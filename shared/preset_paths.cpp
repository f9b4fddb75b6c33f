/*
 * Asks the system for the support folder and appends fixed folder names to it, so that the two
 * result paths are either both filled or both empty.
 */
#include "shared/preset_paths.h"

#include <cstring>
#include <initializer_list>

#include "platform/system.h"
#include "shared/path_separator.h"

namespace {

// Each part gets a separator in front, so the result can be appended straight to a folder path:
// "a" and "b" give "/a/b".
std::string Joined(std::initializer_list<std::string_view> parts) {
  std::string path;
  for (std::string_view part : parts) path.append(PathSeparator).append(part);
  return path;
}

}  // namespace

std::string RelativePresetsPath() { return Joined({MakerFolderName, ProductFolderName, "Presets"}); }

std::string RelativeUserPresetsPath() { return Joined({"User Presets"}); }

PresetPaths FormPresetPaths() {
  FSRef folder{};
  const OSErr found = FSFindFolder(kLocalDomain, kApplicationSupportFolderType, kCreateFolder, &folder);
  UInt8 buffer[1024] = {};
  // The path is asked for even after a failed lookup, since it may still name the folder to
  // report.
  if (FSRefMakePath(&folder, buffer, sizeof buffer) != noErr) return {};
  const void* end = std::memchr(buffer, 0, sizeof buffer);
  if (!end || end == buffer) return {};
  std::string supportFolder(reinterpret_cast<const char*>(buffer), static_cast<const UInt8*>(end) - buffer);
  PresetPaths paths;
  if (found != noErr) {
    paths.supportNotFound = supportFolder;
    return paths;
  }
  paths.root = supportFolder + RelativePresetsPath();
  paths.userPresets = paths.root + RelativeUserPresetsPath();
  return paths;
}
