// The musical time the host serves through the host callbacks, read the way
// a plug-in reads it.
#include <gtest/gtest.h>

#include "host/host_clock.h"

namespace {

struct Seen {
  double beat, tempo, barStart, sample;
  UInt32 toNextBeat, denominator;
  float numerator;
  bool playing;
};

Seen Read(vhost::HostClock& clock) {
  const HostCallbackInfo cb = clock.Callbacks();
  Seen s{};
  Boolean playing = 0, changed = 1, cycling = 1;
  Float64 cycleStart = -1, cycleEnd = -1;
  EXPECT_EQ(cb.beatAndTempoProc(cb.hostUserData, &s.beat, &s.tempo), noErr);
  EXPECT_EQ(cb.musicalTimeLocationProc(cb.hostUserData, &s.toNextBeat, &s.numerator, &s.denominator, &s.barStart), noErr);
  EXPECT_EQ(cb.transportStateProc(cb.hostUserData, &playing, &changed, &s.sample, &cycling, &cycleStart, &cycleEnd), noErr);
  EXPECT_FALSE(changed);
  EXPECT_FALSE(cycling);
  s.playing = playing;
  return s;
}

TEST(HostClockTest, BeatAdvancesWithTheFramesWhilePlaying) {
  struct Case {
    vhost::TransportSettings settings;
    long rate;
    int64_t frames;  // rendered before the read
    double beat, barStart, sample;
    UInt32 toNextBeat;
  };
  // 120 BPM at 48000 Hz: 24000 samples per beat; 20 BPM at 44100 Hz: 132300.
  const Case cases[] = {
      {{120, false, 0, 4, 4}, 48000, 48000, 0.0, 0.0, 0.0, 0},           // stopped: stays at the start
      {{120, false, 2, 4, 4}, 48000, 96000, 8.0, 8.0, 192000.0, 0},      // stopped at bar 2 of 4/4
      {{120, true, 2, 4, 4}, 48000, 0, 8.0, 8.0, 192000.0, 0},           // playing from bar 2: 8 beats
      {{120, true, 2, 4, 4}, 48000, 36000, 9.5, 8.0, 228000.0, 12000},   // half-way through beat 9
      {{120, true, 2, 6, 8}, 48000, 84000, 9.5, 9.0, 228000.0, 12000},   // 6/8: 3 beats a bar
      {{120, true, 1.5, 3, 4}, 48000, 0, 4.5, 3.0, 108000.0, 12000},     // 3/4, half a bar in
      {{20, true, 0, 4, 4}, 44100, 132300, 1.0, 0.0, 132300.0, 0},       // 20 BPM: 2 s a beat
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.settings.tempo << " BPM, bar " << c.settings.bar << ", "
                                    << c.settings.numerator << "/" << c.settings.denominator << ", "
                                    << c.frames << " frames");
    vhost::HostClock clock(c.settings, c.rate);
    clock.SetPosition(c.frames);
    const Seen s = Read(clock);
    EXPECT_EQ(s.beat, c.beat);
    EXPECT_EQ(s.tempo, c.settings.tempo);
    EXPECT_EQ(s.barStart, c.barStart);
    EXPECT_EQ(s.sample, c.sample);
    EXPECT_EQ(s.toNextBeat, c.toNextBeat);
    EXPECT_EQ(s.numerator, float(c.settings.numerator));
    EXPECT_EQ(s.denominator, UInt32(c.settings.denominator));
    EXPECT_EQ(s.playing, c.settings.playing);
  }
}

}  // namespace
