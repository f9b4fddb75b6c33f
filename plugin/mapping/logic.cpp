// Logic combiner parameters (1012-1051), in families of four.
#include <algorithm>
#include <array>

#include "plugin/mapping/mod_sources.h"
#include "plugin/mapping/param_mapping.h"
#include "plugin/params/param_index.h"
#include "plugin/vellumtide.h"

namespace {

// The type's menu order and the engine's operation codes differ.
constexpr std::array<int32_t, 9> kLogicOpCodes{0, 1, 4, 5, 2, 3, 6, 7, 8};
// The combiners' quarter of the editor's control groups.
constexpr int32_t kLogicGroup = 15;

}  // namespace

bool ParamMapping::LogicOn(ParamChange& c, int32_t u) {
  const bool on = c.rounded != 0;
  c.readoutSlot = u;
  // A combiner switched off keeps its last output block.
  engine().SetLogicOn(u, on);
  PushToBoundControls(c);
  port().SetHidden({EditorRole::kLogicMeter, u}, !on);
  port().SetGroupGreyed(kLogicGroup, u, 4, true, !on);
  // The meter is hidden twice from the same condition, by the plain flag above and by this reason
  // bit, so a change to one needs the other.
  port().SetHideReason({EditorRole::kLogicMeter, u}, 0x2, !on);
  return true;
}

bool ParamMapping::LogicType(ParamChange& c, int32_t u) {
  c.readoutSlot = u;
  // Clamping to 0..8 keeps the table lookup in range. Menu choice 2 becomes operation 4, and
  // choice 4 becomes operation 2.
  engine().SetLogicOp(u, kLogicOpCodes[size_t(std::clamp(c.rounded, 0, 8))]);
  return true;
}

// The engine takes a source with its depth.
bool ParamMapping::LogicSource(ParamChange& c, int32_t u) {
  // Taking u off leaves the first index of the family: kLogicSource1 + 2 with u = 2 compares equal
  // and selects input 0.
  const int32_t which = c.index - u == pidx::kLogicSource1 ? 0 : 1;
  const int32_t s = ModSourceChoice(c.rounded);
  c.readoutSlot = u;
  // Kept because LogicAmount has to resend the source when only its depth moves.
  mLogicSource[size_t(u)][size_t(which)] = s;
  const LogicUnit& logic = engine().Logic(u);
  // The depth is read back from the unit, so choosing a source leaves the amount as it was.
  engine().SetLogicSource(u, which, s, which == 0 ? logic.depth1.load() : logic.depth2.load());
  return true;
}

bool ParamMapping::LogicAmount(ParamChange& c, int32_t u) {
  const double v = c.value;
  Engine& e = engine();
  // Label 4 is the output depth's, which the default case leaves as set here.
  int32_t label = 4;
  c.readoutSlot = u;
  switch (c.index - u) {
    case pidx::kLogicSource1Depth:
      e.SetLogicSource(u, 0, mLogicSource[size_t(u)][0], v / 100.0);
      c.displayName = "LOGIC SOURCE 1", label = 0;
      break;
    case pidx::kLogicSource2Depth:
      e.SetLogicSource(u, 1, mLogicSource[size_t(u)][1], v / 100.0);
      c.displayName = "LOGIC SOURCE 2", label = 1;
      break;
    case pidx::kLogicSmooth:
      // The coefficient depends on the sample rate as well as on the knob's milliseconds, so it
      // holds only for the rate in force now.
      e.Logic(u).smoothing = SmootherCoefficient(v);
      c.SetFormat("LOGIC SMOOTH", "%.0f", " ms"), label = 3;
      break;
    default:  // Depth
      e.Logic(u).outputDepth = v / 100.0;
      c.displayName = "LOGIC DEPTH";
      break;
  }
  ShowTimedValue(c, {EditorRole::kLogicLabel, u, label}, CaptionText(52, label));
  return true;
}

bool ParamMapping::LogicDepthMod(ParamChange& c, int32_t u) {
  c.readoutSlot = u;
  // Pairs the new depth with the source LogicDepthModSource stored last; a knob at 50 sends 0.5.
  engine().SetLogicDepthMod(u, mLogicDepthModSource[size_t(u)], c.value / 100.0);
  c.displayName = "LOGIC DEPTH MOD";
  return true;
}

bool ParamMapping::LogicDepthModSource(ParamChange& c, int32_t u) {
  const int32_t s = ModSourceChoice(c.rounded);
  c.readoutSlot = u;
  mLogicDepthModSource[size_t(u)] = s;
  engine().SetLogicDepthMod(u, s, engine().Logic(u).depthModDepth.load());
  ShowModSourceControls({EditorRole::kLogicDepthModKnob, u}, {EditorRole::kLogicRemote, u}, s);
  return true;
}
