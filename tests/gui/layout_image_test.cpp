// Every control class in its states on one surface, drawn with the text
// engine of fixed metrics, against a reference image. The reference is
// rewritten only when VT_UPDATE_GOLDEN=1 is set by hand.
#include <sys/stat.h>

#include <cstdlib>
#include <memory>

#include "gui/controls/bound_buttons.h"
#include "gui/controls/display_controls.h"
#include "gui/controls/knob_controls.h"
#include "gui/controls/text_menu_controls.h"
#include "gui_fixture.h"
#include "raster/pix_area.h"
#include "raster/pix_bitmap_utils.h"
#include "raster/pix_circle.h"
#include "raster/pix_png.h"
#include "raster/pix_sysbitmap.h"

namespace guitest {
namespace {

// Compares one picture, holding the controls in chosen states, with a stored image. The fixture is
// given a larger editor, Picture makes the film strips, and the test adds controls, sets values,
// tints, greying and hover marks by hand, then opens the window and paints. The editor's draw
// bitmap is then either written as the new reference or compared with the old one. Coordinates,
// strip sizes and the order of the Add calls shape the image, so changing them can call for a new
// reference. Owner only supplies a type for the button templates.
struct Owner {
  void Action() {}
};

class LayoutImageTest : public EditorFixture {
 protected:
  void SetUp() override {
    EditorFixture::SetUp();
    // The base has just made a 200 by 100 editor. Nothing is attached yet, so the plug-in does not
    // own it and it can be swapped; TearDown then handles the new one.
    delete g;
    g = new IGraphicsMac(plug, 480, 320, 25, "com.example.gui-test");
  }
  // Frames of distinct colours with a light marker whose position moves
  // with the frame, on a transparent ground, so blends and frames show.
  BitmapDescriptor Picture(int32_t w, int32_t h, int32_t frames) {
    auto* b = new PIX_MemBitmap(w, h * frames, 4);
    // Cleared first, because the frames below leave a one-pixel border unpainted.
    PIX_SolidRect(b, 0, 0, w, h * frames, 0, 1.0f, Copy);
    for (int32_t f = 0; f < frames; ++f) {
      const int32_t top = f * h;
      // Red cycles every 4 frames and blue every 5, so the colours repeat only after 20. Frame 1
      // has red 90 and blue 130, frame 5 red 90 and blue 160.
      PIX_SolidRect(b, 1, top + 1, w - 2, h - 2, PIX_MakePixel(255, 40 + 50 * (f % 4), 90, 160 - 30 * (f % 5)), 1.0f,
                    Copy);
      // The marker runs from the left edge of the body to the right: at width 30 with 11 frames it
      // starts at 1, reaches 14 in frame 5 and ends at 27. A single frame takes the middle, which
      // also keeps the divisor from being zero.
      const int32_t mx = frames > 1 ? 1 + (w - 4) * f / (frames - 1) : w / 2;
      PIX_SolidRect(b, mx, top + h / 2 - 1, 2, 2, PIX_MakePixel(255, 250, 250, 250), 1.0f, Copy);
    }
    strips.emplace_back(b);
    return BitmapDescriptor{b, w, h * frames, frames, false};
  }
};

TEST_F(LayoutImageTest, EveryControlInItsStates) {
  Owner owner;
  IText label;
  label.fontName = FontName("Arial");
  label.size = 10;
  label.colour = IColor{255, 230, 230, 230};
  IText left = label;
  left.alignment = 0;
  const IColor orange{255, 240, 150, 60}, teal{255, 60, 190, 170}, dim{255, 30, 30, 35};
  static ColourPointer orangePtr = nullptr, tealPtr = nullptr;
  orangePtr = &orange;
  tealPtr = &teal;

  const BitmapDescriptor bg = Picture(480, 320, 1);
  const BitmapDescriptor knob = Picture(30, 30, 11), sw = Picture(24, 12, 2), three = Picture(24, 12, 3);
  const BitmapDescriptor cell = Picture(16, 16, 2), tabs = Picture(96, 16, 4), grid = Picture(100, 60, 1);
  // The background and the title panel come first, as the later controls lie on top of them.
  Add(new IBitmapControl(plug, 0, 0, -1, &bg, 1));
  Add(new IPanelControl(plug, IRECT(4, 4, 476, 28), dim));
  Add(new ITextControl(plug, IRECT(8, 8, 200, 24), &left, "every control"));
  // Framework controls.
  auto* bmp = Add(new IBitmapControl(plug, 8, 36, 1, &knob, 0));
  bmp->mValue = 0.5;
  auto* on = Add(new ISwitchControl(plug, 44, 36, 2, &sw, 0));
  on->mValue = 1;
  Add(new ISwitchControl(plug, 44, 52, 3, &sw, 0));
  Add(new IInvisibleSwitchControl(plug, IRECT(72, 36, 90, 50), 4));
  const BitmapDescriptor dot = Picture(8, 8, 2);
  auto* radio = Add(new IRadioButtonsControl(plug, IRECT(96, 36, 316, 44), 5, &dot));
  radio->mValue = 3.0 / 15;
  Add(new IURLControl(plug, IRECT(320, 36, 340, 50)));
  // Knobs: tinted circle, tinted square with a margin, greyed.
  auto* k1 = Add(new IKnobMultiControlNoText(plug, 8, 70, 38, 100, 6, &knob, 4, nullptr, 0, false));
  k1->mColourRef = &orangePtr;
  k1->mValue = 0.3;
  auto* k2 = Add(new IKnobMultiControlNoText(plug, 48, 70, 78, 100, 7, &knob, 4, nullptr, 0, false));
  k2->mColourRef = &tealPtr;
  k2->mRingAsCircle = false;
  k2->mRingMargin = 2;
  k2->mValue = 0.9;
  auto* k3 = Add(new IKnobMultiControlNoText(plug, 88, 70, 118, 100, -1, &knob, 4, nullptr, 0, false));
  // Three steps are fewer than the 11 frames, so 0.6 becomes step 2 and the frame position 10 x 2
  // / 3, about 6.7.
  k3->mSteps = 3;
  k3->mValue = 0.6;
  k3->SetGreyedOut(true);
  Add(new IKnobMultiRemoteControl(plug, 88, 70, 118, 100, -1, k3, nullptr, nullptr));
  IKnobMultiControlNoText* bars[16];
  for (int i = 0; i < 16; ++i) {
    // Sixteen bars at a pitch of 10, with 2 pixels between them, span 130 to 290, the width of the
    // overlay laid over them below.
    bars[i] = Add(new IKnobMultiControlNoText(plug, 130 + 10 * i, 70, 138 + 10 * i, 100, -1, &cell, 4, nullptr, 0, false));
    // Runs through 0, 0.25, 0.5, 0.75 and 1, then starts again at the sixth bar.
    bars[i]->mValue = (i % 5) / 4.0;
  }
  auto* overlay = Add(new IInvColOverlayControl<IKnobMultiControlNoText>(plug, 130, 70, 290, 100, -1, bars, nullptr,
                                                                          &tealPtr, nullptr, nullptr));
  overlay->mGridLines = 3;
  overlay->mGridSpacing = 10;
  // Text, menu and panel controls.
  Add(new ITextPopupMenu(plug, 8, 110, 108, 128, -1, label, {"ONE", "TWO", "THREE"}, nullptr, "> ", true, true))
      ->mValue = 0.5;
  Add(new IParamPopupMenu(plug, 116, 112, -1, &three, nullptr))->mValue = 1.0;
  Add(new IEmptyPopupMenu(plug, IRECT(150, 110, 170, 128), -1, nullptr));
  IMyTextControl::StyleRecord framed{"FRAMED", true, true, true, nullptr, nullptr, &orange};
  Add(new IMyTextControl(plug, 180, 110, 260, 128, label, framed));
  // Takes the same style as the control before, so apart from position only the greying differs.
  auto* greyed = Add(new IMyTextControl(plug, 268, 110, 348, 128, label, framed));
  greyed->SetGreyedOut(true);
  auto* high = Add(new IMyTextControl(plug, 356, 110, 436, 128, label, "HIGH"));
  high->mHighlightColour = &teal;
  high->SetHighlight(true);
  // This menu and the preset menu have empty rectangles: they are attached with the rest but claim
  // no area of the picture.
  Add(new ISimpleMenu(plug, 0, 0, 0, 0, {"a"}));
  Add(new IPresetMenu(plug, IRECT()));
  Add(new IMyPanelControl(plug, IRECT(8, 136, 60, 156), &teal, 4.0f, true));
  Add(new IMyPanelControl(plug, IRECT(68, 136, 120, 156), &orange, 0.0f, false))->mBlend = IChannelBlend{2, 0.5f};
  // Plug-in-bound buttons.
  auto* vs = Add(new IVoidSwitchControl<Owner>(plug, 130, 140, &three, 0, {}));
  vs->mColourRef = &orangePtr;
  vs->mValue = 0.5;
  auto* contact = Add(new IVoidContactControl<Owner>(plug, 160, 140, &sw, {}, 0, nullptr));
  // Frame 2 is the held-down picture, frame 1 the resting one; it is set by hand, since no click
  // is sent.
  contact->mShownFrame = 2;
  auto* frames = Add(new IVoidFramesControl<Owner>(plug, 190, 140, &tabs, true, nullptr, {}));
  frames->mValue = 1.0 / 3;
  frames->mTintedTabs = 2;
  frames->mTabColours = {&orangePtr, &tealPtr};
  Add(new IVoidInvContactControl<Owner>(plug, 290, 140, 300, 150, {}, false));
  Add(new DrawDummy<Owner>(plug))->mObject = &owner;
  Add(new IMySwitchControl(plug, 310, 140, &sw))->mValue = 1;
  auto* myRadio = Add(new IMyRadioControl(plug, IRECT(340, 140, 476, 148), -1, &dot, nullptr));
  myRadio->mValue = 1;
  // Step, selector and display controls.
  auto* picker = Add(new IGridOverlayControl(plug, 8, 170, -1, &grid));
  // Stands in for a pointer resting over the grid, since no mouse event is sent.
  picker->mHoverColumn = 2;
  picker->mHoverRow = 1;
  // Cells count from 0 and are labelled from 1, so index 6 reads 7.
  auto* step = Add(new StepLengthControl(plug, 120, 170, -1, &cell, 6, &tealPtr, label));
  step->mFrameIndex = 1;
  Add(new StepLengthControl(plug, 140, 170, -1, &cell, 7, DefaultColourRef, label))->SetGreyedOut(true);
  auto* number = Add(new NumberLabel(plug, 160, 170, &cell, 12, label));
  number->mColourRef = &orangePtr;
  auto* tap = Add(new TapSelector(plug, 180, 170, -1, &cell, 9, label));
  tap->mColourRef = &tealPtr;
  auto* round = Add(new IBlendRoundSwitchControl(plug, 200, 170, -1, &cell, 0));
  round->mColourRef = &orangePtr;
  round->mValue = 1;
  auto* tinted = Add(new IBlendBitmapControl(plug, 220, 170, &cell));
  tinted->mColourRef = &tealPtr;
  Add(new HLines(plug, IRECT(120, 196, 240, 230), 4, 8.0f, IColor{255, 200, 200, 200}));
  static double table[65];
  // One full sine period over 64 steps; the 65th entry repeats the start, closing the curve.
  for (int i = 0; i <= 64; ++i) table[i] = std::sin(i * 3.14159265358979 / 32);
  auto* wave = Add(new WaveDraw(plug, IRECT(250, 170, 330, 210), table, 64));
  wave->mColourRef = &tealPtr;
  wave->mCentreY = 190;
  wave->mMarkerPosition = 20;
  wave->mReadOffset = 10;
  static std::atomic<double> level{0.25};
  auto* levelWave = Add(new WaveDraw(plug, IRECT(340, 170, 420, 210), table, 64));
  levelWave->mColourRef = &orangePtr;
  levelWave->mLevelMode = true;
  levelWave->mLevelSource = &level;
  levelWave->mMarkerPosition = 40;
  auto* greyWave = Add(new WaveDraw(plug, IRECT(250, 220, 330, 260), table, 64));
  greyWave->mColourRef = &tealPtr;
  greyWave->SetGreyedOut(true);
  static const bool background = true;
  auto* line = Add(new RectMeter(plug, 430, 170, 444, 260, &orange));
  line->mBackground = &background;
  line->mValue = 0.6;
  auto* bar = Add(new RectMeter(plug, 450, 170, 464, 260, &teal));
  bar->mLineMode = false;
  bar->mValue = 0.4;
  auto* panel = Add(new IColorPanel(plug, IRECT(8, 270, 208, 290)));
  panel->SetColours({&orangePtr, &tealPtr, DefaultColourRef});
  Attach();
  // Paints now instead of waiting for a Tick, so the test does not advance the virtual clock
  // before the picture is taken.
  window->displayIfNeeded();

  PIX_IBitmap* actual = g->GetDrawBitmap();
  const std::string golden = std::string(VT_GUI_GOLDEN_DIR) + "/controls.png";
  const char* update = std::getenv("VT_UPDATE_GOLDEN");
  // Any value other than "1" still compares. A rewrite ends the test here, with nothing checked
  // but the writing.
  if (update && std::string(update) == "1") {
    ASSERT_TRUE(PIX_WritePngFile(golden.c_str(), actual, true));
    return;
  }
  std::unique_ptr<PIX_IBitmap> expected(PIX_ReadPngFile(golden.c_str(), nullptr));
  ASSERT_TRUE(expected) << "no reference image " << golden;
  RasterBox box{};
  const int differs = PIX_CompareBitmaps(expected.get(), actual, &box);
  if (differs != 0) {
    // The result is ignored, as the directory may be left from an earlier run. The picture is
    // saved before the failure is reported, so the message can point to it.
    mkdir(VT_GUI_OUTPUT_DIR, 0755);
    PIX_WritePngFile(VT_GUI_OUTPUT_DIR "/controls-actual.png", actual, true);
  }
  EXPECT_EQ(differs, 0) << "differs in " << box.x << "," << box.y << " " << box.width << "x" << box.height
                        << "; actual written to " << VT_GUI_OUTPUT_DIR;
}

}  // namespace
}  // namespace guitest
