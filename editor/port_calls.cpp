// The port's thread rule. The model calls the port on whatever thread it
// runs: on the editor's thread a call acts at once; on any other thread it
// is copied into the editor's mailbox, without a lock or an allocation,
// and acts at the next tick. When the mailbox is full, the next tick shows
// everything again from the model and the parameters' values instead.
#include <algorithm>
#include <cstring>

#include "editor/label_text.h"
#include "editor/port_queue.h"
#include "editor/vellumtide_editor.h"
#include "framework/ieffect_base.h"
#include "framework/iparam.h"
#include "gui/controls/bound_buttons.h"
#include "gui/controls/knob_controls.h"
#include "gui/controls/text_menu_controls.h"
#include "gui/igraphics_mac.h"
#include "editor/reason_masks.h"
#include "editor/shared_editor_state.h"
#include "shared/effect_picker.h"

using namespace portcall;


// Carries out the model's display requests on the editor's controls, now or at a tick. Operations
// that can wait share one pattern: off the editor's thread Queued hands a PortCall to the ring and
// returns true, so the method stops there; on the editor's thread it returns false and the method
// goes on to touch the controls. DrainPortQueue later pops the records, and Replay calls the same
// methods again, which now take the direct path. The argument slots filled when queuing must
// therefore match those read in Replay. A set mPortQueueOverflowed makes the drain finish with
// RefreshFromModel.
bool VellumtideEditor::Queued(const PortCall& call) {
  if (OnEditorThread()) return false;
  if (!mPortQueue->Push(call)) mPortQueueOverflowed.store(true, std::memory_order_release);
  return true;
}

// Must run on the editor's thread: the ring allows one reader, and on another thread each replayed
// method would queue itself again instead of acting.
void VellumtideEditor::DrainPortQueue() {
  PortCall call;
  while (mPortQueue->Pop(call)) Replay(call);
  // Tested after the ring is empty, so the refresh has the last word over older records. The
  // exchange reads and clears the flag in one step before refreshing, so an overflow marked while
  // the refresh runs stays set for the next drain.
  if (mPortQueueOverflowed.exchange(false, std::memory_order_acq_rel)) RefreshFromModel();
}

// --- the operations: queued off the editor's thread, else done below or in
// the files of their subjects.

// A theme applies to every open editor of the process: each one, this one
// too when the call comes from another thread, takes it at its next tick.
void VellumtideEditor::ApplyTheme(int32_t theme) {
  // The index is checked before it is stored, because the shared value reaches the other open
  // editors as well.
  if (theme < 0 || theme >= int32_t(ColourThemeTable.size())) return;
  SharedColourTheme().store(theme);
  if (OnEditorThread()) ApplyColourTheme(theme);
}

void VellumtideEditor::ShowPage(int32_t page) {
  if (Queued(Call(kShowPage, {page}))) return;
  ShowPageControls(page);
}

void VellumtideEditor::SetPageTabs(int32_t page) {
  if (Queued(Call(kSetPageTabs, {page}))) return;
  if (!mPageTabs || !mModPageTabs) return;
  // Pages 0 to 4 are spread evenly over the normalised range: page 3 gives 0.75 and page 4 gives
  // 1.0.
  if (page <= 4) mPageTabs->ReceivePluginValue(page * 0.25);
  if (page >= 10) mPageTabs->ReceivePluginValue(0.5);
  if (page >= 5 && page <= 9) mModPageTabs->ReceivePluginValue((page - 5) / 3.0);
}

void VellumtideEditor::ShowPresetName(std::string_view name) {
  // Methods with texts test the thread first instead of passing a finished record to Queued. On
  // the editor's thread the text is then shown at its full length, not cut to the 192 bytes that a
  // record holds.
  if (!OnEditorThread()) {
    PortCall c = Call(kShowPresetName);
    c.AddText(0, name);
    Queued(c);
    return;
  }
  ShowLabelText(mPresetNameLabel, name);
}

void VellumtideEditor::ShowPresetBank(std::string_view bank) {
  if (!OnEditorThread()) {
    PortCall c = Call(kShowPresetBank);
    c.AddText(0, bank);
    Queued(c);
    return;
  }
  ShowLabelText(mPresetFolderLabel, bank);
}

