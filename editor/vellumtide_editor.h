#pragma once
// The plug-in's editor: every control of the 1240 x 620 surface, the lists
// that make up its pages, overlays and line-mode groups, and the editor
// state the controls write (value pairs, the touched parameter, step tools).
// The plug-in owns one per instance and tells it what to show through the
// EditorPort it implements; the editor reads and sets the model only
// through EditorModel.
//
// The parameter handler of the model knows some of these objects by other
// names: its "control groups" are these control lists, its group g being
// list g - 1 (mControlGroups[1] = mControlLists[0], ..., [27] = [26]) and
// group 0 page 9's list; its readout texts (line, slot, name, value) are
// mReadoutLabels[0..3]; mAttenuationKnob is mLevelKnob; mDryMuteButton is
// mSendSwitch and mDryLevelKnob is mDryKnob; mThemeNameText is mThemeLabel;
// mPresetNameText and mPresetBankText are mPresetNameLabel and
// mPresetFolderLabel; mBlinkPanel is mTapIndicator; mEnvListenButtons are
// the followers' monitor switches; mLfoStepButtons are the LFO rows' wave
// arrows and mLfoWaveMenus their wave menus; mLfoMeters, mGateMeters are
// mLfoDisplays and mGateDisplays; mTapTimebaseMenus are mTapTimeBaseMenus;
// mDelayKnobLabels are mModeCaptions; mLfoKnobLabels and mGateKnobLabels
// the LFO rows' and gates' captions; mLfoRateKnobs the kLfoRateCluster
// clusters; mGateSyncSwitches the gates' sync switches; mGateStepBars the
// gate rows of mStepKnobs; mTapStepEditors[l][3 + k] and mGateStepEditors
// the lane and gate rows of mStepOverlays; mLfoControlGroups and
// mGateControlGroups a unit's slice of the page 5 and page 6 lists. The
// step-bar overlay fields the handler calls quantSteps, shownSteps,
// stepPixels, pixelsToSteps and rowPixels are the overlays' mLevels,
// mGridLines, mGridSpacing, mInvRowHeight and mRowHeight.
#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <random>
#include <thread>
#include <unordered_map>
#include <functional>
#include <optional>
#include <string>
#include <span>
#include <string_view>
#include <vector>

#include "editor/editor_model.h"
#include "editor/editor_port.h"
#include "editor/editor_records.h"
#include "shared/bitmap_descriptor.h"
#include "shared/readout_format.h"
#include "shared/tap_target_window.h"
#include "shared/theme_colour_set.h"

class IEffectBase;
class IGraphicsMac;
class IGuiControl;
class ISwitchControl;
class IBitmapControl;
class IBlendBitmapControl;
class IBlendRoundSwitchControl;
class IKnobMultiControlNoText;
class IParamPopupMenu;
class ITextPopupMenu;
class IEmptyPopupMenu;
class IMyTextControl;
class ITextControl;
class ISimpleMenu;
class IPresetMenu;
class IMyPanelControl;
class IMySwitchControl;
class IMyRadioControl;
class IGridOverlayControl;
class StepLengthControl;
class NumberLabel;
class TapSelector;
class HLines;
class WaveDraw;
class RectMeter;
class IColorPanel;
template <class TKnob>
class IInvColOverlayControl;
template <class T>
class IVoidSwitchControl;
template <class T>
class IVoidContactControl;
template <class T>
class IVoidFramesControl;
template <class T>
class IVoidInvContactControl;
template <class T>
class DrawDummy;

struct LayoutContext;
struct PortCall;
class PortQueue;

class VellumtideEditor final : public EditorPort {
 public:
  using Switch = IVoidSwitchControl<VellumtideEditor>;
  using Contact = IVoidContactControl<VellumtideEditor>;
  using Frames = IVoidFramesControl<VellumtideEditor>;
  using InvContact = IVoidInvContactControl<VellumtideEditor>;
  using StepOverlay = IInvColOverlayControl<IKnobMultiControlNoText>;
  using ControlList = std::vector<IGuiControl*>;
  // Loads one picture (resource id, file, frame count) for the layout.
  using ImageLoader = std::function<BitmapDescriptor(int32_t id, std::string_view file, int32_t frames)>;

