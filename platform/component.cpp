#include "platform/component.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <new>

#include "platform/listener_delivery.h"

namespace {

// An instance record's state word: the calls in progress in the low bits,
// the record's phase in the top two. One word, so that a call's start and a
// close's start are ordered by the word's own order of changes: a call that
// starts first is waited for by the close; one that starts after sees the
// closing bit and is refused. Every change of the word is acq_rel, so the
// word orders the calls' starts and ends among themselves as a lock around
// them would (on this machine it is the same instruction either way).
constexpr uint32_t kClosing = 1u << 31;  // no call starts any more
constexpr uint32_t kClosed = 1u << 30;   // the close selector has been sent
constexpr uint32_t kCallCount = kClosed - 1;
// Closed with no call in it: an open may take the record again.
constexpr uint32_t kFree = kClosing | kClosed;

}  // namespace

struct ComponentInstanceRecord {
  std::atomic<uint32_t> state{kFree};
  std::atomic<ComponentRoutine> entry{nullptr};
  // Set with release and read with acquire: a call that finds the storage
  // the component set during its open on another thread sees what it built.
  std::atomic<void*> storage{nullptr};
  ComponentDescription desc{};  // written only while the record is closed
};

namespace {

// Instance records live in blocks that are never freed: a host's late call
// with the pointer of a closed instance (a listener that calls back) reads a
// record that still exists and is refused by its state, and a pointer that
// was never handed out is refused by the block check, all without a lock.
// Block k holds kFirstBlock << k records. A closed record is taken again by
// a later open, so a pointer kept after its close may come to name that new
// instance, as a freed and reallocated address would; the opens take free
// records in turn around the blocks, so that comes as late as it can.
constexpr size_t kFirstBlock = 16;
constexpr int kMaxBlocks = 40;

size_t blockSize(int k) { return kFirstBlock << k; }

// Never destroyed: a host thread may call in while the process exits.
struct Registry {
  std::mutex openLock;    // taken by opens only: picks a record, adds blocks
  size_t nextRecord = 0;  // under openLock: where the next open looks first
  // Published with release after the block is made; read with acquire.
  std::atomic<int> blockCount{0};
  std::atomic<ComponentInstanceRecord*> blocks[kMaxBlocks] = {};
};

Registry& TheRegistry() {
  static Registry* registry = new Registry;
  return *registry;
}

// Whether ci is a record the registry made (of an open instance or not):
// a walk over a few blocks, each twice the one before, with no lock.
bool isRecord(ComponentInstance ci) {
  if (!ci) return false;
  Registry& r = TheRegistry();
  const auto at = reinterpret_cast<uintptr_t>(ci);
  const int count = r.blockCount.load(std::memory_order_acquire);
  for (int k = 0; k < count; ++k) {
    const auto first = reinterpret_cast<uintptr_t>(r.blocks[k].load(std::memory_order_relaxed));
    const size_t bytes = blockSize(k) * sizeof(ComponentInstanceRecord);
    if (at >= first && at - first < bytes) return (at - first) % sizeof(ComponentInstanceRecord) == 0;
  }
  return false;
}

// openLock held: a free record, taking them in turn around the blocks; a
// new block when all are taken. Null when no block can be made.
ComponentInstance takeFreeRecord(Registry& r) {
  const int count = r.blockCount.load(std::memory_order_relaxed);
  const size_t capacity = kFirstBlock * ((size_t(1) << count) - 1);
  for (size_t n = 0; n < capacity; ++n) {
    size_t i = (r.nextRecord + n) % capacity;
    int k = 0;
    while (i >= blockSize(k)) i -= blockSize(k++);
    ComponentInstance ci = r.blocks[k].load(std::memory_order_relaxed) + i;
    if (ci->state.load(std::memory_order_acquire) == kFree) {
      r.nextRecord = (r.nextRecord + n + 1) % capacity;
      return ci;
    }
  }
  if (count == kMaxBlocks) return nullptr;
  auto* block = new (std::nothrow) ComponentInstanceRecord[blockSize(count)];
  if (!block) return nullptr;
  r.blocks[count].store(block, std::memory_order_relaxed);
  r.blockCount.store(count + 1, std::memory_order_release);
  r.nextRecord = capacity + 1;
  return block;
}

// The calls this thread is in, innermost first, each a frame on its own
// stack: a close counts its own thread's calls in the instance from them.
struct CallFrame {
  ComponentInstance ci;
  const CallFrame* outer;
};
// initial-exec: a plain load on any thread, never a block the loader makes
// on a thread's first use (a render thread's first call).
thread_local const CallFrame* tCalls __attribute__((tls_model("initial-exec"))) = nullptr;

uint32_t callsOfThisThread(ComponentInstance ci) {
  uint32_t n = 0;
  for (const CallFrame* f = tCalls; f; f = f->outer) n += f->ci == ci;
  return n;
}

void leave(ComponentInstance ci) {
  const uint32_t before = ci->state.fetch_sub(1, std::memory_order_acq_rel);
  // Only a close waits for the count, and only a closing instance has one
  // waiting: the calls of an open instance make no system call here.
  if (before & kClosing) ci->state.notify_all();
}

// Counts this thread in the instance unless its state has one of the
// `refused` bits: false (nothing counted) then, or when ci is no record.
bool enter(ComponentInstance ci, uint32_t refused) {
  if (!isRecord(ci)) return false;
  if (!(ci->state.fetch_add(1, std::memory_order_acq_rel) & refused)) return true;
  leave(ci);
  return false;
}

// Sets the closing bit, holding one count of its own until finishClose, and
// waits until the calls of other threads have ended (this thread's own, a
// close from inside one of its calls, go on once the close returns). False
// when the instance is closing or closed already.
bool beginClose(ComponentInstance ci) {
  if (!isRecord(ci)) return false;
  uint32_t s = ci->state.load(std::memory_order_relaxed);
  do {
    if (s & kClosing) return false;
  } while (!ci->state.compare_exchange_weak(s, (s | kClosing) + 1, std::memory_order_acq_rel,
                                            std::memory_order_relaxed));
  const uint32_t own = callsOfThisThread(ci) + 1;
  for (s = ci->state.load(std::memory_order_acquire); (s & kCallCount) != own;
       s = ci->state.load(std::memory_order_acquire))
    ci->state.wait(s, std::memory_order_acquire);
  return true;
}

// The instance is closed: it keeps nothing of its module (which may be
// unloaded), drops its events, then lets go of its count, after which the
// record is free once this thread's own calls in it have ended. The events
// go before the record can be taken again, so a new instance's are kept.
void finishClose(ComponentInstance ci) {
  ci->entry.store(nullptr, std::memory_order_relaxed);
  ci->storage.store(nullptr, std::memory_order_relaxed);
  ci->state.fetch_or(kClosed, std::memory_order_acq_rel);
  PlatformDropUnitEvents(ci);
  leave(ci);
}

}  // namespace

