// The redraw cycle: what a tick invalidates, what the draw pass draws and
// marks, how the frame is presented, and opening and closing the view.
#include "gui/controls/framework_controls.h"
#include "gui_fixture.h"
#include "raster/pix_sysbitmap.h"

namespace guitest {
namespace {

class RedrawTest : public EditorFixture {
 protected:
  // The area the tick marked, in editor coordinates.
  IRECT Marked() const {
    const NSRect r = g->GetView()->invalidRect();
    return IGraphicsMac::FromViewRect(r, g->mHeight);
  }
};

TEST_F(RedrawTest, RedrawAllTickThenNormalTick) {
  auto* bg = Add(new ProbeControl(plug, IRECT(0, 0, 200, 100)));
  auto* a = Add(new ProbeControl(plug, IRECT(10, 10, 20, 20)));
  auto* b = Add(new ProbeControl(plug, IRECT(50, 60, 70, 90)));
  Attach();
  window->displayIfNeeded();  // the first full draw
  EXPECT_EQ(bg->draws, 1);
  EXPECT_FALSE(a->mDirty);
  g->mRedrawAll = true;
  Tick();  // every control changed, the background's area drawn
  EXPECT_FALSE(g->mRedrawAll);
  EXPECT_EQ(a->draws, 2);
  EXPECT_EQ(b->draws, 2);
  a->MarkChanged(false);
  b->MarkChanged(false);
  g->GetView()->onTimer(g->GetView()->mTimer);
  // The union; the way to view coordinates and back widens it by one.
  EXPECT_EQ(Marked(), IRECT(10, 10, 71, 91));
}

TEST_F(RedrawTest, EmptyDirtyRectangleMarksOnePixelAndHiddenControlsAreMarkedDrawn) {
  auto* bg = Add(new ProbeControl(plug, IRECT(0, 0, 200, 100)));
  auto* nothing = Add(new ProbeControl(plug, IRECT()));
  auto* hidden = Add(new ProbeControl(plug, IRECT(0, 0, 30, 30)));
  Attach();
  window->displayIfNeeded();
  hidden->SetHiddenState(true);  // dirty, and redraw pending for one more draw
  Tick(2);
  EXPECT_EQ(hidden->draws, 1);  // only the draw before it was hidden
  EXPECT_FALSE(hidden->mDirty);
  nothing->MarkChanged(false);
  g->GetView()->onTimer(g->GetView()->mTimer);
  EXPECT_EQ(Marked(), IRECT(0, 0, 1, 1));
  const int draws = bg->draws;
  window->displayIfNeeded();
  EXPECT_EQ(bg->draws, draws + 1);  // it touches the corner
  EXPECT_FALSE(nothing->mDirty);
}

TEST_F(RedrawTest, WithoutStrictDrawingEachDirtyControlDrawsWithWhatMeetsIt) {
  auto* bg = Add(new ProbeControl(plug, IRECT(0, 0, 200, 100)));
  auto* a = Add(new ProbeControl(plug, IRECT(10, 10, 20, 20)));
  auto* b = Add(new ProbeControl(plug, IRECT(15, 15, 30, 30)));
  auto* far = Add(new ProbeControl(plug, IRECT(100, 50, 120, 70)));
  auto* hidden = Add(new ProbeControl(plug, IRECT(0, 0, 200, 100)));
  hidden->mHidden = true;
  Attach();
  window->displayIfNeeded();
  EXPECT_TRUE(g->mStrictDrawing);
  const auto counts = [&] { return std::vector<int>{bg->draws, a->draws, b->draws, far->draws, hidden->draws}; };
  EXPECT_EQ(counts(), (std::vector<int>{1, 1, 1, 1, 0}));
  // Strict: one pass over the union of the two dirty controls.
  a->MarkChanged(false);
  b->MarkChanged(false);
  Tick();
  EXPECT_EQ(counts(), (std::vector<int>{2, 2, 2, 1, 0}));
  // Not strict: one pass per dirty control, each with what meets it.
  g->mStrictDrawing = false;
  a->MarkChanged(false);
  b->MarkChanged(false);
  Tick();
  EXPECT_EQ(counts(), (std::vector<int>{4, 4, 4, 1, 0}));
  EXPECT_FALSE(a->mDirty);
  EXPECT_FALSE(b->mDirty);
  // A dirty background draws every visible control once.
  bg->MarkChanged(false);
  Tick();
  EXPECT_EQ(counts(), (std::vector<int>{5, 5, 5, 2, 0}));
  EXPECT_FALSE(bg->mDirty);
}

TEST_F(RedrawTest, ChangeArrivingDuringTheDrawIsDrawnAtTheNextTick) {
  Add(new ProbeControl(plug, IRECT(0, 0, 200, 100)));
  auto* a = Add(new ProbeControl(plug, IRECT(10, 10, 20, 20), 1));
  Attach();
  window->displayIfNeeded();
  // Between the tick's union and the draw, the host sets the parameter.
  a->MarkChanged(false);
  g->GetView()->onTimer(g->GetView()->mTimer);
  a->ReceivePluginValue(0.7);
  window->displayIfNeeded();
  EXPECT_TRUE(a->mDirty);  // kept for the next tick
  const int draws = a->draws;
  Tick();
  EXPECT_EQ(a->draws, draws + 1);
  EXPECT_FALSE(a->mDirty);
}

TEST_F(RedrawTest, DetachedViewIgnoresTicksAndClosingTwiceIsHarmless) {
  auto* a = Add(new ProbeControl(plug, IRECT(0, 0, 20, 20)));
  Attach();
  window->displayIfNeeded();
  IGraphicsCocoa_vVellumtide_au* view = g->GetView();
  view->retain();
  NSTimer* timer = view->mTimer;
  view->removeFromSuperview();  // the host closes the editor
  EXPECT_EQ(g->GetView(), nullptr);
  EXPECT_EQ(view->mGraphics, nullptr);
  EXPECT_EQ(view->mTimer, nullptr);
  a->MarkChanged(false);
  view->onTimer(timer);  // a stale tick
  EXPECT_FALSE(view->needsDisplay());
  g->CloseEditorView();
  view->release();
  // Changes made while closed are drawn when it opens again.
  NSView* again = g->OpenEditorView(nullptr);
  window->setContentView(again);
  Tick();
  EXPECT_EQ(a->draws, 2);
}

TEST_F(RedrawTest, PresentedFrameDoublesOnHighDensity) {
  const BitmapDescriptor strip = Strip(4, 2, 2);
  Add(new IBitmapControl(plug, 0, 0, -1, &strip, 1));
  Attach(2.0);
  window->displayIfNeeded();
  ASSERT_EQ(window->backingPixelWidth(), 400);
  const uint32_t* p = window->backingPixels();
  // Pixel (1, 1) of the editor (frame 0, red 0 | opaque) covers device
  // pixels 2..3 x 2..3; pixel (4, 0) (the black beyond the image) 8..9.
  const uint32_t frame = g->GetDrawBitmap()->PixelData()[g->GetDrawBitmap()->RowStride() + 1] | 0xFF;
  for (int y : {2, 3})
    for (int x : {2, 3}) EXPECT_EQ(p[y * 400 + x], frame);
  EXPECT_EQ(p[0 * 400 + 8], 0xFFu);
}

TEST_F(RedrawTest, ManyOpenCloseCycles) {
  Add(new ProbeControl(plug, IRECT(0, 0, 200, 100)));
  auto* a = Add(new ProbeControl(plug, IRECT(10, 10, 20, 20), 1));
  plug->AttachEditor(g);
  for (int i = 0; i < 200; ++i) {
    NSView* view = g->OpenEditorView(nullptr);
    auto* w = new NSWindow(NSMakeSize(200, 100), 1 + i % 2, NSWindowStyleMaskTitled);
    w->setContentView(view);
    NSDrainImplicitAutoreleasePool();
    a->MarkChanged(false);
    Tick(2);
    if (i % 3 == 0) g->CloseEditorView();          // the plug-in closes it
    else if (NSView* v = w->contentView()) v->removeFromSuperview();  // the host does
    w->close();
    w->release();
    NSDrainImplicitAutoreleasePool();
  }
  EXPECT_EQ(g->GetView(), nullptr);
  EXPECT_EQ(NSRunLoop::currentRunLoop()->timerCount(), 0);
}

}  // namespace
}  // namespace guitest
