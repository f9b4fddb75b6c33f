/*
 * Implements the test doubles and the fixture that the GUI tests share. The plug-in and the probe
 * control turn calls into log lines, the backend answers menus, alerts and file panels from
 * queues, and the fixture builds an editor on top of them. A test adds its controls, calls Attach,
 * then sends events with Mouse or lets timers run with Tick; answers must be queued before the
 * action that asks for them.
 */
#include "gui_fixture.h"

#include <cstdio>

#include "raster/pix_area.h"
#include "raster/pix_sysbitmap.h"
#include "raster/text_engine.h"

namespace guitest {

// Exact pixels need the text engine with fixed metrics, chosen before any
// font of the process is made.
const bool kBoxGlyphs = (EmuUseTextEngine(TextEngineKind::BoxGlyph), true);

FakePlug::FakePlug(int32_t params)
    : IEffectBase(params, 1, "2-2", "Fake", "Fake", "Maker", 0x46616b65, 0x4d616b72, 0x00010000, 0) {
  for (int32_t i = 0; i < params; ++i) {
    char name[32];
    std::snprintf(name, sizeof name, "P%d", i);
    GetParam(i)->DefineDouble(name, "dB", "", false, 0.0, 0.0, 1.0, 0.01, 1.0);
  }
}

void FakePlug::NotifyHostParamValue(int32_t i, double v) {
  char text[64];
  // Six significant digits: 1/15 is logged as 0.0666667, the form the tests compare.
  std::snprintf(text, sizeof text, "value %d %.6g", i, v);
  log.push_back(text);
}

void FakePlug::ChangeParamFromEditor(int32_t i, double v) {
  char text[64];
  std::snprintf(text, sizeof text, "change %d %.6g", i, v);
  // Logged before the base runs, so a "change" line precedes the "value" line that follows from
  // it.
  log.push_back(text);
  IEffectBase::ChangeParamFromEditor(i, v);
}

// Needs a real modifiers record, as it copies it for the test to inspect later.
void ProbeControl::HandleMouseDown(int32_t, int32_t, const MouseModifiers* m) {
  lastMods = *m;
  calls.push_back("down");
}

void ProbeControl::HandleMouseDrag(int32_t, int32_t, int32_t dx, int32_t dy, const MouseModifiers*) {
  calls.push_back("drag " + std::to_string(dx) + " " + std::to_string(dy));
}

void ProbeControl::HandleWheel(int32_t, int32_t, const MouseModifiers*, int32_t d) {
  calls.push_back("wheel " + std::to_string(d));
}

bool ProbeControl::HandleKeyDown(int32_t, int32_t, int32_t key) {
  calls.push_back("key " + std::to_string(key));
  return takesKeys;
}

bool ProbeControl::DrawSelf(IGraphicsSurface*) {
  ++draws;
  return true;
}

namespace {
std::string titles(NSMenu* menu) {
  std::string out;
  for (NSMenuItem* item : menu->itemArray()) {
    if (!out.empty()) out += "|";
    out += item->isSeparatorItem() ? "-" : item->title();
  }
  return out;
}
}  // namespace

NSMenuItem* TestBackend::PopUpMenu(NSMenu* menu, NSPoint, NSWindow*) {
  menusShown.push_back(titles(menu));
  if (menuPicks.empty()) return nullptr;
  const std::vector<int> path = menuPicks.front();
  menuPicks.pop_front();
  NSMenuItem* item = nullptr;
  NSMenu* at = menu;
  // Each index picks an item and then steps into its submenu: {2, 1} returns item 1 of item 2's
  // submenu. An empty path, or one that goes on past an item without a submenu, yields null.
  for (int i : path) {
    item = at ? at->itemAtIndex(i) : nullptr;
    at = item ? item->submenu() : nullptr;
  }
  return item;
}

int TestBackend::RunAlert(const PlatformAlert& alert) {
  alerts.push_back(alert);
  if (alertAnswers.empty()) return kPlatformAlertCancel;
  const int a = alertAnswers.front();
  alertAnswers.pop_front();
  return a;
}

bool TestBackend::RunFilePanel(const PlatformFilePanel& panel, std::string* path) {
  panels.push_back(panel);
  // A queued empty answer is used up by its cancel; an empty queue cancels as well. Either way
  // *path is left alone.
  if (panelAnswers.empty() || panelAnswers.front().empty()) {
    if (!panelAnswers.empty()) panelAnswers.pop_front();
    return false;
  }
  *path = panelAnswers.front();
  panelAnswers.pop_front();
  return true;
}

void EditorFixture::SetUp() {
  // Installed before the editor exists and removed last in TearDown, so both run wholly on the
  // test platform.
  PlatformInstallBackend(&backend);
  plug = new FakePlug;
  g = new IGraphicsMac(plug, 200, 100, 25, "com.example.gui-test");
}

void EditorFixture::Attach(double scale) {
  plug->AttachEditor(g);
  NSView* view = g->OpenEditorView(nullptr);
  window = new NSWindow(view->frame().size, scale, NSWindowStyleMaskTitled);
  window->setContentView(view);
  NSDrainImplicitAutoreleasePool();
}

void EditorFixture::TearDown() {
  if (window) {
    if (NSView* view = window->contentView()) view->removeFromSuperview();
    window->close();
    window->release();
  }
  // Once attached, the editor belongs to the plug-in and goes with it; only one that was not
  // attached is deleted here, which avoids a double delete.
  if (plug && plug->GetGUI() != g) delete g;
  delete plug;
  NSDrainImplicitAutoreleasePool();
  PlatformInstallBackend(nullptr);
}

void EditorFixture::Tick(int n) {
  for (int i = 0; i < n; ++i) {
    // 40 ms on the virtual clock, then one pass of the run loop, so due timers fire without real
    // waiting.
    backend.now += 40'000'000;
    NSRunLoop::currentRunLoop()->runOnce(NSDefaultRunLoopMode, backend.now);
  }
}

void EditorFixture::Mouse(NSEventType type, int x, int y, uint64_t flags, int clicks) {
  NSEvent e(type, ViewPoint(x, y), flags, window);
  e.setClickCount(clicks);
  window->sendEvent(&e);
}

BitmapDescriptor EditorFixture::Strip(int32_t width, int32_t frameHeight, int32_t frames) {
  auto* b = new PIX_MemBitmap(width, frameHeight * frames, 4);
  for (int32_t f = 0; f < frames; ++f)
    PIX_SolidRect(b, 0, f * frameHeight, width, frameHeight, PIX_MakePixel(255, f, 0, 0), 1.0f, Copy);
  // The descriptor carries a bare pointer; the fixture owns the bitmap until after TearDown.
  strips.emplace_back(b);
  return BitmapDescriptor{b, width, frameHeight * frames, frames, false};
}

int32_t EditorFixture::FrameAt(int32_t x, int32_t y) const {
  PIX_SysBitmap* s = g->GetDrawBitmap();
  return PIX_PixelR(s->PixelData()[int64_t(y) * s->RowStride() + x]);
}

void EditorFixture::Draw(IGuiControl* c) {
  g->mDrawRECT = IRECT(0, 0, g->mWidth, g->mHeight);
  c->DrawSelf(g);
}

std::vector<std::string> EditorFixture::Changes() const {
  std::vector<std::string> out;
  for (const std::string& l : plug->log)
    if (l.rfind("change", 0) == 0) out.push_back(l);
  return out;
}

void EditorFixture::Type(NSTextField* field, const std::string& text, bool commit) {
  // A fatal assertion leaves only this helper; the calling test runs on.
  ASSERT_NE(field, nullptr);
  field->insertText(text);
  if (commit) field->endEditing();
}

}  // namespace guitest
