#pragma once
// What the editor reads and sets in the plug-in model. The main plug-in
// class implements it; the editor never includes the model's own headers.
// Every call comes from the editor's thread unless noted.
#include <cstdint>

class EditorModel {
 public:
  virtual ~EditorModel() = default;

  // Colour theme 0..10 (the theme menu); an index outside is ignored.
  virtual int32_t ColourTheme() const = 0;
  virtual void SetColourTheme(int32_t theme) = 0;

  // Pages 0..17; a request for page 2 shows the page-2 target (2, or the
  // last of the pages 10..17 shown). A page outside is ignored.
  virtual int32_t CurrentPage() const = 0;
  virtual int32_t Page2Target() const = 0;
  virtual void ShowPage(int32_t page) = 0;

  // The attenuation knob 0..1 (0 dB at 1, down to -12 dB at 0).
  virtual double Attenuation() const = 0;
  virtual void SetAttenuation(double knobValue) = 0;

  // The dry-mute button.
  virtual bool DryMuted() const = 0;
  virtual void SetDryMuted(bool muted) = 0;

  // Step masks: tap rows 0..7 (bit k = step k + 1), step-FX lines 0..3,
  // step-modulation lanes 0..1 of lines 0..3; the tap rows' step flags.
  virtual int32_t TapMask(int32_t row) const = 0;
  virtual void SetTapMask(int32_t row, int32_t mask) = 0;
  virtual bool TapStepFlag(int32_t row, int32_t step) const = 0;
  virtual int32_t StepFxMask(int32_t line) const = 0;
  virtual void SetStepFxMask(int32_t line, int32_t mask) = 0;
  virtual int32_t StepModMask(int32_t lane, int32_t line) const = 0;
  virtual void SetStepModMask(int32_t lane, int32_t line, int32_t mask) = 0;

  // Quantisation of the step editors (0 = continuous): tap rows 0..4 of
  // lines 0..3 and the gates 0..3.
  virtual int32_t TapQuantSteps(int32_t line, int32_t row) const = 0;
  virtual int32_t GateQuantSteps(int32_t gate) const = 0;

  // The picked flag of slot 0..11's effect picker: set when the user picks
  // an effect, cleared when the picker is opened again.
  virtual bool SlotPicked(int32_t slot) const = 0;
  virtual void SetSlotPicked(int32_t slot, bool picked) = 0;

  // The parameter the header readout shows (-1 none).
  virtual int32_t ReadoutParam() const = 0;
  virtual void SetReadoutParam(int32_t paramIdx) = 0;

  // A user edit of a parameter: stored, told to the host, handled.
  virtual void ChangeParamFromEditor(int32_t paramIdx, double normalised) = 0;
  // As above, and the controls bound to the parameter show the value.
  virtual void ApplyUserValue(int32_t paramIdx, double normalised) = 0;

  // Button actions: the listen switch of follower 0 or 1 was pressed; the
  // previous (up false) or next arrow of LFO 0..3 was pressed.
  virtual void ToggleExclusivePair(int32_t follower) = 0;
  virtual void StepChoiceParam(int32_t lfo, bool up) = 0;

  // Preset actions of the preset buttons and click areas: step to the next
  // or previous preset, choose one from the preset menu, save the current
  // settings as a preset, open the presets folder.
  virtual void LoadNextPreset() = 0;
  virtual void LoadPreviousPreset() = 0;
  virtual void ChoosePresetFromMenu() = 0;
  virtual void SavePresetFromDialog() = 0;
  virtual void OpenPresetsFolder() = 0;

  // A message another thread recorded for the overlay, taken once (0 none).
  virtual int32_t TakePendingMessage() = 0;
};
