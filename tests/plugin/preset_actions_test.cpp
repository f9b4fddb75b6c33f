// The preset actions with scripted answers: stepping, the menu, saving,
// opening the folder, and roots that are empty, missing or unknown.
#include "plugin/presets/preset_file.h"
#include "plugin/presets/preset_store.h"
#include "platform/system.h"
#include "preset_fixture.h"

namespace presettest {
namespace {

// A preset setting Level 1 to a value that tells which one was loaded.
std::string Preset(int level) { return PresetText(14, "EParams:\nLevel1 " + std::to_string(level) + "\n"); }

class PresetActions : public ::testing::Test {
 protected:
  // Four presets in menu order: A (-1), B (-2), Bass/C (-3), factory D (-4).
  void SetUp() override {
    t.File("User Presets/A.txt", Preset(-1));
    t.File("User Presets/B.txt", Preset(-2));
    t.File("User Presets/Bass/C.txt", Preset(-3));
    t.File("Factory Presets/D.txt", Preset(-4));
    m = std::make_unique<PresetModel>();
  }
  double Level() { return m->Param(pidx::kLevel).Value(); }
  std::vector<double> Steps(bool forward, int n) {
    std::vector<double> levels;
    for (int i = 0; i < n; ++i) {
      forward ? m->plug->LoadNextPreset() : m->plug->LoadPreviousPreset();
      levels.push_back(Level());
    }
    return levels;
  }
  int32_t Generation() {
    std::lock_guard<std::mutex> lock(TheSharedPresets().lock);
    return TheSharedPresets().generation;
  }

