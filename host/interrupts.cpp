#include "host/interrupts.h"

#include <limits.h>
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

namespace vhost {

namespace {

// Room for the temporary files that can exist at once (an editor frame
// being written while the plug-in writes a preset, and some to spare).
constexpr int kSlots = 4;

char gPaths[kSlots][PATH_MAX];
std::atomic<int> gArmed[kSlots];
static_assert(std::atomic<int>::is_always_lock_free, "the handler reads the slots' flags");

constexpr int kEndingSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};
// Those of them the host handles: the ones not ignored when it started.
sigset_t gHandled;

// The instant between the creation of a temporary file and its note, shared
// by all threads: the writers in it (low bits), a handled signal that came
// meanwhile on another thread, kept for the last of them to act on, and
// whether a thread has begun to end the process. A signal for the writing
// thread itself waits in its signal mask until the file is noted; one taken
// on another thread (the kernel picks any thread that does not block it)
// is deferred here, so no thread ends the process while a file is made but
// not yet noted, and no writer makes one once the process is ending.
std::atomic<uint32_t> gState{0};
static_assert(std::atomic<uint32_t>::is_always_lock_free, "the handler changes the state");
constexpr uint32_t kWriters = 0xffff;
constexpr int kSignalShift = 16;
constexpr uint32_t kSignalBits = 0xffu << kSignalShift;
constexpr uint32_t kEnding = 1u << 31;

thread_local sigset_t tMaskBeforeHold;
thread_local int tHolds = 0;

// Removes the noted files and ends the process by the signal's default
// action. Async-signal-safe.
void RemoveAndEnd(int signal) {
  for (int i = 0; i < kSlots; ++i)
    if (gArmed[i].load()) unlink(gPaths[i]);
  struct sigaction fallback{};
  fallback.sa_handler = SIG_DFL;
  sigemptyset(&fallback.sa_mask);
  sigaction(signal, &fallback, nullptr);
  sigset_t one;
  sigemptyset(&one);
  sigaddset(&one, signal);
  pthread_sigmask(SIG_UNBLOCK, &one, nullptr);
  raise(signal);
  _exit(128 + signal);
}

extern "C" void OnEndingSignal(int signal) {
  uint32_t s = gState.load();
  while (true) {
    if (s & kEnding) return;  // another thread is ending the process
    const uint32_t next = (s & kWriters) ? (s & ~kSignalBits) | (uint32_t(signal) << kSignalShift) : kEnding;
    if (gState.compare_exchange_weak(s, next)) {
      if (next == kEnding) RemoveAndEnd(signal);
      return;
    }
  }
}

void Hook(void*, const char* path, bool pending) { NotePendingFile(path, pending); }

void Hold(void*, bool holding) {
  if (holding) {
    if (tHolds++ == 0) pthread_sigmask(SIG_BLOCK, &gHandled, &tMaskBeforeHold);
    uint32_t s = gState.load();
    while (true) {
      // The process is ending: no file is made that nobody would remove.
      if (s & kEnding)
        for (;;) pause();
      if (gState.compare_exchange_weak(s, s + 1)) return;
    }
  }
  uint32_t s = gState.load();
  int deferred = 0;
  while (true) {
    deferred = int((s & kSignalBits) >> kSignalShift);
    const bool last = (s & kWriters) == 1;
    const uint32_t next = last && deferred ? kEnding : s - 1;
    if (gState.compare_exchange_weak(s, next)) {
      if (next != kEnding) deferred = 0;
      break;
    }
  }
  if (deferred) RemoveAndEnd(deferred);
  // A signal for this thread that waited is delivered here, the file noted.
  if (--tHolds == 0) pthread_sigmask(SIG_SETMASK, &tMaskBeforeHold, nullptr);
}

}  // namespace

void InstallInterruptHandlers() {
  struct sigaction ignore{};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  sigaction(SIGXFSZ, &ignore, nullptr);

  sigemptyset(&gHandled);
  for (const int signal : kEndingSignals) {
    struct sigaction before{};
    if (sigaction(signal, nullptr, &before) == 0 && before.sa_handler != SIG_IGN) sigaddset(&gHandled, signal);
  }
  struct sigaction action{};
  action.sa_handler = &OnEndingSignal;
  action.sa_flags = SA_RESTART;
  action.sa_mask = gHandled;
  for (const int signal : kEndingSignals)
    if (sigismember(&gHandled, signal)) sigaction(signal, &action, nullptr);
}

void NotePendingFile(const char* path, bool pending) {
  if (!path) return;
  if (!pending) {
    for (int i = 0; i < kSlots; ++i)
      if (gArmed[i].load() && std::strcmp(gPaths[i], path) == 0) {
        gArmed[i].store(0);
        return;
      }
    return;
  }
  ReachStage("create");
  if (std::strlen(path) >= sizeof gPaths[0]) return;
  for (int i = 0; i < kSlots; ++i) {
    if (gArmed[i].load()) continue;
    std::strcpy(gPaths[i], path);
    gArmed[i].store(1);
    ReachStage("write");
    return;
  }
}

vtfile::PendingFileHook PendingFileNotes() { return {&Hook, nullptr, &Hold}; }

void ReachStage(const char* stage) {
  static const std::string raise = [] {
    const char* v = std::getenv("VELLUMTIDE_HOST_RAISE");
    return std::string(v ? v : "");
  }();
  const size_t colon = raise.find(':');
  if (colon == std::string::npos || raise.compare(0, colon, stage) != 0) return;
  const std::string name = raise.substr(colon + 1);
  if (name == "INT") ::raise(SIGINT);
  if (name == "TERM") ::raise(SIGTERM);
  if (name == "HUP") ::raise(SIGHUP);
  if (name == "QUIT") ::raise(SIGQUIT);
}

}  // namespace vhost
