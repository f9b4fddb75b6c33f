// Cut-offs, resonances and gains set by a knob glide to a new value: a jump or a
// sweep of the slot filters, the shaper's filter and the master section's
// filters adds no click or zipper to a tone they leave alone.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "engine/context.h"
#include "engine/cutoff_glide.h"
#include "engine/slot_factory.h"
#include "engine/state_variable_filter.h"
#include "engine/vp_biquad.h"
#include "slot_arrival.h"
#include "tone_moves.h"

namespace {

// The knob position of a cut-off in Hz on the 50 Hz .. 20 kHz curve.
double Knob(double hz) { return std::clamp(std::log2(hz / 50.0) / 8.643856, 0.0, 1.0); }

struct Move {
  const char* name;
  std::function<double(double)> hz;  // by time in seconds
};

const Move kJumpDown = {"12000 to 6000 Hz", [](double t) { return t < 0.5 ? 12000.0 : 6000.0; }};
const Move kJumpFromTop = {"19999 to 7500 Hz", [](double t) { return t < 0.5 ? 19999.0 : 7500.0; }};
const Move kSweep = {"swept 1000 to 8000 Hz at 2 Hz",
                     [](double t) { return 4500.0 - 3500.0 * std::cos(2.0 * M_PI * 2.0 * t); }};
const Move kJumpUpLow = {"50 to 150 Hz", [](double t) { return t < 0.5 ? 50.0 : 150.0; }};
// A peak's gain from 0 dB to its full boost.
const Move kBoost = {"gain 0 dB to full boost", [](double t) { return t < 0.5 ? 0.5 : 1.0; }};

struct Filter {
  const char* name;
  std::vector<std::string> setup;  // applied once, before the first call
  std::string cutoff;              // the setting the move sets
  bool knob;                       // the move's Hz as a knob position, else its value as it is
  std::vector<const Move*> moves;
  double floor = -70.0;  // the bar where the unmoved render holds only rounding
};

// Within 10 dB of the same render with the setting left where it started,
// or at least 58 dB below the tone where that render holds only rounding.
// Without the glide a jump gave up to -24 dBFS and a sweep up to -41. The
// filters whose design moves a sample at a time while it glides are held
// to 78 dB below the tone (kClose): with the design stepping once a block
// they gave -61 to -92 dBFS at 44.1 kHz.
TEST(FilterGlideTest, KnobSetCutoffMovesGlide) {
  const std::vector<const Move*> lowPass = {&kJumpDown, &kJumpFromTop, &kSweep};
  const std::vector<const Move*> peakJumps = {&kJumpDown, &kJumpFromTop};
  const std::vector<const Move*> highPass = {&kJumpUpLow};
  const std::vector<const Move*> boost = {&kBoost};
  const std::string knob250 = "line1.pre.p1=" + std::to_string(Knob(250.0));
  const std::string knob1000 = "line1.pre.p1=" + std::to_string(Knob(1000.0));
  const std::vector<std::string> underLfo = {"line1.pre.effect=31",
                                             "line1.pre.p4=0",
                                             "line1.pre.on=1",
                                             "lfo1.on=1",
                                             "lfo1.rate=0.5",
                                             "line1.pre.param1.mod.source=lfo1",
                                             "line1.pre.param1.mod.depth=0.05"};
  const std::vector<std::string> twoBand = {"line1.send.on=1", "line1.send=1", "master.effect=2band", "master.p1=1",
                                            "master.p3=0.5"};
  constexpr double kClose = -90.0;
  const Filter filters[] = {
      {"MULTI 12dB LP", {"line1.pre.effect=31", "line1.pre.p4=0", "line1.pre.on=1"}, "line1.pre.p1", true, lowPass,
       kClose},
      {"MULTI 12dB HP", {"line1.pre.effect=31", "line1.pre.p4=3", "line1.pre.on=1"}, "line1.pre.p1", true, highPass},
      // The knob's part glides, the modulation goes on as it comes.
      {"MULTI 12dB LP under LFO 1", underLfo, "line1.pre.p1", true, peakJumps, kClose},
      {"HP/LP 24dB LP", {"line1.pre.effect=30", "line1.pre.p4=16", "line1.pre.on=1"}, "line1.pre.p1", true, lowPass,
       kClose},
      {"HP/LP 24dB HP", {"line1.pre.effect=30", "line1.pre.p4=19", "line1.pre.on=1"}, "line1.pre.p1", true, highPass,
       kClose},
      {"PEAK +24 dB", {"line1.pre.effect=33", "line1.pre.p4=1", "line1.pre.on=1"}, "line1.pre.p1", true, lowPass,
       kClose},
      {"PEAK at 250 Hz", {"line1.pre.effect=33", knob250, "line1.pre.on=1"}, "line1.pre.p4", false, boost},
      {"PEAK at 1000 Hz", {"line1.pre.effect=33", knob1000, "line1.pre.on=1"}, "line1.pre.p4", false, boost},
      // Its output gain falls as the boost rises, with the design.
      {"PEAK at 1000 Hz, gain compensated",
       {"line1.pre.effect=33", knob1000, "line1.pre.p5=1", "line1.pre.on=1"},
       "line1.pre.p4",
       false,
       boost},
      {"DRIVE LP+HP 48 dB LP",
       {"line1.pre.effect=56", "line1.pre.p4=1", "line1.pre.p3=0", "line1.pre.p1=0", "line1.pre.on=1"},
       "line1.pre.p2",
       true,
       lowPass,
       kClose},
      {"DRIVE LP+HP 48 dB HP",
       {"line1.pre.effect=56", "line1.pre.p4=1", "line1.pre.p3=0", "line1.pre.p2=1", "line1.pre.on=1"},
       "line1.pre.p1",
       true,
       highPass},
      {"SATURATE's LP", {"line1.pre.effect=14", "line1.pre.p1=0", "line1.pre.on=1"}, "line1.pre.p2", true, lowPass,
       kClose},
      {"MULTI SVF LP", {"line1.pre.effect=29", "line1.pre.p4=0", "line1.pre.on=1"}, "line1.pre.p1", true, lowPass,
       kClose},
      {"MULTI SVF HP", {"line1.pre.effect=29", "line1.pre.p4=3", "line1.pre.on=1"}, "line1.pre.p1", true, highPass,
       kClose},
      {"master 2 BAND EQ, +18 dB peak", twoBand, "master.p2", false, lowPass, kClose},
      {"master 2 BAND EQ, peak at 250 Hz",
       {"line1.send.on=1", "line1.send=1", "master.effect=2band", "master.p2=250", "master.p3=0.5"},
       "master.p1",
       false,
       boost},
      {"master 2 BAND EQ, peak at 5000 Hz",
       {"line1.send.on=1", "line1.send=1", "master.effect=2band", "master.p2=5000", "master.p3=0.5"},
       "master.p1",
       false,
       boost},
      {"master LO/HI SHELF, high shelf",
       {"line1.send.on=1", "line1.send=1", "master.effect=shelf", "master.p1=1", "master.p3=2"},
       "master.p4",
       false,
       lowPass},
      {"master DRIVE LP+HP, LP",
       {"line1.send.on=1", "line1.send=1", "master.effect=drive", "master.p4=0", "master.p3=0", "master.p1=0"},
       "master.p2",
       true,
       lowPass,
       kClose},
  };
  for (double rate : {44100.0, 96000.0, 192000.0}) {
    for (const Filter& f : filters) {
      for (const Move* m : f.moves) {
        auto render = [&](bool moving) {
          return MovedToneAbove4k(rate, [&](EngineRig& rig, double t) {
            if (t == 0.0)
              for (const std::string& s : f.setup) rig.Set(s);
            const double hz = m->hz(moving ? t : 0.0);
            rig.Set(f.cutoff + "=" + std::to_string(f.knob ? Knob(hz) : hz));
          });
        };
        const double still = render(false), moved = render(true);
        EXPECT_LT(moved, std::max(still + 10.0, f.floor))
            << f.name << ", " << m->name << " at " << rate << " (still " << still << ")";
      }
    }
  }
}

struct Coefficient {
  const char* name;
  std::vector<std::string> setup;  // applied once, before the first call
  std::string setting;             // the setting moved
  double from, to;                 // its values, as the setting takes them
};

// The setting jumped at 0.5 s and ramped from 0.5 s to 0.8 s: above `edge`
// within 10 dB of the louder of the renders left at `from` and at `to`, or
// below -70 dBFS.
void ExpectMoveWithinBar(const Coefficient& c, double rate, double edge = 4000.0) {
  auto render = [&](const std::function<double(double)>& value) {
    return MovedToneAbove4k(
        rate,
        [&](EngineRig& rig, double t) {
          if (t == 0.0)
            for (const std::string& s : c.setup) rig.Set(s);
          rig.Set(c.setting + "=" + std::to_string(value(t)));
        },
        0.2, edge);
  };
  const double still = std::max(render([&](double) { return c.from; }), render([&](double) { return c.to; }));
  const double jump = render([&](double t) { return t < 0.5 ? c.from : c.to; });
  const double ramp =
      render([&](double t) { return c.from + (c.to - c.from) * std::clamp((t - 0.5) / 0.3, 0.0, 1.0); });
  const double bar = std::max(still + 10.0, -70.0);
  EXPECT_LT(jump, bar) << c.name << ", jump at " << rate << " (still " << still << ")";
  EXPECT_LT(ramp, bar) << c.name << ", ramp at " << rate << " (still " << still << ")";
}

// The other coefficients a knob sets: a filter's resonance, a peak's or a
// shelf's or a vowel's gain, the comb's low-pass inside its loop; and the
// section counts and arrangement a DRIVE LP+HP's mode or a VARIABLE LPHP's
// slope knob sets, which hand over to filters of the new layout started
// at the signal (cleared at once, they gave -20 to -45 dBFS). Each moved at 0.5 s
// as a jump and as a 0.3 s ramp (a step at every host call): within 10 dB
// of the louder of the renders left at the start and at the end value, or
// 58 dB below the tone. Designed at once (the resonances, a vowel's gain)
// or without a glide (the comb's filters), a jump gave -26 to -70 dBFS and
// a ramp up to -43, stepping at every update.
TEST(FilterGlideTest, KnobSetCoefficientMovesGlide) {
  const auto at = [](const char* knob, double hz) { return std::string(knob) + "=" + std::to_string(Knob(hz)); };
  const std::vector<std::string> send = {"line1.send.on=1", "line1.send=1"};
  const auto master = [&send](std::vector<std::string> s) {
    s.insert(s.begin(), send.begin(), send.end());
    return s;
  };
  const Coefficient coefficients[] = {
      {"MULTI 12dB LP at 7500 Hz, resonance",
       {"line1.pre.effect=31", "line1.pre.p4=0", at("line1.pre.p1", 7500.0), "line1.pre.on=1"},
       "line1.pre.p2", 0.0, 1.0},
      {"MULTI 12dB HP at 1000 Hz, resonance",
       {"line1.pre.effect=31", "line1.pre.p4=3", at("line1.pre.p1", 1000.0), "line1.pre.on=1"},
       "line1.pre.p2", 0.0, 1.0},
      {"HP/LP 24dB LP at 7500 Hz, resonance",
       {"line1.pre.effect=30", "line1.pre.p4=16", at("line1.pre.p1", 7500.0), "line1.pre.on=1"},
       "line1.pre.p2", 0.0, 1.0},
      {"HP/LP 24dB HP at 1000 Hz, resonance",
       {"line1.pre.effect=30", "line1.pre.p4=19", at("line1.pre.p1", 1000.0), "line1.pre.on=1"},
       "line1.pre.p2", 0.0, 1.0},
      {"PEAK +24 dB at 6000 Hz, resonance",
       {"line1.pre.effect=33", "line1.pre.p4=1", at("line1.pre.p1", 6000.0), "line1.pre.on=1"},
       "line1.pre.p2", 0.0, 1.0},
      {"PEAK at 250 Hz, gain", {"line1.pre.effect=33", at("line1.pre.p1", 250.0), "line1.pre.on=1"},
       "line1.pre.p4", 0.5, 1.0},
      {"PEAK at 1000 Hz, gain", {"line1.pre.effect=33", at("line1.pre.p1", 1000.0), "line1.pre.on=1"},
       "line1.pre.p4", 0.5, 1.0},
      {"VOWEL, gain", {"line1.pre.effect=36", "line1.pre.p1=0.5", "line1.pre.on=1"}, "line1.pre.p4", 0.0, 1.0},
      {"SATURATE's LP at 7500 Hz, resonance",
       {"line1.pre.effect=14", "line1.pre.p1=0", at("line1.pre.p2", 7500.0), "line1.pre.on=1"},
       "line1.pre.p3", 0.0, 1.0},
      {"COMB's low-pass", {"line1.pre.effect=35", "line1.pre.on=1"}, "line1.pre.p4", Knob(19999.0), Knob(7500.0)},
      {"master 2 BAND EQ at 1000 Hz, gain", master({"master.effect=2band", "master.p2=1000", "master.p3=0.5"}),
       "master.p1", 0.5, 1.0},
      {"master FIX EQ, low shelf gain", master({"master.effect=fixeq", "master.p3=0.5", "master.p4=1"}),
       "master.p1", 1.0, 4.0},
      {"master LO/HI SHELF, high shelf gain",
       master({"master.effect=shelf", "master.p1=1", "master.p2=500", "master.p4=3000"}), "master.p3", 1.0, 4.0},
      // A mode or a section count: other sections, and for the mode their
      // arrangement (a ramp passes the counts between, each in turn).
      {"DRIVE LP+HP at 50 Hz and 1000 Hz, mode 12 dB series to 36 dB parallel",
       {"line1.pre.effect=56", "line1.pre.p1=0", at("line1.pre.p2", 1000.0), "line1.pre.p3=0", "line1.pre.on=1"},
       "line1.pre.p4", 0.0, 5.0},
      {"DRIVE LP+HP at 200 Hz and 2000 Hz, mode 24 dB series to 12 dB parallel",
       {"line1.pre.effect=56", at("line1.pre.p1", 200.0), at("line1.pre.p2", 2000.0), "line1.pre.p3=0",
        "line1.pre.on=1"},
       "line1.pre.p4", 1.0, 3.0},
      {"VARIABLE LPHP at 100 Hz and 1000 Hz, high-pass sections 1 to 4",
       {"line1.pre.effect=57", at("line1.pre.p1", 100.0), at("line1.pre.p3", 1000.0), "line1.pre.on=1"},
       "line1.pre.p2", 0.0, 3.0},
      {"VARIABLE LPHP at 100 Hz and 1000 Hz, low-pass sections 4 to 1",
       {"line1.pre.effect=57", at("line1.pre.p1", 100.0), at("line1.pre.p3", 1000.0), "line1.pre.on=1"},
       "line1.pre.p4", 3.0, 0.0},
  };
  for (double rate : {44100.0, 96000.0})
    for (const Coefficient& c : coefficients) ExpectMoveWithinBar(c, rate);
}

// Below 44.1 kHz the top of a cut-off knob's range lies above the highest
// frequency a design takes (0.49 of the rate), where the designs stand at
// that limit. A cut-off moved from there, or a spread that moves one
// instance's cut-off there and the other's away, glides as any move does
// (above a quarter of the rate where that is below 4 kHz). The ripple's
// flattening measured from beyond the limit gave -40 to -50 dBFS at 8 to
// 32 kHz (left: -93 to -114), measured per update at 8 kHz up to -66.
TEST(FilterGlideTest, CutoffMovedFromAboveTheDesignsGlides) {
  const Coefficient cases[] = {
      {"HP/LP 24dB LP, cut-off from the top", {"line1.pre.effect=30", "line1.pre.p4=16", "line1.pre.on=1"},
       "line1.pre.p1", 1.0, 0.3},
      {"HP/LP 24dB LP, cut-off to the top", {"line1.pre.effect=30", "line1.pre.p4=16", "line1.pre.on=1"},
       "line1.pre.p1", 0.3, 1.0},
      {"HP/LP 24dB LP at the middle, spread",
       {"line1.pre.effect=30", "line1.pre.p4=16", "line1.pre.p1=0.5", "line1.pre.on=1"}, "line1.pre.p3", -1.0, 1.0},
      {"HP/LP 24dB LP at the middle, spread back",
       {"line1.pre.effect=30", "line1.pre.p4=16", "line1.pre.p1=0.5", "line1.pre.on=1"}, "line1.pre.p3", 1.0, -1.0},
  };
  for (double rate : {8000.0, 22050.0, 32000.0})
    for (const Coefficient& c : cases) ExpectMoveWithinBar(c, rate, std::min(4000.0, rate / 4.0));
}

// The order-4 low-pass and high-pass moved between host calls low in the
// range, where their poles crowd next to z = 1, on noise: the glide's
// designs and the memory each step carries over stay stable (the output
// stays finite and within a small factor of the input). Memory written
// again from the last four inputs and outputs of a direct form of order 4
// there grew block after block until the output overflowed.
TEST(FilterGlideTest, LowMovesOfOrderFourStayStable) {
  for (double rate : {44100.0, 96000.0, 192000.0}) {
    for (const char* type : {"line1.pre.p4=16", "line1.pre.p4=19"}) {
      for (const char* resonance : {"line1.pre.p2=0", "line1.pre.p2=1"}) {
        EngineRig rig(rate);
        for (const char* s : {"dry=0", "line1.on=1", "line1.input=stereo", "line1.time.left=0.05",
                              "line1.time.right=0.05", "line1.jump=1", "line1.feedback=0", "line1.pre.effect=30",
                              type, resonance, "line1.pre.on=1"})
          rig.Set(s);
        const int32_t block = 97;
        const size_t n = size_t(1.5 * rate);
        const Stereo in = Noise(n, 7, 0.5);
        uint32_t x = 11;
        double peak = 0.0;
        bool finite = true;
        for (size_t pos = 0; pos < n; pos += size_t(block)) {
          // About every fourth call a new cut-off between 50 and 1000 Hz.
          x = x * 1664525u + 1013904223u;
          if (x >> 30 == 0) rig.Set("line1.pre.p1=" + std::to_string(0.5 * double(x >> 8) / 16777216.0));
          Stereo piece(std::min(size_t(block), n - pos));
          std::copy_n(in.l.begin() + pos, piece.size(), piece.l.begin());
          std::copy_n(in.r.begin() + pos, piece.size(), piece.r.begin());
          const Stereo y = rig.Render(piece, block);
          for (double v : y.l) finite &= std::isfinite(v), peak = std::max(peak, std::fabs(v));
        }
        EXPECT_TRUE(finite && peak < 8.0) << type << ", " << resonance << " at " << rate << ": peak " << peak;
      }
    }
  }
}

// A non-finite input while a cut-off glides: once the input is finite
// again, so is the output, and it is not silent. The signals a glide's
// blocks hand on to the next must not keep the bad value.
TEST(FilterGlideTest, NonFiniteInputWhileGlidingClears) {
  const std::pair<const char*, int32_t> slots[] = {{"MULTI 12dB LP", 31}, {"PEAK", 33}};
  for (const auto& [name, id] : slots) {
    for (const double bad : {std::numeric_limits<double>::infinity(), std::numeric_limits<double>::quiet_NaN()}) {
      EngineContext ctx;
      EffectHandle fx = MakeSlotEffect(ctx, id, false, nullptr);
      ASSERT_TRUE(fx) << name;
      fx->SetParam(0, 0.9);
      const fxtest::Signal tone = fxtest::Sine(220.0, ctx.Rate(), 44800, 0.5);
      fxtest::Render(*fx, fxtest::Signal(tone.begin(), tone.begin() + 4800));
      // The cut-off moves; a few blocks into its glide, the bad samples.
      fx->SetParam(0, 0.5);
      fxtest::Signal rest(tone.begin() + 4800, tone.end());
      for (size_t i = 320; i < 352; i += 3) rest[i] = bad;
      const fxtest::Signal y = fxtest::Render(*fx, rest);
      // From the next blocks on, while the glide still runs (it takes
      // about 0.1 s to arrive).
      double power = 0.0;
      for (size_t i = 448; i < y.size(); ++i) {
        ASSERT_TRUE(std::isfinite(y[i])) << name << " after " << bad << " at " << i;
        power += y[i] * y[i];
      }
      EXPECT_GT(power / double(y.size() - 448), 1e-3) << name << " after " << bad;
    }
  }
}

// At 8 kHz a cut-off knob's top (20 kHz) lies far above the highest
// frequency the designs take (0.49 of the rate): over the knob's last
// stretch the low-pass's cut-off stands there. The slot's order-4 Chebyshev
// low-pass, its knob moved within that stretch (as a jump or in host calls),
// plays what it plays left there, to within 1e-5 (the glide's blocks run
// a sample at a time, in another form than a still design's). A glide's step there was read as a sweep
// and flattened the ripple for an update: the design changed where its
// poles crowd next to z = -1, and rang (the whole knob moved from 0 to 1 in
// five host calls gave -42 dBFS above 2 kHz in the walk of the parameters,
// against -107 left at either end).
TEST(FilterGlideTest, CutoffMovedAboveTheTopOfTheLowestRate) {
  const double rate = 8000.0;
  const int64_t call = 512, calls = 12;
  const Signal tone = fxtest::Sine(220.0, rate, call * calls, 0.25);
  for (double resonance : {0.0, 0.5}) {
    auto render = [&](double from, double to, int32_t steps) {
      EngineContext ctx;
      ctx.ApplyRate(rate);
      VpBiquad lowPass(ctx, false, 16, 4, 24.0f);
      lowPass.glideCutoff = true;
      lowPass.SetParam(1, resonance);
      Signal y;
      for (int64_t k = 0; k < calls; ++k) {
        lowPass.SetParam(0, from + (to - from) * std::clamp(double(k - 5) / double(steps), 0.0, 1.0));
        const Signal piece = fxtest::Render(lowPass, Signal(tone.begin() + k * call, tone.begin() + (k + 1) * call));
        y.insert(y.end(), piece.begin(), piece.end());
      }
      return y;
    };
    const Signal still = render(0.8, 0.8, 1);
    for (auto [to, steps] : {std::pair{1.0, 1}, {1.0, 4}, {0.9, 1}}) {
      const Signal moved = render(0.8, to, steps);
      double most = 0.0;
      for (size_t i = 0; i < still.size(); ++i) most = std::max(most, std::fabs(moved[i] - still[i]));
      EXPECT_LT(most, 1e-5) << "resonance " << resonance << ", to " << to << " in " << steps;
    }
  }
}

}  // namespace

