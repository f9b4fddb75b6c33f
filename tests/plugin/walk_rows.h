#pragma once
// The knobs a host automates, one row each, with the settings that make
// each one heard: line 1's own parameters (each in the delay mode that uses
// it), every slot position with each of its effects (every knob and its
// modulation depth, LFO 1 as the source), every master effect's knobs and
// the master section and output stage with REVERB (and again with no
// master effect). Built from the parameter table of a fresh unit, so a
// parameter added later gets a row too. Left out: switches and choices
// (their own tests hand them over), modulator settings (heard only through
// a depth), the other lines (line 1's code on other state), the feedback
// matrix and the meta parameters.
//
// Each knob comes with the rest of its block in up to three settings:
// "pick", the values the block's choice gives its knobs; "50 %", the
// block's other knobs at the middle of their travel; "set", those at 50 %
// save the ones that change what a move can do, at their telling end (see
// Telling). A test that wants each knob once takes the picks (Picks).
//
// Every row runs on a short line (20 ms, wet only, no feedback, so it
// settles within 0.15 s); the rows heard only through the feedback keep
// the line's 50 %. RowUnit renders a row's tone.
#include <cmath>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "open_unit.h"
#include "plugin/params/param_index.h"
#include "shared/effect_picker.h"
#include "shared/name_tables.h"
#include "shared/slot_effect_styles.h"
#include "shared/slot_effect_texts.h"

namespace walk {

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
  double from = 0.0, to = 0.0;       // the parameter's range
  std::vector<double> between = {};  // values at even steps from one end to the other
  int32_t position = -1;             // the slot position (0 PRE, 1 FB, 2 POST), -1 for others
  std::string effect = {};           // the slot's or master's effect, empty for others
  int32_t knob = -1;                 // the effect's knob (0..4), -1 for others
  bool depth = false;                // the knob's modulation depth
  bool noMaster = false;             // the master section's again with no master effect
  // The exponent of the curve the effect's knob turns the parameter along
  // (1: straight), from the effect's style.
  double curve = 1.0;
  std::string Label() const { return name + " [" + setting + "]"; }
};

inline constexpr double kLineMs = 20.0;
inline constexpr UInt32 kBlock = 512;  // frames a render call

// The line a parameter belongs to (0..3); -1 for the master section and the
// output stage, -2 for what no row moves (modulators, the feedback matrix,
// the meta parameters).
inline int32_t LineOf(int32_t i) {
  if (i < pidx::kTapStepTime)
    return i < pidx::kSlotType || i >= pidx::kDelayMode ? i % 4 : (i - pidx::kSlotType) % 12 % 4;
  if (i < pidx::kTapTimeStepDepth) return (i - pidx::kTapStepTime) % 64 / 16;
  if (i < pidx::kLfoOn) return i % 4;
  if (i < pidx::kMasterFx) return -2;
  if (i < pidx::kMatrixOn) return -1;
  if (i >= pidx::kTapsSwing && i < pidx::kNoOp) return (i - pidx::kTapsSwing) % 4;
  return -2;
}

inline bool Walked(const IParam& p) { return p.mType == IParam::kTypeDouble && p.mCanAutomate; }

struct Table {
  std::vector<Row> rows;
};

// Where a knob changes what a move of its neighbours can do, the
// normalised value that shows it; none for the others. A slot's or master
// effect's knob is known by its caption, the line's and master section's
// by name. The compressor's threshold knob lowers the threshold as it
// rises (0 dB at its bottom, -50 dB at its top).
inline std::optional<double> Telling(std::string_view caption) {
  if (caption.find("GAIN") != std::string_view::npos || caption == "DIM" || caption == "THRESH") return 1.0;
  if (caption == "Q" || caption == "FB") return 0.9;
  return std::nullopt;
}

// The curve exponent of knob k of an effect's style (1 where it has none).
inline double KnobCurve(const SlotEffectStyle* style, int32_t k) {
  const float c = style ? style->shape[size_t(k)] : 0.0f;
  return c > 0.0f ? double(c) : 1.0;
}