  // plug: the plug-in base the controls report to (its parameters must be
  // defined before the layout runs); model: the plug-in model.
  VellumtideEditor(IEffectBase* plug, EditorModel* model);
  ~VellumtideEditor() override;
  VellumtideEditor(const VellumtideEditor&) = delete;
  VellumtideEditor& operator=(const VellumtideEditor&) = delete;

  // Builds every control into graphics, fills the lists and ends by
  // attaching graphics to the plug-in base, which then owns it. The images
  // come from load, or from the surface's bitmap cache when it is empty.
  void BuildEditorLayout(IGraphicsMac* graphics, const ImageLoader& load = {});

  // --- EditorPort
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
  // Every parameter's value on its controls: at once on the editor's
  // thread, else everything is shown again at the editor's next tick (a
  // restore or a preset load on a host thread asks for it).
  void RefreshParamValues();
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
  std::optional<PopupMenuChoice> RunPopupMenu(IPopupMenu& root) override;
  std::string AskForFile(std::string_view name, FileDialogMode mode, std::string_view folder,
                         std::string_view extension) override;
  bool OpenLink(std::string_view text) override;
  void ReleaseSavePresetButton() override;
  void RefreshStepDisplays() override;

  // --- page switching
  // The list of page 0..17 (page 9's own list for 9); null outside.
  ControlList* PageList(int32_t page);
  void SelectPageTab();
  void TogglePage9();
  void ToggleStepPage();
  void OpenStepPage();
  void ShowOverlay();
  void HideOverlay();
  void UpdateModUnitControls(int32_t unit);

  // --- per tick
  void EditorTick();
  void ToggleSendMode();
  // Shows the value in the label for the notification time: the format's
  // number form (the model's one readout formatter) and the unit.
  void ShowFormattedValue(IMyTextControl* label, const ReadoutFormat& format, double value);
  // Whether the calling thread is the editor's (the one that built it).
  bool OnEditorThread() const { return std::this_thread::get_id() == mEditorThread; }

  // --- step and tap editors
  void ToggleTapStep();
  void ToggleStepFx();
  void ToggleStepMod();
  void FillStepRow(int32_t kind);
  void EditStepTable();
  void ApplyTapPattern();
  void ApplyStepPattern();

  // --- slot effects
  void SetChoiceLabels();
  void ApplySlotEffectStyle(int32_t slot);
  void OpenEffectGrid();

  // --- themes, messages, tap tempo, links
  void ApplyColourTheme(int32_t theme);
  void ChooseColourTheme();
  void ReapplyColourTheme();
  void ChooseTapTarget();
  void TapTempo();
  void OpenMakerPage();

  // --- button actions that belong to the model
  void StepChoiceParam();
  void ToggleExclusivePair();
  void ResetAndFadeIn();
  void OpenPresetsFolder();
  void SavePresetFromDialog();
  void LoadPreviousPreset();
  void LoadNextPreset();
  void ChoosePresetFromMenu();
  void ResetPresetMenuList();

  IGraphicsMac* Graphics() const { return mGraphics; }
  // The clock the tap tempo and the tap hint read (the platform's run-loop
  // clock unless a test gives another; nanoseconds).
  void SetClock(SteadyClock clock);
  // Where the pattern generators' random seeds come from (the processor's
  // cycle counter unless a test gives another).
  void SetSeedSource(std::function<uint64_t()> seeds) { mSeedSource = std::move(seeds); }
  const ThemeColourSet& ThemeColours() const { return mThemeColours; }

  // ------------------------------------------------------------ members
  // Everything below is set by the layout and read by the editor logic and
  // the tests; the controls belong to the surface.

  IEffectBase* mPlug;
  EditorModel* mModel;
  IGraphicsMac* mGraphics = nullptr;
  // The colours this editor's controls follow.
  ThemeColourSet mThemeColours;

  // Pictures the editor logic swaps into controls later.
  BitmapDescriptor mKnobSoftBitmap, mKnobSoftSpBitmap;
  BitmapDescriptor mKnobHardMainBitmap, mKnobHardMainSpBitmap;
  BitmapDescriptor mFxSelectBitmap, mFxSelect2Bitmap;
  BitmapDescriptor mGateFaderBitmap, mGateFaderSpBitmap;
  BitmapDescriptor mGateFaderBigBitmap, mGateFaderBigSpBitmap;
  BitmapDescriptor mPageSelectOffBitmap, mModSelectOffBitmap;

