// The four delay-line strips on the left: on switch, input selector,
// activity light and five big modulatable knobs with value labels; the
// separator rule; and the round switches beside each strip for the line's
// PRE, FEEDBACK and POST slots.
#include "editor/layout/layout_context.h"
#include "shared/name_tables.h"

namespace {

// Parameter bases of the five knob columns: input gain, panning, feedback,
// level, master-effect send (depth = base + 4, source = base + 8).
constexpr int32_t kStripKnobBases[5] = {44, 56, 68, 80, 92};
constexpr int32_t kPanningColumn = 1;
// Slot switch parameters (PRE, FEEDBACK, POST) and their theme keys.
constexpr int32_t kSlotOnBases[3] = {296, 300, 304};
constexpr int32_t kSlotThemeKeys[3] = {3, 2, 4};
constexpr IColor kRuleColour{255, 30, 30, 30};

}  // namespace

void VellumtideEditor::BuildLineStrips(LayoutContext& l) {
  // With two lines it draws one rule; its spacing is set with the page.
  mDividerLines = l.Add(new HLines(mPlug, IRECT(510, 116, 1070, 506), 2, 0.0f, kRuleColour));
  mDividerLines->mXStart = 530;
  mDividerLines->mXEnd = 1050;

  for (int32_t line = 0; line < 4; ++line) {
    const int32_t dy = kLineRowPitch * line;
    mLineOnSwitches[size_t(line)] = l.Add(new ISwitchControl(mPlug, 41, 124 + dy, line, &l.Image(kSwitch1Grey), 0));
    mInputSelectors[size_t(line)] =
        l.Add(new ITextPopupMenu(mPlug, 40, 151 + dy, 66, 174 + dy, 12 + line, l.Style(kTextBlueGrey12),
                                 MenuItems(LineInputShortNames[size_t(line)]), nullptr, "", false, false));
    mLineActivity[size_t(line)] = l.Add(new IBitmapControl(mPlug, 46, 181 + dy, &l.Image(kLedYellow)));
    for (int32_t k = 0; k < 5; ++k) {
      const int32_t x = 77 + 86 * k;
      const int32_t base = kStripKnobBases[k] + line;
      const IRECT r(x, 112 + dy, x + 80, 192 + dy);
      KnobCluster& c = mStripKnobs[size_t(line)][size_t(k)];
      c = l.Cluster(r, base, base + 4, base + 8, k == kPanningColumn ? mKnobHardMainSpBitmap : mKnobHardMainBitmap,
                    l.Image(kHardMod), x + 23, 136 + dy, -1, -11);
      c.cover = l.Add(new IBitmapControl(mPlug, x, 112 + dy, &l.Image(kKnobHardMainHidden)));
      mStripValueLabels[size_t(line)][size_t(k)] =
          l.ValueLabel(IRECT(x + 10, 190 + dy, x + 70, 202 + dy), kTextNearBlack14, "");
    }
  }

  for (int32_t line = 0; line < 4; ++line) {
    for (int32_t position = 0; position < 3; ++position) {
      auto* s = l.Add(new IBlendRoundSwitchControl(mPlug, 522, 146 + kLineRowPitch * line,
                                                   kSlotOnBases[position] + line, &l.Image(kRoundWhiteBig), 0));
      s->mColourRef = l.Theme(kSlotThemeKeys[position]);
      mSlotOnSwitches[size_t(4 * position + line)] = s;
    }
  }
}

// Created at the start of the line's pass, on the slot switches' place.
void VellumtideEditor::BuildDelayOnSwitch(LayoutContext& l, int32_t line) {
  auto* s = l.Add(
      new IBlendRoundSwitchControl(mPlug, 522, 146 + kLineRowPitch * line, 4 + line, &l.Image(kRoundWhiteBig), 0));
  s->mColourRef = l.Theme(1);
  mDelayOnSwitches[size_t(line)] = s;
}
