#pragma once
// The component module driven as a host drives it, for tests that load and
// unload it in a child process: load, open, initialise, render a block, and
// a check that counts failures for the child's exit status.
#include <dirent.h>
#include <dlfcn.h>
#include <sched.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "closing_listener.h"
#include "platform/audio_unit.h"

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

inline OSStatus Render(ComponentInstance unit, double sampleTime) {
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

}  // namespace hosttest
