#pragma once
// The component module driven as a host drives it, for tests that load and
// unload it in a child process: load, open, initialise, render a block on
// the threads of a host's render pool, and a check that counts failures for
// the child's exit status.
#include <dirent.h>
#include <dlfcn.h>
#include <sched.h>
#include <sys/wait.h>
#include <unistd.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "closing_listener.h"
#include "host_run.h"
#include "platform/audio_unit.h"
#include "thread_runner.h"
#include "wait_until.h"

namespace hosttest {

inline int& RigFailures() {
  static int n = 0;
  return n;
}

inline void Check(bool ok, const std::string& what) {
  if (ok) return;
  std::fprintf(stderr, "failed: %s\n", what.c_str());
  ++RigFailures();
}

inline int ThreadCount() {
  int n = 0;
  if (DIR* d = opendir("/proc/self/task")) {
    while (dirent* e = readdir(d)) n += e->d_name[0] != '.';
    closedir(d);
  }
  return n;
}

// The stand-in's own thread (the close thread), which lives as long as the
// process, is started by the first open of any component: a test that
// counts threads starts it first with an instance of no module.
inline void StartStandInThreads() {
  ComponentInstance none = nullptr;
  const ComponentRoutine answersAll = [](ComponentParameters*, void*) -> ComponentResult { return noErr; };
  Check(OpenComponentWithEntry(answersAll, nullptr, &none) == noErr && CloseComponent(none) == noErr,
        "an instance of no module");
}

inline bool Loaded(const std::string& path) {
  void* h = dlopen(path.c_str(), RTLD_NOW | RTLD_NOLOAD);
  if (h) dlclose(h);
  return h != nullptr;
}

inline ComponentInstance Open(ComponentRoutine entry) {
  ComponentDescription desc{kAUEffectComponentType, FourCC("Vlmt"), FourCC("KVQa"), 0, 0};
  ComponentInstance unit = nullptr;
  Check(OpenComponentWithEntry(entry, &desc, &unit) == noErr, "open");
  return unit;
}

inline void Initialise(ComponentInstance unit) {
  AURenderCallbackStruct cb{&SilentInput, nullptr};
  Check(AudioUnitSetProperty(unit, kAUPropertySetRenderCallback, kAUScopeInput, 0, &cb, sizeof cb) == noErr, "input");
  Check(AudioUnitInitialize(unit) == noErr, "initialise");
}

// The stereo output of a 256-frame block: buffers made once, so that a
// render into them makes no allocation of the host's.
struct OutputBlock {
  OSStatus Render(ComponentInstance unit, double sampleTime) {
    AudioTimeStamp ts{};
    ts.mSampleTime = sampleTime;
    ts.mFlags = kAudioTimeStampSampleTimeValid;
    AudioBufferListN<2> list;
    list.mBuffers[0] = {1, 256 * 4, left.data()};
    list.mBuffers[1] = {1, 256 * 4, right.data()};
    AudioUnitRenderActionFlags flags = 0;
    return AudioUnitRender(unit, &flags, &ts, 0, 256, list.list());
  }
  std::vector<float> left = std::vector<float>(256), right = std::vector<float>(256);
};

inline OSStatus Render(ComponentInstance unit, double sampleTime) { return OutputBlock().Render(unit, sampleTime); }

// An empty slot's switch: deferred on a rendering thread; the worker's pass
// turns it off again as a user edit and tells the host.
constexpr UInt32 kEmptySlotSwitch = 300;
constexpr UInt32 kFirstLfoWave = 836;

inline void Set(ComponentInstance unit, UInt32 id, float value) {
  Check(AudioUnitSetParameter(unit, id, kAUScopeGlobal, 0, value, 0) == noErr, "set");
}

// A host's rendering threads, which render one instance in turn (any of
// them may send a change).
struct RenderPool {
  explicit RenderPool(int size) {
    for (int i = 0; i < size; ++i) threads.push_back(std::make_unique<ThreadRunner>());
  }
  // One block on the next thread of the pool, then what `after` does there.
  void Render(ComponentInstance unit, const std::function<void()>& after = {}) {
    threads[next]->Run([&] {
      Check(hosttest::Render(unit, sampleTime) == noErr, "render");
      if (after) after();
    });
    next = (next + 1) % threads.size();
    sampleTime += 256.0;
  }
  std::vector<std::unique_ptr<ThreadRunner>> threads;
  size_t next = 0;
  double sampleTime = 0.0;
};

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

// The first core this process may run on.
inline int FirstCore() {
  cpu_set_t allowed;
  if (sched_getaffinity(0, sizeof allowed, &allowed) != 0) return 0;
  int core = 0;
  while (core < CPU_SETSIZE - 1 && !CPU_ISSET(core, &allowed)) ++core;
  return core;
}

// How the children of RunChildren ended.
struct ChildEnds {
  int crashed = 0;
  int failed = 0;  // exited with a status other than 0
};

// Runs `child` (which ends the process itself) in `runs` forked processes,
// one after another.
inline ChildEnds RunChildren(int runs, const std::function<void()>& child) {
  ChildEnds ends;
  for (int run = 0; run < runs; ++run) {
    const pid_t pid = fork();
    if (pid < 0) {
      ++ends.failed;
      continue;
    }
    if (pid == 0) {
      child();
      std::_Exit(0);
    }
    int status = 0;
    if (waitpid(pid, &status, 0) != pid) {
      ++ends.failed;
      continue;
    }
    ends.crashed += WIFSIGNALED(status);
    ends.failed += WIFEXITED(status) && WEXITSTATUS(status) != 0;
  }
  return ends;
}

// A host that exits (std::exit, so the exit handlers run) with an instance
// open while the worker runs what its render pool deferred: the slot switch
// and the LFO waves behind it, whose handler reads the wave table while the
// exit handlers run. On one core, so the two interleave as on a loaded
// machine.
[[noreturn]] inline void ExitWhileTheWorkerRuns(int core, int renderThreads) {
  cpu_set_t one;
  CPU_ZERO(&one);
  CPU_SET(core, &one);
  sched_setaffinity(0, sizeof one, &one);
  Module m(ComponentPath());
  if (!m.entry) std::_Exit(2);
  ComponentInstance unit = Open(m.entry);
  Initialise(unit);
  // Never destroyed: the exit leaves its threads waiting.
  auto* pool = new RenderPool(renderThreads);
  pool->Render(unit);
  pool->Render(unit, [&] {
    Set(unit, kEmptySlotSwitch, 1.0f);
    for (UInt32 lfo = 0; lfo < 4; ++lfo) Set(unit, kFirstLfoWave + lfo, 3.0f + float(lfo));
  });
  pool->Render(unit);
  std::exit(RigFailures());
}

// ExitWhileTheWorkerRuns in `runs` child processes, one after another, all
// on this process's first core: none crashes or fails.
inline void ExpectExitsWithoutACrash(int runs, int renderThreads) {
  const int core = FirstCore();
  const ChildEnds ends = RunChildren(runs, [=] { ExitWhileTheWorkerRuns(core, renderThreads); });
  EXPECT_EQ(ends.crashed, 0);
  EXPECT_EQ(ends.failed, 0);
}

// Runs `body` in a child process, which passes when it ends with no check
// failed.
inline void ExpectChildPasses(void (*body)()) {
  EXPECT_EXIT(
      {
        body();
        std::_Exit(RigFailures());
      },
      ::testing::ExitedWithCode(0), "");
}

}  // namespace hosttest
