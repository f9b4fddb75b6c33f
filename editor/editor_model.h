#pragma once
// What the editor reads and sets in the plug-in model. The main plug-in
// class implements it; the editor never includes the model's own headers.
// Every call comes from the editor's thread unless noted.
#include <array>
#include <atomic>
#include <cstdint>
#include <string>
#include <string_view>

// What the editor's tick reads of the audio engine: the last block's peaks
// and modulator values, which the audio thread publishes one atomic word
// each (a value may be a block old, a group may mix two blocks).
struct EditorMeterReadings {
  // The meters' one-pole coefficients {a, 1 - a} for one editor tick.
  double meterCoefficient = 0.0;
  double meterComplement = 1.0;
  // Largest absolute samples: host input and side chain (each negative
  // while not connected), output, and each line's output.
  double inputPeak = 0.0;
  double sideChainPeak = -1.0;
  double outputPeak = 0.0;
  std::array<double, 4> linePeak{};
  // Each line's delay output, the channel with the larger magnitude.
  std::array<double, 4> lineActivity{};
  std::array<double, 4> lfoOutput{};
  // Position in the LFO's cycle, 0..1.
  std::array<double, 4> lfoPosition{};
  std::array<double, 4> gateLevel{};
  std::array<int32_t, 4> gateStep{};
  std::array<double, 4> logicOutput{};
  std::array<bool, 2> envelopeInput{};
  std::array<double, 2> envelopeLevel{};
  std::array<double, 2> envelopeInputLevel{};
  // The tempo moved (or a preset was loaded) since the last reading: the
  // synced tap times are shown anew. Taken by the reading.
  bool tapDisplaysDirty = false;
  // Each line's tap time base in beats per step (0 free) and the seconds
  // per beat of the last block.
  std::array<double, 4> tapTimebase{};
  double secondsPerBeat = 0.5;
};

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

  // The parameter of the last knob or menu pressed (-1 none, also for the
  // level fader), which the header readout and the value readouts follow.
  // Every knob and most menus write it when pressed, on the editor's
  // thread; the parameter handler reads it on whatever thread it runs, so
  // it is one atomic word of the model (null: the controls record nothing).
  virtual std::atomic<int32_t>* LastPressedParamTarget() = 0;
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

  // --- what the editor's logic needs beyond the controls' values; the
  // defaults serve a model without an engine.

  // The model's share of every editor tick, first in the tick: parameter
  // changes left for the editor's thread, then a recorded message shown.
  virtual void EditorTick() {}
  // The engine's readings for the meters and displays.
  virtual void ReadMeters(EditorMeterReadings& out) {}
  // Whether envelope follower 0 or 1 has an input in the engine (it is on
  // and its source is connected), as of the last block rendered.
  virtual bool EnvelopeHasInput(int32_t follower) const { return false; }
  // The target of page 2: 2, or a step page 10..17; others are ignored.
  virtual void SetPage2Target(int32_t page) {}
  // Whether a state block is being applied, a preset loads, or the
  // instance is still being built.
  virtual bool StateLoading() const { return false; }
  virtual bool PresetLoading() const { return false; }
  virtual bool Constructing() const { return false; }
  // One cycle of the LFO wave at position `wave` of the wave list, and its
  // sample count; null outside the list.
  virtual const double* LfoWaveSamples(int32_t wave, int32_t* samples) const {
    if (samples) *samples = 0;
    return nullptr;
  }
  // The reset button: the engine restarts its fade-in from silence.
  virtual void ResetAndFadeIn() {}
  // The one text a value readout shows: the value in the format when that
  // is a number form, else the format text itself, then the unit; the
  // format is cut to its first nine characters.
  virtual std::string FormatCaption(std::string_view format, double value, std::string_view unit) const {
    return std::string(format) + std::string(unit);
  }
};
