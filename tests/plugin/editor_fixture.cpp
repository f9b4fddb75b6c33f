/*
 * Drives a plug-in editor in a headless window for the tests. An instance gets its plug-in either
 * by direct construction or through the component entry, and then shares one path: make a view,
 * host it in a window, send it events, read back the backing pixels. Time passes only through the
 * shared backend's clock, so instances on the same backend see each other's ticks.
 */
#include "editor_fixture.h"

#include "framework/view_entries.h"
#include "platform/audio_unit.h"
#include "platform/cocoa_view.h"
#include "platform/component.h"
#include "platform/ns_event.h"
#include "platform/ns_menu.h"
#include "platform/run_loop.h"

namespace logictest {

// The test program's folder is the plug-in's bundle, its pictures in
// Contents/Resources beside it: registered before any instance of the
// program loads the effect icons, which the first layout of a process
// keeps.
const bool kBundleRegistered = (CFBundleRegisterModule(kVellumtideBundleID, nullptr), true);
// The view factory class is known by name, as the component module makes
// it when it loads.
const bool kViewClassRegistered = (NSRegisterClass(VellumtideViewClass()), true);

NSMenuItem* Backend::PopUpMenu(NSMenu* menu, NSPoint, NSWindow*) {
  // Dismissed menus count too, and a queued -1 is used up like any other pick.
  ++menusShown;
  if (picks.empty()) return nullptr;
  const int pick = picks.front();
  picks.pop_front();
  return pick >= 0 ? menu->itemAtIndex(pick) : nullptr;
}

Instance::Instance(Backend& backend, Opening opening) : mBackend(backend) {
  if (opening == Opening::kDirect) {
    mPlug = std::make_unique<Vellumtide>(IPlugInstanceInfo{});
    mPlugin = mPlug.get();
  } else {
    ComponentDescription desc{kAUEffectComponentType, FourCC("Vlmt"), FourCC("KVQa"), 0, 0};
    EXPECT_EQ(OpenComponentWithEntry(VellumtideComponentEntry, &desc, &mUnit), noErr);
    // Borrowed: the component owns this plug-in, so mPlug stays empty on this path.
    mPlugin = static_cast<Vellumtide*>(GetComponentInstanceStorage(mUnit));
    EXPECT_EQ(AudioUnitInitialize(mUnit), noErr);
  }
  mGraphics = static_cast<IGraphicsMac*>(mPlugin->GetGUI());
  OpenView();
}

Instance::~Instance() {
  // The view draws on the plug-in's graphics, so it goes before whichever owner destroys the
  // plug-in.
  CloseView();
  mPlug.reset();
  if (mUnit) CloseComponent(mUnit);
}

// Through the entry the view comes from the factory class the unit names.
NSView* Instance::MakeView() {
  if (!mUnit) return mGraphics->OpenEditorView(nullptr);
  AudioUnitCocoaViewInfo info{};
  UInt32 size = sizeof info;
  if (AudioUnitGetProperty(mUnit, kAUPropertyCocoaUI, kAUScopeGlobal, 0, &info, &size) != noErr) return nullptr;
  char name[64] = {};
  // The name is copied out before the releases below drop the references this caller received.
  CFStringGetCString(info.mCocoaAUViewClass[0], name, sizeof name, kCFStringEncodingUTF8);
  CFRelease(info.mCocoaAUViewBundleLocation);
  CFRelease(info.mCocoaAUViewClass[0]);
  const CocoaClass* cls = NSClassFromString(name);
  if (!cls) return nullptr;
  std::unique_ptr<AUCocoaUIBase> factory(cls->allocInit());
  return factory ? factory->uiViewForAudioUnit(mUnit, NSSize{0, 0}) : nullptr;
}

void Instance::OpenView() {
  if (mWindow) return;
  NSView* view = MakeView();
  // A failed ASSERT leaves only this function: mWindow stays null and the caller carries on.
  ASSERT_NE(view, nullptr);
  mWindow = new NSWindow(view->frame().size, 1.0, NSWindowStyleMaskTitled);
  mWindow->setContentView(view);
  NSDrainImplicitAutoreleasePool();
}

void Instance::CloseView() {
  if (!mWindow) return;
  if (NSView* view = mWindow->contentView()) view->removeFromSuperview();
  mWindow->close();
  mWindow->release();
  // Null makes a second close, such as the destructor's, do nothing, and lets OpenView build a new
  // window.
  mWindow = nullptr;
  NSDrainImplicitAutoreleasePool();
}

void Instance::Tick(int n) {
  for (int i = 0; i < n; ++i) {
    // One tick is 40 ms, so Tick(12) moves the clock 480 ms. The draw pass after the loop runs
    // once per call, whatever n is.
    mBackend.now += 40'000'000;
    NSRunLoop::currentRunLoop()->runOnce(NSDefaultRunLoopMode, mBackend.now);
  }
  NSWindow::displayWindowsNeedingDisplay();
}

namespace {
// Editor y grows downwards and window y upwards, hence the subtraction from the height of 620:
// At(289, 180) gives (291.5, 437.5).
NSPoint At(int x, int y) { return NSMakePoint(x + 2.5, 620 - 3 - y + 0.5); }
}  // namespace

void Instance::Down(int x, int y, bool right) {
  NSEvent e(right ? NSEventTypeRightMouseDown : NSEventTypeLeftMouseDown, At(x, y), 0, mWindow);
  // Clicks in quick succession still arrive as single clicks.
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
  // Widened before multiplying, so the product is computed in 64 bits.
  const int64_t n = int64_t(mWindow->backingPixelWidth()) * mWindow->backingPixelHeight();
  return std::vector<uint32_t>(mWindow->backingPixels(), mWindow->backingPixels() + n);
}

uint32_t Instance::PixelAt(int x, int y) const {
  NSWindow::displayWindowsNeedingDisplay();
  // Rows run from the top without At's offsets: at width 1240, pixel (3, 2) is word 2483.
  return mWindow->backingPixels()[int64_t(y) * mWindow->backingPixelWidth() + x];
}

void Instance::Edit(int32_t param, double value) {
  // Takes the value in the parameter's own units; the editor path expects it normalized.
  mPlugin->ChangeParamFromEditor(param, mPlugin->GetParam(param)->ToNormalized(value));
}

std::string Text(const IMyTextControl* label) { return label ? label->mStr.Get() : "<none>"; }
std::string Text(const ITextControl* label) { return label ? label->mStr.Get() : "<none>"; }

}  // namespace logictest
