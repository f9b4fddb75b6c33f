// The line chain: routes, proportional feedback, the tapped mode, and reads
// after the delay memory shrinks.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <utility>

#include "effect_test_util.h"
#include "engine_rig.h"
#include "tone_moves.h"

namespace {

void OneLine(EngineRig& rig, double seconds) {
  rig.Set("dry=0");
  rig.Set("line1.on=1");
  rig.Set("line1.input=stereo");
  rig.Set("line1.time.left=" + std::to_string(seconds));
  rig.Set("line1.time.right=" + std::to_string(seconds));
  rig.Set("line1.jump=1");
}

TEST(EngineLinesTest, MixRouteFeedsDifferenceAndSum) {
  EngineRig rig;
  OneLine(rig, 0.01);
  rig.Set("line1.route=mix");
  rig.Set("line1.feedback=0.5");
  Stereo in = Noise(4096, 5, 0.2);
  for (auto& v : in.r) v *= 0.3;
  rig.Render(in);
  const Engine::Line& l = rig.engine->GetLine(0);
  EXPECT_DOUBLE_EQ(l.fbAmount[0], 0.35);
  EXPECT_DOUBLE_EQ(l.fbAmount[1], 0.35);
  for (int i = 0; i < 32; ++i) {
    double dl = l.point[kPointDelay][0][i], dr = l.point[kPointDelay][1][i];
    EXPECT_DOUBLE_EQ(l.fbBus[0][i], dl - dr);
    EXPECT_DOUBLE_EQ(l.fbBus[1][i], dl + dr);
  }
}

TEST(EngineLinesTest, ProportionalFeedback) {
  EngineRig rig;
  OneLine(rig, 0.5);
  rig.Set("line1.time.right=0.25");
  rig.Set("line1.feedback=0.5");
  rig.Set("line1.proportional=1");
  rig.Silence(64);
  const Engine::Line& l = rig.engine->GetLine(0);
  EXPECT_DOUBLE_EQ(l.fbAmount[0], 0.5);
  EXPECT_DOUBLE_EQ(l.fbAmount[1], std::sqrt(0.5));
}

// Onsets of the taps: the start of every run of output above the threshold.
std::vector<int64_t> Onsets(const std::vector<double>& v, int64_t from) {
  std::vector<int64_t> out;
  bool inside = false;
  int64_t quiet = 0;
  for (size_t i = size_t(from); i < v.size(); ++i) {
    bool loud = std::fabs(v[i]) >= 0.001;
    if (loud && !inside) out.push_back(int64_t(i));
    if (loud) {
      inside = true;
      quiet = 0;
    } else if (++quiet > 40) {
      inside = false;
    }
  }
  return out;
}

void Tapped(EngineRig& rig, int taps, double spacing, double swing) {
  OneLine(rig, 0.5);
  rig.Set("line1.mode=tapped");
  rig.Set("line1.taps=" + std::to_string(taps));
  rig.Set("line1.taps.feedback=1");
  rig.Set("line1.taps.time=" + std::to_string(spacing));
  rig.Set("line1.taps.swing=" + std::to_string(swing));
}

TEST(EngineLinesTest, TappedSpacingAndSwing) {
  const size_t at = 8000;
  {
    EngineRig rig;
    Tapped(rig, 1, 0.1, 0.25);
    Stereo out = rig.Render(Impulse(at + 20000, at));
    EXPECT_EQ(Onsets(out.l, 0), (std::vector<int64_t>{int64_t(at) + 76 + int64_t(1.25 * 4410)}));
  }
  EngineRig rig;
  Tapped(rig, 4, 0.1, 0.5);
  Stereo out = rig.Render(Impulse(at + 30000, at));
  int64_t base = int64_t(at) + 76;
  // 1.5 T, 0.5 T, 1.5 T, 0.5 T apart.
  std::vector<int64_t> expected = {base + 6615, base + 8820, base + 15435, base + 17640};
  std::vector<int64_t> got = Onsets(out.l, 0);
  ASSERT_EQ(got.size(), expected.size());
  for (size_t k = 0; k < got.size(); ++k) EXPECT_NEAR(got[k], expected[k], 1) << k;
}

TEST(EngineLinesTest, TapsPastTheMemoryAreSilentAndFeedNothing) {
  EngineRig rig;
  Tapped(rig, 16, 3.0, 0.0);
  rig.Set("line1.taps.feedback=16");  // at 48 s: far past the memory
  rig.Set("line1.feedback=1.0");
  rig.Set("line1.taps.out=last");
  const size_t at = 4000;
  Stereo out = rig.Render(Impulse(at + 44100 * 12, at), 4096);
  // Taps 1 and 2 (3 s, 6 s) sound once; nothing repeats from the skipped taps.
  std::vector<int64_t> got = Onsets(out.l, 0);
  ASSERT_EQ(got.size(), 2u);
  EXPECT_NEAR(got[0], int64_t(at) + 76 + 3 * 44100, 1);
  EXPECT_NEAR(got[1], int64_t(at) + 76 + 6 * 44100, 1);
  const Engine::Line& l = rig.engine->GetLine(0);
  for (int i = 0; i < 32; ++i) EXPECT_EQ(l.fbBus[0][i], 0.0);
}

TEST(EngineLinesTest, GrainsAddNothingAboveTheBandAtAnySpeed) {
  // A 440 Hz sine through a grain line (100 ms grains, 300 ms back): the
  // input's band limit leaves nothing above 16 kHz, and the grains and their
  // cross-fades add nothing there either, at speeds that read between
  // samples (0.5, sqrt 2) and at a whole step (2).
  for (double v : {-0.5, 0.25, 0.5}) {  // speed 2^(2 v)
    EngineRig rig;
    OneLine(rig, 0.3);
    rig.Set("line1.mode=grain");
    rig.Set("line1.grain.size=100");
    rig.Set("line1.grain.speed=" + std::to_string(v));
    Stereo in(44100 * 2);
    const fxtest::Signal tone = fxtest::Sine(440.0, 44100.0, int64_t(in.size()), 0.5);
    in.l = in.r = tone;
    const Stereo out = rig.Render(in, 4096);
    const fxtest::Signal late(out.l.begin() + 22050, out.l.end());
    EXPECT_GT(*std::max_element(late.begin(), late.end()), 0.3) << v;
    EXPECT_LT(fxtest::PeakAboveDb(late, 44100.0, 16000.0), -80.0) << v;
  }
}

TEST(EngineLinesTest, ShrinkingMemoryKeepsEveryReadInside) {
  // Long delays at 96 kHz in every mode, then 44.1 kHz: ASan watches the reads.
  EngineRig rig(96000.0);
  const char* modes[4] = {"forward", "reverse", "grain", "tapped"};
  for (int j = 0; j < 4; ++j) {
    std::string p = "line" + std::to_string(j + 1) + ".";
    rig.Set(p + "on=1");
    rig.Set(p + "mode=" + modes[j]);
    rig.Set(p + "time.left=8");
    rig.Set(p + "time.right=7.9");
    rig.Set(p + "feedback=0.9");
    rig.Set(p + "mod.depth=100");
    rig.Set(p + "jump=1");
  }
  rig.Set("line4.taps=16");
  rig.Set("line4.taps.time=0.5");
  rig.Set("line4.taps.swell=1");
  rig.Set("line2.reverse.fade=50");
  rig.Set("line3.grain.size=400");
  rig.Set("mod.depth=200");
  rig.Set("mod.rate=2");
  Stereo in = Noise(96000 * 9, 7);
  rig.Render(in, 4096);
  rig.host.rate = 44100.0;
  Stereo out = rig.Render(Noise(44100 * 3, 8), 4096);
  EXPECT_TRUE(Clean(out.l));
  EXPECT_TRUE(Clean(out.r));
  // The taps' smoothers were brought inside the shorter memory.
  KVQMultiDelay& d = rig.engine->Delay(3, 0);
  for (int t = 0; t < 16; ++t) EXPECT_LE(d.TapSmoother(t).stepState, double(d.Length() - 1));
}

}  // namespace