  PresetTree t;
  std::unique_ptr<PresetModel> m;
};

TEST_F(PresetActions, NextAndPreviousWrap) {
  EXPECT_EQ(Steps(true, 5), (std::vector<double>{-1, -2, -3, -4, -1}));
  EXPECT_EQ(m->Checked(), "/User Presets/A");
  EXPECT_EQ(m->plug->PresetNameShown(), "A");
  EXPECT_EQ(m->plug->PresetBankShown(), "U:");
  EXPECT_EQ(Steps(false, 2), (std::vector<double>{-4, -3}));
  EXPECT_EQ(m->plug->PresetBankShown(), "U:Bass");

  PresetModel fresh;
  fresh.plug->LoadPreviousPreset();
  EXPECT_EQ(fresh.Param(pidx::kLevel).Value(), -4);
  EXPECT_EQ(fresh.Checked(), "/Factory Presets/D");
}

TEST_F(PresetActions, ADeletedFileRaisesTheGenerationAndTheNextActionRescans) {
  Steps(true, 1);
  fs::remove(t.Path("User Presets/B.txt"));
  const int32_t before = Generation();
  m->plug->LoadNextPreset();
  EXPECT_EQ(m->plug->PresetNameShown(), "NO FILE");
  EXPECT_EQ(Level(), -1);
  EXPECT_EQ(m->Checked(), "/User Presets/B");  // the mark stays on the item that failed
  EXPECT_EQ(Generation(), before + 1);
  // The rescan drops the mark: next starts again at the first preset.
  m->plug->LoadNextPreset();
  EXPECT_EQ(Level(), -1);
  EXPECT_EQ(m->plug->PresetNameShown(), "A");
  EXPECT_EQ(Steps(true, 1), (std::vector<double>{-3}));
}

TEST_F(PresetActions, MenuChoices) {
  m->Choose("/User Presets/Bass/C");
  EXPECT_EQ(Level(), -3);
  // Closing the menu loads nothing and keeps the mark.
  m->plug->PresetAnswers().PushMenuAnswer(std::nullopt);
  m->Param(pidx::kLevel).SetValue(5);
  m->plug->ChoosePresetFromMenu();
  EXPECT_EQ(Level(), 5);
  EXPECT_EQ(m->Checked(), "/User Presets/Bass/C");
  // Without a scripted answer the editor is asked; the null answer closes.
  m->plug->ChoosePresetFromMenu();
  EXPECT_EQ(m->port.Count("popup-menu"), 1);
  EXPECT_EQ(m->Checked(), "/User Presets/Bass/C");

  // A preset lying directly in the factory bank is in the root menu and
  // loads from its own file.
  m->Choose("/Factory Presets/D");
  EXPECT_EQ(Level(), -4);
  EXPECT_EQ(m->Checked(), "/Factory Presets/D");
  EXPECT_EQ(m->plug->PresetMenu().CheckedMenu(), &m->plug->PresetMenu().Root());
  const IPopupMenu& root = m->plug->PresetMenu().Root();
  int checked = 0;
  for (int32_t i = 0; i < root.NItems(); ++i)
    if (root.GetItem(i)->mFlags & kMenuItemChecked) {
      ++checked;
      EXPECT_STREQ(root.GetItem(i)->mText.Get(), "D");
    }
  EXPECT_EQ(checked, 1);
}

TEST_F(PresetActions, SavingIntoTheFactoryBankIsRefused) {
  for (const char* folder : {"FACTORY PRESETS", "Factory PresetsOld"}) {
    m->port.Clear();
    m->Save(t.Path(std::string(folder) + "/x.txt"));
    EXPECT_EQ(m->port.Count("message 6"), 1) << folder;
    EXPECT_EQ(m->port.Count("release-save-button"), 1) << folder;
    EXPECT_FALSE(fs::exists(t.Path(std::string(folder) + "/x.txt"))) << folder;
  }
}

TEST_F(PresetActions, NoSpellingOrLinkSavesIntoTheFactoryBank) {
  fs::create_directory_symlink("../Factory Presets", t.Path("User Presets/Link"));
  fs::create_symlink("../Factory Presets/D.txt", t.Path("User Presets/L.txt"));
  const std::string root = t.Root().string();
  const std::string spellings[] = {
      root + "/User Presets/../Factory Presets/B.txt", root + "//Factory Presets/B.txt",
      root + "/./Factory Presets/B.txt",               root + "/User Presets/Link/B.txt",
      root + "/User Presets/L.txt",                    root + "/Factory PresetsOld/B.txt",
  };
  const std::string factoryD = t.Bytes("Factory Presets/D.txt");
  for (const std::string& path : spellings) {
    m->port.Clear();
    m->Save(path);
    EXPECT_EQ(m->port.Count("message 6"), 1) << path;
    EXPECT_FALSE(fs::exists(t.Path("Factory Presets/B.txt"))) << path;
    EXPECT_EQ(t.Bytes("Factory Presets/D.txt"), factoryD) << path;
  }
  EXPECT_TRUE(fs::is_symlink(t.Path("User Presets/L.txt")));
}

// A factory folder that is itself a link is refused by its text, and a
// path through another link into it by its canonical form.
TEST_F(PresetActions, AFactoryFolderThatIsALinkIsRefused) {
  const fs::path shipped = t.Root().parent_path() / "Shipped";
  fs::rename(t.Path("Factory Presets"), shipped);
  fs::create_directory_symlink(shipped, t.Path("Factory Presets"));
  fs::create_directory_symlink(shipped, t.Path("User Presets/Link"));
  for (const std::string& path : {t.Path("Factory Presets/B.txt").string(), t.Path("User Presets/Link/B.txt").string()}) {
    m->port.Clear();
    m->Save(path);
    EXPECT_EQ(m->port.Count("message 6"), 1) << path;
    EXPECT_FALSE(fs::exists(shipped / "B.txt")) << path;
  }
}

// The save writes into the folder its tests looked at: a folder swapped for
// a link to the factory bank between the tests and the write changes
// nothing of where the file goes.
TEST_F(PresetActions, TheFolderTestedIsTheFolderWritten) {
  m->plug->SetBeforePresetWriteForTest([this] {
    fs::rename(t.Path("User Presets/Bass"), t.Path("User Presets/Bass.old"));
    fs::create_directory_symlink("../Factory Presets", t.Path("User Presets/Bass"));
  });
  m->Save(t.Path("User Presets/Bass/E.txt"));
  m->plug->SetBeforePresetWriteForTest({});
  EXPECT_FALSE(fs::exists(t.Path("Factory Presets/E.txt")));
  EXPECT_TRUE(fs::exists(t.Path("User Presets/Bass.old/E.txt")));
}

TEST_F(PresetActions, ASaveThatLeavesTheUserBankByItsSpellingIsOutsideIt) {
  const std::string bank = m->plug->PresetBankShown();
  const int32_t generation = Generation();
  m->Save(t.Root().string() + "/User Presets/../../../C.txt");
  EXPECT_EQ(m->port.Count("message 3"), 1);
  EXPECT_TRUE(fs::exists(t.Root() / "../../C.txt"));
  EXPECT_EQ(m->plug->PresetBankShown(), bank);
  EXPECT_EQ(Generation(), generation);
  // A save into the user bank by another spelling is one.
  m->port.Clear();
  m->Save(t.Root().string() + "//User Presets/./Bass/../Bass//E.txt");
  EXPECT_EQ(m->port.Count("message 3"), 0);
  EXPECT_EQ(m->plug->PresetBankShown(), "U:Bass");
  EXPECT_EQ(m->Checked(), "/User Presets/Bass/E");
}

TEST_F(PresetActions, SavingOutsideTheUserBankWritesButKeepsTheMenu) {
  const std::string before = m->plug->PresetMenu().Root().GetItem(1)->mText.Get();
  const int32_t generation = Generation();
  const fs::path elsewhere = t.Root().parent_path() / "Desktop" / "Mine.txt";
  fs::create_directories(elsewhere.parent_path());
  m->Save(elsewhere);
  EXPECT_EQ(m->port.Count("message 3"), 1);
  EXPECT_TRUE(fs::exists(elsewhere));
  EXPECT_EQ(Generation(), generation);
  EXPECT_EQ(m->plug->PresetMenu().Menus().size(), 2u);
  EXPECT_EQ(m->plug->PresetMenu().Root().GetItem(1)->mText.Get(), before);
  EXPECT_EQ(m->port.Count("release-save-button"), 1);
}

TEST_F(PresetActions, SavingIntoTheUserBankChecksTheNewPreset) {
  m->Save(t.Path("User Presets/Bass/New Preset.txt"));
  EXPECT_EQ(m->plug->PresetNameShown(), "New Preset");
  EXPECT_EQ(m->plug->PresetBankShown(), "U:Bass");
  EXPECT_EQ(m->Checked(), "/User Presets/Bass/New Preset");
  EXPECT_EQ(m->plug->PresetMenu().CheckedMenu(), m->plug->PresetMenu().FindMenu("/User Presets/Bass/"));
  EXPECT_EQ(m->port.Count("release-save-button"), 1);
  EXPECT_TRUE(m->port.Calls().size() > 0);
  // The next step goes on from the new preset without a rescan.
  EXPECT_EQ(Steps(true, 1), (std::vector<double>{-4}));
}

TEST_F(PresetActions, ACancelledDialogWritesNothing) {
  m->Save("");
  m->plug->SavePresetFromDialog();  // the editor is asked, and cancels
  EXPECT_EQ(m->port.Count("ask-for-file \"New Preset\" save \"" + t.Path("User Presets").string() + "\" \"txt\""), 1);
  EXPECT_EQ(m->port.Count("release-save-button"), 2);
  EXPECT_EQ(std::distance(fs::recursive_directory_iterator(t.Root()), fs::recursive_directory_iterator()), 7);
}

TEST_F(PresetActions, AnotherInstancesSaveMakesTheNextStepRescan) {
  PresetModel b;
  b.Choose("/User Presets/B");
  m->Save(t.Path("User Presets/0 First.txt"));
  b.plug->LoadNextPreset();
  EXPECT_EQ(b.plug->PresetNameShown(), "0 First");
  EXPECT_EQ(b.Checked(), "/User Presets/0 First");
}

TEST_F(PresetActions, OpeningTheFolder) {
  m->plug->OpenPresetsFolder();
  EXPECT_EQ(m->port.Count("open-link \"" + t.Root().string() + "\""), 1);
  m->plug->PresetAnswers().PushLinkAnswer(true);
  m->plug->OpenPresetsFolder();
  EXPECT_EQ(m->port.Count("open-link \"" + t.Root().string() + "\""), 1);
}

TEST_F(PresetActions, TheStateBlockCarriesTheMark) {
  m->Choose("/User Presets/Bass/C");
  StateChunk chunk;
  ASSERT_TRUE(m->plug->WriteState(&chunk));
  EXPECT_EQ(m->plug->PresetMenuKey(), "/User Presets/Bass/");
  EXPECT_EQ(m->plug->PresetMenuItem(), 0);
  PresetModel other;
  ASSERT_NE(other.plug->ReadState(&chunk, 0), 0);
  EXPECT_EQ(other.Checked(), "/User Presets/Bass/C");
  EXPECT_EQ(other.plug->PresetNameShown(), "C");
  EXPECT_EQ(other.plug->PresetBankShown(), "U:Bass");
  other.plug->LoadNextPreset();
  EXPECT_EQ(other.Param(pidx::kLevel).Value(), -4);
}

// Roots that are empty, missing or not found at all.
class PresetRoots : public ::testing::Test {
 protected:
  PresetTree t;
};

TEST_F(PresetRoots, AnEmptyRootHasTheHeadersAloneAndNothingToStepTo) {
  PresetModel m;
  const IPopupMenu& root = m.plug->PresetMenu().Root();
  ASSERT_EQ(root.NItems(), 2);
  EXPECT_STREQ(root.GetItem(0)->mText.Get(), "--  User  Presets  --");
  EXPECT_STREQ(root.GetItem(1)->mText.Get(), "--  Factory  Presets  --");
  const std::vector<double> before = m.Values();
  m.plug->LoadNextPreset();
  m.plug->LoadPreviousPreset();
  EXPECT_EQ(m.Values(), before);
  EXPECT_EQ(m.plug->PresetNameShown(), "VELLUMTIDE");
  EXPECT_EQ(m.port.Count("message 4"), 0);  // no factory bank is no failure
}

TEST_F(PresetRoots, AMissingRootShowsMessage4OnceAfterConstruction) {
  fs::remove_all(t.Root());
  testing::internal::CaptureStderr();
  PresetModel m;
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("could not open directory: " + t.Root().string() + "\n"), std::string::npos);
  EXPECT_EQ(m.port.Count("message 4"), 1);
  for (const auto& call : m.port.Calls())
    if (call.text == "message 4") {
      EXPECT_EQ(call.thread, std::this_thread::get_id());
    }
  EXPECT_EQ(m.plug->TakePendingMessage(), 0);
  EXPECT_EQ(m.plug->PresetMenu().Root().NItems(), 2);
  std::lock_guard<std::mutex> lock(TheSharedPresets().lock);
  EXPECT_TRUE(TheSharedPresets().lists.files.empty());
}

TEST_F(PresetRoots, AFailedFolderLookupIsAMissingRoot) {
  t.File("User Presets/A.txt", Preset(-1));
  FSFindFolderSetFailure(fnfErr);
  testing::internal::CaptureStderr();
  PresetModel m;
  FSFindFolderSetFailure(0);
  EXPECT_NE(testing::internal::GetCapturedStderr().find("could not open directory: "), std::string::npos);
  EXPECT_EQ(m.port.Count("message 4"), 1);
  EXPECT_EQ(m.plug->Paths().root, "");
  m.plug->LoadNextPreset();
  EXPECT_EQ(m.Param(pidx::kLevel).Value(), m.Param(pidx::kLevel).mDefault);
  // No folder is a preset folder: the save writes where it was told and
  // shows message 3.
  m.Save(t.Path("User Presets/B.txt"));
  EXPECT_EQ(m.port.Count("message 3"), 1);
  EXPECT_TRUE(fs::exists(t.Path("User Presets/B.txt")));
  m.plug->OpenPresetsFolder();
  EXPECT_TRUE(m.port.With("open-link").empty());
}

}  // namespace
}  // namespace presettest
