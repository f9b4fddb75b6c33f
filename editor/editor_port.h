#pragma once
// How the plug-in model tells its editor what to show. The model keeps
// every value that matters itself and works without an editor; the editor
// implements this port (and may queue what it is told, to apply it on its
// own thread: the parameter handler also calls it on the rendering thread).
// Controls are named by their role and indices, never by pointer. Header
// only: it depends on nothing above the framework and the shared
// definitions, so the model includes it downward.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "framework/ipopupmenu.h"

// An item picked in a pop-up menu: the (sub-)menu that holds it and its
// index there.
struct PopupMenuChoice {
  IPopupMenu* menu = nullptr;
  int32_t index = -1;
};

enum class FileDialogMode : int32_t { kOpen = 0, kSave = 1 };

// The controls the model names. The indices a, b, c of a ControlRef mean
// what the comment of the role says; unused ones are 0.
enum class EditorRole : int32_t {
  kLineExtras,          // a line: the five further controls greyed with the line switch
  kLevelKnob,           // a line, b knob (0 input gain, 1 pan, 2 feedback, 3 level, 4 send)
  kLevelCompanion,      // a line, b knob, c companion 0..4 (1 modulation indicator, 4 the cover)
  kLevelCaption,        // a line, b knob
  kDelaySection,        // a line: the delay-section control greyed while the delay is off
  kInputSelector,       // a line
  kSendControls,        // a line: the two send controls greyed while the input is MASTER-FX
  kRouteControl,        // a line: the control that needs the DUAL route
  kSlotOnSwitch,        // a slot, b switch 0..1
  kSlotParamKnob,       // a slot, b parameter 0..4
  kSlotParamCompanion,  // a slot, b parameter, c companion 0..3
  kSlotDepthKnob,       // a slot, b parameter
  kSlotRemote,          // a slot, b parameter: the remote knob
  kSlotCaption,         // a slot, b parameter
  kTapParamMenu,        // a line, b lane 0..1: the "PARAM 1: " / "PARAM 2: " menus
  kLaneStepControls,    // a line, b lane: the lane's 16 step bars and their step controls
  kTapStepEditor,       // a line, b row 0..4 (time, level, pan, FX P1, FX P2)
  kGateStepEditor,      // a gate
  kStepDepthCaption,    // a line, b row 0..4
  kDelayKnobCaption,    // a line, b knob 0..2 of the delay section
  kDelayModDepthKnob,   // a line, b modulation 0..4 (time, position, speed, size, tap time)
  kDelayModRemote,      // a line, b modulation 0..4
  kLfoRateDepthKnob,    // an LFO
  kLfoRateRemote,       // an LFO
  kLfoKnobCaption,      // an LFO, b knob 0..2 (glide, rate, depth)
  kLfoMeter,            // an LFO
  kGateKnobCaption,     // a gate, b knob 0..1 (glide, depth)
  kGateMeter,           // a gate
  kGateSyncSwitch,      // a gate
  kEnvMeter,            // a follower: its output meter
  kEnvThresholdMeter,   // a follower
  kEnvLabel,            // a follower, b label 0..7
  kLogicMeter,          // a combiner
  kLogicRemote,         // a combiner: the depth knob's remote
  kLogicDepthModKnob,   // a combiner
  kLogicLabel,          // a combiner, b label 0..4
  kMatrixLabel,         // a receiving line, b sending line
  kMasterKnob,          // a knob 0..3
  kMasterPlaceholder,   // a knob 0..3: the image shown while the master effect is off
  kMasterKnobCaption,   // a knob 0..3
  kMasterBypassSwitch,
  kMasterSectionCaption,  // a caption 0..12 in the order of the caption words
  kLimiterBoostKnob,
};

struct ControlRef {
  EditorRole role;
  int32_t a = 0;
  int32_t b = 0;
  int32_t c = 0;
};

// The control groups of the editor: 0..27 the editor's own groups, and the
// LFOs' and the gates' groups (four equal parts each).
inline constexpr int32_t kLfoControlGroups = 100;
inline constexpr int32_t kGateControlGroups = 101;

