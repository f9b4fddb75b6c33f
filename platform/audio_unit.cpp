#include "platform/audio_unit.h"

#include <algorithm>
#include <mutex>
#include <new>
#include <vector>

namespace {

UInt64 w(const void* p) { return UInt64(reinterpret_cast<uintptr_t>(p)); }
template <class F>
UInt64 wf(F* f) {
  return UInt64(reinterpret_cast<uintptr_t>(f));
}

}  // namespace

struct AUEventListenerOpaque {
  AUEventListenerProc proc;
  void* userData;
};

namespace {

struct ListenerHub {
  std::mutex lock;
  std::vector<AUEventListenerOpaque*> listeners;
};

ListenerHub& hub() {
  static ListenerHub* h = new ListenerHub;  // outlives every static destructor
  return *h;
}

}  // namespace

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
  return CallComponent(unit, kAUSelectRemovePropertyListener, a, 2);
}

OSStatus AudioUnitRemovePropertyListenerWithUserData(AudioUnit unit, AudioUnitPropertyID id,
                                                     AudioUnitPropertyListenerProc proc, void* userData) {
  UInt64 a[] = {id, wf(proc), w(userData)};
  return CallComponent(unit, kAUSelectRemovePropertyListenerWithUserData, a, 3);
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

OSStatus AUEventListenerCreate(AUEventListenerProc proc, void* userData, AUEventListenerRef* outListener) {
  if (!proc || !outListener) return -50;
  auto* l = new (std::nothrow) AUEventListenerOpaque{proc, userData};
  if (!l) return -108;
  ListenerHub& h = hub();
  std::lock_guard<std::mutex> g(h.lock);
  h.listeners.push_back(l);
  *outListener = l;
  return noErr;
}

OSStatus AUListenerDispose(AUEventListenerRef listener) {
  ListenerHub& h = hub();
  std::lock_guard<std::mutex> g(h.lock);
  auto it = std::find(h.listeners.begin(), h.listeners.end(), listener);
  if (it == h.listeners.end()) return -50;
  h.listeners.erase(it);
  delete listener;
  return noErr;
}

OSStatus AUEventListenerNotify(AUEventListenerRef sendingListener, void* sendingObject, const AudioUnitEvent* event) {
  if (!event) return -50;
  // Deliver to a snapshot, outside the lock, so that a listener may create
  // or dispose listeners while it runs.
  std::vector<AUEventListenerOpaque> targets;
  {
    ListenerHub& h = hub();
    std::lock_guard<std::mutex> g(h.lock);
    for (auto* l : h.listeners)
      if (l != sendingListener) targets.push_back(*l);
  }
  for (const auto& l : targets) l.proc(l.userData, sendingObject, event);
  return noErr;
}
}
