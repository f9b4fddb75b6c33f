// The plug-in's own controls: knobs, the step-bar overlay, text and menu
// controls, bound buttons, step cells and displays.
#include "gui/controls/bound_buttons.h"
#include "gui/controls/display_controls.h"
#include "gui/controls/knob_controls.h"
#include "gui/controls/text_menu_controls.h"
#include "gui_fixture.h"
#include "raster/pix_area.h"
#include "raster/pix_sysbitmap.h"

namespace guitest {
namespace {

class PluginControlTest : public EditorFixture {
 protected:
  void Drag(int x, int y1, int y2, uint64_t flags = 0) {
    Mouse(NSEventTypeLeftMouseDown, x, y1, flags);
    Mouse(NSEventTypeLeftMouseDragged, x, y2, flags);
    Mouse(NSEventTypeLeftMouseUp, x, y2, flags);
  }
  uint32_t At(int x, int y) const {
    return g->GetDrawBitmap()->PixelData()[int64_t(y) * g->GetDrawBitmap()->RowStride() + x];
  }
};

TEST_F(PluginControlTest, KnobGearingFineDragAndUnclampedAccumulator) {
  const BitmapDescriptor strip = Strip(40, 40, 10);
  std::atomic<int32_t> touched{-1};
  // Long drags need room: the editor is made 2000 pixels high.
  auto* k = Add(new IKnobMultiControlNoText(plug, 0, 1700, 40, 1740, 1, &strip, 4.0, &touched, 0, false));
  g->mHeight = 2000;
  Attach();
  Drag(20, 1720, 1560);  // 160 pixels up over a 40-pixel knob at gearing 4
  EXPECT_DOUBLE_EQ(k->mValue, 1.0);
  EXPECT_EQ(touched.load(), 1);
  k->mValue = 0;
  Drag(20, 1720, 1560, NSEventModifierFlagShift);
  EXPECT_DOUBLE_EQ(k->mValue, 0.1);
  k->mValue = 0;
  Drag(20, 1720, 120, NSEventModifierFlagShift);  // 1600 with shift
  EXPECT_DOUBLE_EQ(k->mValue, 1.0);
  // 50 pixels past the top stay at 1.0 for the first 50 back.
  k->mValue = 0;
  Mouse(NSEventTypeLeftMouseDown, 20, 1720);
  Mouse(NSEventTypeLeftMouseDragged, 20, 1510);
  EXPECT_DOUBLE_EQ(k->mValue, 1.0);
  Mouse(NSEventTypeLeftMouseDragged, 20, 1560);
  EXPECT_DOUBLE_EQ(k->mValue, 1.0);
  Mouse(NSEventTypeLeftMouseDragged, 20, 1576);
  EXPECT_DOUBLE_EQ(k->mValue, 0.9);
  Mouse(NSEventTypeLeftMouseUp, 20, 1576);
}

TEST_F(PluginControlTest, KnobStepsFramesAndTint) {
  const BitmapDescriptor strip = Strip(10, 10, 64);
  auto* k = Add(new IKnobMultiControlNoText(plug, 0, 0, 10, 10, 1, &strip, 4.0, nullptr, 0, false));
  Attach();
  k->mSteps = 4;
  for (const auto& [drag, value] : {std::pair{0.6, 0.5}, {0.625, 0.75}}) {
    k->mDragValue = drag;
    k->HandleMouseDrag(0, 0, 0, 0, nullptr);
    EXPECT_DOUBLE_EQ(k->mValue, value);
  }
  // With 64 frames and no steps, 1.0 shows the last frame.
  k->mSteps = 0;
  k->mValue = 1.0;
  EXPECT_DOUBLE_EQ(k->FramePosition(), 63.5);
  Draw(k);
  EXPECT_EQ(PIX_PixelR(At(5, 5)), 63);
  // Steps below the frame count: frame (frames - 1) x step / steps.
  k->mSteps = 3;
  k->mValue = 0.5;
  EXPECT_DOUBLE_EQ(k->FramePosition(), 63.0 * 2 / 3);
  // An all-zero colour draws no tint; another one multiplies the frame.
  k->mSteps = 0;
  k->mValue = 0;
  Draw(k);
  EXPECT_EQ(At(5, 5), PIX_MakePixel(255, 0, 0, 0));
  const IColor grey{255, 128, 128, 128};
  ColourPointer pointer = &grey;
  k->mColourRef = &pointer;
  k->mValue = 1.0;
  Draw(k);
  EXPECT_LT(PIX_PixelR(At(5, 5)), 63);
}

TEST_F(PluginControlTest, RemoteKnobChoosesAndFallsBackToTheOuterKnob) {
  const BitmapDescriptor strip = Strip(10, 10, 2);
  auto* outer = Add(new IKnobMultiControlNoText(plug, 0, 0, 40, 40, 1, &strip, 4.0, nullptr, 0, false));
  auto* inner = Add(new IKnobMultiControlNoText(plug, 0, 0, 40, 40, 2, &strip, 2.0, nullptr, 0, false));
  auto* remote = Add(new IKnobMultiRemoteControl(plug, 0, 0, 40, 40, 1, outer, inner, nullptr));
  auto* lone = Add(new IKnobMultiRemoteControl(plug, 50, 0, 90, 40, 1, outer, nullptr, nullptr));
  Attach();
  EXPECT_EQ(remote->KnobAt(20, 20), outer);  // the flag is clear
  remote->mGeneralFlag = true;
  EXPECT_EQ(remote->KnobAt(20, 20), inner);
  EXPECT_EQ(remote->KnobAt(2, 2), outer);
  lone->mGeneralFlag = true;
  EXPECT_EQ(lone->KnobAt(70, 20), outer);
  plug->log.clear();
  Click(20, 20);
  EXPECT_EQ(plug->log.front(), "change 2 0");  // the chosen knob's value, pushed
  EXPECT_EQ(plug->log[1], "value 2 0");
  EXPECT_EQ(plug->log[2], "begin 2");  // the gesture names the chosen knob
  EXPECT_EQ(plug->log.back(), "end 2");
  EXPECT_EQ(remote->mGearing, 2.0);
}

TEST_F(PluginControlTest, StepBarOverlayColumnsAndPatternMenu) {
  const BitmapDescriptor strip = Strip(10, 10, 2);
  IKnobMultiControlNoText* knobs[16];
  for (int i = 0; i < 16; ++i)
    knobs[i] = Add(new IKnobMultiControlNoText(plug, 10 + i * 10, 0, 20 + i * 10, 40, i % 8, &strip, 4.0, nullptr, 0,
                                               false));
  std::atomic<int32_t> touched{-1};
  auto* overlay = Add(new IInvColOverlayControl<IKnobMultiControlNoText>(plug, 10, 0, 170, 40, 7, knobs, &touched,
                                                                          DefaultColourRef, nullptr, nullptr));
  overlay->mLevels = 0;
  Attach();
  EXPECT_EQ(overlay->ColumnAt(5), 0);
  EXPECT_EQ(overlay->ColumnAt(190), 15);
  overlay->HandleMouseDown(95, 10, nullptr);  // column 8, 30 of 40 pixels high
  EXPECT_EQ(overlay->mCurrentColumn, 8);
  EXPECT_DOUBLE_EQ(knobs[8]->mValue, 0.75);
  EXPECT_EQ(touched.load(), 0);
  for (int i = 0; i < 12; ++i) overlay->mMenu.AppendItem("pattern");
  const MouseModifiers right{false, true, false, false, false};
  const double before = knobs[3]->mValue;
  for (const auto& [pick, value] : {std::pair{0, 0.0}, {11, 1.0}}) {
    backend.menuPicks.push_back({pick});
    overlay->HandleMouseDown(40, 10, &right);
    EXPECT_DOUBLE_EQ(overlay->mValue, value);
  }
  EXPECT_EQ(knobs[3]->mValue, before);  // the menu never moves a knob
  // Dismissed: nothing applied (not a stale or -1 choice).
  plug->log.clear();
  overlay->HandleMouseDown(40, 10, &right);
  EXPECT_TRUE(Changes().empty());
  EXPECT_DOUBLE_EQ(overlay->mValue, 1.0);
}

TEST_F(PluginControlTest, TextMenuShowsTheItemTheValueSelects) {
  IText style;
  auto* m = Add(new ITextPopupMenu(plug, 0, 0, 60, 20, 1, style, {"A", "B", "C"}, nullptr, "x:", true, true));
  auto* bare = Add(new ITextPopupMenu(plug, 0, 30, 60, 50, 2, style, {}, nullptr, "pre ", false, false));
  Attach();
  for (const auto& [value, text] : {std::pair{0.5, "x:B"}, {0.74, "x:B"}, {0.75, "x:C"}}) {
    m->mValue = value;
    m->RefreshShownText();
    EXPECT_STREQ(m->mShownText.Get(), text);
  }
  EXPECT_STREQ(bare->mShownText.Get(), "pre ");
}

struct Target {
  int presses = 0, alternates = 0, ticks = 0, lastArgument = -1;
  void Press() { ++presses; }
  void Alternate(int argument) {
    ++alternates;
    lastArgument = argument;
  }
  void Tick() { ++ticks; }
};

TEST_F(PluginControlTest, BoundSwitchCyclesWritesPairsAndReports) {
  const BitmapDescriptor three = Strip(10, 10, 3);
  int32_t line = 0;
  Target t;
  auto* s = Add(new IVoidSwitchControl<Target>(plug, 0, 0, &three, 5, {{2, &line}}));
  s->mPressAction.method = &Target::Press;
  s->mObject = &t;
  Attach();
  std::vector<double> seen;
  for (int i = 0; i < 4; ++i) {
    Click(5, 5);
    seen.push_back(s->mValue);
  }
  EXPECT_EQ(seen, (std::vector<double>{0.5, 1.0, 0.0, 0.5}));
  EXPECT_EQ(t.presses, 4);
  EXPECT_EQ(line, 2);
  // A right press without an alternate action runs nothing, yet the pairs
  // are written and the release reports the dummy parameter.
  line = 0;
  plug->log.clear();
  Mouse(NSEventTypeRightMouseDown, 5, 5);
  Mouse(NSEventTypeRightMouseUp, 5, 5);
  EXPECT_EQ(t.presses, 4);
  EXPECT_EQ(line, 2);
  EXPECT_EQ(Changes().back(), "change 1093 0");
}

TEST_F(PluginControlTest, ContactButtonStepsItsMenuAndHoldsThePressedFrame) {
  const BitmapDescriptor two = Strip(10, 10, 2);
  auto* menu = Add(new ISimpleMenu(plug, 0, 0, 0, 0, {"a", "b", "c", "d", "e"}));
  int32_t item = -1;
  auto* next = Add(new IVoidContactControl<Target>(plug, 0, 0, &two, {{0, &item}}, 4, menu));
  auto* back = Add(new IVoidContactControl<Target>(plug, 20, 0, &two, {{0, &item}}, 3, menu));
  Attach();
  menu->mMenu.mChosenItemIdx = 4;
  next->HandleMouseDown(0, 0, nullptr);
  EXPECT_EQ(menu->mMenu.mChosenItemIdx, 0);
  EXPECT_EQ(item, 0);
  back->HandleMouseDown(0, 0, nullptr);
  EXPECT_EQ(menu->mMenu.mChosenItemIdx, 4);
  EXPECT_EQ(item, 4);
  EXPECT_EQ(menu->mMenu.GetItem(4)->mFlags, IPopupMenuItem::kChecked);
  EXPECT_EQ(menu->mMenu.GetItem(0)->mFlags, 0);
  // However short the click, frame 2 shows for 3 ticks after the release.
  Click(5, 5);
  std::vector<int> shown;
  for (int i = 0; i < 4; ++i) {
    Tick();
    shown.push_back(next->mShownFrame);
  }
  EXPECT_EQ(shown, (std::vector<int>{2, 2, 1, 1}));
}

TEST_F(PluginControlTest, TabRowPressOutsideEveryTabAndTheTickControl) {
  const BitmapDescriptor four = Strip(40, 10, 4);
  Target t;
  auto* tabs = Add(new IVoidFramesControl<Target>(plug, 0, 0, &four, true, nullptr, {}));
  tabs->mPressAction.method = &Target::Press;
  tabs->mObject = &t;
  auto* dummy = Add(new DrawDummy<Target>(plug));
  dummy->mTickAction.method = &Target::Tick;
  dummy->mObject = &t;
  Attach();
  EXPECT_EQ(tabs->mTabs[2], IRECT(20, 0, 30, 10));  // one frame, cut into four columns
  tabs->HandleMouseDown(25, 5, nullptr);
  EXPECT_DOUBLE_EQ(tabs->mValue, 2.0 / 3);
  plug->log.clear();
  tabs->HandleMouseDown(90, 90, nullptr);  // outside every tab
  EXPECT_DOUBLE_EQ(tabs->mValue, 2.0 / 3);
  EXPECT_EQ(t.presses, 2);
  EXPECT_EQ(Changes(), std::vector<std::string>{"change 1093 0"});
  const int ticks = t.ticks;
  Tick(3);
  EXPECT_EQ(t.ticks, ticks + 3);
}

TEST_F(PluginControlTest, RadioRowPressBetweenButtonsSendsTheValueAgain) {
  const BitmapDescriptor button = Strip(16, 10, 2);
  std::atomic<int32_t> touched{-1};
  auto* radio = Add(new IMyRadioControl(plug, IRECT(0, 0, 320, 20), 5, &button, &touched));
  Attach();
  Click(21, 5);
  EXPECT_DOUBLE_EQ(radio->mValue, 1.0 / 15);
  EXPECT_EQ(touched, 5);
  plug->log.clear();
  radio->mDirty = false;
  Click(18, 5);  // in the gap between buttons 0 and 1
  EXPECT_DOUBLE_EQ(radio->mValue, 1.0 / 15);
  EXPECT_TRUE(radio->mDirty);
  EXPECT_EQ(Changes(), std::vector<std::string>{"change 5 0.0666667"});
}

TEST_F(PluginControlTest, GridPicksOnReleaseOnly) {
  const BitmapDescriptor grid = Strip(100, 100, 1);
  auto* g5 = Add(new IGridOverlayControl(plug, 0, 0, 3, &grid));
  g5->mItemCount = 10;
  g->mHandleMouseOver = true;
  Attach();
  Mouse(NSEventTypeMouseMoved, 65, 45);  // column 3, row 2
  plug->log.clear();
  Mouse(NSEventTypeLeftMouseDown, 65, 45);
  EXPECT_TRUE(Changes().empty());  // the press changes nothing
  Mouse(NSEventTypeLeftMouseUp, 65, 45);
  EXPECT_DOUBLE_EQ(g5->mValue, 13.0 / 24);
  EXPECT_EQ(Changes(), std::vector<std::string>{"change 3 0.541667"});
  EXPECT_EQ(g5->mLastValidValue, 0.0);  // 13/24 is not below 10/25
  Mouse(NSEventTypeMouseMoved, 5, 25);  // item 5
  Click(5, 25);
  EXPECT_DOUBLE_EQ(g5->mLastValidValue, 5.0 / 24);
}

TEST_F(PluginControlTest, KnobKeepsItsLabelAndRingAreasAndAGearingCopy) {
  const BitmapDescriptor strip = Strip(10, 10, 2);
  auto* k = Add(new IKnobMultiControlNoText(plug, 10, 10, 30, 40, 1, &strip, 4.0, nullptr, 0, false));
  auto* remote = Add(new IKnobMultiRemoteControl(plug, 10, 10, 30, 40, 1, k, nullptr, nullptr));
  Attach();
  EXPECT_EQ(k->mLabelRECT, IRECT(10, 20, 30, 40));
  EXPECT_EQ(k->mGearingCopy, 4.0);
  const IColor tint{255, 128, 128, 128};
  ColourPointer tintPointer = &tint;
  k->mColourRef = &tintPointer;
  k->mRingMargin = 3;
  Draw(k);
  EXPECT_EQ(k->mRingRECT, IRECT(7, 7, 33, 43));
  EXPECT_EQ(k->mRingRadius, 13);
  // A two-zone knob takes over the copy, not the knob's working gearing.
  k->mGearingCopy = 6.0;
  remote->PrepareMouseDown(20, 20);
  EXPECT_EQ(remote->mGearing, 6.0);
}

TEST_F(PluginControlTest, StepCellLabelInsetsOverlayAndCircularMark) {
  // White cells, so that a multiplied tint shows.
  const auto white = [&](int32_t w, int32_t h) {
    BitmapDescriptor b = Strip(w, h, 1);
    PIX_SolidRect(b.bitmap, 0, 0, w, h, PIX_MakePixel(255, 255, 255, 255), 1.0f, Copy);
    return b;
  };
  const BitmapDescriptor cell = white(20, 20);
  const IColor tint{255, 128, 128, 128};
  ColourPointer tintPointer = &tint;
  auto* number = Add(new NumberLabel(plug, 0, 0, &cell, 7, IText{}));
  auto* step = Add(new StepLengthControl(plug, 30, 0, 1, &cell, 3, &tintPointer, IText{}));
  auto* tap = Add(new TapSelector(plug, 60, 0, 2, &cell, 4, IText{}));
  Attach();
  number->mColourRef = &tintPointer;
  const auto red = [&](int x, int y) { return int(PIX_PixelR(At(x, y))); };
  // Circular: the mark leaves the corners alone; otherwise the whole cell is tinted.
  Draw(number);
  EXPECT_EQ(red(0, 0), 255);
  EXPECT_NEAR(red(10, 10), 128, 1);
  EXPECT_EQ(number->mTextRECT, IRECT(0, 3, 20, 17));
  number->mCircular = false;
  Draw(number);
  EXPECT_NEAR(red(0, 0), 128, 1);
  // The step cell's overlay: multiplied at full alpha by default, or a
  // half-weighted plain copy.
  Draw(step);
  EXPECT_NEAR(red(31, 1), 128, 1);
  EXPECT_EQ(step->mTextRECT, IRECT(30, 0, 50, 20));  // no inset
  step->mOverlayBlend = 1;
  step->mOverlayAlpha = 0.5f;
  step->mTextInset = 2;
  Draw(step);
  EXPECT_NEAR(red(31, 1), 191, 2);
  EXPECT_EQ(step->mTextRECT, IRECT(30, 2, 50, 18));
  Draw(tap);
  EXPECT_EQ(tap->mTextRECT, IRECT(60, 3, 80, 17));
}

TEST_F(PluginControlTest, ColourDotsInARowOrAColumnAndTheGridsDrawingCellSize) {
  const IColor first{255, 200, 0, 0}, second{255, 0, 0, 200};
  ColourPointer p1 = &first, p2 = &second;
  auto* row = Add(new IColorPanel(plug, IRECT(0, 0, 20, 10)));
  auto* column = Add(new IColorPanel(plug, IRECT(30, 0, 40, 40)));
  const BitmapDescriptor image = Strip(100, 100, 1);
  auto* grid = Add(new IGridOverlayControl(plug, 0, 50, 3, &image));
  Attach();
  row->SetColours({&p1, &p2});
  Draw(row);  // cells 10 wide: dots at (5, 5) and (15, 5), radius 4
  EXPECT_EQ(At(5, 5), ColourToPixel(first));
  EXPECT_EQ(At(15, 5), ColourToPixel(second));
  column->SetColours({&p1, &p2});
  column->mCells[0] = IRECT(30, 0, 40, 20);
  column->mCells[1] = IRECT(30, 20, 40, 40);
  column->mHorizontal = false;
  Draw(column);  // x from the first cell, y from each: (35, 10) and (35, 30), radius 8
  EXPECT_EQ(At(35, 10), ColourToPixel(first));
  EXPECT_EQ(At(35, 30), ColourToPixel(second));
  // The highlight follows the drawing copy of the cell size.
  grid->mHoverColumn = 1;
  grid->mDrawCellWidth = 30;
  Draw(grid);
  EXPECT_NE(PIX_PixelG(At(34, 60)), 0);  // left edge at 4 + 30
  EXPECT_EQ(PIX_PixelG(At(24, 60)), 0);  // not at 4 + 20
}

TEST_F(PluginControlTest, StepCellsMeterWaveAndLines) {
  const BitmapDescriptor cell = Strip(10, 10, 2);
  auto* step = Add(new StepLengthControl(plug, 0, 0, 1, &cell, 15, DefaultColourRef, IText{}));
  auto* tap16 = Add(new TapSelector(plug, 20, 0, 2, &cell, 16, IText{}));
  auto* tap1 = Add(new TapSelector(plug, 40, 0, 2, &cell, 1, IText{}));
  const IColor lit{255, 200, 100, 50};
  auto* meter = Add(new RectMeter(plug, 100, 0, 120, 50, &lit));
  const double table[5] = {0.0, 1.0, 0.0, -1.0, 0.0};
  auto* wave = Add(new WaveDraw(plug, IRECT(0, 60, 8, 80), table, 4));
  auto* lines = Add(new HLines(plug, IRECT(130, 10, 150, 90), 2, 7.0f, IColor{255, 9, 9, 9}));
  Attach();
  EXPECT_STREQ(step->mLabel, "16");
  step->HandleMouseUp(0, 0, nullptr);
  EXPECT_DOUBLE_EQ(step->mValue, 0.9999);
  tap16->HandleMouseDown(0, 0, nullptr);
  tap1->HandleMouseDown(0, 0, nullptr);
  EXPECT_DOUBLE_EQ(tap16->mValue, 1.0);
  EXPECT_DOUBLE_EQ(tap1->mValue, 0.0);
  // At 0 the meter's 2-pixel line starts on the inner bottom (row 48).
  meter->mValue = 0;
  Draw(meter);
  EXPECT_EQ(At(110, 48), ColourToPixel(lit));
  EXPECT_EQ(At(110, 49), ColourToPixel(lit));
  EXPECT_EQ(At(110, 47), 0u);
  meter->mValue = 1.0;
  meter->SetGreyedOut(true);
  Draw(meter);
  EXPECT_EQ(At(110, 10), 0u);
  // The wave's points are doubled; reading from half way starts with the
  // second half and never leaves the points, even for a far marker.
  ASSERT_EQ(wave->mPoints.size(), 16u);
  wave->mReadOffset = 4;
  EXPECT_EQ(wave->PointAt(wave->mReadOffset), wave->mPoints[4]);
  wave->mMarkerPosition = 1e6;
  Draw(wave);
  // Two lines: exactly one, at y start + spacing.
  Draw(lines);
  EXPECT_EQ(At(140, 17), ColourToPixel(IColor{255, 9, 9, 9}));
  EXPECT_EQ(At(140, 10), 0u);
  EXPECT_EQ(At(140, 24), 0u);
}

}  // namespace
}  // namespace guitest
