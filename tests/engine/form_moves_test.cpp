// Knobs that choose between discrete forms (a filter's mode, the phaser's
// stages, PHASEBP's poles, a pitch shifter's buffer) and knob-set
// coefficients outside the filters' cut-offs (the phasers', the comb's, the
// feedback slot's filters', the master reverbs' size, damping and
// predelay), moved as automation moves them: set once between two host
// calls (a jump) or before every host call over 0.3 s (a ramp). What the
// move adds above 4 kHz over the 100 ms after it stays within 10 dB of the
// louder of the renders left at either end value (or below -70 dBFS), and
// the output's peak within 1.5 times theirs.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "tone_moves.h"

namespace {

struct Moved {
  double above4k;  // dBFS, from the move to 100 ms after its end
  double peak;     // the output's largest magnitude from then on
  double endDb;    // the level of the last 50 ms (RMS, dBFS)
};

constexpr double kMoveAt = 0.5, kRampFor = 0.3;

// Under the sanitizers (many times slower) a sample of the walk runs: every
// third row, at 44.1 kHz, and the worst rows at 8 kHz.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool kSample = true;
#else
constexpr bool kSample = false;
#endif
const std::vector<double> kRates = kSample ? std::vector<double>{44100.0} : std::vector<double>{44100.0, 96000.0};
const std::vector<double> kEdgeRates = kSample ? std::vector<double>{8000.0} : std::vector<double>{8000.0, 192000.0};
bool Sampled(size_t row) { return !kSample || row % 3 == 0; }

// A 220 Hz tone at -12 dBFS through line 1 (as MovedToneAbove4k), with
// `setup` applied before the first call and `setting` given value(t) before
// every host call of 512 frames.
Moved MovedTone(double rate, const std::vector<std::string>& setup, const std::string& setting,
                const std::function<double(double)>& value, bool ramp) {
  EngineRig rig(rate);
  for (const char* s : {"dry=0", "line1.on=1", "line1.input=stereo", "line1.time.left=0.05", "line1.time.right=0.05",
                        "line1.jump=1", "line1.feedback=0"})
    rig.Set(s);
  for (const std::string& s : setup) rig.Set(s);
  const size_t n = size_t((kMoveAt + kRampFor + 0.25) * rate), block = 512;
  Stereo in(n);
  in.l = in.r = fxtest::Sine(220.0, rate, int64_t(n), 0.25);
  Stereo out(n);
  for (size_t pos = 0; pos < n; pos += block) {
    rig.Set(setting + "=" + std::to_string(value(double(pos) / rate)));
    Stereo piece(std::min(block, n - pos));
    std::copy_n(in.l.begin() + pos, piece.size(), piece.l.begin());
    std::copy_n(in.r.begin() + pos, piece.size(), piece.r.begin());
    const Stereo y = rig.Render(piece, int32_t(block));
    std::copy(y.l.begin(), y.l.end(), out.l.begin() + pos);
  }
  const int64_t taper = int64_t(0.03 * rate);
  const size_t from = size_t(kMoveAt * rate) - size_t(taper);
  const size_t to = std::min(n, size_t((kMoveAt + (ramp ? kRampFor : 0.0) + 0.1) * rate) + size_t(taper));
  Moved m;
  m.above4k = fxtest::PeakAboveDb(fxtest::Signal(out.l.begin() + from, out.l.begin() + to), rate, 4000.0, taper);
  m.peak = 0.0;
  for (size_t i = size_t(0.2 * rate); i < n; ++i) m.peak = std::max(m.peak, std::fabs(out.l[i]));
  double sum = 0.0;
  const size_t tail = size_t(0.05 * rate);
  for (size_t i = n - tail; i < n; ++i) sum += out.l[i] * out.l[i];
  m.endDb = 10.0 * std::log10(sum / double(tail) + 1e-30);
  return m;
}

struct Row {
  std::string name;
  std::vector<std::string> setup;
  std::string setting;
  double from, to;  // the setting's values
  // A ramp passes values whose steady response to the tone is louder than
  // at either end (a network's or a comb's resonance): its peak is held to
  // the renders left at values along the way as well.
  bool resonant = false;
  // A ramp of a delay before a network shifts the tone's pitch by the
  // delay's rate of change (6 % here), onto the network's resonances: its
  // peak is not held (1.65 times at 96 kHz, as before the hand-over).
  bool shiftsPitch = false;
  // The settings a ramp passes, in order, where they are not a line from
  // `from` to `to` (a choice's table): the nearest to its position.
  std::vector<double> steps = {};
};

// The row's setting at `position` (0..1) of its ramp.
double Along(const Row& r, double position) {
  if (r.steps.empty()) return r.from + (r.to - r.from) * position;
  return r.steps[size_t(std::lround(position * double(r.steps.size() - 1)))];
}

struct Figures {
  Moved still, jump, ramp;
  Moved end;  // left at the end value
  double stillAlong;  // the largest peak left at a value on the ramp's way
};

Figures Measure(const Row& r, double rate) {
  auto held = [&](double v) { return MovedTone(rate, r.setup, r.setting, [v](double) { return v; }, false); };
  const Moved a = held(r.from), b = held(r.to);
  Figures f;
  f.end = b;
  f.still = {std::max(a.above4k, b.above4k), std::max(a.peak, b.peak), b.endDb};
  f.stillAlong = f.still.peak;
  for (int32_t k = 1; r.resonant && k < 12; ++k) f.stillAlong = std::max(f.stillAlong, held(Along(r, k / 12.0)).peak);
  f.jump = MovedTone(rate, r.setup, r.setting, [&](double t) { return t < kMoveAt ? r.from : r.to; }, false);
  f.ramp = MovedTone(
      rate, r.setup, r.setting,
      [&](double t) { return Along(r, std::clamp((t - kMoveAt) / kRampFor, 0.0, 1.0)); }, true);
  return f;
}

// `settles`: the move's end is checked as well (where the render's last
// 50 ms no longer hold what a network or a line's feedback kept).
void ExpectWithinBar(const Row& r, double rate, bool settles = false) {
  const Figures f = Measure(r, rate);
  const double bar = std::max(f.still.above4k + 10.0, -70.0), peak = 1.5 * f.still.peak;
  EXPECT_LT(f.jump.above4k, bar) << r.name << ", jump at " << rate << " (still " << f.still.above4k << ")";
  EXPECT_LT(f.ramp.above4k, bar) << r.name << ", ramp at " << rate << " (still " << f.still.above4k << ")";
  EXPECT_LT(f.jump.peak, peak) << r.name << ", jump at " << rate << " (still " << f.still.peak << ")";
  if (!r.shiftsPitch) {
    EXPECT_LT(f.ramp.peak, 1.5 * f.stillAlong) << r.name << ", ramp at " << rate << " (still " << f.stillAlong << ")";
  }
  // Once the move is over it plays as the end value does: a hand-over
  // that did not end (passing the input between the forms) would not.
  if (settles) {
    EXPECT_NEAR(f.jump.endDb, f.end.endDb, 1.5) << r.name << ", jump at " << rate;
    EXPECT_NEAR(f.ramp.endDb, f.end.endDb, 1.5) << r.name << ", ramp at " << rate;
  }
  // The figures, for a look by hand.
  if (std::getenv("VT_PRINT_MOVES"))
    std::printf("MOVE %-40s %6.0f  still %7.1f dB %5.3f  jump %7.1f dB %5.3f  ramp %7.1f dB %5.3f  end %.2f %.2f %.2f\n",
                r.name.c_str(), rate, f.still.above4k, f.still.peak, f.jump.above4k, f.jump.peak, f.ramp.above4k,
                f.ramp.peak, f.end.endDb, f.jump.endDb, f.ramp.endDb);
}

std::string Slot(const char* position, const char* rest) { return std::string("line1.") + position + "." + rest; }

std::vector<std::string> SlotSetup(const char* position, int32_t id, std::vector<std::string> more = {}) {
  std::vector<std::string> s = {Slot(position, ("effect=" + std::to_string(id)).c_str()), Slot(position, "on=1")};
  if (std::string(position) == "feedback") s.push_back("line1.feedback=0.5");
  s.insert(s.end(), more.begin(), more.end());
  return s;
}

std::vector<std::string> Master(const char* effect, std::vector<std::string> more = {}) {
  std::vector<std::string> s = {"line1.send.on=1", "line1.send=1", std::string("master.effect=") + effect};
  s.insert(s.end(), more.begin(), more.end());
  return s;
}

const std::vector<Row>& FormRows() {
  static const std::vector<Row> rows = [] {
    std::vector<Row> r;
    for (const char* pos : {"pre", "post"}) {
      r.push_back({"MULTI SVF mode LP to HP", SlotSetup(pos, 29, {Slot(pos, "p1=0.5")}), Slot(pos, "p4"), 0, 3});
      r.push_back({"MULTI 12dB mode LP to HP", SlotSetup(pos, 31, {Slot(pos, "p1=0.5")}), Slot(pos, "p4"), 0, 3});
      r.push_back({"HP/LP 24dB mode LP to HP", SlotSetup(pos, 30, {Slot(pos, "p1=0.5")}), Slot(pos, "p4"), 16, 19});
      r.push_back({"PHASE stages 1 to 8", SlotSetup(pos, 3, {Slot(pos, "p2=1"), Slot(pos, "p5=0.5")}), Slot(pos, "p3"), 1,
                   8, true});
      // Swept onto the tone, where the chain cancels most of it: the input
      // is louder than either count's output.
      r.push_back({"PHASE stages 1 to 8 in the notch",
                   SlotSetup(pos, 3, {Slot(pos, "p1=0.5"), Slot(pos, "p2=1"), Slot(pos, "p4=0"), Slot(pos, "p5=0.5")}),
                   Slot(pos, "p3"), 1, 8, true});
      r.push_back({"PHASEBP poles 3 to 7", SlotSetup(pos, 34, {Slot(pos, "p1=0.5"), Slot(pos, "p2=0.7")}),
                   Slot(pos, "p4"), 0, 1});
      r.push_back({"PITCH SHIFT buffer", SlotSetup(pos, 4, {Slot(pos, "p1=0.2")}), Slot(pos, "p3"), 1, 100});
      r.push_back({"PITCH SHIFT ST buffer", SlotSetup(pos, 5, {Slot(pos, "p1=0.2")}), Slot(pos, "p3"), 1, 100});
    }
    r.push_back({"FB MULTI 12dB mode LP to HP", SlotSetup("feedback", 32, {"line1.feedback.p1=0.5"}),
                 "line1.feedback.p4", 0, 3});
    // LOFI I's filter after its curve, from none through each of its modes
    // (low-, high-, band- and all-pass) at 50 Hz, on a line whose echoes
    // meet the tone off its phase.
    Row lofi{"FB LOFI I filter none to all-pass",
             SlotSetup("feedback", 24,
                       {"line1.time.left=0.02", "line1.time.right=0.02", "line1.feedback.p1=0", "line1.feedback.p2=0",
                        "line1.feedback.p4=0", "line1.feedback.p5=0.5"}),
             "line1.feedback.p3", 26, 20};
    lofi.steps = {26, 0, 3, 6, 20};
    r.push_back(lofi);
    // And back: each filter hands back to its input when set to none.
    Row none = lofi;
    none.name = "FB LOFI I filter all-pass to none";
    std::swap(none.from, none.to);
    std::reverse(none.steps.begin(), none.steps.end());
    r.push_back(none);
    r.push_back({"FB PITCH SHIFT buffer", SlotSetup("feedback", 4, {"line1.feedback.p1=0.2"}), "line1.feedback.p3", 1,
                 100});
    return r;
  }();
  return rows;
}

const std::vector<Row>& CoefficientRows() {
  static const std::vector<Row> rows = [] {
    std::vector<Row> r;
    r.push_back({"FB MULTI 12dB slope", SlotSetup("feedback", 32, {"line1.feedback.p1=0.7"}), "line1.feedback.p2",
                 0, 1});
    r.push_back({"FB MULTI 12dB cut-off", SlotSetup("feedback", 32), "line1.feedback.p1", 0.9, 0.4});
    for (int32_t k = 1; k <= 5; ++k) {
      if (k == 3) continue;
      const std::string p = "line1.pre.p" + std::to_string(k);
      r.push_back({"PHASE p" + std::to_string(k), SlotSetup("pre", 3, {"line1.pre.p2=1", "line1.pre.p5=0.5"}), p,
                   0.1, 0.9});
    }
    for (int32_t k = 1; k <= 3; ++k)
      r.push_back({"PHASEBP p" + std::to_string(k),
                   SlotSetup("pre", 34, {"line1.pre.p1=0.5", "line1.pre.p2=0.7", "line1.pre.p4=0.5"}),
                   "line1.pre.p" + std::to_string(k), 0.2, 0.8});
    r.push_back({"COMB frequency", SlotSetup("pre", 35, {"line1.pre.p2=0.8", "line1.pre.p4=1"}), "line1.pre.p1", 0.2, 0.8, true});
    r.push_back({"COMB spread", SlotSetup("pre", 35, {"line1.pre.p1=0.5", "line1.pre.p2=0.8", "line1.pre.p4=1"}),
                 "line1.pre.p5", 0.0, 0.3, true});
    r.push_back({"COMB feedback", SlotSetup("pre", 35, {"line1.pre.p1=0.5", "line1.pre.p4=1"}), "line1.pre.p2", 0.1, 0.9});
    // Each master effect with its other knobs where a mix would leave them.
    const auto vellum = [](const char* k, double v) {
      std::vector<std::string> s = Master("vellum", {"master.p1=2", "master.p2=0.836", "master.p3=0.5", "master.p4=0.6"});
      s.push_back(std::string("master.") + k + "=" + std::to_string(v));
      return s;
    };
    const auto reverb = [](const char* effect, const char* k, double v) {
      std::vector<std::string> s = Master(effect, {"master.p1=2", "master.p2=441", "master.p3=0.06", "master.p4=0.9"});
      s.push_back(std::string("master.") + k + "=" + std::to_string(v));
      return s;
    };
    r.push_back({"VELLUM size up", vellum("p1", 1.2), "master.p1", 1.2, 5.2, true});
    r.push_back({"VELLUM size down", vellum("p1", 5.2), "master.p1", 5.2, 1.2, true});
    r.push_back({"VELLUM damping", vellum("p4", 1.0), "master.p4", 1.0, 0.3});
    r.push_back({"VELLUM feedback", vellum("p2", 0.3), "master.p2", 0.3, 0.9});
    r.push_back({"REVERB size", reverb("reverb", "p1", 1.0), "master.p1", 1.0, 30.0});
    r.push_back({"REVERB predelay", reverb("reverb", "p2", 0.0), "master.p2", 0.0, 4410.0});
    r.push_back({"REVERB damping", reverb("reverb", "p4", 0.5), "master.p4", 0.5, 1.0});
    r.push_back({"ROOM size", reverb("room", "p1", 1.0), "master.p1", 1.0, 4.0});
    r.push_back({"ROOM predelay", reverb("room", "p2", 0.0), "master.p2", 0.0, 1764.0, false, true});
    r.push_back({"ROOM damping", reverb("room", "p4", 0.5), "master.p4", 0.5, 0.9});
    r.push_back({"ROOM high-pass", reverb("room", "p3", 0.06), "master.p3", 0.06, 0.6});
    r.push_back({"VELLUM feedback, none to full, unmodulated",
                 Master("vellum", {"master.p1=1", "master.p2=0", "master.p3=0", "master.p4=1"}), "master.p2", 0.0, 1.0});
    return r;
  }();
  return rows;
}

// Taken at once, a jump gave -10 to -28 dBFS above 4 kHz against -58 to
// -106 unmoved (HP/LP 24dB's mode -10 with the peak 2.6 times, a pitch
// shifter's window -12, the FEEDBACK slot's MULTI 12dB mode -12 with the
// peak 1.9 times and its slope -12), and the phaser's stages raised the
// peak 2.5 times on a ramp; PHASEBP cleared its chain at every setting of
// its poles, moved or not (-14 to -17 unmoved).
TEST(FormMovesTest, KnobsChoosingFormsHandOver) {
  for (double rate : kRates)
    for (size_t i = 0; i < FormRows().size(); ++i)
      if (Sampled(i)) ExpectWithinBar(FormRows()[i], rate, true);
}

// Set at once, a jump gave up to +4.9 dBFS above 4 kHz (VELLUM's size,
// the peak up to 2.4 times), -4.5 (the COMB's frequency, peak 2.4 times),
// -16 to -47 (PHASE's and PHASEBP's knobs, the COMB's feedback, REVERB's
// and ROOM's decay, damping and predelay) against -49 to -106 unmoved, and
// a ramp of VELLUM's damping or a predelay -26 to -38. VELLUM's feedback
// taken at once, from none to full, gave -44 dBFS on a ramp (unmoved -59)
// and -50 on a jump at 96 kHz (unmoved -66).
TEST(FormMovesTest, KnobSetCoefficientsGlide) {
  for (double rate : kRates)
    for (size_t i = 0; i < CoefficientRows().size(); ++i)
      if (Sampled(i)) ExpectWithinBar(CoefficientRows()[i], rate);
}

// The rows that were worst, at the lowest and the highest rate.
TEST(FormMovesTest, WorstRowsAtTheEdgeRates) {
  std::vector<Row> worst;
  for (const auto* rows : {&FormRows(), &CoefficientRows()})
    for (const Row& r : *rows)
      for (const char* name : {"HP/LP 24dB mode LP to HP", "PITCH SHIFT buffer", "FB MULTI 12dB slope",
                               "COMB frequency", "VELLUM size down", "ROOM predelay"})
        if (r.name == name) worst.push_back(r);
  for (double rate : kEdgeRates)
    for (const Row& r : worst) ExpectWithinBar(r, rate);
}

// PHASEBP's poles with much feedback, low in its range, on a tone far from
// either count's resonances: the tone is 1.7 times as loud as either
// count's output. Handed over through the tone (the chain switched off
// and on, started from rest), a jump swelled the output 1.5 (44.1 kHz) and
// 1.7 times (96 kHz); the new chain warmed over only 50 ms of input, the
// ramp 1.5 and 1.6 times.
TEST(FormMovesTest, PhaseFilterPolesHandOverFromChainToChain) {
  for (double rate : kRates)
    for (const char* pos : {"pre", "post"})
      ExpectWithinBar({"PHASEBP poles 3 to 7 with feedback",
                       SlotSetup(pos, 34, {Slot(pos, "p1=0.3"), Slot(pos, "p2=0.7")}), Slot(pos, "p4"), 0, 1, true},
                      rate, true);
}

// The FEEDBACK slot's filters through each of their modes in turn on a
// short line at half feedback, where the loop cancels part of the tone.
// MULTI 12dB (low-, high-, band-, all-pass) handed over through the slot's
// input: a jump let the loop hear that input bare (peak 1.07 times the
// louder end's); a ramp, each mode handed over within 5 ms, swung the loop
// past either end's level (1.54 times). Handed over from the old mode's
// output to the new one's over 40 ms: 1.00 and 1.22 times. DRIVE LP+HP
// (its section counts, in series and in parallel, with the dry tone
// beside the loop) hands over from one set of filters to the other; within
// 5 ms a ramp swung the output 1.34 (44.1 kHz) and 1.19 times (8 kHz) past
// either end's, over 40 ms 1.00 times. Its jump, from the fewest sections
// in series to the most in parallel, swells 1.3 times either way.
TEST(FormMovesTest, FeedbackFilterModesHandOverBesideEachOther) {
  struct Case {
    Row row;
    double jumpBar, rampBar;  // the peaks' bars, times the louder end's
  };
  Case cases[] = {
      {{"FB MULTI 12dB every mode",
        SlotSetup("feedback", 32, {"line1.time.left=0.02", "line1.time.right=0.02", "line1.feedback.p1=0.5"}),
        "line1.feedback.p4", 0, 20},
       1.03, 1.3},
      {{"FB DRIVE LP+HP every mode",
        SlotSetup("feedback", 56, {"dry=1", "line1.time.left=0.03", "line1.time.right=0.03"}), "line1.feedback.p4",
        0, 5},
       1.4, 1.1},
  };
  cases[0].row.steps = {0, 3, 6, 20};
  cases[1].row.steps = {0, 1, 2, 3, 4, 5};
  for (const Case& c : cases)
    for (double rate : kSample ? std::vector<double>{44100.0} : std::vector<double>{44100.0, 8000.0}) {
      const Figures f = Measure(c.row, rate);
      EXPECT_LT(f.jump.peak, c.jumpBar * f.still.peak)
          << c.row.name << ", jump at " << rate << " (still " << f.still.peak << ")";
      EXPECT_LT(f.ramp.peak, c.rampBar * f.still.peak)
          << c.row.name << ", ramp at " << rate << " (still " << f.still.peak << ")";
      EXPECT_NEAR(f.ramp.endDb, f.end.endDb, 1.5) << c.row.name << ", ramp at " << rate;
    }
}

}  // namespace

