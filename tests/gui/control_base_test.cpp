// The control base and the framework controls.
#include "gui/controls/framework_controls.h"
#include "gui_fixture.h"

namespace guitest {
namespace {

// Checks value, greying, hit testing, prompt and picture handling in the control base and the
// framework controls. The tests add controls to the fixture's editor or build them on the stack,
// set fields by hand, then act through a direct call or a window event. Results are read from
// fields, the plug-in's "change" lines, the backend's records or the drawn pixels. Controls go in
// before Attach, which pushes the parameter values and opens the window that Click and Mouse send
// to.
class ControlTest : public EditorFixture {};

struct WheelKnob : IKnobControl {
  using IKnobControl::IKnobControl;
  bool DrawSelf(IGraphicsSurface*) override { return true; }
};

TEST_F(ControlTest, MarkChangedClampsAndSendsUserValues) {
  auto* c = Add(new ProbeControl(plug, IRECT(0, 0, 10, 10), 1));
  auto* free = Add(new ProbeControl(plug, IRECT(0, 0, 10, 10)));
  Attach();
  c->mValue = 1.2;
  c->MarkChanged(true);
  // The control's own limits narrow the range from 0..1: 1.2 was cut to 1 above, and 0.1 is now
  // raised to 0.2.
  c->mClampLo = 0.2;
  c->mClampHi = 0.9;
  c->mValue = 0.1;
  c->MarkChanged(true);
  EXPECT_EQ(Changes(), (std::vector<std::string>{"change 1 1", "change 1 0.2"}));
  // With no parameter bound, the value is still clamped (3 becomes 1) and the control marked
  // dirty, but the plug-in hears nothing, so the log stays at two lines.
  free->mValue = 3;
  free->mDirty = false;
  free->MarkChanged(true);
  EXPECT_EQ(free->mValue, 1.0);
  EXPECT_TRUE(free->mDirty);
  EXPECT_EQ(Changes().size(), 2u);
}

TEST_F(ControlTest, GreyingHitRectanglesAndDrawFlags) {
  ProbeControl c(plug, IRECT(10, 10, 20, 20));
  c.mBlend.weight = 0.6f;
  c.SetGreyedOut(true);
  EXPECT_EQ(c.mBlend.weight, 0.25f);
  // Ending the greyed state sets full weight; the 0.6 from before is not restored.
  c.SetGreyedOut(false);
  EXPECT_EQ(c.mBlend.weight, 1.0f);
  // The right and bottom edges are outside: a rectangle from 10 to 20 holds 10 to 19, so
  // neighbours share no pixel.
  const struct {
    int x, y;
    bool in;
  } points[] = {{10, 10, true}, {19, 19, true}, {20, 15, false}, {15, 20, false}, {9, 15, false}};
  for (const auto& p : points) EXPECT_EQ(c.ContainsPoint(p.x, p.y), p.in) << p.x << "," << p.y;
  ProbeControl empty(plug, IRECT());
  EXPECT_FALSE(empty.ContainsPoint(0, 0));
  // A value from the plug-in during a draw keeps the control dirty once more.
  c.mDefaultValue = 0;
  c.ReceivePluginValue(0.5);
  EXPECT_TRUE(c.mRedrawPending);
  EXPECT_TRUE(c.MarkDrawn());
  EXPECT_FALSE(c.mRedrawPending);
  EXPECT_FALSE(c.MarkDrawn());
}

TEST_F(ControlTest, PromptBoxAndValueDisplay) {
  auto* c = Add(new ProbeControl(plug, IRECT(100, 50, 150, 70), 1));
  IText style;
  auto* display = Add(new ITextControl(plug, IRECT(0, 0, 50, 10), &style, ""));
  auto* name = Add(new ITextControl(plug, IRECT(0, 10, 50, 20), &style, ""));
  c->mValueDisplay = display;
  c->mNameDisplay = name;
  c->mPromptDisabled = false;
  plug->GetParam(1)->mDisplayPrecision = 2;
  Attach();
  c->PromptForValue();
  ASSERT_NE(backend.editing, nullptr);
  const NSRect f = backend.editing->frame();  // (105, 52, 145, 68) in the 100-high editor
  // The field's frame is one pixel larger each way than the box and starts one lower, so that is
  // undone before converting. The box is 40 by 16 around the control's centre (125, 60).
  EXPECT_EQ(IGraphicsMac::FromViewRect(NSMakeRect(f.origin.x, f.origin.y + 1, f.size.width - 1, f.size.height - 1), 100),
            IRECT(105, 52, 145, 68));
  backend.editing->abortEditing();
  c->mValue = 0.5;
  c->MarkChanged(true);
  EXPECT_STREQ(display->mStr.Get(), "0.50 dB");
  EXPECT_STREQ(name->mStr.Get(), "P1");
  // A display text replaces number and unit; the space that parts them stays, hence "off " with a
  // trailing blank.
  plug->GetParam(1)->AddDisplayText(0, "off");
  c->mValue = 0;
  c->MarkChanged(true);
  EXPECT_STREQ(display->mStr.Get(), "off ");
}

TEST_F(ControlTest, PromptMarksRedrawPendingEvenWithoutAPrompt) {
  // Index 9999 is past the plug-in's 8 parameters. Having an index at all is enough to request a
  // redraw; index -1 or a disabled prompt returns without one.
  ProbeControl noParam(plug, IRECT(0, 0, 10, 10), 9999), noPlug(nullptr, IRECT(0, 0, 10, 10), 1),
      unbound(plug, IRECT(0, 0, 10, 10)), disabled(plug, IRECT(0, 0, 10, 10), 1);
  noParam.mPromptDisabled = noPlug.mPromptDisabled = unbound.mPromptDisabled = false;
  disabled.mPromptDisabled = true;
  for (auto* c : {&noParam, &noPlug, &unbound, &disabled}) {
    c->mRedrawPending = false;
    c->PromptForValue();
  }
  EXPECT_TRUE(noParam.mRedrawPending);  // no surface attached either
  EXPECT_TRUE(noPlug.mRedrawPending);
  EXPECT_FALSE(unbound.mRedrawPending);
  EXPECT_FALSE(disabled.mRedrawPending);
  EXPECT_EQ(backend.editing, nullptr);
}

TEST_F(ControlTest, BitmapFramesAndSwitchStates) {
  const BitmapDescriptor five = Strip(10, 20, 5);
  auto* b = Add(new IBitmapControl(plug, 0, 0, -1, &five, 0));
  const BitmapDescriptor three = Strip(10, 10, 3), one = Strip(10, 10, 1);
  auto* s3 = Add(new ISwitchControl(plug, 20, 0, 2, &three, 0));
  auto* s1 = Add(new ISwitchControl(plug, 40, 0, 3, &one, 0));
  Attach();
  EXPECT_EQ(b->mRECT, IRECT(0, 0, 10, 20));
  for (const auto& [value, frame] : {std::pair{0.5, 2}, {1.0, 4}, {0.0, 0}, {0.3, 1}}) {
    b->mValue = value;
    Draw(b);
    EXPECT_EQ(FrameAt(5, 10), frame) << value;
  }
  std::vector<double> seen;
  for (int i = 0; i < 4; ++i) {
    Click(25, 5);
    seen.push_back(s3->mValue);
  }
  EXPECT_EQ(seen, (std::vector<double>{0.5, 1.0, 0.0, 0.5}));
  // A single frame leaves nothing to step through, so the switch flips between 0 and 1.
  Click(45, 5);
  EXPECT_EQ(s1->mValue, 1.0);
  Click(45, 5);
  EXPECT_EQ(s1->mValue, 0.0);
  // A double click is the press and then another press.
  Mouse(NSEventTypeLeftMouseDown, 45, 5);
  Mouse(NSEventTypeLeftMouseUp, 45, 5);
  Mouse(NSEventTypeLeftMouseDown, 45, 5, 0, 2);
  EXPECT_EQ(s1->mValue, 0.0);
}

TEST_F(ControlTest, InvisibleSwitchRadioRowWheelAndLinks) {
  auto* inv = Add(new IInvisibleSwitchControl(plug, IRECT(0, 80, 10, 90), 4));
  const BitmapDescriptor button = Strip(16, 10, 2);
  auto* radio = Add(new IRadioButtonsControl(plug, IRECT(0, 0, 320, 20), 5, &button));
  auto* knob = Add(new WheelKnob(plug, IRECT(0, 30, 10, 40), 6));
  auto* url = Add(new IURLControl(plug, IRECT(20, 80, 30, 90)));
  url->SetLinks("https://a.example", "https://b.example", "");
  Attach();
  for (const auto& [from, to] : {std::pair{0.4, 1.0}, {0.5, 0.0}}) {
    inv->mValue = from;
    inv->HandleMouseDown(0, 0, nullptr);
    EXPECT_EQ(inv->mValue, to);
  }
  EXPECT_EQ(radio->mButtons[1], IRECT(20, 0, 36, 10));  // gap (320 - 256) / 15 = 4
  Click(21, 5);
  // Sixteen buttons map to 0..1 in steps of 1/15, and x = 21 falls in button 1.
  EXPECT_DOUBLE_EQ(radio->mValue, 1.0 / 15);
  plug->log.clear();
  Click(18, 5);  // in the gap: the old value again
  EXPECT_EQ(Changes(), std::vector<std::string>{"change 5 0.0666667"});
  // A wheel delta of 3 moves the value by 0.03; Shift or Control makes it ten times finer.
  for (const auto& [flags, step] : {std::pair{uint64_t(0), 0.03}, {NSEventModifierFlagShift, 0.003},
                                     {NSEventModifierFlagControl, 0.003}}) {
    knob->mValue = 0.5;
    NSEvent e(NSEventTypeScrollWheel, ViewPoint(5, 35), flags, window);
    e.setDeltaY(3);
    window->sendEvent(&e);
    EXPECT_DOUBLE_EQ(knob->mValue, 0.5 + step);
  }
  // While the platform refuses to open links, the next one is tried; the first success ends the
  // search.
  backend.urlsOpen = false;
  Click(25, 85);
  EXPECT_EQ(backend.urls, (std::vector<std::string>{"https://a.example", "https://b.example"}));
  backend.urlsOpen = true;
  backend.urls.clear();
  Click(25, 85);
  EXPECT_EQ(backend.urls, std::vector<std::string>{"https://a.example"});
}

}  // namespace
}  // namespace guitest
