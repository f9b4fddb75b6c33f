// The editor in a borderless child window of a window the host hands over.
#include "gui/child_window.h"
#include "gui_fixture.h"
#include "platform/run_loop.h"

namespace guitest {
namespace {

class ChildWindowTest : public EditorFixture {};

TEST_F(ChildWindowTest, OpensCentredOverTheHostDrawsThereAndClosesBoth) {
  auto* bg = Add(new ProbeControl(plug, IRECT(0, 0, 200, 100)));
  plug->AttachEditor(g);
  NSWindow* host = new NSWindow(NSMakeRect(40, 30, 500, 300), NSWindowStyleMaskTitled);
  g->OpenEditorInChildWindow(host);
  ASSERT_EQ(g->HostWindow(), host);
  ASSERT_EQ(host->childWindows().size(), 1u);
  NSWindow* child = host->childWindows().front();
  ASSERT_NE(dynamic_cast<CustomCocoaWindow_vVellumtide_au*>(child), nullptr);
  // Centred: (500 - 200) / 2 = 150 to the right of the host's origin.
  const NSRect f = child->frame();
  EXPECT_EQ((std::vector<double>{f.origin.x, f.origin.y, f.size.width, f.size.height}),
            (std::vector<double>{190, 30, 200, 100}));
  EXPECT_EQ(child->styleMask(), NSWindowStyleMaskBorderless);
  EXPECT_TRUE(child->canBecomeKeyWindow());
  EXPECT_TRUE(child->isOpaque());
  EXPECT_FALSE(child->hasShadow());
  EXPECT_TRUE(child->canHide() && child->isReleasedWhenClosed());
  EXPECT_TRUE(host->canHide() && host->isReleasedWhenClosed());
  ASSERT_NE(g->GetView(), nullptr);
  EXPECT_EQ(g->GetView()->superview(), child->contentView());
  EXPECT_EQ(g->GetView()->window(), child);
  // The host comes to the front at once, the child a moment later.
  EXPECT_TRUE(host->isVisible());
  EXPECT_FALSE(child->isVisible());
  Tick(2);
  EXPECT_TRUE(child->isVisible());
  EXPECT_GE(bg->draws, 1);  // drawn into the child window
  const int64_t childNumber = child->windowNumber(), hostNumber = host->windowNumber();

  backend.closedWindows.clear();
  g->CloseChildWindow();
  EXPECT_EQ(g->GetView(), nullptr);
  EXPECT_EQ(g->HostWindow(), nullptr);
  EXPECT_TRUE(host->childWindows().empty());
  EXPECT_FALSE(host->isVisible());
  EXPECT_EQ(backend.closedWindows, (std::vector<int64_t>{childNumber, hostNumber}));
  EXPECT_EQ(host->retainCount(), 1);  // only the test's own reference is left
  const int draws = bg->draws;
  bg->MarkChanged(false);
  Tick(2);
  EXPECT_EQ(bg->draws, draws);  // the view is gone
  host->release();
}

TEST_F(ChildWindowTest, NoHostWindowOpensNothing) {
  Add(new ProbeControl(plug, IRECT(0, 0, 200, 100)));
  plug->AttachEditor(g);
  g->OpenEditorInChildWindow(nullptr);
  EXPECT_EQ(g->GetView(), nullptr);
  EXPECT_EQ(g->HostWindow(), nullptr);
  g->CloseChildWindow();  // harmless
  EXPECT_EQ(g->GetView(), nullptr);
}

}  // namespace
}  // namespace guitest
