#pragma once
// Small records the editor keeps about groups of its controls.
#include <cstdint>

class IBitmapControl;
class IKnobMultiControlNoText;
class IKnobMultiRemoteControl;
class IParamPopupMenu;

// A knob with modulation: the value knob, the depth knob on the same place
// (hidden until the remote knob switches to it), the remote knob over both
// that receives the mouse, the modulation source menu inside the knob and,
// for the big line knobs only, a cover picture. Lists name a cluster by its
// first four controls in this order: value, depth, source, remote.
struct KnobCluster {
  IKnobMultiControlNoText* value = nullptr;
  IKnobMultiControlNoText* depth = nullptr;
  IKnobMultiRemoteControl* remote = nullptr;
  IParamPopupMenu* source = nullptr;
  IBitmapControl* cover = nullptr;
};

// Line rows are this far apart; per-line controls add line x this to y.
inline constexpr int32_t kLineRowPitch = 98;

// The six mode-dependent clusters at the right end of a line row.
enum ModeCluster : int32_t {
  kLfoRateCluster,
  kSpreadCluster,
  kGrainSpeedCluster,
  kGrainPositionCluster,
  kGrainSizeCluster,
  kTapTimeCluster,
  kModeClusterCount
};

// The six kinds of step rows, as the step row selector counts them
// (selector = 4 x kind + row): the gates' levels (rows = gates 0..3), then
// per delay line the tap time, level, pan and the two effect parameters.
enum StepRowKind : int32_t {
  kGateLevelRow,
  kTapTimeRow,
  kTapLevelRow,
  kTapPanRow,
  kTapFx1Row,
  kTapFx2Row,
  kStepRowKindCount
};

// The row operations of the step tools; a tool button writes its code.
enum StepRowTool : int32_t {
  kToolReverse,
  kToolInvert,
  kToolCopy,
  kToolPaste,
  kToolMoveLeft,
  kToolMoveRight,
  kStepRowToolCount
};

// Indices into the control lists (pages, line-mode groups, overlays).
enum ControlListIndex : int32_t {
  kLineStatusList = 0,  // per line: input selector and status dots
  kUnusedList = 1,
  kPage2List = 2,
  kForwardModeList = 3,
  kGrainModeList = 4,
  kTappedModeList = 5,
  kBackwardModeList = 6,
  kLineAreaList = 7,  // per line: everything greyed with the line
  kPage1List = 8,
  kPage3List = 9,
  kPage4List = 10,
  kPage5List = 11,
  kPage6List = 12,
  kPage7List = 13,
  kPage8List = 14,
  kPage0List = 15,
  kUnusedList2 = 16,
  kOptionsOverlayList = 17,
  kMessageOverlayList = 18,
  kStepPageAList = 19,  // + line: pages 10..13
  kStepPageBList = 23,  // + line: pages 14..17
  kControlListCount = 27
};

// Delay mode (FORWARD, BACKWARD, GRAIN, TAPPED) to its line-mode group.
inline constexpr int32_t kModeGroupLists[4] = {kForwardModeList, kBackwardModeList, kGrainModeList,
                                               kTappedModeList};
