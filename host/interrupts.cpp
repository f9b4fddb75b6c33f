#include "host/interrupts.h"

#include <limits.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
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

extern "C" void OnInterrupt(int signal) {
  for (int i = 0; i < kSlots; ++i)
    if (gArmed[i].load()) unlink(gPaths[i]);
  // The handler was installed with SA_RESETHAND: the default action is back,
  // and the signal raised again is delivered once this returns.
  raise(signal);
}

void Hook(void*, const char* path, bool pending) { NotePendingFile(path, pending); }

}  // namespace

void InstallInterruptHandlers() {
  struct sigaction action{};
  action.sa_handler = &OnInterrupt;
  action.sa_flags = SA_RESETHAND;
  sigemptyset(&action.sa_mask);
  sigaddset(&action.sa_mask, SIGINT);
  sigaddset(&action.sa_mask, SIGTERM);
  sigaction(SIGINT, &action, nullptr);
  sigaction(SIGTERM, &action, nullptr);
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
  if (std::strlen(path) >= sizeof gPaths[0]) return;
  for (int i = 0; i < kSlots; ++i) {
    if (gArmed[i].load()) continue;
    std::strcpy(gPaths[i], path);
    gArmed[i].store(1);
    ReachStage("write");
    return;
  }
}

vtfile::PendingFileHook PendingFileNotes() { return {&Hook, nullptr}; }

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
}

}  // namespace vhost
