#pragma once
// The walk of the preset folders: every folder and regular file below the
// presets root, as sorted lists of entries.
#include <cstdint>
#include <string>
#include <vector>

#include "plugin/presets/preset_store.h"

struct PresetWalkResult {
  std::vector<PresetEntry> folders;  // sorted
  std::vector<PresetEntry> files;    // sorted
  // The folders that could not be opened (the root among them when it is
  // missing), as full paths.
  std::vector<std::string> unopened;
  // One line each (without its line end) for the folders too deep and the
  // files whose path is too long, which the walk left out.
  std::vector<std::string> skipped;
};

// Folders deeper than this below the root are not walked: every key holds
// its folders' names, so a deep chain would cost time and memory with the
// square of its depth at every scan.
inline constexpr int32_t kMaxPresetFolderDepth = 64;

// Walks the tree below root. Only regular files and directories count:
// symbolic links, devices, sockets and pipes are ignored, ".DS_Store" files
// and the temporary files of a save or of the test host are skipped, and
// folders whose name starts
// with '.' are not entered. A folder deeper than kMaxPresetFolderDepth and
// a file whose full path is too long to be opened are left out and named in
// `skipped`. An empty root is a missing one.
PresetWalkResult WalkPresetFolders(const std::string& root);

// The sort order of preset entries: by key, compared byte by byte with
// ASCII letters upper-cased (so "bass" sorts before "Drums" and a blank
// before '/'), a proper prefix first. Keys equal that way are ordered by
// their bytes, so that the order never depends on the order of the folder.
bool ComparePresetEntries(const PresetEntry& a, const PresetEntry& b);

// Tests: the walk treats every entry as one whose type the folder does not
// report, as some file systems do.
void ForceUnknownEntryTypesForTest(bool force);