namespace {

// The L/R offset glides to a new time, as the delay time does: a jump or a
// sweep adds no click above 4 kHz to a tone (within 10 dB of the same
// render without the move), at every rate.
TEST(EngineLinesTest, OffsetMovesGlide) {
  auto offset = [](EngineRig& rig, double seconds) { rig.Set("line1.offset.left=" + std::to_string(seconds)); };
  const std::pair<const char*, std::function<void(EngineRig&, double)>> moves[] = {
      {"0 to 5 ms", [&](EngineRig& rig, double t) { offset(rig, t < 0.5 ? 0.0 : 0.005); }},
      {"5 ms to 0", [&](EngineRig& rig, double t) { offset(rig, t < 0.5 ? 0.005 : 0.0); }},
      {"swept", [&](EngineRig& rig, double t) { offset(rig, 0.005 - 0.005 * std::cos(2.0 * M_PI * 2.0 * t)); }},
  };
  for (double rate : {44100.0, 96000.0, 192000.0}) {
    const double still = MovedToneAbove4k(rate, [](EngineRig&, double) {});
    for (const auto& [name, move] : moves)
      EXPECT_LT(MovedToneAbove4k(rate, move), still + 10.0) << name << " at " << rate << " (still " << still << ")";
  }
}

}  // namespace

