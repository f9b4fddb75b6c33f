// Feedback matrix and tap swing parameters (1069-1092).
#include "plugin/mapping/param_mapping.h"
#include "plugin/params/param_index.h"
#include "plugin/vellumtide.h"

namespace {

// The matrix lines' quarter of the editor's control groups.
constexpr int32_t kMatrixGroup = 16;

}  // namespace

bool ParamMapping::MatrixOn(ParamChange& c, int32_t line) {
  const bool on = c.rounded != 0;
  c.readoutSlot = line;
  // While on, the line's feedback is the matrix sum, its own included only
  // through its own amount.
  engine().SetMatrixOn(line, on);
  PushToBoundControls(c);
  port().SetGroupGreyReason(kMatrixGroup, line, 4, true, 0x8, !on);
  return true;
}

// Slot{s+1} FB {t+1} at 1073 + 4 s + t: line s's feedback into line t.
bool ParamMapping::MatrixAmount(ParamChange& c, int32_t offset) {
  static constexpr std::string_view kNames[4] = {"FB SLOT1", "FB SLOT2", "FB SLOT3", "FB SLOT4"};
  const int32_t from = offset / 4, line = offset % 4;
  c.readoutSlot = line;
  engine().SetMatrixGain(line, from, c.value / 100.0);
  c.displayName = kNames[from];
  ShowTimedValue(c, {EditorRole::kMatrixLabel, line, from}, CaptionText(53, from));
  return true;
}

bool ParamMapping::TapsSwing(ParamChange& c, int32_t line) {
  c.readoutSlot = line;
  engine().SetSwing(line, c.value / 3.0 * 0.01);
  c.SetFormat("DELAY TAP SWING", "%.0f", "%");
  ShowTimedValue(c, {EditorRole::kDelayKnobCaption, line, 1}, CaptionText(48, 1));
  return true;
}
