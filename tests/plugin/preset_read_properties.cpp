/*
 * Checks one preset load from end to end through the plug-in's own menu path. The bytes go to a
 * fixed file under the presets root, the parameter values are noted, and a queued menu answer
 * makes the instance load that file. The outcome then decides what the file may look like
 * afterwards: unchanged if it was refused, current or only partly readable, and with a current
 * header if it was older and parsed to its end. Checks stop at the first failure, whose text is
 * returned.
 */
#include "plugin/preset_read_properties.h"

#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <vector>

#include "plugin/presets/preset_file.h"
#include "plugin/vellumtide.h"

namespace {

constexpr const char* kKey = "/User Presets/Fuzz";

std::string Bytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

}  // namespace

std::string CheckPresetRead(Vellumtide& plug, const uint8_t* data, size_t size) {
  const std::filesystem::path path = plug.Paths().root + kKey + ".txt";
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  std::filesystem::create_directories(path.parent_path());
  // The stream is a temporary, so the file is flushed and closed at the end of this statement,
  // before the load reads it.
  std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
  // The key stays the same between calls, so a rescan is needed only while the menu does not know
  // it; later calls just replace the bytes.
  if (!plug.PresetMenu().FindPreset(kKey)) plug.ScanPresetFolders();

  std::vector<double> before;
  for (int32_t i = 0; i < plug.NParams(); ++i) before.push_back(plug.GetParam(i)->Value());
  // The answer has to be queued before the menu is opened, since the menu call takes it as the
  // choice.
  plug.PresetAnswers().PushMenuAnswer(std::string(kKey));
  plug.ChoosePresetFromMenu();

  if (plug.PresetLoading()) return "the load is not over";
  for (int32_t i = 0; i < plug.NParams(); ++i) {
    const IParam& p = *plug.GetParam(i);
    const double v = p.Value();
    // NaN needs its own test: both range comparisons are false for it.
    if (std::isnan(v) || v < p.mMin || v > p.mMax) return "parameter " + std::to_string(i) + " out of range";
  }
  const std::string name = plug.PresetNameShown();
  if (name == "NO FILE") return "the file was not found";
  const std::string after = Bytes(path);
  // This case comes before the version checks, since a refused file must keep its bytes whatever
  // version it names.
  if (name == "WRONG FILE") {
    for (int32_t i = 0; i < plug.NParams(); ++i)
      if (plug.GetParam(i)->Value() != before[size_t(i)]) return "a refused file changed parameter " + std::to_string(i);
    if (after != bytes) return "a refused file was rewritten";
    return {};
  }
  if (plug.PresetFileVersion() > 13) {
    if (after != bytes) return "a current file was rewritten";
  } else if (!ParsePresetText(bytes, kEditorPageCount).parsedToEnd) {
    // What came after a bad token was never read: a rewrite would lose it.
    if (after != bytes) return "an older file that stopped at a bad token was rewritten";
  } else if (after.rfind("Vellumtide V. 1.2.0r14 PresetFile!\nPresetVersion: 14\n", 0) != 0) {
    // Searching backwards from position 0 can match only at the start, so the condition above is a
    // prefix test.
    return "an older file was not rewritten";
  }
  return {};
}
