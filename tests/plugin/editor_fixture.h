#pragma once
// A whole plug-in instance whose editor is open in a headless window: a
// virtual clock that the ticks move, menus answered from a queue, window
// events at editor pixels, and the presented frame.
#include <gtest/gtest.h>

#include <deque>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "editor/vellumtide_editor.h"
#include "gui/controls/bound_buttons.h"
#include "gui/controls/display_controls.h"
#include "gui/controls/knob_controls.h"
#include "gui/controls/text_menu_controls.h"
#include "gui/igraphics_mac.h"
#include "platform/cf.h"
#include "platform/component.h"
#include "platform/ns_view.h"
#include "platform/ui_backend.h"
#include "plugin/vellumtide.h"

namespace logictest {

// A virtual clock; menus answered with queued item numbers (-1 or an empty
// queue dismisses them); links recorded.
class Backend : public PlatformBackend {
 public:
  int64_t ClockNanoseconds() override { return now; }
  void WaitForEvents(int64_t deadline, const char*) override {
    if (deadline > now && deadline < INT64_MAX) now = deadline;
  }
  NSMenuItem* PopUpMenu(NSMenu* menu, NSPoint, NSWindow*) override;
  bool OpenURL(const std::string& url) override {
    urls.push_back(url);
    return true;
  }

  int64_t now = 1'000'000'000;
  std::deque<int> picks;
  int menusShown = 0;
  std::vector<std::string> urls;
};

// How an instance comes to be: built directly, or opened and initialised
// through the component entry with its view made by the view factory the
// unit names, as a host does.
enum class Opening { kDirect, kThroughEntry };

// One plug-in with its editor open at scale 1. More than one may live at a
// time (they share the installed backend).
class Instance {
 public:
  explicit Instance(Backend& backend, Opening opening = Opening::kDirect);
  ~Instance();
  Instance(const Instance&) = delete;
  Instance& operator=(const Instance&) = delete;

  Vellumtide& Plug() { return *mPlugin; }
  // Closes the editor's view as a host does (the window goes), and opens a
  // new one.
  void CloseView();
  void OpenView();
  VellumtideEditor& Ed() { return mPlugin->Editor(); }
  IGraphicsMac& G() { return *mGraphics; }
  // One redraw interval of the virtual clock, with the timer's tick and the
  // draw pass.
  void Tick(int n = 1);
  // Window events at editor pixels.
  void Down(int x, int y, bool right = false);
  void Up(int x, int y, bool right = false);
  void Click(int x, int y, bool right = false) {
    Down(x, y, right);
    Up(x, y, right);
  }
  void Move(int x, int y);
  void Drag(int x, int y);
  // The presented frame, one A,R,G,B word per pixel.
  std::vector<uint32_t> Frame() const;
  uint32_t PixelAt(int x, int y) const;
  // The parameter's value as the host reads it (NaN, and a failure, for an
  // index without a parameter).
  double Value(int32_t param) {
    const IParam* p = mPlugin->GetParam(param);
    EXPECT_NE(p, nullptr) << param;
    return p ? p->Value() : std::numeric_limits<double>::quiet_NaN();
  }
  // A user edit of a parameter, as a control makes it.
  void Edit(int32_t param, double value);

 private:
  NSView* MakeView();

  Backend& mBackend;
  std::unique_ptr<Vellumtide> mPlug;
  // Through the entry: the component, which owns the plug-in.
  ComponentInstance mUnit = nullptr;
  Vellumtide* mPlugin = nullptr;
  IGraphicsMac* mGraphics = nullptr;
  NSWindow* mWindow = nullptr;
};

class EditorLogicTest : public ::testing::Test {
 protected:
  void SetUp() override { PlatformInstallBackend(&backend); }
  void TearDown() override {
    instances.clear();
    NSDrainImplicitAutoreleasePool();
    PlatformInstallBackend(nullptr);
  }
  Instance& Open(Opening opening = Opening::kDirect) {
    instances.push_back(std::make_unique<Instance>(backend, opening));
    return *instances.back();
  }

  Backend backend;
  std::vector<std::unique_ptr<Instance>> instances;
};

// The text a label shows.
std::string Text(const IMyTextControl* label);
std::string Text(const ITextControl* label);

}  // namespace logictest
