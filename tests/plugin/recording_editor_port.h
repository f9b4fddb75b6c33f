#pragma once
// An editor port that writes each call as one normalised text line, so tests
// can check what the model told the editor.
#include <initializer_list>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "editor/editor_port.h"

class RecordingEditorPort final : public EditorPort {
 public:
  struct Call {
    std::string text;
    std::thread::id thread;
  };

  // The calls recorded since the last Clear, with the thread of each.
  std::vector<Call> Calls() const;
  // Their lines.
  std::vector<std::string> Lines() const;
  std::vector<std::string> Texts() const { return Lines(); }
  // The lines of the calls that start with one of the prefixes, in order.
  std::vector<std::string> TextsOf(std::initializer_list<std::string_view> prefixes) const;
  bool Saw(std::string_view line) const;
  // How many calls gave exactly this line.
  int Count(std::string_view line) const;
  void Clear();
  // Lines that start with prefix.
  std::vector<std::string> With(std::string_view prefix) const;
  // The last line that starts with prefix, or "" when there is none.
  std::string Last(std::string_view prefix) const;

  void ApplyTheme(int32_t theme) override;
  void ShowPage(int32_t page) override;
  void SetPageTabs(int32_t page) override;
  void ShowMessage(int32_t code) override;
  void ShowPresetName(std::string_view name) override;
  void ShowPresetBank(std::string_view bank) override;
  void SetAttenuationKnob(double value) override;
  void SetDryMute(bool muted) override;
  void SetTapStepButtons(int32_t row, std::span<const uint8_t, 16> flags) override;
  void ReapplyStepButtons(int32_t kind) override;
  void UpdateLineModeControls(int32_t line) override;
  void TickNotifications() override;
  void SetListenSwitch(int32_t follower, bool on) override;
  void SetLfoWaveMenu(int32_t lfo, double normalised) override;
  void ShowHeaderReadout(std::string_view lineMarker, std::string_view slotMarker, std::string_view name,
                         std::string_view value) override;
  void ShowTimedCaption(ControlRef label, std::string_view text, int32_t countdown, std::string_view restore) override;
  void SetLabelText(ControlRef label, std::string_view text) override;
  void SetGreyReason(ControlRef control, uint32_t bit, bool set) override;
  void SetHideReason(ControlRef control, uint32_t bit, bool set) override;
  void SetGreyed(ControlRef control, bool greyed) override;
  void SetHidden(ControlRef control, bool hidden) override;
  void SetGroupGreyReason(int32_t group, int32_t part, int32_t parts, bool skipFirst, uint32_t bit, bool set) override;
  void SetGroupGreyed(int32_t group, int32_t part, int32_t parts, bool skipFirst, bool greyed) override;
  void ShowParamValue(int32_t paramIdx, double normalised) override;
  void RefreshMenuText(ControlRef menu) override;
  void SetModColour(ControlRef control, ModFamily family) override;
  void SetModFlag(ControlRef control, bool on) override;
  void ApplySlotEffectStyle(int32_t slot, int32_t effectId) override;
  void SetChoiceLabels(std::span<const int32_t, 12> effectIds) override;
  void SetSlotEffectIcon(int32_t slot, int32_t effectId) override;
  void HideSlotPicker(int32_t slot) override;
  void ApplyStepQuantisation(ControlRef editor, int32_t steps) override;
  void SetLaneLook(int32_t line, int32_t lane, bool bipolar, double reference) override;
  void SetGateBarLook(int32_t gate, bool bipolar) override;
  void SetGateLength(int32_t gate, int32_t length) override;
  void SetLfoDisplay(int32_t lfo, const LfoDisplayLook& look) override;
  void SetLfoRateKnobSteps(int32_t lfo, double steps) override;
  void SetMasterKnobLook(int32_t knob, const MasterKnobLook& look) override;
  void SetMeterValue(ControlRef meter, double value) override;
  void UpdateLineControlGroups(int32_t line, int32_t kind, bool flag) override;
  void UpdateModUnitControls(int32_t follower, int32_t mode, bool on) override;
  void SetTempoLabel(int32_t bpm) override;
  // Prompts no scripted answer took: the menu is closed, the dialog
  // cancelled, the link refused.
  std::optional<PopupMenuChoice> RunPopupMenu(IPopupMenu& root) override;
  std::string AskForFile(std::string_view name, FileDialogMode mode, std::string_view folder,
                         std::string_view extension) override;
  bool OpenLink(std::string_view text) override;
  void ReleaseSavePresetButton() override;
  void RefreshStepDisplays() override;

  // "role(a,b,c)" of a control.
  static std::string Ref(ControlRef c);

 private:
  void Add(std::string line);

  mutable std::mutex mMutex;
  std::vector<Call> mCalls;
};
