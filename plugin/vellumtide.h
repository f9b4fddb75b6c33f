#pragma once
// The plug-in instance: the framework's Audio Unit adapter with the 1095
// parameters, the audio engine, the editor state the model keeps itself
// (so everything works without an editor), the state block, and the
// parameter handler's frame. The editor is told through an EditorPort and
// reads and sets the model through EditorModel.
//
// Threads and locks: the host's threads call in through the adapter; every
// parameter change goes through the instance's one ordered queue, and the
// parameter handler always runs under the instance mutex (the rendering
// thread in real time runs it in render mode, where changes that re-define
// parameters or build engine objects are deferred, with the changes queued
// behind them, to the plug-in's worker thread or the next call on a thread
// that may wait). The state block, the presets and the editor's tick run the
// queue first on any thread. Lock order: the process-wide preset lock, the
// instance mutex, the engine's edit lock, the engine's structure lock.
#include <array>
#include <memory>
#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "editor/editor_model.h"
#include "editor/editor_port.h"
#include "editor/vellumtide_editor.h"
#include "engine/engine.h"
#include "framework/ieffect_au.h"
#include "plugin/lfo_waves.h"
#include "plugin/mapping/param_change.h"
#include "plugin/mapping/param_mapping.h"
#include "plugin/params/param_index.h"
#include "plugin/presets/preset_file.h"
#include "plugin/presets/preset_menu.h"
#include "plugin/presets/scripted_answers.h"
#include "shared/preset_paths.h"

constexpr int32_t kNumParams = pidx::kCount;
constexpr const char* kVellumtideBundleID = "com.brackenfold.audiounit.Vellumtide";

inline constexpr int32_t kColourThemeCount = 11;
inline constexpr int32_t kEditorPageCount = 18;

class Vellumtide : public IEffectAU, public EditorModel {
 public:
  // port: where the model's changes go, or null for the instance's own
  // editor. engineMemory: where the engine takes its memory from, or null
  // for the vector library's allocator. A given port or allocator must
  // outlive the instance.
  explicit Vellumtide(const IPlugInstanceInfo& info, EditorPort* port = nullptr,
                      EngineAllocator* engineMemory = nullptr);
  ~Vellumtide() override;

  // --- framework operations
  void HandleParameterChange(int32_t paramIdx) override;
  void ProcessBlock(double** inputs, double** outputs, int32_t frames) override;
  // Initialise (and a bypass ended): the engine sets aside the memory for
  // the rate the host will render at and makes the running lines' memory
  // resident, off the rendering thread.
  void HandleActivation(bool active) override;
  // The worker: the engine's memory tasks (Engine::RunMemoryTasks).
  void RunWorkerTasks() override;
  bool WriteState(StateChunk* chunk) override;
  int32_t ReadState(const StateChunk* chunk, int32_t startPos) override;
  bool MatchesState(const double*, int32_t) override { return true; }
  double ClampForStore(int32_t paramIdx, double value) override;
  void ChangeParamFromEditor(int32_t paramIdx, double normalised) override;
  // Through the editor's thread rule: a host thread's value reaches the
  // controls at the editor's next tick.
  void ShowParamOnEditor(int32_t paramIdx, double value) override;
  bool ShowsParamsOnAnyThread() const override { return true; }
  void RefreshParamControls() override;
  OSStatus GetPluginProperty(AudioUnitPropertyID id, AudioUnitScope scope, AudioUnitElement element, UInt32* size,
                             Boolean* writable, void* data, UInt64 capacity) override;
  // vtprop::kEngineSetting: one "name=value" per call; vtprop::kEditorPage:
  // the page, 0..17, anything else refused.
  OSStatus SetPluginProperty(AudioUnitPropertyID id, AudioUnitScope scope, AudioUnitElement element,
                             const void* data, UInt64 size) override;

