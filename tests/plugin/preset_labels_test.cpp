// The bank label and the display name of a preset.
#include <gtest/gtest.h>

#include "plugin/presets/preset_labels.h"

namespace {

TEST(PresetLabels, BankLabels) {
  const std::pair<const char*, const char*> cases[] = {
      {"/User Presets/Deep.txt", "U:"},
      {"/Factory Presets/Deep.txt", "U:"},  // one '/' after the first character
      {"/Factory Presets/Bass/Deep.txt", "F:Bass"},
      {"/User Presets/Bass/Soft/Deep.txt", "U:Bass/Soft"},
      {"/factory presets/Bass/Deep.txt", "U:Bass"},
      {"/Deep.txt", "U:"},
      {"/User Presets/abcdefghijklmnopqrstuvwxyz0123/x.txt", "U:abcdefghijklmnopqrstuvwxyz01"},
  };
  for (const auto& [path, label] : cases) EXPECT_EQ(PresetBankLabel(path), label) << path;
}

TEST(PresetLabels, DisplayNames) {
  const std::string name45(45, 'n');
  const std::pair<std::string, std::string> cases[] = {
      {"/User Presets/Bass/Deep.txt", "Deep"},
      {"/User Presets/a.b.txt", "a"},
      {"/User Presets/" + name45 + ".txt", std::string(38, 'n')},
      {"/User Presets/noext", "noext"},
      {"/User Presets/._x.txt", ""},
      {"/Dir.d/file", "file"},  // a '.' before the last '/' is no extension
  };
  for (const auto& [path, name] : cases) EXPECT_EQ(PresetDisplayName(path), name) << path;
}

TEST(PresetLabels, CutsEndOnWholeCharacters) {
  // "é" is two bytes, "€" three, "😀" four.
  const std::pair<std::pair<std::string, size_t>, std::string> cases[] = {
      {{"abc", 3}, "abc"},
      {{"ab\xc3\xa9", 3}, "ab"},
      {{"ab\xc3\xa9", 4}, "ab\xc3\xa9"},
      {{"a\xe2\x82\xac", 3}, "a"},
      {{"a\xf0\x9f\x98\x80z", 4}, "a"},
      {{"a\xf0\x9f\x98\x80z", 5}, "a\xf0\x9f\x98\x80"},
      {{"ab\x80\x80", 3}, "ab\x80"},  // stray continuation bytes are only bytes
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(CutAtCharacter(in.first, in.second), out) << in.first;
  // A 30-byte bank label that would end inside "é".
  EXPECT_EQ(PresetBankLabel("/User Presets/" + std::string(27, 'x') + "\xc3\xa9/p.txt"), "U:" + std::string(27, 'x'));
}

}  // namespace
