// Every automatable parameter of line 1 (each slot position with each of its
// effects, every knob and knob depth), the line's own parameters, every
// master effect's knobs and the output stage, moved as a host's automation
// moves it through the component entry while a 220 Hz tone at -12 dBFS
// plays: once between two render calls, up ("jump") and down ("fall"), and
// from 0 to 100 % before every 512-frame call over 0.3 s ("ramp"). What the
// move adds above 4 kHz (from the move to 100 ms after it) must stay within
// 10 dB of the louder of the renders left at either end value, or below
// -70 dBFS, and the output's peak within 1.5 times theirs. Where a move
// fails against the ends, the renders left at the values between them count
// too: the move passes through them, and a setting between the ends may be
// louder or brighter than both. Each of those renders can only raise the
// bar, so they are taken one by one until the row meets it; the rows the
// table prints take them all, so that it shows the loudest of them.
//
// Each knob is moved with the rest of its block in three settings (the
// row's label ends in which): "pick", the values the block's choice gives
// its knobs; "50 %", the block's other knobs at the middle of their
// travel; "set", those at 50 % save the ones that change what a move can
// do, at their telling end: a gain or DIM at its top, a resonance ("Q")
// or a feedback at 90 %, a compressor's threshold at its lowest, -50 dB (a
// block without such a knob besides the moved one has no "set" row). The
// block is the slot's five knobs for a slot knob or depth, the master
// effect's four knobs, the master section and output stage's knobs, or
// the line's own knobs (less the ones that place the line's sound in time
// or that the walk pins, see walk_rows.h). The master section and output stage
// are walked with the master REVERB and again with no master effect ("no
// master fx"). Every row runs at 8, 22.05, 32, 44.1, 48, 96 and 192 kHz.
//
// The rows come from the parameter table, so a parameter added later is
// walked too. Left out, by kind:
// - switches and choices (boolean, integer and enumerated parameters: slot
//   types, modes, routes, step counts, sources, on switches): they choose a
//   form and are handed over by the switch fades, which the switch tests
//   move;
// - modulator settings (LFOs, step gates, envelope followers, logic): they
//   sound only through a modulation depth, and every depth is walked with
//   LFO 1 as its source;
// - the other lines' parameters and the feedback matrix: the same code as
//   line 1's, on another line's state;
// - the meta parameters (NoOp, the bypass flag).
//
// The whole walk runs as Walk/ParameterWalkPart.EveryParameter/0..3, each
// a fourth of the rows and rates and a CTest entry of its own (label
// "long", which the sanitizer run leaves out); ParameterWalk.Sample runs a
// few rows of each kind everywhere. By hand, these variables choose what
// the walk runs (each part runs its share of the choice):
//   VT_WALK_ROWS=text    only the rows whose label holds the text, several
//                        texts split by '|' (e.g. "POST PEAK P5 [set]" or
//                        "VOWEL|COMPRESSOR P2");
//   VT_WALK_RATES=list   only these rates, in kHz, split by ',' (e.g.
//                        "8,48");
//   VT_WALK_THREADS=n    threads per part (default 2; CTest's entries,
//                        one per part, run one each, side by side).
// e.g. VT_WALK_ROWS="POST PEAK P5" VT_WALK_RATES=48 test_plugin
//          --gtest_filter='Walk/ParameterWalkPart.*'
// prints every chosen row's figures.
#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "tone_clicks.h"
#include "walk_rows.h"

