// The editor under threads (label stress, run under ThreadSanitizer too):
// one thread renders, the editor's thread ticks, another thread records
// messages and sets parameters, so that port calls arrive from threads
// other than the editor's.
#include <atomic>
#include <random>
#include <thread>

#include <gtest/gtest.h>

#include "gui/controls/text_menu_controls.h"
#include "open_unit.h"

namespace {


TEST(EditorStress, RenderTickAndRecordedMessagesTogether) {
  OpenUnit u(44100.0, TestInput::kSquare);
  ASSERT_NE(u.plug, nullptr);
  VellumtideEditor& ed = u.plug->Editor();
  std::atomic<bool> done{false};
  std::atomic<int> renders{0}, ticks{0};
  std::thread render([&] {
    while (!done.load()) {
      u.Render(512);
      renders.fetch_add(1);
    }
  });
  std::thread host([&] {
    std::minstd_rand rng(5);
    for (int i = 0; !done.load(); ++i) {
      // A few changes a tick: the editor drains what they queue at its
      // own pace, so the changes never outrun its ticks without bound.
      while (i > 4 * ticks.load() + 4 && !done.load()) std::this_thread::yield();
      u.plug->GetEngine().Context().PostMessage(1);
      ed.ShowMessage(7);
      ed.SetTempoLabel(int32_t(rng() % 400));
      // The handler runs here, its port calls are queued for the editor.
      AudioUnitSetParameter(u.unit, UInt32(68 + i % 4), kAUScopeGlobal, 0, Float32(rng() % 100), 0);
      AudioUnitSetParameter(u.unit, UInt32(308 + i % 4), kAUScopeGlobal, 0, Float32(rng() % 4), 0);
      std::this_thread::yield();
    }
  });
  for (int tick = 0; tick < 2000 || renders.load() < 300; ++tick) {
    ed.EditorTick();
    ticks.store(tick + 1);
    if (tick % 50 == 0) ed.HideOverlay();
    std::this_thread::yield();
  }
  done.store(true);
  render.join();
  host.join();
  // What the threads left is shown; a message recorded now shows next.
  ed.EditorTick();
  ed.HideOverlay();
  u.plug->GetEngine().Context().PostMessage(1);
  ed.EditorTick();
  EXPECT_FALSE(ed.mMessageLabel->mHidden);
}

}  // namespace
