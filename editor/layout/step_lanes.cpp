// The five step lanes of a line (tap time, level, pan, two effect
// parameters): per lane an overlay to draw across the sliders and choose
// the step count, a caption picture, a pattern menu with its button and
// the row tools; the effect lanes add a parameter chooser and a depth knob.
#include "editor/layout/layout_context.h"
#include "shared/name_tables.h"

namespace {

struct Lane {
  StepRowKind kind;
  int32_t paramBase;  // the overlay's parameter, + line
  int32_t top, bottom;
  int32_t themeKey;
  EditorImageIndex caption;
  int32_t captionY;
  int32_t toolTop;
};

constexpr Lane kTimeLane{kTapTimeRow, 724, 228, 292, 6, kStepLabelTime, 228, 224};
constexpr Lane kLevelLane{kTapLevelRow, 728, 326, 390, 5, kStepLabelLevel, 326, 322};
constexpr Lane kPanLane{kTapPanRow, 732, 424, 488, 11, kStepLabelPan, 424, 420};
constexpr Lane kFx1Lane{kTapFx1Row, 376, 264, 328, 9, kStepLabelFx1, 263, 260};
constexpr Lane kFx2Lane{kTapFx2Row, 380, 381, 445, 10, kStepLabelFx2, 380, 377};

struct Tool {
  StepRowTool code;
  EditorImageIndex image;
  int32_t x, dy;  // place relative to the lane's tool row
};

// In the order the tools of a lane group are created.
constexpr Tool kLaneTools[] = {
    {kToolMoveLeft, kStepMoveL, 864, 3}, {kToolMoveRight, kStepMoveR, 864, 39}, {kToolReverse, kWavrev, 894, 26},
    {kToolCopy, kCopy, 925, 26},         {kToolPaste, kPaste, 956, 26},         {kToolInvert, kWavinv, 894, 50},
};

}  // namespace

void VellumtideEditor::BuildStepLanes(LayoutContext& l, int32_t line) {
  const auto selector = [line](const Lane& lane) { return 4 * lane.kind + line; };
  const auto overlay = [&](const Lane& lane) {
    auto* o = l.Add(new StepOverlay(mPlug, 558, lane.top, 848, lane.bottom, lane.paramBase + line,
                                    mStepKnobs[size_t(lane.kind)][size_t(line)].data(), l.Touched(),
                                    l.Theme(lane.themeKey), mStepClipboard.data(), &mStepLengths[size_t(line)]));
    mStepOverlays[size_t(lane.kind)][size_t(line)] = o;
  };
  const auto caption = [&](int32_t slot, EditorImageIndex image, int32_t y, int32_t themeKey) {
    auto* c = l.Add(new IBlendBitmapControl(mPlug, 522, y, &l.Image(image)));
    c->mColourRef = l.Theme(themeKey);
    mLaneCaptions[size_t(line)][size_t(slot)] = c;
  };
  const auto pattern = [&](const Lane& lane) {
    const int32_t y0 = lane.toolTop;
    mStepPatternMenus[size_t(lane.kind)][size_t(line)] =
        l.Add(new ISimpleMenu(mPlug, 894, y0, 986, y0 + 24, MenuItems(StepPresetNames)));
    mStepPatternButtons[size_t(lane.kind)][size_t(line)] =
        OnPress(l.Add(new Contact(mPlug, 894, y0, &l.Image(kGatePresetBig), {{selector(lane), &mStepAction}}, 0,
                                  nullptr)),
                this, &VellumtideEditor::ApplyStepPattern);
  };
  // Grouped by tool: every lane's first tool, then every lane's second...
  const auto tools = [&](std::initializer_list<const Lane*> lanes) {
    for (const Tool& t : kLaneTools) {
      for (const Lane* lane : lanes) {
        mLaneTools[size_t(lane->kind)][size_t(line)][size_t(t.code)] = OnPress(
            l.Add(new Contact(mPlug, t.x, lane->toolTop + t.dy, &l.Image(t.image),
                              {{selector(*lane), &mStepTarget}, {t.code, &mStepAction}}, 0, nullptr)),
            this, &VellumtideEditor::EditStepTable);
      }
    }
  };

  overlay(kTimeLane);
  overlay(kLevelLane);
  overlay(kPanLane);
  caption(0, kTimeLane.caption, kTimeLane.captionY, kTimeLane.themeKey);
  caption(1, kLevelLane.caption, kLevelLane.captionY, kLevelLane.themeKey);
  caption(2, kPanLane.caption, kPanLane.captionY, kPanLane.themeKey);
  pattern(kTimeLane);
  pattern(kLevelLane);
  pattern(kPanLane);
  tools({&kTimeLane, &kLevelLane, &kPanLane});

  overlay(kFx1Lane);
  overlay(kFx2Lane);
  pattern(kFx1Lane);
  pattern(kFx2Lane);
  tools({&kFx1Lane, &kFx2Lane});
  caption(3, kStepLabelFxOn, 224, 8);
  caption(4, kFx1Lane.caption, kFx1Lane.captionY, kFx1Lane.themeKey);
  caption(5, kFx2Lane.caption, kFx2Lane.captionY, kFx2Lane.themeKey);

  // The effect lanes' parameter choosers, depth knobs and their labels.
  constexpr int32_t kChooserTop[2] = {342, 459}, kDepthTop[2] = {260, 377}, kLabelTop[2] = {321, 438};
  constexpr const char* kChooserPrefix[2] = {"PARAM 1: ", "PARAM 2: "};
  for (int32_t lane = 0; lane < 2; ++lane) {
    mTapFxChoosers[size_t(line)][size_t(lane)] = l.Add(new ITextPopupMenu(
        mPlug, 863, kChooserTop[lane], 1055, kChooserTop[lane] + 15, (lane == 0 ? 368 : 372) + line,
        l.Style(lane == 0 ? kTextThemeKey9 : kTextThemeKey10), {}, l.Touched(), kChooserPrefix[lane], true, true));
  }
  for (int32_t lane = 0; lane < 2; ++lane) {
    mTapFxDepthKnobs[size_t(line)][size_t(lane)] = l.Knob(
        IRECT(994, kDepthTop[lane], 1050, kDepthTop[lane] + 56), (lane == 0 ? 716 : 720) + line, mKnobSoftBitmap);
  }
  for (int32_t lane = 0; lane < 2; ++lane)
    mTapFxDepthLabels[size_t(line)][size_t(lane)] = l.Caption(IRECT(989, kLabelTop[lane], 1054, kLabelTop[lane] + 12), "DEPTH");

  for (StepRowKind kind : {kTapTimeRow, kTapLevelRow, kTapPanRow, kTapFx1Row, kTapFx2Row})
    AppendMenuItems(mStepOverlays[size_t(kind)][size_t(line)]->mMenu, StepCountNames);
}