  // --- delay-line strips (per line)
  HLines* mDividerLines = nullptr;
  std::array<ISwitchControl*, 4> mLineOnSwitches{};
  std::array<ITextPopupMenu*, 4> mInputSelectors{};
  std::array<IBitmapControl*, 4> mLineActivity{};
  // Columns: input gain, panning, feedback, level, master-effect send.
  std::array<std::array<KnobCluster, 5>, 4> mStripKnobs{};
  std::array<std::array<IMyTextControl*, 5>, 4> mStripValueLabels{};
  // By slot k = 4 x position + line (position 0 PRE, 1 FEEDBACK, 2 POST).
  std::array<IBlendRoundSwitchControl*, 12> mSlotOnSwitches{};
  std::array<IBlendRoundSwitchControl*, 4> mDelayOnSwitches{};

  // --- slot-effect parameters, by slot and parameter column
  std::array<std::array<KnobCluster, 5>, 12> mSlotKnobs{};
  std::array<std::array<IMyTextControl*, 5>, 12> mSlotCaptions{};

  // --- logic combiners and feedback matrix, by row (line)
  struct LogicRow {
    IBlendRoundSwitchControl* onSwitch = nullptr;
    KnobCluster source1;  // no depth knob
    KnobCluster source2;  // no depth knob
    ITextPopupMenu* operation = nullptr;
    IKnobMultiControlNoText* smoothing = nullptr;
    KnobCluster output;  // its depth knob starts visible
    // "SOURCE 1", "SOURCE 2", "MODE", "GLIDE", "DEPTH".
    std::array<IMyTextControl*, 5> labels{};
    IBitmapControl* picture = nullptr;
    IBlendRoundSwitchControl* light = nullptr;
  };
  std::array<LogicRow, 4> mLogicRows{};
  struct FeedbackRow {
    IBlendRoundSwitchControl* onSwitch = nullptr;
    std::array<IKnobMultiControlNoText*, 4> knobs{};  // from slot 1..4
    std::array<IMyTextControl*, 4> labels{};
    IBitmapControl* picture = nullptr;
  };
  std::array<FeedbackRow, 4> mFeedbackRows{};

  // --- mode-dependent clusters, by line and ModeCluster
  std::array<std::array<KnobCluster, kModeClusterCount>, 4> mModeClusters{};

  // --- tap step editor
  IMyPanelControl* mTapIndicator = nullptr;
  // Per line: upper (DelayFactorL) and lower (DelayFactorR) radio rows.
  std::array<std::array<IMyRadioControl*, 2>, 4> mDelayFactorRows{};
  std::array<std::array<NumberLabel*, 16>, 4> mStepMarkers{};
  std::array<std::array<TapSelector*, 16>, 4> mTapCountSelectors{};
  // Tap rows 2 x line (upper) and 2 x line + 1 (lower).
  std::array<std::array<Switch*, 16>, 8> mTapStepButtons{};
  // By StepRowKind, row, step: gate faders and the five lanes' sliders. An
  // overlay keeps the address of its row, so these never move.
  std::array<std::array<std::array<IKnobMultiControlNoText*, 16>, 4>, kStepRowKindCount> mStepKnobs{};
  std::array<std::array<Switch*, 16>, 4> mStepFxButtons{};
  std::array<std::array<std::array<Switch*, 16>, 4>, 2> mStepModButtons{};

  // --- step lanes and their tools, by StepRowKind and row
  std::array<std::array<StepOverlay*, 4>, kStepRowKindCount> mStepOverlays{};
  std::array<std::array<ISimpleMenu*, 4>, kStepRowKindCount> mStepPatternMenus{};
  std::array<std::array<Contact*, 4>, kStepRowKindCount> mStepPatternButtons{};
  // By StepRowTool; the gates have no move tools.
  std::array<std::array<std::array<Contact*, kStepRowToolCount>, 4>, kStepRowKindCount> mLaneTools{};
  // Per line: the lane captions time, level, pan, effect on, effect 1, 2.
  std::array<std::array<IBlendBitmapControl*, 6>, 4> mLaneCaptions{};
  // Per line and effect lane: "PARAM 1: " / "PARAM 2: " choosers, depth
  // knobs and their "DEPTH" labels.
  std::array<std::array<ITextPopupMenu*, 2>, 4> mTapFxChoosers{};
  std::array<std::array<IKnobMultiControlNoText*, 2>, 4> mTapFxDepthKnobs{};
  std::array<std::array<IMyTextControl*, 2>, 4> mTapFxDepthLabels{};

