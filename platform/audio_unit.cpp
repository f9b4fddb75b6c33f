#include "platform/audio_unit.h"

#include <algorithm>
#include <cmath>
#include <condition_variable>
#include <thread>
#include <memory>
#include <mutex>
#include <new>
#include <string>
#include <vector>

#include "platform/callback_gate.h"
#include "platform/listener_delivery.h"
#include "platform/run_loop.h"
#include "platform/ui_backend.h"

namespace {

UInt64 w(const void* p) { return UInt64(reinterpret_cast<uintptr_t>(p)); }
template <class F>
UInt64 wf(F* f) {
  return UInt64(reinterpret_cast<uintptr_t>(f));
}

}  // namespace

// Lifetimes of the registries here: the listener hub and the record of the
// property listeners being called live as long as the process (never
// destroyed: a host thread may deliver while the process exits). They hold
// procedures and data of the host's, and units only by their records,
// which are never freed, so nothing in them points into a component's
// module. A listener's entry lives while the hub or a delivery holds it;
// a removal marks it, and waits for its calls on other threads unless it
// is made inside a delivery (see InDelivery).
//
// A listener and what it waits for. Its delivery state is the hub's
// (under the hub's lock); the hub and every delivery in progress share it,
// so a listener disposed inside its own callback lives until that returns.
struct AUEventListenerOpaque {
  AUEventListenerProc proc = nullptr;
  void* userData = nullptr;
  NSRunLoop* loop = nullptr;  // null: delivered at once
  std::string mode;
  int64_t intervalNs = 0;
  bool loopGone = false;  // the loop was destroyed: events are dropped
  std::vector<AudioUnitEvent> queue;
  int64_t firstQueuedNs = 0;
  GatedCallback calls;  // disposed, and its callbacks running
};

namespace {

using Listener = std::shared_ptr<AUEventListenerOpaque>;

// How many listener deliveries (property listeners and unit-event
// listeners) this thread is inside. A removal made inside one never waits
// for another delivery: that one may be inside a removal that waits for
// this one. initial-exec: a plain load on any thread.
thread_local int tDeliveries __attribute__((tls_model("initial-exec"))) = 0;

struct InDelivery {
  InDelivery() { ++tDeliveries; }
  ~InDelivery() { --tDeliveries; }
  InDelivery(const InDelivery&) = delete;
  InDelivery& operator=(const InDelivery&) = delete;
};

struct ListenerHub {
  CallbackGate gate;  // its lock guards the list and every listener's state
  std::vector<Listener> listeners;
};

ListenerHub& hub() {
  static ListenerHub* h = new ListenerHub;  // outlives every static destructor
  return *h;
}

bool sameKind(const AudioUnitEvent& a, const AudioUnitEvent& b) {
  return a.mEventType == b.mEventType && a.mParameter.mAudioUnit == b.mParameter.mAudioUnit &&
         a.mParameter.mParameterID == b.mParameter.mParameterID && a.mParameter.mScope == b.mParameter.mScope &&
         a.mParameter.mElement == b.mParameter.mElement;
}

// Hub lock held: the event waits in the listener's queue, merged into one
// of the same kind that waits already.
void enqueue(AUEventListenerOpaque& l, const AudioUnitEvent& e, int64_t now) {
  if (l.loopGone) return;
  for (AudioUnitEvent& waiting : l.queue)
    if (sameKind(waiting, e)) return;
  if (int64_t(l.queue.size()) >= kMaxQueuedUnitEvents) return;
  if (l.queue.empty()) l.firstQueuedNs = now;
  l.queue.push_back(e);
}

// Whether the event is of a unit that has been closed (an event of no unit
// is anyone's).
bool ofClosedUnit(const AudioUnitEvent& e) {
  return e.mParameter.mAudioUnit && !PlatformComponentIsOpen(e.mParameter.mAudioUnit);
}

// Calls l with each event in turn, unless it is disposed before; an event of
// a unit closed meanwhile is left out.
void deliver(const Listener& l, const AudioUnitEvent* events, size_t count, void* sendingObject) {
  CallbackGate& gate = hub().gate;
  for (size_t i = 0; i < count; ++i) {
    const AudioUnitEvent& e = events[i];
    if (!gate.Run(l->calls, [&] { return ofClosedUnit(e); },
                  [&] {
                    const InDelivery inside;
                    l->proc(l->userData, sendingObject, &e);
                  }))
      return;
  }
}

// The property listeners being called by units, by thread: what a removal
// refused by a closing unit waits for (an accepted one waits in the unit).
struct PropertyListenerCall {
  AudioUnit unit;
  AudioUnitPropertyID id;
  AudioUnitPropertyListenerProc proc;
  void* userData;
  std::thread::id thread;
};
struct PropertyListenerCalls {
  std::mutex lock;
  std::condition_variable ended;
  std::vector<PropertyListenerCall> running;
  PropertyListenerCalls() { running.reserve(16); }
};

PropertyListenerCalls& propertyListenerCalls() {
  static PropertyListenerCalls* c = new PropertyListenerCalls;  // outlives every static destructor
  return *c;
}

// Returns once no call of the registration (the listener of this unit,
// property and procedure, and user data when withUserData) runs on another
// thread (one on this thread is the caller's own, which removes it while
// it runs). Inside a delivery it returns at once.
void awaitPropertyListenerCalls(AudioUnit unit, AudioUnitPropertyID id, AudioUnitPropertyListenerProc proc,
                                void* userData, bool withUserData) {
  if (tDeliveries > 0) return;
  PropertyListenerCalls& c = propertyListenerCalls();
  const std::thread::id me = std::this_thread::get_id();
  std::unique_lock<std::mutex> g(c.lock);
  c.ended.wait(g, [&] {
    return std::none_of(c.running.begin(), c.running.end(), [&](const PropertyListenerCall& r) {
      return r.unit == unit && r.id == id && r.proc == proc && (!withUserData || r.userData == userData) &&
             r.thread != me;
    });
  });
}

}  // namespace

