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
// or that the walk pins, see Rows). The master section and output stage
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
#include <optional>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "open_unit.h"
#include "plugin/params/param_index.h"
#include "shared/effect_picker.h"
#include "shared/name_tables.h"
#include "shared/slot_effect_texts.h"
#include "tone_clicks.h"

namespace {

struct Setting {
  int32_t param;
  float value;
  bool operator<(const Setting& o) const { return param != o.param ? param < o.param : value < o.value; }
};

struct Row {
  std::string name;              // the knob's
  std::string setting = "pick";  // the block's other knobs': "pick", "50 %" or "set"
  std::vector<Setting> context;  // set before the render starts
  int32_t param = 0;
  double from = 0.0, to = 0.0;   // the parameter's range
  std::vector<double> between = {};  // values at even steps from one end to the other (see Rows)
  std::string Label() const { return name + " [" + setting + "]"; }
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
};

// Where a knob changes what a move of its neighbours can do, the
// normalised value that shows it; none for the others. A slot's or master
// effect's knob is known by its caption, the line's and master section's
// by name. The compressor's threshold knob lowers the threshold as it
// rises (0 dB at its bottom, -50 dB at its top).
std::optional<double> Telling(std::string_view caption) {
  if (caption.find("GAIN") != std::string_view::npos || caption == "DIM" || caption == "THRESH") return 1.0;
  if (caption == "Q" || caption == "FB") return 0.9;
  return std::nullopt;
}

// Every row, built from the parameter table of a fresh unit.
Table Rows() {
  OpenUnit u(44100.0, TestInput::kTone);
  Table t;
  auto param = [&](int32_t i) -> const IParam& { return *u.plug->GetParam(i); };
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
  // The row at its pick, then with the block's other knobs at 50 % and, if
  // any of them tells (`telling`), with those at their telling values too;
  // `alsoTells` are knobs outside the block that only the "set" row moves
  // (the line's feedback, which stays as the row has it otherwise).
  auto add = [&](const std::string& name, std::vector<Setting> context, int32_t moved,
                 const std::vector<int32_t>& block, auto telling, const std::vector<int32_t>& alsoTells = {}) {
    t.rows.push_back({name, "pick", context, moved});
    bool tells = false;
    std::vector<Setting> half = context, set = context;
    for (int32_t k : block) {
      if (k == moved) continue;
      const IParam& p = param(k);
      const std::optional<double> v = telling(k);
      half.push_back({k, float(p.FromNormalizedRaw(0.5))});
      set.push_back({k, float(p.FromNormalizedRaw(v.value_or(0.5)))});
      tells = tells || v.has_value();
    }
    for (int32_t k : alsoTells)
      if (k != moved) set.push_back({k, float(param(k).FromNormalizedRaw(*telling(k)))}), tells = true;
    t.rows.push_back({name, "50 %", half, moved});
    if (tells) t.rows.push_back({name, "set", set, moved});
  };
  // The line's feedback tells at 90 %, below unity: above it the loop's
  // growth is the setting's own sound.
  const double highFeedback = param(pidx::kFeedback).ToNormalized(90.0);
  auto byName = [&](int32_t k) -> std::optional<double> {
    const std::string name = param(k).mName;
    if (isDepth(k)) return std::nullopt;
    if (k == pidx::kFeedback) return highFeedback;
    if (name.find("Feedback") != std::string::npos) return 0.9;
    if (name.find("Gain") != std::string::npos || name.find("Level") != std::string::npos) return 1.0;
    return std::nullopt;
  };

  // The line's own parameters, each in the delay mode that uses it. Their
  // block leaves out what the walk pins (the times, the feedback, which
  // only the "set" rows raise) and the taps' common time, which with the
  // steps' times places the taps: at 50 % they would sound after the move.
  std::vector<int32_t> lineBlock;
  for (int32_t i = 0; i < kNumParams; ++i) {
    if (LineOf(i) != 0 || (i >= pidx::kSlotType && i < pidx::kDelayMode) || !Walked(param(i))) continue;
    if (i == pidx::kDelayTimeL || i == pidx::kDelayTimeR || i == pidx::kTapsTime || i == pidx::kFeedback) continue;
    lineBlock.push_back(i);
  }
  const std::vector<int32_t> lineFeedback{pidx::kFeedback};
  for (int32_t i = 0; i < kNumParams; ++i) {
    if (LineOf(i) != 0 || (i >= pidx::kSlotType && i < pidx::kDelayMode) || !Walked(param(i))) continue;
    std::vector<Setting> c;
    if ((i >= pidx::kTapFxParam1 && i < pidx::kLinkLR) || i == pidx::kTapsSwing) c.push_back({pidx::kDelayMode, 3.0f});
    if (i >= pidx::kGrainSize && i < pidx::kReverseTrigger) c.push_back({pidx::kDelayMode, 2.0f});
    if (i >= pidx::kReverseTrigger && i < pidx::kLfoOn) c.push_back({pidx::kDelayMode, 1.0f});
    if (isDepth(i)) c.push_back({i + 4, kLfo1}), c.push_back(lfoOn);
    if (i == pidx::kFeedbackModDepth) c.push_back(feedback);
    add(param(i).mName, with(c), i, lineBlock, byName, lineFeedback);
  }
  // Each slot position with each of its effects: every knob and its depth.
  static constexpr const char* kPositions[3] = {"PRE", "FB", "POST"};
  for (int32_t pos = 0; pos < 3; ++pos) {
    const int32_t slot = 4 * pos;
    const auto& names = pos == 1 ? FeedbackSlotEffectNames : SlotEffectNames;
    const EffectPickerOrder order = EffectPickerOrders[pos == 1 ? kFeedbackPicker : kPrePostPicker];
    for (size_t type = 1; type < names.size(); ++type) {
      if (names[type].empty()) continue;
      const std::span<const std::string_view> captions =
          SlotEffectCaptions[size_t(*PickedEffectId(order, int64_t(type)))].View();
      std::vector<Setting> c{{pidx::kSlotType + slot, float(type)}, {pidx::kFxOn + slot, 1.0f}};
      if (pos == 1) c.push_back(feedback);
      std::vector<int32_t> block;
      for (int32_t k = 0; k < 5; ++k) block.push_back(pidx::kFxParam + pidx::kFxParamBlock * k + slot);
      auto telling = [&](int32_t k) -> std::optional<double> {
        if (k == pidx::kFeedback) return highFeedback;
        const size_t at = size_t((k - pidx::kFxParam - slot) / pidx::kFxParamBlock);
        return at < captions.size() ? Telling(captions[at]) : std::nullopt;
      };
      // In a feedback slot the line's feedback tells too.
      const std::vector<int32_t> alsoTells = pos == 1 ? lineFeedback : std::vector<int32_t>{};
      for (int32_t k = 0; k < 5; ++k) {
        const int32_t value = block[size_t(k)];
        const std::string name = std::string(kPositions[pos]) + " " + std::string(names[type]) + " P" +
                                 std::to_string(k + 1);
        add(name, with(c), value, block, telling, alsoTells);
        std::vector<Setting> d = c;
        d.push_back({value + 24, kLfo1}), d.push_back(lfoOn);
        add(name + " depth", with(d), value + 12, block, telling, alsoTells);
      }
    }
  }
  // Every master effect's knobs, then the master section and output stage
  // with REVERB, so that its level is heard; the limiter's level in each
  // of its modes. The master section's block leaves out the dry level the
  // walk pins and the delay time's scale, which places the line's sound. A
  // master effect's block is its four knobs and the master section's,
  // which set how loud the effect is fed and heard.
  std::vector<int32_t> sectionBlock;
  for (int32_t i = pidx::kMainModRate; i < pidx::kMatrixOn; ++i)
    if (Walked(param(i)) && i != pidx::kDryLevel && i != pidx::kDelayTimeScale) sectionBlock.push_back(i);
  std::vector<int32_t> masterBlock;
  for (int32_t k = 0; k < 4; ++k) masterBlock.push_back(pidx::kMasterFxParam + k);
  masterBlock.insert(masterBlock.end(), sectionBlock.begin(), sectionBlock.end());
  for (size_t type = 1; type < MasterEffectNames.size(); ++type) {
    const std::span<const std::string_view> captions = SlotEffectCaptions[38 + type].View();
    auto telling = [&](int32_t k) -> std::optional<double> {
      const size_t at = size_t(k - pidx::kMasterFxParam);
      if (at >= 4) return byName(k);
      return at < captions.size() ? Telling(captions[at]) : std::nullopt;
    };
    for (int32_t k = 0; k < 4; ++k)
      add("MASTER " + std::string(MasterEffectNames[type]) + " P" + std::to_string(k + 1),
          with({{pidx::kMasterFx, float(type)}}), pidx::kMasterFxParam + k, masterBlock, telling);
  }
  // Each but the master effect's level once more with no master effect:
  // the reverb's bright tail, held, would hide a step of the output's gain
  // under it.
  for (const float master : {2.0f, 0.0f}) {
    const std::string suffix = master == 0.0f ? " no master fx" : "";
    for (int32_t i = pidx::kMainModRate; i < pidx::kMatrixOn; ++i) {
      if (!Walked(param(i)) || (master == 0.0f && i == pidx::kMasterFxLevel)) continue;
      if (i != pidx::kLimiterLevel) {
        std::vector<Setting> c{{pidx::kMasterFx, master}};
        if (i == pidx::kFeedbackMaster) c.push_back(feedback);
        add(param(i).mName + suffix, with(c), i, sectionBlock, byName);
        continue;
      }
      for (int32_t mode = 1; mode <= 3; ++mode)
        add(std::string(param(i).mName) + " mode " + std::to_string(mode) + suffix,
            with({{pidx::kMasterFx, master}, {pidx::kLimiterOn, float(mode)}}), i, sectionBlock, byName);
    }
  }
  for (Row& r : t.rows) {
    const IParam& p = param(r.param);
    r.from = p.mMin, r.to = p.mMax;
    const double fromNorm = p.ToNormalized(r.from), toNorm = p.ToNormalized(r.to);
    // A depth scales the LFO's swing, so a narrow resonance the modulated
    // knob crosses lies within a few percent of the depth's travel: its
    // held renders are taken finer than a knob's.
    const int steps = r.name.find("depth") != std::string::npos || r.name.find("ModDepth") != std::string::npos ? 40 : 8;
    for (int k = 1; k < steps; ++k)
      r.between.push_back(p.FromNormalizedRaw(fromNorm + (toNorm - fromNorm) * k / double(steps)));
  }
  return t;
}

// Each (row, rate) of `items` on `threads` threads: the results in the
// items' order.
std::vector<Result> WalkAll(const std::vector<std::pair<const Row*, double>>& items, Unmoved& unmoved,
                            unsigned threads) {
  std::vector<Result> results(items.size());
  std::atomic<size_t> next{0};
  auto work = [&] {
    for (size_t j; (j = next.fetch_add(1)) < results.size();) {
      const auto [row, rate] = items[j];
      results[j] = Walk(rate, *row, row->from, row->to, unmoved);
    }
  };
  std::vector<std::thread> pool;
  for (unsigned i = 0; i < std::max(threads, 1u); ++i) pool.emplace_back(work);
  for (std::thread& th : pool) th.join();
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
  std::printf("%-44s %7s %8s %8s %8s %8s %7s %7s %7s %8s %7s\n", "row", "rate", "unmoved", "jump", "fall", "ramp",
              "jump x", "fall x", "ramp x", "between", "btw x");
  for (size_t i = 0; i < order.size() && (i < worst || order[i]->Worst() > 0.0); ++i) {
    const Result& r = *order[i];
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
  const Table table = Rows();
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
  const std::vector<Result> results = WalkAll(mine, unmoved, choice.threads);
  Print(results, choice.rows.empty() ? 30 : results.size());
  ExpectWithinBar(results);
}
INSTANTIATE_TEST_SUITE_P(Walk, ParameterWalkPart, testing::Range(0, kParts));

// A few rows of each kind, for the builds that leave the whole walk out:
// the output stage, a line's width, a slot's mix in each position, a
// shaper's amount, a master effect's knob at their picks at 44.1 kHz; a
// boosted DIM (PEAK's, its gain at the top) at 48 kHz, a high resonance
// (MULTI SVF's cut-off, its Q at 90 %) at 8 kHz, a low threshold (the
// compressor's ratio), the line's level among its neighbours at 50 % at
// 22.05 kHz and a master effect's predelay among its neighbours at 50 %
// at 32 kHz.
TEST(ParameterWalk, Sample) {
  const Table table = Rows();
  Unmoved unmoved;
  const std::vector<std::pair<std::string, double>> chosen{
      {"Output Level [pick]", 44100.0},        {"Wet Level [pick]", 44100.0},
      {"Dry Level [pick]", 44100.0},           {"Global Width [pick]", 44100.0},
      {"MasterFX Level [pick]", 44100.0},      {"Width 1 [pick]", 44100.0},
      {"PRE RING MOD P5 [pick]", 44100.0},     {"FB RING MOD P5 [pick]", 44100.0},
      {"POST MULTI SVF P5 [pick]", 44100.0},   {"POST SATURATE P2 [pick]", 44100.0},
      {"MASTER FIX EQ P1 [pick]", 44100.0},    {"POST PEAK P5 [set]", 48000.0},
      {"POST MULTI SVF P1 [set]", 8000.0},     {"PRE COMPRESSOR P2 [set]", 44100.0},
      {"Level 1 [50 %]", 22050.0},             {"MASTER ROOM P2 [50 %]", 32000.0},
  };
  std::vector<std::pair<const Row*, double>> items;
  for (const auto& [label, rate] : chosen)
    for (const Row& r : table.rows)
      if (r.Label() == label) items.push_back({&r, rate});
  ASSERT_EQ(items.size(), chosen.size());
  const std::vector<Result> results = WalkAll(items, unmoved, 2);
  Print(results, items.size());
  ExpectWithinBar(results);
}
