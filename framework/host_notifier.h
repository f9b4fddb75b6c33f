#pragma once
// The adapter's way to the host's listeners: the property listeners of one
// instance, and the scope in which a thread that came in from the host (or
// the plug-in worker's pass) collects the host callbacks it makes.
//
// Host code runs in one visible place: an entry point opens a
// HostCallScope before it takes any lock of ours, and the scope makes the
// callbacks it collected (property and parameter listeners, unit events)
// once the call has let go of every lock of ours and of its count in the
// instance. Each is held with its targets (the notifier, the listener, the
// unit and the event); making it reads nothing of the instance, so a
// callback may close the instance it hears from, or any other, and a close
// on another thread never waits for one: the instance marks its notifier
// closed, and nothing more of it is sent after that. The notifier is
// shared by the instance and every held callback, and goes with the last
// of them. A held callback carries no pointer into anyone's stack frame.
//
// A render call's own notifications are not held: they come where the
// render path puts them, before the inputs are pulled and after the block,
// as host code the call runs in its middle (see IEffectAU).
//
// Removing a property listener returns only when no delivery to it runs on
// another thread (a listener may remove itself while it runs), so the host
// may free the listener's data then. The removal waits once its call has
// let go of the instance, so a delivery that closes the instance is not
// waited for by the close it waits for. A removal made inside a delivery
// waits for no other delivery (two deliveries would wait for each other):
// the listener is marked removed and skipped, and lives while a held
// callback or a delivery still holds it.
#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

#include "platform/audio_unit.h"
#include "platform/callback_gate.h"

class HostNotifier {
 public:
  struct PropertyListener {
    AudioUnitPropertyID id;
    AudioUnitPropertyListenerProc proc;
    void* userData;
    GatedCallback calls;  // the notifier's gate
  };
  using Listener = std::shared_ptr<PropertyListener>;

  // False (nothing added) when a listener with this id and procedure is
  // there already, whatever its user data. Throws std::bad_alloc.
  bool AddPropertyListener(AudioUnitPropertyID id, AudioUnitPropertyListenerProc proc, void* userData);
  // Removes the first listener with this id and procedure (and user data,
  // when withUserData): no delivery to it starts from now on. Returns it
  // (null when there was none) for AwaitDeliveriesEnded.
  Listener RemovePropertyListener(AudioUnitPropertyID id, AudioUnitPropertyListenerProc proc, void* userData,
                                  bool withUserData);
  // Returns once no delivery to a removed listener runs on another thread.
  void AwaitDeliveriesEnded(const Listener& l) { mGate.AwaitOthers(l->calls); }
  int32_t PropertyListenerCount();
  // The listeners of a property, in the order they were added.
  std::vector<Listener> ListenersOf(AudioUnitPropertyID id);
  // Calls fn with each listener of a property, in the order they were
  // added, under the notifier's lock: fn neither calls the host nor comes
  // back here. Makes no copy of the list (the render call holds them).
  template <class F>
  void ForEachListenerOf(AudioUnitPropertyID id, F&& fn) {
    std::lock_guard<std::mutex> g(mGate.Lock());
    for (const Listener& l : mListeners)
      if (l->id == id) fn(l);
  }
  // Calls the listener, unless it was removed or the instance closed.
  void Deliver(const Listener& l, AudioUnit unit, AudioUnitPropertyID id, AudioUnitScope scope,
               AudioUnitElement element);
  // Sends a unit event, unless the instance closed.
  void SendEvent(const AudioUnitEvent& event);
  // The instance is closing: nothing more is sent for it.
  void Close();
  bool IsOpen() const { return mOpen.load(std::memory_order_acquire); }

 private:
  CallbackGate mGate;  // its lock, a leaf, guards the list
  // Cleared under the gate's lock, so no delivery starts once Close returns.
  std::atomic<bool> mOpen{true};
  std::vector<Listener> mListeners;
};

// One host callback held back, with its targets.
struct HeldNotification {
  enum Kind : int32_t { kUnitEvent, kPropertyChange };
  Kind kind = kUnitEvent;
  std::shared_ptr<HostNotifier> notifier;
  AudioUnitEvent event{};
  HostNotifier::Listener listener;
  AudioUnit unit = nullptr;
  AudioUnitPropertyID id = 0;
  AudioUnitScope scope = 0;
  AudioUnitElement element = 0;
};

// Opened first by each entry point of the adapter (a call the host makes:
// a component call, a view's event or tick, the worker's pass), before any
// lock of ours is taken: the callbacks this thread makes while it is the
// innermost entry scope wait in it, and are made by SendHeld (or at its
// end), after the call has let go of every lock and, for a component call,
// of its count in the instance. An entry the host makes from inside host
// code that one of our calls runs (an input, upstream or transport
// callback, a render notification, a listener) is a call of its own: it
// collects and sends its own callbacks, never leaving them to the caller.
// A scope our own code opens inside a call (kWithinCall: a pass over the
// parameter queue) leaves its callbacks to the entry's scope, whose locks
// and count may still be held; outside every entry it collects its own.
class HostCallScope {
 public:
  enum Kind { kEntry, kWithinCall };
  // instance: the component instance whose call this is (null for none).
  explicit HostCallScope(ComponentInstance instance = nullptr, Kind kind = kEntry);
  ~HostCallScope() { SendHeld(); }
  HostCallScope(const HostCallScope&) = delete;
  HostCallScope& operator=(const HostCallScope&) = delete;

  // The scope that collects this thread's callbacks; null when none is
  // open (then nothing of ours is held, and a callback is made at once).
  static HostCallScope* Collecting();
  // Allocates only beyond kInPlace callbacks; then it may throw
  // std::bad_alloc.
  void Hold(HeldNotification n) {
    if (mInPlace < kInPlace)
      mFirst[size_t(mInPlace++)] = std::move(n);
    else
      mMore.push_back(std::move(n));
  }
  bool Holding() const { return mInPlace > 0; }
  // The scope of this thread's innermost entry call; null when none is open.
  static HostCallScope* Innermost();
  // The call removed a listener: this scope waits for its deliveries on
  // other threads to end once the call has let go of the instance, before
  // the call returns (the innermost scope, even inside another's call).
  void AwaitRemoval(std::shared_ptr<HostNotifier> notifier, HostNotifier::Listener removed) {
    mRemovedFrom = std::move(notifier);
    mRemoved = std::move(removed);
  }
  // Releases the instance's call, waits for a removed listener, then makes
  // what was held, in order; from here on this scope collects nothing more
  // (a callback that calls in opens a scope of its own).
  void SendHeld();

 private:
  // A call holds a few callbacks at the most (a property change per
  // listener, a gesture's events); a render call in real time holds none.
  static constexpr int32_t kInPlace = 8;
  ComponentInstance mInstance;
  bool mCollecting;
  // The scopes open when this one was: restored when it is done.
  HostCallScope* mOuterCollecting;
  HostCallScope* mOuter;
  std::shared_ptr<HostNotifier> mRemovedFrom;
  HostNotifier::Listener mRemoved;
  int32_t mInPlace = 0;
  std::array<HeldNotification, kInPlace> mFirst;
  std::vector<HeldNotification> mMore;
};