  // --- EditorModel
  int32_t ColourTheme() const override { return mColourTheme.load(); }
  void SetColourTheme(int32_t theme) override;
  int32_t CurrentPage() const override { return mCurrentPage.load(); }
  int32_t Page2Target() const override { return mPage2Target.load(); }
  void ShowPage(int32_t page) override;
  double Attenuation() const override { return mAttenuation.load(); }
  void SetAttenuation(double knobValue) override;
  bool DryMuted() const override { return mDryMuted.load() != 0; }
  void SetDryMuted(bool muted) override;
  int32_t TapMask(int32_t row) const override;
  void SetTapMask(int32_t row, int32_t mask) override;
  bool TapStepFlag(int32_t row, int32_t step) const override;
  int32_t StepFxMask(int32_t line) const override;
  void SetStepFxMask(int32_t line, int32_t mask) override;
  int32_t StepModMask(int32_t lane, int32_t line) const override;
  void SetStepModMask(int32_t lane, int32_t line, int32_t mask) override;
  int32_t TapQuantSteps(int32_t line, int32_t row) const override;
  int32_t GateQuantSteps(int32_t gate) const override;
  bool SlotPicked(int32_t slot) const override;
  void SetSlotPicked(int32_t slot, bool picked) override;
  std::atomic<int32_t>* LastPressedParamTarget() override { return &mLastPressedParam; }
  int32_t ReadoutParam() const override { return mLastPressedParam.load(); }
  void SetReadoutParam(int32_t paramIdx) override;
  void ApplyUserValue(int32_t paramIdx, double normalised) override;
  void ToggleExclusivePair(int32_t follower) override;
  void StepChoiceParam(int32_t lfo, bool up) override;
  void LoadNextPreset() override { StepPreset(true); }
  void LoadPreviousPreset() override { StepPreset(false); }
  void ChoosePresetFromMenu() override;
  void SavePresetFromDialog() override;
  void OpenPresetsFolder() override;
  int32_t TakePendingMessage() override;
  // The editor's tick, first: runs the parameter queue (on whatever thread
  // the editor ticks), takes a message another thread recorded and shows it.
  void EditorTick() override;
  void ReadMeters(EditorMeterReadings& out) override;
  bool EnvelopeHasInput(int32_t follower) const override;
  void SetPage2Target(int32_t page) override;
  const double* LfoWaveSamples(int32_t wave, int32_t* samples) const override;
  void ResetAndFadeIn() override { mEngine.ResetAndFadeIn(); }
  std::string FormatCaption(std::string_view format, double value, std::string_view unit) const override;
  // The instance's editor (it exists headless too).
  VellumtideEditor& Editor() { return *mEditor; }
  // The message the editor shows last (0: none).
  int32_t ShownMessage() const;

  // --- presets
  // Rescans the preset folders into the shared lists and this instance's
  // menu (host's main thread; message 4 when a folder cannot be opened).
  void ScanPresetFolders();
  // Answers given in advance to the preset actions' prompts.
  ScriptedAnswers& PresetAnswers() { return mPresetAnswers; }
  // The menu model (read it on the thread that runs the preset actions).
  const PresetMenuModel& PresetMenu() const { return mPresetMenu; }
  // The texts the preset-name and bank labels show.
  std::string PresetNameShown() const;
  std::string PresetBankShown() const;
  int32_t PresetFileVersion() const { return mPresetFileVersion; }
  // Every message shown since construction, oldest first (the last 64), and
  // how many were shown in all.
  std::vector<int32_t> ShownMessages() const;
  uint64_t ShownMessageCount() const;
  // The messages shown after the count was count (the last 64 at most).
  std::vector<int32_t> MessagesShownSince(uint64_t count) const;
  // Tests: runs between a save's folder tests and its write.
  void SetBeforePresetWriteForTest(std::function<void()> run) { mBeforePresetWriteForTest = std::move(run); }

  // --- what the model holds, for the handler, the presets and tests
  Engine& GetEngine() { return mEngine; }
  const LfoWaveList& LfoWaves() const { return mLfoWaves; }
  const std::vector<std::string>& ParamKeys() const { return mParamKeys; }
  const PresetPaths& Paths() const { return mPresetPaths; }
  bool Constructing() const override { return mEngine.initialising.load() != 0; }
  bool StateLoading() const override { return mEngine.stateLoading.load() != 0; }
  bool PresetLoading() const override { return mEngine.presetLoading.load() != 0; }
  int32_t LoadStateVersion() const { return mLoadStateVersion.load(); }
  bool LegacyTappedLine(int32_t line) const { return mLegacyTappedLines[size_t(line & 3)]; }
  double AttenuationGain() const { return mAttenuationGain.load(); }
  double DryGain() const { return mDryGain.load(); }
  bool EnvListen(int32_t follower) const { return mEnvListen[size_t(follower & 1)].load() != 0; }
  const ParamMapping& Mapping() const { return mMapping; }
  const std::string& PresetName() const { return mPresetName; }
  const std::string& PresetBank() const { return mPresetBank; }
  // The preset menu's mark as the state block writes it: the key of the
  // current menu and the chosen item there (-1 without a key).
  std::string PresetMenuKey() const;
  int32_t PresetMenuItem() const;

