// The host's preset commands against the built component, on preset trees
// made per test.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>

#include "host_run.h"

namespace hosttest {
namespace {

namespace fs = std::filesystem;

// Missing parent folders are made first, because an ofstream creates only the file. The stream is
// a temporary that closes at the end of its statement, so the bytes are on disk before a host run
// reads them.
void Put(const fs::path& path, const std::string& bytes) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << bytes;
}

// Version 14 is one the host leaves alone on loading, so a file made here keeps its bytes.
// `params` holds lines such as "Level1 -6\n"; an empty string gives a preset that sets nothing.
std::string Preset(const std::string& params) {
  return "Vellumtide V. 1.2.0r14 PresetFile!\nPresetVersion: 14\n\nADDPARAMS:\n\nEParams:\n" + params;
}

// Every file below a folder with its bytes.
std::map<std::string, std::string> Snapshot(const fs::path& dir) {
  // Keyed by path, so comparing two snapshots shows added, removed and altered files alike.
  // Folders get the mark "<dir>", which lets a new empty folder show as well. Permissions and
  // times are not compared.
  std::map<std::string, std::string> files;
  // The iterator throws when `dir` does not exist, so a test has to make the tree before it takes
  // a snapshot.
  for (const auto& e : fs::recursive_directory_iterator(dir))
    files[e.path().string()] = e.is_regular_file() ? ReadFile(e.path().string()) : "<dir>";
  return files;
}

// The "INDEX: NAME = TEXT (value V, default D)" lines of a listing, with V
// to 6 significant digits.
std::map<int, std::string> Changed(const std::string& out) {
  // The line "80: NAME = TEXT (value -6, default 0)" becomes entry 80 with the text "NAME = TEXT
  // -6". The default is dropped.
  std::map<int, std::string> lines;
  std::istringstream in(out);
  std::string line;
  while (std::getline(in, line)) {
    // Both marks are required: a line such as "root: /path" has the colon but no value, and the
    // number conversions below would throw on it.
    const size_t colon = line.find(": "), value = line.find("(value ");
    if (colon == std::string::npos || value == std::string::npos) continue;
    // Seven is the length of "(value "; stod then reads up to the comma.
    const double v = std::stod(line.substr(value + 7));
    char six[32];
    // Rounding to six digits makes 33.3333333 and 33.33333 both "33.3333", so two listings agree
    // when their values differ only in later digits.
    std::snprintf(six, sizeof six, "%.6g", v);
    lines[std::stoi(line.substr(0, colon))] = line.substr(colon + 2, value - colon - 2) + six;
  }
  return lines;
}

// The tests steer the host through the VELLUMTIDE_SUPPORT_DIR environment variable and build their
// files below root_, the presets folder that belongs to it. Both are set together by UseSupport,
// so a test that wants another support folder calls it before it puts files or runs the host.
class PresetHostTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(HostPath().empty()) << "VELLUMTIDE_HOST is not set";
    // The old value is copied before UseSupport calls setenv, which may invalidate the pointer
    // getenv returned.
    if (const char* old = std::getenv("VELLUMTIDE_SUPPORT_DIR")) old_ = old;
    UseSupport(tmp_.Path("support"));
  }
  void TearDown() override { setenv("VELLUMTIDE_SUPPORT_DIR", old_.c_str(), 1); }

  // Only the names are set here and no folder is made, which lets tests point the host at a folder
  // that does not exist. The last argument of setenv makes a second call replace the value of the
  // first.
  void UseSupport(const std::string& dir) {
    support_ = dir;
    root_ = fs::path(dir) / "brackenfold" / "Vellumtide" / "Presets";
    setenv("VELLUMTIDE_SUPPORT_DIR", dir.c_str(), 1);
  }
  // The component option goes in front of the command words. The exit code is not checked, so
  // tests of refused commands use this directly.
  RunResult Run(std::vector<std::string> args) {
    args.insert(args.begin(), {"--component", ComponentPath()});
    return RunHost(args);
  }
  // For commands that must succeed. A bad exit code is recorded with the host's error text, but
  // the test goes on and the result is still returned.
  RunResult Ok(std::vector<std::string> args) {
    RunResult r = Run(std::move(args));
    EXPECT_EQ(r.exitCode, 0) << r.err;
    return r;
  }

  TempDir tmp_;
  std::string old_, support_;
  fs::path root_;
};

