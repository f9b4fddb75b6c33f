// The component unloaded and loaded again, as a host's rescan does: load,
// open and close instances (or none, as a scan), unload, load again, three
// times; and an unload right after a listener closed the last instance on
// the plug-in's worker thread. Each runs in a child process, which ends
// without the leak check: what the unloaded module kept for the life of the
// process is unreachable once it is gone.
#include <dirent.h>
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "closing_listener.h"
#include "host_run.h"
#include "platform/audio_unit.h"
#include "platform/cocoa_view.h"

namespace hosttest {
namespace {

constexpr const char* kViewClass = "Vellumtide_View";

int failures = 0;
void Check(bool ok, const std::string& what) {
  if (ok) return;
  std::fprintf(stderr, "failed: %s\n", what.c_str());
  ++failures;
}

int ThreadCount() {
  int n = 0;
  if (DIR* d = opendir("/proc/self/task")) {
    while (dirent* e = readdir(d)) n += e->d_name[0] != '.';
    closedir(d);
  }
  return n;
}

bool Loaded(const std::string& path) {
  void* h = dlopen(path.c_str(), RTLD_NOW | RTLD_NOLOAD);
  if (h) dlclose(h);
  return h != nullptr;
}

ComponentInstance Open(ComponentRoutine entry) {
  ComponentDescription desc{kAUEffectComponentType, FourCC("Vlmt"), FourCC("KVQa"), 0, 0};
  ComponentInstance unit = nullptr;
  Check(OpenComponentWithEntry(entry, &desc, &unit) == noErr, "open");
  return unit;
}

void Initialise(ComponentInstance unit) {
  AURenderCallbackStruct cb{&SilentInput, nullptr};
  Check(AudioUnitSetProperty(unit, kAUPropertySetRenderCallback, kAUScopeInput, 0, &cb, sizeof cb) == noErr, "input");
  Check(AudioUnitInitialize(unit) == noErr, "initialise");
}

OSStatus Render(ComponentInstance unit, double sampleTime) {
  std::vector<float> left(256), right(256);
  AudioTimeStamp ts{};
  ts.mSampleTime = sampleTime;
  ts.mFlags = kAudioTimeStampSampleTimeValid;
  AudioBufferListN<2> list;
  list.mBuffers[0] = {1, 256 * 4, left.data()};
  list.mBuffers[1] = {1, 256 * 4, right.data()};
  AudioUnitRenderActionFlags flags = 0;
  return AudioUnitRender(unit, &flags, &ts, 0, 256, list.list());
}

struct Module {
  explicit Module(const std::string& path) : handle(dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL)) {
    Check(handle != nullptr, std::string("load: ") + (handle ? "" : dlerror()));
    if (handle) entry = reinterpret_cast<ComponentRoutine>(dlsym(handle, "Vellumtide_Entry"));
    Check(entry != nullptr, "entry");
  }
  void Unload() { Check(dlclose(handle) == 0, "unload"); }
  void* handle;
  ComponentRoutine entry = nullptr;
};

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
    std::thread renderer([&] {
      Check(Render(closer.unit, 0) == noErr, "render");
      // The switch of an empty slot: deferred on the rendering thread; the
      // worker's pass turns it off again as a user edit and tells the host.
      Check(AudioUnitSetParameter(closer.unit, 300, kAUScopeGlobal, 0, 1.0f, 0) == noErr, "set");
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

TEST(Reload, LoadOpenCloseUnloadAndLoadAgainThreeTimes) {
  ASSERT_FALSE(ComponentPath().empty()) << "VELLUMTIDE_COMPONENT is not set";
  EXPECT_EXIT(
      {
        LoadOpenCloseUnloadThreeTimes();
        std::_Exit(failures);
      },
      ::testing::ExitedWithCode(0), "");
}

TEST(Reload, UnloadAfterAListenerClosedTheLastInstanceOnTheWorker) {
  ASSERT_FALSE(ComponentPath().empty()) << "VELLUMTIDE_COMPONENT is not set";
  EXPECT_EXIT(
      {
        ListenerClosesTheLastInstanceOnTheWorkerThenUnload();
        std::_Exit(failures);
      },
      ::testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace hosttest
