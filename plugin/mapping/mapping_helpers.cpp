// What the cases share: the model's flags, user edits, the timed value
// label, the controls of a modulation source, the rate and the smoother
// time, the slot value application of the frame, the tap lanes and the step
// buttons.
#include <algorithm>
#include <cmath>
#include <numbers>

#include "plugin/mapping/mod_sources.h"
#include "plugin/mapping/param_mapping.h"
#include "plugin/params/param_index.h"
#include "plugin/vellumtide.h"
#include "shared/fx_param_mapping.h"
#include "shared/slot_effect_texts.h"

// Gives the parameter cases their access to the engine, the editor and other parameters' values,
// and decides how a slot value reaches the effects. Slots 0 to 7 take a value directly, while a
// POST slot (8 + line) may have it driven by one of two tap lanes. In that case ApplySlotValue
// stores the lane's base and runs ApplyTapFx for 16 steps, which hands each result to the engine
// through PostSlotTaps. The lanes' choices in mLanes also decide which taps lose their modulation
// depth.
ParamMapping::ParamMapping(Vellumtide& plug) : mPlug(plug) {}

Engine& ParamMapping::engine() { return mPlug.mEngine; }
EditorPort& ParamMapping::port() { return *mPlug.mPort; }
IParam& ParamMapping::param(int32_t index) { return *mPlug.GetParam(index); }
double ParamMapping::Value(int32_t index) { return mPlug.GetParam(index)->Value(); }

bool ParamMapping::Loading() const { return mPlug.StateLoading() || mPlug.PresetLoading(); }
bool ParamMapping::Constructing() const { return mPlug.Constructing(); }
bool ParamMapping::IsReadout(const ParamChange& c) const { return c.index == mPlug.mLastPressedParam.load(); }

void ParamMapping::Rehandle(int32_t index) { mPlug.HandleParameterChange(index); }

void ParamMapping::ApplyUserValue(int32_t index, double normalised) { mPlug.EditParam(index, normalised, false); }
void ParamMapping::PushUserValue(int32_t index, double normalised) { mPlug.EditParam(index, normalised, true); }

// True means the change was put off and the caller has nothing left to apply now.
bool ParamMapping::DeferredInRenderMode(const ParamChange& c) {
  if (!mPlug.InRenderMode()) return false;
  mPlug.DeferParamChange(c.index);
  return true;
}

// Sends the normalised value, because cases may rewrite c.value for the readout.
void ParamMapping::PushToBoundControls(const ParamChange& c) { port().ShowParamValue(c.index, c.normalized); }

void ParamMapping::ShowTimedValue(const ParamChange& c, ControlRef label, std::string_view restore) {
  // Outside loading, only the last pressed parameter shows its value, so other changes leave the
  // captions alone. Callers set format, unit and value beforehand.
  if (!Loading() && !IsReadout(c)) return;
  const int32_t countdown = Live() ? mPlug.mEngine.Context().DisplayHoldCount() : 0;
  port().ShowTimedCaption(label, FormatCaption(c.format.View(), c.value, c.unit.View()).View(), countdown, restore);
}

std::string_view ParamMapping::CaptionText(int32_t list, int32_t item) {
  // A caption missing from the table becomes empty text.
  return SlotEffectCaption(list, item).value_or("");
}

void ParamMapping::ShowModSourceControls(ControlRef depthKnob, ControlRef remote, int32_t source) {
  // Bit 0x2 is separate from the 0x1 that a switched-off line sets on its level depth knobs,
  // keeping the two reasons apart.
  port().SetHideReason(depthKnob, 0x2, source == 0);
  port().SetModFlag(remote, source != 0);
  port().SetModColour(depthKnob, ModSourceFamily(source));
}

double ParamMapping::Rate() const {
  const double host = mPlug.GetSampleRate();
  // A NaN rate fails the first comparison and an infinite one the second; both fall back to the
  // engine's current rate.
  return host > 0.0 && std::isfinite(host) ? EngineContext::ClampRate(host) : mPlug.mEngine.Context().Rate();
}

double ParamMapping::SmootherCoefficient(double ms) const {
  // One-pole decay per sample: 10 ms at 48000 Hz is 480 samples, giving about 0.987. At 0 ms the
  // exponent is minus infinity and the result 0, so nothing is smoothed.
  const double a = std::exp(-2.0 * std::numbers::pi / (ms * 0.001 * Rate()));
  // NaN is caught first because clamp would let it through.
  return std::isnan(a) ? 0.0 : std::clamp(a, 0.0, 1.0);
}

