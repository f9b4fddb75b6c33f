/*
 * Shortens preset paths and restored texts to the labels the editor shows. The path functions
 * first pick out the folder or file part, the restored ones first drop everything from the first
 * line feed on, and all of them leave the byte limit to CutAtCharacter. No state is kept between
 * calls.
 */
#include "plugin/presets/preset_labels.h"

#include <algorithm>

namespace {

constexpr size_t kBankLabelBytes = 30;
constexpr size_t kDisplayNameBytes = 38;

bool IsContinuation(unsigned char c) { return (c & 0xC0) == 0x80; }

// The length a UTF-8 sequence starting with lead announces (1 for anything
// that starts no sequence).
size_t SequenceLength(unsigned char lead) {
  if (lead >= 0xF0 && lead <= 0xF7) return 4;
  if (lead >= 0xE0) return lead <= 0xEF ? 3 : 1;
  if (lead >= 0xC0) return 2;
  return 1;
}

// A label shows one line.
std::string FirstLineCut(std::string_view text, size_t maxBytes) {
  return CutAtCharacter(text.substr(0, std::min(text.find('\n'), text.size())), maxBytes);
}

}  // namespace

std::string RestoredNameLabel(std::string_view name) { return FirstLineCut(name, kDisplayNameBytes); }

std::string RestoredBankLabel(std::string_view bank) { return FirstLineCut(bank, kBankLabelBytes); }

std::string CutAtCharacter(std::string_view text, size_t maxBytes) {
  if (text.size() <= maxBytes) return std::string(text);
  if (maxBytes == 0) return {};
  // The start of the character that holds the last byte kept.
  size_t start = maxBytes - 1;
  // A UTF-8 lead has at most three continuation bytes after it, so three steps back are enough.
  // With maxBytes 4 and "abc" followed by a two-byte character, start stays 3, 3 + 2 exceeds 4 and
  // end becomes 3, which leaves "abc".
  for (int back = 0; back < 3 && start > 0 && IsContinuation(static_cast<unsigned char>(text[start])); ++back) --start;
  const auto lead = static_cast<unsigned char>(text[start]);
  size_t end = maxBytes;
  if (!IsContinuation(lead) && start + SequenceLength(lead) > end) end = start;
  return std::string(text.substr(0, end));
}

std::string PresetBankLabel(std::string_view relativePath) {
  // Drops the leading slash; substr(1) on an empty view would throw.
  const std::string_view s = relativePath.substr(relativePath.empty() ? 0 : 1);
  const size_t first = s.find('/');
  const size_t last = s.rfind('/');
  std::string_view bank, sub;
  // Equal positions mean one slash or none, so there is no sub-folder and the label is a bare
  // "U:".
  if (first != last) {
    bank = s.substr(0, first);
    sub = s.substr(first + 1, last - first - 1);
  }
  const std::string label = std::string(bank == "Factory Presets" ? "F:" : "U:") + std::string(sub);
  return CutAtCharacter(label, kBankLabelBytes);
}

std::string PresetDisplayName(std::string_view relativePath) {
  const size_t slash = relativePath.rfind('/');
  const size_t start = slash == std::string_view::npos ? 0 : slash + 1;
  size_t end = relativePath.rfind('.');
  // A dot before start belongs to a folder name, not to an extension.
  if (end == std::string_view::npos || end < start) end = relativePath.size();
  std::string name = CutAtCharacter(relativePath.substr(start, end - start), kDisplayNameBytes);
  // "Deep.v2.txt" has become "Deep.v2" by now and ends as "Deep".
  if (const size_t dot = name.rfind('.'); dot != std::string::npos) name.resize(dot);
  return name;
}
