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
#include "../plugin/tone_clicks.h"
#include "engine_rig.h"

namespace {

// The rate of the sample every build runs, and the others the full table
// runs at (label long): the lowest, the common ones and the highest.
constexpr double kRate = 48000.0;
constexpr double kOtherRates[] = {8000.0, 22050.0, 32000.0, 44100.0, 96000.0, 192000.0};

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
  double limit = 2.0;  // the largest jump at 48 kHz, as a factor of the tone's
  // The switch's own fade steps once a block: over a fixed time, its steps
  // shrink as the rate rises, while the tone's second difference falls with
  // the square of the rate, so the same fade measures larger against the
  // tone in proportion to the rate: the bar rises with it from 48 kHz on.
  bool blockSteps = false;
};

// The largest second difference of x over [from, to).
double MaxSecondDifference(const std::vector<double>& x, size_t from, size_t to) {
  double m = 0.0;
  for (size_t i = std::max<size_t>(from, 2); i < to && i < x.size(); ++i)
    m = std::max(m, std::fabs(x[i] - 2.0 * x[i - 1] + x[i - 2]));
  return m;
}

void SwitchesAt(double rate) {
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
      {"limiter from off to a mode", {"limiter.mode=off"}, {}, {"limiter.mode=fast"}, 220.0, 50.0, true},
      {"limiter from off to a mode again",
       {"limiter.mode=slow1"},
       {"limiter.mode=off"},
       {"limiter.mode=slow1"},
       220.0,
       50.0,
       true},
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
  const size_t early = size_t(0.12 * rate), at = size_t(0.3 * rate), n = size_t(0.5 * rate), call = 256;
  for (const SwitchCase& c : cases) {
    EngineRig rig(rate);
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
        in.l[i] = in.r[i] = 0.25 * std::sin(2.0 * std::numbers::pi * c.hz * double(pos + i) / rate);
      const Stereo y = rig.Render(in, int32_t(call));
      out.insert(out.end(), y.l.begin(), y.l.end());
    }
    // The tone's own second difference before the switch and after it has
    // settled (a filter changes its level), against the 30 ms from the
    // switch on.
    const size_t ms = size_t(rate / 1000.0);
    const double clean = std::max(MaxSecondDifference(out, at - 100 * ms, at - 5 * ms),
                                  MaxSecondDifference(out, at + 100 * ms, at + 200 * ms));
    const double jump = MaxSecondDifference(out, at, at + 30 * ms);
    ASSERT_GT(clean, 0.0) << c.name;
    const double limit = c.blockSteps ? c.limit * std::max(1.0, rate / kRate) : c.limit;
    EXPECT_LT(jump / clean, limit) << c.name << " at " << rate << " Hz";
  }
}

TEST(SwitchesTest, FiltersAndEffectsSwitchedOnAndOffDoNotClick) { SwitchesAt(kRate); }

TEST(SwitchesTest, FiltersAndEffectsSwitchedAtEveryRate) {
  for (const double rate : kOtherRates) SwitchesAt(rate);
}

