// The editor's timer tick: the model's share first (parameter changes left
// for this thread, a recorded message), then the port calls other threads
// queued, the meters and modulator displays, the timed labels, the tap
// hint and the level fader.
#include <algorithm>
#include <cmath>

#include "editor/label_text.h"
#include "editor/meter_scale.h"
#include "editor/reason_masks.h"
#include "editor/vellumtide_editor.h"
#include "framework/ieffect_base.h"
#include "framework/iparam.h"
#include "gui/controls/bound_buttons.h"
#include "gui/controls/display_controls.h"
#include "gui/controls/knob_controls.h"
#include "gui/controls/text_menu_controls.h"
#include "shared/attenuation.h"
#include "shared/captions.h"

namespace {

constexpr int32_t kLineOnParam = 0;
constexpr int32_t kDelayModeParam = 308;
constexpr int32_t kTapTimeParam = 744;
constexpr int32_t kLfoOnParam = 832;
constexpr int32_t kGateOnParam = 892;
constexpr int32_t kLogicOnParam = 1012;
constexpr int32_t kTappedMode = 3;
constexpr int32_t kLfoPage = 5;
constexpr int32_t kEnvelopePage = 7;
// The caption the level fader's label returns to.
constexpr size_t kAttCaption = 6;

double Smooth(double& state, double x, const EditorMeterReadings& r) {
  state = state * r.meterCoefficient + x * r.meterComplement + 1e-15;
  return state - 1e-15;
}

// A meter takes a value only when it moved visibly: a settled meter is not
// redrawn every tick for the last bits of its smoother.
void Show(IGuiControl* meter, double v) {
  if (meter && std::fabs(v - meter->GetValue()) > 1e-6) meter->ReceivePluginValue(v);
}

}  // namespace

void VellumtideEditor::EditorTick() {
  if (mModel) mModel->EditorTick();
  DrainPortQueue();
  ApplySharedTheme();
  RefreshMeters();
  TickNotifications();
  TickTapHint();
  RefreshLevelKnob();
}

void VellumtideEditor::RefreshMeters() {
  if (!mModel) return;
  EditorMeterReadings r;
  mModel->ReadMeters(r);
  const int32_t page = mModel->CurrentPage();

  // Each input meter moves only while its input is there.
  if (r.inputPeak >= 0.0) Show(mInputMeter1, Smooth(mMainMeterStates[0], MeterLevel(r.inputPeak), r));
  if (r.sideChainPeak >= 0.0) Show(mInputMeter2, Smooth(mMainMeterStates[1], MeterLevel(r.sideChainPeak), r));
  Show(mOutputMeter, Smooth(mMainMeterStates[2], MeterLevel(r.outputPeak), r));

  for (size_t L = 0; L < 4; ++L) {
    const int32_t line = int32_t(L);
    Show(mLineMeters[L], Smooth(mLineMeterStates[L], MeterLevel(r.linePeak[L]), r));
    const double v = 1.5 * std::fabs(r.lineActivity[L]);
    const double on = ParamValue(kLineOnParam + line) != 0.0 ? 1.0 : 0.0;
    const double x = std::fabs(on * v * 4.0 / (3.0 * v + 1.0));
    Show(mLineActivity[L], Smooth(mActivityStates[L], x, r));

    if (ParamValue(kLfoOnParam + line) != 0.0) {
      Show(mLfoDisplays[L], std::fabs(r.lfoOutput[L]));
      mLfoHeldLevels[L].store(std::clamp((r.lfoOutput[L] + 1.0) * 0.5, 0.0, 1.0), std::memory_order_relaxed);
      WaveDraw* wave = mLfoRows[L].wave;
      if (wave && page == kLfoPage) {
        wave->mMarkerPosition = (wave->mPointCount - 1) * r.lfoPosition[L];
        wave->MarkChanged(false);
        wave->mRedrawPending = true;
      }
    }
    if (ParamValue(kGateOnParam + line) != 0.0) {
      Show(mGateDisplays[L], std::fabs(r.gateLevel[L]));
      for (StepLengthControl* cell : mGates[L].cells) {
        if (!cell) continue;
        const uint8_t frame = cell->mStepIndex == r.gateStep[L] ? 1 : 0;
        if (cell->mFrameIndex == frame) continue;
        cell->mFrameIndex = frame;
        cell->mRedrawPending = true;
        cell->MarkChanged(false);
      }
    }
    if (ParamValue(kLogicOnParam + line) != 0.0) Show(mLogicDisplays[L], std::fabs(r.logicOutput[L]));

    // A tempo change moves the synced tap times (their knob shows the time
    // of the time base at this tempo).
    const double d = r.tapTimebase[L];
    if (r.tapDisplaysDirty && int32_t(ParamValue(kDelayModeParam + line)) == kTappedMode && d > 0.0) {
      const IParam* tapTime = mPlug ? mPlug->GetParam(kTapTimeParam + line) : nullptr;
      IKnobMultiControlNoText* knob = mModeClusters[L][kTapTimeCluster].value;
      if (tapTime && knob && tapTime->mShape != 0.0) {
        const double position = std::pow(2.0 * d * r.secondsPerBeat, 1.0 / tapTime->mShape);
        if (std::isfinite(position)) knob->ReceivePluginValue(std::clamp(position, 0.0, 1.0));
      }
    }
  }

  for (size_t e = 0; e < 2; ++e) {
    if (!r.envelopeInput[e]) continue;
    Show(mEnvDisplays[e], r.envelopeLevel[e]);
    if (page == kEnvelopePage) {
      Show(mEnvFollowers[e].firstMarker, r.envelopeInputLevel[e]);
      Show(mEnvFollowers[e].levelBar, r.envelopeLevel[e]);
    }
  }
}

