#include "plugin/presets/preset_file.h"

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <locale>
#include <sstream>

#include "shared/regular_file.h"

namespace {

std::atomic<int32_t> gFailAfterLines{-1};

constexpr std::string_view kFileTag = "Vellumtide";
constexpr std::string_view kParamsKeyword = "EParams:";

// Old files kept the LFO frequency modulation depths on another scale.
constexpr int32_t kLastVersionWithOldLfoDepthScale = 2;
constexpr double kOldLfoDepthScale = 0.278207956148936;
constexpr std::string_view kLfoDepthKeys[] = {"LFOFreqModDepth1", "LFOFreqModDepth2", "LFOFreqModDepth3",
                                              "LFOFreqModDepth4"};
// Before version 8 the step modulation masks came in pairs, and the step
// effects were on for every step.
constexpr int32_t kLastVersionWithPairedStepMod = 7;
constexpr int32_t kAllSteps = 65535;

template <class T>
bool ReadValue(std::istream& in, T& out) {
  T v{};
  if (!(in >> v)) return false;
  out = v;
  return true;
}

// One pass of the keyword section; false when a value could not be read.
bool ActOnKeyword(std::istream& in, const std::string& keyword, int32_t pageCount, PresetFileRead& r) {
  if (keyword == "DelayTaps") {
    for (auto& row : r.tapMasks) {
      int32_t v = 0;
      if (!ReadValue(in, v)) return false;
      row = v;
    }
  } else if (keyword == "LastPage") {
    int32_t v = 0;
    if (!ReadValue(in, v)) return false;
    if (v >= 0 && v < pageCount) r.lastPage = v;
  } else if (keyword == "StepFX") {
    for (int32_t& m : r.stepFxMasks)
      if (!ReadValue(in, m)) return false;
  } else if (keyword == "StepMod" && r.version > kLastVersionWithPairedStepMod) {
    for (int32_t& m : r.stepModMasks)
      if (!ReadValue(in, m)) return false;
  } else if (keyword == "StepMod") {
    bool ok = true;
    for (size_t k = 0; k < r.stepModMasks.size(); ++k) {
      r.stepFxMasks[k % 4] = kAllSteps;
      int32_t a = 0, b = 0;
      if (!ReadValue(in, a) || !ReadValue(in, b)) {
        ok = false;  // the stream has failed: nothing more is read
        continue;
      }
      r.stepModMasks[k] = b | a;
    }
    return ok;
  }
  return true;
}

bool IsOldLfoDepthKey(const std::string& key) {
  for (std::string_view k : kLfoDepthKeys)
    if (key == k) return true;
  return false;
}

PresetFileRead WrongFile(std::string_view refusal = {}) {
  PresetFileRead r;
  r.status = PresetReadStatus::kWrongFile;
  r.refusal = refusal;
  return r;
}

}  // namespace

void WritePresetText(std::ostream& out, const PresetFileContents& c) {
  out << kFileTag << " V. " << "1.2.0r14" << " PresetFile!" << '\n';
  out << "PresetVersion: " << kPresetFileFormatVersion << '\n';
  out << '\n' << "ADDPARAMS:" << '\n' << '\n';
  out << "DelayTaps" << '\n';
  for (int32_t m : c.tapMasks) out << m << ' ';
  out << '\n' << "LastPage" << '\n' << c.lastPage << '\n';
  out << "StepFX" << '\n';
  for (int32_t m : c.stepFxMasks) out << m << ' ';
  out << '\n' << "StepMod" << '\n';
  for (int32_t m : c.stepModMasks) out << m << ' ';
  out << '\n' << '\n' << kParamsKeyword << '\n';
  // General notation with 6 significant digits: 0.0001, 1e-05, 1234.57.
  out.unsetf(std::ios::floatfield);
  out.precision(6);
  for (const auto& [key, value] : c.params) out << key << ' ' << value << '\n';
}

