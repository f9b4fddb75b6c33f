// Tempo, transport, beat and bar flags, and the step gates' clocks.
#include <gtest/gtest.h>

#include "engine_rig.h"

namespace {

TEST(EngineTransportTest, TempoAndFreeRunningBeatPosition) {
  EngineRig rig;
  // At 20 bpm a beat would last 3 seconds; the 2.0 expected below is 60 / 30, so the engine holds
  // slower tempos at 30 bpm.
  rig.host.tempo = 20.0;
  rig.Silence(32);
  EXPECT_EQ(rig.engine->SecondsPerBeat(), 2.0);
  double bps = rig.engine->BeatsPerSample();
  EXPECT_DOUBLE_EQ(bps, 1.0 / (2.0 * 44100.0));
  double before = rig.engine->BeatPosition();
  rig.Silence(32 * 10);
  EXPECT_NEAR(rig.engine->BeatPosition() - before, 10 * 32 * bps, 1e-15);
  // The position starts from zero and moves on by 32 samples for each read of the host's
  // transport, so this holds only while the engine reads it once per 32-frame block.
  EXPECT_DOUBLE_EQ(rig.engine->BeatPosition(), (rig.host.transportReads) * 32.0 * bps);
  // Playing jumps to the host's position: bar 2 of 4/4 is beat 8.
  rig.host.transport.playing = true;
  rig.host.transport.beatPosition = 8.0;
  rig.Silence(32);
  EXPECT_EQ(rig.engine->BeatPosition(), 8.0);
}

TEST(EngineTransportTest, BarsFollowTheMeter) {
  // A bar lasts num * 4 / den beats: 6/8 gives 6 * 4 / 8 = 3, so 24 beats hold 8 bars there, as in
  // 3/4, and 6 in 4/4.
  for (auto [num, den, beatsPerBar] : std::vector<std::tuple<int, int, double>>{{4, 4, 4.0}, {3, 4, 3.0}, {6, 8, 3.0}}) {
    EngineRig rig;
    rig.host.transport.playing = true;
    rig.host.transport.numerator = num;
    rig.host.transport.denominator = den;
    int bars = 0, odd = 0, beats = 0;
    for (int b = 0; b <= 24; ++b) {
      rig.host.transport.beatPosition = b;
      rig.Silence(32);
      beats += rig.engine->Trigger(1);
      bars += rig.engine->Trigger(2);
      odd += rig.engine->Trigger(3);
    }
    // Beats 1..24 are new beats; the bar changes every beatsPerBar beats.
    EXPECT_EQ(beats, 24);
    EXPECT_EQ(bars, int(24 / beatsPerBar)) << num << "/" << den;
    EXPECT_GT(odd, 0);
  }
}

// Runs a gate without an engine, one Step call per beat at one step a beat, and lists the step it
// stands on after each call. The first entry is therefore the step taken at beat 0.
std::vector<int> GateSequence(int direction, int length, int beats) {
  EngineContext ctx;
  ArpGate g(ctx);
  g.SetLength(length);
  g.SetDirection(direction);
  g.SetStepRate(1.0);
  std::vector<int> seq;
  for (int b = 0; b < beats; ++b) {
    g.Step(ModClock{double(b), 120.0, false});
    seq.push_back(g.stepIndex);
  }
  return seq;
}

TEST(EngineTransportTest, SyncedGateDirections) {
  EXPECT_EQ(GateSequence(0, 4, 5), (std::vector<int>{0, 1, 2, 3, 0}));
  EXPECT_EQ(GateSequence(1, 4, 4), (std::vector<int>{3, 2, 1, 0}));
  // Direction 2 plays both end steps twice, so its cycle is 2 * length = 8 calls.
  EXPECT_EQ(GateSequence(2, 4, 8), (std::vector<int>{0, 1, 2, 3, 3, 2, 1, 0}));
  for (int n = 1; n <= 16; ++n) {
    // The largest 31-bit number must still land on the last step, not one past it.
    EXPECT_EQ(ArpGate::RandomIndex(2147483647, n), n - 1);
    EXPECT_EQ(ArpGate::RandomIndex(0, n), 0);
  }
}

TEST(EngineTransportTest, GateFlagsAreOneBlockAndClearedWhenOff) {
  EngineRig rig;
  rig.Set("gate1.on=1");
  rig.Set("gate1.length=2");
  rig.Set("gate1.rate=1");
  rig.Set("gate1.step.2=1");
  rig.Set("gate1.glide=0");
  rig.host.transport.playing = true;
  int levelBlocks = 0;
  for (int b = 0; b < 8; ++b) {
    rig.host.transport.beatPosition = b * 0.5;  // two blocks per beat
    rig.Silence(32);
    levelBlocks += rig.engine->Trigger(6);
  }
  // Step 2 (value 1) comes on beats 1, 3: each sets the level flag once.
  EXPECT_EQ(levelBlocks, 2);
  // Beat 4 goes back to step 1, so the flag raised at beat 5 is a fresh one and still up when the
  // gate is switched off.
  rig.host.transport.beatPosition = 4.0;
  rig.Silence(32);
  rig.host.transport.beatPosition = 5.0;
  rig.Silence(32);
  ASSERT_EQ(rig.engine->Trigger(6), 1);
  rig.Set("gate1.on=0");
  rig.Silence(32);
  EXPECT_EQ(rig.engine->Trigger(6), 0);
}

TEST(EngineTransportTest, EnvelopeTriggerClearedWithoutInput) {
  EngineRig rig;
  rig.Set("env1.on=1");
  rig.Set("env1.output=linear");
  rig.Set("env1.gain=100");
  rig.Set("env1.attack=0");
  rig.Set("env1.hicut=1");
  Stereo loud(32);
  for (int i = 0; i < 32; ++i) loud.l[i] = loud.r[i] = std::sin(i * 0.1425);
  bool seen = false;
  // Stops at the first block that raises the flag, so that it is still up when the envelope is
  // switched off below.
  for (int b = 0; b < 128 && !seen; ++b) {
    rig.Render(Stereo(loud), 32);
    seen = rig.engine->Trigger(4);
  }
  ASSERT_TRUE(seen);
  rig.Set("env1.on=0");
  rig.Silence(32);
  EXPECT_EQ(rig.engine->Trigger(4), 0);
}

}  // namespace
