#pragma once
// The parameter handler's cases: what a change of each parameter does to
// the engine, to the model's own state and to the editor (through the
// port). The frame (handler_frame.cpp) computes the working values, runs
// the case that the dispatch table names for the index and ends the call.
// One source per group of cases; the helpers the cases share are in
// mapping_helpers.cpp.
//
// Threads: every case runs under the instance mutex, so the state below is
// touched by one thread at a time. In render mode (the rendering thread
// handling the host's changes) a case stores single values and calls the
// port; what would build, replace or free engine objects, re-define a
// parameter or make a user edit is deferred, with the changes the host
// sent after it, to the plug-in's worker thread (or a host thread that calls
// in first). Clearing engine state takes the structure lock, which in render
// mode no other thread can hold: every other holder holds the instance
// mutex first.
#include <array>
#include <cstdint>
#include <span>
#include <string_view>

#include "editor/editor_port.h"
#include "plugin/mapping/param_change.h"

class Vellumtide;
class Engine;
class DSPShell;
class IParam;

class ParamMapping {
 public:
  explicit ParamMapping(Vellumtide& plug);

  // The case of c.index; false when the case ended the call early.
  bool RunCase(ParamChange& c);
  // Whether the change of paramIdx must be deferred to another thread when
  // it comes in render mode.
  bool NeedsOrdinaryThread(int32_t paramIdx) const;
  // The frame's end steps: the header readout, and a slot value applied to
  // the slot's effects.
  void ShowHeaderReadout(const ParamChange& c);
  void ApplySlotValue(const ParamChange& c);

  // The step buttons' state applied to the engine (kind 1: the tap masks,
  // kind 2: the step modulation of the lanes), then shown.
  void ReapplyStepButtons(int32_t kind);
  // The POST slot of `line` takes its lanes' step modulation: a tap whose
  // step-modulation button is off has no modulation of the lane parameters.
  void RewirePostSlotDepths(int32_t line);

  // --- the dispatch table: one entry per parameter, built once.
  using Case = bool (ParamMapping::*)(ParamChange& c, int32_t unit);
  struct Entry {
    Case run = nullptr;  // none: the end steps only
    int32_t unit = 0;    // the line, unit or slot the parameter belongs to
  };
  static const std::array<Entry, 1095>& DispatchTable();

  // The delay modes the cases test for, as the mode parameter and the
  // engine number them, and a gate's bipolar polarity.
  static constexpr int32_t kGrainMode = 2;
  static constexpr int32_t kTappedMode = 3;
  static constexpr int32_t kBipolarGate = 2;

  // --- state of the cases, for tests and the presets (read under the
  // instance mutex)
  struct Lane {
    int32_t choice = -1;  // -1 never applied, 0 OFF, 1..5 effect parameter
    double base = 0.0;    // the chosen parameter's value / 100
    bool bipolar = false;
    double depth = 0.0;  // step depth / 100
    double rest = 1.0;   // 1 - depth
  };
  const Lane& TapLane(int32_t lane, int32_t line) const { return mLanes[size_t(lane & 1)][size_t(line & 3)]; }
  double SyncedTime(int32_t line, int32_t ch) const { return mSyncedTime[size_t(line & 3)][size_t(ch & 1)]; }
  double FreeTime(int32_t line, int32_t ch) const { return mFreeTime[size_t(line & 3)][size_t(ch & 1)]; }
  double TimebaseFactor(int32_t line) const { return mTimebaseFactor[size_t(line & 3)]; }

