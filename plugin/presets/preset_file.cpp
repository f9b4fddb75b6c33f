#include "plugin/presets/preset_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <climits>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <locale>
#include <sstream>

namespace {

std::atomic<int32_t> gFailAfterLines{-1};
std::atomic<uint32_t> gTempCounter{0};

constexpr std::string_view kFileTag = "Vellumtide";
constexpr std::string_view kTempPrefix = ".vellumtide-preset-";
constexpr std::string_view kTempSuffix = ".tmp";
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

PresetFileRead WrongFile() {
  PresetFileRead r;
  r.status = PresetReadStatus::kWrongFile;
  return r;
}

// The writer's lines go through here: a failure injected by a test marks
// the stream bad after the given number of lines.
class LineWriter {
 public:
  explicit LineWriter(std::ostream& out) : mOut(out), mFailAfter(gFailAfterLines.load()) {}
  bool Write(std::string_view line) {
    if (mFailAfter >= 0 && mLines >= mFailAfter) mOut.setstate(std::ios::badbit);
    mOut.write(line.data(), std::streamsize(line.size()));
    ++mLines;
    return bool(mOut);
  }

 private:
  std::ostream& mOut;
  int32_t mFailAfter;
  int32_t mLines = 0;
};

std::string FolderOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

// A new empty file beside the target, made with 0666 less the umask (the
// system applies it), or with the mode of the file it will replace.
std::string CreateTempFile(const std::string& folder, std::optional<mode_t> mode) {
  for (int attempt = 0; attempt < 100; ++attempt) {
    const std::string name = folder + (folder == "/" ? "" : "/") + std::string(kTempPrefix) +
                             std::to_string(getpid()) + "-" + std::to_string(gTempCounter.fetch_add(1)) +
                             std::string(kTempSuffix);
    const int fd = open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0) {
      if (errno == EEXIST) continue;
      return {};
    }
    const bool ok = !mode || fchmod(fd, *mode) == 0;
    if (close(fd) != 0 || !ok) {
      unlink(name.c_str());
      return {};
    }
    return name;
  }
  return {};
}

std::string Canonical(const std::string& path) {
  if (char* resolved = realpath(path.c_str(), nullptr)) {
    std::string out = resolved;
    std::free(resolved);
    return out;
  }
  return {};
}

}  // namespace

bool IsPresetTempName(std::string_view name) {
  if (!name.starts_with(kTempPrefix) || !name.ends_with(kTempSuffix)) return false;
  const std::string_view middle = name.substr(kTempPrefix.size(), name.size() - kTempPrefix.size() - kTempSuffix.size());
  // The process id and the counter: digits around one '-'.
  const size_t dash = middle.find('-');
  if (dash == std::string_view::npos || dash == 0 || dash + 1 == middle.size()) return false;
  for (size_t i = 0; i < middle.size(); ++i)
    if (i != dash && (middle[i] < '0' || middle[i] > '9')) return false;
  return true;
}

std::string CanonicalFolder(const std::string& folder) {
  if (folder.empty()) return folder;
  std::string canonical = Canonical(folder);
  if (!canonical.empty()) return canonical;
  std::string normal = std::filesystem::path(folder).lexically_normal().string();
  while (normal.size() > 1 && normal.back() == '/') normal.pop_back();
  return normal;
}

std::string PresetWriteTarget(const std::string& path) {
  if (path.empty()) return path;
  // Through a link, the file it points to is replaced (a dangling link is
  // itself replaced).
  std::string target = path;
  struct stat st{};
  if (lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) {
    const std::string resolved = Canonical(path);
    if (!resolved.empty()) return resolved;
  }
  const size_t slash = target.rfind('/');
  if (slash == std::string::npos) return target;
  const std::string folder = CanonicalFolder(slash == 0 ? "/" : target.substr(0, slash));
  return (folder == "/" ? "" : folder) + "/" + target.substr(slash + 1);
}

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

bool WritePresetFileAt(const std::string& path, const PresetFileContents& contents, std::string* reason) {
  auto fail = [reason](const char* why) {
    if (reason) *reason = why;
    return false;
  };
  if (path.empty()) return false;
  std::ostringstream text;
  text.imbue(std::locale::classic());
  WritePresetText(text, contents);
  if (!text) return fail("the text could not be formed");

  const std::string target = PresetWriteTarget(path);
  struct stat st{};
  std::optional<mode_t> mode;
  if (stat(target.c_str(), &st) == 0) {
    if (!S_ISREG(st.st_mode)) return fail("not a regular file");
    mode = st.st_mode & 07777;
  }
  errno = 0;
  const std::string temp = CreateTempFile(FolderOf(target), mode);
  if (temp.empty()) return fail(errno ? std::strerror(errno) : "no free temporary name");

  std::ofstream out;
  out.imbue(std::locale::classic());
  out.open(temp, std::ios::out | std::ios::binary | std::ios::trunc);
  bool ok = out.is_open();
  LineWriter writer(out);
  const std::string all = text.str();
  errno = 0;
  for (size_t at = 0; ok && at < all.size();) {
    const size_t end = std::min(all.find('\n', at), all.size() - 1) + 1;
    ok = writer.Write(std::string_view(all).substr(at, end - at));
    at = end;
  }
  ok = ok && out.flush().good();
  out.close();
  ok = ok && !out.fail();
  int err = ok ? 0 : errno;
  if (ok && rename(temp.c_str(), target.c_str()) != 0) {
    ok = false;
    err = errno;
  }
  if (!ok) {
    unlink(temp.c_str());
    return fail(err ? std::strerror(err) : "the write failed");
  }
  return true;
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
  // Non-blocking, so that a pipe put in a preset's place cannot stall the
  // host; only regular files are read.
  const int fd = path.empty() ? -1 : open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return {};
  struct stat st{};
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    close(fd);
    return {};
  }
  if (st.st_size > kMaxPresetFileBytes) {
    close(fd);
    return WrongFile();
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
      return WrongFile();
    }
  }
  close(fd);
  if (failed) return {};
  return ParsePresetText(text, pageCount);
}
