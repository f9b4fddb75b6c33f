#pragma once
// How the plug-in model tells its editor what to show. The model keeps
// every value that matters itself and works without an editor; the editor
// implements this port (and may queue what it is told, to apply it on its
// own thread). Header only: it depends on nothing above the framework and
// the shared definitions, so the model includes it downward.
#include <cstdint>
#include <span>
#include <string_view>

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
  // The preset labels; the model passes only texts that are not empty.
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
};

// The port of an instance without an editor.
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
};
