#include "framework/plugin_worker.h"

#include <linux/futex.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

#include "framework/host_notifier.h"
#include "framework/ieffect_base.h"
#include "platform/component.h"
#include "platform/ordinary_thread.h"

namespace {

// How long the worker sleeps before it tries again an instance whose mutex
// was busy.
constexpr auto kBusyRetry = std::chrono::milliseconds(1);

struct Worker {
  OrdinaryThread thread;
  bool stop = false;      // registry lock
  bool sending = false;   // in host code, with no pin (registry lock)
  bool returned = false;  // its last step: nothing of it runs host code (registry lock)
};

struct Registry {
  std::mutex lock;                  // the leaf
  std::condition_variable changed;  // pins dropped, a pass ended
  std::vector<IEffectBase*> instances;
  Worker* running = nullptr;
  // Told to stop while in a host callback: each returns by itself. The next
  // Join joins those that have returned and leaves the others here; the
  // module's unload joins them all.
  std::vector<Worker*> stopped;
  bool looking = false;  // the worker holds a pin
};

// Never destroyed: the thread of a host that exits with instances open may
// still use it while static objects are destroyed.
Registry& TheRegistry() {
  static Registry* registry = new Registry;
  return *registry;
}

// The wake-up count: every post adds one. A worker reads it before it looks
// at the instances and sleeps only while it still reads the same, so a post
// made during the look is never missed. It is never lowered: a worker that
// is about to stop may sleep beside the one started after it, and neither
// may take the other's post away. Posts wake every sleeper, and make the
// call only when one may be asleep.
std::atomic<uint32_t> gWakeWord{0};
std::atomic<int32_t> gSleepers{0};
static_assert(sizeof(gWakeWord) == sizeof(uint32_t) && std::atomic<uint32_t>::is_always_lock_free);
std::atomic<uint64_t> gWakeUps{0};
std::atomic<uint64_t> gPosts{0};
std::atomic<bool> gEnabled{true};
thread_local bool tOnWorker = false;

// Sleeps until the count differs from `seen` (or a spurious wake-up).
void SleepWhile(uint32_t seen) {
  gSleepers.fetch_add(1, std::memory_order_seq_cst);
  if (gWakeWord.load(std::memory_order_seq_cst) == seen)
    syscall(SYS_futex, reinterpret_cast<uint32_t*>(&gWakeWord), FUTEX_WAIT_PRIVATE, seen, nullptr, nullptr, 0);
  gSleepers.fetch_sub(1, std::memory_order_seq_cst);
}

void WakeSleepers() {
  syscall(SYS_futex, reinterpret_cast<uint32_t*>(&gWakeWord), FUTEX_WAKE_PRIVATE, INT32_MAX, nullptr, nullptr, 0);
}

// Takes the stopped workers off the list: all of them, or only those that
// have returned (a join of those never waits for host code).
std::vector<Worker*> TakeStopped(bool onlyReturned) {
  Registry& r = TheRegistry();
  std::vector<Worker*> taken;
  std::lock_guard<std::mutex> lock(r.lock);
  auto keep = std::partition(r.stopped.begin(), r.stopped.end(),
                             [onlyReturned](const Worker* w) { return onlyReturned && !w->returned; });
  taken.assign(keep, r.stopped.end());
  r.stopped.erase(keep, r.stopped.end());
  return taken;
}

// Joins workers told to stop, except one running this very code.
void JoinWorkers(std::vector<Worker*> workers) {
  for (Worker* w : workers) {
    if (w->thread.IsCurrent()) {
      // Closing from a callback and opening again on the worker itself: it
      // is joined later, once it has returned.
      Registry& r = TheRegistry();
      std::lock_guard<std::mutex> lock(r.lock);
      r.stopped.push_back(w);
      continue;
    }
    w->thread.Join();
    delete w;
  }
}

// The module's unload (and the process's exit): the closes the stand-in's
// close thread was handed complete first (each destroys an instance, and
// the last one's leave stops and joins the worker), then a worker that was
// told to stop while in a host callback is joined. No code of the module
// runs on a thread of ours afterwards. When nothing is posted and no worker
// was stopped this returns at once.
void EndThreadsInModule() {
  AwaitPostedComponentCloses();
  PluginWorker::JoinStopped();
}

// A module's own destructor functions run first when it is unloaded, before
// the destructors of its static objects, which a close may still read.
__attribute__((destructor)) void EndThreadsAtUnload() { EndThreadsInModule(); }

// At the process's exit the static objects are destroyed before the
// module's destructor functions run: this one ends the threads before the
// static objects made ahead of it go.
struct EndThreadsAtExit {
  ~EndThreadsAtExit() { EndThreadsInModule(); }
} gEndThreadsAtExit;

}  // namespace

void PluginWorker::Run(void* worker) {
  Worker* self = static_cast<Worker*>(worker);
  tOnWorker = true;
  Registry& r = TheRegistry();
  std::vector<IEffectBase*> visited;
  for (;;) {
    // Read before the look: a post made from here on ends the sleep below.
    const uint32_t seen = gWakeWord.load(std::memory_order_seq_cst);
    bool busy = false;
    visited.clear();
    for (;;) {
      IEffectBase* p = nullptr;
      {
        std::lock_guard<std::mutex> lock(r.lock);
        if (self->stop) {
          self->returned = true;
          return;
        }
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
      HostCallScope host;
      const bool ran = p->RunWorkerPass();
      const bool sending = host.Holding();
      {
        std::lock_guard<std::mutex> lock(r.lock);
        --p->mWorkerPins;
        r.looking = false;
        self->sending = sending;
      }
      r.changed.notify_all();
      busy = busy || !ran;
      // The instance is left: a listener may close it, or close the last
      // one and stop this worker.
      host.SendHeld();
      if (sending) {
        std::lock_guard<std::mutex> lock(r.lock);
        self->sending = false;
      }
    }
    if (busy) {
      std::this_thread::sleep_for(kBusyRetry);
    } else {
      // Back to the look after any wake-up, which sees a stop as well.
      SleepWhile(seen);
    }
    gWakeUps.fetch_add(1, std::memory_order_relaxed);
  }
}

void PluginWorker::Join(IEffectBase* instance) {
  Registry& r = TheRegistry();
  // A worker still in a host callback (a listener that waits for a lock the
  // host holds while it opens this instance) is left for later.
  JoinWorkers(TakeStopped(true));
  std::lock_guard<std::mutex> lock(r.lock);
  r.instances.push_back(instance);
  if (r.running) return;
  auto* w = new Worker;
  try {
    w->thread = OrdinaryThread([w] { Run(w); });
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
      if (w->sending || w->thread.IsCurrent())
        r.stopped.push_back(w);
      else
        last = w;
    }
  }
  if (!stopped) return;
  Wake();  // out of its sleep, to see that it is to stop
  if (!last) return;
  last->thread.Join();
  delete last;
}

void PluginWorker::JoinStopped() {
  std::vector<Worker*> old = TakeStopped(false);
  if (old.empty()) return;
  Wake();
  JoinWorkers(std::move(old));
}

void PluginWorker::Wake() {
  gPosts.fetch_add(1, std::memory_order_relaxed);
  gWakeWord.fetch_add(1, std::memory_order_seq_cst);
  if (gSleepers.load(std::memory_order_seq_cst) > 0) WakeSleepers();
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