 private:
  // What the engine asks of the host, answered through the framework.
  class EngineLink final : public EngineHost {
   public:
    explicit EngineLink(Vellumtide& plug) : mPlug(plug) {}
    double HostSampleRate() override { return mPlug.GetSampleRate(); }
    double HostTempo() override { return mPlug.IEffectAU::HostTempo(); }
    void ReadHostTransport(EngineTransport* transport) override;
    void ApplyLatency(int32_t samples) override { mPlug.ApplyLatency(samples); }
    bool InputConnected(int32_t channel) override;
    int32_t EditorFramesPerSecond() override;
    void PostMessage(int32_t code) override { mPlug.mEngine.Context().PostMessage(code); }
    // On the rendering thread the worker does it; another thread at once.
    void MemoryTasksWanted() override;
    void MemoryTasksAgain() override { mPlug.RequestWorkerTasks(); }

   private:
    Vellumtide& mPlug;
    HostTimeInfo mTime;  // the render thread's copy, kept between calls
  };

  // --- the parameter handler's frame; its cases are ParamMapping's
  friend class ParamMapping;
  void MigrateFromOldState(ParamChange& c);
  // A user edit of a parameter (always pushed, or only when it differs from
  // the parameter's position), inside a call that holds the mutex.
  void EditParam(int32_t paramIdx, double normalised, bool always);

  // --- state block
  void ApplyColourTheme(int32_t theme);
  void ApplyTapMaskRow(int32_t row, int32_t mask);
  // Before the values of an accepted block are read: every parameter at its
  // default, an LFO rate at the default of the sync mode the block selects.
  void ResetValuesForBlock(const StateChunk& chunk, int64_t valuesPos, int32_t valueCount);
  void ApplyMenuMark(const std::string& key, int32_t checkedItem);

  // --- presets (plugin/presets/)
  void ShowMessageCode(int32_t code);
  // The walk and the rebuild of the lists and this instance's menu (preset
  // lock held). False when a folder could not be opened.
  bool ScanPresetFoldersLocked();
  // Rescans when another action changed the folders (preset lock held).
  void CheckPresetGeneration();
  void StepPreset(bool forward);
  // An older file to be rewritten in today's format after its load.
  struct PresetRewrite {
    std::string path;
    PresetFileContents contents;
    vtfile::FileIdentity read;
  };
  // Reads and applies the preset with this file key; on failure the shared
  // generation rises (preset lock held). Gives the rewrite an older file
  // wants, which the caller makes once it has released the preset lock.
  std::optional<PresetRewrite> LoadPresetKey(const std::string& key);
  // Rewrites a loaded older file (no lock of ours held: the file's folder
  // may be locked a moment by another writer).
  void RewriteLoadedPreset(const std::optional<PresetRewrite>& rewrite);
  // StepPreset's choice and load (preset lock held).
  std::optional<PresetRewrite> StepPresetLocked(bool forward);
  // The reader's half of a load, after the file has been read (instance
  // mutex and structure lock held): raises the preset-loading flag, then
  // step masks, page, labels.
  void TakeReadPreset(const std::string& relativePath, const PresetFileRead& read);
  // The parameters from the read file, with migration (locks held as
  // above), after TakeReadPreset; lowers the flag at its end. Returns the
  // contents to rewrite an older file with.
  std::optional<PresetFileContents> ApplyLoadedPreset(const PresetFileRead& read);
  // The current state as a preset file's contents (instance mutex held).
  PresetFileContents CurrentPresetContents() const;
  void SavePresetTo(const std::string& path);
  std::optional<bool> InFactoryFolder(const std::string& path, const std::string& target, std::string* reason) const;
  void ShowPresetBank(const std::string& relativePath);
  void ShowPresetNameLabel(const std::string& text);
  void ShowPresetBankLabel(const std::string& text);
  // The preset properties.
  OSStatus GetPresetProperty(AudioUnitPropertyID id, UInt32* size, Boolean* writable, void* data, UInt64 capacity);
  OSStatus SetPresetProperty(AudioUnitPropertyID id, const void* data, UInt64 size);
  std::string DescribeAction(std::string_view result, uint64_t messagesBefore, bool withVersion) const;

