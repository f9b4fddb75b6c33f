#pragma once
// How the plug-in model tells its editor what to show. The model keeps
// every value that matters itself and works without an editor; the editor
// implements this port (and may queue what it is told, to apply it on its
// own thread). Header only: it depends on nothing above the framework and
// the shared definitions, so the model includes it downward.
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

class EditorPort {
 public:
  virtual ~EditorPort() = default;

  // Colour theme 0..10: colours, theme name label and the theme menu's mark.
  virtual void ApplyTheme(int32_t theme) = 0;
  // Shows editor page 0..17 (the model has already resolved page 2 to the
  // page it stands for).
  virtual void ShowPage(int32_t page) = 0;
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
  // Re-applies the step buttons to the masks and the controls that follow
  // them (kind 1: the delay taps, kind 2: the step modulation).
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
  // The four texts of the header readout become empty.
  virtual void ClearHeaderReadout() = 0;
  // The step editors show the current step and tap values.
  virtual void RefreshStepDisplays() = 0;
};

// The port of an instance without an editor: every menu is closed without a
// choice, every dialog cancelled and no link taken.
class NullEditorPort final : public EditorPort {
 public:
  void ApplyTheme(int32_t) override {}
  void ShowPage(int32_t) override {}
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
  void ClearHeaderReadout() override {}
  void RefreshStepDisplays() override {}
};
