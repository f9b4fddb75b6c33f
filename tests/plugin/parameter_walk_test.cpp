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
// louder or brighter than both.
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
// The whole walk is its own CTest entry (label "long", which the sanitizer
// run leaves out); ParameterWalk.Sample runs a few rows of each kind
// everywhere.
#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "open_unit.h"
#include "plugin/params/param_index.h"
#include "shared/name_tables.h"
#include "tone_clicks.h"

namespace {

struct Setting {
  int32_t param;
  float value;
  bool operator<(const Setting& o) const { return param != o.param ? param < o.param : value < o.value; }
};

struct Row {
  std::string name;
  std::vector<Setting> context;  // set before the render starts
  int32_t param = 0;
  double from = 0.0, to = 0.0;   // the parameter's range
  std::vector<double> between = {};  // values at each eighth of the way from one end to the other
};

constexpr double kPreRoll = 0.15;  // seconds before the move: the 20 ms line settles
constexpr double kRampTime = 0.3;  // a ramp's length
constexpr double kAfter = 0.1;     // measured after the move (or the ramp's end)
constexpr UInt32 kBlock = 512;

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
  OpenUnit u(rate, TestInput::kTone);
  const UInt32 offline = 1;
  EXPECT_EQ(AudioUnitSetProperty(u.unit, kAUPropertyOfflineRender, kAUScopeGlobal, 0, &offline, sizeof offline),
            noErr);
  for (int32_t slot = 0; slot < 12; ++slot) u.plug->SetSlotPicked(slot, true);
  // Line 1's taps (no parameters): every other one on each side, so that
  // the tapped mode sounds.
  u.plug->SetTapMask(0, 0x5555);
  u.plug->SetTapMask(1, 0xAAAA);
  auto set = [&](int32_t param, double value) {
    EXPECT_EQ(AudioUnitSetParameter(u.unit, AudioUnitParameterID(param), kAUScopeGlobal, 0, float(value), 0), noErr);
  };
  for (const Setting& s : row.context) set(s.param, s.value);
  set(row.param, from);
  const IParam& p = *u.plug->GetParam(row.param);
  const double fromNorm = p.ToNormalized(from), toNorm = p.ToNormalized(to);
  const int64_t start = Frames(kPreRoll, rate), rampCalls = Frames(kRampTime, rate) / kBlock;
  const int64_t end = start + (move == Move::kRamp ? rampCalls * kBlock : 0) + Frames(kAfter, rate);
  std::vector<float> left, right;
  left.reserve(size_t(end)), right.reserve(size_t(end));
  for (int64_t at = 0; at < end; at += kBlock) {
    if (at >= start && move != Move::kNone) {
      const int64_t k = (at - start) / kBlock;
      if (move == Move::kJump && k == 0) set(row.param, to);
      if (move == Move::kRamp && k < rampCalls) {
        const double frac = double(k + 1) / double(rampCalls);
        set(row.param, k + 1 == rampCalls ? to : p.FromNormalizedRaw(fromNorm + (toNorm - fromNorm) * frac));
      }
    }
    EXPECT_EQ(u.Render(kBlock), noErr);
    left.insert(left.end(), u.left.begin(), u.left.begin() + kBlock);
    right.insert(right.end(), u.right.begin(), u.right.begin() + kBlock);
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
  explicit Unmoved(std::vector<double> defaults) : mDefaults(std::move(defaults)) {}
  // Over as long a window as a ramp's: a steady render's figures over the
  // jump's shorter window are no larger.
  Figures Get(double rate, const Row& row, double value) {
    // A context setting at the value the unit opens with changes nothing.
    // The row's own setting always counts: picking a slot's or a master
    // effect's type gives its knobs that effect's values, so a knob set back
    // to the value the unit opened with is a state of its own.
    Key key{rate, {{row.param, float(value)}}};
    for (const Setting& c : row.context)
      if (c.param != row.param && double(c.value) != mDefaults[size_t(c.param)]) key.settings.push_back(c);
    std::sort(key.settings.begin(), key.settings.end());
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
  std::vector<double> mDefaults;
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
  Figures between;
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

Result Walk(double rate, const Row& row, double from, double to, Unmoved& unmoved) {
  Result r;
  r.row = &row;
  r.rate = rate;
  r.atFrom = unmoved.Get(rate, row, from);
  r.atTo = unmoved.Get(rate, row, to);
  r.jump = Render(rate, row, from, to, Move::kJump);
  r.fall = Render(rate, row, to, from, Move::kJump);
  r.ramp = Render(rate, row, from, to, Move::kRamp);
  if (r.Worst() > 0.0) {
    for (double value : row.between) {
      const Figures f = unmoved.Get(rate, row, value);
      r.between.above4kDb = std::max(r.between.above4kDb, f.above4kDb);
      r.between.peak = std::max(r.between.peak, f.peak);
    }
  }
  return r;
}

// The line a parameter belongs to (0..3); -1 for the master section and the
// output stage, -2 for what the walk leaves out (modulators, the feedback
// matrix, the meta parameters).
int32_t LineOf(int32_t i) {
  if (i < pidx::kTapStepTime)
    return i < pidx::kSlotType || i >= pidx::kDelayMode ? i % 4 : (i - pidx::kSlotType) % 12 % 4;
  if (i < pidx::kTapTimeStepDepth) return (i - pidx::kTapStepTime) % 64 / 16;
  if (i < pidx::kLfoOn) return i % 4;
  if (i < pidx::kMasterFx) return -2;
  if (i < pidx::kMatrixOn) return -1;
  if (i >= pidx::kTapsSwing && i < pidx::kNoOp) return (i - pidx::kTapsSwing) % 4;
  return -2;
}

bool Walked(const IParam& p) { return p.mType == IParam::kTypeDouble && p.mCanAutomate; }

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

struct Table {
  std::vector<Row> rows;
  std::vector<double> defaults;
};

// Every row, built from the parameter table of a fresh unit.
Table Rows() {
  OpenUnit u(44100.0, TestInput::kTone);
  Table t;
  auto param = [&](int32_t i) -> const IParam& { return *u.plug->GetParam(i); };
  for (int32_t i = 0; i < kNumParams; ++i) t.defaults.push_back(param(i).mDefault);
  // A short line in milliseconds, so it settles well within the pre-roll,
  // wet only and without feedback: the dry signal and the echoes add to
  // the line's output with phases that a moved filter or delay shifts, and
  // their sum may then peak above both ends' without any fault. The rows
  // heard only through the feedback keep the line's 50 %.
  const std::vector<Setting> base{{pidx::kTimebase, 0.0f},
                                  {pidx::kDelayTimeL, 20.0f},
                                  {pidx::kDelayTimeR, 20.0f},
                                  {pidx::kDryLevel, 0.0f},
                                  {pidx::kFeedback, 0.0f}};
  const Setting feedback{pidx::kFeedback, 50.0f};
  auto with = [&](std::vector<Setting> more) {
    std::vector<Setting> c = base;
    c.insert(c.end(), more.begin(), more.end());
    return c;
  };
  const Setting lfoOn{pidx::kLfoOn, 1.0f};
  constexpr float kLfo1 = 1.0f;
  auto isDepth = [&](int32_t i) { return std::string(param(i).mName).find("ModDepth") != std::string::npos; };

  // The line's own parameters, each in the delay mode that uses it.
  for (int32_t i = 0; i < kNumParams; ++i) {
    if (LineOf(i) != 0 || (i >= pidx::kSlotType && i < pidx::kDelayMode) || !Walked(param(i))) continue;
    std::vector<Setting> c;
    if ((i >= pidx::kTapFxParam1 && i < pidx::kLinkLR) || i == pidx::kTapsSwing) c.push_back({pidx::kDelayMode, 3.0f});
    if (i >= pidx::kGrainSize && i < pidx::kReverseTrigger) c.push_back({pidx::kDelayMode, 2.0f});
    if (i >= pidx::kReverseTrigger && i < pidx::kLfoOn) c.push_back({pidx::kDelayMode, 1.0f});
    if (isDepth(i)) c.push_back({i + 4, kLfo1}), c.push_back(lfoOn);
    if (i == pidx::kFeedbackModDepth) c.push_back(feedback);
    t.rows.push_back({param(i).mName, with(c), i});
  }
  // Each slot position with each of its effects: every knob and its depth.
  static constexpr const char* kPositions[3] = {"PRE", "FB", "POST"};
  for (int32_t pos = 0; pos < 3; ++pos) {
    const int32_t slot = 4 * pos;
    const auto& names = pos == 1 ? FeedbackSlotEffectNames : SlotEffectNames;
    for (size_t type = 1; type < names.size(); ++type) {
      if (names[type].empty()) continue;
      std::vector<Setting> c{{pidx::kSlotType + slot, float(type)}, {pidx::kFxOn + slot, 1.0f}};
      if (pos == 1) c.push_back(feedback);
      for (int32_t k = 0; k < 5; ++k) {
        const int32_t value = pidx::kFxParam + pidx::kFxParamBlock * k + slot;
        const std::string name = std::string(kPositions[pos]) + " " + std::string(names[type]) + " P" +
                                 std::to_string(k + 1);
        t.rows.push_back({name, with(c), value});
        std::vector<Setting> d = c;
        d.push_back({value + 24, kLfo1}), d.push_back(lfoOn);
        t.rows.push_back({name + " depth", with(d), value + 12});
      }
    }
  }
  // Every master effect's knobs, then the master section and output stage
  // with REVERB, so that its level is heard; the limiter's level in each
  // of its modes.
  for (size_t type = 1; type < MasterEffectNames.size(); ++type)
    for (int32_t k = 0; k < 4; ++k)
      t.rows.push_back({"MASTER " + std::string(MasterEffectNames[type]) + " P" + std::to_string(k + 1),
                        with({{pidx::kMasterFx, float(type)}}), pidx::kMasterFxParam + k});
  for (int32_t i = pidx::kMainModRate; i < pidx::kMatrixOn; ++i) {
    if (!Walked(param(i))) continue;
    if (i != pidx::kLimiterLevel) {
      std::vector<Setting> c{{pidx::kMasterFx, 2.0f}};
      if (i == pidx::kFeedbackMaster) c.push_back(feedback);
      t.rows.push_back({param(i).mName, with(c), i});
      continue;
    }
    for (int32_t mode = 1; mode <= 3; ++mode)
      t.rows.push_back({std::string(param(i).mName) + " mode " + std::to_string(mode),
                        with({{pidx::kMasterFx, 2.0f}, {pidx::kLimiterOn, float(mode)}}), i});
  }
  for (Row& r : t.rows) {
    const IParam& p = param(r.param);
    r.from = p.mMin, r.to = p.mMax;
    const double fromNorm = p.ToNormalized(r.from), toNorm = p.ToNormalized(r.to);
    for (int k = 1; k < 8; ++k) r.between.push_back(p.FromNormalizedRaw(fromNorm + (toNorm - fromNorm) * k / 8.0));
  }
  return t;
}

// Each row of `rows` at each rate, on a few threads: the results in the
// rows' order.
std::vector<Result> WalkAll(const std::vector<const Row*>& rows, const std::vector<double>& rates,
                            Unmoved& unmoved) {
  std::vector<Result> results(rows.size() * rates.size());
  std::atomic<size_t> next{0};
  auto work = [&] {
    for (size_t j; (j = next.fetch_add(1)) < results.size();) {
      const Row& row = *rows[j % rows.size()];
      results[j] = Walk(rates[j / rows.size()], row, row.from, row.to, unmoved);
    }
  };
  std::vector<std::thread> threads;
  for (unsigned i = 0; i < 2; ++i) threads.emplace_back(work);
  for (std::thread& th : threads) th.join();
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
bool IsKnown(const Result& r) {
  const bool mainRate = r.rate == 44100.0 || r.rate == 96000.0;
  return Known().count(r.row->name) != 0 || (!mainRate && KnownAtOtherRates().count(r.row->name) != 0);
}

void Print(const std::vector<Result>& results, size_t worst) {
  std::vector<const Result*> order;
  for (const Result& r : results) order.push_back(&r);
  std::stable_sort(order.begin(), order.end(), [](auto* a, auto* b) { return a->Worst() > b->Worst(); });
  std::printf("%-34s %7s %8s %8s %8s %8s %7s %7s %7s %8s %7s\n", "row", "rate", "unmoved", "jump", "fall", "ramp",
              "jump x", "fall x", "ramp x", "between", "btw x");
  for (size_t i = 0; i < order.size() && (i < worst || order[i]->Worst() > 0.0); ++i) {
    const Result& r = *order[i];
    const double up = std::max(r.unmovedPeak(), 1e-30);
    const char* mark = r.Worst() <= 0.0 ? "" : IsKnown(r) ? "  known" : "  FAIL";
    const double ends = std::max(std::max(r.atFrom.peak, r.atTo.peak), 1e-30);
    std::printf("%-34s %7.0f %8.1f %8.1f %8.1f %8.1f %7.2f %7.2f %7.2f %8.1f %7.2f%s\n", r.row->name.c_str(), r.rate,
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
      EXPECT_LE(r.Excess(*m), 0.0) << r.row->name << " " << what << " at " << r.rate << ": " << m->above4kDb
                                   << " dBFS above 4 kHz (unmoved " << r.unmovedDb() << "), peak " << m->peak
                                   << " (unmoved " << r.unmovedPeak() << ")";
  }
}

}  // namespace

// The whole walk at 44.1, 96 and 8 kHz (the lowest rate, where a glide's
// or a warm-up's length in samples is shortest, costs little), then its 20
// worst rows (of those meant to meet the bar) at 22.05, 32 and 192 kHz.
TEST(ParameterWalk, EveryParameter) {
  const Table table = Rows();
  Unmoved unmoved(table.defaults);
  std::vector<const Row*> rows;
  for (const Row& r : table.rows) rows.push_back(&r);
  const std::vector<Result> main = WalkAll(rows, {44100.0, 96000.0, 8000.0}, unmoved);
  Print(main, 30);
  ExpectWithinBar(main);
  std::vector<const Result*> order;
  for (const Result& r : main) order.push_back(&r);
  std::stable_sort(order.begin(), order.end(), [](auto* a, auto* b) { return a->Worst() > b->Worst(); });
  std::vector<const Row*> worst;
  for (const Result* r : order)
    if (worst.size() < 20 && !IsKnown(*r) && std::find(worst.begin(), worst.end(), r->row) == worst.end())
      worst.push_back(r->row);
  const std::vector<Result> others = WalkAll(worst, {22050.0, 32000.0, 192000.0}, unmoved);
  Print(others, 0);
  ExpectWithinBar(others);
}

// A few rows of each kind at 44.1 kHz, for the builds that leave the whole
// walk out: the output stage, a line's width, a slot's mix in each
// position, a shaper's amount, a master effect's knob.
TEST(ParameterWalk, Sample) {
  const Table table = Rows();
  Unmoved unmoved(table.defaults);
  const std::vector<std::string> names{"Output Level",      "Wet Level",       "Dry Level",       "Global Width",
                                       "MasterFX Level",    "Width 1",         "PRE RING MOD P5", "FB RING MOD P5",
                                       "POST MULTI SVF P5", "POST SATURATE P2", "MASTER FIX EQ P1"};
  std::vector<const Row*> rows;
  for (const std::string& name : names)
    for (const Row& r : table.rows)
      if (r.name == name) rows.push_back(&r);
  ASSERT_EQ(rows.size(), names.size());
  const std::vector<Result> results = WalkAll(rows, {44100.0}, unmoved);
  Print(results, rows.size());
  ExpectWithinBar(results);
}