void VellumtideEditor::SetAttenuationKnob(double value) {
  if (Queued(Call(kSetAttenuationKnob, {}, {value}))) return;
  if (mLevelKnob) mLevelKnob->ReceivePluginValue(value);
}

void VellumtideEditor::SetDryMute(bool muted) {
  // The bool travels as 1 or 0 in an integer slot; Replay turns it back with a test against 0.
  if (Queued(Call(kSetDryMute, {muted}))) return;
  if (mSendSwitch) mSendSwitch->ReceivePluginValue(muted ? 1.0 : 0.0);
  if (mDryKnob) mDryKnob->SetGreyedOut(muted);
}

void VellumtideEditor::SetListenSwitch(int32_t follower, bool on) {
  if (Queued(Call(kSetListenSwitch, {follower, on}))) return;
  // The range is checked after the queue test, so a replayed call passes the same check before it
  // indexes the array.
  if (follower < 0 || follower > 1) return;
  if (Switch* s = mEnvFollowers[size_t(follower)].monitor) s->ReceivePluginValue(on ? 1.0 : 0.0);
}

void VellumtideEditor::SetLfoWaveMenu(int32_t lfo, double normalised) {
  if (Queued(Call(kSetLfoWaveMenu, {lfo}, {normalised}))) return;
  if (lfo < 0 || lfo > 3) return;
  if (IEmptyPopupMenu* m = mLfoRows[size_t(lfo)].waveMenu) m->ReceivePluginValue(normalised);
}

void VellumtideEditor::ShowParamValue(int32_t paramIdx, double normalised) {
  if (Queued(Call(kShowParamValue, {paramIdx}, {normalised}))) return;
  // The flag true marks the value as already normalised; RefreshParamValues passes false with the
  // parameter's plain value.
  if (mGraphics && mPlug && mPlug->GetParam(paramIdx)) mGraphics->UpdateControlsForParam(paramIdx, true, normalised);
}

void VellumtideEditor::RefreshParamValues() {
  if (!OnEditorThread()) {
    // No record is queued here. Setting the overflow flag makes the next drain do the whole
    // RefreshFromModel, which begins by calling this method on the editor's thread, and several
    // requests before that drain merge into one.
    mPortQueueOverflowed.store(true, std::memory_order_release);
    return;
  }
  if (!mGraphics || !mPlug) return;
  // Values are made normalised through the parameters' definitions, which
  // other threads re-define under the instance mutex.
  KIT_Lock lock(mPlug->mMutex);
  for (int32_t i = 0; i < mPlug->NParams(); ++i)
    mGraphics->UpdateControlsForParam(i, false, mPlug->GetParam(i)->Value());
}

void VellumtideEditor::ShowHeaderReadout(std::string_view line, std::string_view slot, std::string_view name,
                                         std::string_view value) {
  if (!OnEditorThread()) {
    // The four texts share one 192-byte store and must be added in field order, since each starts
    // where the earlier lengths end. A line of 150 bytes leaves 42 for slot, name and value
    // together.
    PortCall c = Call(kShowHeaderReadout);
    c.AddText(0, line);
    c.AddText(1, slot);
    c.AddText(2, name);
    c.AddText(3, value);
    Queued(c);
    return;
  }
  const std::string_view texts[4] = {line, slot, name, value};
  for (size_t i = 0; i < 4; ++i) ShowLabelText(mReadoutLabels[i], texts[i]);
  // The name field is redrawn even when it kept its text.
  if (mReadoutLabels[2]) mReadoutLabels[2]->mRedrawPending = true;
}

void VellumtideEditor::ShowTimedCaption(ControlRef label, std::string_view text, int32_t countdown,
                                        std::string_view restore) {
  if (!OnEditorThread()) {
    // RefCall puts the control reference in slots 0 to 3, so the countdown travels in slot 4,
    // where Replay reads it.
    PortCall c = RefCall(kShowTimedCaption, label, countdown);
    c.AddText(0, text);
    c.AddText(1, restore);
    Queued(c);
    return;
  }
  IMyTextControl* l = ResolveLabel(label);
  if (!l) return;
  // The copy into a std::string supplies the terminating zero that a string_view need not have.
  l->mStr.Set(std::string(text).c_str());
  l->MarkChanged(false);
  // A label whose highlight colour equals the default colour is not highlighted; TickNotifications
  // makes the same comparison before it takes the highlight off.
  if (l->mHighlightColour != *DefaultColourRef && !l->mHighlighted) {
    l->SetHighlight(true);
    l->MarkChanged(false);
  }
  Notification& n = CaptionNotification(l);
  n.hasRestore = true;
  // An empty restore text stands for the label's own recorded text, so a caller cannot ask for the
  // label to be blank afterwards by passing an empty string.
  n.restore = restore.empty() ? l->mRecord.text : std::string(restore);
  n.countdown = countdown;
  Queue(n);
  l->mRedrawPending = true;
}