// Levels and times set by a knob, moved between host calls: the limiter's
// level, a tap's level and time, the taps' common time and the line's own
// time each reach their new value without a step, as a jump at 0.5 s and
// as a ramp over the next 0.3 s. A moved delay time sweeps the read
// through the memory: the read neither bends at each block nor rings at
// each new fraction, so the move adds nothing above the tone.
namespace {

struct LevelMove {
  const char* name;
  std::vector<std::string> setup;
  std::string setting;
  double from, to;
};

// Energy above 4 kHz within 10 dB of the larger of the renders left at
// the start and at the end value, or below -70 dBFS, from 0.35 s on (the
// start of the tone has then reached the furthest tap, 160 ms late).
// Without the glides the limiter's level gave -8 dBFS (left at 24 dB: -47),
// a tap's level -21 to -29 dBFS (unmoved -98 to -102). With the delay
// times' glides stepping once a block and the allpass read sweeping, a
// jump of a delay time gave -43 to -61 dBFS, a ramp -57 to -78 (unmoved
// -98 to -110).
TEST(KnobGlideTest, LevelsAndTimesMoveWithoutAStep) {
  const std::vector<std::string> tapped = {"line1.mode=tapped", "line1.taps=2", "line1.taps.time=0.05",
                                           "line1.taps.time.depth=0"};
  std::vector<std::string> dual = tapped;
  dual.insert(dual.end(), {"line1.taps.pan.mode=dual", "line1.taps.pan.width=1", "line1.taps.pan.1=-0.7"});
  const LevelMove moves[] = {
      {"limiter FAST level", {"limiter.mode=fast"}, "limiter.gain", 0.0, 24.0},
      {"tap 1 level", tapped, "line1.taps.level.1", 1.0, 0.2},
      {"tap 1 level, DUAL MONO panned", dual, "line1.taps.level.1", 1.0, 0.2},
      {"tap 1 time", tapped, "line1.taps.time.1", 1.0, 0.6},
      // 50 to 80 ms: the taps move to 80 and 160 ms, a whole sample at
      // both rates, where the allpass read rings longest.
      {"taps' common time", tapped, "line1.taps.time", 0.05, 0.08},
      {"FORWARD time", {}, "line1.time.left", 0.05, 0.08},
  };
  enum Shape { kStill, kJump, kRamp };
  for (double rate : {44100.0, 96000.0}) {
    for (const LevelMove& m : moves) {
      auto render = [&](double start, double end, Shape shape) {
        return MovedToneAbove4k(rate, [&](EngineRig& rig, double t) {
          if (t == 0.0)
            for (const std::string& s : m.setup) rig.Set(s);
          const double share = shape == kStill ? 0.0
                               : shape == kJump ? double(t >= 0.5)
                                                : std::clamp((t - 0.5) / 0.3, 0.0, 1.0);
          rig.Set(m.setting + "=" + std::to_string(start + share * (end - start)));
        }, 0.35);
      };
      const double still = std::max(render(m.from, m.from, kStill), render(m.to, m.to, kStill));
      for (Shape shape : {kJump, kRamp}) {
        const double moved = render(m.from, m.to, shape);
        EXPECT_LT(moved, std::max(still + 10.0, -70.0))
            << m.name << (shape == kJump ? " jump" : " ramp") << " at " << rate << " (still " << still << ")";
      }
    }
  }
}

// MULTI 12dB's resonance arrives within its 5 ms smoother and the glide
// that follows it (a 20 ms one-pole, 90 % in 46 ms): 90 % within 90 ms
// after the line's 50 ms (42 and 60 ms up and down). Its jump from none to
// 90 % with the cut-off at 50 % adds nothing above the tone at the lowest,
// the usual and the highest rate. With the smoother timed per sample but
// stepped once a block the resonance took 32 times as long: 107 and
// 191 ms.
TEST(FilterGlideTest, ResonanceArrivesWithinItsSmoother) {
  constexpr int32_t kMulti = 31;
  auto setup = [](double resonance) {
    std::vector<std::string> s = {"line1.pre.effect=" + std::to_string(kMulti), "line1.pre.on=1"};
    // Cut-off and offset at 50 %, LP, fully wet.
    for (int32_t k = 0; k < 5; ++k)
      s.push_back(SlotKnob("line1.pre", kMulti, k, k == 1 ? resonance : k == 3 ? 0.0 : k == 4 ? 1.0 : 0.5));
    return s;
  };
  for (const auto& [from, to] : {std::pair{0.2, 0.8}, std::pair{0.8, 0.2}}) {
    const double ms = ArrivalMs(44100.0, setup(from), SlotKnob("line1.pre", kMulti, 1, to));
    EXPECT_GE(ms, 0.0);
    EXPECT_LT(ms, 90.0) << from << " to " << to;
  }
  for (const double rate : {8000.0, 44100.0, 192000.0}) {
    auto render = [&](double from, double to) {
      return MovedToneAbove4k(rate, [&](EngineRig& rig, double t) {
        if (t == 0.0)
          for (const std::string& s : setup(from)) rig.Set(s);
        if (t >= 0.5) rig.Set(SlotKnob("line1.pre", kMulti, 1, to));
      }, 0.35, std::min(4000.0, rate / 4.0));
    };
    const double still = std::max(render(0.0, 0.0), render(0.9, 0.9));
    const double moved = render(0.0, 0.9);
    EXPECT_LT(moved, std::max(still + 10.0, -70.0)) << "at " << rate << " (still " << still << ")";
  }
}

}  // namespace