namespace {

// The line filter's cut-off in hertz, set as the plug-in's knob sets it.
void LineCutoff(EngineRig& rig, bool lowpass, double hz) {
  for (int32_t ch = 0; ch < 2; ++ch) {
    KVQMultiDelay& d = rig.engine->Delay(0, ch);
    VpBiquad& filter = lowpass ? d.lowpass : d.highpass;
    filter.mapCutoff = false;
    filter.SetParam(0, hz / rig.host.rate);
  }
}

// The line low-pass and high-pass cut-offs glide: a jump or a sweep on a
// tone the filter leaves alone adds no click or zipper above 4 kHz: within
// 10 dB of the same render with the cut-off left where it started, or at
// least 88 dB below the tone (-12 dBFS) where that render holds nothing but
// rounding. A jump gave -28 to -37 dBFS, a sweep -51; with the design
// stepping once a block (each step taken at once), -77 to -92.
TEST(EngineLinesTest, CutoffMovesGlide) {
  struct Move {
    const char* name;
    bool lowpass;
    std::function<double(double)> hz;  // by time in seconds
  };
  const Move moves[] = {
      {"low-pass 12000 to 6000 Hz", true, [](double t) { return t < 0.5 ? 12000.0 : 6000.0; }},
      {"low-pass 19999 to 7500 Hz", true, [](double t) { return t < 0.5 ? 19999.0 : 7500.0; }},
      {"low-pass 6000 to 12000 Hz", true, [](double t) { return t < 0.5 ? 6000.0 : 12000.0; }},
      {"low-pass swept 1000 to 8000 Hz", true, [](double t) { return 4500.0 - 3500.0 * std::cos(2.0 * M_PI * 2.0 * t); }},
      {"high-pass 25 to 80 Hz", false, [](double t) { return t < 0.5 ? 25.0 : 80.0; }},
      {"high-pass swept 25 to 80 Hz", false, [](double t) { return 52.5 - 27.5 * std::cos(2.0 * M_PI * 2.0 * t); }},
  };
  for (double rate : {44100.0, 96000.0, 192000.0}) {
    for (const Move& m : moves) {
      const std::string on = m.lowpass ? "line1.lowpass.on=1" : "line1.highpass.on=1";
      const double first = m.hz(0.0);
      const double still = MovedToneAbove4k(rate, [&](EngineRig& rig, double) {
        rig.Set(on);
        LineCutoff(rig, m.lowpass, first);
      });
      const double moved = MovedToneAbove4k(rate, [&](EngineRig& rig, double t) {
        rig.Set(on);
        LineCutoff(rig, m.lowpass, m.hz(t));
      });
      EXPECT_LT(moved, std::max(still + 10.0, -100.0)) << m.name << " at " << rate << " (still " << still << ")";
    }
  }
}

}  // namespace
