#pragma once
// The adapter's way to the host's listeners: the property listeners of one
// instance, and the notifications a thread holds back while it holds the
// instance mutex.
//
// A notification is held with its targets (the listener records, the unit
// and the event), taken while the instance is held; sending it touches
// nothing of the instance, so it may run after the instance has been
// unlocked and left, and a listener may close the instance it hears from:
// the instance marks its notifier closed, and no notification is sent
// after that. The notifier is shared by the instance and every send in
// progress, and goes with the last of them.
//
// Removing a property listener returns only when no delivery to it runs on
// another thread (a listener may remove itself while it runs), so the host
// may free the listener's data then.
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

#include "framework/ieffect_base.h"
#include "platform/audio_unit.h"

class HostNotifier {
 public:
  struct PropertyListener {
    AudioUnitPropertyID id;
    AudioUnitPropertyListenerProc proc;
    void* userData;
    bool removed = false;  // the notifier's lock
  };
  using Listener = std::shared_ptr<PropertyListener>;

  // False (nothing added) when a listener with this id and procedure is
  // there already, whatever its user data. Throws std::bad_alloc.
  bool AddPropertyListener(AudioUnitPropertyID id, AudioUnitPropertyListenerProc proc, void* userData);
  // Removes the first listener with this id and procedure (and user data,
  // when withUserData), then waits until no delivery to it runs on another
  // thread.
  void RemovePropertyListener(AudioUnitPropertyID id, AudioUnitPropertyListenerProc proc, void* userData,
                              bool withUserData);
  int32_t PropertyListenerCount();
  // The listeners of a property, in the order they were added.
  std::vector<Listener> ListenersOf(AudioUnitPropertyID id);
  // Calls the listener, unless it was removed or the instance closed.
  void Deliver(const Listener& l, AudioUnit unit, AudioUnitPropertyID id, AudioUnitScope scope,
               AudioUnitElement element);
  // Sends a unit event, unless the instance closed.
  void SendEvent(const AudioUnitEvent& event);
  // The instance is closing: nothing more is sent for it.
  void Close();

 private:
  bool IsOpen();

  std::mutex mLock;  // a leaf: never held while host code runs
  std::condition_variable mDeliveryEnded;
  bool mOpen = true;
  std::vector<Listener> mListeners;
  // One entry per delivery running: its listener and its thread.
  std::vector<std::pair<const PropertyListener*, std::thread::id>> mRunning;
};

// One notification held back, with its targets.
struct HeldNotification {
  enum Kind : int32_t { kUnitEvent, kPropertyChange };
  Kind kind = kUnitEvent;
  AudioUnitEvent event{};
  HostNotifier::Listener listener;
  AudioUnit unit = nullptr;
  AudioUnitPropertyID id = 0;
  AudioUnitScope scope = 0;
  AudioUnitElement element = 0;
};

class HeldHostNotifications final : public IEffectBase::HeldNotifications {
 public:
  HeldHostNotifications(std::shared_ptr<HostNotifier> notifier, std::vector<HeldNotification> held)
      : mNotifier(std::move(notifier)), mHeld(std::move(held)) {}
  void Send() override;

 private:
  std::shared_ptr<HostNotifier> mNotifier;
  std::vector<HeldNotification> mHeld;
};