// The tree tells several orders apart. "bass" comes before "Drums", so sorting ignores case. The
// steps follow the menu instead of the file list: user presets before factory ones, and a folder's
// own presets before its subfolders. Loose lies in neither bank, so it counts among the five files
// but is missing from the four steps and the menu.
TEST_F(PresetHostTest, ListOfATree) {
  Put(root_ / "User Presets/Drums/Kick.txt", Preset(""));
  Put(root_ / "User Presets/bass/Sub.txt", Preset(""));
  Put(root_ / "User Presets/Lead.txt", Preset(""));
  Put(root_ / "Factory Presets/Warm.txt", Preset(""));
  Put(root_ / "Loose.txt", Preset(""));
  const RunResult r = Ok({"preset", "list"});
  EXPECT_EQ(r.out,
            "root: " + root_.string() + "\n"
            "folders: 4\n"
            "folder: /Factory Presets/\n"
            "folder: /User Presets/\n"
            "folder: /User Presets/bass/\n"
            "folder: /User Presets/Drums/\n"
            "files: 5\n"
            "file: /Factory Presets/Warm\n"
            "file: /Loose\n"
            "file: /User Presets/bass/Sub\n"
            "file: /User Presets/Drums/Kick\n"
            "file: /User Presets/Lead\n"
            "steps: 4\n"
            "step: /User Presets/Lead\n"
            "step: /User Presets/bass/Sub\n"
            "step: /User Presets/Drums/Kick\n"
            "step: /Factory Presets/Warm\n"
            "menu:\n"
            "  header: --  User  Presets  --\n"
            "  preset: Lead = /User Presets/Lead\n"
            "  folder: bass\n"
            "    preset: Sub = /User Presets/bass/Sub\n"
            "  folder: Drums\n"
            "    preset: Kick = /User Presets/Drums/Kick\n"
            "  header: --  Factory  Presets  --\n"
            "  preset: Warm = /Factory Presets/Warm\n"
            "name label: VELLUMTIDE\n"
            "bank label: WELCOME TO\n");
  EXPECT_TRUE(r.err.empty()) << r.err;
}

TEST_F(PresetHostTest, ASavedPresetLoadsAsTheSameStateWould) {
  fs::create_directories(root_ / "User Presets" / "Bass");
  // Two of the values have more than six significant digits, so the comparison at the end goes
  // through Changed and not through the raw text.
  const std::vector<std::string> sets = {"--set", "44=-20.5", "--set", "308=2", "--set", "68=33.3333333",
                                         "--set", "1038=5",   "--set", "996=1234.5678"};
  std::vector<std::string> save = {"preset", "save", (root_ / "User Presets/Bass/Mine.txt").string()};
  save.insert(save.end(), sets.begin(), sets.end());
  auto kv = KeyValues(Ok(save).out);
  EXPECT_EQ(kv["root"], root_.string());
  EXPECT_EQ(kv["name label"], "Mine");
  EXPECT_EQ(kv["bank label"], "U:Bass");

  // The key is given here with its .txt ending, while the listing shows keys without it; both this
  // form and the bare name must find the file.
  const RunResult load = Ok({"preset", "load", "/User Presets/Bass/Mine.txt"});
  kv = KeyValues(load.out);
  EXPECT_EQ(kv["root"], root_.string());
  EXPECT_EQ(kv["name label"], "Mine");
  EXPECT_EQ(kv["bank label"], "U:Bass");
  EXPECT_EQ(kv["version"], "14");
  EXPECT_EQ(kv["rewritten"], "no, only files of version 13 or older are rewritten");
  // By name, too.
  EXPECT_EQ(Changed(Ok({"preset", "load", "Mine"}).out), Changed(load.out));

  std::vector<std::string> stateSave = {"state", "save", tmp_.Path("state.txt")};
  stateSave.insert(stateSave.end(), sets.begin(), sets.end());
  Ok(stateSave);
  const std::map<int, std::string> state = Changed(Ok({"state", "load", tmp_.Path("state.txt")}).out);
  // Without this count, two empty maps would pass as equal below. Five settings went in, and each
  // must show up as changed.
  EXPECT_EQ(state.size(), 5u);
  EXPECT_EQ(Changed(load.out), state);
}

