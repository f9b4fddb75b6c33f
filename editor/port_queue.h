#pragma once
// The editor's mailbox for port calls made off its own thread (a host
// thread restoring a state, the rendering thread in render mode): a
// fixed ring of call records that any number of threads fill without a
// lock or an allocation and the editor's thread empties at its tick. A
// full ring refuses the call; the caller then marks the editor for a full
// refresh.
#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <iterator>
#include <string_view>

#include "editor/editor_port.h"

// One port call: the operation and its arguments, texts copied in (each
// cut at a character boundary to what fits).
struct PortCall {
  static constexpr size_t kTextBytes = 192;
  static constexpr int32_t kMaxTexts = 4;

  int32_t op = 0;
  int32_t args[6] = {};
  double values[2] = {};
  char text[kTextBytes] = {};
  uint8_t textLength[kMaxTexts] = {};

  // Appends text number `field` (0..3, in order); returns what was kept.
  void AddText(int32_t field, std::string_view s);
  std::string_view Text(int32_t field) const;
};

class PortQueue {
 public:
  static constexpr size_t kCapacity = 2048;  // a power of two

  PortQueue();
  PortQueue(const PortQueue&) = delete;
  PortQueue& operator=(const PortQueue&) = delete;

  // Any thread; false when the ring is full.
  bool Push(const PortCall& call);
  // The editor's thread only; false when nothing is ready.
  bool Pop(PortCall& call);

 private:
  struct Cell {
    std::atomic<size_t> sequence{0};
    PortCall call;
  };
  std::array<Cell, kCapacity> mCells;
  alignas(64) std::atomic<size_t> mPushPosition{0};
  alignas(64) std::atomic<size_t> mPopPosition{0};
};

// The port operations a call record names, and the records of calls.
namespace portcall {

enum PortOp : int32_t {
  kShowPage = 1,
  kSetPageTabs,
  kShowMessage,
  kShowPresetName,
  kShowPresetBank,
  kSetAttenuationKnob,
  kSetDryMute,
  kSetTapStepButtons,
  kReapplyStepButtons,
  kUpdateLineModeControls,
  kTickNotifications,
  kSetListenSwitch,
  kSetLfoWaveMenu,
  kShowHeaderReadout,
  kShowTimedCaption,
  kSetLabelText,
  kSetGreyReason,
  kSetHideReason,
  kSetGreyed,
  kSetHidden,
  kSetGroupGreyReason,
  kSetGroupGreyed,
  kShowParamValue,
  kRefreshMenuText,
  kSetModColour,
  kSetModFlag,
  kApplySlotEffectStyle,
  kSetChoiceLabels,
  kSetSlotEffectIcon,
  kHideSlotPicker,
  kApplyStepQuantisation,
  kSetLaneLook,
  kSetGateBarLook,
  kSetGateLength,
  kSetLfoDisplay,
  kSetLfoRateKnobSteps,
  kSetMasterKnobLook,
  kSetMeterValue,
  kUpdateLineControlGroups,
  kUpdateModUnitControls,
  kSetTempoLabel,
  kOpenLink,
  kReleaseSavePresetButton,
  kRefreshStepDisplays,
};

inline PortCall Call(int32_t op, std::initializer_list<int32_t> args = {}, std::initializer_list<double> values = {}) {
  PortCall c;
  c.op = op;
  size_t i = 0;
  for (int32_t a : args)
    if (i < std::size(c.args)) c.args[i++] = a;
  i = 0;
  for (double v : values)
    if (i < std::size(c.values)) c.values[i++] = v;
  return c;
}

inline PortCall RefCall(int32_t op, ControlRef r, int32_t x = 0, int32_t y = 0) {
  return Call(op, {int32_t(r.role), r.a, r.b, r.c, x, y});
}

inline ControlRef RefOf(const PortCall& c) { return {EditorRole(c.args[0]), c.args[1], c.args[2], c.args[3]}; }

}  // namespace portcall