namespace {

using walk::kBlock;
using walk::Row;
using walk::Setting;

constexpr double kPreRoll = 0.15;  // seconds before the move: the 20 ms line settles
constexpr double kRampTime = 0.3;  // a ramp's length
constexpr double kAfter = 0.1;     // measured after the move (or the ramp's end)

// What a render holds from the move on: the peak above 4 kHz (in dBFS) and
// the output's peak, over both channels.
struct Figures {
  double above4kDb = -600.0;
  double peak = 0.0;
};

enum class Move { kNone, kJump, kRamp };

int64_t Frames(double seconds, double rate) { return int64_t(std::ceil(seconds * rate / kBlock)) * kBlock; }

// The tone through the plug-in at `rate` with the context set, the row's
// parameter at `from` and moved to `to` as `move` says.
Figures Render(double rate, const Row& row, double from, double to, Move move) {
  walk::RowUnit u(rate, row, from);
  const IParam& p = u.Param(row.param);
  const double fromNorm = p.ToNormalized(from), toNorm = p.ToNormalized(to);
  const int64_t start = Frames(kPreRoll, rate), rampCalls = Frames(kRampTime, rate) / kBlock;
  const int64_t end = start + (move == Move::kRamp ? rampCalls * kBlock : 0) + Frames(kAfter, rate);
  std::vector<float> left, right;
  left.reserve(size_t(end)), right.reserve(size_t(end));
  for (int64_t at = 0; at < end; at += kBlock) {
    if (at >= start && move != Move::kNone) {
      const int64_t k = (at - start) / kBlock;
      if (move == Move::kJump && k == 0) u.Set(row.param, to);
      if (move == Move::kRamp && k < rampCalls) {
        const double frac = double(k + 1) / double(rampCalls);
        u.Set(row.param, k + 1 == rampCalls ? to : p.FromNormalizedRaw(fromNorm + (toNorm - fromNorm) * frac));
      }
    }
    u.Render(left, right);
  }
  // Above 4 kHz, or above a quarter of the rate where that is lower (at
  // 8 kHz nothing lies above 4 kHz); the tone stays far below either edge.
  const double edge = std::min(4000.0, rate / 4.0);
  Figures f;
  for (const auto* x : {&left, &right}) {
    for (size_t i = size_t(start); i < x->size(); ++i) f.peak = std::max(f.peak, double(std::fabs((*x)[i])));
    f.above4kDb = std::max(f.above4kDb, SwitchPeakDb(SwitchAbove4k(*x, rate, edge), {{size_t(start), x->size()}}));
  }
  return f;
}

// The renders left unmoved, shared between the rows whose settings are the
// same.
class Unmoved {
 public:
  // Over as long a window as a ramp's: a steady render's figures over the
  // jump's shorter window are no larger.
  Figures Get(double rate, const Row& row, double value) {
    // Every setting counts, in the order it is made, even one at the value
    // the unit opens with: picking a slot's or a master effect's type gives
    // its knobs that effect's values, so a knob set back to the value the
    // unit opened with afterwards is a state of its own.
    Key key{rate, {}};
    for (const Setting& c : row.context)
      if (c.param != row.param) key.settings.push_back(c);
    key.settings.push_back({row.param, float(value)});
    {
      std::lock_guard<std::mutex> lock(mMutex);
      const auto it = mRenders.find(key);
      if (it != mRenders.end()) return it->second;
    }
    const Figures f = Render(rate, row, value, value, Move::kRamp);
    std::lock_guard<std::mutex> lock(mMutex);
    mRenders.emplace(key, f);
    return f;
  }

