// Preset files: the writer against a committed golden file (in any
// locale), the reader's sections, and writes that fail half-way.
#include <clocale>
#include <locale>

#include "plugin/presets/preset_file.h"
#include "preset_fixture.h"

namespace presettest {
namespace {

// A decimal comma and digit grouping, as many locales have them.
struct CommaPunct : std::numpunct<char> {
  char do_decimal_point() const override { return ','; }
  char do_thousands_sep() const override { return '.'; }
  std::string do_grouping() const override { return "\3"; }
};

// Switches the C library to a locale with a decimal comma for its lifetime:
// an installed one, else one built into a temporary folder when the system
// has the locale sources. Ok() is false when neither works.
class CommaCLocale {
 public:
  explicit CommaCLocale(const fs::path& scratch) {
    mOld = std::setlocale(LC_ALL, nullptr);
    for (const char* name : {"de_DE.UTF-8", "de_DE.utf8", "fr_FR.UTF-8", "de_DE"})
      if (std::setlocale(LC_ALL, name)) {
        Check();
        return;
      }
    const fs::path dir = scratch / "locales";
    fs::create_directories(dir);
    const std::string cmd = "localedef -i de_DE -f UTF-8 '" + (dir / "de_DE.UTF-8").string() + "' >/dev/null 2>&1";
    if (std::system(cmd.c_str()) == -1) return;
    setenv("LOCPATH", dir.c_str(), 1);
    if (std::setlocale(LC_ALL, "de_DE.UTF-8")) Check();
  }
  ~CommaCLocale() {
    std::setlocale(LC_ALL, mOld.c_str());
    unsetenv("LOCPATH");
  }
  bool Ok() const { return mOk; }