  // --- line delay controls, per line
  std::array<Switch*, 4> mStepPageButtons{};
  std::array<Switch*, 4> mStepVariantSwitches{};
  // Share the step-page choice's place: shown on page 2, hidden on the
  // line's step pages (the tap swell knobs).
  std::array<IGuiControl*, 4> mLineStepButtons{};
  std::array<IKnobMultiControlNoText*, 4> mTapSwellKnobs{};
  std::array<Contact*, 4> mTapPatternButtons{};
  std::array<ISimpleMenu*, 4> mTapPatternMenus{};
  // Time, level and pan step depths (the last one the pan width).
  std::array<std::array<IKnobMultiControlNoText*, 3>, 4> mStepDepthKnobs{};
  std::array<std::array<IMyTextControl*, 3>, 4> mStepDepthLabels{};
  std::array<IBitmapControl*, 4> mTimeScaleImages{};
  std::array<IKnobMultiControlNoText*, 4> mLowPassKnobs{};
  std::array<IKnobMultiControlNoText*, 4> mHighPassKnobs{};
  std::array<IKnobMultiControlNoText*, 4> mCrossFadeKnobs{};
  // Left and right delay-time sliders (unsynchronised times).
  std::array<std::array<IKnobMultiControlNoText*, 2>, 4> mDelayTimeKnobs{};
  std::array<IKnobMultiControlNoText*, 4> mSwingKnobs{};
  std::array<IParamPopupMenu*, 4> mTimeBaseMenus{};
  std::array<IParamPopupMenu*, 4> mTapTimeBaseMenus{};
  std::array<IParamPopupMenu*, 4> mDelayModeMenus{};
  std::array<ISwitchControl*, 4> mLinkSwitches{};
  std::array<IParamPopupMenu*, 4> mRouteMenus{};
  std::array<IParamPopupMenu*, 4> mReverseTriggerMenus{};
  std::array<ISwitchControl*, 4> mTapDirectOutSwitches{};
  std::array<IParamPopupMenu*, 4> mTapFeedbackMenus{};
  std::array<ISwitchControl*, 4> mTapPanModeSwitches{};
  std::array<IKnobMultiControlNoText*, 4> mGrainFadeKnobs{};
  std::array<IMySwitchControl*, 4> mFeedbackPropSwitches{};
  std::array<std::array<IMyTextControl*, 3>, 4> mModeCaptions{};

  // --- line mix rows (page 9)
  struct MixRow {
    IKnobMultiControlNoText* offset = nullptr;
    IKnobMultiControlNoText* directIn = nullptr;
    IKnobMultiControlNoText* modulation = nullptr;
    IParamPopupMenu* directOut = nullptr;
    IParamPopupMenu* masterSource = nullptr;
    ISwitchControl* panPosition = nullptr;
    IKnobMultiControlNoText* width = nullptr;
    ISwitchControl* outputMode = nullptr;
  };
  std::array<MixRow, 4> mMixRows{};

  // --- LFO rows (page 5), unit lights and status dots
  struct LfoRow {
    IBlendRoundSwitchControl* onSwitch = nullptr;
    WaveDraw* wave = nullptr;
    IEmptyPopupMenu* waveMenu = nullptr;
    Contact* previousWave = nullptr;
    Contact* nextWave = nullptr;
    IKnobMultiControlNoText* phase = nullptr;
    IParamPopupMenu* polarity = nullptr;
    IParamPopupMenu* syncUnit = nullptr;
    IParamPopupMenu* runMode = nullptr;
    IParamPopupMenu* trigger = nullptr;
    ISwitchControl* invert = nullptr;
    ISwitchControl* reverse = nullptr;
    IKnobMultiControlNoText* glide = nullptr;
    IKnobMultiControlNoText* depth = nullptr;
    // "GLIDE", "FREQ", "DEPTH".
    std::array<IMyTextControl*, 3> captions{};
    IBlendRoundSwitchControl* light = nullptr;
  };
  std::array<LfoRow, 4> mLfoRows{};
  // Level lights of the light column, fed by the per-tick refresh.
  std::array<IBlendBitmapControl*, 4> mLfoDisplays{};
  std::array<IBlendBitmapControl*, 4> mLogicDisplays{};
  std::array<IBlendBitmapControl*, 4> mGateDisplays{};
  std::array<IBlendBitmapControl*, 2> mEnvDisplays{};
  // Status dots above the pages, by group (matrix, PRE, delay, FEEDBACK,
  // POST) and line.
  std::array<std::array<IBlendRoundSwitchControl*, 4>, 5> mStatusDots{};

