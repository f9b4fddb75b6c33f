// Master section parameters (1052-1068): the master effect's type, bypass
// and four parameters, the global modulator, the scales, levels, limiter
// and width.
#include <algorithm>
#include <array>
#include <cmath>

#include "plugin/mapping/param_mapping.h"
#include "plugin/params/param_index.h"
#include "plugin/vellumtide.h"
#include "shared/captions.h"
#include "shared/cutoff_knob.h"
#include "shared/decibels.h"
#include "shared/slot_effect_styles.h"

namespace {

// Master choice t runs the effect of id 38 + t (38 is OFF).
constexpr std::array<int32_t, 8> kMasterEffectIds{38, 39, 40, 41, 42, 43, 44, 45};
enum MasterId : int32_t { kOff = 38, kVellum, kReverb, kRoom, kFixEq, kTwoBandEq, kShelf, kDrive };

constexpr std::array<std::string_view, 6> kDriveSlopes{"12db-S", "24db-S", "36db-S", "12db-P", "24db-P", "36db-P"};
constexpr std::array<std::string_view, 4> kLimiterModes{"OFF", "SLOW I", "SLOW II", "FAST"};

// The reverbs' high-pass frequency, computed in single precision the way the
// state-variable filter maps its cut-off: 50 x 2^(kCutoffKnobOctaves x knob).
double HighPassHz(double knob) {
  const float x = float(knob) * kCutoffKnobOctavesF;
  const int32_t n = int32_t(x);
  const float f = x - float(n);
  const float p = 1.0f + 0.6929986f * f + 0.2415636f * f * f + 0.0517387f * f * f * f + 0.0136991f * f * f * f * f;
  return double(std::ldexp(p, n) * 50.0f);
}

// DRIVE's mode from its knob (0..100): 0..5.
int32_t DriveMode(double knob) { return int32_t(std::clamp(std::round(knob * 0.05), 0.0, 5.0)); }

}  // namespace

bool ParamMapping::MasterFx(ParamChange& c, int32_t) {
  const int32_t t = std::clamp(c.rounded, 0, int32_t(kMasterEffectIds.size()) - 1);
  const int32_t id = kMasterEffectIds[size_t(t)];
  const bool off = t == 0;
  mMasterEffectId = id;
  Engine& e = engine();
  // A type the user or the host picks starts from a fresh effect, cleared
  // and not bypassed, built here and cross-faded to between render calls
  // once committed below.
  e.ChooseMasterEffect(t);

  EditorPort& ui = port();
  for (int32_t j = 0; j < 4; ++j) {
    ui.SetHidden({EditorRole::kMasterKnob, j}, off);
    ui.SetHidden({EditorRole::kMasterPlaceholder, j}, !off);
  }
  ui.SetGreyed({EditorRole::kMasterBypassSwitch}, off);
  // Each type gives its knobs their look and their parameters their shape;
  // a type the user picks starts from its own defaults.
  const SlotEffectStyle* style = FindSlotEffectStyle(id);
  for (int32_t j = 0; j < 4; ++j) {
    const int32_t index = pidx::kMasterFxParam + j;
    MasterKnobLook look;
    if (style) {
      look = {style->splitImage[size_t(j)], style->steps[size_t(j)], style->shape[size_t(j)],
              style->defaultValue[size_t(j)]};
      if (style->shape[size_t(j)] != 0.0f) param(index).mShape = style->shape[size_t(j)];
    }
    ui.SetMasterKnobLook(j, look);
    if (IsReadout(c) && Live()) {
      ApplyUserValue(index, look.defaultValue);
      PushUserValue(index, look.defaultValue);
    }
    ui.SetLabelText({EditorRole::kMasterKnobCaption, j}, CaptionText(id, j));
  }
  if (off) ApplyUserValue(pidx::kMasterFxBypass, 0.0);
  // It plays the P1-P4 the knobs and the state hold, as after a restore
  // (which handles them after the type anyway).
  if (Live() && !off)
    for (int32_t j = 0; j < 4; ++j) Rehandle(pidx::kMasterFxParam + j);
  // The render path takes the effect over with its parameters made.
  e.CommitMasterEffect();
  return true;
}