void VellumtideEditor::SetLabelText(ControlRef label, std::string_view text) {
  if (!OnEditorThread()) {
    PortCall c = RefCall(kSetLabelText, label);
    c.AddText(0, text);
    Queued(c);
    return;
  }
  SetRestingText(ResolveLabel(label), text);
}

// Counts every waiting caption down by kNotifyStep and ends those that fall below 1. A countdown
// worth three steps ends at the third call, when it reaches 0.
void VellumtideEditor::TickNotifications() {
  if (Queued(Call(kTickNotifications))) return;
  // From the last record to the first, so that removing one keeps the
  // order of those still to come.
  for (size_t i = mNotifications.size(); i-- > 0;) {
    Notification& n = *mNotifications[i];
    n.countdown -= kNotifyStep;
    if (n.countdown >= 1) continue;
    IMyTextControl* label = n.label;
    // A record without a label has nothing to restore but is still taken off the list below.
    if (label) {
      if (n.hasRestore) {
        label->mStr.Set(n.restore.c_str());
        label->MarkChanged(false);
      }
      if (label->mHighlightColour != *DefaultColourRef && label->mHighlighted) {
        label->SetHighlight(false);
        label->MarkChanged(false);
      }
      label->mRedrawPending = true;
    }
    // Cleared before the erase, while the record is still held by the list.
    n.queued = false;
    // Later entries move down by one, and they have been handled already. If entry 2 of 4 ends,
    // the old entry 3 lands at 2 and the loop goes on with 1.
    mNotifications.erase(mNotifications.begin() + std::ptrdiff_t(i));
  }
}

// One reference can stand for several controls, so the bit is changed on each one that Resolve
// returns. Other causes keep their hold: with 0x80 and 0x200 set, clearing 0x200 leaves 0x80 and
// the control stays grey.
void VellumtideEditor::SetGreyReason(ControlRef control, uint32_t bit, bool set) {
  if (Queued(RefCall(kSetGreyReason, control, int32_t(bit), set))) return;
  RefControls cs;
  const size_t n = Resolve(control, cs);
  for (size_t i = 0; i < n; ++i) SetGreyBit(cs[i], int32_t(bit), set);
}

void VellumtideEditor::SetHideReason(ControlRef control, uint32_t bit, bool set) {
  if (Queued(RefCall(kSetHideReason, control, int32_t(bit), set))) return;
  RefControls cs;
  const size_t n = Resolve(control, cs);
  for (size_t i = 0; i < n; ++i) SetHideBit(cs[i], int32_t(bit), set);
}

// Sets the grey state directly and leaves mGreyReasons as it was. A later SetGreyBit on the same
// control applies its mask again and overrides what was set here, so the two ways should not be
// mixed carelessly on one control.
void VellumtideEditor::SetGreyed(ControlRef control, bool greyed) {
  if (Queued(RefCall(kSetGreyed, control, greyed))) return;
  RefControls cs;
  const size_t n = Resolve(control, cs);
  for (size_t i = 0; i < n; ++i) cs[i]->SetGreyedOut(greyed);
}

// Like SetGreyed, this goes past the reason mask: the next SetHideBit on the control decides its
// visibility from mHideReasons alone.
void VellumtideEditor::SetHidden(ControlRef control, bool hidden) {
  if (Queued(RefCall(kSetHidden, control, hidden))) return;
  RefControls cs;
  const size_t n = Resolve(control, cs);
  for (size_t i = 0; i < n; ++i) cs[i]->SetHiddenState(hidden);
}