bool PlatformComponentIsOpen(ComponentInstance ci) {
  return isRecord(ci) && !(ci->state.load(std::memory_order_acquire) & kClosed);
}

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

// A call of an open instance, with no lock and no allocation (render calls
// come here). Its close waits for the calls other threads have in it, so a
// host's listener that calls in while the instance closes on another thread
// (a late GetParameter) finishes first or is refused, never running on a
// destroyed instance.
static ComponentResult callWith(ComponentInstance ci, ComponentParameters& p) {
  if (!enter(ci, kClosing)) return badComponentInstance;
  const ComponentRoutine entry = ci->entry.load(std::memory_order_relaxed);
  const CallFrame frame{ci, tCalls};
  tCalls = &frame;
  const ComponentResult r = entry ? entry(&p, ci->storage.load(std::memory_order_acquire))
                                  : ComponentResult(badComponentInstance);
  tCalls = frame.outer;
  leave(ci);
  return r;
}

extern "C" {

OSStatus OpenComponentWithEntry(ComponentRoutine entry, const ComponentDescription* desc,
                                ComponentInstance* outInstance) {
  if (!entry || !outInstance) return badComponentInstance;
  *outInstance = nullptr;
  ComponentInstance ci = nullptr;
  {
    Registry& r = TheRegistry();
    std::lock_guard<std::mutex> g(r.openLock);
    ci = takeFreeRecord(r);
    if (!ci) return badComponentInstance;
    // Still closed: a late call through an old pointer is refused and reads
    // none of this; the release below publishes it to the calls that start
    // once the instance is open.
    ci->desc = desc ? *desc : ComponentDescription{};
    ci->entry.store(entry, std::memory_order_relaxed);
    ci->storage.store(nullptr, std::memory_order_relaxed);
    ci->state.fetch_and(kCallCount, std::memory_order_acq_rel);
  }
  UInt64 args[1] = {ComponentWord(ci)};
  OSStatus st = CallComponent(ci, kComponentOpenSelect, args, 1);
  if (st != noErr) {
    if (beginClose(ci)) finishClose(ci);
    return st;
  }
  *outInstance = ci;
  return noErr;
}

OSStatus CloseComponent(ComponentInstance ci) {
  if (!beginClose(ci)) return badComponentInstance;
  ComponentParameters p = paramsOf(ci, kComponentCloseSelect, nullptr, 0);
  const ComponentRoutine entry = ci->entry.load(std::memory_order_relaxed);
  const OSStatus st = entry ? entry(&p, ci->storage.load(std::memory_order_acquire)) : OSStatus(badComponentInstance);
  finishClose(ci);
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

// These serve an instance until its close selector has returned (the
// component clears its storage while it closes), counted as a call so that
// the record is not taken by another open meanwhile.
void SetComponentInstanceStorage(ComponentInstance ci, void* storage) {
  if (!enter(ci, kClosed)) return;
  ci->storage.store(storage, std::memory_order_release);
  leave(ci);
}

void* GetComponentInstanceStorage(ComponentInstance ci) {
  if (!enter(ci, kClosed)) return nullptr;
  void* storage = ci->storage.load(std::memory_order_acquire);
  leave(ci);
  return storage;
}

OSStatus GetComponentInstanceDescription(ComponentInstance ci, ComponentDescription* out) {
  if (!out || !enter(ci, kClosed)) return badComponentInstance;
  *out = ci->desc;
  leave(ci);
  return noErr;
}

ComponentRoutine GetComponentInstanceEntry(ComponentInstance ci) {
  if (!enter(ci, kClosed)) return nullptr;
  const ComponentRoutine entry = ci->entry.load(std::memory_order_relaxed);
  leave(ci);
  return entry;
}
}
