// The four step gates of page 6, one per line row: 16 step-length cells
// under 16 step faders with a step-bar overlay, the gate's switches,
// choosers, pattern button and menu, four row tools, two knobs with
// captions, and the gate's lights in the light column.
#include "editor/layout/layout_context.h"
#include "shared/control_styles.h"
#include "shared/name_tables.h"

namespace {

// Builds one row per gate and keeps the controls in two places: those only a gate has go into its
// StepGate, while faders, overlay, pattern controls and tools go into tables indexed by
// kGateLevelRow and the gate number. Most controls bind a parameter, a base plus the gate number.
// The pattern button and the tools bind none: they carry numbers for editor members and call an
// editor method. Within a row the faders must come before the overlay, which takes their pointer
// array and lies over them.
constexpr int32_t kGateThemeKey = 6;

// The code serves twice, as the number the button carries and as its index in mLaneTools, so two
// tools with one code would overwrite each other's entry.
struct GateTool {
  StepRowTool code;
  EditorImageIndex image;
  int32_t x, y;
};
// In creation order: invert, reverse, copy, paste.
constexpr GateTool kGateTools[4] = {
    {kToolInvert, kWavinv, 858, 134}, {kToolReverse, kWavrev, 890, 134}, {kToolCopy, kCopy, 858, 158},
    {kToolPaste, kPaste, 890, 158}};

}  // namespace

void VellumtideEditor::BuildStepGates(LayoutContext& l) {
  for (int32_t g = 0; g < 4; ++g) {
    const int32_t y0 = kLineRowPitch * g;
    StepGate& gate = mGates[size_t(g)];
    auto& faders = mStepKnobs[kGateLevelRow][size_t(g)];
    for (int32_t s = 0; s < 16; ++s) {
      const int32_t x = 558 + 18 * s;
      auto* cell = l.Add(new StepLengthControl(mPlug, x, 126 + y0, 888 + g, &l.Image(kGateLength), s,
                                               l.Theme(kGateThemeKey), ValueLabelTextStyle));
      cell->mFlag = 1;
      gate.cells[size_t(s)] = cell;
      // Each gate owns 16 consecutive parameters: gate 2, step 5 binds 924 + 32 + 5 = 961. Faders
      // are 20 wide at a pitch of 18, so neighbours overlap by 2.
      faders[size_t(s)] = l.Knob(IRECT(x, 142 + y0, x + 20, 182 + y0), 924 + 16 * g + s, mGateFaderBitmap, 2.0, 0, true);
    }
    auto* overlay = l.Add(new StepOverlay(mPlug, 558, 142 + y0, 846, 182 + y0, 920 + g, faders.data(), l.Touched(),
                                          l.Theme(kGateThemeKey), nullptr, nullptr));
    AppendMenuItems(overlay->mMenu, StepCountNames);
    mStepOverlays[kGateLevelRow][size_t(g)] = overlay;

    // Both switches made here bind the gate's parameter 892 + g, so the row's switch and its light
    // stand for one value.
    const auto round = [&](int32_t x, int32_t y, EditorImageIndex image) {
      auto* s = l.Add(new IBlendRoundSwitchControl(mPlug, x, y, 892 + g, &l.Image(image), 0));
      s->mColourRef = l.Theme(kGateThemeKey);
      return s;
    };
    gate.onSwitch = round(522, 146 + y0, kRoundWhiteBig);
    gate.light = round(1068, 230 + 16 * g, kRoundWhite);
    auto* level = l.Add(new IBlendBitmapControl(mPlug, 1082, 229 + 16 * g, &l.Image(kLfoVu)));
    level->mColourRef = l.Theme(kGateThemeKey);
    mGateDisplays[size_t(g)] = level;
    gate.timebase = l.Add(new IParamPopupMenu(mPlug, 558, 184 + y0, 896 + g, &l.Image(kGateTimebase), nullptr));
    gate.direction = l.Add(new IParamPopupMenu(mPlug, 615, 184 + y0, 900 + g, &l.Image(kGateDirection), nullptr));

    // Here mStepAction is paired with the gate number; the tools below pair it with their code and
    // put the gate in mStepTarget.
    mStepPatternButtons[kGateLevelRow][size_t(g)] = OnPress(
        l.Add(new Contact(mPlug, 662, 184 + y0, &l.Image(kGatePreset), {{g, &mStepAction}}, 0, nullptr)), this,
        &VellumtideEditor::ApplyStepPattern);
    // Its right edge lies left of its left edge: only the button opens it.
    mStepPatternMenus[kGateLevelRow][size_t(g)] =
        l.Add(new ISimpleMenu(mPlug, 662, 184 + y0, 650, 208 + y0, MenuItems(StepPresetNames)));

    gate.polarity = l.Add(new IParamPopupMenu(mPlug, 720, 184 + y0, 916 + g, &l.Image(kGatePol), nullptr));
    gate.sync = l.Add(new ISwitchControl(mPlug, 787, 184 + y0, 904 + g, &l.Image(kGateSync), 0));

    for (const GateTool& t : kGateTools) {
      mLaneTools[kGateLevelRow][size_t(g)][size_t(t.code)] =
          OnPress(l.Add(new Contact(mPlug, t.x, t.y + y0, &l.Image(t.image), {{g, &mStepTarget}, {t.code, &mStepAction}},
                                    0, nullptr)),
                  this, &VellumtideEditor::EditStepTable);
    }

    gate.depth = l.Knob(IRECT(994, 126 + y0, 1050, 182 + y0), 912 + g, mKnobSoftBitmap);
    gate.smoothing = l.Knob(IRECT(929, 126 + y0, 985, 182 + y0), 908 + g, mKnobSoftBitmap);
    gate.captions[0] = l.Caption(IRECT(989, 187 + y0, 1054, 199 + y0), "DEPTH");
    gate.captions[1] = l.Caption(IRECT(924, 187 + y0, 989, 199 + y0), "SMOOTH");
  }
}
