// A new instance: defaults everywhere, the editor state it starts with, the
// engine set up, the preset scan joined, and a failed open that leaks nothing.
#include <cstdlib>
#include <filesystem>

#include "model_fixture.h"
#include "plugin/presets/scan_thread.h"
#include "scratch_folder.h"

namespace {

TEST(Construction, EveryValueAtItsDefaultAndTheEditorStateSet) {
  Model m;
  Vellumtide& p = *m.plug;
  for (int32_t i = 0; i < kNumParams; ++i) ASSERT_EQ(m.Param(i).Value(), m.Param(i).mDefault) << i;
  EXPECT_FALSE(p.Constructing());
  EXPECT_EQ(p.CurrentPage(), 2);
  EXPECT_EQ(p.Page2Target(), 2);
  EXPECT_EQ(p.ColourTheme(), 0);
  EXPECT_EQ(p.Attenuation(), 1.0);
  EXPECT_EQ(p.AttenuationGain(), 1.0);
  EXPECT_EQ(p.ReadoutParam(), -1);
  EXPECT_FALSE(p.EnvListen(0) || p.EnvListen(1));
  EXPECT_EQ(p.ParamKeys().size(), size_t(kNumParams));
  EXPECT_EQ(p.GetSampleRate(), -1.0);
  EXPECT_EQ(p.LfoWaves().Names()[16], "THE RIDE");
  // The constructor's handler pass re-defined the LFO rates for "HZ".
  EXPECT_STREQ(m.Param(864).mLabel, "HZ");
  EXPECT_TRUE(m.Param(864).mIsMeta);

  Engine& e = p.GetEngine();
  EXPECT_EQ(e.Context().lfoIncrementLow, 0);
  EXPECT_EQ(e.Context().lfoIncrementHigh, 46);
  for (int32_t line = 0; line < Engine::kLines; ++line) {
    EXPECT_EQ(e.GetLine(line).leftTapMask.load(), 0u);  // taps off, as the state block says
    EXPECT_EQ(e.GetLine(line).rightTapMask.load(), 0u);
  }
  for (int32_t s = 0; s < Engine::kSlots; ++s) {
    const SlotInstances& list = e.GetSlot(s).instances;
    EXPECT_EQ(list.count, 2) << s;
    EXPECT_FALSE(list.items[0] || list.items[1]) << s;
    EXPECT_EQ(list.items.size(), 32u);
  }

  // What the editor was told, in order: theme 0, the knob at 0 dB, page 2.
  std::vector<std::string> shown = m.port.TextsOf({"theme", "attenuation", "page"});
  EXPECT_EQ(shown, (std::vector<std::string>{"theme 0", "attenuation 1.000000", "page 2"}));
}

// Tests that need the presets root elsewhere point the Application Support
// folder at a folder of their own.
class SupportFolder {
 public:
  explicit SupportFolder(const std::string& name)
      : mDir(mScratch.Path(name)), mOld(std::getenv("VELLUMTIDE_SUPPORT_DIR")) {
    setenv("VELLUMTIDE_SUPPORT_DIR", mDir.c_str(), 1);
  }
  ~SupportFolder() {
    if (mOld)
      setenv("VELLUMTIDE_SUPPORT_DIR", mOld, 1);
    else
      unsetenv("VELLUMTIDE_SUPPORT_DIR");
  }
  const std::filesystem::path& Dir() const { return mDir; }

 private:
  scratch::Folder mScratch{"vt-construction"};
  std::filesystem::path mDir;
  const char* mOld;
};

TEST(Construction, MissingPresetsFolderIsShownAfterTheScanOnTheConstructingThread) {
  SupportFolder support("vt-no-presets");
  Model m;
  std::vector<RecordingEditorPort::Call> calls = m.port.Calls();
  ASSERT_FALSE(calls.empty());
  EXPECT_EQ(calls.back().text, "message 4");
  EXPECT_EQ(calls.back().thread, std::this_thread::get_id());
  int messages = 0;
  for (const auto& c : calls) messages += c.text == "message 4";
  EXPECT_EQ(messages, 1);
  EXPECT_EQ(m.plug->TakePendingMessage(), 0);  // taken once: the editor's tick does not show it again
  EXPECT_EQ(m.plug->Paths().root, (support.Dir() / "brackenfold/Vellumtide/Presets").string());

  std::filesystem::create_directories(m.plug->Paths().root);
  Model found;
  EXPECT_FALSE(found.port.Saw("message 4"));
}

TEST(Construction, NoScanThreadMeansTheOpenFailsAndNothingLeaks) {
  FailScanThreadStartsForTest(true);
  EXPECT_THROW(Vellumtide(IPlugInstanceInfo{}), std::system_error);
  ComponentDescription desc{kAUEffectComponentType, FourCC("Vlmt"), FourCC("KVQa"), 0, 0};
  ComponentInstance unit = nullptr;
  const OSStatus opened = OpenComponentWithEntry(VellumtideComponentEntry, &desc, &unit);
  FailScanThreadStartsForTest(false);
  EXPECT_NE(opened, noErr);
  EXPECT_EQ(unit, nullptr);
  // The leak check at exit covers both attempts.
}

}  // namespace