namespace {

// The one-pole's share of the way left that a glide covers in a step of
// `blocks` blocks at `rate`: a 20 ms time constant.
double GlideShare(double rate, int32_t blocks) { return 1.0 - std::exp(-32.0 * blocks / (0.02 * rate)); }

// Each glide moves in equal steps of its measure's pitch, one step every
// `blocks` blocks, and its step follows a change of rate at once.
TEST(CutoffGlideTest, StepsEvenlyInItsMeasureAtTheRateGiven) {
  const Relaxed<double> qOffset{1.45}, qScale{8.0};
  const Relaxed<bool> knobSet{true}, frequencies{false};
  struct Case {
    const char* name;
    GlideMeasure measure;
    int32_t blocks;
    double from, to;
    std::function<double(double)> pitch;
  };
  const Case cases[] = {
      {"scaled", GlideMeasure::Scaled(3.0), 1, -0.5, 0.75, [](double v) { return 3.0 * v; }},
      {"decibels", GlideMeasure::Decibels(), 1, 0.1, 2.0, [](double v) { return 20.0 * std::log10(v); }},
      {"warped frequency", GlideMeasure::WarpedFrequency(0.49), 1, 0.01, 0.3,
       [](double f) { return std::log(std::tan(M_PI * f)); }},
      {"resonance's Q", GlideMeasure::LogQ(qOffset, qScale), 1, 0.0, 1.0,
       [](double r) { return std::log(1.45 + 8.0 * r); }},
      {"knob position", GlideMeasure::CutoffControl(knobSet), 2, 0.2, 0.9,
       [](double x) { return x * 8.643856 * M_LN2; }},
      {"normalised frequency", GlideMeasure::CutoffControl(frequencies), 2, 0.001, 0.2,
       [](double f) { return std::log(f); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CutoffGlide glide(c.measure, c.blocks);
    glide.Moved(c.from);
    glide.Jump(c.from);
    ASSERT_TRUE(glide.Glides(glide.Moved(c.to), true));
    double pitch = c.pitch(c.from);
    const double target = c.pitch(c.to);
    for (const double rate : {44100.0, 44100.0, 96000.0, 8000.0}) {
      pitch += GlideShare(rate, c.blocks) * (target - pitch);
      EXPECT_NEAR(c.pitch(glide.Toward(c.to, rate)), pitch, 1e-9 * std::fabs(target - c.pitch(c.from)));
      EXPECT_TRUE(glide.Gliding());
    }
  }
}

// A glide engages once the value asked for moves from a design that stood,
// glides every design from then on until its memory is cleared, and ends
// on the target itself.
TEST(CutoffGlideTest, EngagesOnAMoveAndEndsOnTheTarget) {
  CutoffGlide glide;
  EXPECT_FALSE(glide.Glides(glide.Moved(0.5), true)) << "nothing stood to glide from";
  glide.Jump(0.5);
  EXPECT_FALSE(glide.Glides(glide.Moved(0.5), true)) << "unmoved";
  EXPECT_FALSE(glide.Glides(glide.Moved(0.6), false)) << "not allowed";
  glide.Jump(0.6);
  EXPECT_TRUE(glide.Glides(glide.Moved(0.7), true));
  glide.Start();
  int32_t steps = 0;
  while (glide.Gliding() && steps < 10000) glide.Toward(0.7, 48000.0), ++steps;
  EXPECT_EQ(glide.at, 0.7);
  EXPECT_GT(steps, 1);
  EXPECT_TRUE(glide.Glides(glide.Moved(0.7), true)) << "engaged: the next design glides too";
  EXPECT_FALSE(glide.Glides(glide.Moved(0.2), false));
  glide.Jump(0.2);
  EXPECT_TRUE(glide.Glides(glide.Moved(0.2), true)) << "a jump it was not allowed keeps it engaged";
  glide.Reset();
  EXPECT_FALSE(glide.Glides(glide.Moved(0.9), true)) << "cleared";
  glide.Jump(0.9);
  EXPECT_FALSE(glide.Glides(glide.Moved(0.9), true));
}

}  // namespace

// A slot effect's modulation depth moved between host calls while LFO 1
// modulates the knob: the value it modulates moves without a step, whether
// the effect applies it a sample at a time (a shaper's drive) or designs
// from it (a filter's cut-off, a peak's gain with its compensating output
// gain).
namespace {

struct DepthCase {
  const char* name;
  std::vector<std::string> setup;
  std::string depth;  // the setting moved
  // Moved down (+1 to -1) as well: the depth's first steps are its largest.
  bool falls = false;
  // The bar's floor (dBFS above 4 kHz).
  double floor = -90.0;
};

// Each depth moved from -1 to +1 at 0.5 s, as a jump and as a 0.3 s ramp
// of host calls: above the tone within 10 dB of the louder of the renders
// left at either end, or 78 dB below the tone. Read once a block and
// applied at its start, the drives' depths gave -70 to -79 dBFS (left at
// either end: -95 to -97); designed from it every other block at once,
// PEAK's gain gave -48 to -54 (its output gain stepping with the design)
// and the state-variable filter's cut-off -62 to -64 (left: -85 to -90).
// A drive's depth moves as its drive does, within the drive's 10 ms: where
// the drive's modulated value passes the clip at 0 on its way, RECTIFY's
// post-gain 1 / (2 d + 1) turns the corner at that pace, -75 dBFS above
// 4 kHz (left: -95; the drive's own move from 0 to 1, -69 against -73):
// its floor is the walk's -70.
TEST(DepthMoveTest, ModulatedValueMovesWithoutAStep) {
  const std::vector<std::string> lfo = {"lfo1.on=1", "lfo1.wave=sine", "lfo1.rate=0.5", "lfo1.depth=0.5"};
  auto slot = [&](const char* name, const char* effect, int32_t param, std::vector<std::string> more,
                  bool falls = false, double floor = -90.0) {
    const std::string p = "line1.pre.param" + std::to_string(param) + ".mod";
    std::vector<std::string> s = lfo;
    s.push_back(std::string("line1.pre.effect=") + effect);
    s.insert(s.end(), more.begin(), more.end());
    s.push_back(p + ".source=lfo1");
    s.push_back("line1.pre.on=1");
    return DepthCase{name, s, p + ".depth", falls, floor};
  };
  const DepthCase cases[] = {
      slot("SATURATE drive", "14", 1, {"line1.pre.p1=0"}),
      slot("RECTIFY drive", "16", 1, {"line1.pre.p1=0"}, false, -70.0),
      slot("PEAK gain, compensated", "33", 4, {"line1.pre.p5=1"}),
      slot("MULTI SVF cut-off", "29", 1, {"line1.pre.p1=0.5", "line1.pre.p4=0"}),
      slot("PHASEBP feedback, with its output gain", "34", 2, {"line1.pre.p2=0.5"}, true),
  };
  for (double rate : {44100.0, 96000.0}) {
    for (const DepthCase& c : cases) {
      auto render = [&](auto depth) {
        return MovedToneAbove4k(rate, [&](EngineRig& rig, double t) {
          if (t == 0.0)
            for (const std::string& s : c.setup) rig.Set(s);
          rig.Set(c.depth + "=" + std::to_string(depth(t)));
        });
      };
      const double still = std::max(render([](double) { return -1.0; }), render([](double) { return 1.0; }));
      const double jump = render([](double t) { return t < 0.5 ? -1.0 : 1.0; });
      const double fall = c.falls ? render([](double t) { return t < 0.5 ? 1.0 : -1.0; }) : -600.0;
      const double ramp = render([](double t) { return -1.0 + 2.0 * std::clamp((t - 0.5) / 0.3, 0.0, 1.0); });
      EXPECT_LT(jump, std::max(still + 10.0, c.floor)) << c.name << " at " << rate << " (still " << still << ")";
      EXPECT_LT(fall, std::max(still + 10.0, c.floor)) << c.name << ", fall at " << rate << " (still " << still << ")";
      EXPECT_LT(ramp, std::max(still + 10.0, c.floor)) << c.name << " at " << rate << " (still " << still << ")";
    }
  }
}

// While a modulation's depth moves, a filter designed from the modulated
// value reads it every block (else every other): the state-variable
// filter's integrator gain and a compensated peak's output gain take a new
// value at every block of a depth moved a little every block, and keep it
// once the depth stands.
TEST(DepthMoveTest, MovingDepthIsReadEveryBlock) {
  EngineContext ctx;
  alignas(64) static const double kOne[32] = {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1,
                                              1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1};
  KVQSVF svf(ctx, false);
  svf.SetParam(0, 0.3);
  VpBiquad peak(ctx, false, 10, 1, 24.0f);
  peak.glideCutoff = true;
  peak.SetParam(0, 0.5);
  peak.SetParam(3, 0.5);  // 0 dB
  peak.SetParam(4, 1.0);  // the output gain compensates the boost
  double depth = 0.0;
  struct Probe {
    DSPShell& block;
    int32_t param;
    std::function<double()> value;
  };
  const Probe probes[] = {{svf, 0, [&] { return svf.G(); }}, {peak, 3, [&] { return double(peak.OutputGain()); }}};
  for (const Probe& p : probes) {
    depth = 0.0;
    p.block.SetModSource(p.param, kOne);
    p.block.SetModDepth(p.param, &depth);
    fxtest::Render(p.block, fxtest::Signal(640, 0.1));
    double last = p.value();
    for (int32_t b = 0; b < 8; ++b) {
      depth += 0.02;
      fxtest::Render(p.block, fxtest::Signal(32, 0.1));
      EXPECT_NE(p.value(), last) << "block " << b;
      last = p.value();
    }
    fxtest::Render(p.block, fxtest::Signal(6400, 0.1));
    last = p.value();
    fxtest::Render(p.block, fxtest::Signal(64, 0.1));
    EXPECT_EQ(p.value(), last);
  }
}

}  // namespace

namespace {

// A peak boosted 24 dB at a high Q (its output gain compensating the
// boost), its cut-off jumped from the knob's bottom to its top while a
// 220 Hz tone plays: what the move adds above a quarter of the rate stays
// far below the tone (-36 dBFS) at every rate. Its glide paced in seconds
// at the lowest rates, the design moved 5.5 times as far a sample at
// 8 kHz as at 44.1 kHz and rang at -54.4 dBFS (22.05 kHz: -103.9).
TEST(FilterGlideTest, BoostedPeakJumpedToTheTopRingsAsLittleAtLowRates) {
  for (const double rate : {8000.0, 22050.0, 44100.0}) {
    EngineContext ctx;
    ctx.ApplyRate(rate);
    VpBiquad peak(ctx, false, 10, 2, 24.0f);
    peak.glideCutoff = true;
    peak.SetParam(1, 0.9);
    peak.SetParam(3, 1.0);
    peak.SetParam(4, 1.0);
    peak.SetParam(0, 0.0);
    const int64_t n = int64_t(0.8 * rate) / 32 * 32, move = int64_t(0.4 * rate) / 32 * 32;
    const fxtest::Signal tone = fxtest::Sine(220.0, rate, n, 0.25);
    fxtest::Signal y = fxtest::Render(peak, fxtest::Signal(tone.begin(), tone.begin() + move));
    peak.SetParam(0, 1.0);
    const fxtest::Signal after = fxtest::Render(peak, fxtest::Signal(tone.begin() + move, tone.end()));
    y.insert(y.end(), after.begin(), after.end());
    const fxtest::Signal measured(y.begin() + int64_t(0.3 * rate), y.end());
    EXPECT_LT(fxtest::PeakAboveDb(measured, rate, rate / 4.0, int64_t(0.02 * rate)), -110.0) << rate;
  }
}

}  // namespace

namespace {

// A cut-off or resonance its knob jumped end to end (up and down) arrives
// within the 50 ms of a knob's smoother after the line, in each slot
// filter and shaper's filter that takes the paced glide. The plain glide's
// one-pole (20 ms after the cut-off's own smoother) took the last octaves
// of a fall to the bottom of the knob, or of a resonance's rise, up to
// 66 and 68 ms after the line (MULTI 12dB's resonance falling, DRIVE
// LP+HP's low-pass falling), and HP/LP 24dB's ripple rising 57 ms.
TEST(FilterGlideTest, KnobJumpsArriveWithinTheSmoothersTime) {
  struct Case {
    int32_t id, knob;
    std::array<double, 5> pick;  // the knobs a newly chosen effect has
  };
  // MULTI 12dB's cut-off and resonance, HP/LP 24dB's resonance, SATURATE's
  // filter, DRIVE LP+HP's low-pass and VARIABLE LPHP's high-pass.
  constexpr std::array<double, 5> kFilterPick{0.5, 0, 0.5, 0, 1};
  for (const Case& c : {Case{31, 0, kFilterPick}, Case{31, 1, kFilterPick}, Case{30, 1, kFilterPick},
                        Case{14, 1, {0, 1, 0, 0.5, 1}}, Case{56, 0, {0, 0.7, 0, 0, 1}},
                        Case{57, 2, {0, 0, 0.7, 0, 1}}}) {
    auto setup = [&](double x) {
      std::vector<std::string> s = {"line1.pre.effect=" + std::to_string(c.id), "line1.pre.on=1"};
      for (int32_t k = 0; k < 5; ++k) s.push_back(SlotKnob("line1.pre", c.id, k, k == c.knob ? x : c.pick[size_t(k)]));
      return s;
    };
    for (const auto& [from, to] : {std::pair{0.0, 1.0}, std::pair{1.0, 0.0}}) {
      const double ms = ArrivalMs(44100.0, setup(from), SlotKnob("line1.pre", c.id, c.knob, to));
      EXPECT_GE(ms, 0.0);
      EXPECT_LT(ms, 50.0) << c.id << " P" << c.knob + 1 << " " << from << " to " << to;
    }
  }
}

}  // namespace

namespace {

// A cut-off's modulation depth jumped end to end (up and down) while LFO 1
// swings the cut-off arrives through one glide: 90 % within 70 ms after the
// line (19 to 59 ms; HP/LP 24dB's four poles at a low cut-off let go of the
// tone last), in MULTI 12dB, HP/LP 24dB, DRIVE LP+HP's low-pass and
// VARIABLE LPHP's high-pass. The filter glides a moved depth itself; glided
// by the slot first as well, the two glides in a row took 188 to 237 ms.
TEST(FilterGlideTest, CutoffDepthJumpsArriveThroughOneGlide) {
  struct Case {
    int32_t id, knob;
    std::array<double, 5> pick;
  };
  for (const Case& c : {Case{31, 0, {0.5, 0, 0.5, 0, 1}}, Case{30, 0, {0.5, 0, 0.5, 0, 1}},
                        Case{56, 1, {0, 0.7, 0, 0, 1}}, Case{57, 0, {0.3, 0, 0.7, 0, 1}}}) {
    const std::string mod = "line1.pre.param" + std::to_string(c.knob + 1) + ".mod";
    auto setup = [&](double depth) {
      std::vector<std::string> s = {"lfo1.on=1", "lfo1.wave=sine", "lfo1.rate=3", "lfo1.depth=0.5",
                                    "line1.pre.effect=" + std::to_string(c.id), "line1.pre.on=1",
                                    mod + ".source=lfo1", mod + ".depth=" + std::to_string(depth)};
      for (int32_t k = 0; k < 5; ++k) s.push_back(SlotKnob("line1.pre", c.id, k, c.pick[size_t(k)]));
      return s;
    };
    for (const auto& [from, to] : {std::pair{-1.0, 1.0}, std::pair{1.0, -1.0}}) {
      const double ms = ArrivalMs(44100.0, setup(from), mod + ".depth=" + std::to_string(to));
      EXPECT_GE(ms, 0.0);
      EXPECT_LT(ms, 70.0) << c.id << " P" << c.knob + 1 << " depth " << from << " to " << to;
    }
  }
}

}  // namespace
