#pragma once
// The preset lists every instance in the process shares: the folders and
// files found below the presets root and the presets in menu order, and the
// generation counter that tells an instance its lists are out of date.
#include <cstdint>
#include <mutex>
#include <set>
#include <string>
#include <vector>

// A folder or a file below the presets root, named by its key: the path
// relative to the root with a leading '/'; a folder key ends with '/', a
// file key has no extension ("/User Presets/Bass/Deep" for Deep.txt).
struct PresetEntry {
  std::string name;
  std::string key;
  bool operator==(const PresetEntry&) const = default;
};

struct PresetLists {
  std::vector<PresetEntry> folders;  // every folder below the root, sorted
  std::vector<PresetEntry> files;    // every regular file below the root, sorted
  std::vector<PresetEntry> steps;    // the presets of the menu, in menu order
};

// Everything here is read and written with `lock` held. Lock order: the
// preset lock before an instance mutex.
struct SharedPresets {
  std::mutex lock;
  PresetLists lists;
  // Raised after every failed load and every save into the user bank; an
  // instance whose own copy differs rescans before its next step or menu.
  int32_t generation = 0;
  // The lines already written to standard error about folders that cannot
  // be opened and entries the walk left out: each is written once in the
  // process, not at every rescan.
  std::set<std::string> reported;
};

// The one set of the process (built on first use, thread-safe).
SharedPresets& TheSharedPresets();