// The tap indicator blinks beside its target for five seconds after a pick
// or a tap; then the target is let go.
void VellumtideEditor::TickTapHint() {
  const TapWindowTick t = mTapWindow->Tick();
  if (!t.closed) {
    ChangeHideBit(mTapIndicator, reason::kTapBlinkHidden, t.blinkHidden);
    return;
  }
  mTapTargetActive = false;
  if (mTapTargetMenu) {
    IPopupMenu& menu = mTapTargetMenu->mMenu;
    if (IPopupMenuItem* item = menu.GetItem(menu.mChosenItemIdx)) item->mFlags &= ~IPopupMenuItem::kChecked;
  }
  mTapTempoTarget = nullptr;
  ChangeHideBit(mTapIndicator, reason::kTapIndicatorOff, true);
}

// The level fader is the editor's own: its value becomes the model's
// attenuation, and its caption shows the attenuation for a while.
void VellumtideEditor::RefreshLevelKnob() {
  if (!mLevelKnob || !mLevelKnob->NeedsRedraw() || !mModel) return;
  const double v = mLevelKnob->GetValue();
  if (v == mLevelValueSeen) return;
  mLevelValueSeen = v;
  if (v != mModel->Attenuation()) mModel->SetAttenuation(v);
  if (!mLevelLabel) return;
  Notification& n = mLevelNotification;
  n.label = mLevelLabel;
  n.hasRestore = true;
  n.restore = std::string(CaptionWords[kAttCaption]);
  ShowFormattedValue(mLevelLabel, AttenuationReadoutFormat, AttenuationDb(v));
  const bool quiet = mModel->StateLoading() || mModel->PresetLoading() || mModel->Constructing();
  n.countdown = quiet ? 0 : NotificationLength();
  Queue(n);
  mLevelLabel->mRedrawPending = true;
}

int32_t VellumtideEditor::NotificationLength() const {
  const double rate = mPlug ? mPlug->ReportedSampleRate() : 44100.0;
  return int32_t(rate * 2.0 / 25.0);
}

void VellumtideEditor::Queue(Notification& n) {
  if (n.queued) return;
  mNotifications.push_back(&n);
  n.queued = true;
}

VellumtideEditor::Notification& VellumtideEditor::CaptionNotification(IMyTextControl* label) {
  Notification& n = mCaptionNotifications[label];
  n.label = label;
  return n;
}

// A label's own caption: what it shows when no value is up, and what a
// value shown in its place returns to.
void VellumtideEditor::SetRestingText(IMyTextControl* label, std::string_view text) {
  if (!label) return;
  label->mRecord.text = std::string(text);
  const auto found = mCaptionNotifications.find(label);
  if (found != mCaptionNotifications.end() && found->second.queued) {
    found->second.restore = label->mRecord.text;
    return;
  }
  ShowLabelText(label, text);
}

void VellumtideEditor::ShowFormattedValue(IMyTextControl* label, const ReadoutFormat& format, double value) {
  if (!label) return;
  const std::string_view number = format.format.substr(0, 9);
  const std::string text = mModel ? mModel->FormatCaption(number, value, format.unit) : std::string(format.unit);
  label->mStr.Set(text.c_str());
  label->MarkChanged(false);
  if (label->mHighlightColour != *DefaultColourRef && !label->mHighlighted) {
    label->SetHighlight(true);
    label->MarkChanged(false);
  }
}

// The send switch: dry signal off while sending (the model keeps the
// state), the dry knob greyed with it.
void VellumtideEditor::ToggleSendMode() {
  const bool send = mSendSwitch && mSendSwitch->GetValue() != 0.0;
  if (mModel) mModel->SetDryMuted(send);
  if (mDryKnob) mDryKnob->SetGreyedOut(send);
}
