#include "framework/host_notifier.h"

#include <algorithm>

bool HostNotifier::AddPropertyListener(AudioUnitPropertyID id, AudioUnitPropertyListenerProc proc, void* userData) {
  auto l = std::make_shared<PropertyListener>(PropertyListener{id, proc, userData});
  std::lock_guard<std::mutex> g(mLock);
  for (const Listener& known : mListeners)
    if (known->id == id && known->proc == proc) return false;
  mListeners.push_back(std::move(l));
  return true;
}

void HostNotifier::RemovePropertyListener(AudioUnitPropertyID id, AudioUnitPropertyListenerProc proc, void* userData,
                                          bool withUserData) {
  std::unique_lock<std::mutex> g(mLock);
  auto it = std::find_if(mListeners.begin(), mListeners.end(), [&](const Listener& l) {
    return l->id == id && l->proc == proc && (!withUserData || l->userData == userData);
  });
  if (it == mListeners.end()) return;
  const Listener l = *it;
  mListeners.erase(it);
  l->removed = true;
  // A delivery on this thread is the caller's own: it goes on once this returns.
  const std::thread::id me = std::this_thread::get_id();
  mDeliveryEnded.wait(g, [&] {
    return std::none_of(mRunning.begin(), mRunning.end(),
                        [&](const auto& r) { return r.first == l.get() && r.second != me; });
  });
}

int32_t HostNotifier::PropertyListenerCount() {
  std::lock_guard<std::mutex> g(mLock);
  return int32_t(mListeners.size());
}

std::vector<HostNotifier::Listener> HostNotifier::ListenersOf(AudioUnitPropertyID id) {
  std::vector<Listener> out;
  std::lock_guard<std::mutex> g(mLock);
  for (const Listener& l : mListeners)
    if (l->id == id) out.push_back(l);
  return out;
}

void HostNotifier::Deliver(const Listener& l, AudioUnit unit, AudioUnitPropertyID id, AudioUnitScope scope,
                           AudioUnitElement element) {
  {
    std::lock_guard<std::mutex> g(mLock);
    if (!mOpen || l->removed) return;
    mRunning.emplace_back(l.get(), std::this_thread::get_id());
  }
  l->proc(l->userData, unit, id, scope, element);
  std::lock_guard<std::mutex> g(mLock);
  const auto me = std::make_pair(static_cast<const PropertyListener*>(l.get()), std::this_thread::get_id());
  mRunning.erase(std::find(mRunning.begin(), mRunning.end(), me));
  mDeliveryEnded.notify_all();
}

void HostNotifier::SendEvent(const AudioUnitEvent& event) {
  if (IsOpen()) AUEventListenerNotify(nullptr, nullptr, &event);
}

void HostNotifier::Close() {
  std::lock_guard<std::mutex> g(mLock);
  mOpen = false;
}

bool HostNotifier::IsOpen() {
  std::lock_guard<std::mutex> g(mLock);
  return mOpen;
}

void HeldHostNotifications::Send() {
  for (const HeldNotification& n : mHeld) {
    if (n.kind == HeldNotification::kUnitEvent)
      mNotifier->SendEvent(n.event);
    else
      mNotifier->Deliver(n.listener, n.unit, n.id, n.scope, n.element);
  }
}