namespace {

// Part `part` of `parts` equal consecutive parts of a list, without its
// first control when skipFirst is set.
template <class F>
void ForPart(VellumtideEditor::ControlList* list, int32_t part, int32_t parts, bool skipFirst, F f) {
  // Rejecting parts below 1 also keeps the division below from dividing by zero.
  if (!list || parts < 1 || part < 0 || part >= parts) return;
  // The division rounds down, and controls left over at the end belong to no part. With 26
  // controls in 4 parts, n is 6, part 3 covers indices 18 to 23, or 19 to 23 with skipFirst, and
  // 24 and 25 are untouched.
  const size_t n = list->size() / size_t(parts);
  const size_t from = n * size_t(part) + (skipFirst ? 1 : 0);
  for (size_t i = from; i < n * size_t(part) + n; ++i)
    if (IGuiControl* c = (*list)[i]) f(c);
}

}  // namespace

void VellumtideEditor::SetGroupGreyReason(int32_t group, int32_t part, int32_t parts, bool skipFirst, uint32_t bit,
                                          bool set) {
  // This fills all six argument slots of a record; Call drops whatever goes beyond them, so
  // another argument would need a larger PortCall.
  if (Queued(Call(kSetGroupGreyReason, {group, part, parts, skipFirst, int32_t(bit), set}))) return;
  ForPart(GroupList(group), part, parts, skipFirst, [&](IGuiControl* c) { SetGreyBit(c, int32_t(bit), set); });
}

void VellumtideEditor::SetGroupGreyed(int32_t group, int32_t part, int32_t parts, bool skipFirst, bool greyed) {
  if (Queued(Call(kSetGroupGreyed, {group, part, parts, skipFirst, greyed}))) return;
  ForPart(GroupList(group), part, parts, skipFirst, [&](IGuiControl* c) { c->SetGreyedOut(greyed); });
}

void VellumtideEditor::RefreshMenuText(ControlRef menu) {
  if (Queued(RefCall(kRefreshMenuText, menu))) return;
  RefControls cs;
  const size_t n = Resolve(menu, cs);
  // Controls of another type behind the reference fail the cast and are passed over.
  for (size_t i = 0; i < n; ++i)
    if (auto* m = dynamic_cast<ITextPopupMenu*>(cs[i])) m->RefreshShownText();
}

// The caller needs the answer at once, so this cannot be queued. An empty result covers both a
// refused call and a menu closed without a choice.
std::optional<PopupMenuChoice> VellumtideEditor::RunPopupMenu(IPopupMenu& root) {
  // A menu waits for the user on the editor's thread; elsewhere it is
  // dismissed.
  if (!OnEditorThread() || !mGraphics || !mPresetMenu) return std::nullopt;
  IPopupMenu* menu = mGraphics->RunPopupMenu(&root, &mPresetMenu->mRECT);
  if (!menu || menu->mChosenItemIdx < 0) return std::nullopt;
  // The choice holds the menu that the call returned, not root, because the index counts within
  // that menu.
  return PopupMenuChoice{menu, menu->mChosenItemIdx};
}

std::string VellumtideEditor::AskForFile(std::string_view name, FileDialogMode mode, std::string_view folder,
                                         std::string_view extension) {
  // Like the popup menu, the dialog must answer its caller directly, so off the editor's thread
  // the result is an empty string.
  if (!OnEditorThread() || !mGraphics) return {};
  KIT_String file, where;
  file.Set(std::string(name).c_str());
  where.Set(std::string(folder).c_str());
  // The file string goes in with the proposed name and is read back afterwards as the result.
  mGraphics->AskForFile(&file, mode == FileDialogMode::kSave ? 1 : 0, &where, std::string(extension).c_str());
  return file.Get();
}

// Off the editor's thread, true does not mean that the link was opened, only that its text fitted
// a record whole; a text of more than 192 bytes gives false and is not queued. On the editor's
// thread the result is that of the graphics call.
bool VellumtideEditor::OpenLink(std::string_view text) {
  if (!OnEditorThread()) {
    PortCall c = Call(kOpenLink);
    c.AddText(0, text);
    // A cut address would open something else.
    if (c.Text(0).size() != text.size()) return false;
    Queued(c);
    return true;
  }
  if (!mGraphics || text.empty()) return false;
  return mGraphics->OpenLink(std::string(text).c_str(), nullptr, 0, 0);
}

