#pragma once
// The texts the editor shows for a preset: the bank label ("U:Bass") and
// the preset's display name, both formed from the preset's path relative to
// the presets root ("/User Presets/Bass/Deep.txt").
#include <cstddef>
#include <string>
#include <string_view>

// "F:" and the sub-folder path for a preset in a sub-folder of the factory
// bank, "U:" and the sub-folder path for any other; at most 30 bytes.
std::string PresetBankLabel(std::string_view relativePath);

// The file name without its extension, at most 38 bytes, then cut before
// its last '.' when one is left.
std::string PresetDisplayName(std::string_view relativePath);

// The labels of a name and a bank restored from a state block: the stored
// texts are already display texts, so they are only cut, at their first
// line feed and then to 38 and 30 bytes at whole UTF-8 characters.
std::string RestoredNameLabel(std::string_view name);
std::string RestoredBankLabel(std::string_view bank);

// The first bytes of text, at most maxBytes, ending on a whole UTF-8
// character: a sequence the limit would split is left out whole (the text
// engine drops a label that ends inside one).
std::string CutAtCharacter(std::string_view text, size_t maxBytes);
