// Slot effects switched on while noise or a tone plays. A start that does
// not fit the signal shows two ways: as a burst (an order-4 filter whose
// memory was solved to match its first outputs put out about 1e6 from
// noise) and as a click, energy above 4 kHz that the effect left on does not
// have (a pitch shifter's first splice from memory it never wrote).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <string>
#include <vector>

#include "engine_rig.h"

namespace {

struct Case {
  const char* name;
  std::vector<std::string> setup;  // line 1's post slot, or the master section
  bool master = false;             // the master effect's bypass is switched
};

// Energy above 4 kHz, or a quarter of the rate where that is lower (at
// 8 kHz nothing lies above 4 kHz): two Butterworth high-pass sections of
// order 2.
double HighEnergy(const std::vector<double>& x, size_t from, size_t to, double rate) {
  const double edge = std::min(4000.0, rate / 4.0);
  const double w = 2.0 * std::numbers::pi * edge / rate, alpha = std::sin(w) / std::sqrt(2.0), c = std::cos(w);
  const double a0 = 1.0 + alpha;
  const double b[3] = {(1.0 + c) / 2.0 / a0, -(1.0 + c) / a0, (1.0 + c) / 2.0 / a0};
  const double a[2] = {-2.0 * c / a0, (1.0 - alpha) / a0};
  double s[2][4] = {};
  double e = 0.0;
  for (size_t i = 0; i < to; ++i) {
    double v = x[i];
    for (auto& m : s) {
      const double y = b[0] * v + b[1] * m[0] + b[2] * m[1] - a[0] * m[2] - a[1] * m[3];
      m[1] = m[0], m[0] = v, m[3] = m[2], m[2] = y;
      v = y;
    }
    if (i >= from) e += v * v;
  }
  return e;
}

double Peak(const std::vector<double>& x, size_t from, size_t to) {
  double m = 0.0;
  for (size_t i = from; i < to; ++i) m = std::max(m, std::fabs(x[i]));
  return m;
}

// Each case at each rate, from noise and from the tone; only the cases
// named in `only` where it is not empty.
void SwitchOnAt(const std::vector<double>& rates, const std::vector<std::string>& only) {
  const std::string seventh = std::to_string(7.0 / 12.0), fifthDown = std::to_string(-5.0 / 12.0);
  const Case cases[] = {
      {"order-4 low-pass, 50 Hz, full resonance", {"effect=30", "p4=16", "p1=0", "p2=1"}},
      {"order-4 low-pass, 1.2 kHz", {"effect=30", "p4=16", "p1=0.5", "p2=0"}},
      {"order-4 high-pass, 50 Hz, full resonance", {"effect=30", "p4=19", "p1=0", "p2=1"}},
      {"order-4 high-pass, 1.2 kHz", {"effect=30", "p4=19", "p1=0.5", "p2=0"}},
      {"low-pass, 50 Hz, full resonance", {"effect=31", "p1=0", "p2=1"}},
      {"low-pass, 3 kHz, full resonance", {"effect=31", "p1=0.68", "p2=1"}},
      {"multi, 4 sections, 50 Hz", {"effect=32", "p1=0", "p2=1"}},
      {"vowel", {"effect=36", "p1=0.2", "p4=1", "p5=1"}},
      {"vowel, third set", {"effect=36", "p1=0.8", "p2=0.67", "p4=0.5", "p5=1"}},
      {"pitch shift up, 50 ms", {"effect=4", "p1=" + seventh, "p3=50"}},
      {"pitch shift down, 10 ms", {"effect=4", "p1=-1", "p2=0.2", "p3=10"}},
      {"pitch shift st, 50 ms", {"effect=5", "p1=" + seventh, "p2=" + fifthDown, "p3=50"}},
      {"pitch shift st, 100 ms", {"effect=5", "p1=1", "p2=1", "p3=100"}},
      {"freq shift up", {"effect=1", "p1=0.75", "p2=200", "p3=0"}},
      {"freq shift with feedback", {"effect=1", "p1=0.2", "p2=500", "p3=0.6"}},
      {"phaser, 8 stages, feedback", {"effect=3", "p1=0.3", "p2=1", "p3=8", "p5=0.9"}},
      {"phaser, 2 stages", {"effect=3", "p1=0.7", "p2=1", "p3=2"}},
      {"comb, 100 Hz", {"effect=35", "p1=0.5", "p2=0.5", "p3=0", "p4=1"}},
      {"comb, 1 kHz filtered", {"effect=35", "p1=0.75", "p2=1", "p3=0.3", "p4=0.7"}},
      {"compressor", {"effect=37", "p1=0.5", "p2=4"}},
      {"compressor, hard, fast", {"effect=37", "p1=0.05", "p2=20", "p3=0.5", "p4=25", "p5=0.5"}},
      {"ring mod, sine", {"effect=2", "p1=0.5", "p2=0"}},
      {"ring mod, brighter, wobble", {"effect=2", "p1=0.5", "p2=0.5", "p3=1"}},
      {"lofi", {"effect=22", "p1=0.5", "p2=0.3", "p3=0.5", "p4=0.5"}},
      {"lofi, coarse", {"effect=22", "p1=1", "p2=0", "p3=0.9", "p4=0.9"}},
      {"phase filter, 7 stages", {"effect=34", "p1=0.5", "p2=1", "p4=1"}},
      {"phase filter, low, 5 stages", {"effect=34", "p1=0.1", "p2=0.8", "p4=0.5"}},
      {"saturate, no filter", {"effect=15", "p1=0.7", "p3=26"}},
      {"rectify, no filter", {"effect=17", "p1=0.5", "p3=26"}},
      {"destroy, no filter", {"effect=19", "p1=0.7", "p3=26"}},
      {"noise, no filter", {"effect=21", "p1=0.5", "p3=26"}},
      {"lofi i, no filter", {"effect=24", "p1=0.5", "p3=26"}},
      {"master vellum", {"master.effect=vellum"}, true},
      {"master reverb", {"master.effect=reverb"}, true},
      {"master room", {"master.effect=room"}, true},
  };
  size_t done = 0;
  for (const double rate : rates) {
    const size_t call = 256, at = size_t(0.3 * rate) / call * call, n = size_t(0.55 * rate) / call * call;
    // The hand-over from the input (5 ms) is over: from there on what
    // sounds is the effect's own start. The output comes later than the
    // switch by the engine's latency, which is counted in samples (a block
    // and a millisecond's worth): at 8 kHz it is 5 ms itself, and measured
    // from 10 ms after the switch the window began at the hand-over's last
    // sample, where the measuring filter still rang from the input's share.
    const size_t start = at + size_t(0.01 * rate), after = size_t(0.1 * rate);
    for (const bool tone : {false, true}) {
      Stereo in = Noise(n, 7, 0.5);
      if (tone)
        for (size_t i = 0; i < n; ++i) in.l[i] = in.r[i] = 0.25 * std::sin(2.0 * std::numbers::pi * 220.0 * double(i) / rate);
      const double inPeak = Peak(in.l, 0, n);
      for (const Case& c : cases) {
        if (!only.empty() && std::find(only.begin(), only.end(), std::string(c.name)) == only.end()) continue;
        ++done;
        // Switched on at `at`, and on from the start.
        std::vector<double> out[2];
        size_t latency = 0;
        for (int32_t run = 0; run < 2; ++run) {
          EngineRig rig(rate);
          for (const char* s : {"setup=default", "dry=0", "line1.feedback=0", "line1.time.left=0.05",
                                "line1.time.right=0.05", "line1.jump=1"})
            rig.Set(s);
          if (c.master) {
            // Line 1 sends to the master effect too.
            for (const char* s : {"line1.send.on=1", "line1.send=1", "master.level=1"}) rig.Set(s);
            for (const std::string& s : c.setup) rig.Set(s);
            rig.engine->SetMasterBypass(true);
          } else {
            for (const std::string& s : c.setup) rig.Set("line1.post." + s);
          }
          auto switchOn = [&] {
            if (c.master) {
              rig.engine->SetMasterBypass(false);
              return;
            }
            rig.engine->SetSlotOn(8, true);
            rig.engine->ResetSlotFirstPair(8, false);
          };
          if (run == 1) switchOn();
          for (size_t pos = 0; pos < n; pos += call) {
            if (run == 0 && pos == at) switchOn();
            Stereo part(call);
            std::copy_n(in.l.begin() + long(pos), call, part.l.begin());
            std::copy_n(in.r.begin() + long(pos), call, part.r.begin());
            const Stereo y = rig.Render(part, int32_t(call));
            out[run].insert(out[run].end(), y.l.begin(), y.l.end());
          }
          latency = size_t(std::max(rig.host.latency, 0));  // reported at the first render
        }
        const std::string what = std::string(c.name) + (tone ? ", tone at " : ", noise at ") + std::to_string(int(rate));
        const double peak = Peak(out[0], at, n), steadyPeak = Peak(out[1], at, n);
        EXPECT_LT(peak, 3.0 * std::max(inPeak, steadyPeak)) << what;
        const size_t from = start + latency;
        const double high = HighEnergy(out[0], from, from + after, rate);
        // A floor at -100 dB of the tone's power: a level nothing hears.
        const double floor = 1e-10 * 0.03125 * double(after);
        const double steadyHigh = std::max(HighEnergy(out[1], from, from + after, rate), floor);
        const double db = 10.0 * std::log10(std::max(high, floor) / steadyHigh);
        EXPECT_LT(db, 10.0) << what;
        std::printf("%-45s %-6s %6d peak %10.3g (on %8.3g, in %5.3g) high %+7.1f dB (on %7.1f dB)\n", c.name,
                    tone ? "tone" : "noise", int(rate), peak, steadyPeak, inPeak, db,
                    10.0 * std::log10(steadyHigh / double(after)));
      }
    }
  }
  EXPECT_EQ(done, 2 * rates.size() * (only.empty() ? std::size(cases) : only.size()));
}

// Every case at every rate (label long): the lowest, where a filter's
// start has the fewest samples to settle in and its resonance lies nearest
// the band measured, the common ones and the highest.
TEST(SwitchOnTest, EffectsSwitchedOnStartWithoutBurstOrClick) {
  SwitchOnAt({8000.0, 22050.0, 32000.0, 44100.0, 48000.0, 96000.0, 192000.0}, {});
}

// The filters that ring at their own frequencies, a pitch shifter and a
// master effect, at 8 and 48 kHz, in every build.
TEST(SwitchOnTest, ASampleAtTheLowestRateAndAtFortyEight) {
  SwitchOnAt({8000.0, 48000.0}, {"order-4 low-pass, 1.2 kHz", "order-4 high-pass, 1.2 kHz", "phase filter, 7 stages",
                                 "pitch shift up, 50 ms", "master room"});
}

// A pitch shifter's long window at 96 kHz, in every build: a head that
// wrapped within a sample of the newest read toward the ring's oldest sample
// and burst at the first splice after the switch.
TEST(SwitchOnTest, ALongPitchWindowAtNinetySix) { SwitchOnAt({96000.0}, {"pitch shift st, 100 ms"}); }

}  // namespace