int64_t PlatformDeliverListenerEvents(NSRunLoop* loop, const char* mode) {
  ListenerHub& h = hub();
  struct Due {
    Listener listener;
    std::vector<AudioUnitEvent> events;
  };
  std::vector<Due> due;
  int64_t next = INT64_MAX;
  const int64_t now = PlatformClockNanoseconds();
  {
    std::lock_guard<std::mutex> g(h.gate.Lock());
    for (const Listener& l : h.listeners) {
      if (l->loop != loop || l->queue.empty() || !PlatformRunsInMode(l->mode.c_str(), mode)) continue;
      const int64_t at = l->firstQueuedNs + l->intervalNs;
      if (at > now) {
        next = std::min(next, at);
        continue;
      }
      due.push_back({l, {}});
      due.back().events.swap(l->queue);
    }
  }
  for (const Due& d : due) deliver(d.listener, d.events.data(), d.events.size(), nullptr);
  return next;
}

void PlatformDropUnitEvents(ComponentInstanceRecord* unit) {
  ListenerHub& h = hub();
  std::lock_guard<std::mutex> g(h.gate.Lock());
  for (const Listener& l : h.listeners)
    std::erase_if(l->queue, [unit](const AudioUnitEvent& e) { return e.mParameter.mAudioUnit == unit; });
}

void PlatformForgetRunLoop(NSRunLoop* loop) {
  ListenerHub& h = hub();
  std::lock_guard<std::mutex> g(h.gate.Lock());
  for (const Listener& l : h.listeners) {
    if (l->loop != loop) continue;
    l->loopGone = true;
    l->queue.clear();
  }
}