// The family of a modulation source, which gives a modulation control its
// colour (kNone: the neutral colour).
enum class ModFamily : int32_t { kNone, kLfo, kGate, kEnvelope, kLogic };

// What an LFO's wave display draws.
struct LfoDisplayLook {
  int32_t wave = 0;        // position in the LFO wave list
  bool sampleHold = false;  // draws the LFO's held values
  int32_t sign = 1;        // +1, or -1 while swapped
  bool mirrored = false;   // reversed
  int32_t baseline = 2;    // 0 top, 1 bottom, 2 middle
  double phase = 0.0;      // the phase marker, 0..1 of the display
};

// How a master knob looks for the master effect in place.
struct MasterKnobLook {
  bool centred = false;  // the centred knob image
  int32_t steps = 0;     // 0 continuous
  double curve = 1.0;
  double defaultValue = 0.0;  // the double-click value, normalised
};

class EditorPort {
 public:
  virtual ~EditorPort() = default;

  // Colour theme 0..10: colours, theme name label and the theme menu's mark,
  // in every open editor of the process (each takes it at its next tick).
  virtual void ApplyTheme(int32_t theme) = 0;
  // Shows editor page 0..17 (the model has already resolved page 2 to the
  // page it stands for).
  virtual void ShowPage(int32_t page) = 0;
  // The tab rows light the tab of the page shown (a page 10..17 lights
  // page 2's tab): for a page shown by a state block or a preset as it is
  // applied, when the editor opens, and by the host's page property - a
  // page the user chose on a tab row is lit already.
  virtual void SetPageTabs(int32_t page) = 0;
  // Shows a message of the message table in the overlay.
  virtual void ShowMessage(int32_t code) = 0;
  // The preset labels, each told only when its text changes.
  virtual void ShowPresetName(std::string_view name) = 0;
  virtual void ShowPresetBank(std::string_view bank) = 0;
  // The attenuation knob's position 0..1.
  virtual void SetAttenuationKnob(double value) = 0;
  // The dry-mute button; the Dry Level knob is greyed exactly while muted.
  virtual void SetDryMute(bool muted) = 0;
  // Tap row 0..7: one flag per step button.
  virtual void SetTapStepButtons(int32_t row, std::span<const uint8_t, 16> flags) = 0;
  // Re-applies the step buttons to the controls that follow them (kind 1:
  // the delay taps, kind 2: the step modulation); the model has applied
  // them to its masks and the engine.
  virtual void ReapplyStepButtons(int32_t kind) = 0;
  // Shows or hides line 0..3's controls for its delay mode.
  virtual void UpdateLineModeControls(int32_t line) = 0;
  // Counts the timed value labels down and restores the expired ones.
  virtual void TickNotifications() = 0;
  // The listen switch of envelope follower 0 or 1.
  virtual void SetListenSwitch(int32_t follower, bool on) = 0;
  // The wave menu of LFO 0..3 shows the normalised value of its parameter.
  virtual void SetLfoWaveMenu(int32_t lfo, double normalised) = 0;

  // --- presets
  // Shows the preset menu tree at the preset menu's place and waits for the
  // user: the item picked, or nothing when the menu was closed. Disabled
  // items cannot be picked; an item with a sub-menu opens it.
  virtual std::optional<PopupMenuChoice> RunPopupMenu(IPopupMenu& root) = 0;
  // Runs the open or save panel in folder, proposing name and restricted to
  // the extension: the chosen full path, empty when cancelled.
  virtual std::string AskForFile(std::string_view name, FileDialogMode mode, std::string_view folder,
                                 std::string_view extension) = 0;
  // Opens a web address, or a file or folder in the system's file browser.
  // True when the system took it.
  virtual bool OpenLink(std::string_view text) = 0;
  // The save button is released (the save action may have run a dialog
  // while it was held).
  virtual void ReleaseSavePresetButton() = 0;
  // The step editors show the current step and tap values.
  virtual void RefreshStepDisplays() = 0;

