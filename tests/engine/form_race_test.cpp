// A knob that chooses a block's form is set on another thread and can land
// anywhere in the audio thread's block: after the switch that runs the
// block looked for a new form (SwitchFade::Begin) and before the block's
// run. Replayed here block by block for every block with forms, as the
// slots and the master run them: a tone through the block and its switch,
// the knob moved a quarter second in between the look and the run, once,
// or again between a later look and run (the very next one, where the
// switch takes the first move, or three on, while it hands over or warms
// up). A move landing after a look is the next look's: the render is the
// one where each move came a block later, before the look, bit for bit.
// Runs read the knob anew at the run where the look had read it (a
// phaser's warm-up count, LPHP's layout) and handed over another form than
// the one the switch took. What a move adds above 4 kHz (a quarter of the
// rate at 8 kHz) stays within 10 dB of the renders left at the values moved
// through, or below -70 dBFS.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <utility>
#include <vector>

#include "effect_test_util.h"
#include "engine/context.h"
#include "engine/slot_factory.h"
#include "engine/switch_fade.h"

namespace form_race {

using fxtest::Signal;

struct RaceRow {
  const char* name;
  int32_t id;  // a slot effect's id, or minus a master choice
  bool loop;   // placed in a feedback loop, as the FEEDBACK slot places it
  std::vector<std::pair<int32_t, double>> setup;  // parameter, normalised value
  int32_t knob;
  double from, to, again;  // the knob's normalised values
  // The form is a filter the block runs through a switch of its own, in
  // its run: a knob landing before the run lands before that switch looks.
  bool looksInRun = false;
};

// Where each of the two moves lands: none (the knob stays), before the
// switch's look, or between the look and the run.
enum class RaceLands { None, BeforeTheLook, BetweenLookAndRun };

struct Rendered {
  Signal left, right;
  double aboveDb;  // above the edge, from 50 ms before the first move on (dBFS)
};

// The tone through the row's block and a switch that holds it on; the
// knob moved `late` blocks after a quarter second as `first` says, and
// again `gap` blocks later as `second` says.
Rendered Render(const RaceRow& r, double rate, double startAt, int64_t late, RaceLands first, double firstTo,
                int64_t gap, RaceLands second, double secondTo) {
  EngineContext ctx;
  ctx.ApplyRate(rate);
  const bool master = r.id < 0;
  const std::shared_ptr<DSPShell> fx =
      master ? MakeMasterEffect(ctx, -r.id) : MakeSlotEffect(ctx, r.id, false, nullptr);
  fx->FollowRate();
  if (r.loop) fx->PlaceInLoop();
  auto value = [&](int32_t k, double x) {
    return master ? fxtest::MasterValue(-r.id, k, x, rate) : fxtest::SlotValue(r.id, k, x);
  };
  for (auto [k, x] : r.setup) fx->SetParam(k, value(k, x));
  fx->SetParam(r.knob, value(r.knob, startAt));
  const int64_t quarter = int64_t(0.25 * rate) / 32 * 32, n = quarter + int64_t(0.35 * rate) / 32 * 32;
  const int64_t at = quarter + 32 * late, atAgain = at + 32 * gap;
  const Signal tone = fxtest::Sine(220.0, rate, n, 0.25);
  Rendered y{Signal(size_t(n), 0.0), Signal(size_t(n), 0.0), 0.0};
  SwitchFade fade;
  auto moveIf = [&](int64_t b, RaceLands when) {
    if (b == at && first == when) fx->SetParam(r.knob, value(r.knob, firstTo));
    if (b == atAgain && second == when) fx->SetParam(r.knob, value(r.knob, secondTo));
  };
  for (int64_t b = 0; b < n; b += 32) {
    const double* in = tone.data() + b;
    moveIf(b, RaceLands::BeforeTheLook);
    EXPECT_TRUE(fade.Begin(*fx, true, in, master ? in : nullptr));
    moveIf(b, RaceLands::BetweenLookAndRun);
    if (master) {
      fx->SetChannels(in, y.left.data() + b, in, y.right.data() + b);
    } else {
      fx->SetChannels(in, y.left.data() + b, ctx.Zero(), ctx.Discard());
    }
    fx->RunBlock();
    fade.End(y.left.data() + b, master ? y.right.data() + b : nullptr);
  }
  const double edge = std::min(4000.0, 0.25 * rate);
  const int64_t from = quarter - int64_t(0.05 * rate), taper = int64_t(0.02 * rate);
  y.aboveDb = fxtest::PeakAboveDb(Signal(y.left.begin() + from, y.left.end()), rate, edge, taper);
  if (master)
    y.aboveDb =
        std::max(y.aboveDb, fxtest::PeakAboveDb(Signal(y.right.begin() + from, y.right.end()), rate, edge, taper));
  return y;
}

double LargestDifference(const Signal& a, const Signal& b) {
  double d = 0.0;
  for (size_t i = 0; i < a.size(); ++i) d = std::max(d, std::fabs(a[i] - b[i]));
  return d;
}

const std::vector<RaceRow>& Rows() {
  static const std::vector<RaceRow> rows = {
      {"MULTI SVF mode", 29, false, {{0, 0.5}}, 3, 0.0, 1.0 / 3.0, 1.0},
      {"HP/LP 24dB mode", 30, false, {{0, 0.5}}, 3, 0.0, 1.0, 0.0},
      {"MULTI 12dB mode", 31, false, {{0, 0.5}}, 3, 0.0, 1.0 / 3.0, 1.0},
      {"FEEDBACK MULTI 12dB mode in the loop", 32, true, {{0, 0.5}}, 3, 0.0, 1.0 / 3.0, 1.0},
      {"WAVE SHAPE curve", 6, false, {}, 0, 0.0, 3.0 / 7.0, 1.0 / 7.0},
      {"SATURATE filter", 15, false, {{1, 0.5}}, 2, 0.25, 0.5, 1.0, true},
      {"LOFI I filter", 24, false, {{0, 0.0}, {1, 0.2}}, 2, 0.25, 0.75, 0.0, true},
      {"PHASE stages", 3, false, {{0, 0.5}, {1, 1.0}, {4, 0.5}}, 2, 0.0, 1.0, 3.0 / 7.0},
      {"PHASEBP stages", 34, false, {{0, 0.5}, {1, 0.7}}, 3, 0.0, 1.0, 0.5},
      {"PITCH SHIFT window", 4, false, {{0, 0.2}}, 2, 0.3, 0.6, 0.9},
      {"PITCH SHIFT window, unshifted", 4, false, {{0, 0.5}}, 2, 0.1, 0.9, 0.3},
      {"PITCH SHIFT ST window", 5, false, {{0, 0.2}}, 2, 0.3, 0.6, 0.9},
      {"DRIVE LP+HP mode", 56, false, {{0, 0.0}, {1, 0.5}, {2, 0.3}}, 3, 0.0, 0.8, 0.2},
      {"VARIABLE LPHP sections", 57, false, {{0, 0.0}, {2, 0.7}}, 1, 0.0, 1.0, 1.0 / 3.0},
      {"master DRIVE LP+HP mode", -7, false, {{0, 0.0}, {1, 0.5}, {2, 0.3}}, 3, 0.0, 0.8, 0.2},
  };
  return rows;
}

TEST(FormRaceTest, KnobLandingBetweenLookAndRunIsHandedOverAsBefore) {
  const bool print = std::getenv("VT_PRINT_RACE") != nullptr;
  for (const RaceRow& r : Rows()) {
    for (double rate : {44100.0, 8000.0}) {
      // Left at each value the moves pass.
      double unmoved = -300.0;
      for (double x : {r.from, r.to, r.again})
        unmoved = std::max(unmoved, Render(r, rate, x, 0, RaceLands::None, x, 0, RaceLands::None, x).aboveDb);
      // Once, and again one block after (where the switch takes the first
      // move) or three (while it hands over or warms up).
      struct RaceCase {
        const char* what;
        RaceLands second;
        int64_t gap;
      };
      const RaceCase cases[] = {{"once", RaceLands::None, 0},
                                {"again at its take", RaceLands::BetweenLookAndRun, 1},
                                {"again mid-hand-over", RaceLands::BetweenLookAndRun, 3}};
      for (const RaceCase& c : cases) {
        const RaceLands secondBefore = c.second == RaceLands::None ? RaceLands::None : RaceLands::BeforeTheLook;
        // Landing after the look, a move is the next look's: the render
        // is the one where it came a block later, before that look.
        // (A filter the block's run looks at itself is the same run's.)
        const Rendered between =
            Render(r, rate, r.from, 0, RaceLands::BetweenLookAndRun, r.to, c.gap, c.second, r.again);
        const Rendered before = Render(r, rate, r.from, r.looksInRun ? 0 : 1, RaceLands::BeforeTheLook, r.to, c.gap,
                                       secondBefore, r.again);
        const double apart = std::max(LargestDifference(between.left, before.left),
                                      LargestDifference(between.right, before.right));
        // Bit for bit but for the last bits of a filter's redesign (the
        // type asked for marks the held filter's controls for an update).
        EXPECT_LE(apart, 1e-12) << r.name << " " << c.what << " at " << rate << ": between " << between.aboveDb
                                << " dBFS, a block later before the look " << before.aboveDb << ", unmoved "
                                << unmoved;
        EXPECT_LE(between.aboveDb, std::max(unmoved + 10.0, -70.0)) << r.name << " " << c.what << " at " << rate;
        if (print)
          std::printf("RACE %-38s %-24s %6.0f  unmoved %7.1f  before %7.1f  between %7.1f  apart %.3g\n", r.name,
                      c.what, rate, unmoved, before.aboveDb, between.aboveDb, apart);
      }
    }
  }
}

}  // namespace form_race