 private:
  // --- delay-line switches and routing (line_switches.cpp)
  bool SlotOn(ParamChange& c, int32_t line);
  bool DelayOn(ParamChange& c, int32_t line);
  bool DirectOut(ParamChange& c, int32_t line);
  bool Input(ParamChange& c, int32_t line);
  bool DirectIn(ParamChange& c, int32_t line);
  bool LineModulation(ParamChange& c, int32_t line);
  bool MasterFxSource(ParamChange& c, int32_t line);
  bool PanPosition(ParamChange& c, int32_t line);
  bool LineWidth(ParamChange& c, int32_t line);
  bool OutputMode(ParamChange& c, int32_t line);
  bool LineOffset(ParamChange& c, int32_t line);
  // --- levels, pan, feedback, send with their modulation (line_levels.cpp)
  bool LevelKnob(ParamChange& c, int32_t line);
  bool LevelModDepth(ParamChange& c, int32_t line);
  bool LevelModSource(ParamChange& c, int32_t line);
  void ApplyLevelMod(int32_t knob, int32_t line);
  // --- slot switches, delay modes, routing and times (delay_modes_and_times.cpp)
  bool FxOn(ParamChange& c, int32_t slot);
  bool DelayMode(ParamChange& c, int32_t line);
  bool DelayRoute(ParamChange& c, int32_t line);
  bool DelayTaps(ParamChange& c, int32_t line);
  bool DelayTapFeedback(ParamChange& c, int32_t line);
  bool FbProportional(ParamChange& c, int32_t line);
  bool Timebase(ParamChange& c, int32_t line);
  bool TapTimebase(ParamChange& c, int32_t line);
  bool DelayFactor(ParamChange& c, int32_t line);
  bool DelayTime(ParamChange& c, int32_t line);
  void ApplyDelayTimes(int32_t line);
  // --- step-modulated effect parameter choices (tap_fx_choices.cpp)
  bool TapFxChoice(ParamChange& c, int32_t line);
  bool TapFxSteps(ParamChange& c, int32_t line);
  void ReapplyLaneParams(int32_t line);
  void RehandleLaneSteps(int32_t lane, int32_t line);
  // --- slot types (slot_types.cpp)
  bool SlotType(ParamChange& c, int32_t slot);
  void RebuildSlot(ParamChange& c, int32_t slot, int32_t effectId);
  void RevertSlotPosition(int32_t slot);
  void FinishSlotChange(int32_t slot);
  void SetTapParamTexts(int32_t line, int32_t effectId);
  // --- slot-effect parameters (slot_params.cpp)
  bool SlotParam(ParamChange& c, int32_t offset);
  void SlotParamSource(ParamChange& c, int32_t slot, int32_t k, int32_t type);
  void SlotParamCaption(const ParamChange& c, int32_t slot, int32_t k, int32_t type);
  // --- step tables and editors (step_tables.cpp)
  bool TapStep(ParamChange& c, int32_t offset);
  bool TapFxStep(ParamChange& c, int32_t lane, int32_t line, int32_t step);
  bool StepDepth(ParamChange& c, int32_t line);
  bool StepCount(ParamChange& c, int32_t unit);
  bool TapPanMode(ParamChange& c, int32_t line);
  bool TapOutput(ParamChange& c, int32_t line);
  bool GateStep(ParamChange& c, int32_t offset);
  void ApplyStepQuantisation(ControlRef editor, int32_t steps);
  // --- tap time, spread, filters, grain and reverse (delay_taps_grain.cpp)
  bool TapsTime(ParamChange& c, int32_t line);
  bool TapsSwell(ParamChange& c, int32_t line);
  bool LinkLR(ParamChange& c, int32_t line);
  bool DelaySpread(ParamChange& c, int32_t line);
  bool DelayModDepth(ParamChange& c, int32_t line);
  bool DelayModSource(ParamChange& c, int32_t line);
  bool DelayFilter(ParamChange& c, int32_t line);
  bool GrainSize(ParamChange& c, int32_t line);
  bool GrainSpeed(ParamChange& c, int32_t line);
  bool GrainPosition(ParamChange& c, int32_t line);
  bool GrainFade(ParamChange& c, int32_t line);
  bool ReverseTrigger(ParamChange& c, int32_t line);
  bool ReverseFade(ParamChange& c, int32_t line);
  // --- LFOs and step gates (lfos_and_gates.cpp)
  bool LfoOn(ParamChange& c, int32_t u);
  bool LfoWave(ParamChange& c, int32_t u);
  bool LfoPolarity(ParamChange& c, int32_t u);
  bool LfoSync(ParamChange& c, int32_t u);
  bool LfoSwap(ParamChange& c, int32_t u);
  bool LfoReverse(ParamChange& c, int32_t u);
  bool LfoMode(ParamChange& c, int32_t u);
  bool LfoTrigger(ParamChange& c, int32_t u);
  bool LfoRate(ParamChange& c, int32_t u);
  bool LfoRateModDepth(ParamChange& c, int32_t u);
  bool LfoRateModSource(ParamChange& c, int32_t u);
  bool LfoDepth(ParamChange& c, int32_t u);
  bool LfoPhase(ParamChange& c, int32_t u);
  bool LfoGlide(ParamChange& c, int32_t u);
  bool GateLength(ParamChange& c, int32_t g);
  bool GateOn(ParamChange& c, int32_t g);
  bool GateTimebase(ParamChange& c, int32_t g);
  bool GateDirection(ParamChange& c, int32_t g);
  bool GateSync(ParamChange& c, int32_t g);
  bool GateGlide(ParamChange& c, int32_t g);
  bool GateDepth(ParamChange& c, int32_t g);
  bool GatePolarity(ParamChange& c, int32_t g);
  // --- master section (master_section.cpp)
  bool MasterFx(ParamChange& c, int32_t unit);
  bool MasterBypass(ParamChange& c, int32_t unit);
  bool MasterParam(ParamChange& c, int32_t knob);
  bool MasterLevel(ParamChange& c, int32_t unit);
  // --- envelope followers (envelopes.cpp)
  bool EnvOn(ParamChange& c, int32_t u);
  bool EnvMode(ParamChange& c, int32_t u);
  bool EnvSource(ParamChange& c, int32_t u);
  bool EnvAmount(ParamChange& c, int32_t u);
  bool EnvOutput(ParamChange& c, int32_t u);
  // --- logic combiners (logic.cpp)
  bool LogicOn(ParamChange& c, int32_t u);
  bool LogicType(ParamChange& c, int32_t u);
  bool LogicSource(ParamChange& c, int32_t u);
  bool LogicAmount(ParamChange& c, int32_t u);
  bool LogicDepthMod(ParamChange& c, int32_t u);
  bool LogicDepthModSource(ParamChange& c, int32_t u);
  // --- feedback matrix and tap swing (matrix_and_swing.cpp)
  bool MatrixOn(ParamChange& c, int32_t line);
  bool MatrixAmount(ParamChange& c, int32_t offset);
  bool TapsSwing(ParamChange& c, int32_t line);

