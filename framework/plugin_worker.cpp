#include "framework/plugin_worker.h"

#include <linux/futex.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

#include "framework/ieffect_base.h"

namespace {

// How long the worker sleeps before it tries again an instance whose mutex
// was busy.
constexpr auto kBusyRetry = std::chrono::milliseconds(1);

struct Worker {
  std::thread thread;
  bool stop = false;     // registry lock
  bool sending = false;  // in host code, with no pin (registry lock)
};

struct Registry {
  std::mutex lock;                  // the leaf
  std::condition_variable changed;  // pins dropped, a pass ended
  std::vector<IEffectBase*> instances;
  Worker* running = nullptr;
  // Told to stop while in a host callback: each returns by itself and is
  // joined by the next Join or the module's unload.
  std::vector<Worker*> stopped;
  bool looking = false;  // the worker holds a pin
};

// Never destroyed: the thread of a host that exits with instances open may
// still use it while static objects are destroyed.
Registry& TheRegistry() {
  static Registry* registry = new Registry;
  return *registry;
}

// The wake-up word: raised by a post, lowered by the worker before it looks
// at the instances; it sleeps only while the word is down.
std::atomic<uint32_t> gWakeWord{0};
static_assert(sizeof(gWakeWord) == sizeof(uint32_t) && std::atomic<uint32_t>::is_always_lock_free);
std::atomic<uint64_t> gWakeUps{0};
std::atomic<uint64_t> gPosts{0};
std::atomic<bool> gEnabled{true};
thread_local bool tOnWorker = false;

void SleepWhileDown() {
  syscall(SYS_futex, reinterpret_cast<uint32_t*>(&gWakeWord), FUTEX_WAIT_PRIVATE, 0u, nullptr, nullptr, 0);
}

void WakeSleeper() {
  syscall(SYS_futex, reinterpret_cast<uint32_t*>(&gWakeWord), FUTEX_WAKE_PRIVATE, 1, nullptr, nullptr, 0);
}

// Joins workers told to stop, except one running this very code.
void JoinWorkers(std::vector<Worker*> workers) {
  for (Worker* w : workers) {
    if (w->thread.get_id() == std::this_thread::get_id()) {
      // Closing from a callback and opening again on the worker itself: it
      // is joined later, once it has returned.
      Registry& r = TheRegistry();
      std::lock_guard<std::mutex> lock(r.lock);
      r.stopped.push_back(w);
      continue;
    }
    w->thread.join();
    delete w;
  }
}

// The module's unload joins a worker that was told to stop and returns by
// itself: no code of the module runs on it afterwards.
struct JoinAtUnload {
  ~JoinAtUnload() { PluginWorker::JoinStopped(); }
} gJoinAtUnload;

}  // namespace

void PluginWorker::Run(void* worker) {
  Worker* self = static_cast<Worker*>(worker);
  tOnWorker = true;
  Registry& r = TheRegistry();
  std::vector<IEffectBase*> visited;
  for (;;) {
    // Lowered before the look: a post made from here on wakes the sleep below.
    gWakeWord.store(0, std::memory_order_seq_cst);
    bool busy = false;
    visited.clear();
    for (;;) {
      IEffectBase* p = nullptr;
      {
        std::lock_guard<std::mutex> lock(r.lock);
        if (self->stop) return;
        if (!gEnabled.load(std::memory_order_acquire)) break;
        for (IEffectBase* q : r.instances) {
          if (q->HasWorkerWork() && std::find(visited.begin(), visited.end(), q) == visited.end()) {
            p = q;
            break;
          }
        }
        if (!p) break;
        ++p->mWorkerPins;  // pinned before the registry lock is dropped
        r.looking = true;
      }
      visited.push_back(p);
      std::unique_ptr<IEffectBase::HeldNotifications> held;
      const bool ran = p->RunWorkerPass(&held);
      {
        std::lock_guard<std::mutex> lock(r.lock);
        --p->mWorkerPins;
        r.looking = false;
        self->sending = held != nullptr;
      }
      r.changed.notify_all();
      busy = busy || !ran;
      if (held) {
        // The instance is left: a listener may close it, or close the last
        // one and stop this worker.
        held->Send();
        held.reset();
        std::lock_guard<std::mutex> lock(r.lock);
        self->sending = false;
      }
    }
    if (busy) {
      std::this_thread::sleep_for(kBusyRetry);
    } else {
      while (gWakeWord.load(std::memory_order_seq_cst) == 0) SleepWhileDown();
    }
    gWakeUps.fetch_add(1, std::memory_order_relaxed);
  }
}

void PluginWorker::Join(IEffectBase* instance) {
  Registry& r = TheRegistry();
  std::vector<Worker*> old;
  {
    std::lock_guard<std::mutex> lock(r.lock);
    old.swap(r.stopped);
  }
  JoinWorkers(std::move(old));
  std::lock_guard<std::mutex> lock(r.lock);
  r.instances.push_back(instance);
  if (r.running) return;
  auto* w = new Worker;
  try {
    w->thread = std::thread(Run, static_cast<void*>(w));
  } catch (...) {
    delete w;
    r.instances.pop_back();
    throw;
  }
  r.running = w;
}

void PluginWorker::Leave(IEffectBase* instance) {
  Registry& r = TheRegistry();
  Worker* last = nullptr;
  bool stopped = false;
  {
    std::unique_lock<std::mutex> lock(r.lock);
    auto it = std::find(r.instances.begin(), r.instances.end(), instance);
    if (it == r.instances.end()) return;
    r.instances.erase(it);
    r.changed.wait(lock, [instance] { return instance->mWorkerPins == 0; });
    if (r.instances.empty() && r.running) {
      Worker* w = std::exchange(r.running, nullptr);
      w->stop = true;
      stopped = true;
      // A worker in a host callback (perhaps the one that closes this
      // instance) is not waited for.
      if (w->sending || w->thread.get_id() == std::this_thread::get_id())
        r.stopped.push_back(w);
      else
        last = w;
    }
  }
  if (!stopped) return;
  Wake();  // out of its sleep, to see that it is to stop
  if (!last) return;
  last->thread.join();
  delete last;
}

void PluginWorker::JoinStopped() {
  Registry& r = TheRegistry();
  std::vector<Worker*> old;
  {
    std::lock_guard<std::mutex> lock(r.lock);
    old.swap(r.stopped);
  }
  if (old.empty()) return;
  Wake();
  JoinWorkers(std::move(old));
}

void PluginWorker::Wake() {
  gPosts.fetch_add(1, std::memory_order_relaxed);
  if (gWakeWord.exchange(1, std::memory_order_seq_cst) == 0) WakeSleeper();
}

void PluginWorker::SetEnabled(bool enabled) {
  Registry& r = TheRegistry();
  {
    std::unique_lock<std::mutex> lock(r.lock);
    gEnabled.store(enabled, std::memory_order_release);
    if (!enabled) r.changed.wait(lock, [&r] { return !r.looking; });
  }
  // Work may have waited while it was off.
  if (enabled) Wake();
}

bool PluginWorker::Enabled() { return gEnabled.load(std::memory_order_acquire); }

bool PluginWorker::Running() {
  Registry& r = TheRegistry();
  std::lock_guard<std::mutex> lock(r.lock);
  return r.running != nullptr;
}

bool PluginWorker::OnWorkerThread() { return tOnWorker; }

uint64_t PluginWorker::WakeUpCount() { return gWakeUps.load(std::memory_order_relaxed); }

uint64_t PluginWorker::WakePostCount() { return gPosts.load(std::memory_order_relaxed); }
