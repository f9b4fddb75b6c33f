// The editor state the model keeps, and the editor's button actions.
#include <algorithm>
#include <cmath>

#include "plugin/vellumtide.h"
#include "shared/attenuation.h"

namespace {

bool InRange(int32_t v, int32_t count) { return v >= 0 && v < count; }

}  // namespace

void Vellumtide::ApplyColourTheme(int32_t theme) {
  mColourTheme.store(theme);
  mPort->ApplyTheme(theme);
}

void Vellumtide::SetColourTheme(int32_t theme) {
  if (InRange(theme, kColourThemeCount)) ApplyColourTheme(theme);
}

void Vellumtide::ShowPage(int32_t page) {
  if (!InRange(page, kEditorPageCount)) return;
  // A preset that loads keeps the page shown, but page 2 stands for the
  // last of its sub-pages 10..17 shown, and that one is the page shown
  // whatever loads.
  if (!PresetLoading()) mCurrentPage.store(page);
  if (page >= 10) mPage2Target.store(page);
  int32_t shown = page;
  if (page == 2) {
    shown = mPage2Target.load();
    mCurrentPage.store(shown);
  }
  mPort->ShowPage(shown);
  // A page the user picks on a tab row has its tab lit; one a state block
  // or a preset brings lights its tab here.
  if (PresetLoading() || StateLoading()) mPort->SetPageTabs(shown);
}

void Vellumtide::SetAttenuation(double knobValue) {
  const double v = std::isnan(knobValue) ? 1.0 : std::clamp(knobValue, 0.0, 1.0);
  const double gain = ::AttenuationGain(AttenuationDb(v));
  mAttenuation.store(v);
  mAttenuationGain.store(gain);
  mEngine.SetTrimGain(gain);
  mPort->SetAttenuationKnob(v);
}

void Vellumtide::SetDryMuted(bool muted) {
  mDryMuted.store(muted ? 1 : 0);
  const double gain = muted ? 0.0 : GetParam(pidx::kDryLevel)->Value() * 0.01;
  mDryGain.store(gain);
  mEngine.SetDryLevel(gain);
  mPort->SetDryMute(muted);
}

int32_t Vellumtide::TapMask(int32_t row) const { return InRange(row, 8) ? mTapMasks[size_t(row)].load() : 0; }

void Vellumtide::ApplyTapMaskRow(int32_t row, int32_t mask) {
  mTapMasks[size_t(row)].store(mask);
  std::array<uint8_t, 16> flags{};
  for (int32_t s = 0; s < 16; ++s) {
    flags[size_t(s)] = uint8_t((uint32_t(mask) >> s) & 1u);
    mTapStepFlags[size_t(row)][size_t(s)].store(flags[size_t(s)]);
  }
  // The engine takes the 16 step bits; the block keeps the whole word.
  mEngine.SetTapMask(row, double(uint32_t(mask) & 0xffffu));
  mPort->SetTapStepButtons(row, flags);
}

void Vellumtide::SetTapMask(int32_t row, int32_t mask) {
  if (InRange(row, 8)) ApplyTapMaskRow(row, mask);
}

bool Vellumtide::TapStepFlag(int32_t row, int32_t step) const {
  return InRange(row, 8) && InRange(step, 16) && mTapStepFlags[size_t(row)][size_t(step)].load() != 0;
}

int32_t Vellumtide::StepFxMask(int32_t line) const { return InRange(line, 4) ? mStepFxMasks[size_t(line)].load() : 0; }

void Vellumtide::SetStepFxMask(int32_t line, int32_t mask) {
  if (!InRange(line, 4)) return;
  mStepFxMasks[size_t(line)].store(mask);
  mEngine.SetTapMask(8 + line, double(uint32_t(mask) & 0xffffu));
}

int32_t Vellumtide::StepModMask(int32_t lane, int32_t line) const {
  return InRange(lane, 2) && InRange(line, 4) ? mStepModMasks[size_t(lane)][size_t(line)].load() : 0;
}

void Vellumtide::SetStepModMask(int32_t lane, int32_t line, int32_t mask) {
  if (!InRange(lane, 2) || !InRange(line, 4)) return;
  RunParamQueue();
  KIT_Lock lock(mMutex);
  mStepModMasks[size_t(lane)][size_t(line)].store(mask);
  mMapping.RewirePostSlotDepths(line);
}

int32_t Vellumtide::TapQuantSteps(int32_t line, int32_t row) const {
  return InRange(line, 4) && InRange(row, 5) ? mTapQuantSteps[size_t(line)][size_t(row)].load() : 0;
}

