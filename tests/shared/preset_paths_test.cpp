// The preset folders below Application Support, and a failing lookup.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "scratch_folder.h"
#include "shared/preset_paths.h"

namespace {

namespace fs = std::filesystem;

// Points the Application Support lookup somewhere for one test.
class SupportFolder {
 public:
  explicit SupportFolder(const std::string& path) {
    const char* old = std::getenv("VELLUMTIDE_SUPPORT_DIR");
    if (old) mOld = old;
    mHadOld = old != nullptr;
    setenv("VELLUMTIDE_SUPPORT_DIR", path.c_str(), 1);
  }
  ~SupportFolder() {
    if (mHadOld)
      setenv("VELLUMTIDE_SUPPORT_DIR", mOld.c_str(), 1);
    else
      unsetenv("VELLUMTIDE_SUPPORT_DIR");
  }

 private:
  std::string mOld;
  bool mHadOld = false;
};

fs::path FreshFolder() { return scratch::MakeFolder("vt-paths"); }

TEST(PresetPaths, FormedBelowApplicationSupportCreatingNothingThere) {
  const fs::path base = FreshFolder();
  const std::string support = (base / "Library" / "Application Support").string();
  {
    // A missing parent is never created: the folder is unusable.
    SupportFolder env(support);
    EXPECT_TRUE(FormPresetPaths().root.empty());
    EXPECT_FALSE(fs::exists(base / "Library"));
  }
  fs::create_directory(base / "Library");
  {
    SupportFolder env(support);
    const PresetPaths paths = FormPresetPaths();
    EXPECT_EQ(paths.root, support + "/brackenfold/Vellumtide/Presets");
    EXPECT_EQ(paths.userPresets, support + "/brackenfold/Vellumtide/Presets/User Presets");
  }
  EXPECT_TRUE(fs::is_directory(support));  // the lookup may create the folder itself
  EXPECT_TRUE(fs::is_empty(support));
  EXPECT_EQ(RelativePresetsPath(), "/brackenfold/Vellumtide/Presets");
  EXPECT_EQ(RelativeUserPresetsPath(), "/User Presets");
  fs::remove_all(base);
}

TEST(PresetPaths, FailedLookupGivesNoPaths) {
  const fs::path base = FreshFolder();
  const std::string tooLong = (base / std::string(1100, 'a')).string();
  {
    SupportFolder env(tooLong);
    const PresetPaths paths = FormPresetPaths();
    EXPECT_TRUE(paths.root.empty());
    EXPECT_TRUE(paths.userPresets.empty());
  }
  // A folder that cannot be created: its parent is a file.
  const fs::path file = base / "file";
  scratch::WriteFile(file, "x");
  {
    SupportFolder env((file / "Application Support").string());
    const PresetPaths paths = FormPresetPaths();
    EXPECT_TRUE(paths.root.empty());
    EXPECT_TRUE(paths.userPresets.empty());
  }
  fs::remove_all(base);
}

}  // namespace
