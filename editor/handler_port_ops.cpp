// The port operations of the parameter handler that restyle controls:
// modulation colours, step editors and their quantisation, lane and gate
// looks, the LFO displays, the master knobs and the meters it feeds.
#include <algorithm>
#include <cmath>

#include "editor/editor_menus.h"
#include "editor/port_queue.h"
#include "editor/reason_masks.h"
#include "editor/vellumtide_editor.h"
#include "gui/controls/bound_buttons.h"
#include "gui/controls/display_controls.h"
#include "gui/controls/knob_controls.h"
#include "gui/controls/text_menu_controls.h"

using namespace portcall;

namespace {

// The theme key of each modulation family's colour (LFO, gate, envelope,
// logic).
constexpr int32_t kFamilyKeys[5] = {-1, 7, 6, 5, 11};
constexpr int32_t kGateThemeKey = 6;

}  // namespace

void VellumtideEditor::SetModColour(ControlRef control, ModFamily family) {
  if (Queued(RefCall(kSetModColour, control, int32_t(family)))) return;
  const int32_t f = int32_t(family);
  const int32_t key = f >= 0 && f < 5 ? kFamilyKeys[f] : -1;
  RefControls cs;
  const size_t n = Resolve(control, cs);
  for (size_t i = 0; i < n; ++i) {
    auto* blend = dynamic_cast<IBlendControl*>(cs[i]);
    if (!blend) continue;
    blend->mColourRef = key < 0 ? DefaultColourRef : mThemeColours.Ref(key);
    // A depth knob's ring is drawn filled.
    blend->mRingAsCircle = true;
    cs[i]->MarkChanged(false);
  }
}

// The remote knob may drive the depth knob while a source is set.
void VellumtideEditor::SetModFlag(ControlRef control, bool on) {
  if (Queued(RefCall(kSetModFlag, control, on))) return;
  RefControls cs;
  const size_t n = Resolve(control, cs);
  for (size_t i = 0; i < n; ++i) cs[i]->mGeneralFlag = on;
}

// The step-bar editor's levels and grid: n levels snap the bars (0 leaves
// them free), at most 12 grid rows are drawn; the step-count menu marks n.
void VellumtideEditor::ApplyStepQuantisation(ControlRef editor, int32_t steps) {
  if (Queued(RefCall(kApplyStepQuantisation, editor, steps))) return;
  RefControls cs;
  const size_t count = Resolve(editor, cs);
  for (size_t i = 0; i < count; ++i) {
    auto* overlay = dynamic_cast<StepOverlay*>(cs[i]);
    if (!overlay) continue;
    CheckOnly(overlay->mMenu, steps);
    const double h = overlay->mRECT.B - overlay->mRECT.T;
    const int32_t s = steps > 0 ? steps : 1;
    const int32_t r = steps <= 0 ? 1 : std::min(steps, 12);
    overlay->mGridSpacing = h / s;
    overlay->mLevels = steps;
    overlay->mGridLines = std::min(steps, 12);
    overlay->mInvRowHeight = overlay->mGridSpacing != 0.0 ? 1.0 / overlay->mGridSpacing : 0.0;
    overlay->mRowHeight = h / r;
    overlay->MarkChanged(false);
  }
}

// An effect lane's bars: the centred faders for a parameter read around
// its middle, the parameter's default for a double click.
void VellumtideEditor::SetLaneLook(int32_t line, int32_t lane, bool bipolar, double reference) {
  if (Queued(Call(kSetLaneLook, {line, lane, bipolar}, {reference}))) return;
  if (line < 0 || line > 3 || lane < 0 || lane > 1) return;
  for (IKnobMultiControlNoText* k : mStepKnobs[size_t(kTapFx1Row + lane)][size_t(line)]) {
    if (!k) continue;
    k->mBitmap = bipolar ? mGateFaderBigSpBitmap : mGateFaderBigBitmap;
    k->mDefaultValue = std::clamp(reference, 0.0, 1.0);
    k->mDragValue = k->GetValue();
    k->MarkChanged(false);
    k->mRedrawPending = true;
  }
}

