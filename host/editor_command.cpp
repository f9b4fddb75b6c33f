// The editor command: opens the plug-in's editor as a platform host does
// (the Cocoa UI property, the factory class, its view, a window), drives it
// with a script headless or in a live window, logs the parameter events and
// prompts, and writes the presented frame.
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <memory>
#include <optional>
#include <sstream>

#include "host/commands.h"
#include "host/editor_script.h"
#include "host/error.h"
#include "host/headless_backend.h"
#include "host/input_file.h"
#include "host/output_file.h"
#include "host/sdl_backend.h"
#include "platform/cocoa_view.h"
#include "platform/ns_view.h"
#include "platform/run_loop.h"
#include "plugin/property_ids.h"
#include "raster/pix_membitmap.h"
#include "raster/pix_png.h"

namespace vhost {
namespace {

// A script is a few hundred lines; this is far beyond any written by hand.
constexpr int64_t kMaxScriptBytes = int64_t{16} << 20;

constexpr int64_t kTickNs = 40'000'000;  // one redraw interval at 25 frames per second
// The host hears unit events as a host does: on its run loop, the events of
// one redraw interval together (each parameter's value read back when its
// event arrives), so that the tick after a command has printed them.
constexpr Float32 kEventIntervalSeconds = 0.04f;

struct EventPrinter {
  AudioUnit unit;
  static void Proc(void* self, void*, const AudioUnitEvent* e) {
    auto* p = static_cast<EventPrinter*>(self);
    if (!e || e->mParameter.mAudioUnit != p->unit) return;
    const unsigned id = e->mParameter.mParameterID;
    switch (e->mEventType) {
      case kAUEventBeginParameterChangeGesture:
        std::cout << "event: begin " << id << "\n";
        break;
      case kAUEventEndParameterChangeGesture:
        std::cout << "event: end " << id << "\n";
        break;
      case kAUEventParameterValueChange: {
        AudioUnitParameterValue v = 0;
        AudioUnitGetParameter(p->unit, id, kAUScopeGlobal, 0, &v);
        char text[64];
        std::snprintf(text, sizeof text, "%.6g", double(v));
        std::cout << "event: value " << id << ' ' << text << "\n";
        break;
      }
      default:
        break;
    }
  }
};

std::string readScript(const std::string& path) {
  try {
    return ReadInputFile(path, "script", kMaxScriptBytes);
  } catch (const HostError& e) {
    throw UsageError(e.what());
  }
}

// The host's part: the view class the unit names, its factory, its view.
NSView* openView(Unit& unit) {
  AudioUnitCocoaViewInfo info{};
  if (OSStatus st = unit.Get(kAUPropertyCocoaUI, kAUScopeGlobal, 0, info); st != noErr)
    throw HostError("the plug-in has no Cocoa view: " + StatusText(st));
  const std::string className = CFText(info.mCocoaAUViewClass[0]);
  if (info.mCocoaAUViewBundleLocation) CFRelease(info.mCocoaAUViewBundleLocation);
  if (info.mCocoaAUViewClass[0]) CFRelease(info.mCocoaAUViewClass[0]);
  const CocoaClass* cls = NSClassFromString(className.c_str());
  if (!cls) throw HostError("view class '" + className + "' is not registered");
  std::unique_ptr<AUCocoaUIBase> factory(cls->allocInit());
  if (!factory) throw HostError("view class '" + className + "' makes no factory");
  NSView* view = factory->uiViewForAudioUnit(unit.get(), NSSize{0, 0});
  if (!view) throw HostError("the plug-in gave no editor view");
  return view;
}

void writeFrame(const NSWindow* window, OutputFile& out) {
  const int w = window->backingPixelWidth(), h = window->backingPixelHeight();
  PIX_MemBitmap bitmap(w, h, 4);
  if (bitmap.PixelWidth() != w || bitmap.PixelHeight() != h || !bitmap.PixelData())
    throw HostError("out of memory for a " + std::to_string(w) + " x " + std::to_string(h) + " frame");
  for (int y = 0; y < h; ++y)
    std::copy(window->backingPixels() + int64_t(y) * w, window->backingPixels() + int64_t(y + 1) * w,
              bitmap.PixelData() + int64_t(y) * bitmap.RowStride());
  out.Create();
  auto write = [](void* file, const void* data, size_t bytes) { return static_cast<OutputFile*>(file)->Write(data, bytes); };
  // A failed write has failed the file already (Commit names the reason);
  // any other failure is the encoder's.
  if (!PIX_WritePng(&bitmap, false, write, &out)) out.Fail(EIO);
  out.Commit();
}

// Script input through the platform: headless as window events, live as
// SDL events through the live backend's translation.
class Driver {
 public:
  Driver(NSWindow* window, HeadlessBackend* headless, SdlBackend* live)
      : mWindow(window), mHeadless(headless), mLive(live) {}

