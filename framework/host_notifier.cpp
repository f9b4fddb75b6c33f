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

HostNotifier::Listener HostNotifier::RemovePropertyListener(AudioUnitPropertyID id, AudioUnitPropertyListenerProc proc,
                                                            void* userData, bool withUserData) {
  std::lock_guard<std::mutex> g(mGate.Lock());
  auto it = std::find_if(mListeners.begin(), mListeners.end(), [&](const Listener& l) {
    return l->id == id && l->proc == proc && (!withUserData || l->userData == userData);
  });
  if (it == mListeners.end()) return nullptr;
  Listener l = *it;
  mListeners.erase(it);
  mGate.MarkRemovedLocked(l->calls);
  return l;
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
  mGate.Run(l->calls, [this] { return !mOpen; }, [&] { AUCallPropertyListener(unit, l->proc, l->userData, id, scope, element); });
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
thread_local HostCallScope* tInnermost __attribute__((tls_model("initial-exec"))) = nullptr;

}  // namespace

HostCallScope::HostCallScope(ComponentInstance instance, Kind kind)
    : mInstance(instance),
      mCollecting(kind == kEntry || tCollecting == nullptr),
      mOuterCollecting(tCollecting),
      mOuter(tInnermost) {
  if (mCollecting) tCollecting = this;
  tInnermost = this;
}

HostCallScope* HostCallScope::Collecting() { return tCollecting; }

HostCallScope* HostCallScope::Innermost() { return tInnermost; }

void HostCallScope::SendHeld() {
  // Nothing of the instance is touched from here on: its close, on this
  // thread or another, need not wait for this call any more.
  if (mInstance) ReleaseComponentCall(mInstance);
  mInstance = nullptr;
  if (tInnermost == this) tInnermost = mOuter;
  if (mRemoved) {
    // A delivery on this thread is the caller's own: it goes on once this returns.
    mRemovedFrom->AwaitDeliveriesEnded(mRemoved);
    mRemoved = nullptr;
    mRemovedFrom = nullptr;
  }
  if (!mCollecting) return;
  mCollecting = false;
  // While they are sent nothing of ours is held on this thread for this
  // call; a call the host makes from one of them opens a scope of its own.
  // The caller's scope (when this call came from host code inside another
  // call) collects again once they are sent.
  tCollecting = nullptr;
  auto send = [](HeldNotification& n) {
    switch (n.kind) {
      case HeldNotification::kUnitEvent:
        n.notifier->SendEvent(n.event);
        break;
      case HeldNotification::kPropertyChange:
        n.notifier->Deliver(n.listener, n.unit, n.id, n.scope, n.element);
        break;
    }
    n = HeldNotification{};  // lets go of its targets
  };
  for (int32_t k = 0; k < mInPlace; ++k) send(mFirst[size_t(k)]);
  for (HeldNotification& n : mMore) send(n);
  mInPlace = 0;
  mMore.clear();
  tCollecting = mOuterCollecting;
}
