// The strip along the bottom edge, on every page: the maker's link, the
// version, the reset button, the global knobs and faders, the send switch,
// the editor's own level fader, a row of captions and seven level meters.
#include <string>

#include "editor/layout/layout_context.h"
#include "shared/captions.h"

namespace {

// Left edges of the captions, running left to right across the bar rather than in the order the
// controls are made below. An entry's index also picks its word from CaptionWords, so the two
// tables must keep the same order.
constexpr int32_t kCaptionX[13] = {187, 255, 332, 411, 475, 527, 594, 638, 692, 760, 828, 896, 1134};
// Index of the caption at x 594, which spans 594 to 646 and so sits under the level fader at 614
// to 634.
constexpr int32_t kLevelCaption = 6;

}  // namespace

void VellumtideEditor::BuildBottomBar(LayoutContext& l) {
  const auto knob = [&](int32_t left, int32_t right, int32_t param, EditorImageIndex image) {
    return l.Knob(IRECT(left, 536, right, 592), param, l.Image(image));
  };
  // The 20 x 40 rectangle equals one frame of the kInputAtt strip; a taller one would let the next
  // frame show below it.
  const auto fader = [&](int32_t left, int32_t param) {
    return l.Knob(IRECT(left, 542, left + 20, 582), param, l.Image(kInputAtt), 1.0, 0, true);
  };

  mMakerButton = OnPress(l.Add(new Contact(mPlug, 25, 528, &l.Image(kLabelHilight), {}, 0, nullptr)), this,
                         &VellumtideEditor::OpenMakerPage);
  IMyTextControl::StyleRecord version;
  version.text = std::string(kVersionText) + " AU";
  version.drawBackground = false;
  l.Add(new IMyTextControl(mPlug, 47, 591, 105, 604, l.Style(kTextDark11), version));
  mResetButton = OnPress(l.Add(new Contact(mPlug, 136, 548, &l.Image(kButtonRed), {}, 0, nullptr)), this,
                         &VellumtideEditor::ResetAndFadeIn);
  mModRateKnob = knob(187, 239, 1058, kKnobHardSmall);
  mModDepthKnob = knob(255, 309, 1059, kKnobHardSmall);
  mMasterFeedbackKnob = knob(332, 384, 1060, kKnobHardSmallSp);
  mTimeScaleKnob = knob(412, 474, 1061, kKnobHardSmallSp);
  mMasterLevelKnob = knob(1134, 1186, 1062, kKnobHardSmall);
  mDryKnob = knob(692, 744, 1066, kKnobHardSmall);
  mLimiterModeFader = fader(496, 1063);
  mLimiterBoostKnob = knob(528, 580, 1064, kKnobHardSmall);
  mSendSwitch = OnPress(l.Add(new Switch(mPlug, 652, 548, &l.Image(kSwitch1Grey), 0, {})), this,
                        &VellumtideEditor::ToggleSendMode);
  // Passes -1 where the other knobs and faders give a parameter number, so this fader is tied to
  // none of the plug-in's parameters.
  mLevelKnob = fader(614, -1);
  mWetKnob = knob(760, 812, 1065, kKnobHardSmall);
  mWidthKnob = knob(828, 880, 1068, kKnobHardSmall);
  mGainKnob = knob(896, 948, 1067, kKnobHardSmallSp);
  for (size_t m = 0; m < 13; ++m) {
    mBottomCaptions[m] =
        l.ValueLabel(IRECT(kCaptionX[m], 588, kCaptionX[m] + 52, 601), kTextSlate12, std::string(CaptionWords[m]));
  }
  // A second pointer to a caption made in the loop above, not another control: text set through
  // either name changes the same label.
  mLevelLabel = mBottomCaptions[kLevelCaption];
  mInputMeter1 = l.Add(new IBitmapControl(mPlug, 1072, 540, &l.Image(kVu)));
  mInputMeter2 = l.Add(new IBitmapControl(mPlug, 1093, 540, &l.Image(kVu)));
  mOutputMeter = l.Add(new IBitmapControl(mPlug, 1046, 540, &l.Image(kVu)));
  // The lefts come out at 961, 981, 1001 and 1021. With 18-wide frames that leaves 2 pixels
  // between meters, and the last ends at 1039, short of the output meter at 1046.
  for (int32_t line = 0; line < 4; ++line)
    mLineMeters[size_t(line)] = l.Add(new IBitmapControl(mPlug, 961 + 20 * line, 540, &l.Image(kVu)));
}