void VellumtideEditor::ReleaseSavePresetButton() {
  if (Queued(Call(kReleaseSavePresetButton))) return;
  if (mSavePresetButton) mSavePresetButton->HandleMouseUp(0, 0, nullptr);
}

// Unpacks a record by its operation and calls the public method again. An operation that queues a
// call needs its case here, as an unknown number is dropped without effect. Where a control
// reference is used, RefOf takes slots 0 to 3 and further arguments start at slot 4.
void VellumtideEditor::Replay(const PortCall& c) {
  const int32_t* a = c.args;
  switch (c.op) {
    case kShowPage: ShowPage(a[0]); break;
    case kSetPageTabs: SetPageTabs(a[0]); break;
    case kShowMessage: ShowMessage(a[0]); break;
    case kShowPresetName: ShowPresetName(c.Text(0)); break;
    case kShowPresetBank: ShowPresetBank(c.Text(0)); break;
    case kSetAttenuationKnob: SetAttenuationKnob(c.values[0]); break;
    case kSetDryMute: SetDryMute(a[0] != 0); break;
    case kSetTapStepButtons: {
      std::array<uint8_t, 16> flags{};
      // The sixteen flags travel as bits of one integer, step s in bit s: a value of 5 sets steps
      // 0 and 2.
      for (size_t s = 0; s < 16; ++s) flags[s] = uint8_t((uint32_t(a[1]) >> s) & 1u);
      SetTapStepButtons(a[0], flags);
      break;
    }
    case kReapplyStepButtons: ReapplyStepButtons(a[0]); break;
    case kUpdateLineModeControls: UpdateLineModeControls(a[0]); break;
    case kTickNotifications: TickNotifications(); break;
    case kSetListenSwitch: SetListenSwitch(a[0], a[1] != 0); break;
    case kSetLfoWaveMenu: SetLfoWaveMenu(a[0], c.values[0]); break;
    case kShowHeaderReadout: ShowHeaderReadout(c.Text(0), c.Text(1), c.Text(2), c.Text(3)); break;
    case kShowTimedCaption: ShowTimedCaption(RefOf(c), c.Text(0), a[4], c.Text(1)); break;
    case kSetLabelText: SetLabelText(RefOf(c), c.Text(0)); break;
    case kSetGreyReason: SetGreyReason(RefOf(c), uint32_t(a[4]), a[5] != 0); break;
    case kSetHideReason: SetHideReason(RefOf(c), uint32_t(a[4]), a[5] != 0); break;
    case kSetGreyed: SetGreyed(RefOf(c), a[4] != 0); break;
    case kSetHidden: SetHidden(RefOf(c), a[4] != 0); break;
    case kSetGroupGreyReason: SetGroupGreyReason(a[0], a[1], a[2], a[3] != 0, uint32_t(a[4]), a[5] != 0); break;
    case kSetGroupGreyed: SetGroupGreyed(a[0], a[1], a[2], a[3] != 0, a[4] != 0); break;
    case kShowParamValue: ShowParamValue(a[0], c.values[0]); break;
    case kRefreshMenuText: RefreshMenuText(RefOf(c)); break;
    case kSetModColour: SetModColour(RefOf(c), ModFamily(a[4])); break;
    case kSetModFlag: SetModFlag(RefOf(c), a[4] != 0); break;
    case kApplySlotEffectStyle: ApplySlotEffectStyle(a[0], a[1]); break;
    case kSetChoiceLabels: {
      std::array<int32_t, 12> ids{};
      const std::string_view bytes = c.Text(0);
      // Each id travels as one byte of text field 0. The unsigned cast keeps ids above 127 from
      // turning negative, and places without a byte stay 0.
      for (size_t s = 0; s < 12 && s < bytes.size(); ++s) ids[s] = static_cast<unsigned char>(bytes[s]);
      SetChoiceLabels(ids);
      break;
    }
    case kSetSlotEffectIcon: SetSlotEffectIcon(a[0], a[1]); break;
    case kHideSlotPicker: HideSlotPicker(a[0]); break;
    case kApplyStepQuantisation: ApplyStepQuantisation(RefOf(c), a[4]); break;
    case kSetLaneLook: SetLaneLook(a[0], a[1], a[2] != 0, c.values[0]); break;
    case kSetGateBarLook: SetGateBarLook(a[0], a[1] != 0); break;
    case kSetGateLength: SetGateLength(a[0], a[1]); break;
    case kSetLfoDisplay: {
      // The look is rebuilt field by field: slot 0 names the LFO, slots 1 to 5 and the first
      // double hold the rest, so the integer slots are all in use.
      LfoDisplayLook look;
      look.wave = a[1];
      look.sampleHold = a[2] != 0;
      look.sign = a[3];
      look.mirrored = a[4] != 0;
      look.baseline = a[5];
      look.phase = c.values[0];
      SetLfoDisplay(a[0], look);
      break;
    }
    case kSetLfoRateKnobSteps: SetLfoRateKnobSteps(a[0], c.values[0]); break;
    case kSetMasterKnobLook: {
      MasterKnobLook look;
      look.centred = a[1] != 0;
      look.steps = a[2];
      look.curve = c.values[0];
      look.defaultValue = c.values[1];
      SetMasterKnobLook(a[0], look);
      break;
    }
    case kSetMeterValue: SetMeterValue(RefOf(c), c.values[0]); break;
    case kUpdateLineControlGroups: UpdateLineControlGroups(a[0], a[1], a[2] != 0); break;
    case kUpdateModUnitControls: UpdateModUnitControls(a[0], a[1], a[2] != 0); break;
    case kSetTempoLabel: SetTempoLabel(a[0]); break;
    case kOpenLink: OpenLink(c.Text(0)); break;
    case kReleaseSavePresetButton: ReleaseSavePresetButton(); break;
    case kRefreshStepDisplays: RefreshStepDisplays(); break;
    default: break;
  }
}