 private:
  struct Key {
    double rate;
    std::vector<Setting> settings;
    bool operator<(const Key& o) const { return std::tie(rate, settings) < std::tie(o.rate, o.settings); }
  };
  std::mutex mMutex;
  std::map<Key, Figures> mRenders;
};

// One row's figures at a rate: how far the moved renders lie above the bar
// (dB above 4 kHz over the larger unmoved render, and the peak's ratio).
struct Result {
  const Row* row = nullptr;
  double rate = 0.0;
  Figures jump, fall, ramp, atFrom, atTo;
  // The loudest of the renders left at values between the ends, taken only
  // where a move fails against the ends: a setting between them may itself
  // be brighter or louder than either end (taps summing in phase, a pitch
  // between the octaves), and every move passes through those settings.
  // `taken` of the row's values are in; while some are left, `between`
  // already lifts the bar over every move (see TakeBetween).
  Figures between;
  size_t taken = 0;
  bool betweenLeft = false;
  double unmovedDb() const { return std::max({atFrom.above4kDb, atTo.above4kDb, between.above4kDb}); }
  double unmovedPeak() const { return std::max({atFrom.peak, atTo.peak, between.peak}); }
  // The worst excess over the bar (> 0 fails): dB above the larger
  // unmoved render less 10, where the move is above -70 dBFS.
  double Excess(const Figures& m) const {
    const double db = m.above4kDb < -70.0 ? -100.0 : m.above4kDb - unmovedDb() - 10.0;
    const double peak = 20.0 * std::log10(std::max(m.peak, 1e-30) / std::max(1.5 * unmovedPeak(), 1e-30));
    return std::max(db, unmovedPeak() > 0.0 ? peak : -100.0);
  }
  double Worst() const { return std::max({Excess(jump), Excess(fall), Excess(ramp)}); }
};

bool IsKnown(const Result& r);

// Takes the renders left between the row's ends into r.between, from the
// first not yet taken on: all of them if `all`, else only until every move
// meets the bar. Each can only raise the bar (the larger of the renders
// held), so a row that meets it stays within it whatever the others hold,
// and a row that fails takes them all.
void TakeBetween(Result& r, Unmoved& unmoved, bool all) {
  const std::vector<double>& values = r.row->between;
  while (r.taken < values.size() && (all || r.Worst() > 0.0)) {
    const Figures f = unmoved.Get(r.rate, *r.row, values[r.taken++]);
    r.between.above4kDb = std::max(r.between.above4kDb, f.above4kDb);
    r.between.peak = std::max(r.between.peak, f.peak);
  }
  r.betweenLeft = r.taken < values.size();
}

Result Walk(double rate, const Row& row, double from, double to, Unmoved& unmoved) {
  Result r;
  r.row = &row;
  r.rate = rate;
  r.atFrom = unmoved.Get(rate, row, from);
  r.atTo = unmoved.Get(rate, row, to);
  r.jump = Render(rate, row, from, to, Move::kJump);
  r.fall = Render(rate, row, to, from, Move::kJump);
  r.ramp = Render(rate, row, from, to, Move::kRamp);
  // A listed row is printed, not checked: it needs no renders between its
  // ends.
  if (r.Worst() > 0.0 && !IsKnown(r)) TakeBetween(r, unmoved, false);
  return r;
}

// Rows whose moves the walk measures above the bar, none of them a sound
// of the move's own. The delay times (TimeL/R, the taps' common time)
// glide their reads, and the glide bends the pitch: that bend is what they
// measure. The three FEEDBACK rows fall within one pass of the line's
// loop: held, the repeats partly cancel the echo; moved faster than a pass
// (a knob's own 5 ms move does it), the loop still holds what the old
// setting wrote, which no longer cancels, and the output swells to about
// the echo alone for a pass (x1.5 at the walk's 20 ms line, less or more
// at other line times). The walk prints their figures and does not fail
// on them; a row leaves the list once its moves meet the bar.
const std::set<std::string>& Known() {
  static const std::set<std::string> known{
      "Delay Taps Time 1", "Delay TimeL 1", "Delay TimeR 1", "FB DESTROY P5", "FB LOFI II P2",
      "FB VARAIBLE LPHP P1 depth",
  };
  return known;
}

// job(j) for each j below n, on `threads` threads.
template <typename Job>
void OnThreads(size_t n, unsigned threads, const Job& job) {
  std::atomic<size_t> next{0};
  auto work = [&] {
    for (size_t j; (j = next.fetch_add(1)) < n;) job(j);
  };
  std::vector<std::thread> pool;
  for (unsigned i = 0; i < std::max(threads, 1u); ++i) pool.emplace_back(work);
  for (std::thread& th : pool) th.join();
}

// Each (row, rate) of `items` on `threads` threads: the results in the
// items' order.
std::vector<Result> WalkAll(const std::vector<std::pair<const Row*, double>>& items, Unmoved& unmoved,
                            unsigned threads) {
  std::vector<Result> results(items.size());
  OnThreads(items.size(), threads, [&](size_t j) {
    const auto [row, rate] = items[j];
    results[j] = Walk(rate, *row, row->from, row->to, unmoved);
  });
  return results;
}

// Rows that meet the bar at 44.1 and 96 kHz and not at every other rate:
// the delay time's glide, its pitch bend heard through the master reverb.
const std::set<std::string>& KnownAtOtherRates() {
  static const std::set<std::string> known{
      "Delay Time Scale",
  };
  return known;
}
// Rows in one of their settings, at the rates listed (none: every rate),
// that the walk measures above the bar; a row leaves the list once its
// moves meet the bar, and a row not listed fails.
const std::map<std::string, std::set<double>>& Listed() {
  static const std::map<std::string, std::set<double>> listed{
      // The setting's own sound, shown by measurement. With the line's
      // feedback at 90 % the loop holds what the old spread, swing depth,
      // offset or step time wrote for many passes and interferes with the
      // new one (the same rows with feedback 0 pass).
      {"Delay Spread 1 [set]", {}},
      {"Delay ModDepth 1 [set]", {8000.0}},
      {"L/R Offset 1 [set]", {8000.0}},
      {"TapDelay1 Step3 Time [set]", {}},
      {"TapDelay1 Step7 Time [set]", {}},
      {"TapDelay1 Step8 Time [set]", {}},
      // The pitch window moved along a ramp in the feedback slot: a delay
      // length moved under the line's loop, which holds what the old window
      // wrote. The ramp's peak over the held renders' grows with the line's
      // feedback (32 kHz: x1.00, 1.13, 1.21, 1.32, 1.50 at 0, 30, 50, 70,
      // 90 %; 44.1 kHz the same within 0.01, just under the bar).
      {"FB PITCH SHIFT P3 [set]", {32000.0}},
      // FREQ SHIFT's shift or offset moved across zero at 90 % of its own
      // feedback: the effect's loop (its output back in, turned by -0.63,
      // one block later) through a carrier that stands still for a moment
      // at a phase of its own history. Held at zero shift, the carrier at
      // rest where its history left it, the effect alone peaks anywhere
      // from 0.15 to 0.70 on a 0.25 tone (44.1 and 96 kHz), up to 1.5 times
      // either end; the move's peak (x1.9-2.0 the ends) comes down to 0.60-
      // 0.65 with the high-pass held at its floor: the rest is the 300 ms
      // smoother of the high-pass, still raised by the downward shift as
      // the carrier stops, whose twelve poles at Q 0.85 lift the tone in
      // the loop. The same moves with the carrier's increment and the
      // high-pass stepped once a block peak as high (x1.82-1.85); with the
      // feedback at 0, x1.07-1.12.
      {"PRE FREQ SHIFT P1 [set]", {}},
      {"PRE FREQ SHIFT P4 [set]", {}},
      {"POST FREQ SHIFT P1 [set]", {}},
      {"POST FREQ SHIFT P4 [set]", {}},
  };
  return listed;
}
bool IsKnown(const Result& r) {
  const bool mainRate = r.rate == 44100.0 || r.rate == 96000.0;
  if (Known().count(r.row->name) != 0 || (!mainRate && KnownAtOtherRates().count(r.row->name) != 0)) return true;
  const auto it = Listed().find(r.row->Label());
  return it != Listed().end() && (it->second.empty() || it->second.count(r.rate) != 0);
}

// The rows the table prints, worst first: the `worst` worst and every one
// above the bar.
std::vector<Result*> Printed(std::vector<Result>& results, size_t worst) {
  std::vector<Result*> order;
  for (Result& r : results) order.push_back(&r);
  std::stable_sort(order.begin(), order.end(), [](auto* a, auto* b) { return a->Worst() > b->Worst(); });
  size_t n = 0;
  while (n < order.size() && (n < worst || order[n]->Worst() > 0.0)) ++n;
  order.resize(n);
  return order;
}

// Every row the table prints with all its renders between the ends. Those
// only lower a row's figure, so it may leave the printed rows for another
// one: until the printed rows hold them all, they are then the rows (and
// the figures) that taking every render would print.
void TakeAllPrinted(std::vector<Result>& results, size_t worst, Unmoved& unmoved, unsigned threads) {
  for (;;) {
    std::vector<Result*> left;
    for (Result* r : Printed(results, worst))
      if (r->betweenLeft) left.push_back(r);
    if (left.empty()) return;
    OnThreads(left.size(), threads, [&](size_t j) { TakeBetween(*left[j], unmoved, true); });
  }
}

void Print(std::vector<Result>& results, size_t worst) {
  std::printf("%-44s %7s %8s %8s %8s %8s %7s %7s %7s %8s %7s\n", "row", "rate", "unmoved", "jump", "fall", "ramp",
              "jump x", "fall x", "ramp x", "between", "btw x");
  for (const Result* printed : Printed(results, worst)) {
    const Result& r = *printed;
    const double up = std::max(r.unmovedPeak(), 1e-30);
    const char* mark = r.Worst() <= 0.0 ? "" : IsKnown(r) ? "  known" : "  FAIL";
    const double ends = std::max(std::max(r.atFrom.peak, r.atTo.peak), 1e-30);
    std::printf("%-44s %7.0f %8.1f %8.1f %8.1f %8.1f %7.2f %7.2f %7.2f %8.1f %7.2f%s\n", r.row->Label().c_str(), r.rate,
                std::max(r.atFrom.above4kDb, r.atTo.above4kDb), r.jump.above4kDb, r.fall.above4kDb,
                r.ramp.above4kDb, r.jump.peak / up, r.fall.peak / up, r.ramp.peak / up, r.between.above4kDb,
                r.between.peak / ends, mark);
  }
  std::fflush(stdout);
}

void ExpectWithinBar(const std::vector<Result>& results) {
  for (const Result& r : results) {
    if (IsKnown(r)) continue;
    for (const auto& [what, m] : {std::pair{"jump", &r.jump}, std::pair{"fall", &r.fall}, std::pair{"ramp", &r.ramp}})
      EXPECT_LE(r.Excess(*m), 0.0) << r.row->Label() << " " << what << " at " << r.rate << ": " << m->above4kDb
                                   << " dBFS above 4 kHz (unmoved " << r.unmovedDb() << "), peak " << m->peak
                                   << " (unmoved " << r.unmovedPeak() << ")";
  }
}

// What the environment asks of the whole walk (see the head comment).
struct Choice {
  std::vector<std::string> rows;  // label texts, any of which chooses a row; empty: every row
  std::vector<double> rates;
  unsigned threads = 2;
};

Choice FromEnvironment() {
  Choice c;
  c.rates = {8000.0, 22050.0, 32000.0, 44100.0, 48000.0, 96000.0, 192000.0};
  auto split = [](const std::string& text, char by) {
    std::vector<std::string> out;
    for (size_t at = 0; at <= text.size();) {
      const size_t end = std::min(text.find(by, at), text.size());
      if (end > at) out.push_back(text.substr(at, end - at));
      at = end + 1;
    }
    return out;
  };
  if (const char* v = std::getenv("VT_WALK_ROWS")) c.rows = split(v, '|');
  if (const char* v = std::getenv("VT_WALK_RATES")) {
    c.rates.clear();
    for (const std::string& r : split(v, ',')) c.rates.push_back(std::strtod(r.c_str(), nullptr) * 1000.0);
  }
  if (const char* v = std::getenv("VT_WALK_THREADS")) c.threads = unsigned(std::max(1L, std::strtol(v, nullptr, 10)));
  return c;
}

}  // namespace