// The master DRIVE LP+HP's mode moved, and while its filters hand over
// side by side (40 ms warming, then 5 ms) the master effect switched to
// REVERB and back to a fresh DRIVE a block or two later: the DRIVE that
// leaves fades out from its own output as it plays. Faded from one block of
// its output kept from before (the side-by-side hand-over's own buffer,
// which the fresh DRIVE's switch took over), it repeated that block, a
// buzz at the block rate: -17 dBFS above 4 kHz at 44.1 kHz against -47
// for the louder end played steadily, and -58 for the same switches
// without the mode move.
// The bar: what the ends play steadily (DRIVE in either mode, REVERB), 10
// dB above the louder; the same switch without the mode move meets it.
TEST(SwitchesTest, ADriveDisplacedDuringItsModeHandOverFadesFromItsOwnOutput) {
  struct Run {
    bool modeMove, displaced;
    int32_t endMode;      // the mode it plays at the end (and left at, unmoved)
    const char* master;   // the effect left playing, unmoved
  };
  for (const double rate : {8000.0, 44100.0, 48000.0, 96000.0, 192000.0}) {
    const double edge = std::min(4000.0, rate / 4.0);
    const size_t call = 32, n = size_t(0.8 * rate) / call * call, at = size_t(0.4 * rate) / call * call;
    // `intoMs` after the mode moved, switched away; back `backBlocks`
    // blocks after that.
    auto render = [&](const Run& r, double intoMs, size_t backBlocks) {
      EngineRig rig(rate);
      for (const char* s : {"setup=default", "dry=0", "line1.feedback=0", "line1.time.left=0.05",
                            "line1.time.right=0.05", "line1.jump=1", "line1.output=mute", "line1.send.on=1",
                            "line1.send=1", "master.level=1"})
        rig.Set(s);
      Engine& e = *rig.engine;
      // The drive at 10 %, its filters open, its gain at 60 %.
      auto drive = [&e](double mode) {
        for (int32_t k = 0; k < 4; ++k) e.SetMasterParam(k, std::array<double, 4>{0.1, 1.0, 0.6, mode}[size_t(k)]);
      };
      auto choose = [&e](int32_t c) {
        e.ChooseMasterEffect(c);
        e.CommitMasterEffect();
      };
      choose(std::string(r.master) == "reverb" ? 2 : 7);
      if (std::string(r.master) == "drive") drive(r.modeMove ? 0.0 : double(r.endMode));
      const size_t away = at + size_t(intoMs * rate / 1000.0) / call * call, back = away + backBlocks * call;
      std::vector<float> out;
      for (size_t pos = 0; pos < n; pos += call) {
        if (pos == at && r.modeMove) e.SetMasterParam(3, double(r.endMode));
        if (r.displaced && pos == away) choose(2);
        if (r.displaced && pos == back) {
          choose(7);
          drive(double(r.endMode));
        }
        Stereo in(call);
        for (size_t i = 0; i < call; ++i)
          in.l[i] = in.r[i] = 0.25 * std::sin(2.0 * std::numbers::pi * 220.0 * double(pos + i) / rate);
        const Stereo y = rig.Render(in, int32_t(call));
        for (size_t i = 0; i < call; ++i) out.push_back(float(y.l[i]));
      }
      return SwitchPeakDb(SwitchAbove4k(out, rate, edge), {{at, n}});
    };
    const double steady = std::max({render({false, false, 0, "drive"}, 0.0, 0), render({false, false, 5, "drive"}, 0.0, 0),
                                    render({false, false, 0, "reverb"}, 0.0, 0)});
    for (const double intoMs : {5.0, 20.0, 41.0})
      for (const size_t backBlocks : {size_t(1), size_t(2)})
        for (const bool modeMove : {false, true}) {
          const double peak = render({modeMove, true, 5, "drive"}, intoMs, backBlocks);
          EXPECT_TRUE(peak <= steady + 10.0 || peak < -70.0)
              << rate << " Hz, " << (modeMove ? "mode moved, " : "no mode move, ") << "switched away " << intoMs
              << " ms after, back " << backBlocks << " blocks later: " << peak << " dBFS above " << edge
              << " Hz, steady " << steady;
        }
  }
}

TEST(SwitchesTest, ATapReadAgainStartsAtTheSignal) {
  for (const double rate : {8000.0, 44100.0, 48000.0, 96000.0, 192000.0}) {
  SCOPED_TRACE(rate);
  // A tap read for the first time (or again after a pause) with memory
  // written: its interpolator starts at the sample before its first one and
  // its delay at the one asked for. Left as it was, an integer delay (the
  // interpolator's coefficient 1) would ring at half the rate with the
  // difference between its stale state and the signal, for good.
  EngineContext ctx;
  ctx.ApplyRate(rate);
  KVQMultiDelay d{ctx};
  d.AllocateLine(rate);
  d.SetMode(3);
  std::vector<double> written;
  for (int64_t t = 0; t < 9600; t += 32) {
    d.ReadTap(0, 1000.0);
    double b[32];
    for (int32_t i = 0; i < 32; ++i) {
      b[i] = 0.25 * std::sin(2.0 * std::numbers::pi * 440.0 * double(t + i) / rate);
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
}

}  // namespace
