// Block framing, latency, the dry path, fades, silence and the structure
// lock at the render call.
#include <gtest/gtest.h>

#include <mutex>
#include <thread>

#include "engine_rig.h"

namespace {

// The expected figures are the whole frames in 1 ms plus one block of 32: 22050 Hz gives 22 + 32 =
// 54. The first part stops growing at 192 frames, so 384 kHz expects the same 224 as 192 kHz.
TEST(EngineFramingTest, LatencyPerRate) {
  for (auto [rate, latency] : std::vector<std::pair<double, int>>{
           {44100.0, 76}, {48000.0, 80}, {22050.0, 54}, {192000.0, 224}, {96000.0, 128}, {32000.0, 64},
           {8000.0, 40}, {384000.0, 224}}) {
    EngineRig rig(rate);
    EXPECT_EQ(rig.host.latency, -1);  // reported by the first render
    rig.Silence(64);
    EXPECT_EQ(rig.host.latency, latency) << rate;
  }
}

// Calls of 1 and of 7 frames must give the same samples bit for bit, though 7 does not divide 32
// and block edges then fall inside a call.
TEST(EngineFramingTest, FirstBlockIsSilentAndOneSampleCallsAdvance) {
  EngineRig rig;
  Stereo in = Noise(200);
  Stereo a = rig.Render(in, 1);
  for (int i = 0; i < 32; ++i) EXPECT_EQ(a.l[i], 0.0);
  EngineRig other;
  Stereo b = other.Render(in, 7);
  EXPECT_EQ(a.l, b.l);
  EXPECT_EQ(a.r, b.r);
}

TEST(EngineFramingTest, DryImpulseOnsetAndLineEcho) {
  // The dry path is delayed by the whole latency, the look-ahead of 1 ms
  // included, at every rate.
  for (auto [rate, latency] : {std::pair{44100.0, size_t(76)}, {8000.0, size_t(40)}, {192000.0, size_t(224)}}) {
    const size_t at = size_t(0.25 * rate), n = at + latency + 2000;  // past the fade-in
    EngineRig rig(rate);
    Stereo out = rig.Render(Impulse(n, at));
    EXPECT_EQ(Onset(out.l), int64_t(at + latency)) << rate;
    // Exact equality needs a fade gain of exactly 1, hence the impulse a quarter of a second in.
    EXPECT_EQ(out.l[at + latency], 1.0) << rate;
  }
  for (auto [rate, impulseAt] : std::vector<std::pair<double, size_t>>{{44100.0, 11025}, {48000.0, 12000}}) {
    EngineRig rig(rate);
    // With the dry path muted, the first nonzero output is the echo itself.
    rig.Set("dry=0");
    rig.Set("line1.on=1");
    rig.Set("line1.input=stereo");
    rig.Set("line1.mode=forward");
    rig.Set("line1.time.left=0.5");
    rig.Set("line1.time.right=0.5");
    rig.Set("line1.feedback=0");
    int32_t latency = int32_t(rate / 1000) + 32;
    size_t len = impulseAt + latency + size_t(rate / 2) + 2000;
    Stereo out = rig.Render(Impulse(len, impulseAt));
    // At 44.1 kHz this is 11025 + 76 + 22050 = 33151.
    int64_t expected = int64_t(impulseAt) + latency + int64_t(rate / 2);
    EXPECT_EQ(Onset(out.l), expected) << rate;
    EXPECT_EQ(Onset(out.r), expected) << rate;
    // The echo carries the band-limit's impulse response: its peak 3 frames on.
    size_t peak = 0;
    for (size_t i = 0; i < out.l.size(); ++i)
      if (std::fabs(out.l[i]) > std::fabs(out.l[peak])) peak = i;
    EXPECT_EQ(int64_t(peak), expected + 3) << rate;
  }
}

// The gains of successive blocks of a constant input after a reset.
std::vector<double> BlockGains(const Stereo& out, size_t from) {
  // With a constant input of 1, each output sample is the gain itself. Equal neighbours merge, so
  // the latency's zeros and the block of gain 0 make one entry, and the settled end another.
  std::vector<double> runs;
  for (size_t i = from; i < out.size(); ++i)
    if (runs.empty() || out.l[i] != runs.back()) runs.push_back(out.l[i]);
  return runs;
}

TEST(EngineFramingTest, FadeInAfterResetRateChangeAndAction) {
  EngineRig rig(48000.0);
  Stereo ones(44100);
  std::fill(ones.l.begin(), ones.l.end(), 1.0);
  std::fill(ones.r.begin(), ones.r.end(), 1.0);
  auto check = [](const std::vector<double>& g) {
    // The least that the indices below need: one zero, 138 rising gains and the final 1. A failed
    // ASSERT leaves only this lambda, and the test goes on.
    ASSERT_GE(g.size(), 140u);
    size_t k0 = 0;
    while (k0 < g.size() && g[k0] == 0.0) ++k0;
    // Keeps the index k0 - 1 from wrapping below zero.
    ASSERT_GT(k0, 0u);
    // g[k0 - 1] is the block of gain 0; block k has gain (k 32 / 4410)^2.
    for (size_t k = 1; k <= 138; ++k) EXPECT_NEAR(g[k0 - 1 + k], std::pow(k * 32.0 / 4410.0, 2), 1e-12) << k;
    // Block 138 stands at 138 * 32 = 4416, just past 4410, so the square law overshoots to 1.0027
    // for one block before the gain settles at 1.
    EXPECT_NEAR(g[k0 - 1 + 138], 1.0027, 1e-4);
    EXPECT_EQ(g[k0 - 1 + 139], 1.0);
    EXPECT_EQ(g.back(), 1.0);
  };
  // Runs the engine at 48 kHz first, so that the next render meets a changed rate.
  rig.Render(ones);
  rig.host.rate = 44100.0;  // the rate change resets
  check(BlockGains(rig.Render(ones), 0));
  rig.engine->ResetAndFadeIn();
  check(BlockGains(rig.Render(ones), 0));
  EngineRig fresh;
  check(BlockGains(fresh.Render(ones), 0));
}

TEST(EngineFramingTest, FadeScalesTheMemoryWrites) {
  // A line fed during the fade-in repeats the faded input.
  EngineRig rig;
  rig.Set("dry=0");
  rig.Set("line1.on=1");
  rig.Set("line1.input=stereo");
  rig.Set("line1.time.left=0.2");
  rig.Set("line1.time.right=0.2");
  rig.Set("line1.jump=1");
  Stereo ones(30000);
  std::fill(ones.l.begin(), ones.l.end(), 1.0);
  std::fill(ones.r.begin(), ones.r.end(), 1.0);
  Stereo out = rig.Render(ones);
  // 0.2 s later the echo rises with the fade's square law from 0.
  size_t echo = 76 + 8820;
  EXPECT_NEAR(out.l[echo - 40], 0.0, 1e-6);
  // Ten blocks in, the law gives (320 / 4410)^2, about 0.005. The output's own fade ended some
  // 4450 frames after the start, well before the echo at 8896, so this slow rise can only come
  // from what the line stored.
  EXPECT_LT(out.l[echo + 32 * 10], 0.01);
  EXPECT_NEAR(out.l[echo + 32 * 400], 1.0, 1e-6);
}

TEST(EngineFramingTest, SilenceAndBusyLockAdvanceNothing) {
  Stereo in = Noise(8192, 3);
  auto setup = [](EngineRig& r) {
    r.Set("line1.on=1");
    r.Set("line1.feedback=0.7");
    r.Set("line1.time.left=0.05");
  };
  EngineRig plain;
  setup(plain);
  Stereo expected = plain.Render(in, 256);

  for (int mode = 0; mode < 4; ++mode) {
    EngineRig rig;
    setup(rig);
    Stereo junk = Noise(1000, 9);
    // An unchanged count afterwards shows that the refused calls did not reach the transport read.
    int64_t reads = rig.host.transportReads;
    Stereo silent(1000);
    if (mode == 0) {
      rig.engine->presetLoading = 1;
      silent = rig.Render(junk, 100);
      rig.engine->presetLoading = 0;
    } else if (mode == 1) {
      rig.engine->stateLoading = 1;
      silent = rig.Render(junk, 100);
      rig.engine->stateLoading = 0;
    } else if (mode == 2) {
      std::mutex m;
      std::unique_lock<std::mutex> hold(m);
      // The thread takes the structure lock, then blocks on m, which this thread holds, and so
      // keeps the lock throughout the render.
      std::thread t([&] {
        std::lock_guard<std::recursive_mutex> l(rig.engine->StructureLock());
        std::lock_guard<std::mutex> wait(m);
      });
      // Spins until the other thread owns the lock; otherwise the render could get there first.
      // The lock is recursive, so it has to be held by another thread to look busy here.
      while (rig.engine->StructureLock().try_lock()) {
        rig.engine->StructureLock().unlock();
        std::this_thread::yield();
      }
      silent = rig.Render(junk, 100);
      // Must come before the join, since the thread ends only once it gets m.
      hold.unlock();
      t.join();
    } else {
      const double* ins[4] = {junk.l.data(), junk.r.data(), nullptr, nullptr};
      double* outs[2] = {silent.l.data(), silent.r.data()};
      // A marker that any write by the call would replace; it is cleared again for the shared
      // silence check.
      silent.l[0] = 5.0;
      rig.engine->Process(ins, outs, 0);
      EXPECT_EQ(silent.l[0], 5.0);  // frame count 0 touches nothing
      silent.l[0] = 0.0;
    }
    for (double v : silent.l) EXPECT_EQ(v, 0.0);
    EXPECT_EQ(rig.host.transportReads, reads);
    Stereo out = rig.Render(in, 256);
    // Equality with the rig that never saw the junk shows that the refused calls left no trace in
    // the state.
    EXPECT_EQ(out.l, expected.l) << mode;
    EXPECT_EQ(out.r, expected.r) << mode;
  }
}

}  // namespace
