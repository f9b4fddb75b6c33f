// Instances built on two threads at once (both scanning the preset folders)
// while a third instance loads and steps presets and its render thread
// renders. Meant for ThreadSanitizer.
#include <atomic>
#include <thread>

#include "open_unit.h"
#include "preset_fixture.h"

namespace presettest {
namespace {


TEST(PresetStress, ScansLoadsAndRendersAtOnce) {
  PresetTree t;
  for (int i = 0; i < 6; ++i)
    t.File("User Presets/P" + std::to_string(i) + ".txt",
           PresetText(14, "EParams:\nLevel1 " + std::to_string(-i) + "\nFeedback1 " + std::to_string(10 * i) + "\n"));
  t.File("Factory Presets/Old.txt", PresetText(12, "EParams:\nDelayMode1 3\nDelayRoute1 6\n"));
  OpenUnit u;

  std::atomic<bool> done{false};
  // Actions finished on the main thread; a render that saw a load under way
  // before and after it, with no action finished in between, lay inside
  // that one load.
  std::atomic<int> actions{0};
  std::atomic<int> insideLoads{0}, loudInsideLoads{0};
  std::thread renderer([&] {
    while (!done.load()) {
      const int before = actions.load();
      const bool loadingBefore = u.plug->PresetLoading();
      EXPECT_EQ(u.Render(), noErr);
      const bool silent = u.Silent(256);
      const bool loadingAfter = u.plug->PresetLoading();
      if (loadingBefore && loadingAfter && actions.load() == before) {
        ++insideLoads;
        if (!silent) ++loudInsideLoads;
      }
    }
  });
  auto build = [] {
    for (int i = 0; i < 4; ++i) {
      RecordingEditorPort port;
      Vellumtide plug(IPlugInstanceInfo{}, &port);
      EXPECT_EQ(port.Count("message 4"), 0);
    }
  };
  std::thread a(build), b(build);
  for (int i = 0; i < 60; ++i) {
    switch (i % 3) {
      case 0:
        u.plug->LoadNextPreset();
        break;
      case 1:
        u.plug->LoadPreviousPreset();
        break;
      default:
        u.plug->PresetAnswers().PushMenuAnswer("/User Presets/P" + std::to_string(i % 6));
        u.plug->ChoosePresetFromMenu();
    }
    ++actions;
  }
  a.join();
  b.join();
  done.store(true);
  renderer.join();
  EXPECT_EQ(loudInsideLoads.load(), 0) << "of " << insideLoads.load();
  EXPECT_NE(u.plug->PresetNameShown(), "NO FILE");
}

}  // namespace
}  // namespace presettest