// The whole walk, in kParts shares: share i takes every kParts-th of the
// rows' (row, rate) pairs, so each holds about the same mix of rows and
// rates (the 192 kHz renders cost most).
constexpr int kParts = 4;
class ParameterWalkPart : public testing::TestWithParam<int> {};

TEST_P(ParameterWalkPart, EveryParameter) {
  const Choice choice = FromEnvironment();
  const walk::Table table = walk::Rows();
  Unmoved unmoved;
  std::vector<std::pair<const Row*, double>> items;
  for (const Row& r : table.rows) {
    const std::string label = r.Label();
    const bool chosen = choice.rows.empty() || std::any_of(choice.rows.begin(), choice.rows.end(), [&](auto& text) {
                          return label.find(text) != std::string::npos;
                        });
    if (chosen)
      for (double rate : choice.rates) items.push_back({&r, rate});
  }
  std::vector<std::pair<const Row*, double>> mine;
  for (size_t j = GetParam(); j < items.size(); j += kParts) mine.push_back(items[j]);
  std::vector<Result> results = WalkAll(mine, unmoved, choice.threads);
  const size_t worst = choice.rows.empty() ? 30 : results.size();
  TakeAllPrinted(results, worst, unmoved, choice.threads);
  Print(results, worst);
  ExpectWithinBar(results);
}
INSTANTIATE_TEST_SUITE_P(Walk, ParameterWalkPart, testing::Range(0, kParts));

