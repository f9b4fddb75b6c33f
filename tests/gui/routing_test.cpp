// How the surface routes presses, releases, drags, double clicks, hover,
// the wheel and keys to its controls, and how the view converts events.
#include "gui_fixture.h"

namespace guitest {
namespace {

class RoutingTest : public EditorFixture {};

TEST_F(RoutingTest, LaterControlWinsAndGreyedOrHiddenOnesAreNeverHit) {
  auto* under = Add(new ProbeControl(plug, IRECT(10, 10, 50, 50), 1));
  auto* over = Add(new ProbeControl(plug, IRECT(10, 10, 50, 50), 2));
  Attach();
  Click(20, 20);
  Mouse(NSEventTypeScrollWheel, 20, 20);
  EXPECT_EQ(over->calls, (std::vector<std::string>{"down", "up", "wheel 0"}));
  EXPECT_TRUE(under->calls.empty());
  EXPECT_EQ(plug->log, (std::vector<std::string>{"begin 2", "end 2"}));
  for (bool grey : {true, false}) {
    over->calls.clear();
    under->calls.clear();
    if (grey) over->SetGreyedOut(true);
    else {
      over->SetGreyedOut(false);
      over->SetHiddenState(true);
    }
    Click(20, 20);
    EXPECT_TRUE(over->calls.empty());
    EXPECT_EQ(under->calls, (std::vector<std::string>{"down", "up"}));
  }
}

TEST_F(RoutingTest, ReleaseWithoutCaptureStillEndsTheGesture) {
  auto* a = Add(new ProbeControl(plug, IRECT(10, 10, 50, 50), 3));
  Attach();
  Mouse(NSEventTypeLeftMouseUp, 20, 20);
  EXPECT_EQ(a->calls, (std::vector<std::string>{"up"}));
  EXPECT_EQ(plug->log, (std::vector<std::string>{"end 3"}));
}

TEST_F(RoutingTest, DragsMoveByTheStepAndSkipTheSamePosition) {
  auto* a = Add(new ProbeControl(plug, IRECT(10, 10, 50, 50)));
  Attach();
  Mouse(NSEventTypeLeftMouseDown, 20, 20);
  Mouse(NSEventTypeLeftMouseDragged, 20, 20);
  Mouse(NSEventTypeLeftMouseDragged, 23, 18);
  Mouse(NSEventTypeLeftMouseDragged, 90, 90);  // outside, still captured
  Mouse(NSEventTypeLeftMouseUp, 90, 90);
  EXPECT_EQ(a->calls, (std::vector<std::string>{"down", "drag 3 -2", "drag 67 72", "up"}));
}

TEST_F(RoutingTest, DoubleClicks) {
  auto* plain = Add(new ProbeControl(plug, IRECT(0, 0, 50, 50), 1));
  auto* asPress = Add(new ProbeControl(plug, IRECT(100, 0, 150, 50), 2));
  asPress->mDoubleClickAsPress = true;
  Attach();
  // Without the flag: HandleDoubleClick, nothing captured, a drag goes nowhere.
  Mouse(NSEventTypeLeftMouseDown, 10, 10, 0, 2);
  Mouse(NSEventTypeLeftMouseDragged, 12, 12);
  EXPECT_EQ(plain->calls, (std::vector<std::string>{"double"}));
  // With it: a press without a begin gesture; the release still ends one.
  Mouse(NSEventTypeLeftMouseDown, 110, 10, 0, 2);
  Mouse(NSEventTypeLeftMouseUp, 110, 10);
  EXPECT_EQ(asPress->calls, (std::vector<std::string>{"down", "up"}));
  EXPECT_EQ(plug->log, (std::vector<std::string>{"end 2"}));
}

TEST_F(RoutingTest, HoverReachesGreyedControlsWithTheFlagAndLeavesThePreviousOne) {
  auto* a = Add(new ProbeControl(plug, IRECT(0, 0, 50, 50)));
  auto* b = Add(new ProbeControl(plug, IRECT(60, 0, 100, 50)));
  b->SetGreyedOut(true);
  Attach();
  Mouse(NSEventTypeMouseMoved, 10, 10);
  EXPECT_TRUE(a->calls.empty());  // hover tracking is off
  g->mHandleMouseOver = true;
  Mouse(NSEventTypeMouseMoved, 10, 10);
  Mouse(NSEventTypeMouseMoved, 70, 10);  // greyed: not a target
  Mouse(NSEventTypeMouseMoved, 150, 10);  // no control: nothing changes
  b->mHoverWhenGreyed = true;
  Mouse(NSEventTypeMouseMoved, 70, 10);
  EXPECT_EQ(a->calls, (std::vector<std::string>{"hover", "leave"}));
  EXPECT_EQ(b->calls, (std::vector<std::string>{"hover"}));
}

TEST_F(RoutingTest, WheelAmountsTruncateTowardZero) {
  auto* a = Add(new ProbeControl(plug, IRECT(0, 0, 50, 50)));
  Attach();
  for (double amount : {0.7, -0.7, 2.9, -3.2}) {
    NSEvent e(NSEventTypeScrollWheel, ViewPoint(10, 10), 0, window);
    e.setDeltaY(amount);
    window->sendEvent(&e);
  }
  EXPECT_EQ(a->calls, (std::vector<std::string>{"wheel 0", "wheel 0", "wheel 2", "wheel -3"}));
}

TEST_F(RoutingTest, ViewConvertsPointsModifiersAndKeys) {
  // 620 pixels high, as the editor is.
  delete g;
  g = new IGraphicsMac(plug, 1240, 620, 25, "com.example.gui-test");
  auto* a = Add(new ProbeControl(plug, IRECT(0, 600, 20, 620)));
  auto* background = Add(new ProbeControl(plug, IRECT(0, 0, 1240, 620)));
  (void)background;
  Attach();
  NSEvent press(NSEventTypeLeftMouseDown, NSMakePoint(10.7, 0.2), NSEventModifierFlagCommand, window);
  window->sendEvent(&press);
  EXPECT_EQ(g->mMouseX, 8);
  EXPECT_EQ(g->mMouseY, 617);
  ASSERT_FALSE(background->calls.empty());
  // A command-click is a left click with the right byte set.
  EXPECT_TRUE(background->lastMods.left && background->lastMods.right);
  (void)a;
  const struct {
    uint16_t code;
    const char* chars;
    std::string expect;
  } keys[] = {{0xFF, "q", "key 31"}, {0xFF, "Q", "key 31"}, {kVK_Space, " ", "key 0"},
              {kVK_DownArrow, "\xEF\x9C\x81", "key 2"}, {0xFF, "7", "key 12"}};
  for (const auto& k : keys) {
    background->calls.clear();
    NSEvent e(NSEventTypeKeyDown, NSMakePoint(0, 0), 0, window);
    e.setKey(k.code, k.chars);
    window->sendEvent(&e);
    // Captured by the press above, the background (index 1) gets the keys.
    EXPECT_EQ(background->calls, std::vector<std::string>{k.expect}) << k.chars;
  }
}

// The view's parent records what the editor hands back to the platform.
class Parent : public NSView {
 public:
  using NSView::NSView;
  void keyDown(NSEvent* e) override { keys += e->charactersIgnoringModifiers() + " "; }
  std::string keys;
};

TEST_F(RoutingTest, UnusedKeysGoToTheNextResponderAndLongOnesAreDropped) {
  auto* a = Add(new ProbeControl(plug, IRECT(0, 0, 200, 100)));
  a->takesKeys = true;
  plug->AttachEditor(g);
  window = new NSWindow(NSMakeSize(200, 100), 1.0, NSWindowStyleMaskTitled);
  auto* parent = new Parent(NSMakeRect(0, 0, 200, 100));
  window->setContentView(parent);
  parent->release();
  g->OpenEditorView(parent);
  for (const char* chars : {".", "ab", "x"}) {
    NSEvent e(NSEventTypeKeyDown, NSMakePoint(0, 0), 0, window);
    e.setKey(0xFF, chars);
    g->GetView()->keyDown(&e);
  }
  // "." has no code; "ab" is two characters; "x" goes to the pointer's
  // control, but that is the background (index 0), which takes no keys.
  EXPECT_EQ(parent->keys, ". x ");
  EXPECT_TRUE(a->calls.empty());
}

TEST_F(RoutingTest, FirstPluginValueBecomesTheDefault) {
  auto* a = Add(new ProbeControl(plug, IRECT(0, 0, 10, 10), 5));
  plug->GetParam(5)->mValue = 0.3;
  Attach();
  EXPECT_DOUBLE_EQ(a->mValue, 0.3);
  EXPECT_DOUBLE_EQ(a->mDefaultValue, 0.3);
  a->mValue = 0.8;
  a->IGuiControl::HandleDoubleClick(0, 0, nullptr);
  EXPECT_DOUBLE_EQ(a->mValue, 0.3);
  EXPECT_EQ(plug->log.back(), "value 5 0.3");
  // The same value again changes nothing and marks nothing.
  a->MarkDrawn();
  a->ReceivePluginValue(0.3);
  EXPECT_FALSE(a->mDirty);
  EXPECT_FALSE(a->mRedrawPending);
}

}  // namespace
}  // namespace guitest
