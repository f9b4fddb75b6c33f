#include "platform/component.h"

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <new>
#include <thread>
#include <vector>

#include "platform/listener_delivery.h"

struct ComponentInstanceRecord {
  ComponentRoutine entry;
  void* storage;
  ComponentDescription desc;
  // Under the open list's lock: the threads in a call of this instance (one
  // entry per call), whether it is closing (no call starts any more), and
  // whether it is to be freed by the last call that ends (closed from inside
  // one of its own calls).
  std::vector<std::thread::id> calling;
  bool closing = false;
  bool freeWhenCallsEnd = false;
};

namespace {

// The open instances. A closed instance's record is freed, so nothing in it
// can tell that it is closed: a call on it (a host's late listener) is told
// apart by this list. Never destroyed: a host thread may call in while the
// process exits.
struct OpenInstances {
  std::mutex lock;
  std::condition_variable callEnded;
  std::vector<ComponentInstance> records;
  bool Has(ComponentInstance ci) const { return std::find(records.begin(), records.end(), ci) != records.end(); }
};

OpenInstances& TheOpenInstances() {
  static OpenInstances* open = new OpenInstances;
  return *open;
}

bool live(ComponentInstance ci) {
  if (!ci) return false;
  OpenInstances& o = TheOpenInstances();
  std::lock_guard<std::mutex> g(o.lock);
  return std::find(o.records.begin(), o.records.end(), ci) != o.records.end();
}

// False (nothing added) when the list cannot grow.
bool addOpen(ComponentInstance ci) {
  OpenInstances& o = TheOpenInstances();
  std::lock_guard<std::mutex> g(o.lock);
  try {
    o.records.push_back(ci);
  } catch (const std::bad_alloc&) {
    return false;
  }
  return true;
}

// False when it was not open (closed by another thread already).
bool removeOpen(ComponentInstance ci) {
  OpenInstances& o = TheOpenInstances();
  std::lock_guard<std::mutex> g(o.lock);
  auto it = std::find(o.records.begin(), o.records.end(), ci);
  if (it == o.records.end()) return false;
  o.records.erase(it);
  return true;
}

}  // namespace

bool PlatformComponentIsOpen(ComponentInstance ci) { return live(ci); }

// The parameter block of a call: the instance in the first word, then the
// call's own words.
static ComponentParameters paramsOf(ComponentInstance ci, SInt16 selector, const UInt64* args, int count) {
  ComponentParameters p{};
  p.what = selector;
  p.paramSize = UInt8(count * 8);
  p.params[0] = ComponentWord(ci);
  for (int i = 0; i < count; ++i) p.params[i + 1] = args[i];
  return p;
}

// A call of an open instance. Its close waits for the calls other threads
// have in it, so a host's listener that calls in while the instance closes
// on another thread (a late GetParameter) finishes first or is refused,
// never running on a destroyed instance.
static ComponentResult callWith(ComponentInstance ci, ComponentParameters& p) {
  if (!ci) return badComponentInstance;
  OpenInstances& o = TheOpenInstances();
  const std::thread::id me = std::this_thread::get_id();
  {
    std::lock_guard<std::mutex> g(o.lock);
    if (!o.Has(ci) || ci->closing || !ci->entry) return badComponentInstance;
    ci->calling.push_back(me);
  }
  const ComponentResult r = ci->entry(&p, ci->storage);
  bool free = false;
  {
    std::lock_guard<std::mutex> g(o.lock);
    ci->calling.erase(std::find(ci->calling.begin(), ci->calling.end(), me));
    free = ci->freeWhenCallsEnd && ci->calling.empty();
    o.callEnded.notify_all();
  }
  if (free) delete ci;
  return r;
}

extern "C" {

OSStatus OpenComponentWithEntry(ComponentRoutine entry, const ComponentDescription* desc,
                                ComponentInstance* outInstance) {
  if (!entry || !outInstance) return badComponentInstance;
  *outInstance = nullptr;
  auto* ci = new (std::nothrow) ComponentInstanceRecord{entry, nullptr, {}};
  if (!ci) return badComponentInstance;
  if (desc) ci->desc = *desc;
  if (!addOpen(ci)) {
    delete ci;
    return badComponentInstance;
  }
  UInt64 args[1] = {ComponentWord(ci)};
  OSStatus st = CallComponent(ci, kComponentOpenSelect, args, 1);
  if (st != noErr) {
    removeOpen(ci);
    PlatformDropUnitEvents(ci);
    delete ci;
    return st;
  }
  *outInstance = ci;
  return noErr;
}

OSStatus CloseComponent(ComponentInstance ci) {
  if (!ci) return badComponentInstance;
  OpenInstances& o = TheOpenInstances();
  const std::thread::id me = std::this_thread::get_id();
  {
    std::unique_lock<std::mutex> g(o.lock);
    if (!o.Has(ci) || ci->closing) return badComponentInstance;
    ci->closing = true;
    // The calls of other threads end first (this thread's own, when it
    // closes from inside a call, go on once this returns).
    o.callEnded.wait(g, [&] {
      return std::all_of(ci->calling.begin(), ci->calling.end(), [me](std::thread::id t) { return t == me; });
    });
  }
  ComponentParameters p = paramsOf(ci, kComponentCloseSelect, nullptr, 0);
  const OSStatus st = ci->entry ? ci->entry(&p, ci->storage) : OSStatus(badComponentInstance);
  bool free = false;
  {
    std::lock_guard<std::mutex> g(o.lock);
    o.records.erase(std::find(o.records.begin(), o.records.end(), ci));
    free = ci->calling.empty();
    ci->freeWhenCallsEnd = !free;
  }
  // Its events still waiting for a run loop are never delivered.
  PlatformDropUnitEvents(ci);
  if (free) delete ci;
  return st;
}

ComponentResult CallComponent(ComponentInstance ci, SInt16 selector, const UInt64* args, int count) {
  if (count < 0 || count >= kComponentParamWords) return badComponentSelector;
  ComponentParameters p = paramsOf(ci, selector, args, count);
  return callWith(ci, p);
}

ComponentResult CallComponentCanDo(ComponentInstance ci, SInt16 selector) {
  ComponentParameters p{};
  p.what = kComponentCanDoSelect;
  p.paramSize = 8;
  p.params[0] = UInt64(SInt64(selector));
  p.params[1] = UInt64(SInt64(selector));
  return callWith(ci, p);
}

ComponentResult CallComponentVersion(ComponentInstance ci) { return CallComponent(ci, kComponentVersionSelect, nullptr, 0); }

void SetComponentInstanceStorage(ComponentInstance ci, void* storage) {
  if (live(ci)) ci->storage = storage;
}

void* GetComponentInstanceStorage(ComponentInstance ci) { return live(ci) ? ci->storage : nullptr; }

OSStatus GetComponentInstanceDescription(ComponentInstance ci, ComponentDescription* out) {
  if (!live(ci) || !out) return badComponentInstance;
  *out = ci->desc;
  return noErr;
}

ComponentRoutine GetComponentInstanceEntry(ComponentInstance ci) { return live(ci) ? ci->entry : nullptr; }
}
