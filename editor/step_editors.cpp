// The tap and step editors: the tap buttons, the step-effect and
// step-modulation buttons, the row tools and the pattern menus. The masks
// and what the engine does with them are the model's; the editor turns
// presses and menu choices into masks and knob values.
#include <algorithm>
#include <cmath>
#include <numbers>

#include "editor/editor_menus.h"
#include "editor/port_queue.h"
#include "editor/reason_masks.h"
#include "editor/vellumtide_editor.h"
#include "framework/iparam.h"
#include "gui/controls/bound_buttons.h"
#include "gui/controls/knob_controls.h"
#include "gui/controls/text_menu_controls.h"
#include "gui/igraphics_mac.h"

using namespace portcall;

namespace {

constexpr int32_t kDelayTapsParam = 316;
constexpr int32_t kGateLengthParam = 888;
constexpr int32_t kStepRowCount = 4 * kStepRowKindCount;

// The tap pattern menu's items: masks of the upper and the lower row (bit
// i = tap i); the last item draws both at random.
struct TapPattern {
  int32_t upper, lower;
};
constexpr TapPattern kTapPatterns[11] = {
    {0xFFFF, 0xFFFF}, {0x0000, 0x0000}, {0xFFFF, 0x0000}, {0x0000, 0xFFFF}, {0x5555, 0xAAAA}, {0xCCCC, 0xCCCC},
    {0x8888, 0x4444}, {0x0888, 0x2082}, {0x31CD, 0xCE32}, {0x1A95, 0xC2A5}, {0xD092, 0xB212}};
constexpr int32_t kRandomTaps = 11;

enum StepPattern : int32_t { kAllOff, kAllOn, kRamp, kExponential, kTriangle, kSinus, kHalf, kRandomSteps };

bool Bit(int32_t mask, size_t step) { return (uint32_t(mask) >> step) & 1u; }

// The value of step k of n + 1 steps (k = 0..n) for a shape; one step
// alone takes 0.
double PatternValue(int32_t item, int32_t k, int32_t n) {
  const double x = n > 0 ? double(k) / n : 0.0;
  switch (item) {
    case kAllOff: return 0.0;
    case kAllOn: return 1.0;
    case kRamp: return x;
    case kExponential: return x * x;
    case kTriangle: return n > 0 ? 1.0 - std::fabs(2.0 * k - n) / n : 0.0;
    case kSinus: return n > 0 ? std::sin(k * std::numbers::pi / n) : 0.0;
    case kHalf: return 0.5;
    default: return 0.0;
  }
}

}  // namespace

void VellumtideEditor::Reseed() {
  const uint64_t seed = mSeedSource ? mSeedSource() : 1;
  // The generator takes seeds 1..2^31 - 2.
  mRandom.seed(uint32_t(seed % 2147483646u) + 1u);
}

double VellumtideEditor::Draw() { return double(mRandom() - std::minstd_rand::min()) / 2147483648.0; }

void VellumtideEditor::SetTapStepButtons(int32_t row, std::span<const uint8_t, 16> flags) {
  if (!OnEditorThread()) {
    int32_t bits = 0;
    for (size_t s = 0; s < 16; ++s) bits |= flags[s] ? (1 << s) : 0;
    Queued(Call(kSetTapStepButtons, {row, bits}));
    return;
  }
  if (row < 0 || row > 7) return;
  for (size_t s = 0; s < 16; ++s)
    if (Switch* b = mTapStepButtons[size_t(row)][s]) b->ReceivePluginValue(flags[s] ? 1.0 : 0.0);
}

void VellumtideEditor::ToggleTapStep() {
  if (!mModel || mStepLine < 0 || mStepLine > 7 || mStepIndex < 0 || mStepIndex > 15) return;
  Switch* b = mTapStepButtons[size_t(mStepLine)][size_t(mStepIndex)];
  if (!b) return;
  // The switch has stepped already.
  const bool on = int32_t(b->GetValue()) != 0;
  b->MarkChanged(true);
  mModel->SetTapMask(mStepLine, WithBit(mModel->TapMask(mStepLine), 1 << mStepIndex, on));
}

// A step's tap effect off greys what would act on it: its two effect
// parameter bars and its two step-modulation buttons.
void VellumtideEditor::GreyStepFx(int32_t line, int32_t step, bool on) {
  const size_t L = size_t(line), s = size_t(step);
  SetGreyBit(mStepKnobs[kTapFx1Row][L][s], reason::kStepFxOff, !on);
  SetGreyBit(mStepKnobs[kTapFx2Row][L][s], reason::kStepFxOff, !on);
  SetGreyBit(mStepModButtons[0][L][s], reason::kStepFxOff, !on);
  SetGreyBit(mStepModButtons[1][L][s], reason::kStepFxOff, !on);
}