void VellumtideEditor::SetGateBarLook(int32_t gate, bool bipolar) {
  if (Queued(Call(kSetGateBarLook, {gate, bipolar}))) return;
  if (gate < 0 || gate > 3) return;
  for (IKnobMultiControlNoText* k : mStepKnobs[kGateLevelRow][size_t(gate)]) {
    if (!k) continue;
    k->mBitmap = bipolar ? mGateFaderSpBitmap : mGateFaderBitmap;
    k->mDefaultValue = bipolar ? 0.5 : 0.0;
    k->mDragValue = k->GetValue();
    k->MarkChanged(false);
    k->mRedrawPending = true;
  }
}

// The cells of a gate's steps are tinted up to its length; the bars past
// it are greyed (the cells stay live: a click on one sets the length).
void VellumtideEditor::SetGateLength(int32_t gate, int32_t length) {
  if (Queued(Call(kSetGateLength, {gate, length}))) return;
  if (gate < 0 || gate > 3) return;
  for (size_t s = 0; s < 16; ++s) {
    const bool in = int32_t(s) < length;
    if (StepLengthControl* cell = mGates[size_t(gate)].cells[s]) {
      cell->mFlag = in ? 1 : 0;
      cell->mColourRef = in ? mThemeColours.Ref(kGateThemeKey) : DefaultColourRef;
      cell->MarkChanged(false);
    }
    SetGreyBit(mStepKnobs[kGateLevelRow][size_t(gate)][s], reason::kBeyondLength, !in);
  }
}

void VellumtideEditor::SetLfoDisplay(int32_t lfo, const LfoDisplayLook& look) {
  if (Queued(Call(kSetLfoDisplay, {lfo, look.wave, look.sampleHold, look.sign, look.mirrored, look.baseline},
                  {look.phase})))
    return;
  if (lfo < 0 || lfo > 3) return;
  WaveDraw* wave = mLfoRows[size_t(lfo)].wave;
  if (!wave) return;
  int32_t samples = 0;
  const double* table = mModel ? mModel->LfoWaveSamples(look.wave, &samples) : nullptr;
  wave->mTable = samples > 0 ? table : nullptr;
  wave->mLastTableIndex = std::max(samples - 1, 0);
  wave->mTableStep = wave->mPointCount > 0 ? double(samples) / wave->mPointCount : 0.0;
  wave->mAmplitudeSign = look.sign < 0 ? -1 : 1;
  wave->mReversed = look.mirrored;
  // The centre line sits where the wave's zero is drawn.
  const IRECT& box = wave->mBackRECT;
  wave->mCentreY = look.baseline == 0 ? box.T : look.baseline == 1 ? box.B - 1 : (box.T + box.B) / 2;
  wave->mLevelMode = look.sampleHold;
  wave->mLevelSource = &mLfoHeldLevels[size_t(lfo)];
  wave->mReadOffset = std::clamp(look.phase, 0.0, 1.0) * wave->mPointCount;
  wave->RebuildWavePoints();
  wave->MarkChanged(false);
}

void VellumtideEditor::SetLfoRateKnobSteps(int32_t lfo, double steps) {
  if (Queued(Call(kSetLfoRateKnobSteps, {lfo}, {steps}))) return;
  if (lfo < 0 || lfo > 3) return;
  if (IKnobMultiControlNoText* k = mModeClusters[size_t(lfo)][kLfoRateCluster].value) {
    k->mSteps = std::isfinite(steps) ? std::max(steps, 0.0) : 0.0;
    k->MarkChanged(false);
  }
}

void VellumtideEditor::SetMasterKnobLook(int32_t knob, const MasterKnobLook& look) {
  if (Queued(Call(kSetMasterKnobLook, {knob, look.centred, look.steps}, {look.curve, look.defaultValue}))) return;
  if (knob < 0 || knob > 3) return;
  IKnobMultiControlNoText* k = mMasterKnobs[size_t(knob)].knob;
  if (!k) return;
  k->mBitmap = look.centred ? mKnobHardMainSpBitmap : mKnobHardMainBitmap;
  k->mSteps = std::max(look.steps, 0);
  k->mPower = look.curve != 0.0 && std::isfinite(look.curve) ? look.curve : 1.0;
  k->mDefaultValue = std::clamp(look.defaultValue, 0.0, 1.0);
  k->MarkChanged(false);
}

void VellumtideEditor::SetMeterValue(ControlRef meter, double value) {
  PortCall call = RefCall(kSetMeterValue, meter);
  call.values[0] = value;
  if (Queued(call)) return;
  RefControls cs;
  const size_t n = Resolve(meter, cs);
  for (size_t i = 0; i < n; ++i) cs[i]->ReceivePluginValue(value);
}
