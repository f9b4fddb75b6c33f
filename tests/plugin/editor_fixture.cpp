#include "editor_fixture.h"

#include "platform/ns_event.h"
#include "platform/ns_menu.h"
#include "platform/run_loop.h"

namespace logictest {

// The test program's folder is the plug-in's bundle, its pictures in
// Contents/Resources beside it: registered before any instance of the
// program loads the effect icons, which the first layout of a process
// keeps.
const bool kBundleRegistered = (CFBundleRegisterModule(kVellumtideBundleID, nullptr), true);

NSMenuItem* Backend::PopUpMenu(NSMenu* menu, NSPoint, NSWindow*) {
  ++menusShown;
  if (picks.empty()) return nullptr;
  const int pick = picks.front();
  picks.pop_front();
  return pick >= 0 ? menu->itemAtIndex(pick) : nullptr;
}

Instance::Instance(Backend& backend) : mBackend(backend), mPlug(std::make_unique<Vellumtide>(IPlugInstanceInfo{})) {
  mGraphics = static_cast<IGraphicsMac*>(mPlug->GetGUI());
  OpenView();
}

Instance::~Instance() {
  CloseView();
  mPlug.reset();
}

void Instance::OpenView() {
  if (mWindow) return;
  NSView* view = mGraphics->OpenEditorView(nullptr);
  mWindow = new NSWindow(view->frame().size, 1.0, NSWindowStyleMaskTitled);
  mWindow->setContentView(view);
  NSDrainImplicitAutoreleasePool();
}

void Instance::CloseView() {
  if (!mWindow) return;
  if (NSView* view = mWindow->contentView()) view->removeFromSuperview();
  mWindow->close();
  mWindow->release();
  mWindow = nullptr;
  NSDrainImplicitAutoreleasePool();
}

void Instance::Tick(int n) {
  for (int i = 0; i < n; ++i) {
    mBackend.now += 40'000'000;
    NSRunLoop::currentRunLoop()->runOnce(NSDefaultRunLoopMode, mBackend.now);
  }
  NSWindow::displayWindowsNeedingDisplay();
}

namespace {
NSPoint At(int x, int y) { return NSMakePoint(x + 2.5, 620 - 3 - y + 0.5); }
}  // namespace

void Instance::Down(int x, int y, bool right) {
  NSEvent e(right ? NSEventTypeRightMouseDown : NSEventTypeLeftMouseDown, At(x, y), 0, mWindow);
  e.setClickCount(1);
  mWindow->sendEvent(&e);
}

void Instance::Up(int x, int y, bool right) {
  NSEvent e(right ? NSEventTypeRightMouseUp : NSEventTypeLeftMouseUp, At(x, y), 0, mWindow);
  e.setClickCount(1);
  mWindow->sendEvent(&e);
}

void Instance::Move(int x, int y) {
  NSEvent e(NSEventTypeMouseMoved, At(x, y), 0, mWindow);
  mWindow->sendEvent(&e);
}

void Instance::Drag(int x, int y) {
  NSEvent e(NSEventTypeLeftMouseDragged, At(x, y), 0, mWindow);
  mWindow->sendEvent(&e);
}

std::vector<uint32_t> Instance::Frame() const {
  NSWindow::displayWindowsNeedingDisplay();
  const int64_t n = int64_t(mWindow->backingPixelWidth()) * mWindow->backingPixelHeight();
  return std::vector<uint32_t>(mWindow->backingPixels(), mWindow->backingPixels() + n);
}

uint32_t Instance::PixelAt(int x, int y) const {
  NSWindow::displayWindowsNeedingDisplay();
  return mWindow->backingPixels()[int64_t(y) * mWindow->backingPixelWidth() + x];
}

void Instance::Edit(int32_t param, double value) {
  mPlug->ChangeParamFromEditor(param, mPlug->GetParam(param)->ToNormalized(value));
}

std::string Text(const IMyTextControl* label) { return label ? label->mStr.Get() : "<none>"; }
std::string Text(const ITextControl* label) { return label ? label->mStr.Get() : "<none>"; }

}  // namespace logictest