// PHASE's stages jumped from one to eight at 8 kHz with feedback: the new
// chain, warmed over only 50 ms of the kept input, still rang with what
// runs round its feedback when it took over, and the output's peak rose
// 1.57 to 1.90 times the louder end's (1.02 and 1.13 times warmed over
// 200 ms, as PHASEBP's chain is); held here to 1.3 times.
TEST(FormMovesTest, PhaseStagesJumpFromAWarmedChainAtTheLowestRate) {
  for (const std::vector<std::string>& knobs :
       {std::vector<std::string>{"p1=0.5", "p2=1", "p4=0", "p5=0.5"}, {"p1=1", "p2=1", "p4=0.5", "p5=0.5"}}) {
    std::vector<std::string> set;
    for (const std::string& k : knobs) set.push_back(Slot("post", k.c_str()));
    const Row row{"PHASE stages 1 to 8 with feedback", SlotSetup("post", 3, set), Slot("post", "p3"), 1, 8};
    const Figures f = Measure(row, 8000.0);
    EXPECT_LT(f.jump.peak, 1.3 * f.still.peak) << knobs[0] << " " << knobs[2] << " (still " << f.still.peak << ")";
  }
}

// PHASEBP's frequency jumped from the top to the bottom of its range, with
// some feedback, three and five poles: gliding the frequency itself, the
// stages' corner (its fourth power) swept down past the tone near the
// glide's end as fast as anywhere, and the resonances that crossed it rang
// to 1.54 to 2.42 times the louder end's peak (44.1 and 8 kHz). Gliding its
// square, which slows near the bottom: 1.04 to 1.42 times.
TEST(FormMovesTest, PhaseFilterFrequencyFallsPastATone) {
  for (const char* feedback : {"p2=0.5", "p2=0.7"})
    for (const char* poles : {"p4=0", "p4=0.5"})
      for (double rate : {44100.0, 8000.0}) {
        const Row row{"PHASEBP frequency falling", SlotSetup("post", 34, {Slot("post", feedback), Slot("post", poles)}),
                      Slot("post", "p1"), 1, 0};
        const Figures f = Measure(row, rate);
        EXPECT_LT(f.jump.peak, 1.5 * f.still.peak)
            << feedback << " " << poles << " at " << rate << " (still " << f.still.peak << ")";
      }
}
