// The delay settings of a line row and the switches that open its step
// pages. Many of them share a place and are shown by the line's delay mode
// or time base; the three step-depth knobs belong to the step pages.
#include "editor/layout/layout_context.h"
#include "shared/name_tables.h"

void VellumtideEditor::BuildLineDelayControls(LayoutContext& l, int32_t line) {
  const int32_t dy = kLineRowPitch * line;
  const size_t L = size_t(line);
  const auto menu = [&](int32_t x, int32_t param, EditorImageIndex image) {
    return l.Add(new IParamPopupMenu(mPlug, x, 180 + dy, param, &l.Image(image), l.Touched()));
  };
  const auto toggle = [&](int32_t x, int32_t param, EditorImageIndex image) {
    return l.Add(new ISwitchControl(mPlug, x, 180 + dy, param, &l.Image(image), 0));
  };
  const auto rowKnob = [&](int32_t left, int32_t right, int32_t param) {
    return l.Knob(IRECT(left, 126 + dy, right, 182 + dy), param, mKnobSoftBitmap);
  };

  mStepPageButtons[L] = OnPress(l.Add(new Switch(mPlug, 864, 126 + dy, &l.Image(kOpenStepEdit), 0, {{line, &mStepTarget}})),
                                this, &VellumtideEditor::ToggleStepPage);
  mStepVariantSwitches[L] =
      OnPress(l.Add(new Switch(mPlug, 864, 152 + dy, &l.Image(kStepEditSelect), 0, {{line + 4, &mStepTarget}})), this,
              &VellumtideEditor::OpenStepPage);
  mTapSwellKnobs[L] = l.Knob(IRECT(864, 152 + dy, 912, 172 + dy), 756 + line, l.Image(kTapSwell));
  // A second handle to the same knob, not another control: hiding or changing it through either
  // table affects both.
  mLineStepButtons[L] = mTapSwellKnobs[L];
  mTapPatternButtons[L] = OnPress(
      l.Add(new Contact(mPlug, 864, 180 + dy, &l.Image(kGatePreset), {{line, &mPatternRowPair}}, 0, nullptr)), this,
      &VellumtideEditor::ApplyTapPattern);
  // Its right edge lies left of its left edge: only the button opens it.
  mTapPatternMenus[L] = l.Add(new ISimpleMenu(mPlug, 864, 180 + dy, 766, 204 + dy, MenuItems(StepPatternNames)));

  constexpr int32_t kDepthTop[3] = {224, 322, 420}, kDepthParam[3] = {704, 708, 712};
  for (size_t k = 0; k < 3; ++k) {
    mStepDepthKnobs[L][k] = l.Knob(IRECT(994, kDepthTop[k], 1050, kDepthTop[k] + 56), kDepthParam[k] + line, mKnobSoftBitmap);
    mStepDepthLabels[L][k] = l.Caption(IRECT(989, kDepthTop[k] + 61, 1054, kDepthTop[k] + 73), "DEPTH");
  }

  mTimeScaleImages[L] = l.Add(new IBitmapControl(mPlug, 558, 124 + dy, &l.Image(kDelayTimeLabel)));
  mLowPassKnobs[L] = rowKnob(994, 1050, 776 + line);
  mHighPassKnobs[L] = rowKnob(929, 985, 780 + line);
  mCrossFadeKnobs[L] = rowKnob(929, 985, 828 + line);
  // The two time sliders depart from the usual knob settings: gearing 1, direction 1 instead of
  // vertical, and a jump to the pressed position.
  mDelayTimeKnobs[L][0] = l.Knob(IRECT(558, 143 + dy, 844, 158 + dy), 344 + line, l.Image(kDelayTimeSmall), 1.0, 1, true);
  mDelayTimeKnobs[L][1] = l.Knob(IRECT(558, 160 + dy, 844, 176 + dy), 356 + line, l.Image(kDelayTimeSmall), 1.0, 1, true);
  mSwingKnobs[L] = rowKnob(929, 985, 1089 + line);
  mTimeBaseMenus[L] = menu(558, 328 + line, kDelayTimebase);
  mTapTimeBaseMenus[L] = menu(558, 332 + line, kDelayTimebase);
  mDelayModeMenus[L] = menu(616, 308 + line, kDelayMode);
  mLinkSwitches[L] = toggle(706, 760 + line, kDelayLink);
  mRouteMenus[L] = menu(746, 312 + line, kDelayRoute);
  mReverseTriggerMenus[L] = menu(794, 824 + line, kDelayRevTrig);
  mTapDirectOutSwitches[L] = toggle(706, 740 + line, kDelayTapsDi);
  mTapFeedbackMenus[L] = menu(746, 320 + line, kDelayTapsFb);
  mTapPanModeSwitches[L] = toggle(794, 736 + line, kStepWidth);
  mGrainFadeKnobs[L] = l.Knob(IRECT(794, 180 + dy, 840, 204 + dy), 820 + line, l.Image(kDelayFade));
  // Fourth control at x 794, after the reverse trigger menu, the pan mode switch and the fade
  // knob.
  mFeedbackPropSwitches[L] = l.Add(new IMySwitchControl(mPlug, 794, 180 + dy, 324 + line, &l.Image(kDelayFbProp), 0));
  for (size_t k = 0; k < 3; ++k) {
    const int32_t x = 859 + 65 * int32_t(k);
    // The columns are 65 wide, starting at 859, 924 and 989; the last two sit centred under the
    // knobs at 929 and 994.
    mModeCaptions[L][k] = l.Caption(IRECT(x, 187 + dy, x + 65, 199 + dy), kPlaceholderText);
  }
}
