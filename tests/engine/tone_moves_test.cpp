// Moves of the delay read's own settings that no knob glide of the delay
// time covers: the tapped mode's swell, and the depths of the delay times'
// modulation. A tone through line 1 with the setting jumped or ramped as
// automation moves it adds nothing above 4 kHz beyond the renders left at
// either end (10 dB), or stays below -70 dBFS (58 dB under the tone).
#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "slot_arrival.h"
#include "tone_moves.h"

namespace {

struct DelayMove {
  const char* name;
  std::vector<std::string> setup;  // set once, before the first host call
  std::string setting;             // "name=" of the setting moved
  double from, to;
};

// The setting left at `from`, left at `to`, jumped at 0.5 s and ramped
// over 0.5 to 0.8 s (a step before every host call) at `rate`: the moves'
// figures against the bar the two still renders give, above `hz`.
void ExpectMovesWithinBar(const DelayMove& m, double rate, double hz = 4000.0) {
  auto render = [&](auto value) {
    return MovedToneAbove4k(
        rate,
        [&](EngineRig& rig, double t) {
          if (t == 0.0)
            for (const std::string& s : m.setup) rig.Set(s);
          rig.Set(m.setting + std::to_string(value(t)));
        },
        0.2, hz);
  };
  const double still = std::max(render([&](double) { return m.from; }), render([&](double) { return m.to; }));
  const double bar = std::max(still + 10.0, -70.0);
  const double jump = render([&](double t) { return t < 0.5 ? m.from : m.to; });
  const double ramp = render([&](double t) { return m.from + (m.to - m.from) * std::clamp((t - 0.5) / 0.3, 0.0, 1.0); });
  EXPECT_LT(jump, bar) << m.name << " jump at " << rate << " (still " << still << ")";
  EXPECT_LT(ramp, bar) << m.name << " ramp at " << rate << " (still " << still << ")";
}

const std::vector<std::string> kTapped = {"line1.mode=tapped", "line1.taps=8", "line1.taps.time=0.05",
                                          "line1.taps.left=21845", "line1.taps.right=43690"};

// The swell's copies read at whole samples: taken at once, a moved swell
// stepped every copy's read and weight (-9 dBFS as a jump, -7 as a ramp at
// 44.1 kHz, against -57 left still). Falling from the top, where the
// copies are loudest and move fastest, a single glide set every copy
// sweeping through the memory within one block: -21 dBFS as a jump.
TEST(DelayMovesTest, SwellMovesWithoutSteps) {
  std::vector<std::string> setup = kTapped;
  for (double rate : {44100.0, 96000.0})
    for (const auto& [from, to] : {std::pair{0.0, 1.0}, std::pair{1.0, 0.0}})
      ExpectMovesWithinBar({"swell", setup, "line1.taps.swell=", from, to}, rate);
}

// A step's time moved under a swell: the taps after it glide, and their
// copies with them. Along the bare glide the copies started the sweep at
// full speed and bent at each block's start while their tap eased in
// through its memory's smoother (-42 dBFS as a jump at 48 kHz, against -59
// left still).
TEST(DelayMovesTest, SwellCopiesMoveWithTheirTap) {
  std::vector<std::string> setup = kTapped;
  setup.insert(setup.end(), {"line1.taps.swell=0.5", "line1.taps.time.depth=0"});
  for (double rate : {22050.0, 48000.0, 192000.0})
    for (const auto& [from, to] : {std::pair{1.0, 0.5}, std::pair{0.5, 1.0}})
      ExpectMovesWithinBar({"step time", setup, "line1.taps.time.2=", from, to}, rate);
}

// The first step's time moved from nothing to a full spacing and back
// under a swell: the first tap's copies pass the write, coming in and going
// one by one. Each turned within one block, which at 192 kHz is a sixth of
// a millisecond: -43 dBFS above 4 kHz as a jump or a ramp, against -69
// left still (at 96 kHz and below the block is long enough).
TEST(DelayMovesTest, SwellCopiesComeAndGoWithoutAClick) {
  std::vector<std::string> setup = kTapped;
  setup.insert(setup.end(), {"line1.taps.swell=0.5", "line1.taps.time.depth=0"});
  for (double rate : {44100.0, 96000.0, 192000.0})
    for (const auto& [from, to] : {std::pair{0.0, 1.0}, std::pair{1.0, 0.0}})
      ExpectMovesWithinBar({"first step time", setup, "line1.taps.time.1=", from, to}, rate);
}

// The swell moved between host calls, up and down, with the taps at 50 ms,
// arrives within a knob's 50 ms: 90 % of the change the renders left at
// either end differ by, after the line's 50 ms. Rising at the glides' own
// pace, two 20 ms one-poles in decibels in a row, it took 104 to 126 ms.
TEST(DelayMovesTest, SwellArrivesOnTime) {
  for (double rate : {8000.0, 44100.0, 192000.0})
    for (const auto& [from, to] : {std::pair{0.0, 1.0}, std::pair{1.0, 0.0}, std::pair{0.2, 0.7}}) {
      std::vector<std::string> at = kTapped;
      at.push_back("line1.taps.swell=" + std::to_string(from));
      const double ms = ArrivalMs(rate, at, "line1.taps.swell=" + std::to_string(to));
      EXPECT_GE(ms, 0.0);
      EXPECT_LT(ms, 50.0) << from << " to " << to << " at " << rate;
    }
}

// A delay time's modulation depth moved across the LFO's swing: the
// forward read's (up to 25 ms, in samples) and the taps' (up to 0.5 s).
// Moved at a gain's pace and taken once a block, the first clicked at -45
// dBFS (-68 left still) and the taps' swept tens of thousands of samples in
// a few blocks (-2 dBFS, -31 still); a line that started outside the
// delay's limits, where the taps' reach the shortest delay, gave -2 to
// -9 dBFS at 22.05 to 44.1 kHz.
TEST(DelayMovesTest, TimeModulationDepthsMoveWithinTheReadsBend) {
  const std::vector<std::string> lfo = {"lfo1.on=1", "lfo1.wave=sine", "lfo1.rate=0.5"};
  for (double rate : {8000.0, 22050.0, 44100.0}) {
    std::vector<std::string> forward = lfo;
    forward.push_back("line1.mod.time.source=lfo1");
    const double swing = 0.025 * rate;
    ExpectMovesWithinBar({"delay depth", forward, "line1.mod.time.depth=", -swing, swing}, rate);
    std::vector<std::string> taps = kTapped;
    taps.insert(taps.end(), lfo.begin(), lfo.end());
    taps.push_back("line1.mod.taptime.source=lfo1");
    ExpectMovesWithinBar({"tap time depth", taps, "line1.mod.taptime.depth=", -0.5, 0.5}, rate);
  }
}

// The left delay spread moved from the line's whole time (a delay of
// nothing) to 24 samples, and to 40 ms. Up to 32 kHz the shortest delay is
// a block, and the read stays there while the delay asked for lies below
// it: the glide's line began each block above it again (a sawtooth: a ramp
// to 40 ms gave -19 dBFS above 4 kHz at 22.05 kHz, -110 left still). Moving
// on from it, the read's newest point is one not yet written at each
// block's last sample: held at the written one before, it rang once a
// block (-58 dBFS above 2 kHz at 8 kHz).
TEST(DelayMovesTest, SpreadMovesBelowAndFromTheShortestDelay) {
  for (double rate : {8000.0, 22050.0, 32000.0})
    for (double to : {-0.05 * rate + 24.0, -0.01 * rate})
      ExpectMovesWithinBar({"spread", {}, "line1.spread.left=", -0.05 * rate, to}, rate, std::min(4000.0, rate / 4.0));
}

// The left input offset swept over its range (25 ms) at 8 kHz, above a
// quarter of the rate. Read on the line between two samples, the sweep was
// dulled and roughened by each sample it passed (-69 dBFS, -103 left
// still).
TEST(DelayMovesTest, OffsetSweepsCleanlyAtLowRates) {
  const double rate = 8000.0;
  ExpectMovesWithinBar({"offset", {}, "line1.offset.left=", 0.0, 0.025}, rate, rate / 4.0);
}

// The grain speed falling from its top to its bottom (two octaves up to two
// down). Taken at once, the grains' pitch bent with a corner (-35 dBFS above
// 2 kHz at 8 kHz, -67 left still).
TEST(DelayMovesTest, GrainSpeedGlides) {
  for (double rate : {8000.0, 22050.0})
    ExpectMovesWithinBar({"grain speed", {"line1.mode=grain"}, "line1.grain.speed=", 1.0, -1.0}, rate,
                         std::min(4000.0, rate / 4.0));
}

// The line's pan and level, and the input's and level's modulation depths,
// jumped at 8 kHz, measured above a quarter of the rate. A block is 4 ms
// there: the pan and the depths reached the output's one-pole as a step,
// and the level's block steps went in two-block stages with corners
// between (-64 to -70 dBFS, -88 to -103 left still).
TEST(LineGainMovesTest, PanLevelAndDepthsMoveWithoutACornerAtLowRates) {
  const std::vector<std::string> lfo = {"lfo1.on=1", "lfo1.wave=sine", "lfo1.rate=0.5"};
  std::vector<std::string> input = lfo, level = lfo;
  input.push_back("line1.input.gain.mod.source=lfo1");
  level.push_back("line1.level.mod.source=lfo1");
  const double rate = 8000.0, hz = rate / 4.0;
  for (const DelayMove& m : std::vector<DelayMove>{{"pan", {}, "line1.pan=", -1.0, 1.0},
                                                   {"level", {}, "line1.level=", 4.0, 0.0},
                                                   {"input depth", input, "line1.input.gain.mod.depth=", 0.0, 1.0},
                                                   {"level depth", level, "line1.level.mod.depth=", 0.0, 1.0}})
    ExpectMovesWithinBar(m, rate, hz);
}

}  // namespace