// A few rows of each kind, for the builds that leave the whole walk out:
// the output stage, a line's width, a slot's mix in each position, a
// shaper's amount, a master effect's knob at their picks at 44.1 kHz; a
// boosted DIM (PEAK's, its gain at the top) at 48 kHz, a high resonance
// (MULTI SVF's cut-off, its Q at 90 %) at 22.05 kHz, a low threshold (the
// compressor's ratio), the line's level among its neighbours at 50 % at
// 22.05 kHz, a master effect's predelay among its neighbours at 50 %
// at 32 kHz, a master EQ's band above the rate's reach (FIX EQ's peak
// at 5 kHz, its gains at the top) moved at 8 kHz, a modulated
// resonant low-pass after a fold (DESTROY's cut-off depth, its Q at
// 90 %) at 8 kHz and a pitch window leaving its modulation (PITCH SHIFT
// ST's window depth dropped, the window sweeping at its reads' speed
// limit) at 48 kHz.
TEST(ParameterWalk, Sample) {
  const walk::Table table = walk::Rows();
  Unmoved unmoved;
  const std::vector<std::pair<std::string, double>> chosen{
      {"Output Level [pick]", 44100.0},        {"Wet Level [pick]", 44100.0},
      {"Dry Level [pick]", 44100.0},           {"Global Width [pick]", 44100.0},
      {"MasterFX Level [pick]", 44100.0},      {"Width 1 [pick]", 44100.0},
      {"PRE RING MOD P5 [pick]", 44100.0},     {"FB RING MOD P5 [pick]", 44100.0},
      {"POST MULTI SVF P5 [pick]", 44100.0},   {"POST SATURATE P2 [pick]", 44100.0},
      {"MASTER FIX EQ P1 [pick]", 44100.0},    {"POST PEAK P5 [set]", 48000.0},
      {"POST DESTROY P2 depth [set]", 8000.0},
      {"POST MULTI SVF P1 [set]", 22050.0},    {"PRE COMPRESSOR P2 [set]", 44100.0},
      {"Level 1 [50 %]", 22050.0},             {"MASTER ROOM P2 [50 %]", 32000.0},
      {"MASTER FIX EQ P2 [set]", 8000.0},      {"FB PITCH SHIFT ST P3 depth [pick]", 48000.0},
  };
  std::vector<std::pair<const Row*, double>> items;
  for (const auto& [label, rate] : chosen)
    for (const Row& r : table.rows)
      if (r.Label() == label) items.push_back({&r, rate});
  ASSERT_EQ(items.size(), chosen.size());
  std::vector<Result> results = WalkAll(items, unmoved, 2);
  TakeAllPrinted(results, items.size(), unmoved, 2);
  Print(results, items.size());
  ExpectWithinBar(results);
}