// --- the slot value application of the frame

void ParamMapping::ApplySlotValue(const ParamChange& c) {
  Engine& e = engine();
  const int32_t slot = c.readoutSlot, k = c.slotParam;
  if (slot < 8) {
    if (e.SlotHasInstances(slot)) e.SetSlotPairParam(slot, 0, k, c.dspValue);
    return;
  }
  const int32_t line = slot - 8;
  const Engine::Line& l = e.GetLine(line);
  int32_t lane = -1;
  if (l.mode.load() == kTappedMode && l.delayOn.load()) {
    // Choices count from 1, with 0 for none, hence k + 1. If both lanes choose the same parameter,
    // lane 0 wins.
    if (mLanes[0][size_t(line)].choice == k + 1) {
      lane = 0;
    } else if (mLanes[1][size_t(line)].choice == k + 1) {
      lane = 1;
    }
  }
  if (lane < 0) {
    e.SetSlotParam(slot, k, c.dspValue);
  } else if (mPlug.mPendingTap >= 0) {
    // With a tap pending, only that tap's pair is written; the lane's base and the other steps
    // stay untouched.
    if (e.SlotHasInstances(slot)) e.SetSlotPairParam(slot, mPlug.mPendingTap, k, c.dspValue);
  } else {
    // The lane drives this parameter: each tap mixes its step into the
    // parameter's value.
    mLanes[size_t(lane)][size_t(line)].base = Value(c.index) / 100.0;
    const int32_t table = lane == 0 ? pidx::kTapStepFxP1 : pidx::kTapStepFxP2;
    for (int32_t step = 0; step < 16; ++step) {
      double v = Value(table + 16 * line + step);
      ApplyTapFx(line, step, lane, &v);
    }
  }
}

// --- step buttons

void ParamMapping::RewirePostSlotDepths(int32_t line) {
  const bool lanesActive = mLanes[0][size_t(line)].choice > 0 || mLanes[1][size_t(line)].choice > 0;
  for (int32_t k = 0; k < 5; ++k) {
    // A set bit marks a tap whose modulation depth is zero. A step mask of 0x000f gives 0xfff0, so
    // only the first four taps stay modulated.
    uint32_t zero = 0;
    if (lanesActive) {
      for (int32_t lane = 0; lane < 2; ++lane)
        if (mLanes[size_t(lane)][size_t(line)].choice == k + 1)
          zero |= ~uint32_t(mPlug.StepModMask(lane, line)) & 0xffffu;
    }
    // Written even when zero, which clears the mask a former lane choice left behind.
    engine().SetSlotZeroDepthTaps(8 + line, k, zero);
  }
}

void ParamMapping::ReapplyStepButtons(int32_t kind) {
  if (kind == 1) {
    // Each row is sent again with the mask it already has.
    for (int32_t row = 0; row < 8; ++row) mPlug.ApplyTapMaskRow(row, mPlug.TapMask(row));
  } else if (kind == 2) {
    for (int32_t line = 0; line < 4; ++line) RewirePostSlotDepths(line);
  }
  port().ReapplyStepButtons(kind);
}

// --- tap lanes

namespace {

// The POST slot of a line as the tap lanes drive it.
class PostSlotTaps final : public TapFxSlot {
 public:
  PostSlotTaps(Engine& e, int32_t slot) : mEngine(e), mSlot(slot) {}
  int32_t EffectId() const override { return mEngine.GetSlot(mSlot).type.load(); }
  bool HasFirstInstance() const override { return mEngine.SlotHasInstances(mSlot); }
  // Instances come in twos and the engine is addressed by pair: instance 6 writes pair 3, and odd
  // instance 7 is dropped.
  void SetParam(int32_t instance, int32_t index, double value) override {
    // A lane driving nothing asks for a parameter no effect has.
    if (index >= 0 && index < 5 && instance % 2 == 0) mEngine.SetSlotPairParam(mSlot, instance / 2, index, value);
  }

 private:
  Engine& mEngine;
  int32_t mSlot;
};

}  // namespace

void ParamMapping::ApplyTapFx(int32_t line, int32_t step, int32_t lane, double* stepValue) {
  // ApplySlotValue reads this as the tap to write, so it is set before the value is applied.
  mPlug.mPendingTap = step;
  const Lane& l = mLanes[size_t(lane)][size_t(line)];
  const TapLaneSettings settings{l.base, l.bipolar, l.depth, l.rest, l.choice};
  PostSlotTaps slot(engine(), 8 + line);
  ::ApplyTapFxValue(settings, slot, step, stepValue);
}
