#include "framework/host_notifier.h"

#include <algorithm>

bool HostNotifier::AddPropertyListener(AudioUnitPropertyID id, AudioUnitPropertyListenerProc proc, void* userData) {
  auto l = std::make_shared<PropertyListener>(PropertyListener{id, proc, userData, {}});
  // A delivery notes its thread in the record while it runs: room for a few
  // at once, so that one made by the render call allocates nothing.
  l->calls.running.reserve(4);
  std::lock_guard<std::mutex> g(mGate.Lock());
  for (const Listener& known : mListeners)
    if (known->id == id && known->proc == proc) return false;
  mListeners.push_back(std::move(l));
  return true;
}

void HostNotifier::RemovePropertyListener(AudioUnitPropertyID id, AudioUnitPropertyListenerProc proc, void* userData,
                                          bool withUserData) {
  std::unique_lock<std::mutex> g(mGate.Lock());
  auto it = std::find_if(mListeners.begin(), mListeners.end(), [&](const Listener& l) {
    return l->id == id && l->proc == proc && (!withUserData || l->userData == userData);
  });
  if (it == mListeners.end()) return;
  const Listener l = *it;
  mListeners.erase(it);
  // A delivery on this thread is the caller's own: it goes on once this returns.
  mGate.RemoveLocked(g, l->calls);
}

int32_t HostNotifier::PropertyListenerCount() {
  std::lock_guard<std::mutex> g(mGate.Lock());
  return int32_t(mListeners.size());
}

std::vector<HostNotifier::Listener> HostNotifier::ListenersOf(AudioUnitPropertyID id) {
  std::vector<Listener> out;
  std::lock_guard<std::mutex> g(mGate.Lock());
  for (const Listener& l : mListeners)
    if (l->id == id) out.push_back(l);
  return out;
}

void HostNotifier::Deliver(const Listener& l, AudioUnit unit, AudioUnitPropertyID id, AudioUnitScope scope,
                           AudioUnitElement element) {
  mGate.Run(l->calls, [this] { return !mOpen; }, [&] { l->proc(l->userData, unit, id, scope, element); });
}

void HostNotifier::SendEvent(const AudioUnitEvent& event) {
  if (IsOpen()) AUEventListenerNotify(nullptr, nullptr, &event);
}

void HostNotifier::Close() {
  std::lock_guard<std::mutex> g(mGate.Lock());
  mOpen.store(false, std::memory_order_release);
}

namespace {
// Every entry call opens a scope, the render call on the host's audio
// thread included, where nothing may allocate. In a module loaded at run
// time a thread-local of the default model is allocated (with malloc, by
// the loader) on each thread's first use of it; with the initial-exec
// model the loader sets the module's few thread-local bytes aside in every
// thread's own block when it loads the module, so no use ever allocates.
thread_local HostCallScope* tCollecting __attribute__((tls_model("initial-exec"))) = nullptr;
}  // namespace

HostCallScope::HostCallScope(ComponentInstance instance)
    : mInstance(instance), mCollecting(tCollecting == nullptr) {
  if (mCollecting) tCollecting = this;
}

HostCallScope* HostCallScope::Collecting() { return tCollecting; }

void HostCallScope::SendHeld() {
  // Nothing of the instance is touched from here on: its close, on this
  // thread or another, need not wait for this call any more.
  if (mInstance) ReleaseComponentCall(mInstance);
  mInstance = nullptr;
  if (!mCollecting) return;
  mCollecting = false;
  tCollecting = nullptr;
  auto send = [](HeldNotification& n) {
    switch (n.kind) {
      case HeldNotification::kUnitEvent:
        n.notifier->SendEvent(n.event);
        break;
      case HeldNotification::kPropertyChange:
        n.notifier->Deliver(n.listener, n.unit, n.id, n.scope, n.element);
        break;
      case HeldNotification::kRenderNotify:
        if (n.notifier->IsOpen()) {
          AudioUnitRenderActionFlags flags = n.renderFlags;
          n.render(n.renderData, &flags, n.timeStamp, n.bus, n.frames, n.buffers);
        }
        break;
    }
    n = HeldNotification{};  // lets go of its targets
  };
  for (int32_t k = 0; k < mInPlace; ++k) send(mFirst[size_t(k)]);
  for (HeldNotification& n : mMore) send(n);
  mInPlace = 0;
  mMore.clear();
}