// The two loads give different answers because the first one changes the file on disk: it reads
// version 3 and writes the file anew, and the second then finds version 14 and leaves it alone.
TEST_F(PresetHostTest, OlderFilesAreRewrittenWhenLoaded) {
  Put(root_ / "User Presets/Old.txt",
      "Vellumtide V. 1.2.0r14 PresetFile!\nPresetVersion: 3\n\nEParams:\nLevel1 50\n");
  auto kv = KeyValues(Ok({"preset", "load", "Old"}).out);
  EXPECT_EQ(kv["version"], "3");
  EXPECT_EQ(kv["rewritten"], "yes");
  EXPECT_EQ(kv["changed"], "1");
  kv = KeyValues(Ok({"preset", "load", "Old"}).out);
  EXPECT_EQ(kv["version"], "14");
  EXPECT_EQ(kv["rewritten"], "no, only files of version 13 or older are rewritten");
}

// An interrupted save or rewrite leaves no temporary file in the bank: the
// plug-in tells the host of the file it writes, and the host's handler
// removes it before the signal ends the process.
TEST_F(PresetHostTest, AnInterruptedSaveOrRewriteLeavesNoTemporaryFile) {
  // Version 3 makes the load below start a rewrite, which is the write its signal interrupts.
  Put(root_ / "User Presets/Old.txt", "Vellumtide V. 1.2.0r14 PresetFile!\nPresetVersion: 3\n\nEParams:\nLevel1 50\n");
  const auto before = Snapshot(root_);
  // Kept as a named object so that it lasts through all three runs. A started program inherits
  // ignored signals, so the state of the test process can affect how the host ends.
  const DefaultEndingSignals signals;
  const RunResult save = RunHost({"--component", ComponentPath(), "preset", "save", (root_ / "User Presets/New.txt").string()},
                                 {"VELLUMTIDE_HOST_RAISE=write:TERM"});
  // An end by signal shows as 128 plus the signal's number: 128 + 15 for TERM here, 128 + 2 = 130
  // for INT and 128 + 1 = 129 for HUP below.
  EXPECT_EQ(save.exitCode, 143) << save.err;
  const RunResult load = RunHost({"--component", ComponentPath(), "preset", "load", "Old"}, {"VELLUMTIDE_HOST_RAISE=write:INT"});
  EXPECT_EQ(load.exitCode, 130) << load.err;
  // A hang-up between the plug-in's creation of its file and the note.
  const RunResult created = RunHost({"--component", ComponentPath(), "preset", "save", (root_ / "User Presets/New.txt").string()},
                                    {"VELLUMTIDE_HOST_RAISE=create:HUP"});
  EXPECT_EQ(created.exitCode, 129) << created.err;
  // One comparison covers the three runs: no New.txt, no leftover under another name, and Old.txt
  // still with its version 3 bytes.
  EXPECT_EQ(Snapshot(root_), before);
}

// A bare name from the editor's save panel is a file in the current folder,
// and both folder tests see it there: in the factory bank it is refused, in
// the user bank it is a user preset.
TEST_F(PresetHostTest, ABareNameFromTheSavePanelIsTakenInTheCurrentFolder) {
  fs::create_directories(root_ / "Factory Presets");
  fs::create_directories(root_ / "User Presets");
  const std::string script = tmp_.Path("save.txt");
  std::ofstream(script) << "file Rel.txt\nclick 1049 35\ntick 4\n";
  for (const char* folder : {"Factory Presets", "User Presets"}) {
    // The -C entry sets the folder the host runs in, which is what the bare name Rel.txt is
    // resolved against.
    const RunResult r = RunHost({"--component", ComponentPath(), "editor", "--script", script, "--out", tmp_.Path("f.png")},
                                {"-C", (root_ / folder).string()});
    // The editor exits with 0 in both folders, even where the save is refused, so only the file
    // checks after the loop tell the two cases apart.
    EXPECT_EQ(r.exitCode, 0) << r.err;
    // Shows that the click did open the save panel; otherwise the missing factory file would prove
    // nothing.
    EXPECT_NE(r.out.find("panel: save"), std::string::npos) << r.out;
  }
  EXPECT_FALSE(fs::exists(root_ / "Factory Presets/Rel.txt"));
  EXPECT_TRUE(fs::exists(root_ / "User Presets/Rel.txt"));
}

