// The tap step editor of a line: the tap-tempo indicator (once), the two
// rows of delay-factor radio buttons, and per step a numbered marker, a
// tap-count selector, the two tap buttons (left and right channel), the
// five lane sliders and the step's effect and modulation buttons. The
// sliders and buttons below the line rows keep one place for every line:
// the line's step pages show one line at a time.
#include "editor/layout/layout_context.h"
#include "shared/control_styles.h"

void VellumtideEditor::BuildTapIndicator(LayoutContext& l) {
  mTapIndicator = l.Add(new IMyPanelControl(mPlug, IRECT(548, 139, 554, 145), &FrameworkColours.red, 2.0f, true));
  mTapIndicator->SetHiddenState(true);
}

void VellumtideEditor::BuildTapStepColumns(LayoutContext& l, int32_t line) {
  const int32_t dy = kLineRowPitch * line;
  const BitmapDescriptor& cell = l.Image(kDelayTimeRadioSmall);
  const BitmapDescriptor& stepButton = l.Image(kDelayTapStepMod);
  mDelayFactorRows[size_t(line)][0] =
      l.Add(new IMyRadioControl(mPlug, IRECT(558, 143 + dy, 844, 160 + dy), 336 + line, &cell, l.Touched()));
  mDelayFactorRows[size_t(line)][1] =
      l.Add(new IMyRadioControl(mPlug, IRECT(558, 160 + dy, 844, 176 + dy), 340 + line, &cell, l.Touched()));

  const auto slider = [&](int32_t x, int32_t top, int32_t bottom, int32_t param, const BitmapDescriptor& bitmap) {
    return l.Knob(IRECT(x, top, x + 20, bottom), param, bitmap, 2.0, 0, true);
  };
  const auto stepSwitch = [&](int32_t x, int32_t y, const BitmapDescriptor& bitmap, int32_t tag, ValuePairs pairs,
                              void (VellumtideEditor::*press)()) {
    return OnPress(l.Add(new Switch(mPlug, x, y, &bitmap, tag, std::move(pairs))), this, press);
  };

  for (int32_t s = 0; s < 16; ++s) {
    const int32_t x = 558 + 18 * s;
    const int32_t step = 16 * line + s;
    mStepMarkers[size_t(line)][size_t(s)] = l.Add(new NumberLabel(mPlug, x, 124 + dy, &cell, s + 1, ValueLabelTextStyle));
    mTapCountSelectors[size_t(line)][size_t(s)] =
        l.Add(new TapSelector(mPlug, x, 124 + dy, 316 + line, &cell, s + 1, ValueLabelTextStyle));
    for (int32_t channel = 0; channel < 2; ++channel) {
      const int32_t row = 2 * line + channel;
      Switch* b = stepSwitch(x, 143 + dy + 17 * channel, cell, 0,
                             {{row, &mStepLine}, {s, &mStepIndex}}, &VellumtideEditor::ToggleTapStep);
      b->SetGreyedOut(true);
      mTapStepButtons[size_t(row)][size_t(s)] = b;
    }
    mStepKnobs[kTapTimeRow][size_t(line)][size_t(s)] = slider(x, 228, 292, 384 + step, mGateFaderBigBitmap);
    mStepKnobs[kTapLevelRow][size_t(line)][size_t(s)] = slider(x, 326, 390, 448 + step, mGateFaderBigBitmap);
    mStepKnobs[kTapPanRow][size_t(line)][size_t(s)] = slider(x, 424, 488, 512 + step, mGateFaderBigSpBitmap);

    Switch* fx = stepSwitch(x, 224, stepButton, 1, {{line, &mStepLine}, {s, &mStepIndex}},
                            &VellumtideEditor::ToggleStepFx);
    fx->mAlternateAction.method = &VellumtideEditor::FillStepRow;
    mStepFxButtons[size_t(line)][size_t(s)] = fx;

    // The two effect lanes: slider, then its step-modulation button.
    constexpr int32_t kSliderTop[2] = {264, 381}, kButtonTop[2] = {340, 457}, kParamBase[2] = {576, 640};
    for (int32_t kind = 0; kind < 2; ++kind) {
      mStepKnobs[size_t(kTapFx1Row + kind)][size_t(line)][size_t(s)] =
          slider(x, kSliderTop[kind], kSliderTop[kind] + 64, kParamBase[kind] + step, mGateFaderBigBitmap);
      Switch* mod = stepSwitch(x, kButtonTop[kind], stepButton, 2,
                               {{kind, &mStepKind}, {line, &mStepLine}, {s, &mStepIndex}},
                               &VellumtideEditor::ToggleStepMod);
      mod->mAlternateAction.method = &VellumtideEditor::FillStepRow;
      mStepModButtons[size_t(kind)][size_t(line)][size_t(s)] = mod;
    }
  }
}
