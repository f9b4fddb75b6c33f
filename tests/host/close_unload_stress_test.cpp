// The component through its entry at the end of a host's life with it: a
// close handed over to the render call that runs the unit's input callback,
// the render call returned, the audio thread joined and the module unloaded
// at once (a host's shut-down or rescan), with the plug-in's worker idle or
// busy making new lines' memory resident: the process lives on, and when
// the unload returns the close has completed and the worker has been
// joined; a host that exits at once instead finds the close completed by
// the module's exit handlers. And the first close that needs the stand-in's
// close thread, made by a pre-render notification on a real-time rendering
// thread: no thread is created there, and every thread of ours runs at
// ordinary priority, whatever thread opened the unit. Each runs in child
// processes.
#include <dirent.h>
#include <pthread.h>
#include <sched.h>
#include <sys/syscall.h>
#include <unistd.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "component_rig.h"
#include "host_run.h"
#include "platform/audio_unit.h"

namespace hosttest {
namespace {

// The switches of lines 2 to 4: a line switched on on the rendering thread
// has the worker make its memory resident.
constexpr UInt32 kLineSwitches[] = {1, 2, 3};

// An input callback that holds the render call until the host lets it go.
struct HeldInput {
  std::atomic<bool> inCallback{false}, mayReturn{false};
  static OSStatus OnInput(void* user, AudioUnitRenderActionFlags* flags, const AudioTimeStamp* ts, UInt32 bus,
                          UInt32 frames, AudioBufferList* list) {
    auto* h = static_cast<HeldInput*>(user);
    h->inCallback.store(true);
    while (!h->mayReturn.load()) std::this_thread::sleep_for(std::chrono::microseconds(200));
    return SilentInput(nullptr, flags, ts, bus, frames, list);
  }
};

enum class End { kUnload, kExit };

// The unit closed by the last schedule, looked at by the exit handler.
ComponentInstance gClosedAtExit = nullptr;

void CloseHandedOverThenEndAtOnce(bool workerBusy, End end) {
  // Registered before the module is loaded: runs after the module's own
  // exit handlers.
  if (end == End::kExit)
    std::atexit([] {
      if (GetComponentInstanceEntry(gClosedAtExit) != nullptr) {
        std::fprintf(stderr, "failed: the close had completed when the module's exit handlers returned\n");
        std::_Exit(4);
      }
    });
  const std::string path = ComponentPath();
  Module m(path);
  if (!m.entry) return;
  StartStandInThreads();
  const int threadsBefore = ThreadCount();
  ComponentInstance unit = Open(m.entry);
  gClosedAtExit = unit;
  Initialise(unit);
  HeldInput held;
  std::thread audio([&] {
    Check(Render(unit, 0) == noErr, "render");
    if (workerBusy)
      for (UInt32 id : kLineSwitches) Set(unit, id, 1.0f);
    AURenderCallbackStruct input{HeldInput::OnInput, &held};
    Check(AudioUnitSetProperty(unit, kAUPropertySetRenderCallback, kAUScopeInput, 0, &input, sizeof input) == noErr,
          "held input");
    Check(Render(unit, 256) == noErr, "render held in its input callback");
  });
  if (!WaitUntil([&] { return held.inCallback.load(); })) {
    Check(false, "the input callback came");
    std::_Exit(3);
  }
  // The render call is in host code: the close is handed over to it.
  Check(CloseComponent(unit) == noErr, "close");
  held.mayReturn.store(true);
  audio.join();
  if (end == End::kExit) std::exit(RigFailures());
  m.Unload();
  Check(!Loaded(path), "the module is unloaded");
  Check(GetComponentInstanceEntry(unit) == nullptr, "the close had completed when the unload returned");
  Check(ThreadCount() == threadsBefore, "the worker had been joined when the unload returned");
}

TEST(CloseUnloadStress, ACloseHandedOverToARenderCallThenAnUnloadOrExitAtOnce) {
  ASSERT_FALSE(ComponentPath().empty()) << "VELLUMTIDE_COMPONENT is not set";
  const struct {
    bool workerBusy;
    End end;
    const char* name;
  } kCases[] = {{false, End::kUnload, "worker idle, unload"},
                {true, End::kUnload, "worker busy, unload"},
                {true, End::kExit, "worker busy, exit"}};
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    const ChildEnds ends =
        RunChildren(8, [&c] { std::_Exit((CloseHandedOverThenEndAtOnce(c.workerBusy, c.end), RigFailures())); });
    EXPECT_EQ(ends.crashed, 0);
    EXPECT_EQ(ends.failed, 0);
  }
}

// Runs fn on a new thread that runs SCHED_FIFO at priority 10, as a host's
// audio thread; false when the system refuses it.
bool OnRealTimeThread(const std::function<void()>& fn) {
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  pthread_attr_setinheritsched(&attr, PTHREAD_EXPLICIT_SCHED);
  pthread_attr_setschedpolicy(&attr, SCHED_FIFO);
  sched_param param{};
  param.sched_priority = 10;
  pthread_attr_setschedparam(&attr, &param);
  pthread_t thread;
  const std::function<void()>* body = &fn;
  const int made = pthread_create(
      &thread, &attr,
      [](void* arg) -> void* {
        (*static_cast<const std::function<void()>*>(arg))();
        return nullptr;
      },
      const_cast<std::function<void()>*>(body));
  pthread_attr_destroy(&attr);
  if (made != 0) return false;
  pthread_join(thread, nullptr);
  return true;
}

// The process's threads but the calling one.
std::vector<pid_t> OtherThreads() {
  std::vector<pid_t> out;
  const pid_t me = pid_t(syscall(SYS_gettid));
  if (DIR* d = opendir("/proc/self/task")) {
    while (dirent* e = readdir(d))
      if (e->d_name[0] != '.' && std::atoi(e->d_name) != me) out.push_back(std::atoi(e->d_name));
    closedir(d);
  }
  return out;
}

// A pre-render notification that closes its own unit, counting the
// process's threads just before and after the close.
struct ClosingNotification {
  ComponentInstance unit = nullptr;
  std::atomic<int> before{-1}, after{-1};
  static OSStatus OnRender(void* user, AudioUnitRenderActionFlags* flags, const AudioTimeStamp*, UInt32, UInt32,
                           AudioBufferList*) {
    auto* c = static_cast<ClosingNotification*>(user);
    if (!(*flags & kAURenderPreRender) || c->before.load() >= 0) return noErr;
    c->before.store(ThreadCount());
    Check(CloseComponent(c->unit) == noErr, "close from the pre-render notification");
    c->after.store(ThreadCount());
    return noErr;
  }
};

// The units are opened on an ordinary thread or on a real-time one (a host
// that opens from its audio thread); a second unit stays open, so that the
// worker runs when the threads are looked at.
void FirstCloseFromARealTimeRenderingThread(bool openOnRealTime) {
  Module m(ComponentPath());
  if (!m.entry) return;
  ClosingNotification closer;
  ComponentInstance kept = nullptr;
  auto open = [&] {
    closer.unit = Open(m.entry);
    kept = Open(m.entry);
    Initialise(closer.unit);
  };
  if (openOnRealTime)
    Check(OnRealTimeThread(open), "a real-time thread opens");
  else
    open();
  Check(AudioUnitAddRenderNotify(closer.unit, ClosingNotification::OnRender, &closer) == noErr, "notification");
  Check(OnRealTimeThread([&] { Check(Render(closer.unit, 0) == noErr, "render"); }), "a real-time thread renders");
  Check(closer.before.load() >= 0 && closer.after.load() <= closer.before.load(),
        "no thread was created on the rendering thread");
  Check(WaitUntil([&] { return GetComponentInstanceEntry(closer.unit) == nullptr; }), "the close completed");
  const std::vector<pid_t> others = OtherThreads();
  Check(others.size() >= 2, "the close thread and the worker run");
  for (pid_t tid : others) {
    sched_param param{};
    const int policy = sched_getscheduler(tid);
    Check(sched_getparam(tid, &param) == 0 && policy == SCHED_OTHER && param.sched_priority == 0,
          "thread " + std::to_string(tid) + " runs at ordinary priority (policy " + std::to_string(policy) + ")");
  }
  CloseComponent(kept);
  m.Unload();
}

TEST(CloseUnloadStress, TheFirstCloseFromARealTimeRenderingThreadStartsNoThreadThere) {
  ASSERT_FALSE(ComponentPath().empty()) << "VELLUMTIDE_COMPONENT is not set";
  if (!OnRealTimeThread([] {})) GTEST_SKIP() << "this machine refuses real-time scheduling";
  for (bool openOnRealTime : {false, true}) {
    SCOPED_TRACE(openOnRealTime ? "opened on a real-time thread" : "opened on an ordinary thread");
    const ChildEnds ends =
        RunChildren(1, [openOnRealTime] { std::_Exit((FirstCloseFromARealTimeRenderingThread(openOnRealTime), RigFailures())); });
    EXPECT_EQ(ends.crashed, 0);
    EXPECT_EQ(ends.failed, 0);
  }
}

}  // namespace
}  // namespace hosttest