  // --- envelope followers (page 7)
  struct EnvelopeFollower {
    IBlendRoundSwitchControl* onSwitch = nullptr;
    IParamPopupMenu* source = nullptr;
    ISwitchControl* mode = nullptr;
    ISwitchControl* output = nullptr;
    Switch* monitor = nullptr;
    // Gain, low cut, high cut, depth, threshold, attack, hold, release.
    std::array<IKnobMultiControlNoText*, 8> knobs{};
    RectMeter* levelBar = nullptr;
    RectMeter* firstMarker = nullptr;
    RectMeter* secondMarker = nullptr;
    // "GAIN" .. "RELEASE", then "LEVEL".
    std::array<IMyTextControl*, 9> captions{};
    IBlendRoundSwitchControl* light = nullptr;
  };
  std::array<EnvelopeFollower, 2> mEnvFollowers{};

  // --- step gates (page 6); faders, overlays, pattern menus and tools are
  // the gate rows of the step arrays above
  struct StepGate {
    std::array<StepLengthControl*, 16> cells{};
    IBlendRoundSwitchControl* onSwitch = nullptr;
    IBlendRoundSwitchControl* light = nullptr;
    IParamPopupMenu* timebase = nullptr;
    IParamPopupMenu* direction = nullptr;
    IParamPopupMenu* polarity = nullptr;
    ISwitchControl* sync = nullptr;
    IKnobMultiControlNoText* depth = nullptr;
    IKnobMultiControlNoText* smoothing = nullptr;
    // "DEPTH", "SMOOTH".
    std::array<IMyTextControl*, 2> captions{};
  };
  std::array<StepGate, 4> mGates{};

  // --- effect choice, by slot
  std::array<Contact*, 12> mFxChoiceButtons{};
  std::array<IGridOverlayControl*, 12> mFxGrids{};

  // --- master column
  ITextPopupMenu* mMasterTypeMenu = nullptr;
  ISwitchControl* mMasterBypass = nullptr;
  struct MasterKnob {
    IKnobMultiControlNoText* knob = nullptr;
    IBitmapControl* cover = nullptr;
  };
  std::array<MasterKnob, 4> mMasterKnobs{};
  std::array<IMyTextControl*, 4> mMasterValueLabels{};

  // --- bottom bar
  Contact* mMakerButton = nullptr;
  Contact* mResetButton = nullptr;
  IKnobMultiControlNoText* mModRateKnob = nullptr;
  IKnobMultiControlNoText* mModDepthKnob = nullptr;
  IKnobMultiControlNoText* mMasterFeedbackKnob = nullptr;
  IKnobMultiControlNoText* mTimeScaleKnob = nullptr;
  IKnobMultiControlNoText* mMasterLevelKnob = nullptr;
  IKnobMultiControlNoText* mDryKnob = nullptr;
  IKnobMultiControlNoText* mLimiterModeFader = nullptr;
  IKnobMultiControlNoText* mLimiterBoostKnob = nullptr;
  Switch* mSendSwitch = nullptr;
  // The editor's level fader: bound to no parameter.
  IKnobMultiControlNoText* mLevelKnob = nullptr;
  IKnobMultiControlNoText* mWetKnob = nullptr;
  IKnobMultiControlNoText* mWidthKnob = nullptr;
  IKnobMultiControlNoText* mGainKnob = nullptr;
  std::array<IMyTextControl*, 13> mBottomCaptions{};
  // The level fader's caption, which shows its readout for a while.
  IMyTextControl* mLevelLabel = nullptr;
  IBitmapControl* mInputMeter1 = nullptr;
  IBitmapControl* mInputMeter2 = nullptr;
  IBitmapControl* mOutputMeter = nullptr;
  std::array<IBitmapControl*, 4> mLineMeters{};

  // --- page tabs
  Frames* mPageTabs = nullptr;
  Frames* mModPageTabs = nullptr;
  Switch* mPage9Switch = nullptr;

