#pragma once
// The knobs a host automates, one row each, with the settings that make
// each one heard: line 1's own parameters (each in the delay mode that uses
// it), every slot position with each of its effects (every knob and its
// modulation depth, LFO 1 as the source), every master effect's knobs and
// the master section and output stage with REVERB. Built from the
// parameter table of a fresh unit, so a parameter added later gets a row
// too. Left out: switches and choices (their own tests hand them over),
// modulator settings (heard only through a depth), the other lines (line
// 1's code on other state), the feedback matrix and the meta parameters.
//
// Every row runs on a short line (20 ms, wet only, no feedback, so it
// settles within 0.15 s); the rows heard only through the feedback keep
// the line's 50 %.
#include <cstdint>
#include <string>
#include <vector>

#include "open_unit.h"
#include "plugin/params/param_index.h"
#include "shared/name_tables.h"

namespace walk {

struct Setting {
  int32_t param;
  float value;
  bool operator<(const Setting& o) const { return param != o.param ? param < o.param : value < o.value; }
};

struct Row {
  std::string name;
  std::vector<Setting> context;  // set before the render starts
  int32_t param = 0;
  double from = 0.0, to = 0.0;  // the parameter's range
  int32_t position = -1;        // the slot position (0 PRE, 1 FB, 2 POST), -1 for others
  std::string effect = {};      // the slot's or master's effect, empty for others
  int32_t knob = -1;            // the effect's knob (0..4), -1 for others
  bool depth = false;           // the knob's modulation depth
};

inline constexpr double kLineMs = 20.0;

// The line a parameter belongs to (0..3); -1 for the master section and the
// output stage, -2 for what no row moves.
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
  std::vector<double> defaults;
};

inline Table Rows() {
  OpenUnit u(44100.0, TestInput::kTone);
  Table t;
  auto param = [&](int32_t i) -> const IParam& { return *u.plug->GetParam(i); };
  for (int32_t i = 0; i < kNumParams; ++i) t.defaults.push_back(param(i).mDefault);
  const std::vector<Setting> base{{pidx::kTimebase, 0.0f},
                                  {pidx::kDelayTimeL, float(kLineMs)},
                                  {pidx::kDelayTimeR, float(kLineMs)},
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

  for (int32_t i = 0; i < kNumParams; ++i) {
    if (LineOf(i) != 0 || (i >= pidx::kSlotType && i < pidx::kDelayMode) || !Walked(param(i))) continue;
    std::vector<Setting> c;
    if ((i >= pidx::kTapFxParam1 && i < pidx::kLinkLR) || i == pidx::kTapsSwing) c.push_back({pidx::kDelayMode, 3.0f});
    if (i >= pidx::kGrainSize && i < pidx::kReverseTrigger) c.push_back({pidx::kDelayMode, 2.0f});
    if (i >= pidx::kReverseTrigger && i < pidx::kLfoOn) c.push_back({pidx::kDelayMode, 1.0f});
    if (isDepth(i)) c.push_back({i + 4, kLfo1}), c.push_back(lfoOn);
    if (i == pidx::kFeedbackModDepth) c.push_back(feedback);
    Row r{param(i).mName, with(c), i};
    r.depth = isDepth(i);
    t.rows.push_back(r);
  }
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
        const std::string name =
            std::string(kPositions[pos]) + " " + std::string(names[type]) + " P" + std::to_string(k + 1);
        t.rows.push_back({name, with(c), value, 0.0, 0.0, pos, std::string(names[type]), k, false});
        std::vector<Setting> d = c;
        d.push_back({value + 24, kLfo1}), d.push_back(lfoOn);
        t.rows.push_back({name + " depth", with(d), value + 12, 0.0, 0.0, pos, std::string(names[type]), k, true});
      }
    }
  }
  for (size_t type = 1; type < MasterEffectNames.size(); ++type)
    for (int32_t k = 0; k < 4; ++k)
      t.rows.push_back({"MASTER " + std::string(MasterEffectNames[type]) + " P" + std::to_string(k + 1),
                        with({{pidx::kMasterFx, float(type)}}), pidx::kMasterFxParam + k, 0.0, 0.0, -1,
                        std::string(MasterEffectNames[type]), k, false});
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
  }
  return t;
}

}  // namespace walk