  void Button(bool down, int x, int y, const ScriptModifiers& m, int clicks) {
    if (mLive) {
      mLive->PushButton(down, m.right, sdlX(x), sdlY(y), clicks, sdlMods(m));
      return;
    }
    const NSEventType type = m.right ? (down ? NSEventTypeRightMouseDown : NSEventTypeRightMouseUp)
                                     : (down ? NSEventTypeLeftMouseDown : NSEventTypeLeftMouseUp);
    NSEvent e(type, point(x, y), flags(m), mWindow);
    e.setClickCount(clicks);
    mWindow->sendEvent(&e);
  }
  void Motion(int x, int y, bool dragging, const ScriptModifiers& m) {
    if (mLive) {
      mLive->PushMotion(sdlX(x), sdlY(y), dragging && !m.right, dragging && m.right, sdlMods(m));
      return;
    }
    NSEventType type = NSEventTypeMouseMoved;
    if (dragging) type = m.right ? NSEventTypeRightMouseDragged : NSEventTypeLeftMouseDragged;
    NSEvent e(type, point(x, y), flags(m), mWindow);
    mWindow->sendEvent(&e);
  }
  void Wheel(int x, int y, double dy) {
    if (mLive) {
      mLive->PushWheel(sdlX(x), sdlY(y), dy);
      return;
    }
    NSEvent e(NSEventTypeScrollWheel, point(x, y), 0, mWindow);
    e.setDeltaY(dy);
    mWindow->sendEvent(&e);
  }
  void Key(const std::string& name) {
    if (mLive) {
      mLive->PushKey(name);
      return;
    }
    // A named key, else one character with no virtual code.
    const ScriptKey* k = FindScriptKey(name);
    NSEvent e(NSEventTypeKeyDown, NSMakePoint(0, 0), 0, mWindow);
    e.setKey(k ? k->code : 0xFF, k ? std::string(k->chars) : name);
    mWindow->sendEvent(&e);
  }
  // One redraw interval: headless the clock moves on exactly one interval;
  // live the loop runs that long in real time.
  void Tick() {
    NSRunLoop* loop = NSRunLoop::currentRunLoop();
    if (mHeadless) {
      mHeadless->Advance(kTickNs);
      loop->runOnce(NSDefaultRunLoopMode, PlatformClockNanoseconds());
    } else {
      loop->runUntil(NSDefaultRunLoopMode, PlatformClockNanoseconds() + kTickNs);
    }
  }
  // After each command: windows drawn, a waiting text field answered.
  void Settle() {
    NSRunLoop::currentRunLoop()->runOnce(NSDefaultRunLoopMode, PlatformClockNanoseconds());
    if (mHeadless) mHeadless->ServiceTextField();
    else mLive->Pump();
  }

 private:
  // Editor pixels to window points: the inverse of the view's conversion
  // (x = trunc(p.x) - 2, y = height - 3 - trunc(p.y)), aimed at the middle
  // of the pixel.
  NSPoint point(int x, int y) const { return NSMakePoint(x + 2.5, height() - 3 - y + 0.5); }
  double height() const { return mWindow->contentSize().height; }
  // The same in SDL window pixels (top-left origin, points x scale).
  int sdlX(int x) const { return int((x + 2) * mWindow->backingScaleFactor()); }
  int sdlY(int y) const { return int((y + 3) * mWindow->backingScaleFactor()); }
  static uint64_t flags(const ScriptModifiers& m) {
    uint64_t f = 0;
    if (m.shift) f |= NSEventModifierFlagShift;
    if (m.ctrl) f |= NSEventModifierFlagControl;
    if (m.alt) f |= NSEventModifierFlagOption;
    if (m.cmd) f |= NSEventModifierFlagCommand;
    return f;
  }
  static SdlBackend::Mods sdlMods(const ScriptModifiers& m) { return {m.shift, m.ctrl, m.alt, m.cmd}; }