  // --- header bar
  ITextControl* mTempoLabel = nullptr;
  InvContact* mTapArea = nullptr;
  ISimpleMenu* mTapTargetMenu = nullptr;
  std::array<ITextControl*, 4> mReadoutLabels{};
  IPresetMenu* mPresetMenu = nullptr;
  ITextControl* mPresetNameLabel = nullptr;
  ITextControl* mPresetFolderLabel = nullptr;
  InvContact* mPresetFolderButton = nullptr;
  Contact* mSavePresetButton = nullptr;
  Contact* mPreviousPresetButton = nullptr;
  Contact* mNextPresetButton = nullptr;
  InvContact* mPresetButton = nullptr;
  Contact* mOptionsButton = nullptr;

  // --- options and message overlays
  IMyPanelControl* mOverlayBackdrop = nullptr;
  IMyPanelControl* mMessageBox = nullptr;
  Contact* mCloseButton = nullptr;
  IMyPanelControl* mColourSetBox = nullptr;
  ITextControl* mColourSetCaption = nullptr;
  IMyTextControl* mThemeLabel = nullptr;
  ISimpleMenu* mThemeMenu = nullptr;
  InvContact* mThemeMenuButton = nullptr;
  Contact* mPreviousThemeButton = nullptr;
  Contact* mNextThemeButton = nullptr;
  IColorPanel* mColourPreview = nullptr;
  IMyPanelControl* mAboutBox = nullptr;
  IBitmapControl* mLogo = nullptr;
  IBitmapControl* mLogoHighlight = nullptr;
  ITextControl* mAboutText = nullptr;
  IBitmapControl* mAlertIcon = nullptr;
  IMyTextControl* mMessageLabel = nullptr;

  // --- closing steps
  DrawDummy<VellumtideEditor>* mTickControl = nullptr;
  std::array<ControlList, kControlListCount> mControlLists;
  ControlList mPage9List;
  // Per line: top and bottom of each control of its TAPPED group slice, as
  // created (the step pages move them and put them back).
  std::array<std::vector<int32_t>, 4> mTappedHomeTops;
  std::array<std::vector<int32_t>, 4> mTappedHomeBottoms;

  // ------------------------------------------------------------ state
  // Written by the value pairs of the buttons just before their actions.

  int32_t mStepKind = 0;
  int32_t mStepLine = 0;
  int32_t mStepIndex = 0;
  int32_t mStepAction = 0;
  int32_t mStepTarget = 0;
  int32_t mPatternRowPair = 0;
  int32_t mChoiceStepUnit = 0;
  int32_t mChoiceStepUp = 0;
  int32_t mEnvMonitorChoice = 0;
  int32_t mFxGridSlot = 0;
  int32_t mModTabsActive = 0;
  int32_t mOverlayIndex = kOptionsOverlayList;
  // The theme the theme arrows step to (the model keeps the theme in use).
  int32_t mThemeChoice = 0;
  // The theme this editor's colours follow, set before the layout copies
  // any of them; the tick moves it to the process-wide theme.
  int32_t mAppliedTheme = 0;

  // The step-tool clipboard shared by every row.
  std::array<double, 16> mStepClipboard{};
  // Last step index (0..15) of each line's step sequence.
  std::array<int32_t, 4> mStepLengths{};
  std::array<int32_t, 12> mSlotEffectType{};
  std::array<bool, 12> mSlotActive{};

  // Page switching.
  int32_t mPageBeforeToggle = 2;
  bool mOverlayShown = false;
  bool mSwitchingTab = false;

  // --- notifications: a label that shows a value for a while, then its
  // restore text (or its own caption) again.
  struct Notification {
    IMyTextControl* label = nullptr;
    int32_t countdown = 0;
    bool hasRestore = false;
    std::string restore;
    bool queued = false;
  };
  std::vector<Notification*> mNotifications;
  Notification mLevelNotification;
  // Caption notifications of the parameter handler, one per label, found by
  // the label: a restore rewrites every slot caption once per slot.
  std::unordered_map<const IMyTextControl*, Notification> mCaptionNotifications;
  // What one tick takes off every countdown.
  static constexpr int32_t kNotifyStep = 32;
  // The level fader's value the tick last turned into the attenuation.
  double mLevelValueSeen = 1.0;

  // --- meters: the smoother states of the seven level meters and the four
  // activity lights.
  std::array<double, 3> mMainMeterStates{};  // input 1, input 2, output
  std::array<double, 4> mLineMeterStates{};
  std::array<double, 4> mActivityStates{};
  // The LFOs' outputs on a 0..1 scale, which a sample-and-hold display
  // draws as a level.
  std::array<std::atomic<double>, 4> mLfoHeldLevels{};