  // The editor's controls live on the surface the plug-in base owns and
  // deletes after this member.
  std::unique_ptr<VellumtideEditor> mEditor;
  EditorPort* mPort;
  EngineLink mEngineLink;
  Engine mEngine;
  LfoWaveList mLfoWaves;
  std::vector<std::string> mParamKeys;
  PresetPaths mPresetPaths;

  // Handler state.
  std::atomic<int32_t> mLoadStateVersion{0};
  std::array<bool, 4> mLegacyTappedLines{};
  int32_t mPendingTap = -1;
  std::atomic<int32_t> mLastPressedParam{-1};
  ParamMapping mMapping{*this};

  // Editor state kept by the model.
  std::atomic<int32_t> mColourTheme{0};
  std::atomic<int32_t> mCurrentPage{2};
  std::atomic<int32_t> mPage2Target{2};
  std::atomic<double> mAttenuation{1.0};
  std::atomic<double> mAttenuationGain{1.0};
  std::atomic<uint8_t> mDryMuted{0};
  std::atomic<double> mDryGain{0.0};
  std::string mPresetName;
  std::string mPresetBank;
  std::array<std::atomic<int32_t>, 8> mTapMasks{};
  std::array<std::atomic<int32_t>, 4> mStepFxMasks{};
  std::array<std::array<std::atomic<int32_t>, 4>, 2> mStepModMasks{};
  std::array<std::array<std::atomic<uint8_t>, 16>, 8> mTapStepFlags{};
  std::array<std::array<std::atomic<int32_t>, 5>, 4> mTapQuantSteps{};
  std::array<std::atomic<int32_t>, 4> mGateQuantSteps{};
  std::array<std::atomic<uint8_t>, 12> mSlotPicked{};
  std::array<std::atomic<uint8_t>, 2> mEnvListen{};

  // Messages recorded by other threads for the editor: one code per source
  // (the preset scan's here, the engine's in its context), each taken with
  // one exchange so that it is shown exactly once.
  std::atomic<int32_t> mScanMessage{0};
  // Messages shown (the last is the one the editor shows), for the answers
  // of the preset properties.
  mutable std::mutex mShownLock;
  std::vector<int32_t> mShownMessages;
  uint64_t mShownTotal = 0;

  // Presets. The menu model and the labels change under the instance mutex
  // (the state block reads them).
  PresetMenuModel mPresetMenu;
  // The shared generation this instance's lists and menu were built from.
  int32_t mPresetGeneration = 0;
  int32_t mPresetFileVersion = 0;
  // The page of the last file that named one; until then the current page.
  std::optional<int32_t> mPresetLastPage;
  std::string mPresetNameShown = "VELLUMTIDE";
  std::string mPresetBankShown = "WELCOME TO";
  ScriptedAnswers mPresetAnswers;
  // What the last preset property load and save did, as their answers.
  std::string mLoadAnswer;
  std::string mSaveAnswer;
  bool mLastLoadRewritten = false;
  // Why the last file read was not rewritten, when it was of an older version.
  std::string mLastLoadNotRewritten;
  std::string mLastSaveFailure;      // the system's reason when the last save failed
  // Told of the temporary files the preset writer makes (a host's).
  vtfile::PendingFileHook mPendingFileHook;
  std::function<void()> mBeforePresetWriteForTest;
  std::optional<PresetReadStatus> mLastLoadStatus;
  std::string mLastLoadRefusal;  // why the last file read was a wrong file, when it says
};

IEffectAU* CreateVellumtide(const IPlugInstanceInfo& info);

// Component entries of Vellumtide (the exported functions forward here).
ComponentResult VellumtideComponentEntry(ComponentParameters* params, void* storage);
ComponentResult VellumtideViewComponentEntry(ComponentParameters* params, void* storage);