  NSWindow* mWindow;
  HeadlessBackend* mHeadless;
  SdlBackend* mLive;
};

void runCommand(const ScriptCommand& c, Driver& d, ScriptedBackend& backend, Unit& unit, NSWindow* window) {
  switch (c.kind) {
    case ScriptCommand::kClick:
      d.Button(true, c.x, c.y, c.mods, 1);
      d.Button(false, c.x, c.y, c.mods, 1);
      break;
    case ScriptCommand::kDown:
      d.Button(true, c.x, c.y, c.mods, 1);
      break;
    case ScriptCommand::kUp:
      d.Button(false, c.x, c.y, c.mods, 1);
      break;
    case ScriptCommand::kDouble:
      d.Button(true, c.x, c.y, c.mods, 1);
      d.Button(false, c.x, c.y, c.mods, 1);
      d.Button(true, c.x, c.y, c.mods, 2);
      d.Button(false, c.x, c.y, c.mods, 2);
      break;
    case ScriptCommand::kDrag:
      d.Button(true, c.x, c.y, c.mods, 1);
      for (long i = 1; i <= c.count; ++i) {
        const int x = int(std::lround(c.x + double(c.x2 - c.x) * i / c.count));
        const int y = int(std::lround(c.y + double(c.y2 - c.y) * i / c.count));
        d.Motion(x, y, true, c.mods);
      }
      d.Button(false, c.x2, c.y2, c.mods, 1);
      break;
    case ScriptCommand::kMove:
      d.Motion(c.x, c.y, false, c.mods);
      break;
    case ScriptCommand::kWheel:
      d.Wheel(c.x, c.y, c.amount);
      break;
    case ScriptCommand::kKey:
      d.Key(c.text);
      break;
    case ScriptCommand::kTick:
      for (long i = 0; i < c.count; ++i) d.Tick();
      break;
    case ScriptCommand::kMenu:
    case ScriptCommand::kText:
    case ScriptCommand::kDialog:
    case ScriptCommand::kFile:
      backend.Queue(c);
      break;
    case ScriptCommand::kSet:
      unit.SetParam(int(c.param), float(c.amount));
      break;
    case ScriptCommand::kSnap: {
      OutputFile snap(c.text);
      writeFrame(window, snap);
      break;
    }
  }
  d.Settle();
}

}  // namespace

void RunEditor(const ComponentModule& module, const Options& o) {
  const std::string scriptName = o.script;
  std::vector<ScriptCommand> script;
  if (!o.script.empty()) script = ParseScript(readScript(o.script), scriptName);
  // Checked before the editor opens, so that a bad path fails at once.
  std::optional<OutputFile> outFile;
  if (!o.outFile.empty()) outFile.emplace(o.outFile);

  std::unique_ptr<SdlBackend> live;
  std::unique_ptr<HeadlessBackend> headless;
  if (o.window) {
    std::string why;
    live = SdlBackend::Create(std::cout, &why);
    if (!live) throw HostError("--window: no display (" + why + ")");
  } else {
    headless = std::make_unique<HeadlessBackend>(std::cout);
  }
  ScriptedBackend& backend = live ? static_cast<ScriptedBackend&>(*live) : *headless;

  // Installed before the plug-in is made, so that its editor reads one
  // clock from the start (headless, the run loop's virtual time).
  PlatformInstallBackend(&backend);
  struct Uninstall {
    ~Uninstall() { PlatformInstallBackend(nullptr); }
  } uninstall;

  Unit unit(module);
  if (!o.renderState.empty()) RestoreStateFrom(unit, LoadStateFile(o.renderState), o.renderState);
  ApplySettings(unit, o.settings);
  if (o.page) {
    const int32_t page = int32_t(std::clamp<long>(*o.page, INT32_MIN, INT32_MAX));
    if (OSStatus st = unit.Set(vtprop::kEditorPage, kAUScopeGlobal, 0, page); st != noErr)
      throw UsageError("--page " + std::to_string(*o.page) + " is refused (" + StatusText(st) +
                       "): the editor's pages are 0.." + std::to_string(vtprop::kEditorPages - 1));
  }
  const std::vector<float> before = unit.ParamValues();
  const int params = int(before.size());

  NSWindow* window = nullptr;
  AUEventListenerRef listener = nullptr;
  EventPrinter printer{unit.get()};
  struct Cleanup {
    NSWindow*& window;
    AUEventListenerRef& listener;
    ~Cleanup() {
      // Closed as a host closes an editor: the view leaves its window first.
      if (window) {
        if (NSView* view = window->contentView()) view->removeFromSuperview();
        window->close();
        window->release();
      }
      NSDrainImplicitAutoreleasePool();
      if (listener) AUListenerDispose(listener);
    }
  } cleanup{window, listener};

  NSView* view = openView(unit);
  const NSSize size = view->frame().size;
  window = new NSWindow(size, o.scale, NSWindowStyleMaskTitled);
  window->setContentView(view);
  window->makeKeyAndOrderFront();
  NSDrainImplicitAutoreleasePool();
  CheckScript(script, scriptName, int(size.width), int(size.height), params);
  if (OSStatus st = AUEventListenerCreate(&EventPrinter::Proc, &printer, CFRunLoopGetCurrent(), kCFRunLoopDefaultMode,
                                         kEventIntervalSeconds, kEventIntervalSeconds, &listener);
      st != noErr)
    throw HostError("cannot listen to the plug-in's events (" + StatusText(st) + ")");

  Driver driver(window, headless.get(), live.get());
  NSWindow::displayWindowsNeedingDisplay();
  // An open editor has ticked before a user can act on it: the first tick
  // after a page is shown closes the tap-target window, so a target picked
  // by the first script line must come after it. (The timer's first tick
  // only repaints everything for the theme applied when the editor was
  // made; the second is the editor's.)
  driver.Tick();
  driver.Tick();
  const int64_t end = o.seconds ? PlatformClockNanoseconds() + int64_t(*o.seconds * 1e9) : INT64_MAX;
  if (live) live->SetDeadline(end);
  for (const ScriptCommand& c : script) {
    runCommand(c, driver, backend, unit, window);
    if (live && live->QuitRequested()) break;
  }
  const long ticks = o.ticks.value_or(1);
  for (long i = 0; i < ticks; ++i) driver.Tick();
  if (live && (o.seconds || script.empty())) {
    while (!live->QuitRequested() && PlatformClockNanoseconds() < end)
      NSRunLoop::currentRunLoop()->runOnce(NSDefaultRunLoopMode, std::min(end, PlatformClockNanoseconds() + 100'000'000));
  }
  // Live, the events of the last command may have come during the last
  // tick: the loop runs one interval more, so that they are heard. (Headless
  // every command's events have waited their interval by the next tick.)
  if (live) {
    NSRunLoop* loop = NSRunLoop::currentRunLoop();
    loop->runUntil(NSDefaultRunLoopMode, PlatformClockNanoseconds() + int64_t(kEventIntervalSeconds * 1e9) + 1'000'000);
    loop->runOnce(NSDefaultRunLoopMode, PlatformClockNanoseconds());  // the wait may have ended late
  }

  for (int i = 0; i < params; ++i) {
    const float now = unit.Param(i);
    if (now != before[size_t(i)]) {
      char text[64];
      std::snprintf(text, sizeof text, "%.6g", double(now));
      std::cout << "changed: " << i << ' ' << text << "\n";
    }
  }
  std::cout << "frame: " << window->backingPixelWidth() << "x" << window->backingPixelHeight() << "\n";
  if (outFile) writeFrame(window, *outFile);
}

}  // namespace vhost