  // --- what the parameter handler shows
  // The four fields of the header readout, left to right; a field whose
  // text is unchanged is not redrawn.
  virtual void ShowHeaderReadout(std::string_view lineMarker, std::string_view slotMarker, std::string_view name,
                                 std::string_view value) = 0;
  // A caption label shows text for countdown editor ticks (0: until the
  // next tick), then restore (empty: its own caption).
  virtual void ShowTimedCaption(ControlRef label, std::string_view text, int32_t countdown,
                                std::string_view restore) = 0;
  // A label's resting text.
  virtual void SetLabelText(ControlRef label, std::string_view text) = 0;
  // Greying and hiding by reasons: each caller owns one bit of a control's
  // grey or hide mask and sets or clears only its own; a control is greyed
  // (hidden) while any bit is set.
  virtual void SetGreyReason(ControlRef control, uint32_t bit, bool set) = 0;
  virtual void SetHideReason(ControlRef control, uint32_t bit, bool set) = 0;
  // Greying and hiding set directly, without a reason.
  virtual void SetGreyed(ControlRef control, bool greyed) = 0;
  virtual void SetHidden(ControlRef control, bool hidden) = 0;
  // The same on part `part` of `parts` equal consecutive parts of a control
  // group, leaving the part's first control alone when skipFirst is set.
  virtual void SetGroupGreyReason(int32_t group, int32_t part, int32_t parts, bool skipFirst, uint32_t bit,
                                  bool set) = 0;
  virtual void SetGroupGreyed(int32_t group, int32_t part, int32_t parts, bool skipFirst, bool greyed) = 0;
  // Every control bound to the parameter (and every auxiliary binding to
  // it) shows the normalised value; nothing is sent back.
  virtual void ShowParamValue(int32_t paramIdx, double normalised) = 0;
  // A menu shows the display text of its parameter's value.
  virtual void RefreshMenuText(ControlRef menu) = 0;
  // A modulation control takes the colour of a source family (a depth
  // knob's ring is drawn filled) and its flag: whether a source is set (a
  // remote knob may then drive the depth).
  virtual void SetModColour(ControlRef control, ModFamily family) = 0;
  virtual void SetModFlag(ControlRef control, bool on) = 0;

  // --- effect slots
  // Knob images, defaults, steps, curves, modulation controls and greying
  // of a slot for its effect.
  virtual void ApplySlotEffectStyle(int32_t slot, int32_t effectId) = 0;
  // Every slot's five caption labels for the effect of the slot.
  virtual void SetChoiceLabels(std::span<const int32_t, 12> effectIds) = 0;
  virtual void SetSlotEffectIcon(int32_t slot, int32_t effectId) = 0;
  // Hides a slot's picker and switches the editor's mouse-over tracking off.
  virtual void HideSlotPicker(int32_t slot) = 0;

  // --- step editors, lanes and gates
  // A step editor's quantisation (0 continuous, else 1..12 levels shown).
  virtual void ApplyStepQuantisation(ControlRef editor, int32_t steps) = 0;
  // A tap lane's 16 step bars: colour (bipolar or unipolar), reference
  // value, drag state cleared, redrawn.
  virtual void SetLaneLook(int32_t line, int32_t lane, bool bipolar, double reference) = 0;
  // A gate's 16 step bars: colour and double-click value for a bipolar or
  // unipolar gate, drag state cleared, redrawn.
  virtual void SetGateBarLook(int32_t gate, bool bipolar) = 0;
  // A gate's step numbers and bars for its length.
  virtual void SetGateLength(int32_t gate, int32_t length) = 0;
  // An LFO's wave display.
  virtual void SetLfoDisplay(int32_t lfo, const LfoDisplayLook& look) = 0;
  // An LFO rate knob's step count (7 while synced, 0 free).
  virtual void SetLfoRateKnobSteps(int32_t lfo, double steps) = 0;
  // A master knob's image, steps, curve and double-click value.
  virtual void SetMasterKnobLook(int32_t knob, const MasterKnobLook& look) = 0;
  virtual void SetMeterValue(ControlRef meter, double value) = 0;