// Every row, built from the parameter table of a fresh unit.
inline Table Rows() {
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
  // The row at its pick (`pick`), then with the block's other knobs at 50 %
  // and, if any of them tells (`telling`), with those at their telling
  // values too; `alsoTells` are knobs outside the block that only the "set"
  // row moves (the line's feedback, which stays as the row has it
  // otherwise).
  auto add = [&](const Row& pick, const std::vector<int32_t>& block, auto telling,
                 const std::vector<int32_t>& alsoTells = {}) {
    t.rows.push_back(pick);
    bool tells = false;
    Row half = pick, set = pick;
    half.setting = "50 %", set.setting = "set";
    for (int32_t k : block) {
      if (k == pick.param) continue;
      const IParam& p = param(k);
      const std::optional<double> v = telling(k);
      half.context.push_back({k, float(p.FromNormalizedRaw(0.5))});
      set.context.push_back({k, float(p.FromNormalizedRaw(v.value_or(0.5)))});
      tells = tells || v.has_value();
    }
    for (int32_t k : alsoTells)
      if (k != pick.param) set.context.push_back({k, float(param(k).FromNormalizedRaw(*telling(k)))}), tells = true;
    t.rows.push_back(half);
    if (tells) t.rows.push_back(set);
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
    add({.name = param(i).mName, .context = with(c), .param = i, .depth = isDepth(i)}, lineBlock, byName, lineFeedback);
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
      const SlotEffectStyle* style = FindSlotEffectStyle(int32_t(*PickedEffectId(order, int64_t(type))));
      for (int32_t k = 0; k < 5; ++k) {
        const int32_t value = block[size_t(k)];
        const std::string name = std::string(kPositions[pos]) + " " + std::string(names[type]) + " P" +
                                 std::to_string(k + 1);
        const Row knob{.name = name, .context = with(c), .param = value, .position = pos,
                       .effect = std::string(names[type]), .knob = k, .curve = KnobCurve(style, k)};
        add(knob, block, telling, alsoTells);
        std::vector<Setting> d = c;
        d.push_back({value + 24, kLfo1}), d.push_back(lfoOn);
        Row depth = knob;
        // A depth moves the modulation's reach, not along the knob's curve.
        depth.name += " depth", depth.context = with(d), depth.param = value + 12, depth.depth = true;
        depth.curve = 1.0;
        add(depth, block, telling, alsoTells);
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
    const SlotEffectStyle* style = FindSlotEffectStyle(int32_t(38 + type));
    for (int32_t k = 0; k < 4; ++k)
      add({.name = "MASTER " + std::string(MasterEffectNames[type]) + " P" + std::to_string(k + 1),
           .context = with({{pidx::kMasterFx, float(type)}}),
           .param = pidx::kMasterFxParam + k,
           .effect = std::string(MasterEffectNames[type]),
           .knob = k,
           .curve = KnobCurve(style, k)},
          masterBlock, telling);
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
        add({.name = param(i).mName + suffix, .context = with(c), .param = i, .noMaster = master == 0.0f},
            sectionBlock, byName);
        continue;
      }
      for (int32_t mode = 1; mode <= 3; ++mode)
        add({.name = std::string(param(i).mName) + " mode " + std::to_string(mode) + suffix,
             .context = with({{pidx::kMasterFx, master}, {pidx::kLimiterOn, float(mode)}}),
             .param = i,
             .noMaster = master == 0.0f},
            sectionBlock, byName);
    }
  }
  for (Row& r : t.rows) {
    const IParam& p = param(r.param);
    r.from = p.mMin, r.to = p.mMax;
    const double fromNorm = p.ToNormalized(r.from), toNorm = p.ToNormalized(r.to);
    // Fortieths of the travel: a setting louder than both ends may be
    // narrow (a depth scales the LFO's swing, so a resonance the modulated
    // knob crosses lies within a few percent of the depth's travel; an EQ's
    // bell or a predelay sums with the tone in phase over a short stretch),
    // and eighths step over it. Only a row that fails against its ends
    // renders them. A knob that turns its parameter along a curve adds the
    // fortieths of the knob's own travel: 2 BAND EQ's band frequency runs
    // from 50 Hz to 20 kHz in even hertz, so a bell on the 220 Hz tone
    // (0.85 %) lies below the first fortieth of the parameter (549 Hz), and
    // its move passed a setting louder than any fortieth held; the knob's
    // curve (an exponent of 4) puts fortieths 12 and 13 at 211 and 273 Hz.
    constexpr int kSteps = 40;
    for (int k = 1; k < kSteps; ++k) {
      const double share = k / double(kSteps);
      r.between.push_back(p.FromNormalizedRaw(fromNorm + (toNorm - fromNorm) * share));
      if (r.curve != 1.0)
        r.between.push_back(p.FromNormalizedRaw(fromNorm + (toNorm - fromNorm) * std::pow(share, r.curve)));
    }
  }
  return t;
}

// Each knob once: the rows at their picks, the master section's with its
// master effect.
inline std::vector<const Row*> Picks(const Table& t) {
  std::vector<const Row*> rows;
  for (const Row& r : t.rows)
    if (r.setting == "pick" && !r.noMaster) rows.push_back(&r);
  return rows;
}

// The tone through the plug-in at `rate` as a host plays it, offline, with
// every slot picked and line 1's taps (no parameters) on every other step
// on each side, so that the tapped mode sounds; the row's context set and
// its knob at `from`.
class RowUnit {
 public:
  RowUnit(double rate, const Row& row, double from) : mUnit(rate, TestInput::kTone) {
    const UInt32 offline = 1;
    EXPECT_EQ(AudioUnitSetProperty(mUnit.unit, kAUPropertyOfflineRender, kAUScopeGlobal, 0, &offline, sizeof offline),
              noErr);
    for (int32_t slot = 0; slot < 12; ++slot) mUnit.plug->SetSlotPicked(slot, true);
    mUnit.plug->SetTapMask(0, 0x5555);
    mUnit.plug->SetTapMask(1, 0xAAAA);
    for (const Setting& s : row.context) Set(s.param, s.value);
    Set(row.param, from);
  }
  // As a host's automation sets it, between two render calls.
  void Set(int32_t param, double value) {
    EXPECT_EQ(AudioUnitSetParameter(mUnit.unit, AudioUnitParameterID(param), kAUScopeGlobal, 0, float(value), 0),
              noErr);
  }
  const IParam& Param(int32_t param) const { return *mUnit.plug->GetParam(param); }
  // What the unit reports its output runs behind its input by, in seconds.
  double LatencySeconds() {
    Float64 seconds = 0.0;
    UInt32 size = sizeof seconds;
    EXPECT_EQ(AudioUnitGetProperty(mUnit.unit, kAUPropertyLatency, kAUScopeGlobal, 0, &seconds, &size), noErr);
    return seconds;
  }
  // One call of kBlock frames, added to the ends of left and right.
  void Render(std::vector<float>& left, std::vector<float>& right) {
    EXPECT_EQ(mUnit.Render(kBlock), noErr);
    left.insert(left.end(), mUnit.left.begin(), mUnit.left.begin() + kBlock);
    right.insert(right.end(), mUnit.right.begin(), mUnit.right.begin() + kBlock);
  }

 private:
  OpenUnit mUnit;
};

}  // namespace walk
