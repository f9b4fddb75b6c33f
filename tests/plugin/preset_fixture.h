#pragma once
// Preset tests: a temporary Application Support folder with a presets tree
// built per test, and an editor port that records what the model tells it
// and the prompts the model could not answer from its scripted answers.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

#include "editor/editor_port.h"
#include "plugin/vellumtide.h"

namespace presettest {

namespace fs = std::filesystem;

class PromptPort : public EditorPort {
 public:
  void ApplyTheme(int32_t) override {}
  void ShowPage(int32_t page) override { Add("page " + std::to_string(page)); }
  void ShowMessage(int32_t code) override { Add("message " + std::to_string(code)); }
  void ShowPresetName(std::string_view name) override { Add("name " + std::string(name)); }
  void ShowPresetBank(std::string_view bank) override { Add("bank " + std::string(bank)); }
  void SetAttenuationKnob(double) override {}
  void SetDryMute(bool) override {}
  void SetTapStepButtons(int32_t, std::span<const uint8_t, 16>) override {}
  void ReapplyStepButtons(int32_t kind) override { Add("reapply " + std::to_string(kind)); }
  void UpdateLineModeControls(int32_t) override {}
  void TickNotifications() override {}
  void SetListenSwitch(int32_t follower, bool on) override {
    Add("listen " + std::to_string(follower) + (on ? " on" : " off"));
  }
  void SetLfoWaveMenu(int32_t, double) override {}
  std::optional<PopupMenuChoice> RunPopupMenu(IPopupMenu&) override {
    Add("menu");
    return std::nullopt;
  }
  std::string AskForFile(std::string_view name, FileDialogMode mode, std::string_view folder,
                         std::string_view extension) override {
    Add("file " + std::string(name) + (mode == FileDialogMode::kSave ? " save " : " open ") + std::string(folder) +
        " " + std::string(extension));
    return {};
  }
  bool OpenLink(std::string_view text) override {
    Add("link " + std::string(text));
    return false;
  }
  void ReleaseSavePresetButton() override { Add("release save"); }
  void ClearHeaderReadout() override { Add("clear readout"); }
  void RefreshStepDisplays() override { Add("refresh steps"); }

  std::vector<std::string> Calls() {
    std::lock_guard<std::mutex> lock(mLock);
    return mCalls;
  }
  int Count(const std::string& text) {
    int n = 0;
    for (const std::string& c : Calls()) n += c == text;
    return n;
  }
  void Clear() {
    std::lock_guard<std::mutex> lock(mLock);
    mCalls.clear();
  }

 private:
  void Add(std::string text) {
    std::lock_guard<std::mutex> lock(mLock);
    mCalls.push_back(std::move(text));
  }
  std::mutex mLock;
  std::vector<std::string> mCalls;
};

inline std::string ReadBytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

inline void WriteBytes(const fs::path& path, const std::string& bytes) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << bytes;
}

// A fresh Application Support folder for one test, which the platform's
// folder lookup answers while the object lives; the presets root below it
// exists unless the test removes it.
class PresetTree {
 public:
  PresetTree() {
    std::string pattern = (fs::temp_directory_path() / "vt-presets-XXXXXX").string();
    if (!mkdtemp(pattern.data())) ADD_FAILURE() << "no temporary folder";
    mBase = pattern;
    mSupport = mBase / "Application Support";
    mRoot = mSupport / "brackenfold" / "Vellumtide" / "Presets";
    fs::create_directories(mRoot);
    if (const char* old = std::getenv("VELLUMTIDE_SUPPORT_DIR")) mOld = old;
    mHadOld = std::getenv("VELLUMTIDE_SUPPORT_DIR") != nullptr;
    setenv("VELLUMTIDE_SUPPORT_DIR", mSupport.c_str(), 1);
  }
  ~PresetTree() {
    if (mHadOld)
      setenv("VELLUMTIDE_SUPPORT_DIR", mOld.c_str(), 1);
    else
      unsetenv("VELLUMTIDE_SUPPORT_DIR");
    std::error_code ec;
    fs::remove_all(mBase, ec);
  }

  const fs::path& Root() const { return mRoot; }
  fs::path Path(const std::string& relative) const { return mRoot / relative; }
  void File(const std::string& relative, const std::string& bytes = "") { WriteBytes(Path(relative), bytes); }
  void Folder(const std::string& relative) { fs::create_directories(Path(relative)); }
  std::string Bytes(const std::string& relative) const { return ReadBytes(Path(relative)); }

 private:
  fs::path mBase, mSupport, mRoot;
  std::string mOld;
  bool mHadOld = false;
};

// A preset file of the given version with the lines after the header.
inline std::string PresetText(int32_t version, const std::string& body) {
  return "Vellumtide V. 1.2.0r14 PresetFile!\nPresetVersion: " + std::to_string(version) + "\n\nADDPARAMS:\n\n" +
         body;
}

// An instance with a recording port, built in the tree's folder.
struct PresetModel {
  PromptPort port;
  std::unique_ptr<Vellumtide> plug = std::make_unique<Vellumtide>(IPlugInstanceInfo{}, &port);

  IParam& Param(int32_t i) { return *plug->GetParam(i); }
  void Set(int32_t i, double v) { ASSERT_EQ(plug->SetParameter(UInt32(i), kAUScopeGlobal, Float32(v)), noErr); }
  std::vector<double> Values() {
    std::vector<double> v;
    for (int32_t i = 0; i < kNumParams; ++i) v.push_back(plug->GetParam(i)->Value());
    return v;
  }
  void Choose(const std::string& key) {
    plug->PresetAnswers().PushMenuAnswer(key);
    plug->ChoosePresetFromMenu();
  }
  void Save(const fs::path& path) {
    plug->PresetAnswers().PushFileAnswer(path.string());
    plug->SavePresetFromDialog();
  }
  std::string Checked() { return plug->PresetMenu().CheckedPath(); }
};

}  // namespace presettest
