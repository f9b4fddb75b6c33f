// Opening and closing the editor in a child window of the host's window.
#include "gui/child_window.h"

#include <cmath>

#include "gui/igraphics_mac.h"
#include "platform/run_loop.h"

namespace {

// The host window is brought forward first; the child follows a moment
// later so that it ends up above it (unless it was closed meanwhile).
void orderChildFront(NSObject* target, NSTimer*) {
  auto* child = dynamic_cast<NSWindow*>(target);
  if (child && child->parentWindow()) child->orderFront();
}

constexpr double kChildFrontDelay = 0.05;

}  // namespace

void IGraphicsMac::OpenEditorInChildWindow(void* parentWindowRef) {
  NSAutoreleasePool pool;
  // The host's window reference is the platform window itself. Without one
  // there is nothing to attach to, and no way to close the child again.
  auto* host = static_cast<NSWindow*>(parentWindowRef);
  if (!host) return;
  host->retain();
  host->setCanHide(true);
  host->setReleasedWhenClosed(true);

  const NSRect F = host->frame();
  const double offset = F.size.width > mWidth ? std::floor((F.size.width - mWidth) * 0.5) : 0.0;
  // Its creation reference is the one the child window path keeps.
  NSWindow* child = new CustomCocoaWindow_vVellumtide_au(NSMakeRect(F.origin.x + offset, F.origin.y, mWidth, mHeight));
  child->setOpaque(true);
  child->setCanHide(true);
  child->setHasShadow(false);
  child->setReleasedWhenClosed(true);

  OpenEditorView(child->contentView());

  host->addChildWindow(child);
  host->orderFront();
  host->display();
  NSRunLoop::currentRunLoop()->addTimer(
      NSTimer::timerWithTimeInterval(kChildFrontDelay, child, orderChildFront, nullptr, false), NSRunLoopCommonModes);
  mHostWindow = host;
}

void IGraphicsMac::CloseChildWindow() {
  NSAutoreleasePool pool;
  NSWindow* host = mHostWindow;
  NSWindow* child = host && !host->childWindows().empty() ? host->childWindows().front() : nullptr;
  CloseEditorView();
  if (child) child->orderOut();
  if (host) host->orderOut();
  if (child) child->close();
  if (host && child) host->removeChildWindow(child);
  if (host) host->close();
  // Closing gave up the reference taken when the child window opened.
  mHostWindow = nullptr;
}