  // --- helpers (mapping_helpers.cpp)
  Engine& engine();
  EditorPort& port();
  IParam& param(int32_t index);
  double Value(int32_t index);
  // A state restore or a preset load is applying values.
  bool Loading() const;
  bool Constructing() const;
  // Neither loading nor constructing: the change is the user's or the host's.
  bool Live() const { return !Loading() && !Constructing(); }
  bool IsReadout(const ParamChange& c) const;
  void Rehandle(int32_t index);
  // User edits (as if through the editor's controls): ApplyUserValue pushes
  // only a value that differs from the parameter's, PushUserValue always.
  void ApplyUserValue(int32_t index, double normalised);
  void PushUserValue(int32_t index, double normalised);
  // In render mode a case that would make a user edit defers itself (the
  // edit notifies the host's listeners) and ends the call.
  bool DeferredInRenderMode(const ParamChange& c);
  // Every control bound to the index shows its value.
  void PushToBoundControls(const ParamChange& c);
  // The timed value label: a knob's caption shows the readout for a while
  // when the user works on the parameter or a load applies it.
  void ShowTimedValue(const ParamChange& c, ControlRef label, std::string_view restore);
  // Item `item` of caption list `list` (a knob's own caption), empty when
  // the list has none.
  static std::string_view CaptionText(int32_t list, int32_t item);
  // A modulation source's controls: the depth knob is hidden while there is
  // no source, the remote may drive it otherwise, and its ring takes the
  // source's colour.
  void ShowModSourceControls(ControlRef depthKnob, ControlRef remote, int32_t source);
  // Step `step`'s value of a tap lane mixed into the lane's parameter and
  // set on that tap's two effects; *stepValue becomes the mixed value as the
  // effect's readout shows it.
  void ApplyTapFx(int32_t line, int32_t step, int32_t lane, double* stepValue);
  // The sample rate the engine runs at: the host's (held to the engine's
  // range) once the host has set one - the engine resets for it at its next
  // render call, after the host's initialise call has handled every
  // parameter - else the rate the engine is set up for.
  double Rate() const;
  // The smoother coefficient of a time in ms at the engine's rate.
  double SmootherCoefficient(double ms) const;

  Vellumtide& mPlug;

  // Tap lanes [lane][line].
  std::array<std::array<Lane, 4>, 2> mLanes{};
  // Delay times: synced in quarter notes, free in seconds; a time-base
  // factor of 1 selects the free times.
  std::array<std::array<double, 2>, 4> mSyncedTime{};
  std::array<std::array<double, 2>, 4> mFreeTime{};
  std::array<double, 4> mTimebaseFactor{1.0, 1.0, 1.0, 1.0};
  std::array<bool, 4> mDelayLink{};
  // The source of each line's five level knobs [knob][line], and of each
  // slot's wet/dry modulation: the engine takes source and depth together.
  std::array<std::array<int32_t, 4>, 5> mLevelSource{};
  std::array<int32_t, 12> mSlotWetSource{};
  // LFO sync modes and factors (Hz per beat per minute), the display looks.
  std::array<int32_t, 4> mLfoSyncMode{};
  std::array<double, 4> mLfoSyncFactor{};
  std::array<LfoDisplayLook, 4> mLfoLook{};
  std::array<int32_t, 4> mLfoRateSource{};
  std::array<int32_t, 4> mGatePolarity{};
  std::array<int32_t, 4> mLogicDepthModSource{};
  std::array<std::array<int32_t, 2>, 4> mLogicSource{};
  int32_t mMasterEffectId = 38;
  // Set while a slot is rebuilt: the sources pushed meanwhile do not
  // re-run their value parameters.
  bool mSlotRebuildActive = false;
};