bool ParamMapping::MasterBypass(ParamChange& c, int32_t) {
  const bool bypass = c.rounded != 0;
  if (mMasterEffectId > kOff) engine().SetMasterBypass(bypass);
  for (int32_t j = 0; j < 4; ++j) {
    port().SetGreyed({EditorRole::kMasterKnob, j}, bypass);
    port().SetGreyed({EditorRole::kMasterKnobCaption, j}, bypass);
  }
  return true;
}

bool ParamMapping::MasterParam(ParamChange& c, int32_t j) {
  const double v = c.value;
  const double g = (v - 50.0) * 0.36;  // -18..+18 dB
  const double shelfGain = DbToGain(g * 0.5);  // 10^(g / 40)
  const double rate = Rate();
  double dsp = 0.0;
  // The first parameter's change also clears the return (at the next block).
  if (j == 0) engine().RequestMasterReturnClear();
  switch (mMasterEffectId * 4 + j) {
    case kVellum * 4 + 0: dsp = (v / 100.0 + 0.3) * 4.0, c.SetFormat("VELLUM SIZE", "%.1f", " %"); break;
    case kVellum * 4 + 1: dsp = std::sqrt(v * 0.00999) + 0.0005, c.SetFormat("VELLUM DECAY", "%.1f", " %"); break;
    case kVellum * 4 + 2: dsp = v / 100.0, c.displayName = "VELLUM MODULATION"; break;
    case kVellum * 4 + 3:
      dsp = 1.0 - 0.768621786840241 * v / 100.0;
      c.value = 50.0 * std::pow(400.0, dsp);
      c.SetFormat("VELLUM DAMP FREQ", "%.0f", " Hz");
      break;
    case kReverb * 4 + 0:
    case kRoom * 4 + 0:
      dsp = 1.0 + (mMasterEffectId == kReverb ? 29.0 : 3.0) * (v / 100.0) * (v / 100.0);
      c.value = dsp;
      c.SetFormat(mMasterEffectId == kReverb ? "HALL SIZE" : "ROOM SIZE", "%.1f", " sec");
      break;
    case kReverb * 4 + 1:
    case kRoom * 4 + 1:
      c.value = (mMasterEffectId == kReverb ? 5.0 : 2.0) * v;  // ms
      dsp = c.value * 0.001 * rate;
      c.SetFormat(mMasterEffectId == kReverb ? "HALL PREDELAY" : "ROOM PREDELAY", "%.0f", " msec");
      break;
    case kReverb * 4 + 2:
    case kRoom * 4 + 2:
      dsp = v * 0.0061568910657988;
      c.value = HighPassHz(dsp);
      c.SetFormat("HALL HP FREQ", "%.0f", " Hz");
      break;
    case kReverb * 4 + 3: dsp = std::pow(v / 100.0, 0.1), c.displayName = "HALL DAMP"; break;
    case kRoom * 4 + 3: dsp = 0.9 * std::pow(v / 100.0, 0.1), c.displayName = "ROOM DAMP"; break;
    case kFixEq * 4 + 0:
    case kShelf * 4 + 0: dsp = shelfGain, c.value = g, c.SetFormat("LOSHELF GAIN", "%.1f", " db"); break;
    case kFixEq * 4 + 1: dsp = 500.0 + 4500.0 * v / 100.0, c.value = dsp, c.SetFormat("PEAK FREQ", "%.1f", " Hz"); break;
    case kFixEq * 4 + 2: dsp = c.normalized, c.value = g, c.SetFormat("PEAK GAIN", "%.1f", " db"); break;
    case kFixEq * 4 + 3:
    case kShelf * 4 + 2: dsp = shelfGain, c.value = g, c.SetFormat("HISHELF GAIN", "%.1f", " db"); break;
    case kTwoBandEq * 4 + 0:
    case kTwoBandEq * 4 + 2:
      dsp = c.normalized, c.value = g;
      c.SetFormat(j == 0 ? "PEAK GAIN 1" : "PEAK GAIN 2", "%.1f", " db");
      break;
    case kTwoBandEq * 4 + 1:
    case kTwoBandEq * 4 + 3:
      dsp = 50.0 + 19950.0 * v / 100.0, c.value = dsp;
      c.SetFormat(j == 1 ? "PEAK FREQ 1" : "PEAK FREQ 2", "%.1f", " Hz");
      break;
    case kShelf * 4 + 1: dsp = 50.0 + 950.0 * v / 100.0, c.value = dsp, c.SetFormat("LOSHELF FREQ", "%.1f", " Hz"); break;
    case kShelf * 4 + 3: dsp = 250.0 + 7250.0 * v / 100.0, c.value = dsp, c.SetFormat("HISHELF FREQ", "%.1f", " Hz"); break;
    case kDrive * 4 + 0:
    case kDrive * 4 + 1:
      dsp = v / 100.0, c.value = 50.0 * std::pow(400.0, v / 100.0);
      c.SetFormat(j == 0 ? "HIPASS FREQ" : "LOPASS FREQ", "%.1f", " Hz");
      break;
    case kDrive * 4 + 2: dsp = v / 100.0, c.SetFormat("GAIN", "%.1f", " %"); break;
    case kDrive * 4 + 3: {
      const int32_t m = DriveMode(v);
      dsp = m, c.value = m;
      c.SetFormat("MODE", kDriveSlopes[size_t(m)], "");
      break;
    }
    default: break;  // OFF: the readouts only
  }
  c.dspValue = dsp;
  ShowTimedValue(c, {EditorRole::kMasterKnobCaption, j}, CaptionText(mMasterEffectId, j));
  c.readoutSlot = -1;
  // DRIVE's mode is one store as well: the effect takes it at its next
  // block and hands over to filters of the new order itself.
  if (mMasterEffectId > kOff) engine().SetMasterParam(j, dsp);
  return true;
}

