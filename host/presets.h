#pragma once
// The plug-in's presets as the host reaches them: through the plug-in's
// preset properties (list, load by key, save to a path).
#include <string>
#include <vector>

#include "host/component.h"

namespace vhost {

struct PresetListing {
  std::string text;                // the plug-in's listing, as it gave it
  std::string root;                // the presets root it uses
  std::vector<std::string> steps;  // the file keys of the presets, in menu order
  std::vector<std::string> messages;  // "CODE TEXT" of the messages the plug-in showed
};

// Throws HostError when the plug-in does not answer.
PresetListing ReadPresetListing(Unit& unit);

// The file key a command-line argument names: a key (with or without
// ".txt") of the listing's presets, or the name of exactly one of them.
// Throws HostError for an unknown key or name and an ambiguous name.
std::string ResolvePresetKey(const PresetListing& listing, const std::string& keyOrName);

// "name: value" lines of an answer, values unescaped.
struct PresetAnswer {
  std::string result;
  std::vector<std::string> messages;  // "CODE TEXT"
  std::string nameLabel, bankLabel, version, rewritten;
  std::string reason;  // the system's reason for a failed write
  std::string text;  // as the plug-in gave it
};

// Loads the preset with this key through the plug-in's menu choice. Throws
// HostError when the key is unknown or the file is missing or no preset.
PresetAnswer LoadPreset(Unit& unit, const std::string& key);
// Saves the plug-in's settings to the file at path (made absolute here).
// Throws HostError when the plug-in refuses the folder or cannot write.
PresetAnswer SavePreset(Unit& unit, const std::string& path);

// The text with the plug-in's escapes ("\\", "\xHH") undone.
std::string UnescapePresetText(const std::string& text);
// The text escaped the same way, for one line of output.
std::string EscapePresetText(const std::string& text);

}  // namespace vhost