 private:
  void Check() { mOk = std::localeconv()->decimal_point[0] == ','; }
  std::string mOld;
  bool mOk = false;
};

// A fixed state with values of every number form, a negative value, masks,
// the page and one parameter of a shared key.
void SetGoldenState(PresetModel& m) {
  m.Set(pidx::kFeedback + 0, 0.5);
  m.Set(pidx::kFeedback + 1, 100);
  m.Set(pidx::kFeedback + 2, 0.0001);
  m.Set(pidx::kFeedback + 3, 1e-05);
  m.Set(pidx::kEnvAttack, 1234.5678);  // written 1234.57
  m.Set(pidx::kInputGain, -20.5);
  m.Set(1038, 5);  // Logic3 Smooth of unit 3: its key is unit 2's as well
  for (int32_t row = 0; row < 8; ++row) m.plug->SetTapMask(row, 0x0101 << row);
  for (int32_t line = 0; line < 4; ++line) m.plug->SetStepFxMask(line, 65535 - line);
  for (int32_t lane = 0; lane < 2; ++lane)
    for (int32_t line = 0; line < 4; ++line) m.plug->SetStepModMask(lane, line, 10 * lane + line + 1);
  m.plug->ShowPage(5);
}

std::string Golden() {
  const std::string bytes = ReadBytes(fs::path(VT_PLUGIN_GOLDEN_DIR) / "preset_v14.txt");
  EXPECT_FALSE(bytes.empty());
  return bytes;
}

TEST(PresetFile, SavedStateMatchesTheGoldenFileInAnyLocale) {
  PresetTree t;
  t.Folder("User Presets");
  PresetModel m;
  SetGoldenState(m);
  m.Save(t.Path("User Presets/Golden.txt"));
  EXPECT_EQ(t.Bytes("User Presets/Golden.txt"), Golden());

  const std::locale before = std::locale::global(std::locale(std::locale::classic(), new CommaPunct));
  m.Save(t.Path("User Presets/Comma.txt"));
  std::locale::global(before);
  EXPECT_EQ(t.Bytes("User Presets/Comma.txt"), Golden());

  CommaCLocale comma(t.Root());
  if (!comma.Ok()) GTEST_SKIP() << "no locale with a decimal comma can be used here";
  m.Save(t.Path("User Presets/CComma.txt"));
  EXPECT_EQ(t.Bytes("User Presets/CComma.txt"), Golden());
  // Reading in that locale gives the same values.
  PresetModel other;
  other.Choose("/User Presets/CComma");
  EXPECT_EQ(other.Param(pidx::kFeedback).Value(), double(0.5f));
  EXPECT_EQ(other.Param(pidx::kEnvAttack).Value(), double(1234.57f));
}

TEST(PresetFile, ReaderSections) {
  constexpr int32_t kPages = 18;
  auto parse = [](const std::string& text) { return ParsePresetText(text, kPages); };

  // Only a preset file with a readable version counts.
  for (const std::string& bad : {std::string(""), std::string("Vellumtide V. 1.2.0r14 PresetFile!\n"),
                                 std::string("Vellumtide V. 1.2.0r14 PresetFile!\nPresetVersion: x\n"),
                                 std::string("Vellumtide V. 1.2.0r14 PresetFile!\nPresetVersion: -1\n"),
                                 std::string("Velumtide V. 1.2.0r14 PresetFile!\nPresetVersion: 14\n")})
    EXPECT_EQ(parse(bad).status, PresetReadStatus::kWrongFile) << bad;

  PresetFileRead v7 = parse(PresetText(7, "StepMod\n1 2 4 8 0 0 0 0 0 0 0 0 0 0 16 1\nEParams:\n"));
  EXPECT_EQ(v7.status, PresetReadStatus::kRead);
  EXPECT_EQ(v7.stepFxMasks, (std::array<int32_t, 4>{65535, 65535, 65535, 65535}));
  EXPECT_EQ(v7.stepModMasks, (std::array<int32_t, 8>{3, 12, 0, 0, 0, 0, 0, 17}));
  // From version 8 the line holds 8 masks; the rest are keywords of their own.
  PresetFileRead v8 = parse(PresetText(8, "StepMod\n1 2 4 8 0 0 0 0 0 0 0 0 0 0 16 1\nEParams:\n"));
  EXPECT_EQ(v8.stepFxMasks, (std::array<int32_t, 4>{0, 0, 0, 0}));
  EXPECT_EQ(v8.stepModMasks, (std::array<int32_t, 8>{1, 2, 4, 8, 0, 0, 0, 0}));

  PresetFileRead v2 = parse(PresetText(2, "EParams:\nLFOFreqModDepth1 100\nLFOFreqModDepth5 100\n"));
  ASSERT_EQ(v2.params.size(), 2u);
  EXPECT_EQ(v2.params[0].second, float(100.0 * 0.278207956148936));
  EXPECT_NEAR(v2.params[0].second, 27.8208, 1e-4);
  EXPECT_EQ(v2.params[1].second, 100.0f);
  EXPECT_EQ(parse(PresetText(3, "EParams:\nLFOFreqModDepth1 100\n")).params[0].second, 100.0f);

  // Pages outside the editor's are ignored; a later valid one counts.
  EXPECT_FALSE(parse(PresetText(14, "LastPage\n999\nEParams:\n")).lastPage);
  EXPECT_EQ(parse(PresetText(14, "LastPage 12 LastPage -1 EParams:")).lastPage, 12);
  // A read that fails ends the sections; what came before is used.
  PresetFileRead cut = parse(PresetText(14, "DelayTaps 5 6 x 8\nEParams:\nLevel1 -6\n"));
  EXPECT_EQ(cut.tapMasks[0], 5);
  EXPECT_EQ(cut.tapMasks[1], 6);
  EXPECT_FALSE(cut.tapMasks[2]);
  EXPECT_TRUE(cut.params.empty());

  // The keyword section ends after 1095 passes, even without "EParams:".
  auto afterFiller = [&parse](int fillers) {
    std::string body;
    for (int i = 0; i < fillers; ++i) body += "k ";
    return parse(PresetText(14, body + "Level1 -7\n")).params;
  };
  // "ADDPARAMS:" is the first keyword; with 1094 fillers "Level1" is the
  // keyword read after the last pass.
  EXPECT_TRUE(afterFiller(1094).empty());
  const auto params = afterFiller(1095);
  ASSERT_EQ(params.size(), 1u);
  EXPECT_EQ(params[0], (std::pair<std::string, float>{"Level1", -7.0f}));
}

TEST(PresetFile, OnlyRegularFilesOfBoundedSizeAreRead) {
  PresetTree t;
  const fs::path big = t.Path("big.txt");
  WriteBytes(big, PresetText(14, "EParams:\n") + std::string(size_t(kMaxPresetFileBytes), ' '));
  EXPECT_EQ(ReadPresetFileAt(big.string(), 18).status, PresetReadStatus::kWrongFile);
  t.Folder("folder.txt");
  EXPECT_EQ(ReadPresetFileAt(t.Path("folder.txt").string(), 18).status, PresetReadStatus::kNoFile);
  ASSERT_EQ(mkfifo(t.Path("pipe.txt").c_str(), 0600), 0);
  EXPECT_EQ(ReadPresetFileAt(t.Path("pipe.txt").string(), 18).status, PresetReadStatus::kNoFile);
  EXPECT_EQ(ReadPresetFileAt(t.Path("none.txt").string(), 18).status, PresetReadStatus::kNoFile);
}

TEST(PresetFile, AFailedWriteLeavesTheOldFile) {
  PresetTree t;
  const fs::path target = t.Path("User Presets/Keep.txt");
  WriteBytes(target, "old contents\n");
  fs::permissions(target, fs::perms(0640));
  PresetFileContents c;
  c.params = {{"Level1", -6.0}, {"Level2", -12.0}};
  for (int32_t lines : {0, 3, 16}) {
    FailPresetWritesAfterLinesForTest(lines);
    EXPECT_FALSE(WritePresetFileAt(target.string(), c)) << lines;
    FailPresetWritesAfterLinesForTest(-1);
    EXPECT_EQ(ReadBytes(target), "old contents\n");
    EXPECT_EQ(std::distance(fs::directory_iterator(target.parent_path()), fs::directory_iterator()), 1);
  }
  // A replaced file keeps its mode; a new one gets 0666 less the umask.
  ASSERT_TRUE(WritePresetFileAt(target.string(), c));
  EXPECT_EQ(fs::status(target).permissions(), fs::perms(0640));
  const mode_t mask = umask(022);
  umask(mask);
  ASSERT_TRUE(WritePresetFileAt(t.Path("User Presets/New.txt").string(), c));
  EXPECT_EQ(fs::status(t.Path("User Presets/New.txt")).permissions(), fs::perms(0666 & ~mask));
}

TEST(PresetFile, AFailedSaveShowsMessage5) {
  PresetTree t;
  PresetModel m;
  t.File("User Presets/Keep.txt", "old\n");
  FailPresetWritesAfterLinesForTest(8);
  m.Save(t.Path("User Presets/Keep.txt"));
  FailPresetWritesAfterLinesForTest(-1);
  EXPECT_EQ(m.port.Count("message 5"), 1);
  EXPECT_EQ(m.port.Count("release-save-button"), 1);
  EXPECT_EQ(t.Bytes("User Presets/Keep.txt"), "old\n");
  EXPECT_EQ(std::distance(fs::directory_iterator(t.Path("User Presets")), fs::directory_iterator()), 1);
}

}  // namespace
}  // namespace presettest