bool WritePresetFile(vtfile::ReplacingFile& target, const PresetFileContents& contents, std::string* reason) {
  std::ostringstream text;
  text.imbue(std::locale::classic());
  WritePresetText(text, contents);
  if (!text) {
    if (reason) *reason = "the text could not be formed";
    return false;
  }
  if (!target.Create(reason)) return false;
  // Line by line, so that a test can fail the write after any line.
  const std::string all = text.str();
  const int32_t failAfter = gFailAfterLines.load();
  int32_t lines = 0;
  bool ok = true;
  for (size_t at = 0; ok && at < all.size(); ++lines) {
    const size_t end = std::min(all.find('\n', at), all.size() - 1) + 1;
    ok = (failAfter < 0 || lines < failAfter) ? target.Write(all.data() + at, end - at) : target.FailWrites(EIO);
    at = end;
  }
  return target.Commit(reason);
}

bool WritePresetFileAt(const std::string& path, const PresetFileContents& contents, std::string* reason,
                       vtfile::PendingFileHook hook) {
  vtfile::ReplacingFile target(vtfile::TempNames::kPreset, hook);
  return target.Prepare(path, reason) && WritePresetFile(target, contents, reason);
}

void FailPresetWritesAfterLinesForTest(int32_t lines) { gFailAfterLines.store(lines); }

PresetFileRead ParsePresetText(std::string_view text, int32_t pageCount) {
  std::istringstream in{std::string(text)};
  in.imbue(std::locale::classic());
  std::string token;
  if (!(in >> token) || token != kFileTag) return WrongFile();
  // "V.", "1.2.0r14", "PresetFile!", "PresetVersion:", none of them checked.
  for (int i = 0; i < 4; ++i) in >> token;
  PresetFileRead r;
  // Without a version nothing else of the file can be trusted: an upgrade
  // would replace it with defaults.
  if (!ReadValue(in, r.version) || r.version < 0) return WrongFile();
  r.status = PresetReadStatus::kRead;

  bool readsOk = true;
  std::string keyword;
  if (in >> keyword) {
    for (int32_t pass = 0; pass < kPresetKeywordPasses && keyword != kParamsKeyword; ++pass) {
      readsOk = ActOnKeyword(in, keyword, pageCount, r) && readsOk;
      if (!(in >> keyword)) break;
    }
  }
  std::string key;
  float value = 0.0f;
  while (in >> key) {
    if (!(in >> value)) {
      readsOk = false;
      break;
    }
    if (r.version <= kLastVersionWithOldLfoDepthScale && IsOldLfoDepthKey(key))
      value = float(double(value) * kOldLfoDepthScale);
    r.params.emplace_back(std::move(key), value);
  }
  // The last key read failed for want of text, not at a bad token.
  r.parsedToEnd = readsOk && in.eof();
  return r;
}

PresetFileRead ReadPresetFileAt(const std::string& path, int32_t pageCount) {
  // Only a regular file is opened, without blocking: a pipe or a device put
  // in a preset's place can neither stall the host nor be set off.
  const vtfile::RegularFile file = vtfile::OpenRegularFile(path);
  if (file.fd < 0) return {};
  const int fd = file.fd;
  if (file.size > kMaxPresetFileBytes) {
    close(fd);
    return WrongFile(kTooLargeRefusal);
  }
  std::string text;
  char buffer[16384];
  bool failed = false;
  while (true) {
    const ssize_t n = read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) failed = true;
    if (n <= 0) break;
    text.append(buffer, size_t(n));
    // The file may have grown since it was looked at.
    if (int64_t(text.size()) > kMaxPresetFileBytes) {
      close(fd);
      return WrongFile(kTooLargeRefusal);
    }
  }
  close(fd);
  if (failed) return {};
  PresetFileRead read = ParsePresetText(text, pageCount);
  read.identity = file.identity;
  return read;
}