int32_t Vellumtide::GateQuantSteps(int32_t gate) const {
  return InRange(gate, 4) ? mGateQuantSteps[size_t(gate)].load() : 0;
}

bool Vellumtide::SlotPicked(int32_t slot) const { return InRange(slot, 12) && mSlotPicked[size_t(slot)].load() != 0; }

void Vellumtide::SetSlotPicked(int32_t slot, bool picked) {
  if (InRange(slot, 12)) mSlotPicked[size_t(slot)].store(picked ? 1 : 0);
}

void Vellumtide::SetReadoutParam(int32_t paramIdx) {
  if (paramIdx >= -1 && paramIdx < kNumParams) mLastPressedParam.store(paramIdx);
}

// A user edit is stored, told to the host and handled as one step under the
// instance mutex, so a host thread never sees it half done.
void Vellumtide::ChangeParamFromEditor(int32_t paramIdx, double normalised) {
  if (!InRange(paramIdx, kNumParams)) return;
  // An effect type reaches the model from the editor only through its
  // grid's release (the press pushes nothing): the pick is committed.
  if (paramIdx >= pidx::kSlotType && paramIdx < pidx::kSlotType + 12) SetSlotPicked(paramIdx - pidx::kSlotType, true);
  RunParamQueue();
  KIT_Lock lock(mMutex);
  EditParam(paramIdx, normalised, true);
}

// As a control takes a value the user set: only a value that differs from
// the parameter's position is pushed; the controls show it either way.
void Vellumtide::ApplyUserValue(int32_t paramIdx, double normalised) {
  if (!InRange(paramIdx, kNumParams)) return;
  RunParamQueue();
  KIT_Lock lock(mMutex);
  EditParam(paramIdx, normalised, false);
}

// The edit itself, also for the handler's cases that make one for the user:
// those run inside a handler call, where the changes other threads left
// waiting must not run in between.
void Vellumtide::EditParam(int32_t paramIdx, double normalised, bool always) {
  IParam& p = *GetParam(paramIdx);
  // A stepped parameter's position is its step: a value between steps (as
  // a state block may hold) stands at the step it rounds to.
  auto snap = [&p](double v) { return p.mType != IParam::kTypeDouble ? std::floor(v / p.mStep + 0.5) * p.mStep : v; };
  const double value = p.Clamped(snap(p.FromNormalizedRaw(normalised)));
  if (always || value != snap(p.Value())) {
    p.SetValue(value);
    NotifyHostParamValue(paramIdx, normalised);
    HandleParameterChange(paramIdx);
  }
  mPort->ShowParamValue(paramIdx, p.ToNormalized(p.Value()));
}

int32_t Vellumtide::TakePendingMessage() {
  if (int32_t code = mScanMessage.exchange(0)) return code;
  return mEngine.Context().TakeMessage();
}

void Vellumtide::EditorTick() {
  RunParamQueue();
  if (int32_t code = TakePendingMessage()) ShowMessageCode(code);
}

// At most one envelope follower is listened to: pressing one switch turns
// the other off. The pressed switch has already shown its new state.
void Vellumtide::ToggleExclusivePair(int32_t follower) {
  if (!InRange(follower, 2)) return;
  const int32_t other = 1 - follower;
  mPort->SetListenSwitch(other, false);
  mEnvListen[size_t(other)].store(0);
  mEnvListen[size_t(follower)].store(mEnvListen[size_t(follower)].load() ? 0 : 1);
  mEngine.SetEnvelopeListen(other, false);
  mEngine.SetEnvelopeListen(follower, mEnvListen[size_t(follower)].load() != 0);
}

// The arrows beside an LFO's wave step through the offered waves, wrapping
// at both ends; the step is a user edit of the wave parameter.
void Vellumtide::StepChoiceParam(int32_t lfo, bool up) {
  if (!InRange(lfo, 4)) return;
  const int32_t p = pidx::kLfoWave + lfo;
  const IParam& param = *GetParam(p);
  const int32_t n = mLfoWaves.Count();
  const int32_t current = int32_t(std::trunc(param.Value()));
  const int32_t next = up ? current + 1 : current - 1;
  // Below the first entry gives n, which the normalisation holds to the last.
  const int32_t value = next >= n ? 0 : next >= 0 ? next : n;
  mLastPressedParam.store(p);
  const double normalised = param.ToNormalized(value);
  ChangeParamFromEditor(p, normalised);
  mPort->SetLfoWaveMenu(lfo, normalised);
}
