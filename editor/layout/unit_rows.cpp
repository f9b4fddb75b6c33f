// The last stretch of a line's pass: the row of LFO i + 1 (page 5), the on
// switches of logic combiner i + 1 (page 8) and of line i + 1's feedback
// matrix (page 0) on the row's switch place, the lights of the LFO and the
// combiner in the light column, and line i + 1's five status dots.
#include "editor/layout/layout_context.h"

namespace {

// Status dots: group x origin, parameter base, theme key; in creation
// order matrix, PRE, delay, FEEDBACK, POST.
struct DotGroup {
  int32_t x;
  int32_t paramBase;
  int32_t themeKey;
};
constexpr DotGroup kDotGroups[5] = {{534, 1069, 0}, {645, 296, 3}, {756, 4, 1}, {867, 300, 2}, {978, 304, 4}};

// The LFOs' colour: their on switches, lights and wave displays.
constexpr int32_t kLfoThemeKey = 7;

}  // namespace

void VellumtideEditor::BuildUnitRow(LayoutContext& l, int32_t unit) {
  const int32_t y0 = kLineRowPitch * unit;
  LfoRow& row = mLfoRows[size_t(unit)];
  const auto round = [&](int32_t x, int32_t y, int32_t param, EditorImageIndex image, int32_t themeKey) {
    auto* s = l.Add(new IBlendRoundSwitchControl(mPlug, x, y, param, &l.Image(image), 0));
    s->mColourRef = l.Theme(themeKey);
    return s;
  };
  const auto levelLight = [&](int32_t x, int32_t y, int32_t themeKey) {
    auto* b = l.Add(new IBlendBitmapControl(mPlug, x, y, &l.Image(kLfoVu)));
    b->mColourRef = l.Theme(themeKey);
    return b;
  };
  const auto chooser = [&](int32_t y, int32_t param, EditorImageIndex image) {
    return l.Add(new IParamPopupMenu(mPlug, 695, y + y0, param, &l.Image(image), l.Touched()));
  };
  const auto arrow = [&](int32_t x, EditorImageIndex image, int32_t up) {
    return OnPress(l.Add(new Contact(mPlug, x, 120 + y0, &l.Image(image),
                                     {{up, &mChoiceStepUp}, {unit, &mChoiceStepUnit}}, 0, nullptr)),
                   this, &VellumtideEditor::StepChoiceParam);
  };

  // Its wave table comes with the plug-in's wave list; until then it draws
  // its box and centre line. It draws its wave in the colour in use, with
  // that colour's alpha: it follows the theme key of the row's on switch,
  // since on the shared default colour (transparent) the wave would not
  // show at all.
  const IRECT waveRect(560, 146 + y0, 677, 181 + y0);
  row.wave = l.Add(new WaveDraw(mPlug, waveRect, nullptr, 0));
  row.wave->mColourRef = l.Theme(kLfoThemeKey);
  row.wave->mText.fontName = FontName("Arial");
  row.wave->mText.size = 16;
  row.wave->SetGreyedOut(false);
  row.glide = l.Knob(IRECT(810, 126 + y0, 866, 182 + y0), 884 + unit, mKnobSoftBitmap);
  row.depth = l.Knob(IRECT(970, 126 + y0, 1026, 182 + y0), 876 + unit, mKnobSoftBitmap);
  row.waveMenu = l.Add(new IEmptyPopupMenu(mPlug, waveRect, 836 + unit, l.Touched()));
  row.phase = l.Add(new IKnobMultiControlNoText(mPlug, 558, 187 + y0, 677, 199 + y0, 880 + unit, &l.Image(kFader), 1.0,
                                                nullptr, 1, false));
  row.polarity = chooser(118, 840 + unit, kLfoPol);
  row.syncUnit = chooser(138, 844 + unit, kLfoUnit);
  row.runMode = chooser(158, 856 + unit, kLfoRun);
  row.trigger = chooser(178, 860 + unit, kLfoTrig);
  row.onSwitch = round(522, 146 + y0, 832 + unit, kRoundWhiteBig, kLfoThemeKey);
  row.previousWave = arrow(558, kArrowLeft, 0);
  row.nextWave = arrow(586, kArrowRight, 1);
  row.invert = l.Add(new ISwitchControl(mPlug, 624, 120 + y0, 848 + unit, &l.Image(kWavinv), 0));
  row.reverse = l.Add(new ISwitchControl(mPlug, 652, 120 + y0, 852 + unit, &l.Image(kWavrev), 0));
  row.captions[0] = l.Caption(IRECT(805, 187 + y0, 870, 199 + y0), "GLIDE");
  row.captions[1] = l.Caption(IRECT(885, 187 + y0, 950, 199 + y0), "FREQ");
  row.captions[2] = l.Caption(IRECT(965, 187 + y0, 1030, 199 + y0), "DEPTH");
  row.light = round(1068, 130 + 16 * unit, 832 + unit, kRoundWhite, kLfoThemeKey);
  mLfoDisplays[size_t(unit)] = levelLight(1082, 129 + 16 * unit, kLfoThemeKey);

  mLogicRows[size_t(unit)].onSwitch = round(522, 146 + y0, 1012 + unit, kRoundWhiteBig, 11);
  mFeedbackRows[size_t(unit)].onSwitch = round(522, 146 + y0, 1069 + unit, kRoundWhiteBig, 0);
  mLogicRows[size_t(unit)].light = round(1068, 422 + 16 * unit, 1012 + unit, kRoundWhite, 11);
  mLogicDisplays[size_t(unit)] = levelLight(1082, 421 + 16 * unit, 11);

  for (size_t g = 0; g < 5; ++g) {
    const DotGroup& d = kDotGroups[g];
    mStatusDots[g][size_t(unit)] = round(d.x + 16 * unit, 92, d.paramBase + unit, kRoundWhite, d.themeKey);
  }
}
