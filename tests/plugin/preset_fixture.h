#pragma once
// Preset tests: a temporary Application Support folder with a presets tree
// built per test, and instances with a recording port.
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

#include "model_fixture.h"
#include "scratch_folder.h"

namespace presettest {

namespace fs = std::filesystem;

inline std::string ReadBytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

inline void WriteBytes(const fs::path& path, const std::string& bytes) {
  std::error_code error;
  fs::create_directories(path.parent_path(), error);
  if (error) scratch::SetUpFailed("cannot make '" + path.parent_path().string() + "'", error.value());
  scratch::WriteFile(path, bytes);
}

// A fresh Application Support folder for one test, which the platform's
// folder lookup answers while the object lives; the presets root below it
// exists unless the test removes it.
class PresetTree {
 public:
  PresetTree() {
    mBase = scratch::MakeFolder("vt-presets");
    mSupport = mBase / "Application Support";
    mRoot = mSupport / "brackenfold" / "Vellumtide" / "Presets";
    std::error_code error;
    fs::create_directories(mRoot, error);
    if (error) scratch::SetUpFailed("cannot make '" + mRoot.string() + "'", error.value());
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
  void Folder(const std::string& relative) {
    std::error_code error;
    fs::create_directories(Path(relative), error);
    if (error) scratch::SetUpFailed("cannot make '" + Path(relative).string() + "'", error.value());
  }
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

// An instance with a recording port, built in the tree's folder, with the
// preset actions' prompts answered in advance.
struct PresetModel : Model {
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
