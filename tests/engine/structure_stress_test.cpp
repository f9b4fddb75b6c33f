// Hand-over under the structure lock: one thread renders while another
// replaces slot effects, switches the master effect, resets, and restores
// settings as a state restore would. Run under ThreadSanitizer (label stress).
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "engine_rig.h"

namespace {

TEST(EngineStressTest, RenderWhileTheStructureChanges) {
  EngineRig rig;
  rig.Set("setup=heavy");
  std::atomic<bool> done{false};
  std::atomic<int64_t> calls{0};
  std::thread render([&] {
    Stereo in = Noise(256, 5);
    Stereo out(256);
    std::vector<double> side(256, 0.0);
    while (!done) {
      const double* ins[4] = {in.l.data(), in.r.data(), side.data(), side.data()};
      double* outs[2] = {out.l.data(), out.r.data()};
      rig.engine->Process(ins, outs, 256);
      for (double v : out.l) ASSERT_TRUE(std::isfinite(v));
      calls.fetch_add(1);
      // The next host buffer comes later, as it would from an audio device.
      std::this_thread::sleep_for(std::chrono::microseconds(300));
    }
  });
  const int ids[] = {0, 30, 31, 32, 33, 36, 37};
  for (int i = 0; i < 60; ++i) {
    rig.engine->ReplaceSlot(i % 12, ids[i % 7]);
    rig.engine->SetSlotOn(i % 12, true);
    rig.engine->SetSlotParam(i % 12, 0, (i % 10) * 0.1);
    rig.engine->SetMasterEffect(i % 8);
    rig.engine->SetLineMode(i % 4, i % 4);
    if (i % 10 == 0) rig.engine->ResetAndFadeIn();
    if (i % 15 == 0) {
      // A state restore: silence while every setting is applied again.
      rig.engine->stateLoading = 1;
      ApplyEngineSetting(*rig.engine, "setup=default");
      ApplyEngineSetting(*rig.engine, "setup=heavy");
      rig.engine->stateLoading = 0;
    }
    rig.engine->SetFeedback(i % 4, 0.01 * i);
    std::this_thread::yield();
  }
  while (calls < 20) std::this_thread::yield();
  done = true;
  render.join();
  EXPECT_GT(calls.load(), 0);
}

}  // namespace
