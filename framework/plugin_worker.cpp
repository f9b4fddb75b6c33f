#include "framework/plugin_worker.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

#include "framework/ieffect_base.h"

namespace {

// How long the worker sleeps between its own looks, and every how many of
// them it looks without a wake (for an instance it skipped while busy).
constexpr auto kPollInterval = std::chrono::milliseconds(2);
constexpr uint32_t kTurnsPerUnaskedLook = 4;

struct Worker {
  std::thread thread;
  bool stop = false;  // registry lock
};

struct Registry {
  std::mutex lock;                   // the leaf
  std::condition_variable changed;   // pins dropped, a look ended, stop asked
  std::vector<IEffectBase*> instances;
  Worker* running = nullptr;
  bool looking = false;              // the worker holds pins
};

// Never destroyed: the thread of a host that exits with instances open may
// still use it while static objects are destroyed.
Registry& TheRegistry() {
  static Registry* registry = new Registry;
  return *registry;
}

std::atomic<bool> gWake{false};
std::atomic<bool> gEnabled{true};

}  // namespace

void PluginWorker::Run(void* worker) {
  Worker* self = static_cast<Worker*>(worker);
  Registry& r = TheRegistry();
  std::vector<IEffectBase*> batch;
  uint32_t turns = 0;
  std::unique_lock<std::mutex> lock(r.lock);
  while (!self->stop) {
    r.changed.wait_for(lock, kPollInterval, [self] { return self->stop; });
    if (self->stop) break;
    if (!gEnabled.load(std::memory_order_acquire)) continue;
    const bool asked = gWake.exchange(false, std::memory_order_acq_rel);
    if (!asked && ++turns % kTurnsPerUnaskedLook != 0) continue;
    batch.clear();
    for (IEffectBase* p : r.instances) {
      if (!p->HasDeferredParamWork() && !p->WorkerTasksRequested()) continue;
      ++p->mWorkerPins;  // pinned before the registry lock is dropped
      batch.push_back(p);
    }
    if (batch.empty()) continue;
    r.looking = true;
    lock.unlock();
    bool skipped = false;
    for (IEffectBase* p : batch) skipped = !p->RunDeferredParamChangesOnWorker() || skipped;
    lock.lock();
    for (IEffectBase* p : batch) --p->mWorkerPins;
    r.looking = false;
    r.changed.notify_all();
    if (skipped) gWake.store(true, std::memory_order_relaxed);
  }
}

void PluginWorker::Join(IEffectBase* instance) {
  Registry& r = TheRegistry();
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
  {
    std::unique_lock<std::mutex> lock(r.lock);
    auto it = std::find(r.instances.begin(), r.instances.end(), instance);
    if (it == r.instances.end()) return;
    r.instances.erase(it);
    r.changed.wait(lock, [instance] { return instance->mWorkerPins == 0; });
    if (r.instances.empty() && r.running) {
      last = std::exchange(r.running, nullptr);
      last->stop = true;
      r.changed.notify_all();
    }
  }
  if (!last) return;
  last->thread.join();
  delete last;
}

void PluginWorker::Wake() { gWake.store(true, std::memory_order_relaxed); }

void PluginWorker::SetEnabled(bool enabled) {
  Registry& r = TheRegistry();
  std::unique_lock<std::mutex> lock(r.lock);
  gEnabled.store(enabled, std::memory_order_release);
  if (!enabled) r.changed.wait(lock, [&r] { return !r.looking; });
}

bool PluginWorker::Enabled() { return gEnabled.load(std::memory_order_acquire); }

bool PluginWorker::Running() {
  Registry& r = TheRegistry();
  std::lock_guard<std::mutex> lock(r.lock);
  return r.running != nullptr;
}