// A file the user may not write is not replaced by a sound file, a preset
// save or the rewrite of an older preset, although the folder would let a
// new file be renamed over it: each says why, as a shell's write would.
TEST_F(PresetHostTest, AFileTheUserCannotWriteIsNotReplaced) {
  std::string cannot;
  // Root may write a file whatever its permission bits say, so the refusals can be seen only as an
  // ordinary user. When none can be had, `cannot` holds the reason for the skip.
  const std::optional<OtherUser> user = AsAnotherUser(tmp_.Path("another"), &cannot);
  if (!user) GTEST_SKIP() << cannot;
  const fs::path bank = root_ / "User Presets";
  // Version 13 is the newest that is still rewritten, so loading this file does attempt a write.
  Put(bank / "Old.txt", "Vellumtide V. 1.2.0r14 PresetFile!\nPresetVersion: 13\n\nEParams:\nLevel1 -6\n");
  Put(bank / "Mine.txt", Preset("Level1 -3\n"));
  Put(bank / "out.wav", "a sound\n");
  for (const char* name : {"Old.txt", "Mine.txt", "out.wav"})
    fs::permissions(bank / name, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
  // Anyone may write the bank and reach it.
  fs::permissions(bank, fs::perms::all);
  // Another user needs execute permission on each folder along the path, so the walk gives 0755 to
  // Presets and the folders above it. It stops at the folder that holds the temporary one, which
  // must keep its own permissions.
  for (fs::path up = bank.parent_path(); up != fs::path(tmp_.Path("")).parent_path().parent_path(); up = up.parent_path())
    fs::permissions(up, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                            fs::perms::others_read | fs::perms::others_exec);
  const auto before = Snapshot(root_);
  auto run = [&](std::vector<std::string> args) { return user->Run(std::move(args)); };
  const std::string why = "the file is not writable: Permission denied";
  RunResult r = run({"render", "--signal", "impulse", "--seconds", "0.05", "--out", (bank / "out.wav").string()});
  EXPECT_EQ(r.err, "vellumtide-host: error: cannot write '" + (bank / "out.wav").string() + "': " + why + "\n");
  r = run({"preset", "save", (bank / "Mine.txt").string()});
  EXPECT_EQ(r.err, "vellumtide-host: error: the preset was not saved: 5 Could not write Preset file! Please re-install "
                   "VELLUMTIDE! (" + why + ")\n");
  // A rewrite that fails does not fail the load: the exit code is 0 and the reason appears only in
  // the "rewritten" line.
  r = run({"preset", "load", "Old"});
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(KeyValues(r.out)["rewritten"], "no, the file could not be rewritten: " + why);
  EXPECT_EQ(Snapshot(root_), before);
}

// A folder the user may write but not list (0300) is written as a shell
// would: a sound file and a preset go there.
TEST_F(PresetHostTest, AFolderTheUserMayWriteButNotListIsWritten) {
  std::string cannot;
  const std::optional<OtherUser> user = AsAnotherUser(tmp_.Path("another"), &cannot);
  if (!user) GTEST_SKIP() << cannot;
  const fs::path drop = tmp_.Path("drop");
  fs::create_directory(drop);
  // Only root can give a folder away, so only then does it go to user 65534, who must also be let
  // through the temporary folder above it. Otherwise the folder keeps its owner, and the owner
  // bits set below apply to that user.
  if (geteuid() == 0) {
    ASSERT_EQ(chown(drop.c_str(), 65534, 65534), 0);
    fs::permissions(tmp_.Path(""), fs::perms::owner_all | fs::perms::others_exec);
  }
  // Write and execute without read: files can be created and opened by name, but the folder's
  // entries cannot be listed.
  fs::permissions(drop, fs::perms::owner_write | fs::perms::owner_exec);
  auto run = [&](std::vector<std::string> args) { return user->Run(std::move(args)); };
  RunResult r = run({"render", "--signal", "impulse", "--seconds", "0.05", "--out", (drop / "out.wav").string()});
  EXPECT_EQ(r.exitCode, 0) << r.err;
  r = run({"preset", "save", (drop / "Mine.txt").string()});
  EXPECT_EQ(r.exitCode, 0) << r.err;
  // The exists checks need no read permission, but listing the folder again does, as a recursive
  // removal must.
  fs::permissions(drop, fs::perms::owner_all);
  EXPECT_TRUE(fs::exists(drop / "out.wav"));
  EXPECT_TRUE(fs::exists(drop / "Mine.txt"));
}

// The factory bank's test ignores case below the canonical presets root
// too: a factory folder spelled otherwise on disk is refused when the
// Application Support folder is a link (a bare name saved in the factory
// folder) or a relative path.
TEST_F(PresetHostTest, AFactoryFolderCasedOtherwiseIsRefusedBelowALinkOrARelativeRoot) {
  const fs::path real = tmp_.Path("real");
  // The capitals differ from the "Factory Presets" spelling, so only a comparison that ignores
  // case recognises this folder as the factory bank.
  const fs::path factory = real / "brackenfold/Vellumtide/Presets/FACTORY PRESETS";
  fs::create_directories(factory);
  fs::create_directories(real / "brackenfold/Vellumtide/Presets/User Presets");
  fs::create_directory_symlink(real, tmp_.Path("link"));
  // `folder` is where the host runs, `support` the support folder it is told of, and `path` the
  // file to save. The first case reaches the bank through the link with a bare name, the second
  // has both support folder and path relative to the parent of "real".
  const struct {
    std::string folder, support, path;
  } cases[] = {{factory.string(), tmp_.Path("link"), "x.txt"},
               {real.parent_path().string(), "real", "real/brackenfold/Vellumtide/Presets/FACTORY PRESETS/y.txt"}};
  for (const auto& c : cases) {
    const RunResult r = RunHost({"--component", ComponentPath(), "preset", "save", c.path},
                                {"-C", c.folder, "VELLUMTIDE_SUPPORT_DIR=" + c.support});
    EXPECT_EQ(r.err, "vellumtide-host: error: the preset was not saved: 6 Can't write into Fatory Preset Folder! "
                     "Please save to User Preset Folder!\n")
        << c.support;
  }
  // An empty folder rules out a leftover temporary file as well as the preset itself.
  EXPECT_TRUE(fs::is_empty(factory));
}

// A preset too large to be one, and a support folder that cannot be made,
// each say what was refused.
TEST_F(PresetHostTest, ATooLargePresetAndAMissingSupportFolderSayWhy) {
  // The padding alone is 1048576 bytes, exactly the limit, so the header text in front takes the
  // file over it.
  Put(root_ / "User Presets/Big.txt", Preset("") + std::string(size_t(1) << 20, ' '));
  const RunResult big = Run({"preset", "load", "Big"});
  EXPECT_EQ(big.err, "vellumtide-host: error: WRONG FILE: the file of '/User Presets/Big' is no preset file: it is "
                     "larger than 1 MiB (1048576 bytes), the most a preset file may have\n");
  // Its parent is missing: the lookup makes only the folder itself.
  const std::string missing = tmp_.Path("no/such");
  UseSupport(missing);
  // A support folder that is not there is no failure for a listing: the exit code stays 0 and the
  // complaint goes to the error output.
  const RunResult list = Ok({"preset", "list"});
  EXPECT_EQ(list.err, "could not open directory: " + missing + "/brackenfold/Vellumtide/Presets (the Application "
                      "Support folder " + missing + " was not found)\n");
}

// The presets root the preset commands print stays one line, in ASCII.
TEST_F(PresetHostTest, TheRootLineIsEscaped) {
  UseSupport(tmp_.Path("sup\nport\xc3\xa9"));
  Put(root_ / "User Presets/A.txt", Preset(""));
  // Each byte outside printable ASCII is shown as \x and two hex digits: the newline as \x0a, and
  // the two UTF-8 bytes of the accented letter as \xc3 and \xa9.
  const std::string shown = "root: " + tmp_.Path("sup\\x0aport\\xc3\\xa9") + "/brackenfold/Vellumtide/Presets\n";
  // rfind with position 0 tries only the start of the text, so this asks whether the output begins
  // with the root line.
  EXPECT_EQ(Ok({"preset", "load", "A"}).out.rfind(shown, 0), 0u);
  EXPECT_EQ(Ok({"preset", "save", (root_ / "User Presets/B.txt").string()}).out.rfind(shown, 0), 0u);
}

TEST_F(PresetHostTest, OlderFilesThatDoNotParseToTheirEndAreNotRewritten) {
  // The second entry of the tap row is the letter O, not a digit, and stops the parse. Version 13
  // would otherwise have the file rewritten, and what follows the bad entry could be lost.
  const std::string bytes =
      "Vellumtide V. 1.2.0r14 PresetFile!\nPresetVersion: 13\n\nDelayTaps\n1 O 3 4 5 6 7 8 \nEParams:\nLevel1 -6\n";
  Put(root_ / "User Presets/Old.txt", bytes);
  const auto kv = KeyValues(Ok({"preset", "load", "Old"}).out);
  EXPECT_EQ(kv.at("rewritten"), "no, the file was left as it was because it did not parse to its end");
  EXPECT_EQ(ReadFile((root_ / "User Presets/Old.txt").string()), bytes);
}

TEST_F(PresetHostTest, BadInputGivesOneLineErrorAndChangesNothing) {
  Put(root_ / "User Presets/A/Same.txt", Preset("Level1 -6\n"));
  Put(root_ / "User Presets/B/Same.txt", Preset("Level1 -7\n"));
  Put(root_ / "User Presets/Junk.txt", "not a preset\n");
  Put(root_ / "User Presets/readme.pdf", "%PDF");
  const auto before = Snapshot(root_);
  // The set-up makes the bare names fail in different ways: two folders hold a Same, Junk has no
  // preset header, and readme exists only as a .pdf. Rows that name an output file point it at
  // x.txt or x.wav in the temporary folder, where the loop looks for it.
  const std::vector<std::vector<std::string>> cases = {
      {"preset"},
      {"preset", "bogus"},
      {"preset", "list", "extra"},
      {"preset", "load"},
      {"preset", "load", "/User Presets/Nothing"},
      {"preset", "load", "Nothing"},
      {"preset", "load", "Same"},                     // ambiguous
      {"preset", "load", "Junk"},                     // WRONG FILE
      {"preset", "load", "readme"},                   // NO FILE: readme.txt
      {"preset", "load", "Junk", "--set", "44=1"},
      {"preset", "save", (root_ / "Factory Presets/x.txt").string()},   // message 6
      {"preset", "save", (root_ / "User Presets/No/Such/x.txt").string()},  // message 5
      {"preset", "save", tmp_.Path("x.txt"), "--set", "5000=1"},
      {"preset", "save", tmp_.Path("x.txt"), "--state", tmp_.Path("missing.txt")},
      {"render", "--preset", "Same", "--out", tmp_.Path("x.wav")},
      {"render", "--preset", "Junk", "--out", tmp_.Path("x.wav")},
  };
  for (const auto& args : cases) {
    std::string shown;
    for (const auto& a : args) shown += a + " ";
    const RunResult r = Run(args);
    EXPECT_NE(r.exitCode, 0) << shown;
    EXPECT_EQ(CountLines(r.err), 1) << shown << "\n" << r.err;
    // Looked for after each run, so that a stray file is blamed on the command that made it.
    EXPECT_FALSE(fs::exists(tmp_.Path("x.txt"))) << shown;
    EXPECT_FALSE(fs::exists(tmp_.Path("x.wav"))) << shown;
  }
  // The factory folder was not there when the first snapshot was taken, so a refused save that
  // merely created it would show here.
  EXPECT_EQ(Snapshot(root_), before);
}

TEST_F(PresetHostTest, LabelsAreEscapedAndFailedSavesSayWhy) {
  // The control byte is written in octal because a hex escape would take the D of "Dir" as another
  // digit; an octal one ends after three.
  Put(root_ / "User Presets/Sub\001Dir/Tab\tName.txt", Preset("Level1 -6\n"));
  auto kv = KeyValues(Ok({"preset", "load", "/User Presets/Sub\001Dir/Tab\tName"}).out);
  EXPECT_EQ(kv["key"], "/User Presets/Sub\\x01Dir/Tab\\x09Name");
  EXPECT_EQ(kv["name label"], "Tab\\x09Name");
  EXPECT_EQ(kv["bank label"], "U:Sub\\x01Dir");
  kv = KeyValues(Ok({"preset", "save", (root_ / "User Presets/Sub\001Dir/New\nLine.txt").string()}).out);
  EXPECT_EQ(kv["name label"], "New\\x0aLine");

  const RunResult r = Run({"preset", "save", (root_ / "User Presets/No/Such/x.txt").string()});
  EXPECT_NE(r.exitCode, 0);
  EXPECT_NE(r.err.find("Could not write Preset file! Please re-install VELLUMTIDE! (No such file or directory)"),
            std::string::npos)
      << r.err;
}

// Renders with equal settings must give identical files, so the preset is checked against the same
// values given by index: Level1 is 80 and Feedback1 is 68. The last pair relies on -3 being the
// default of 80: setting it after the preset undoes Level1 and leaves only the feedback.
TEST_F(PresetHostTest, RenderLoadsThePresetBetweenStateAndSettings) {
  Put(root_ / "User Presets/Quiet.txt", Preset("Level1 -24\nFeedback1 80\n"));
  auto render = [this](std::vector<std::string> extra, const std::string& name) {
    // The impulse comes after the start-up fade-in.
    std::vector<std::string> args = {"render", "--signal", "impulse:0.25", "--seconds", "1", "--out", tmp_.Path(name)};
    // The extra options keep their given order, which matters when a --set follows --preset.
    args.insert(args.end(), extra.begin(), extra.end());
    Ok(args);
    return ReadFile(tmp_.Path(name));
  };
  const std::string preset = render({"--preset", "Quiet"}, "a.wav");
  // Compared with == inside EXPECT_TRUE so that a failure does not print two whole sound files.
  EXPECT_TRUE(preset == render({"--set", "80=-24", "--set", "68=80"}, "b.wav"));
  // Guards the check above: if the preset had no effect on the sound, equal files would mean
  // nothing.
  EXPECT_FALSE(preset == render({}, "c.wav"));
  // A --set after the preset wins over it.
  EXPECT_TRUE(render({"--preset", "Quiet", "--set", "80=-3"}, "d.wav") == render({"--set", "68=80"}, "e.wav"));
}

TEST_F(PresetHostTest, AFailedFolderLookupIsAMissingRoot) {
  // The platform cannot hold a path this long: the lookup fails.
  UseSupport(tmp_.Path(std::string(1100, 'a')));
  const RunResult list = Ok({"preset", "list"});
  auto kv = KeyValues(list.out);
  EXPECT_EQ(list.out.rfind("root: \nfolders: 0\nfiles: 0\nsteps: 0\n", 0), 0u);
  EXPECT_NE(list.out.find("\nmessage: 4 Could not find the Presets folder!"), std::string::npos);
  // The folder is named as it would have been.
  EXPECT_NE(list.err.find("could not open directory: <Application Support>/brackenfold/Vellumtide/Presets (the "
                          "Application Support folder was not found)\n"),
            std::string::npos)
      << list.err;
  // Saving to a full path does not need the presets root. Message 3 is a notice here, not an
  // error: the exit code is 0 and the file is written.
  kv = KeyValues(Ok({"preset", "save", tmp_.Path("mine.txt")}).out);
  EXPECT_EQ(kv["message"], "3 Preset was not saved to USER PRESET Folder! Preset won't be visible in the Preset Menu.");
  EXPECT_TRUE(fs::exists(tmp_.Path("mine.txt")));
}

}  // namespace
}  // namespace hosttest
