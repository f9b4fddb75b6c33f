#pragma once
// Preset files: plain 8-bit text with LF line ends. A header, a keyword
// section with the step masks and the page, then one line per parameter
// that differs from its default: the parameter's key, a blank and the value.
// Both directions use the classic "C" locale whatever the process's locale
// is, so that a value is always written and read with a '.'.
#include <array>
#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "shared/file_replace.h"

inline constexpr int32_t kPresetFileFormatVersion = 14;
// A full preset is about 50 KB; anything above this is no preset file.
inline constexpr int64_t kMaxPresetFileBytes = int64_t(1) << 20;
inline constexpr std::string_view kTooLargeRefusal =
    "it is larger than 1 MiB (1048576 bytes), the most a preset file may have";
// The passes of the keyword section end after this many keywords.
inline constexpr int32_t kPresetKeywordPasses = 1095;

// What a preset file holds besides its header, as it is written.
struct PresetFileContents {
  std::array<int32_t, 8> tapMasks{};
  int32_t lastPage = 2;
  std::array<int32_t, 4> stepFxMasks{};
  // Row r's mask of line l at r * 4 + l.
  std::array<int32_t, 8> stepModMasks{};
  // Key and value of every parameter written, in index order.
  std::vector<std::pair<std::string, double>> params;
};

// The text of a preset file in the current format.
void WritePresetText(std::ostream& out, const PresetFileContents& contents);

// Writes the file at path (the file a link there points to), replacing any
// file there only once the new one is complete (vtfile::ReplacingFile): on
// failure the target is left as it was and no temporary file stays behind.
// False on failure, with the reason in *reason when it is given. The hook is
// told the temporary file's name while it exists.
bool WritePresetFileAt(const std::string& path, const PresetFileContents& contents, std::string* reason = nullptr,
                       vtfile::PendingFileHook hook = {});

// The same into a target its caller has prepared (and tested) already, so
// that the file written is the one tested.
bool WritePresetFile(vtfile::ReplacingFile& target, const PresetFileContents& contents, std::string* reason);

// Tests: the next writes fail after writing this many lines to the
// temporary file (-1: no failure).
void FailPresetWritesAfterLinesForTest(int32_t lines);

enum class PresetReadStatus {
  kRead,
  kNoFile,     // not there, or not a regular file that can be read
  kWrongFile,  // not a preset file, or too large
};

// What a read found. The keyword section's values are those read
// successfully; a read that fails ends the sections, and what came before
// it is used.
struct PresetFileRead {
  PresetReadStatus status = PresetReadStatus::kNoFile;
  int32_t version = 0;
  // Each tap row's mask from the last "DelayTaps" that reached the row.
  std::array<std::optional<int32_t>, 8> tapMasks;
  // The last "LastPage" within 0..pageCount-1 (others are ignored).
  std::optional<int32_t> lastPage;
  // Every read starts the step masks from 0.
  std::array<int32_t, 4> stepFxMasks{};
  std::array<int32_t, 8> stepModMasks{};
  // The keys and values of the parameter section, in file order.
  std::vector<std::pair<std::string, float>> params;
  // Every read of the keyword and parameter sections succeeded and the
  // parameter section ended at the end of the text. Only such a file may be
  // rewritten by an upgrade: one that stopped early would lose what came
  // after the bad token.
  bool parsedToEnd = false;
  // The file read, as it was opened: an upgrade replaces it only while it
  // is still this file.
  vtfile::FileIdentity identity;
  // Why a wrong file is refused, where more can be said than that it is no
  // preset file (one too large).
  std::string refusal;
};

// Reads a preset file's text. A file whose first token is not "Vellumtide",
// or whose version number is missing, unreadable or negative, is a wrong
// file, and nothing of it is used.
PresetFileRead ParsePresetText(std::string_view text, int32_t pageCount);

// Reads the file at path: kNoFile when it is missing or not a regular file
// (a folder, a pipe), kWrongFile when it is larger than kMaxPresetFileBytes
// (with kTooLargeRefusal).
PresetFileRead ReadPresetFileAt(const std::string& path, int32_t pageCount);