// Some calls were lost: everything the model holds and every parameter's
// value is shown again.
void VellumtideEditor::RefreshFromModel() {
  if (!mModel || !mPlug) return;
  // Parameter values go first, so a control also set by one of the later calls ends with what that
  // call shows. Running on the editor's thread, these calls act at once and add nothing to the
  // ring.
  RefreshParamValues();
  ApplyColourTheme(mModel->ColourTheme());
  SetAttenuationKnob(mModel->Attenuation());
  SetDryMute(mModel->DryMuted());
  for (int32_t row = 0; row < 8; ++row) {
    std::array<uint8_t, 16> flags{};
    for (int32_t s = 0; s < 16; ++s) flags[size_t(s)] = mModel->TapStepFlag(row, s) ? 1 : 0;
    SetTapStepButtons(row, flags);
  }
  ReapplyStepButtons(1);
  ReapplyStepButtons(2);
  for (int32_t slot = 0; slot < 12; ++slot) {
    // Slots 4 to 7 use the feedback order, while 0 to 3 and 8 to 11 use the other one. The slot's
    // parameter is 104 plus its index, so slot 5 reads parameter 109.
    const EffectPickerOrder order = EffectPickerOrders[slot / 4 == 1 ? kFeedbackPicker : kPrePostPicker];
    const std::optional<int32_t> id = PickedEffectId(order, int64_t(ParamValue(104 + slot)));
    // A choice without an effect id is kept as 0. The stored type is read back for the icon on the
    // next line, so it has to be set first.
    mSlotEffectType[size_t(slot)] = id.value_or(0);
    SetSlotEffectIcon(slot, mSlotEffectType[size_t(slot)]);
    ApplySlotEffectStyle(slot);
  }
  SetChoiceLabels();
  for (int32_t line = 0; line < 4; ++line) {
    // Each line has five tap step editors, addressed by line and row, and one gate step editor,
    // addressed by line alone.
    for (int32_t row = 0; row < 5; ++row)
      ApplyStepQuantisation({EditorRole::kTapStepEditor, line, row}, mModel->TapQuantSteps(line, row));
    ApplyStepQuantisation({EditorRole::kGateStepEditor, line}, mModel->GateQuantSteps(line));
    UpdateLineControlGroups(line, 9, false);
    UpdateLineModeControls(line);
  }
  // The direct call skips ShowPage's queue test, which is not needed here.
  ShowPageControls(mModel->CurrentPage());
}
