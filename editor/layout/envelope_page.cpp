// The two envelope followers of page 7, one block above the other: on
// switch, source, mode and output choosers, the monitor switch, eight
// knobs with captions, a three-layer level meter and the follower's lights.
#include "editor/layout/layout_context.h"

namespace {

constexpr int32_t kFollowerPitch = 196;
constexpr int32_t kFollowerThemeKey = 5;
constexpr IColor kFirstMarkerColour{255, 127, 127, 127};
constexpr IColor kSecondMarkerColour{255, 170, 170, 170};
// The level bar draws its background box.
constexpr bool kWithBackground = true;

struct FollowerKnob {
  int32_t x, top;
  int32_t paramBase;
};
// Gain, low cut, high cut, depth, threshold, attack, hold, release.
constexpr FollowerKnob kKnobs[8] = {{668, 126, 994},  {753, 126, 1004}, {838, 126, 1006}, {923, 126, 1008},
                                    {668, 224, 1002}, {753, 224, 996},  {838, 224, 1000}, {923, 224, 998}};

struct FollowerCaption {
  const char* text;
  int32_t left, top, right;
};
constexpr FollowerCaption kCaptions[9] = {
    {"GAIN", 663, 187, 728},      {"LOCUT", 748, 187, 813},  {"HICUT", 833, 187, 898},
    {"DEPTH", 918, 187, 983},     {"THRESHOLD", 663, 285, 728}, {"ATTACK", 748, 285, 813},
    {"HOLD", 833, 285, 898},      {"RELEASE", 918, 285, 983},   {"LEVEL", 993, 285, 1038}};

}  // namespace

void VellumtideEditor::BuildEnvelopeFollowers(LayoutContext& l) {
  for (int32_t e = 0; e < 2; ++e) {
    const int32_t y0 = kFollowerPitch * e;
    EnvelopeFollower& f = mEnvFollowers[size_t(e)];
    f.onSwitch = l.Add(new IBlendRoundSwitchControl(mPlug, 522, 146 + y0, 988 + e, &l.Image(kRoundWhiteBig), 0));
    f.onSwitch->mColourRef = l.Theme(kFollowerThemeKey);
    f.source = l.Add(new IParamPopupMenu(mPlug, 550, 154 + y0, 992 + e, &l.Image(kEnvSource), nullptr));
    f.mode = l.Add(new ISwitchControl(mPlug, 550, 176 + y0, 990 + e, &l.Image(kEnvMode), 0));
    f.output = l.Add(new ISwitchControl(mPlug, 550, 211 + y0, 1010 + e, &l.Image(kEnvOut), 0));
    f.monitor = OnPress(l.Add(new Switch(mPlug, 550, 246 + y0, &l.Image(kEnvMonitor), 0, {{e, &mEnvMonitorChoice}})),
                        this, &VellumtideEditor::ToggleExclusivePair);
    for (size_t k = 0; k < 8; ++k) {
      const FollowerKnob& knob = kKnobs[k];
      f.knobs[k] = l.Knob(IRECT(knob.x, knob.top + y0, knob.x + 56, knob.top + 56 + y0), knob.paramBase + e,
                          mKnobSoftBitmap);
    }
    // The level bar: a box with a bar that brightens as it rises, in the
    // follower's colour; then two marker lines in fixed greys.
    const IRECT meter(1006, 132 + y0, 1026, 272 + y0);
    f.levelBar = l.Add(new RectMeter(mPlug, meter.L, meter.T, meter.R, meter.B, nullptr));
    f.levelBar->mColourRef = l.Theme(kFollowerThemeKey);
    f.levelBar->mLineMode = false;
    f.levelBar->mBackRadius = 3;
    f.levelBar->mBackground = &kWithBackground;
    f.firstMarker = l.Add(new RectMeter(mPlug, meter.L, meter.T, meter.R, meter.B, &kFirstMarkerColour));
    f.secondMarker = l.Add(new RectMeter(mPlug, meter.L, meter.T, meter.R, meter.B, &kSecondMarkerColour));
    for (size_t c = 0; c < 9; ++c) {
      const FollowerCaption& cap = kCaptions[c];
      f.captions[c] = l.Caption(IRECT(cap.left, cap.top + y0, cap.right, cap.top + 12 + y0), cap.text);
    }
    f.light = l.Add(new IBlendRoundSwitchControl(mPlug, 1068, 342 + 16 * e, 988 + e, &l.Image(kRoundWhite), 0));
    f.light->mColourRef = l.Theme(kFollowerThemeKey);
    auto* level = l.Add(new IBlendBitmapControl(mPlug, 1082, 342 + 16 * e, &l.Image(kLfoVu)));
    level->mColourRef = l.Theme(kFollowerThemeKey);
    mEnvDisplays[size_t(e)] = level;
  }
}