void VellumtideEditor::ToggleStepFx() {
  if (!mModel || mStepLine < 0 || mStepLine > 3 || mStepIndex < 0 || mStepIndex > 15) return;
  const Switch* b = mStepFxButtons[size_t(mStepLine)][size_t(mStepIndex)];
  const bool on = b && b->GetValue() != 0.0;
  mModel->SetStepFxMask(mStepLine, WithBit(mModel->StepFxMask(mStepLine), 1 << mStepIndex, on));
  GreyStepFx(mStepLine, mStepIndex, on);
}

void VellumtideEditor::ToggleStepMod() {
  if (!mModel || mStepKind < 0 || mStepKind > 1 || mStepLine < 0 || mStepLine > 3 || mStepIndex < 0 ||
      mStepIndex > 15)
    return;
  const Switch* b = mStepModButtons[size_t(mStepKind)][size_t(mStepLine)][size_t(mStepIndex)];
  const bool on = b && b->GetValue() != 0.0;
  const int32_t mask = mModel->StepModMask(mStepKind, mStepLine);
  mModel->SetStepModMask(mStepKind, mStepLine, WithBit(mask, 1 << mStepIndex, on));
}

// A right press on a step button sets the whole row to the pressed
// button's new state.
void VellumtideEditor::FillStepRow(int32_t kind) {
  if (!mModel || mStepLine < 0 || mStepLine > 3 || mStepIndex < 0 || mStepIndex > 15) return;
  const size_t L = size_t(mStepLine);
  if (kind == 1) {
    const Switch* pressed = mStepFxButtons[L][size_t(mStepIndex)];
    const bool on = pressed && pressed->GetValue() != 0.0;
    for (size_t s = 0; s < 16; ++s) {
      if (mStepFxButtons[L][s]) mStepFxButtons[L][s]->ReceivePluginValue(on ? 1.0 : 0.0);
      GreyStepFx(mStepLine, int32_t(s), on);
    }
    mModel->SetStepFxMask(mStepLine, on ? 0xFFFF : 0);
  } else {
    if (mStepKind < 0 || mStepKind > 1) return;
    auto& row = mStepModButtons[size_t(mStepKind)][L];
    const Switch* pressed = row[size_t(mStepIndex)];
    const bool on = pressed && pressed->GetValue() != 0.0;
    for (Switch* b : row)
      if (b) b->ReceivePluginValue(on ? 1.0 : 0.0);
    mModel->SetStepModMask(mStepKind, mStepLine, on ? 0xFFFF : 0);
  }
}

void VellumtideEditor::ReapplyStepButtons(int32_t kind) {
  if (Queued(Call(kReapplyStepButtons, {kind}))) return;
  if (!mModel) return;
  for (int32_t line = 0; line < 4; ++line) {
    const size_t L = size_t(line);
    if (kind == 1) {
      const int32_t mask = mModel->StepFxMask(line);
      for (size_t s = 0; s < 16; ++s) {
        if (mStepFxButtons[L][s]) mStepFxButtons[L][s]->ReceivePluginValue(Bit(mask, s) ? 1.0 : 0.0);
        GreyStepFx(line, int32_t(s), Bit(mask, s));
      }
    } else {
      for (int32_t set = 0; set < 2; ++set) {
        const int32_t mask = mModel->StepModMask(set, line);
        for (size_t s = 0; s < 16; ++s)
          if (Switch* b = mStepModButtons[size_t(set)][L][s]) b->ReceivePluginValue(Bit(mask, s) ? 1.0 : 0.0);
      }
    }
  }
}

// Rows 0..3 are the gates' levels; row 4k + line the line's lane k.
int32_t VellumtideEditor::StepCount(int32_t row) const {
  if (row < 0 || row >= kStepRowCount) return 0;
  const double v = row < 4 ? ParamValue(kGateLengthParam + row) : ParamValue(kDelayTapsParam + row % 4) + 1.0;
  return std::clamp(int32_t(v), 0, 16);
}

IKnobMultiControlNoText* VellumtideEditor::StepKnob(int32_t row, int32_t k) const {
  if (row < 0 || row >= kStepRowCount || k < 0 || k > 15) return nullptr;
  return mStepKnobs[size_t(row / 4)][size_t(row % 4)][size_t(k)];
}

// A user edit of a step: the host and the handler follow.
void VellumtideEditor::SetStepKnob(IKnobMultiControlNoText* knob, double value) {
  if (knob) knob->ApplyUserValue(value);
}

