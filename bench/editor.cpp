// The editor's redraw cycle on a whole plug-in instance, headless: a full
// redraw (every control marked by a theme change, drawn and presented) at
// scale 1 and 2, an idle tick, and a tick with every meter and display
// moving; beside a memcpy of one frame, measured in the same run.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <vector>

#include "gui/igraphics_mac.h"
#include "platform/cf.h"
#include "platform/ns_view.h"
#include "platform/run_loop.h"
#include "platform/ui_backend.h"
#include "plugin/vellumtide.h"

namespace {

constexpr int64_t kTickNs = 40'000'000;

// The run loop's clock moves only when the benchmark moves it.
class Clock : public PlatformBackend {
 public:
  int64_t ClockNanoseconds() override { return now; }
  void WaitForEvents(int64_t deadline, const char*) override {
    if (deadline > now && deadline < INT64_MAX) now = deadline;
  }
  int64_t now = 1'000'000'000;
};

// The instances find an empty presets root of their own (a missing one
// would put its message over the editor).
void UseEmptyPresetsRoot() {
  static const bool done = [] {
    const std::filesystem::path root = std::filesystem::temp_directory_path() / "vellumtide-bench-support";
    std::filesystem::create_directories(root / "brackenfold/Vellumtide/Presets");
    return setenv("VELLUMTIDE_SUPPORT_DIR", root.c_str(), 1) == 0;
  }();
  (void)done;
}

// One instance with its editor open in a window at a scale.
class OpenEditor {
 public:
  explicit OpenEditor(double scale) {
    UseEmptyPresetsRoot();
    CFBundleRegisterModule(kVellumtideBundleID, nullptr);
    PlatformInstallBackend(&clock);
    plug = std::make_unique<Vellumtide>(IPlugInstanceInfo{});
    graphics = static_cast<IGraphicsMac*>(plug->GetGUI());
    NSView* view = graphics->OpenEditorView(nullptr);
    window = new NSWindow(view->frame().size, scale, NSWindowStyleMaskTitled);
    window->setContentView(view);
    Tick();
  }
  ~OpenEditor() {
    if (NSView* view = window->contentView()) view->removeFromSuperview();
    window->close();
    window->release();
    NSDrainImplicitAutoreleasePool();
    plug.reset();
    PlatformInstallBackend(nullptr);
  }
  // One timer interval: the tick, the draw pass and the present.
  void Tick() {
    clock.now += kTickNs;
    NSRunLoop::currentRunLoop()->runOnce(NSDefaultRunLoopMode, clock.now);
    NSWindow::displayWindowsNeedingDisplay();
  }

  Clock clock;
  std::unique_ptr<Vellumtide> plug;
  IGraphicsMac* graphics = nullptr;
  NSWindow* window = nullptr;
};

void FrameMemcpy(benchmark::State& state) {
  std::vector<uint32_t> a(1240 * 620, 0x11223344), b(a.size());
  for (auto _ : state) {
    std::memcpy(b.data(), a.data(), a.size() * 4);
    benchmark::ClobberMemory();
  }
}

void FullRedraw(benchmark::State& state) {
  OpenEditor e(double(state.range(0)));
  for (auto _ : state) {
    e.graphics->mRedrawAll = true;
    e.Tick();
  }
}

void IdleTick(benchmark::State& state) {
  OpenEditor e(1.0);
  for (int i = 0; i < 5; ++i) e.Tick();
  for (auto _ : state) e.Tick();
}

// Every unit on, and the published readings changing every tick as the
// audio thread would change them.
void MovingMetersTick(benchmark::State& state) {
  OpenEditor e(1.0);
  for (int32_t u = 0; u < 4; ++u)
    for (int32_t on : {0 + u, 832 + u, 892 + u, 1012 + u}) e.plug->ApplyUserValue(on, 1.0);
  for (int32_t u = 0; u < 2; ++u) e.plug->ApplyUserValue(988 + u, 1.0);
  e.plug->ShowPage(5);
  EditorReadings& r = e.plug->GetEngine().readings;
  double level = 0.0;
  for (auto _ : state) {
    level = level > 0.9 ? 0.01 : level * 1.7 + 0.05;
    r.inputPeak = level;
    r.sideChainPeak = level * 0.5;
    r.outputPeak = 1.0 - level;
    for (int32_t j = 0; j < 4; ++j) {
      r.linePeak[j] = level * (j + 1) * 0.25;
      r.lineActivity[j] = level - 0.5;
      r.lfoOutput[j] = level - 0.5;
      r.lfoPosition[j] = level;
      r.gateLevel[j] = level;
      r.gateStep[j] = int32_t(level * 16) % 16;
      r.logicOutput[j] = 1.0 - level;
    }
    for (int32_t u = 0; u < 2; ++u) {
      r.envelopeInput[u] = 1;
      r.envelopeLevel[u] = level;
      r.envelopeInputLevel[u] = 1.0 - level;
    }
    e.Tick();
  }
}

BENCHMARK(FrameMemcpy)->Name("baseline/memcpy of one frame")->Unit(benchmark::kMillisecond);
BENCHMARK(FullRedraw)->Name("full redraw/scale")->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);
BENCHMARK(IdleTick)->Name("tick/idle")->Unit(benchmark::kMillisecond);
BENCHMARK(MovingMetersTick)->Name("tick/all meters moving")->Unit(benchmark::kMillisecond);

}  // namespace
