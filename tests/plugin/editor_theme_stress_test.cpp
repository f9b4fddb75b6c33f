// A colour theme applies to every open editor of the process: two
// instances opened through the component entry, each editor built and
// ticked on a thread of its own (label stress, run under ThreadSanitizer).
#include <atomic>
#include <thread>

#include <gtest/gtest.h>

#include "gui/controls/text_menu_controls.h"
#include "open_unit.h"
#include "shared/colour_themes.h"
#include "shared/name_tables.h"

namespace {

TEST(EditorThemeStress, ThemePickedInOneEditorShowsInBothAfterATick) {
  std::atomic<int> step{0};
  const auto waitFor = [&](int s) {
    while (step.load() < s) std::this_thread::yield();
  };
  const auto follows = [](VellumtideEditor& ed, int32_t theme) {
    return ed.ThemeColours().Pointer(0) == &ColourThemeTable[size_t(theme)][0] &&
           ed.mThemeLabel->mStr.Get() == std::string(ColourThemeNames[size_t(theme)]);
  };
  bool aBefore = false, aAfter = false, bBefore = false, bAfter = false;
  int32_t bModelTheme = -1;
  // A picks the theme while B ticks on; each checks its own editor.
  std::thread a([&] {
    OpenUnit u(44100.0);
    VellumtideEditor& ed = u.plug->Editor();
    step.store(1);
    waitFor(2);
    ed.EditorTick();
    aBefore = follows(ed, 0);
    u.plug->SetColourTheme(3);  // what the theme menu does
    step.store(3);
    for (int i = 0; i < 200; ++i) ed.EditorTick();
    aAfter = follows(ed, 3);
    waitFor(4);
  });
  std::thread b([&] {
    waitFor(1);
    OpenUnit u(44100.0);
    VellumtideEditor& ed = u.plug->Editor();
    ed.EditorTick();
    bBefore = follows(ed, 0);
    step.store(2);
    for (int i = 0; i < 200; ++i) ed.EditorTick();
    waitFor(3);
    ed.EditorTick();
    bAfter = follows(ed, 3);
    bModelTheme = u.plug->ColourTheme();
    step.store(4);
  });
  a.join();
  b.join();
  EXPECT_TRUE(aBefore);
  EXPECT_TRUE(bBefore);
  EXPECT_TRUE(aAfter);
  EXPECT_TRUE(bAfter);
  // Each instance saves the theme it applied itself.
  EXPECT_EQ(bModelTheme, 0);
}

}  // namespace
