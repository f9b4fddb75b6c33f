// Filters and effects switched on and off while a steady tone plays: the
// switch moved between render calls, the output goes on without a click. A
// click shows as a jump of the waveform's second difference; switched
// cleanly it stays within a small factor of the tone's own. From the
// memory a filter was left with, or a cleared one, the jumps were 40 to
// 1100 times the tone's.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <string>
#include <vector>

#include "engine/context.h"
#include "engine/kvq_multi_delay.h"
#include "engine_rig.h"

namespace {

constexpr double kRate = 48000.0;

// A setting, or a switch as the parameter handler moves it: "slot N on|off"
// (a slot switched on starts cleared), "master.bypass=0|1".
void Apply(EngineRig& rig, const std::string& s) {
  Engine& e = *rig.engine;
  if (s.rfind("slot ", 0) == 0) {
    const int32_t slot = std::stoi(s.substr(5));
    const bool on = s.find(" on") != std::string::npos;
    e.SetSlotOn(slot, on);
    if (on) e.ResetSlotFirstPair(slot, false);
  } else if (s.rfind("master.bypass=", 0) == 0) {
    e.SetMasterBypass(s.back() == '1');
  } else {
    rig.Set(s);
  }
}

struct SwitchCase {
  const char* name;
  std::vector<std::string> setup;
  std::vector<std::string> earlier;  // moved 0.12 s in, if any
  std::vector<std::string> change;   // moved 0.3 s in
  double hz = 220.0;
  double limit = 2.0;  // the largest jump, as a factor of the tone's
};

// The largest second difference of x over [from, to).
double MaxSecondDifference(const std::vector<double>& x, size_t from, size_t to) {
  double m = 0.0;
  for (size_t i = std::max<size_t>(from, 2); i < to && i < x.size(); ++i)
    m = std::max(m, std::fabs(x[i] - 2.0 * x[i - 1] + x[i - 2]));
  return m;
}

TEST(SwitchesTest, FiltersAndEffectsSwitchedOnAndOffDoNotClick) {
  const std::vector<std::string> sendToMaster = {"line1.output=mute", "line1.send.on=1", "line1.send=1"};
  auto with = [](std::vector<std::string> a, const std::vector<std::string>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
  };
  const std::vector<std::string> fixEq = with(sendToMaster, {"master.effect=4", "master.p1=1.5", "master.p2=1000",
                                                             "master.p3=0.8", "master.p4=0.7"});
  const SwitchCase cases[] = {
      {"line low-pass on", {"line1.lowpass.on=0", "line1.lowpass.cutoff=0.95"}, {}, {"line1.lowpass.on=1"}},
      {"line low-pass off", {"line1.lowpass.on=1", "line1.lowpass.cutoff=0.7"}, {}, {"line1.lowpass.on=0"}},
      {"line high-pass on", {"line1.highpass.on=0", "line1.highpass.cutoff=0.5"}, {}, {"line1.highpass.on=1"}},
      {"line high-pass off", {"line1.highpass.on=1", "line1.highpass.cutoff=0.5"}, {}, {"line1.highpass.on=0"}},
      {"slot filter on", {"line1.post.effect=31", "line1.post.p1=1", "line1.post.p4=0", "line1.post.p5=1"}, {},
       {"slot 8 on"}},
      {"slot filter on again",
       {"line1.post.effect=31", "line1.post.p1=1", "line1.post.p4=0", "line1.post.p5=1", "slot 8 on"},
       {"slot 8 off"},
       {"slot 8 on"}},
      {"slot peak off", {"line1.post.effect=33", "line1.post.p1=0.5", "line1.post.p4=0.75", "line1.post.p5=1", "slot 8 on"},
       {},
       {"slot 8 off"}},
      {"slot compressor on again",
       {"line1.post.effect=37", "line1.post.p1=0.5", "line1.post.p2=4", "slot 8 on"},
       {"slot 8 off"},
       {"slot 8 on"}},
      {"master equaliser out of bypass", with(fixEq, {"master.bypass=1"}), {}, {"master.bypass=0"}},
      {"master drive LP+HP out of bypass",
       with(sendToMaster, {"master.effect=7", "master.p1=0", "master.p2=1", "master.bypass=1"}),
       {},
       {"master.bypass=0"}},
      {"master equaliser into bypass", fixEq, {}, {"master.bypass=1"}},
      // An effect that rings long at its own frequencies keeps running on
      // the slot's input while switched off: started from its input alone
      // it rang, 10 to 25 times the tone's.
      {"slot vowel on", {"line1.post.effect=36", "line1.post.p1=0.2", "line1.post.p4=1", "line1.post.p5=1"}, {},
       {"slot 8 on"}},
      {"slot phaser on",
       {"line1.post.effect=3", "line1.post.p1=0.5", "line1.post.p2=1", "line1.post.p3=8", "line1.post.p5=0.5"},
       {},
       {"slot 8 on"}},
      // The wet signal goes from the chain's delay to the limiter's
      // look-ahead: taken over at the gain the limiter started with, or
      // from what its look-ahead was left with, it jumped (260 to 360 times
      // the tone's). What stays is the mode change's own fade, which steps
      // once a block (up to 37 times the tone's here).
      {"limiter from off to a mode", {"limiter.mode=off"}, {}, {"limiter.mode=fast"}, 220.0, 50.0},
      {"limiter from off to a mode again",
       {"limiter.mode=slow1"},
       {"limiter.mode=off"},
       {"limiter.mode=slow1"},
       220.0,
       50.0},
      {"feedback shaper given a filter",
       {"line1.feedback.effect=15", "line1.feedback.p2=1", "line1.feedback.p3=26", "line1.feedback.p5=1", "slot 4 on"},
       {},
       {"line1.feedback.p3=0"}},
      // Sections that come in turn the phase at once, by design (the jump
      // is 6 times the tone's); from the histories they were left with it
      // was 60 times.
      {"phaser sections taken back",
       {"line1.post.effect=3", "line1.post.p1=0.5", "line1.post.p2=1", "line1.post.p3=8", "line1.post.p5=1", "slot 8 on"},
       {"line1.post.p3=2"},
       {"line1.post.p3=8"},
       1000.0,
       10.0},
  };
  // The output's fade-in after the reset is over, echo included, by 0.2 s.
  const size_t early = size_t(0.12 * kRate), at = size_t(0.3 * kRate), n = size_t(0.5 * kRate), call = 256;
  for (const SwitchCase& c : cases) {
    EngineRig rig(kRate);
    for (const char* s : {"setup=default", "dry=0", "line1.feedback=0", "line1.time.left=0.05", "line1.time.right=0.05",
                          "line1.jump=1"})
      rig.Set(s);
    for (const std::string& s : c.setup) Apply(rig, s);
    std::vector<double> out;
    for (size_t pos = 0; pos < n; pos += call) {
      if (pos == (early / call) * call)
        for (const std::string& s : c.earlier) Apply(rig, s);
      if (pos == (at / call) * call)
        for (const std::string& s : c.change) Apply(rig, s);
      Stereo in(call);
      for (size_t i = 0; i < call; ++i)
        in.l[i] = in.r[i] = 0.25 * std::sin(2.0 * std::numbers::pi * c.hz * double(pos + i) / kRate);
      const Stereo y = rig.Render(in, int32_t(call));
      out.insert(out.end(), y.l.begin(), y.l.end());
    }
    // The tone's own second difference before the switch and after it has
    // settled (a filter changes its level), against the 30 ms from the
    // switch on.
    const size_t ms = size_t(kRate / 1000.0);
    const double clean = std::max(MaxSecondDifference(out, at - 100 * ms, at - 5 * ms),
                                  MaxSecondDifference(out, at + 100 * ms, at + 200 * ms));
    const double jump = MaxSecondDifference(out, at, at + 30 * ms);
    ASSERT_GT(clean, 0.0) << c.name;
    EXPECT_LT(jump / clean, c.limit) << c.name;
  }
}

TEST(SwitchesTest, ATapReadAgainStartsAtTheSignal) {
  // A tap read for the first time (or again after a pause) with memory
  // written: its interpolator starts at the sample before its first one and
  // its delay at the one asked for. Left as it was, an integer delay (the
  // interpolator's coefficient 1) would ring at half the rate with the
  // difference between its stale state and the signal, for good.
  EngineContext ctx;
  ctx.ApplyRate(kRate);
  KVQMultiDelay d{ctx};
  d.AllocateLine(kRate);
  d.SetMode(3);
  std::vector<double> written;
  for (int64_t t = 0; t < 9600; t += 32) {
    d.ReadTap(0, 1000.0);
    double b[32];
    for (int32_t i = 0; i < 32; ++i) {
      b[i] = 0.25 * std::sin(2.0 * std::numbers::pi * 440.0 * double(t + i) / kRate);
      written.push_back(b[i]);
    }
    d.WriteLineBlock(b);
  }
  // Tap 5 read for the first time, 2000 samples back: the memory as
  // written, from its first sample on.
  const double* y = d.ReadTap(5, 2000.0);
  const size_t w = written.size();
  for (int32_t i = 0; i < 32; ++i) EXPECT_NEAR(y[i], written[w + size_t(i) - 2000], 1e-4) << i;
}

}  // namespace