  // --- editor logic the handler triggers
  // Greys or hides the line's dependent groups (kinds 0 line off, 4 delay
  // off, 9 tap count).
  virtual void UpdateLineControlGroups(int32_t line, int32_t kind, bool flag) = 0;
  // An envelope follower's mode (0 FOLLOWER, 1 GATE) or switch changed: its
  // Hold and Threshold controls and meters follow the mode and whether the
  // engine gives the follower an input (the editor reads both itself when
  // the call acts; mode and on say what the model saw).
  virtual void UpdateModUnitControls(int32_t follower, int32_t mode, bool on) = 0;
  virtual void SetTempoLabel(int32_t bpm) = 0;
};

// The port of an instance without an editor: every menu is closed without a
// choice, every dialog cancelled and no link taken.
class NullEditorPort final : public EditorPort {
 public:
  void ApplyTheme(int32_t) override {}
  void ShowPage(int32_t) override {}
  void SetPageTabs(int32_t) override {}
  void ShowMessage(int32_t) override {}
  void ShowPresetName(std::string_view) override {}
  void ShowPresetBank(std::string_view) override {}
  void SetAttenuationKnob(double) override {}
  void SetDryMute(bool) override {}
  void SetTapStepButtons(int32_t, std::span<const uint8_t, 16>) override {}
  void ReapplyStepButtons(int32_t) override {}
  void UpdateLineModeControls(int32_t) override {}
  void TickNotifications() override {}
  void SetListenSwitch(int32_t, bool) override {}
  void SetLfoWaveMenu(int32_t, double) override {}
  std::optional<PopupMenuChoice> RunPopupMenu(IPopupMenu&) override { return std::nullopt; }
  std::string AskForFile(std::string_view, FileDialogMode, std::string_view, std::string_view) override { return {}; }
  bool OpenLink(std::string_view) override { return false; }
  void ReleaseSavePresetButton() override {}
  void RefreshStepDisplays() override {}

  void ShowHeaderReadout(std::string_view, std::string_view, std::string_view, std::string_view) override {}
  void ShowTimedCaption(ControlRef, std::string_view, int32_t, std::string_view) override {}
  void SetLabelText(ControlRef, std::string_view) override {}
  void SetGreyReason(ControlRef, uint32_t, bool) override {}
  void SetHideReason(ControlRef, uint32_t, bool) override {}
  void SetGreyed(ControlRef, bool) override {}
  void SetHidden(ControlRef, bool) override {}
  void SetGroupGreyReason(int32_t, int32_t, int32_t, bool, uint32_t, bool) override {}
  void SetGroupGreyed(int32_t, int32_t, int32_t, bool, bool) override {}
  void ShowParamValue(int32_t, double) override {}
  void RefreshMenuText(ControlRef) override {}
  void SetModColour(ControlRef, ModFamily) override {}
  void SetModFlag(ControlRef, bool) override {}
  void ApplySlotEffectStyle(int32_t, int32_t) override {}
  void SetChoiceLabels(std::span<const int32_t, 12>) override {}
  void SetSlotEffectIcon(int32_t, int32_t) override {}
  void HideSlotPicker(int32_t) override {}
  void ApplyStepQuantisation(ControlRef, int32_t) override {}
  void SetLaneLook(int32_t, int32_t, bool, double) override {}
  void SetGateBarLook(int32_t, bool) override {}
  void SetGateLength(int32_t, int32_t) override {}
  void SetLfoDisplay(int32_t, const LfoDisplayLook&) override {}
  void SetLfoRateKnobSteps(int32_t, double) override {}
  void SetMasterKnobLook(int32_t, const MasterKnobLook&) override {}
  void SetMeterValue(ControlRef, double) override {}
  void UpdateLineControlGroups(int32_t, int32_t, bool) override {}
  void UpdateModUnitControls(int32_t, int32_t, bool) override {}
  void SetTempoLabel(int32_t) override {}
};