extern "C" {

OSStatus AudioUnitInitialize(AudioUnit unit) { return CallComponent(unit, kAUSelectInitialize, nullptr, 0); }

OSStatus AudioUnitUninitialize(AudioUnit unit) { return CallComponent(unit, kAUSelectUninitialize, nullptr, 0); }

OSStatus AudioUnitGetPropertyInfo(AudioUnit unit, AudioUnitPropertyID id, AudioUnitScope scope,
                                  AudioUnitElement element, UInt32* outSize, Boolean* outWritable) {
  UInt64 a[] = {id, scope, element, w(outSize), w(outWritable)};
  return CallComponent(unit, kAUSelectGetPropertyInfo, a, 5);
}

OSStatus AudioUnitGetProperty(AudioUnit unit, AudioUnitPropertyID id, AudioUnitScope scope, AudioUnitElement element,
                              void* outData, UInt32* ioSize) {
  UInt64 a[] = {id, scope, element, w(outData), w(ioSize)};
  return CallComponent(unit, kAUSelectGetProperty, a, 5);
}

OSStatus AudioUnitSetProperty(AudioUnit unit, AudioUnitPropertyID id, AudioUnitScope scope, AudioUnitElement element,
                              const void* inData, UInt32 size) {
  UInt64 a[] = {id, scope, element, w(inData), size};
  return CallComponent(unit, kAUSelectSetProperty, a, 5);
}

OSStatus AudioUnitGetParameter(AudioUnit unit, AudioUnitParameterID id, AudioUnitScope scope,
                               AudioUnitElement element, AudioUnitParameterValue* outValue) {
  UInt64 a[] = {id, scope, element, w(outValue)};
  return CallComponent(unit, kAUSelectGetParameter, a, 4);
}

OSStatus AudioUnitSetParameter(AudioUnit unit, AudioUnitParameterID id, AudioUnitScope scope,
                               AudioUnitElement element, AudioUnitParameterValue value, UInt32 bufferOffset) {
  UInt64 a[] = {id, scope, element, ComponentWordFromFloat(value), bufferOffset};
  return CallComponent(unit, kAUSelectSetParameter, a, 5);
}

OSStatus AudioUnitScheduleParameters(AudioUnit unit, const AudioUnitParameterEvent* events, UInt32 count) {
  UInt64 a[] = {w(events), count};
  return CallComponent(unit, kAUSelectScheduleParameters, a, 2);
}

OSStatus AudioUnitReset(AudioUnit unit, AudioUnitScope scope, AudioUnitElement element) {
  UInt64 a[] = {scope, element};
  return CallComponent(unit, kAUSelectReset, a, 2);
}

OSStatus AudioUnitAddPropertyListener(AudioUnit unit, AudioUnitPropertyID id, AudioUnitPropertyListenerProc proc,
                                      void* userData) {
  UInt64 a[] = {id, wf(proc), w(userData)};
  return CallComponent(unit, kAUSelectAddPropertyListener, a, 3);
}

OSStatus AudioUnitRemovePropertyListener(AudioUnit unit, AudioUnitPropertyID id, AudioUnitPropertyListenerProc proc) {
  UInt64 a[] = {id, wf(proc)};
  const OSStatus st = CallComponent(unit, kAUSelectRemovePropertyListener, a, 2);
  if (st == badComponentInstance) awaitPropertyListenerCalls(unit, id, proc, nullptr, false);
  return st;
}

OSStatus AudioUnitRemovePropertyListenerWithUserData(AudioUnit unit, AudioUnitPropertyID id,
                                                     AudioUnitPropertyListenerProc proc, void* userData) {
  UInt64 a[] = {id, wf(proc), w(userData)};
  const OSStatus st = CallComponent(unit, kAUSelectRemovePropertyListenerWithUserData, a, 3);
  if (st == badComponentInstance) awaitPropertyListenerCalls(unit, id, proc, userData, true);
  return st;
}

void AUCallPropertyListener(AudioUnit unit, AudioUnitPropertyListenerProc proc, void* userData,
                            AudioUnitPropertyID id, AudioUnitScope scope, AudioUnitElement element) {
  if (!proc) return;
  PropertyListenerCalls& c = propertyListenerCalls();
  const std::thread::id me = std::this_thread::get_id();
  {
    std::lock_guard<std::mutex> g(c.lock);
    c.running.push_back({unit, id, proc, userData, me});
  }
  {
    const InDelivery inside;
    proc(userData, unit, id, scope, element);
  }
  std::lock_guard<std::mutex> g(c.lock);
  // This thread's latest, as calls on one thread end in the reverse order.
  auto it = std::find_if(c.running.rbegin(), c.running.rend(), [&](const PropertyListenerCall& r) {
    return r.unit == unit && r.id == id && r.proc == proc && r.userData == userData && r.thread == me;
  });
  if (it != c.running.rend()) c.running.erase(std::next(it).base());
  c.ended.notify_all();
}

OSStatus AudioUnitAddRenderNotify(AudioUnit unit, AURenderCallback proc, void* userData) {
  UInt64 a[] = {wf(proc), w(userData)};
  return CallComponent(unit, kAUSelectAddRenderNotify, a, 2);
}

OSStatus AudioUnitRemoveRenderNotify(AudioUnit unit, AURenderCallback proc, void* userData) {
  UInt64 a[] = {wf(proc), w(userData)};
  return CallComponent(unit, kAUSelectRemoveRenderNotify, a, 2);
}

OSStatus AudioUnitRender(AudioUnit unit, AudioUnitRenderActionFlags* ioActionFlags, const AudioTimeStamp* inTimeStamp,
                         UInt32 outputBus, UInt32 frames, AudioBufferList* ioData) {
  UInt64 a[] = {w(ioActionFlags), w(inTimeStamp), outputBus, frames, w(ioData)};
  return CallComponent(unit, kAUSelectRender, a, 5);
}

OSStatus AUEventListenerCreate(AUEventListenerProc proc, void* userData, CFRunLoopRef runLoop, CFStringRef runLoopMode,
                               Float32 notificationInterval, Float32 valueChangeGranularity,
                               AUEventListenerRef* outListener) {
  if (!proc || !outListener || !std::isfinite(notificationInterval) || notificationInterval < 0.0f ||
      !std::isfinite(valueChangeGranularity) || valueChangeGranularity < 0.0f)
    return -50;
  Listener l;
  try {
    l = std::make_shared<AUEventListenerOpaque>();
    l->proc = proc;
    l->userData = userData;
    if (notificationInterval > 0.0f) {
      l->loop = runLoop ? NSRunLoop::fromCFRunLoop(runLoop) : NSRunLoop::mainRunLoop();
      const char* mode = runLoopMode ? CFStringGetCStringPtr(runLoopMode, kCFStringEncodingUTF8) : nullptr;
      l->mode = mode ? mode : NSDefaultRunLoopMode;
      l->intervalNs = std::max<int64_t>(int64_t(double(notificationInterval) * 1e9), 1);
    }
    ListenerHub& h = hub();
    std::lock_guard<std::mutex> g(h.gate.Lock());
    h.listeners.push_back(l);
  } catch (const std::bad_alloc&) {
    return -108;
  }
  *outListener = l.get();
  return noErr;
}

OSStatus AUListenerDispose(AUEventListenerRef listener) {
  ListenerHub& h = hub();
  std::unique_lock<std::mutex> g(h.gate.Lock());
  auto it = std::find_if(h.listeners.begin(), h.listeners.end(), [listener](const Listener& x) { return x.get() == listener; });
  if (it == h.listeners.end()) return -50;
  const Listener l = std::move(*it);
  h.listeners.erase(it);
  l->queue.clear();
  // Callbacks on other threads end first; one on this thread is the caller's
  // own (it disposes its listener) and goes on once this returns. Inside a
  // delivery nothing is waited for (see InDelivery): the listener is marked
  // and called no more, and lives until the deliveries holding it end.
  if (tDeliveries > 0)
    h.gate.MarkRemovedLocked(l->calls);
  else
    h.gate.RemoveLocked(g, l->calls);
  g.unlock();
  return noErr;
}

Boolean AUInListenerDelivery() { return tDeliveries > 0; }

OSStatus AUEventListenerNotify(AUEventListenerRef sendingListener, void* sendingObject, const AudioUnitEvent* event) {
  if (!event) return -50;
  // Listeners that take their events at once get them on this thread, after
  // the hub's lock is released, so that a listener may create or dispose
  // listeners while it runs.
  std::vector<Listener> now;
  const int64_t clock = PlatformClockNanoseconds();
  {
    ListenerHub& h = hub();
    std::lock_guard<std::mutex> g(h.gate.Lock());
    for (const Listener& l : h.listeners) {
      if (l.get() == sendingListener) continue;
      if (l->loop)
        enqueue(*l, *event, clock);
      else
        now.push_back(l);
    }
  }
  for (const Listener& l : now) deliver(l, event, 1, sendingObject);
  return noErr;
}
}
