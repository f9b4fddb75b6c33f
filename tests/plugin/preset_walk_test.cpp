// The walk of the preset folders, the order of the lists and the menu built
// from them.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "plugin/presets/preset_file.h"
#include "plugin/presets/preset_report.h"
#include "plugin/presets/preset_walk.h"
#include "preset_fixture.h"

namespace presettest {
namespace {

// The listing of a scan of root, as the host's preset list shows it.
std::string Listing(const fs::path& root) {
  // The menu is built from the walk's folders and files, and building it also yields the order in
  // which presets are stepped through. The fixed "R" stands in for the root, so the text does not
  // depend on where the temporary tree lies.
  PresetWalkResult walk = WalkPresetFolders(root.string());
  PresetMenuModel menu;
  PresetLists lists;
  lists.steps = menu.Build(walk.folders, walk.files);
  lists.folders = walk.folders;
  lists.files = walk.files;
  return DescribePresets("R", lists, menu);
}

// The tree mixes presets with entries the walk must leave out: a hidden folder, links to a file
// and to a folder, a pipe and a "._" file. Extensions are not checked, only cut at the last dot,
// so readme.pdf is listed as "readme" and .DS_Store as an empty name.
TEST(PresetWalk, ListsAndMenuOfATree) {
  PresetTree t;
  t.File("User Presets/Drums/Kick.txt");
  t.File("User Presets/bass/Sub.txt");
  t.File("User Presets/A B/x.txt");
  t.File("User Presets/A/y.txt");
  t.File("User Presets/Lead.txt");
  t.File("User Presets/.DS_Store");
  t.File("User Presets/._x");
  t.File("User Presets/readme.pdf");
  t.File("User Presets/noext");
  t.File("User Presets/.hidden/Secret.txt");
  t.File("Factory Presets/Warm.txt");
  t.File("Factory Presets/Keys/Rhodes.txt");
  t.File("Loose.txt");
  t.File("Elsewhere/Other.txt");
  fs::create_symlink(t.Path("User Presets/Lead.txt"), t.Path("User Presets/LinkedFile.txt"));
  fs::create_symlink(t.Path("User Presets/bass"), t.Path("User Presets/LinkedFolder"));
  // The name ends in .txt like a preset's, so only the entry's type can keep it out of the list.
  ASSERT_EQ(mkfifo(t.Path("User Presets/pipe.txt").c_str(), 0600), 0);

  // Loose.txt and Elsewhere/ are in the lists of files and folders but not in the steps or the
  // menu, which take only the two banks: 12 files, 10 steps. "A B/" comes before "A/" because a
  // space sorts before a slash.
  const std::string want =
      "root: R\n"
      "folders: 8\n"
      "folder: /Elsewhere/\n"
      "folder: /Factory Presets/\n"
      "folder: /Factory Presets/Keys/\n"
      "folder: /User Presets/\n"
      "folder: /User Presets/A B/\n"
      "folder: /User Presets/A/\n"
      "folder: /User Presets/bass/\n"
      "folder: /User Presets/Drums/\n"
      "files: 12\n"
      "file: /Elsewhere/Other\n"
      "file: /Factory Presets/Keys/Rhodes\n"
      "file: /Factory Presets/Warm\n"
      "file: /Loose\n"
      "file: /User Presets/\n"
      "file: /User Presets/A B/x\n"
      "file: /User Presets/A/y\n"
      "file: /User Presets/bass/Sub\n"
      "file: /User Presets/Drums/Kick\n"
      "file: /User Presets/Lead\n"
      "file: /User Presets/noext\n"
      "file: /User Presets/readme\n"
      "steps: 10\n"
      "step: /User Presets/\n"
      "step: /User Presets/Lead\n"
      "step: /User Presets/noext\n"
      "step: /User Presets/readme\n"
      "step: /User Presets/A B/x\n"
      "step: /User Presets/A/y\n"
      "step: /User Presets/bass/Sub\n"
      "step: /User Presets/Drums/Kick\n"
      "step: /Factory Presets/Warm\n"
      "step: /Factory Presets/Keys/Rhodes\n"
      "menu:\n"
      "  header: --  User  Presets  --\n"
      "  preset:  = /User Presets/\n"
      "  preset: Lead = /User Presets/Lead\n"
      "  preset: noext = /User Presets/noext\n"
      "  preset: readme = /User Presets/readme\n"
      "  folder: A B\n"
      "    preset: x = /User Presets/A B/x\n"
      "  folder: A\n"
      "    preset: y = /User Presets/A/y\n"
      "  folder: bass\n"
      "    preset: Sub = /User Presets/bass/Sub\n"
      "  folder: Drums\n"
      "    preset: Kick = /User Presets/Drums/Kick\n"
      "  header: --  Factory  Presets  --\n"
      "  preset: Warm = /Factory Presets/Warm\n"
      "  folder: Keys\n"
      "    preset: Rhodes = /Factory Presets/Keys/Rhodes\n";
  EXPECT_EQ(Listing(t.Root()), want);

  // File systems that report no entry types give the same lists.
  ForceUnknownEntryTypesForTest(true);
  EXPECT_EQ(Listing(t.Root()), want);
  // The switch outlives this test, so it is set back for the tests that follow.
  ForceUnknownEntryTypesForTest(false);
}

TEST(PresetWalk, EmptyMissingAndPartialRoots) {
  PresetTree t;
  const std::string headers =
      "menu:\n  header: --  User  Presets  --\n  header: --  Factory  Presets  --\n";
  // Both bank headers are in the menu even when there is nothing to put under them.
  const std::string empty = "root: R\nfolders: 0\nfiles: 0\nsteps: 0\n" + headers;
  EXPECT_EQ(Listing(t.Root()), empty);
  EXPECT_TRUE(WalkPresetFolders(t.Root().string()).unopened.empty());

  // A user bank without a factory bank is no failure.
  t.File("User Presets/Only.txt");
  EXPECT_TRUE(WalkPresetFolders(t.Root().string()).unopened.empty());

  // Unlike an absent bank, a root that cannot be opened is reported by its path, while the lists
  // come out as for an empty root.
  const std::string missing = (t.Root() / "Nowhere").string();
  PresetWalkResult walk = WalkPresetFolders(missing);
  EXPECT_EQ(walk.unopened, std::vector<std::string>{missing});
  EXPECT_EQ(Listing(missing), empty);
  EXPECT_EQ(WalkPresetFolders("").unopened.size(), 1u);
}

TEST(PresetWalk, ASavesTemporaryFilesAreNoPresets) {
  PresetTree t;
  t.File("User Presets/.vellumtide-preset-4242-7.tmp");
  t.File("User Presets/.vellumtide-preset-x.tmp");
  // The test host's temporary name for a file it writes there.
  t.File("User Presets/.Deep.txt.4242-3.tmp");
  t.File("User Presets/Real.txt");
  const PresetWalkResult walk = WalkPresetFolders(t.Root().string());
  std::vector<std::string> keys;
  for (const PresetEntry& e : walk.files) keys.push_back(e.key);
  // A temporary name is skipped only if two numbers joined by a dash stand before ".tmp". The one
  // with "x" there does not fit and is listed like any other file, without its extension.
  EXPECT_EQ(keys, (std::vector<std::string>{"/User Presets/.vellumtide-preset-x", "/User Presets/Real"}));

  // A failed save removes its own temporary file, never another's.
  PresetFileContents c;
  FailPresetWritesAfterLinesForTest(2);
  EXPECT_FALSE(WritePresetFileAt(t.Path("User Presets/New.txt").string(), c));
  // The failure setting also lasts beyond the call; -1 turns it off.
  FailPresetWritesAfterLinesForTest(-1);
  EXPECT_TRUE(fs::exists(t.Path("User Presets/.vellumtide-preset-4242-7.tmp")));
  // The four files made above are all that is left: neither New.txt nor a temporary file of the
  // failed save.
  EXPECT_EQ(std::distance(fs::directory_iterator(t.Path("User Presets")), fs::directory_iterator()), 4);
}

// Making a path of `levels` folders named `name` below dir, by descriptors
// (the whole path may be longer than the system takes); the deepest folder's
// descriptor.
int MakeChain(const fs::path& dir, const std::string& name, int levels) {
  // Only one descriptor is open at a time, as each parent is closed once its child is open. If a
  // step fails, fd becomes -1, which ends the loop and is returned; otherwise the caller has to
  // close the result.
  int fd = open(dir.c_str(), O_RDONLY | O_DIRECTORY);
  for (int i = 0; i < levels && fd >= 0; ++i) {
    // The result is not looked at: if the folder could not be made and is not there already, the
    // openat below fails.
    mkdirat(fd, name.c_str(), 0755);
    const int next = openat(fd, name.c_str(), O_RDONLY | O_DIRECTORY);
    close(fd);
    fd = next;
  }
  return fd;
}

TEST(PresetWalk, DeepFoldersAndOverlongPathsAreSkippedWithOneLine) {
  PresetTree t;
  t.Folder("User Presets");
  // Folders at 64 levels below the root are walked, the one below is not.
  const int deep = MakeChain(t.Path("User Presets"), "d", kMaxPresetFolderDepth + 3);
  ASSERT_GE(deep, 0);
  close(deep);
  std::string at64 = t.Path("User Presets").string();
  // "User Presets" is level 1 itself, so the loop starts at 1 and adds 63 folders to reach level
  // 64.
  for (int i = 1; i < kMaxPresetFolderDepth; ++i) at64 += "/d";
  WriteBytes(at64 + "/In.txt", "");
  WriteBytes(at64 + "/d/Out.txt", "");

  PresetWalkResult walk = WalkPresetFolders(t.Root().string());
  // The chain goes on below the skipped folder, yet there is one line only, because the walk does
  // not enter what it skips.
  EXPECT_EQ(walk.skipped,
            std::vector<std::string>{"preset folder skipped, deeper than 64 levels below the presets root: " + at64 + "/d"});
  EXPECT_TRUE(walk.unopened.empty());
  ASSERT_EQ(walk.files.size(), 1u);
  EXPECT_EQ(walk.files[0].name, "In");
  // "User Presets" and the 63 folders below it make 64.
  EXPECT_EQ(walk.folders.size(), size_t(kMaxPresetFolderDepth));

  // A file whose full path is longer than the system takes, in a folder
  // whose path is not.
  fs::remove_all(t.Path("User Presets/d"));
  // 19 folders of 200 bytes and a slash each add 3819 bytes, which with "/User Presets" makes 3832
  // plus the root's length. The file's slash and 250-byte name bring that to 4083 plus the root,
  // so a root of 13 to 263 bytes puts the file over the limit of 4095 and keeps its folder within
  // it. At 20 levels the depth limit plays no part.
  const int fd = MakeChain(t.Path("User Presets"), std::string(200, 'n'), 19);
  ASSERT_GE(fd, 0);
  const std::string far = std::string(246, 'f') + ".txt";
  // Made relative to the folder's descriptor, because the full path is too long for a plain open.
  const int file = openat(fd, far.c_str(), O_WRONLY | O_CREAT, 0644);
  ASSERT_GE(file, 0);
  close(file);
  walk = WalkPresetFolders(t.Root().string());
  ASSERT_EQ(walk.skipped.size(), 1u);
  const std::string& line = walk.skipped[0];
  EXPECT_EQ(line.rfind("preset file skipped, its path is longer than the system's limit of 4095 bytes: ", 0), 0u) << line;
  EXPECT_TRUE(line.ends_with("/" + far)) << line;
  EXPECT_TRUE(walk.unopened.empty());
  EXPECT_TRUE(walk.files.empty());
  // Removed through the descriptor for the same reason, so this has to come before the close.
  unlinkat(fd, far.c_str(), 0);
  close(fd);
}

TEST(PresetWalk, SortOrder) {
  struct Case {
    const char* a;
    const char* b;
  };
  // a sorts before b.
  const Case cases[] = {
      {"/User Presets/bass/", "/User Presets/Drums/"},
      {"/User Presets/A B/", "/User Presets/A/"},
      {"/User Presets/", "/User Presets/a"},
      {"/User Presets/A", "/User Presets/a"},  // equal but for case: by bytes
      {"/User Presets/Z", "/User Presets/\xc3\xa4"},
  };
  for (const Case& c : cases) {
    // The first field is the same in both entries, so the key alone decides. Each pair is checked
    // both ways round, since a comparison that said true for both would be no order.
    EXPECT_TRUE(ComparePresetEntries({"", c.a}, {"", c.b})) << c.a << " | " << c.b;
    EXPECT_FALSE(ComparePresetEntries({"", c.b}, {"", c.a})) << c.a << " | " << c.b;
  }
  // Equal keys must compare false, as sorting requires of a strict order.
  EXPECT_FALSE(ComparePresetEntries({"", "/x"}, {"", "/x"}));
}

}  // namespace
}  // namespace presettest