void VellumtideEditor::EditStepTable() {
  const int32_t row = mStepTarget;
  if (row < 0 || row >= kStepRowCount) return;
  // A row of no steps has nothing to edit.
  const int32_t n = StepCount(row);
  std::array<double, 16> old{};
  for (int32_t k = 0; k < 16; ++k) old[size_t(k)] = StepKnob(row, k) ? StepKnob(row, k)->GetValue() : 0.0;
  switch (mStepAction) {
    case kToolReverse:
      for (int32_t k = 0; k < n; ++k) SetStepKnob(StepKnob(row, k), old[size_t(n - 1 - k)]);
      break;
    case kToolInvert:
      for (int32_t k = 0; k < n; ++k) SetStepKnob(StepKnob(row, k), 1.0 - old[size_t(k)]);
      break;
    case kToolCopy:
      mStepClipboard = old;
      break;
    case kToolPaste:
      for (int32_t k = 0; k < 16; ++k) SetStepKnob(StepKnob(row, k), mStepClipboard[size_t(k)]);
      break;
    case kToolMoveLeft:
      if (n < 1) break;
      for (int32_t k = 0; k < n - 1; ++k) SetStepKnob(StepKnob(row, k), old[size_t(k + 1)]);
      SetStepKnob(StepKnob(row, n - 1), old[0]);
      break;
    case kToolMoveRight:
      if (n < 1) break;
      for (int32_t k = 1; k < n; ++k) SetStepKnob(StepKnob(row, k), old[size_t(k - 1)]);
      SetStepKnob(StepKnob(row, 0), old[size_t(n - 1)]);
      break;
    default:
      break;
  }
}

void VellumtideEditor::ApplyTapPattern() {
  if (!mModel || mPatternRowPair < 0 || mPatternRowPair > 3) return;
  ISimpleMenu* menu = mTapPatternMenus[size_t(mPatternRowPair)];
  const int32_t item = RunMenu(mGraphics, menu);
  // A dismissed menu changes nothing.
  if (item < 0) return;
  CheckOnly(menu->mMenu, item);
  int32_t upper = 0, lower = 0;
  if (item < kRandomTaps) {
    upper = kTapPatterns[item].upper;
    lower = kTapPatterns[item].lower;
  } else if (item == kRandomTaps) {
    Reseed();
    upper = int32_t(Draw() * 65536.0);
    Reseed();
    lower = int32_t(Draw() * 65536.0);
  } else {
    return;
  }
  const size_t rowA = size_t(2 * mPatternRowPair), rowB = rowA + 1;
  for (size_t i = 0; i < 16; ++i) {
    if (Switch* b = mTapStepButtons[rowA][i]) b->ApplyUserValue(Bit(upper, i) ? 1.0 : 0.0);
    if (Switch* b = mTapStepButtons[rowB][i]) b->ApplyUserValue(Bit(lower, i) ? 1.0 : 0.0);
  }
  mModel->SetTapMask(int32_t(rowA), upper);
  mModel->SetTapMask(int32_t(rowB), lower);
}

void VellumtideEditor::ApplyStepPattern() {
  const int32_t row = mStepAction;
  if (row < 0 || row >= kStepRowCount) return;
  ISimpleMenu* menu = mStepPatternMenus[size_t(row / 4)][size_t(row % 4)];
  const int32_t item = RunMenu(mGraphics, menu);
  // The menu is a list of commands: it keeps no mark.
  if (menu)
    for (int32_t i = 0; i < menu->mMenu.NItems(); ++i) menu->mMenu.GetItem(i)->mFlags &= ~IPopupMenuItem::kChecked;
  if (item < 0) return;
  if (item == kRandomSteps) {
    Reseed();
    for (int32_t k = 0; k < 16; ++k) SetStepKnob(StepKnob(row, k), Draw());
  } else {
    const int32_t n = StepCount(row) - 1;
    for (int32_t k = 0; k <= n; ++k) SetStepKnob(StepKnob(row, k), PatternValue(item, k, n));
  }
  // The row's quantisation: every value snaps to its levels.
  const StepOverlay* overlay = mStepOverlays[size_t(row / 4)][size_t(row % 4)];
  const int32_t levels = overlay ? overlay->mLevels : 0;
  if (levels < 1) return;
  for (int32_t k = 0; k < 16; ++k)
    if (IKnobMultiControlNoText* knob = StepKnob(row, k))
      SetStepKnob(knob, std::floor((levels + 1) * knob->GetValue()) / levels);
}