// The master section's single parameters, each with its caption label.
bool ParamMapping::MasterLevel(ParamChange& c, int32_t unit) {
  enum Caption : int32_t { kRate, kDepth, kOffset, kScale, kMode, kBoost, kDry = 8, kWet, kWidth, kGain, kLevel };
  const double v = c.value;
  Engine& e = engine();
  int32_t caption = kLevel;
  switch (pidx::kMainModRate + unit) {
    case pidx::kMainModRate:
      e.SetMainModRate(v * 0.07 * 32.0 + 0.01);
      c.displayName = "MAIN MOD RATE ", caption = kRate;
      break;
    case pidx::kMainModDepth:
      e.SetMainModDepth(v);
      c.displayName = "MAIN MOD DEPTH ", caption = kDepth;
      break;
    case pidx::kFeedbackMaster:
      e.SetFeedbackMaster(v / 100.0);
      c.displayName = "FB SCALE ", caption = kOffset;
      break;
    case pidx::kDelayTimeScale:
      e.SetDelayTimeScale(std::exp2(v / 100.0));
      c.value = std::exp2(v / 100.0);
      c.SetFormat("DLY TIME SCALE ", "%.2f", " x");
      caption = kScale;
      break;
    case pidx::kMasterFxLevel:
      e.SetMasterFxLevel(v / 100.0);
      c.displayName = "MASTER FX OUT LEVEL ", caption = kLevel;
      break;
    case pidx::kLimiterOn: {
      // A new mode fades the limiter out and in (the engine starts that
      // when the mode it is asked for differs from the one in force).
      const int32_t m = std::clamp(c.rounded, 0, 3);
      e.SetLimiterMode(m);
      port().SetGreyed({EditorRole::kLimiterBoostKnob}, m == 0);
      c.SetFormat("LIMITER MODE", kLimiterModes[size_t(m)], "");
      caption = kMode;
      break;
    }
    case pidx::kLimiterLevel:
      e.SetLimiterGain(v);
      c.SetFormat("LIMITER BOOST", "%.1f", " dB");
      caption = kBoost;
      break;
    case pidx::kWetLevel:
      e.SetWetLevel(v / 100.0);
      c.displayName = "WET LEVEL", caption = kWet;
      break;
    case pidx::kDryLevel:
      // A muted dry signal stays muted; the readout still follows the knob.
      if (!mPlug.DryMuted()) {
        mPlug.mDryGain.store(v / 100.0);
        e.SetDryLevel(v / 100.0);
      }
      c.displayName = "DRY LEVEL", caption = kDry;
      break;
    case pidx::kOutputLevel:
      e.SetOutputLevel(std::pow(10.0, v / 20.0));
      c.SetFormat("OUTPUT LEVEL", "%.1f", " dB");
      caption = kGain;
      break;
    default:  // Global Width
      e.SetGlobalWidth(v);
      c.displayName = "WIDTH", caption = kWidth;
      break;
  }
  ShowTimedValue(c, {EditorRole::kMasterSectionCaption, caption}, CaptionWords[size_t(caption)]);
  c.readoutSlot = -1;
  return true;
}