  // --- tap tempo
  IKnobMultiControlNoText* mTapTempoTarget = nullptr;
  int64_t mLastTapTimeNs = 0;
  int32_t mTapBpm = 120;
  // A target was chosen and its window has not closed.
  bool mTapTargetActive = false;
  char mTempoText[16] = {};

 private:
  // The layout, one group per function, called in creation order.
  void BuildBackground(LayoutContext& l);
  void LoadImages(LayoutContext& l);
  void BuildLineStrips(LayoutContext& l);
  void BuildSlotArea(LayoutContext& l);
  void BuildLogicRows(LayoutContext& l);
  void BuildFeedbackRows(LayoutContext& l);
  void BuildModeClusters(LayoutContext& l);
  void BuildTapIndicator(LayoutContext& l);
  void BuildDelayOnSwitch(LayoutContext& l, int32_t line);
  void BuildTapStepColumns(LayoutContext& l, int32_t line);
  void BuildStepLanes(LayoutContext& l, int32_t line);
  void BuildLineDelayControls(LayoutContext& l, int32_t line);
  void BuildMixRow(LayoutContext& l, int32_t line);
  void BuildUnitRow(LayoutContext& l, int32_t unit);
  void BuildEnvelopeFollowers(LayoutContext& l);
  void BuildStepGates(LayoutContext& l);
  void BuildEffectGrid(LayoutContext& l);
  void BuildMasterColumn(LayoutContext& l);
  void BuildBottomBar(LayoutContext& l);
  void BuildPageTabs(LayoutContext& l);
  void BuildHeaderBar(LayoutContext& l);
  void BuildOverlayBackdrop(LayoutContext& l);
  void BuildOverlays(LayoutContext& l);
  void FillControlLists(LayoutContext& l);
  void FillLineLists(int32_t line);
  void FillUnitLists();
  void TintPageTabs();

  // --- the port's thread rule: true when the call was queued for the
  // editor's thread instead of acting now.
  bool Queued(const PortCall& call);
  void Replay(const PortCall& call);
  void DrainPortQueue();
  // After the queue overflowed: every control from the model's state and
  // the parameters' values.
  void RefreshFromModel();

  // --- controls the model names by role, and its control groups
  // Room for the largest role, an effect lane's 42 controls.
  using RefControls = std::array<IGuiControl*, 48>;
  // Fills out with the controls of ref, returns how many (none for a ref
  // outside the editor).
  size_t Resolve(ControlRef ref, RefControls& out);
  IMyTextControl* ResolveLabel(ControlRef ref);
  ControlList* GroupList(int32_t group);

  // --- helpers of the logic
  void ShowPageControls(int32_t page);
  void SetTabsForPage(int32_t page);
  void MoveTappedSliceUp(int32_t line);
  Notification& CaptionNotification(IMyTextControl* label);
  void Queue(Notification& n);
  void SetRestingText(IMyTextControl* label, std::string_view text);
  double ParamValue(int32_t paramIdx) const;
  void RefreshMeters();
  void RefreshLevelKnob();
  // How long a value stays up, in the samples the notifications count
  // (the sample rate x 2 / 25: 4.4 seconds at 32 per tick).
  int32_t NotificationLength() const;
  void TickTapHint();
  // The pattern generator restarts from the seed source; a draw is its
  // next value in [0, 1).
  void Reseed();
  double Draw();
  void SetStepKnob(IKnobMultiControlNoText* knob, double value);
  void GreyStepFx(int32_t line, int32_t step, bool on);
  int32_t StepCount(int32_t row) const;
  IKnobMultiControlNoText* StepKnob(int32_t row, int32_t k) const;
  void ApplyThemeLabel(int32_t theme);
  // Follows a theme another editor of the process applied.
  void ApplySharedTheme();

  std::thread::id mEditorThread;
  std::unique_ptr<PortQueue> mPortQueue;
  std::atomic<bool> mPortQueueOverflowed{false};
  SteadyClock mClock;
  // The tap target's hint window; rebuilt when the clock changes.
  std::optional<TapTargetWindow> mTapWindow;
  std::function<uint64_t()> mSeedSource;
  // The pattern generators' own generator, reseeded before each draw (or
  // row) from the seed source; never the engine's.
  std::minstd_rand mRandom;
};
