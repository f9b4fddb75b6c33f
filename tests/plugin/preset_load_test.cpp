// Loading presets into an instance: round trips, the rewrite of older
// files, refused files and the feedback scaling of old tapped lines.
#include <cmath>
#include <random>
#include <sstream>

#include "plugin/presets/preset_file.h"
#include "plugin/presets/preset_store.h"
#include "plugin/property_ids.h"
#include "preset_fixture.h"

namespace presettest {
namespace {

// The value a 6-digit text of v stands for, as the reader takes it.
float SixDigits(double v) {
  std::ostringstream s;
  s.imbue(std::locale::classic());
  s << v;
  std::istringstream in(s.str());
  in.imbue(std::locale::classic());
  float f = 0;
  in >> f;
  return f;
}

TEST(PresetLoad, RandomStatesSurviveARoundTrip) {
  PresetTree t;
  t.Folder("User Presets");
  PresetModel saver, loader;
  std::mt19937 rng(1234);
  for (int round = 0; round < 3; ++round) {
    for (int32_t i = 0; i < kNumParams; ++i) {
      IParam& p = saver.Param(i);
      // Most parameters keep their default, as in real presets.
      if (std::uniform_int_distribution<int>(0, 3)(rng) != 0) {
        p.SetValue(p.mDefault);
        continue;
      }
      double v = std::uniform_real_distribution<double>(p.mMin, p.mMax)(rng);
      if (p.mType != IParam::kTypeDouble) v = std::round(v);
      p.SetValue(v);
    }
    for (int32_t row = 0; row < 8; ++row) saver.plug->SetTapMask(row, int32_t(rng() & 0xffff));
    for (int32_t line = 0; line < 4; ++line) saver.plug->SetStepFxMask(line, int32_t(rng() & 0xffff));
    for (int32_t lane = 0; lane < 2; ++lane)
      for (int32_t line = 0; line < 4; ++line) saver.plug->SetStepModMask(lane, line, int32_t(rng() & 0xffff));
    saver.plug->ShowPage(int32_t(rng() % 18));
    // A state the instance can hold: what a restore makes of the values (an
    // effect switched on in an empty slot falls back to off, a position
    // without an effect to the slot's effect).
    StateChunk chunk;
    ASSERT_TRUE(saver.plug->WriteState(&chunk));
    ASSERT_NE(saver.plug->ReadState(&chunk, 0), 0);
    const std::vector<double> values = saver.Values();
    saver.Save(t.Path("User Presets/Random.txt"));

    loader.Choose("/User Presets/Random");
    for (int32_t i = 0; i < kNumParams; ++i) {
      IParam& p = loader.Param(i);
      const double expected = float(values[size_t(i)]) == float(saver.Param(i).mDefault)
                                  ? p.mDefault
                                  : p.Clamped(double(SixDigits(values[size_t(i)])));
      ASSERT_EQ(p.Value(), expected) << i << " " << p.mName << " round " << round;
    }
    for (int32_t row = 0; row < 8; ++row) EXPECT_EQ(loader.plug->TapMask(row), saver.plug->TapMask(row));
    for (int32_t line = 0; line < 4; ++line) {
      EXPECT_EQ(loader.plug->StepFxMask(line), saver.plug->StepFxMask(line));
      for (int32_t lane = 0; lane < 2; ++lane)
        EXPECT_EQ(loader.plug->StepModMask(lane, line), saver.plug->StepModMask(lane, line));
    }
    EXPECT_EQ(loader.plug->CurrentPage(), saver.plug->CurrentPage());
  }
}

TEST(PresetLoad, ASharedKeyComesBackToItsOwnParameter) {
  PresetTree t;
  t.Folder("User Presets");
  PresetModel saver, loader;
  // 1037 and 1038 share the key "Logic3Smooth"; only unit 3's differs.
  saver.Set(1038, 12.5);
  saver.Save(t.Path("User Presets/Shared.txt"));
  loader.Choose("/User Presets/Shared");
  EXPECT_EQ(loader.Param(1037).Value(), loader.Param(1037).mDefault);
  EXPECT_EQ(loader.Param(1038).Value(), 12.5);
}

TEST(PresetLoad, ValuesEqualToTheDefaultAsFloatsAreNotWritten) {
  PresetTree t;
  t.Folder("User Presets");
  PresetModel m;
  IParam& level = m.Param(pidx::kLevel);
  level.SetValue(double(float(level.mDefault)) + 1e-12);
  m.Param(pidx::kLevel + 1).SetValue(-6.0);
  m.Save(t.Path("User Presets/Equal.txt"));
  const std::string text = t.Bytes("User Presets/Equal.txt");
  EXPECT_EQ(text.find("Level1 "), std::string::npos);
  EXPECT_NE(text.find("\nLevel2 -6\n"), std::string::npos);
}

TEST(PresetLoad, OlderFilesAreRewrittenOnce) {
  PresetTree t;
  PresetModel m;
  t.File("User Presets/Old.txt",
         PresetText(13, "DelayTaps\n1 2 3 4 5 6 7 8 \nLastPage\n12\nEParams:\nFX1FB 9\nLevel1 -6\nUnknownKey 3\n"));
  m.plug->ScanPresetFolders();
  m.Choose("/User Presets/Old");
  EXPECT_EQ(m.plug->PresetFileVersion(), 13);
  const std::string rewritten = t.Bytes("User Presets/Old.txt");
  EXPECT_EQ(rewritten.substr(0, rewritten.find("\n\n")), "Vellumtide V. 1.2.0r14 PresetFile!\nPresetVersion: 14");
  EXPECT_NE(rewritten.find("\nLevel1 -6\nFX1FB 9\n"), std::string::npos);
  EXPECT_NE(rewritten.find("\nLastPage\n12\n"), std::string::npos);
  EXPECT_EQ(rewritten.find("UnknownKey"), std::string::npos);

  m.Choose("/User Presets/Old");
  EXPECT_EQ(m.plug->PresetFileVersion(), 14);
  EXPECT_EQ(t.Bytes("User Presets/Old.txt"), rewritten);

  const std::string current = PresetText(14, "EParams:\nLevel1 -6.00000\n");
  t.File("User Presets/New.txt", current);
  m.plug->ScanPresetFolders();
  m.Choose("/User Presets/New");
  EXPECT_EQ(m.Param(pidx::kLevel).Value(), -6.0);
  EXPECT_EQ(t.Bytes("User Presets/New.txt"), current);
}

// The "rewritten:" line of the preset-load property's answer for a key.
std::string RewrittenLine(PresetModel& m, const std::string& key) {
  EXPECT_EQ(m.plug->SetPluginProperty(vtprop::kPresetLoad, kAUScopeGlobal, 0, key.data(), key.size()), noErr);
  UInt32 size = 0;
  Boolean writable = 0;
  m.plug->GetPluginProperty(vtprop::kPresetLoad, kAUScopeGlobal, 0, &size, &writable, nullptr, 0);
  std::string answer(size, '\0');
  m.plug->GetPluginProperty(vtprop::kPresetLoad, kAUScopeGlobal, 0, &size, &writable, answer.data(), size);
  const size_t at = answer.find("rewritten: ");
  return at == std::string::npos ? answer : answer.substr(at, answer.find('\n', at) - at);
}

// Why a file was not rewritten: its version is current, its text stopped
// early, or the system refused the write (a folder that cannot be written,
// a full disk).
TEST(PresetLoad, TheAnswerSaysWhyAFileWasNotRewritten) {
  PresetTree t;
  PresetModel m;
  struct Failing : vtfile::FileOps {
    int AccessAt(int dir, const char* name, int mode) override {
      return fail == EACCES ? (errno = EACCES, -1) : FileOps::AccessAt(dir, name, mode);
    }
    ssize_t Write(int fd, const void* data, size_t bytes) override {
      return fail == ENOSPC ? (errno = ENOSPC, -1) : FileOps::Write(fd, data, bytes);
    }
    int fail = 0;
  } ops;
  const std::string old = PresetText(13, "EParams:\nLevel1 -6\n");
  const struct {
    std::string text;
    int fail;
    const char* line;
  } cases[] = {
      {PresetText(14, "EParams:\nLevel1 -6\nFX1FB\n"), 0, "rewritten: no, only files of version 13 or older are rewritten"},
      {PresetText(13, "EParams:\nLevel1 -6\nFX1FB\n"), 0,
       "rewritten: no, the file was left as it was because it did not parse to its end"},
      {old, EACCES, "rewritten: no, the file could not be rewritten: its folder is not writable: Permission denied"},
      {old, ENOSPC, "rewritten: no, the file could not be rewritten: No space left on device"},
      {old, 0, "rewritten: yes"},
  };
  for (const auto& c : cases) {
    t.File("User Presets/P.txt", c.text);
    m.plug->ScanPresetFolders();
    ops.fail = c.fail;
    vtfile::ScopedFileOpsForTest use(&ops);
    EXPECT_EQ(RewrittenLine(m, "/User Presets/P"), c.line);
    if (c.fail) {
      EXPECT_EQ(t.Bytes("User Presets/P.txt"), c.text);
    }
  }
}

// Another save of the same preset between the read and the rewrite (here
// made as the plug-in's temporary file appears, which the host's hook is
// told of) is kept; the answer says why the rewrite was left.
TEST(PresetLoad, AFileSavedSinceItWasReadIsNotRewritten) {
  PresetTree t;
  PresetModel m;
  t.File("User Presets/P.txt", PresetText(13, "EParams:\nLevel1 -6\n"));
  const std::string saved = PresetText(14, "EParams:\nLevel1 -9\n");
  struct OtherSave {
    static void Call(void* self, const char* path, bool pending) {
      if (!pending) return;
      auto& [tree, bytes] = *static_cast<std::pair<PresetTree*, std::string>*>(self);
      tree->File("User Presets/P.saved", bytes);
      fs::rename(tree->Path("User Presets/P.saved"), tree->Path("User Presets/P.txt"));
    }
  };
  std::pair<PresetTree*, std::string> context{&t, saved};
  const vtfile::PendingFileHook hook{&OtherSave::Call, &context};
  ASSERT_EQ(m.plug->SetPluginProperty(vtprop::kPendingFileHook, kAUScopeGlobal, 0, &hook, sizeof hook), noErr);
  m.plug->ScanPresetFolders();
  EXPECT_EQ(RewrittenLine(m, "/User Presets/P"), "rewritten: no, the file changed while it was read");
  EXPECT_EQ(t.Bytes("User Presets/P.txt"), saved);
  EXPECT_EQ(m.Param(pidx::kLevel).Value(), -6.0);
  EXPECT_EQ(std::distance(fs::directory_iterator(t.Path("User Presets")), fs::directory_iterator()), 1);
}

// The rewrite of an older file runs once the process-wide preset lock is
// released: a folder lock it waits for holds up no other instance's
// preset work (nor the scan of an instance being opened).
TEST(PresetLoad, TheRewriteRunsWithThePresetLockReleased) {
  PresetTree t;
  PresetModel m;
  t.File("User Presets/P.txt", PresetText(13, "EParams:\nLevel1 -6\n"));
  struct LockProbe {
    static void Call(void* self, const char*, bool pending) {
      if (!pending) return;
      std::mutex& presets = TheSharedPresets().lock;
      const bool free = presets.try_lock();
      if (free) presets.unlock();
      *static_cast<int*>(self) = free ? 1 : 2;
    }
  };
  int seen = 0;  // 1: free while the file was written, 2: held
  const vtfile::PendingFileHook hook{&LockProbe::Call, &seen};
  ASSERT_EQ(m.plug->SetPluginProperty(vtprop::kPendingFileHook, kAUScopeGlobal, 0, &hook, sizeof hook), noErr);
  m.plug->ScanPresetFolders();
  EXPECT_EQ(RewrittenLine(m, "/User Presets/P"), "rewritten: yes");
  EXPECT_EQ(seen, 1);
}

TEST(PresetLoad, OlderFilesThatStopAtABadTokenKeepTheirBytes) {
  PresetTree t;
  PresetModel m;
  const std::string files[] = {
      // A letter O for a zero in the tap row.
      PresetText(13, "DelayTaps\n1 2 O 4 5 6 7 8 \nEParams:\nLevel1 -6\nFX1FB 9\n"),
      // A step modulation row that is too short.
      PresetText(13, "StepMod\n1 2 3 \n\nEParams:\nLevel1 -6\n"),
      // A value that is no number, and a key without a value at the end.
      PresetText(12, "EParams:\nLevel1 -6\nFX1FB nine\nLevel2 -3\n"),
      PresetText(13, "EParams:\nLevel1 -6\nFX1FB\n"),
  };
  for (size_t k = 0; k < std::size(files); ++k) {
    const std::string name = "Broken" + std::to_string(k);
    t.File("User Presets/" + name + ".txt", files[k]);
    m.plug->ScanPresetFolders();
    m.Choose("/User Presets/" + name);
    // Loaded as far as it reads, but never rewritten.
    EXPECT_EQ(m.plug->PresetNameShown(), name) << k;
    EXPECT_LE(m.plug->PresetFileVersion(), 13) << k;
    EXPECT_EQ(t.Bytes("User Presets/" + name + ".txt"), files[k]) << k;
  }
  EXPECT_EQ(m.Param(pidx::kLevel).Value(), -6.0);
}

TEST(PresetLoad, RefusedFilesChangeNothing) {
  PresetTree t;
  PresetModel m;
  t.File("User Presets/Good.txt", PresetText(14, "DelayTaps\n9 9 9 9 9 9 9 9 \nEParams:\nLevel1 -9\n"));
  m.plug->ScanPresetFolders();
  const std::string bad[] = {"Vellumtide V. 1.2.0r14 PresetFile!\n",
                             "Vellumtide V. 1.2.0r14 PresetFile!\nPresetVersion: -3\n\nEParams:\nLevel1 -20\n",
                             "Vellumtide V. 1.2.0r14 PresetFile!\nPresetVersion: x\n\nEParams:\nLevel1 -20\n",
                             "NotAPreset 14\n"};
  for (size_t k = 0; k < std::size(bad); ++k) {
    m.Choose("/User Presets/Good");
    const std::vector<double> before = m.Values();
    const std::string name = "Bad" + std::to_string(k);
    t.File("User Presets/" + name + ".txt", bad[k]);
    m.plug->ScanPresetFolders();
    m.port.Clear();
    m.Choose("/User Presets/" + name);
    EXPECT_EQ(m.plug->PresetNameShown(), "WRONG FILE") << k;
    EXPECT_EQ(m.port.Count("name WRONG FILE"), 1) << k;
    EXPECT_EQ(m.Values(), before) << k;
    EXPECT_EQ(m.plug->TapMask(0), 9) << k;
    EXPECT_FALSE(m.plug->PresetLoading());
    EXPECT_EQ(t.Bytes("User Presets/" + name + ".txt"), bad[k]) << k;
  }
}

TEST(PresetLoad, OldValuesOutsideTheirTablesAndPagesOutsideTheEditor) {
  PresetTree t;
  PresetModel m;
  m.plug->ShowPage(7);
  t.File("User Presets/T.txt", PresetText(4, "LastPage 999 EParams:\nTimebase1 9\nTimebase2 5\n"));
  m.plug->ScanPresetFolders();
  m.Choose("/User Presets/T");
  EXPECT_EQ(m.Param(pidx::kTimebase).Value(), m.Param(pidx::kTimebase).mDefault);
  EXPECT_EQ(m.Param(pidx::kTimebase + 1).Value(), 9);
  // No file has named a page yet: the page shown stays.
  EXPECT_EQ(m.plug->CurrentPage(), 7);
}

TEST(PresetLoad, OldTappedLinesWithTheMixRouteFeedBackLess) {
  PresetTree t;
  PresetModel m;
  t.File("User Presets/A.txt", PresetText(12, "EParams:\nDelayMode2 3\nDelayRoute2 6\nFeedback2 100\nFeedback3 100\n"));
  t.File("User Presets/B.txt", PresetText(12, "EParams:\nDelayMode2 3\nDelayRoute2 5\nFeedback2 100\n"));
  t.File("User Presets/C.txt", PresetText(14, "EParams:\nDelayMode2 3\nDelayRoute2 6\nFeedback2 100\n"));
  m.plug->ScanPresetFolders();
  m.Choose("/User Presets/A");
  EXPECT_DOUBLE_EQ(m.Param(pidx::kFeedback + 1).Value(), 70.0);
  EXPECT_EQ(m.Param(pidx::kFeedback + 2).Value(), 100.0);
  m.Choose("/User Presets/B");
  EXPECT_EQ(m.Param(pidx::kFeedback + 1).Value(), 100.0);
  m.Choose("/User Presets/C");
  EXPECT_EQ(m.Param(pidx::kFeedback + 1).Value(), 100.0);
}

}  // namespace
}  // namespace presettest
