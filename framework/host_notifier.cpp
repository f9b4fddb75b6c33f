#include "framework/host_notifier.h"

#include <algorithm>

bool HostNotifier::AddPropertyListener(AudioUnitPropertyID id, AudioUnitPropertyListenerProc proc, void* userData) {
  auto l = std::make_shared<PropertyListener>(PropertyListener{id, proc, userData, {}});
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
  mOpen = false;
}

bool HostNotifier::IsOpen() {
  std::lock_guard<std::mutex> g(mGate.Lock());
  return mOpen;
}

namespace {
thread_local HostCallScope* tCollecting = nullptr;
}  // namespace

HostCallScope::HostCallScope() : mCollecting(tCollecting == nullptr) {
  if (mCollecting) tCollecting = this;
}

HostCallScope* HostCallScope::Collecting() { return tCollecting; }

void HostCallScope::SendHeld() {
  if (!mCollecting) return;
  mCollecting = false;
  tCollecting = nullptr;
  const std::vector<HeldNotification> held = std::move(mHeld);
  mHeld.clear();
  for (const HeldNotification& n : held) {
    if (n.kind == HeldNotification::kUnitEvent)
      n.notifier->SendEvent(n.event);
    else
      n.notifier->Deliver(n.listener, n.unit, n.id, n.scope, n.element);
  }
}
