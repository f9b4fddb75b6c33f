// How the lines mix: pan, level, width and output mode; the master-effect
// send; the chaining buses; a slot's wet mix; the global width; the
// feedback matrix; the feedback signal's soft limit; and a follower
// listened to. Most cases pass a steady input (left 0.3, right 0.1)
// straight through a line (its delay part at gain 0, its direct part at 1)
// and read the settled output (the input's band limit passes a steady level
// within a few parts in ten million).
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "engine_rig.h"

namespace {

constexpr double kL = 0.3, kR = 0.1;

Stereo Steady(size_t n) {
  Stereo s(n);
  for (size_t i = 0; i < n; ++i) s.l[i] = kL, s.r[i] = kR;
  return s;
}

// Line j passes its input straight on; nothing else sounds.
void PassThrough(EngineRig& rig, int j, const std::string& input = "stereo") {
  const std::string p = "line" + std::to_string(j) + ".";
  for (const std::string& s : {p + "on=1", p + "input=" + input, p + "delay.gain=0", p + "direct.gain=1"})
    rig.Set(s);
}

struct Out {
  double l, r;
};
Out Settled(EngineRig& rig) {
  const Stereo y = rig.Render(Steady(32768));
  return {y.l.back(), y.r.back()};
}

TEST(LineMixTest, PanLevelWidthAndOutputMode) {
  struct Case {
    std::vector<std::string> sets;
    double pan, level, width;
    bool panFirst, swap;
  };
  const Case cases[] = {
      {{}, 0.0, 1.0, 100.0, false, false},
      {{"line1.pan=0.5", "line1.level=2"}, 0.5, 2.0, 100.0, false, false},
      {{"line1.pan=-0.25", "line1.width=0"}, -0.25, 1.0, 0.0, false, false},
      {{"line1.pan=0.5", "line1.width=50"}, 0.5, 1.0, 50.0, false, false},
      {{"line1.pan=0.5", "line1.width=50", "line1.pan.first=1"}, 0.5, 1.0, 50.0, true, false},
      {{"line1.pan=0.5", "line1.output=SWAP"}, 0.5, 1.0, 100.0, false, true},
  };
  for (const Case& c : cases) {
    EngineRig rig;
    rig.Set("dry=0");
    PassThrough(rig, 1);
    for (const std::string& s : c.sets) rig.Set(s);
    const Out y = Settled(rig);
    const double gl = std::min(1.0, 1.0 - c.pan) * c.level, gr = std::min(1.0, 1.0 + c.pan) * c.level;
    const double angle = (1.0 - 0.01 * c.width) * 0.7853981633974483;
    const double a = std::cos(angle), w = std::sin(angle);
    double l, r;
    if (c.panFirst) {
      l = a * gl * kL + w * gr * kR, r = a * gr * kR + w * gl * kL;
    } else {
      l = (a * kL + w * kR) * gl, r = (a * kR + w * kL) * gr;
    }
    if (c.swap) std::swap(l, r);
    EXPECT_NEAR(y.l, l, 2e-6) << c.sets.size() << " " << c.pan << " " << c.width;
    EXPECT_NEAR(y.r, r, 2e-6) << c.sets.size() << " " << c.pan << " " << c.width;
  }

  // MUTE keeps the line out of the mix.
  EngineRig rig;
  rig.Set("dry=0");
  PassThrough(rig, 1);
  rig.Set("line1.output=MUTE");
  const Out y = Settled(rig);
  EXPECT_EQ(y.l, 0.0);
  EXPECT_EQ(y.r, 0.0);
}

TEST(LineMixTest, MasterSendAndGlobalWidth) {
  // A muted line still sends: its input point at half, through a master
  // effect that passes it (bypassed) at the master level.
  EngineRig rig;
  rig.Set("dry=0");
  PassThrough(rig, 1);
  for (const char* s : {"line1.output=MUTE", "line1.send.on=1", "line1.send=0.5", "line1.send.source=input",
                        "master.effect=FIX EQ", "master.level=0.8"})
    rig.Set(s);
  rig.engine->MasterEffect(4)->bypass = 1;
  Out y = Settled(rig);
  EXPECT_NEAR(y.l, kL * 0.5 * 0.8, 2e-6);
  EXPECT_NEAR(y.r, kR * 0.5 * 0.8, 2e-6);
  // No send while the master effect is OFF.
  rig.Set("master.effect=OFF");
  y = Settled(rig);
  EXPECT_EQ(y.l, 0.0);

  // Global width: M = (L + R) mid, S = (L - R) side; 0 % mono, 150 % mid
  // 0.25 and side 0.5.
  struct Case {
    double width, mid, side;
  };
  for (const Case& c : {Case{0.0, 0.5, 0.0}, Case{50.0, 0.5, 0.25}, Case{150.0, 0.25, 0.5}, Case{100.0, 0.5, 0.5}}) {
    EngineRig w;
    w.Set("dry=0");
    PassThrough(w, 1);
    w.Set("width=" + std::to_string(c.width));
    const Out o = Settled(w);
    const double m = (kL + kR) * c.mid, s = (kL - kR) * c.side;
    EXPECT_NEAR(o.l, m + s, 2e-6) << c.width;
    EXPECT_NEAR(o.r, m - s, 2e-6) << c.width;
  }
}

TEST(LineMixTest, ChainingBuses) {
  // The lines below the taker take stereo, left and right and give their
  // input as their direct output, muted; the taker (line 4, or line 3 with
  // line 4 off) passes on what it takes.
  struct Case {
    const char* input;
    double l, r;
    bool lineOneOff;
    int taker = 4;
  };
  const Case cases[] = {
      {"SLOT 1", kL, kR, false},
      {"SLOT 2", kL, kL, false},
      {"SLOT 3", kR, kR, false},
      {"SLOT 1+2", kL + kL, kR + kL, false},
      {"SLOT 1+3", kL + kR, kR + kR, false},
      {"SLOT 2+3", kL + kR, kL + kR, false},
      {"SLOT 1+2+3", kL + kL + kR, kR + kL + kR, false},
      {"SLOT 1+2", kL, kL, true},  // line 1 off: the other line alone
      {"SLOT 1+2", kL + kL, kR + kL, false, 3},
      {"SLOT 1+2", kL, kL, true, 3},  // and with line 4 off as well
  };
  for (const Case& c : cases) {
    EngineRig rig;
    rig.Set("dry=0");
    const char* inputs[3] = {"stereo", "left", "right"};
    for (int j = 1; j < c.taker; ++j) {
      PassThrough(rig, j, inputs[j - 1]);
      const std::string p = "line" + std::to_string(j) + ".";
      rig.Set(p + "output=MUTE");
      rig.Set(p + "direct.out=INPUT");
    }
    if (c.lineOneOff) rig.Set("line1.on=0");
    PassThrough(rig, c.taker, c.input);
    const Out y = Settled(rig);
    EXPECT_NEAR(y.l, c.l, 2e-6) << c.input << c.lineOneOff << c.taker;
    EXPECT_NEAR(y.r, c.r, 2e-6) << c.input << c.lineOneOff << c.taker;
  }
}

TEST(LineMixTest, FeedbackSignalIsSoftLimited) {
  // A loud tone through a line (route DUAL): each sample x of its delay
  // output enters its feedback bus as x within +-1, else as
  // +-1 + 0.5 (x -+ 1) / x, so the bus stays within (-1.5, 1.5).
  EngineRig rig;
  rig.Set("dry=0");
  PassThrough(rig, 1);
  rig.Set("line1.time.left=0.01");
  rig.Set("line1.time.right=0.01");
  Stereo in(8192);
  for (size_t i = 0; i < in.size(); ++i) in.l[i] = in.r[i] = 3.0 * std::sin(0.02 * double(i));
  int above = 0, below = 0;
  rig.onProcess = [&](bool after) {
    if (!after) return;
    const Engine::Line& l = rig.engine->GetLine(0);
    for (int ch = 0; ch < 2; ++ch) {
      for (int i = 0; i < 32; ++i) {
        const double x = l.point[kPointDelay][ch][i], y = l.fbBus[ch][i];
        double expected = x;
        if (x > 1.0) expected = 1.0 + 0.5 * (x - 1.0) / x, ++above;
        if (x < -1.0) expected = -1.0 - 0.5 * (x + 1.0) / x, ++below;
        ASSERT_EQ(y, expected) << x;
      }
    }
  };
  rig.Render(in, 32);
  EXPECT_GT(above, 100);
  EXPECT_GT(below, 100);
}

TEST(LineMixTest, SlotWetMix) {
  // A PRE slot whose effect passes nothing of a steady input (a high-pass at
  // the top), 30 % wet: 70 % of the input remains.
  EngineRig rig;
  rig.Set("dry=0");
  PassThrough(rig, 1);
  for (const char* s : {"line1.pre.effect=57", "line1.pre.on=1", "line1.pre.p1=1", "line1.pre.p5=0.3"}) rig.Set(s);
  const Out y = Settled(rig);
  EXPECT_NEAR(y.l, 0.7 * kL, 1e-6);
  EXPECT_NEAR(y.r, 0.7 * kR, 1e-6);
}

// The largest magnitude of x in [from, to).
double Peak(const std::vector<double>& x, size_t from, size_t to) {
  double p = 0.0;
  for (size_t i = from; i < to && i < x.size(); ++i) p = std::max(p, std::fabs(x[i]));
  return p;
}

TEST(LineMixTest, FeedbackMatrix) {
  // Line 2 echoes an impulse after 100 ms (muted, so only its feedback
  // signal counts); line 1 hears nothing of the input and takes half of
  // line 2's feedback signal through its matrix at its own feedback 0.8,
  // then repeats it 50 ms later: its echo at 150 ms is 0.4 of line 2's.
  auto render = [](const std::vector<std::string>& extra) {
    EngineRig rig;
    for (const char* s : {"dry=0", "line1.on=1", "line1.input=fx", "line1.time.left=0.05", "line1.time.right=0.05",
                          "line1.feedback=0.8", "line1.jump=1", "line1.matrix.on=1", "line1.matrix.from2=0.5",
                          "line2.on=1", "line2.input=stereo", "line2.time.left=0.1", "line2.time.right=0.1",
                          "line2.feedback=0", "line2.jump=1"})
      rig.Set(s);
    for (const std::string& s : extra) rig.Set(s);
    return rig.Render(Impulse(24000, 8000));
  };
  const Stereo alone = render({"line1.on=0"});
  const Stereo matrix = render({"line2.output=MUTE"});
  const size_t echo2 = 8000 + 4410, echo1 = echo2 + 2205;
  const double a = Peak(alone.l, echo2 - 100, echo2 + 100);
  ASSERT_GT(a, 0.1);
  EXPECT_NEAR(Peak(matrix.l, echo1 - 100, echo1 + 100) / a, 0.4, 0.01);
  EXPECT_NEAR(Peak(matrix.r, echo1 - 100, echo1 + 100) / a, 0.4, 0.01);
  EXPECT_LT(Peak(matrix.l, 0, echo1 - 100), 2e-6);
  // A line whose delay is off gives the matrix nothing.
  const Stereo off = render({"line2.output=MUTE", "line2.delay=0"});
  EXPECT_LT(Peak(off.l, 0, off.size()), 2e-6);
}

TEST(LineMixTest, FollowerListened) {
  // A follower listened to takes both output channels with its own signal;
  // the second follower is applied after the first.
  EngineRig rig;
  PassThrough(rig, 1);
  for (const char* s : {"env1.on=1", "env1.source=IN LEFT", "env1.listen=1", "env1.gain=1", "env1.depth=1",
                        "env2.on=1", "env2.source=IN RIGHT", "env2.listen=1", "env2.gain=1", "env2.depth=1",
                        "env2.attack=10", "env2.release=100", "env2.hicut=1", "env2.output=LINEAR"})
    rig.Set(s);
  std::vector<double> previous(32, 0.0);
  for (int b = 0; b < 200; ++b) {
    const Stereo y = rig.Render(Noise(32, uint32_t(b + 1)), 32);
    for (int i = 0; i < 32; ++i) {
      ASSERT_EQ(y.l[size_t(i)], previous[size_t(i)]) << b << " " << i;
      ASSERT_EQ(y.r[size_t(i)], previous[size_t(i)]) << b << " " << i;
    }
    const double* e = rig.engine->GetEnvelope(1).outputBlock;
    previous.assign(e, e + 32);
  }
  EXPECT_NE(previous[0], 0.0);
}

}  // namespace
