#pragma once
// A plug-in that records what the editor tells it, a control that records
// what the surface routes to it, a headless platform with a virtual clock
// and queued answers, and a fixture with an editor open in a window.
#include <gtest/gtest.h>

#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "framework/ieffect_base.h"
#include "gui/editor_view.h"
#include "gui/igraphics_mac.h"
#include "platform/ns_menu.h"
#include "platform/ns_view.h"
#include "platform/run_loop.h"
#include "platform/ui_backend.h"
#include "raster/pix_membitmap.h"

namespace guitest {

class FakePlug : public IEffectBase {
 public:
  explicit FakePlug(int32_t params = 8);
  void BeginParamGesture(int32_t i) override { log.push_back("begin " + std::to_string(i)); }
  void NotifyHostParamValue(int32_t i, double v) override;
  void EndParamGesture(int32_t i) override { log.push_back("end " + std::to_string(i)); }
  void NotifyHostPresetChanged() override {}
  int32_t HostSamplePosition() override { return 0; }
  double HostTempo() override { return 120.0; }
  void HostTimeSignature(int32_t* n, int32_t* d) override { *n = *d = 4; }
  void ReadHostTransport(HostTimeInfo*) override {}
  void HandleEditorResize() override {}
  bool SendMidiMessage(IMidiMsg*) override { return false; }
  // Logged ("change I V") before the base applies it.
  void ChangeParamFromEditor(int32_t i, double v) override;

  std::vector<std::string> log;
};

// Records every routed call as one word.
class ProbeControl : public IGuiControl {
 public:
  ProbeControl(IEffectBase* plug, IRECT r, int32_t param = -1) : IGuiControl(plug, r, param) {}
  void HandleMouseDown(int32_t x, int32_t y, const MouseModifiers* m) override;
  void HandleMouseUp(int32_t x, int32_t y, const MouseModifiers*) override { calls.push_back("up"); }
  void HandleMouseDrag(int32_t, int32_t, int32_t dx, int32_t dy, const MouseModifiers*) override;
  void HandleDoubleClick(int32_t, int32_t, const MouseModifiers*) override { calls.push_back("double"); }
  void HandleWheel(int32_t, int32_t, const MouseModifiers*, int32_t d) override;
  bool HandleKeyDown(int32_t, int32_t, int32_t key) override;
  void HandleMouseHover(int32_t x, int32_t y, const MouseModifiers*) override { calls.push_back("hover"); }
  void HandleMouseLeave() override { calls.push_back("leave"); }
  bool DrawSelf(IGraphicsSurface*) override;

  std::vector<std::string> calls;
  MouseModifiers lastMods;
  bool takesKeys = false;
  int draws = 0;
};

// The platform for the tests: a virtual clock; menus, alerts, panels and
// text fields answered from queues (dismissed when empty).
class TestBackend : public PlatformBackend {
 public:
  int64_t ClockNanoseconds() override { return now; }
  void WaitForEvents(int64_t deadline, const char*) override {
    if (deadline > now && deadline < INT64_MAX) now = deadline;
  }
  NSMenuItem* PopUpMenu(NSMenu* menu, NSPoint, NSWindow*) override;
  int RunAlert(const PlatformAlert& alert) override;
  bool RunFilePanel(const PlatformFilePanel& panel, std::string* path) override;
  void TextFieldBeganEditing(NSTextField* field) override { editing = field; }
  bool OpenURL(const std::string& url) override {
    urls.push_back(url);
    return urlsOpen;
  }
  void WindowClosed(NSWindow* window) override { closedWindows.push_back(window->windowNumber()); }

  int64_t now = 1'000'000'000;
  std::deque<std::vector<int>> menuPicks;  // item path; empty = dismiss
  std::vector<std::string> menusShown;     // titles of each shown menu's items, "|" joined
  std::deque<int> alertAnswers;
  std::vector<PlatformAlert> alerts;
  std::deque<std::string> panelAnswers;  // "" = cancel
  std::vector<PlatformFilePanel> panels;
  NSTextField* editing = nullptr;
  std::vector<std::string> urls;
  bool urlsOpen = true;
  std::vector<int64_t> closedWindows;  // window numbers, in closing order
};

// An IGraphicsMac owned by a FakePlug, its view in a window, the backend
// installed. Attach controls, then Attach() pushes values like the plug-in.
class EditorFixture : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  template <class C>
  C* Add(C* control) {
    g->AttachControl(control);
    return control;
  }
  // AttachEditor: values pushed, draw bitmap created; then the view opens.
  void Attach(double scale = 1.0);
  void Tick(int n = 1);
  // Window events at editor pixels (the inverse of the view's conversion).
  NSPoint ViewPoint(int x, int y) const { return NSMakePoint(x + 2.5, g->mHeight - 3 - y + 0.5); }
  void Mouse(NSEventType type, int x, int y, uint64_t flags = 0, int clicks = 1);
  void Click(int x, int y, uint64_t flags = 0) {
    Mouse(NSEventTypeLeftMouseDown, x, y, flags);
    Mouse(NSEventTypeLeftMouseUp, x, y, flags);
  }
  void Type(NSTextField* field, const std::string& text, bool commit = true);
  // A film strip whose frame f is filled with the colour (255, f, 0, 0).
  BitmapDescriptor Strip(int32_t width, int32_t frameHeight, int32_t frames);
  // The frame number a strip drew at a pixel of the system bitmap.
  int32_t FrameAt(int32_t x, int32_t y) const;
  // Draws one control over the whole surface.
  void Draw(IGuiControl* c);
  std::vector<std::string> Changes() const;  // the plug-in's "change" lines

  TestBackend backend;
  FakePlug* plug = nullptr;
  IGraphicsMac* g = nullptr;
  NSWindow* window = nullptr;
  std::vector<std::unique_ptr<PIX_IBitmap>> strips;
};

}  // namespace guitest
