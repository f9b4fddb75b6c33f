// The component unloaded and loaded again, as a host's rescan does: load,
// open and close instances (or none, as a scan), unload, load again, three
// times; and an unload right after a listener closed the last instance on
// the plug-in's worker thread. Each runs in a child process, which ends
// without the leak check: what the unloaded module kept for the life of the
// process is unreachable once it is gone.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>

#include "component_rig.h"
#include "host_run.h"
#include "platform/audio_unit.h"
#include "platform/cocoa_view.h"
#include "platform/run_loop.h"
#include "platform/ui_backend.h"

namespace hosttest {
namespace {

constexpr const char* kViewClass = "Vellumtide_View";

void LoadOpenCloseUnloadThreeTimes() {
  const std::string path = ComponentPath();
  for (int round = 0; round < 3; ++round) {
    const std::string at = " (round " + std::to_string(round) + ")";
    Module m(path);
    if (!m.entry) return;
    const CocoaClass* cls = NSClassFromString(kViewClass);
    Check(cls != nullptr, "the view class is known" + at);
    // Round 1 is a scan: loaded and unloaded without an instance.
    if (round != 1) {
      ComponentInstance a = Open(m.entry), b = Open(m.entry);
      Initialise(a);
      Check(Render(a, 0) == noErr, "render" + at);
      Check(AudioUnitSetParameter(b, 44, kAUScopeGlobal, 0, -6.0f, 0) == noErr, "set" + at);
      if (cls) {
        AUCocoaUIBase* factory = cls->allocInit();
        Check(factory != nullptr, "the view factory of this copy" + at);
        delete factory;
      }
      CloseComponent(a);
      CloseComponent(b);
    }
    m.Unload();
    Check(!Loaded(path), "the module is unloaded" + at);
    Check(NSClassFromString(kViewClass) == nullptr, "no class record is left" + at);
  }
}

void ListenerClosesTheLastInstanceOnTheWorkerThenUnload() {
  const std::string path = ComponentPath();
  StartStandInThreads();
  const int threadsBefore = ThreadCount();
  {
    Module m(path);
    if (!m.entry) return;
    // A callback that takes its time: the unload, made meanwhile, must wait
    // for the worker to return from it and leave the module.
    ClosingListener closer{Open(m.entry), std::chrono::milliseconds(100)};
    Initialise(closer.unit);
    AUEventListenerRef listener = nullptr;
    Check(AUEventListenerCreate(ClosingListener::OnEvent, &closer, nullptr, nullptr, 0.0f, 0.0f, &listener) == noErr,
          "listener");
    Check(closer.ListenForLatency() == noErr, "latency listener");
    std::thread renderer([&] {
      Check(Render(closer.unit, 0) == noErr, "render");
      Check(closer.WaitUntilLatencyHeard(), "the first render call's latency heard");
      // The switch of an empty slot: deferred on the rendering thread; the
      // worker's pass turns it off again as a user edit and tells the host.
      Check(AudioUnitSetParameter(closer.unit, kEmptySlotSwitch, kAUScopeGlobal, 0, 1.0f, 0) == noErr, "set");
    });
    renderer.join();
    Check(closer.WaitUntilClosed(), "the listener closed the instance");
    m.Unload();
    AUListenerDispose(listener);
  }
  Check(!Loaded(path), "the module is unloaded");
  Check(ThreadCount() == threadsBefore, "the worker has been joined by the unload");
  Module again(path);
  if (again.entry) {
    ComponentInstance unit = Open(again.entry);
    Initialise(unit);
    Check(Render(unit, 0) == noErr, "render after loading again");
    CloseComponent(unit);
    again.Unload();
  }
}

// A host's listeners stay registered across a close and the unload: one
// that hears at once (to know the event was sent) and one whose events wait
// on the main run loop. Once the unit is closed, the waiting event is never
// delivered: the listener would call into the closed unit.
struct UnitEvents {
  ComponentInstance unit = nullptr;
  std::atomic<int> heard{0};
  static void Hear(void* user, void*, const AudioUnitEvent* e) {
    auto* u = static_cast<UnitEvents*>(user);
    if (e->mParameter.mAudioUnit == u->unit) u->heard.fetch_add(1);
  }
  // The first render call's latency change is sent by the worker holding
  // the instance's mutex; a change set on the rendering thread meanwhile
  // waits for the next render call, which this test never makes. So the
  // change is set once the latency has been heard.
  std::atomic<bool> latencyHeard{false};
  static void OnLatency(void* user, AudioUnit, AudioUnitPropertyID, AudioUnitScope, AudioUnitElement) {
    static_cast<UnitEvents*>(user)->latencyHeard.store(true);
  }
};

void NoEventOfAClosedUnitAfterTheUnload() {
  const std::string path = ComponentPath();
  UnitEvents atOnce, onTheLoop;
  AUEventListenerRef now = nullptr, later = nullptr;
  Check(AUEventListenerCreate(UnitEvents::Hear, &atOnce, nullptr, nullptr, 0.0f, 0.0f, &now) == noErr, "listener");
  Check(AUEventListenerCreate(UnitEvents::Hear, &onTheLoop, CFRunLoopGetMain(), kCFRunLoopDefaultMode, 0.01f, 0.0f,
                              &later) == noErr,
        "loop listener");
  {
    Module m(path);
    if (!m.entry) return;
    ComponentInstance unit = Open(m.entry);
    atOnce.unit = onTheLoop.unit = unit;
    Initialise(unit);
    Check(AudioUnitAddPropertyListener(unit, kAUPropertyLatency, UnitEvents::OnLatency, &atOnce) == noErr,
          "latency listener");
    std::thread renderer([&] {
      Check(Render(unit, 0) == noErr, "render");
      Check(WaitUntil([&] { return atOnce.latencyHeard.load(); }), "the first render call's latency heard");
      // Deferred on the rendering thread; the worker's pass tells the host.
      Check(AudioUnitSetParameter(unit, kEmptySlotSwitch, kAUScopeGlobal, 0, 1.0f, 0) == noErr, "set");
    });
    renderer.join();
    Check(WaitUntil([&] { return atOnce.heard.load() > 0; }), "the worker sent an event");
    CloseComponent(unit);
    m.Unload();
  }
  NSRunLoop::mainRunLoop()->runUntil(NSDefaultRunLoopMode, PlatformClockNanoseconds() + 50'000'000);
  Check(onTheLoop.heard.load() == 0, "no event of the closed unit reached the loop's listener");
  AUListenerDispose(now);
  AUListenerDispose(later);
}

TEST(Reload, ExitWithAnInstanceOpenWhileTheWorkerRunsADeferredChange) {
  ASSERT_FALSE(ComponentPath().empty()) << "VELLUMTIDE_COMPONENT is not set";
  // One rendering thread, which renders and sends the changes.
  ExpectExitsWithoutACrash(12, 1);
}

TEST(Reload, LoadOpenCloseUnloadAndLoadAgainThreeTimes) {
  ASSERT_FALSE(ComponentPath().empty()) << "VELLUMTIDE_COMPONENT is not set";
  ExpectChildPasses(LoadOpenCloseUnloadThreeTimes);
}

TEST(Reload, UnloadAfterAListenerClosedTheLastInstanceOnTheWorker) {
  ASSERT_FALSE(ComponentPath().empty()) << "VELLUMTIDE_COMPONENT is not set";
  ExpectChildPasses(ListenerClosesTheLastInstanceOnTheWorkerThenUnload);
}

TEST(Reload, NoEventOfAClosedUnitReachesAListenerAfterTheUnload) {
  ASSERT_FALSE(ComponentPath().empty()) << "VELLUMTIDE_COMPONENT is not set";
  ExpectChildPasses(NoEventOfAClosedUnitAfterTheUnload);
}

}  // namespace
}  // namespace hosttest
