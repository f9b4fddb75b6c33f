// The component through its entry as hosts drive it around a reload and an
// exit, with a pool of rendering threads that render one instance in turn
// (either may send a change): a close and open while the plug-in's worker
// sits in a listener that waits for a lock the host holds, then the unload;
// an exit while the worker runs a deferred change; listeners left
// registered across closes and the unload. Meant for ThreadSanitizer as
// well. Each runs in child processes, where the module is unloaded or the
// process exits.
#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <set>
#include <string>
#include <thread>

#include "component_rig.h"
#include "host_run.h"
#include "platform/run_loop.h"
#include "platform/ui_backend.h"

namespace hosttest {
namespace {

// A host's listener that takes a lock the host holds while it reloads.
struct LockTaker {
  ComponentInstance unit = nullptr;
  std::mutex* hostLock = nullptr;
  std::atomic<bool> entered{false};
  static void OnEvent(void* user, void*, const AudioUnitEvent* e) {
    auto* t = static_cast<LockTaker*>(user);
    if (e->mParameter.mAudioUnit != t->unit) return;
    t->entered.store(true);
    std::lock_guard<std::mutex> lock(*t->hostLock);
  }
};

// A project reload under the host's lock, twice, each time with the
// module loaded afresh: the open returns while the stopped worker waits in
// the listener, and the unload after it joins that worker (and the new
// instance's).
void ReloadUnderAHostLockThenUnload() {
  const std::string path = ComponentPath();
  // Taken after the first round: a sanitizer's runtime may start a thread
  // of its own on the first thread made.
  int threadsAfterTheFirst = 0;
  for (int round = 0; round < 2; ++round) {
    const std::string at = " (round " + std::to_string(round) + ")";
    Module m(path);
    if (!m.entry) return;
    std::mutex hostLock;
    LockTaker taker{Open(m.entry), &hostLock};
    Initialise(taker.unit);
    AUEventListenerRef listener = nullptr;
    Check(AUEventListenerCreate(LockTaker::OnEvent, &taker, nullptr, nullptr, 0.0f, 0.0f, &listener) == noErr,
          "listener");
    {
      RenderPool pool(2);
      pool.Render(taker.unit);
      hostLock.lock();
      pool.Render(taker.unit, [&] { Set(taker.unit, kEmptySlotSwitch, 1.0f); });
      // A change set on a rendering thread while the worker holds the
      // instance's mutex (sending the first render call's latency change)
      // is taken at the next render call: the host goes on rendering, as a
      // host does, until the worker is in the listener.
      Check(WaitUntil([&] {
              if (taker.entered.load()) return true;
              pool.Render(taker.unit);
              return taker.entered.load();
            }),
            "the worker's listener runs" + at);
      std::atomic<bool> reopened{false};
      ComponentInstance next = nullptr;
      std::thread reloader([&] {
        CloseComponent(taker.unit);
        next = Open(m.entry);
        Initialise(next);
        reopened.store(true);
      });
      const bool inTime = WaitUntil([&] { return reopened.load(); }, 10.0);
      hostLock.unlock();
      reloader.join();
      Check(inTime, "the open returned while the listener waited for the host's lock" + at);
      for (int block = 0; block < 4; ++block) pool.Render(next, [&] { Set(next, kEmptySlotSwitch, 1.0f); });
      CloseComponent(next);
    }
    AUListenerDispose(listener);
    m.Unload();
    Check(!Loaded(path), "the module is unloaded" + at);
    if (round == 0)
      threadsAfterTheFirst = ThreadCount();
    else
      Check(ThreadCount() == threadsAfterTheFirst, "every worker has been joined by the unload" + at);
  }
}

// A host's listeners stay registered across closes and the unload: one that
// hears at once and one whose events wait on the main run loop. Each round
// the pool defers changes of two instances and the host closes one of them
// with its events waiting (the worker may be sending them then), then runs
// the loop. A call for a closed unit is counted; every call asks the unit
// for a value, as a host's listener does.
struct Heard {
  std::set<ComponentInstance> closed;  // main thread only, as the loop's calls
  std::atomic<ComponentInstance> lastSent{nullptr};
  int ofOpenUnits = 0;
  int ofClosedUnits = 0;
  static void OnLoop(void* user, void*, const AudioUnitEvent* e) {
    auto* h = static_cast<Heard*>(user);
    ComponentInstance unit = e->mParameter.mAudioUnit;
    if (!unit) return;
    if (h->closed.count(unit)) {
      ++h->ofClosedUnits;
      return;
    }
    ++h->ofOpenUnits;
    Float32 v = 0.0f;
    Check(AudioUnitGetParameter(unit, e->mParameter.mParameterID, kAUScopeGlobal, 0, &v) == noErr,
          "a value of the unit heard from");
  }
  static void AtOnce(void* user, void*, const AudioUnitEvent* e) {
    ComponentInstance unit = e->mParameter.mAudioUnit;
    if (!unit) return;
    static_cast<Heard*>(user)->lastSent.store(unit);
    // Its unit may be closing meanwhile: a closed one answers with an error.
    Float32 v = 0.0f;
    AudioUnitGetParameter(unit, e->mParameter.mParameterID, kAUScopeGlobal, 0, &v);
  }
};

void NoCallForAClosedUnit() {
  const std::string path = ComponentPath();
  Heard heard;
  AUEventListenerRef now = nullptr, later = nullptr;
  Check(AUEventListenerCreate(Heard::AtOnce, &heard, nullptr, nullptr, 0.0f, 0.0f, &now) == noErr, "listener");
  Check(AUEventListenerCreate(Heard::OnLoop, &heard, CFRunLoopGetMain(), kCFRunLoopDefaultMode, 0.001f, 0.0f,
                              &later) == noErr,
        "loop listener");
  auto runLoop = [](int64_t ns) {
    NSRunLoop::mainRunLoop()->runUntil(NSDefaultRunLoopMode, PlatformClockNanoseconds() + ns);
  };
  {
    Module m(path);
    if (!m.entry) return;
    RenderPool pool(2);
    ComponentInstance kept = Open(m.entry);
    Initialise(kept);
    for (int round = 0; round < 3; ++round) {
      ComponentInstance closing = Open(m.entry);
      heard.closed.erase(closing);  // a record's address may come again
      Initialise(closing);
      for (ComponentInstance unit : {kept, closing})
        pool.Render(unit, [&] { Set(unit, kEmptySlotSwitch, 1.0f); });
      Check(WaitUntil([&] { return heard.lastSent.load() == closing; }), "the worker told of a change");
      // Its earlier events wait on the loop, and the worker may be sending
      // those of this change while the unit closes.
      pool.Render(closing, [&] { Set(closing, kEmptySlotSwitch, 1.0f); });
      CloseComponent(closing);
      heard.closed.insert(closing);
      runLoop(5'000'000);
    }
    pool.Render(kept, [&] { Set(kept, kEmptySlotSwitch, 1.0f); });
    CloseComponent(kept);
    heard.closed.insert(kept);
    m.Unload();
  }
  runLoop(20'000'000);
  Check(heard.ofClosedUnits == 0, "no call for a closed unit (" + std::to_string(heard.ofClosedUnits) + ")");
  Check(heard.ofOpenUnits > 0, "the loop's listener heard the open units");
  AUListenerDispose(now);
  AUListenerDispose(later);
}

// With the table freed by the exit handlers, most runs crashed: a few runs
// find it, and each process costs much more under ThreadSanitizer.
#if defined(__SANITIZE_THREAD__)
constexpr int kExitRuns = 4;
#else
constexpr int kExitRuns = 8;
#endif

TEST(ReloadStress, ACloseAndOpenUnderAHostLockTheListenerTakesThenTheUnload) {
  ASSERT_FALSE(ComponentPath().empty()) << "VELLUMTIDE_COMPONENT is not set";
  ExpectChildPasses(ReloadUnderAHostLockThenUnload);
}

TEST(ReloadStress, ExitWithAnInstanceOpenWhileTheWorkerRunsWhatThePoolDeferred) {
  ASSERT_FALSE(ComponentPath().empty()) << "VELLUMTIDE_COMPONENT is not set";
  ExpectExitsWithoutACrash(kExitRuns, 2);
}

TEST(ReloadStress, NoCallForAClosedUnitWithListenersLeftAcrossClosesAndTheUnload) {
  ASSERT_FALSE(ComponentPath().empty()) << "VELLUMTIDE_COMPONENT is not set";
  ExpectChildPasses(NoCallForAClosedUnit);
}

}  // namespace
}  // namespace hosttest
