#include "platform/component.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <mutex>
#include <new>

#include "platform/listener_delivery.h"
#include "platform/ordinary_thread.h"

// Lifetimes of what the stand-in keeps here, and of its one thread:
// - The registry of instance records lives as long as the process (never
//   destroyed: a host thread may call in while the process exits). A record
//   outlives its instance and is never taken again; once the close selector
//   has returned it holds nothing of the component's module (no entry, no
//   storage), so a host may unload the module and load it again.
// - The close thread lives as long as the process, asleep while nothing is
//   posted to it (never destroyed, never joined). Every open starts it
//   until it runs, so it is never started on a rendering thread (a close
//   may come there, an open does not), and it runs at ordinary priority
//   whatever thread opened (OrdinaryThread). It runs module code only while
//   it completes a close posted to it; a module's unload waits for those
//   (AwaitPostedComponentCloses), so none of it runs after the unload.
// - When no thread can be started, whoever posts a close completes it.

namespace {

// An instance record's state word: the calls in progress in the low bits,
// above them those of the calls that are running host code, the record's
// phase in the top bits. One word, so that a call's start and a close's
// start are ordered by the word's own order of changes: a call that starts
// first is waited for by the close; one that starts after sees the closing
// bit and is refused. Every change of the word is acq_rel, so the word
// orders the calls' starts and ends among themselves as a lock around them
// would (on this machine it is the same instruction either way).
constexpr uint32_t kClosing = 1u << 31;  // no call starts any more
constexpr uint32_t kClosed = 1u << 30;   // the close selector has been sent
// A call was running host code when the close came: the close was handed
// to the last call to leave, which sends the close selector.
constexpr uint32_t kHandedOver = 1u << 29;
constexpr uint32_t kFinishing = 1u << 28;  // a thread took the handed-over close on
constexpr uint32_t kInHostCode = 1u << 16;  // one call running host code
constexpr uint32_t kHostCodeCalls = kFinishing - kInHostCode;
constexpr uint32_t kCallCount = kInHostCode - 1;
// Closed with no call in it: an open may take the record again.
constexpr uint32_t kFree = kClosing | kClosed;

}  // namespace

struct ComponentInstanceRecord {
  std::atomic<uint32_t> state{kFree};
  std::atomic<ComponentRoutine> entry{nullptr};
  // Set with release and read with acquire: a call that finds the storage
  // the component set during its open on another thread sees what it built.
  std::atomic<void*> storage{nullptr};
  // The thread whose close waits for its own calls in the instance to
  // return (a close from inside one of them); null when there is none.
  std::atomic<const void*> closer{nullptr};
  // The next record waiting for the close thread (see postClose).
  std::atomic<ComponentInstanceRecord*> nextToClose{nullptr};
  // The close was made by host code a call of the closer's ran in its
  // middle (a render call's callback): the close thread completes it.
  std::atomic<bool> closeOffCaller{false};
  ComponentDescription desc{};  // written only while the record is closed
};
static_assert(sizeof(ComponentInstanceRecord) <= 64, "a record is 64 bytes at most");

namespace {

// Instance records live in blocks that are never freed, and a record is
// never taken again once its instance has closed: a host's late call with
// the pointer of a closed instance (a listener that calls back, a host that
// kept it) reads a record that still exists and is refused by its state for
// good, never reaching an instance opened later; a pointer that was never
// handed out is refused by the block check; all without a lock. Block k
// holds kFirstBlock << k records, so an open costs a record's few bytes.
constexpr size_t kFirstBlock = 16;
constexpr int kMaxBlocks = 40;

size_t blockSize(int k) { return kFirstBlock << k; }

// Never destroyed: a host thread may call in while the process exits.
struct Registry {
  std::mutex openLock;  // taken by opens only: picks a record, adds blocks
  size_t used = 0;      // under openLock: records handed out so far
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

// openLock held: the next record never handed out; a new block when all
// have been. Null when no block can be made.
ComponentInstance takeNewRecord(Registry& r) {
  const int count = r.blockCount.load(std::memory_order_relaxed);
  if (r.used == kFirstBlock * ((size_t(1) << count) - 1)) {
    if (count == kMaxBlocks) return nullptr;
    auto* block = new (std::nothrow) ComponentInstanceRecord[blockSize(count)];
    if (!block) return nullptr;
    r.blocks[count].store(block, std::memory_order_relaxed);
    r.blockCount.store(count + 1, std::memory_order_release);
  }
  size_t i = r.used++;
  int k = 0;
  while (i >= blockSize(k)) i -= blockSize(k++);
  return r.blocks[k].load(std::memory_order_relaxed) + i;
}

// The calls this thread is in, innermost first, each a frame on its own
// stack: a close counts its own thread's calls in the instance from them.
// A call whose component has released it early (ReleaseComponentCall)
// keeps its frame but no longer counts.
struct CallFrame {
  ComponentInstance ci;
  CallFrame* outer;
  bool counted;
  bool inHostCode = false;  // counted among the calls running host code
};
// initial-exec: a plain load on any thread, never a block the loader makes
// on a thread's first use (a render thread's first call). Its address
// names the thread for a close that waits for the thread's own calls.
thread_local CallFrame* tCalls __attribute__((tls_model("initial-exec"))) = nullptr;

uint32_t callsOfThisThread(ComponentInstance ci) {
  uint32_t n = 0;
  for (const CallFrame* f = tCalls; f; f = f->outer) n += f->ci == ci && f->counted;
  return n;
}

void finishHandedOverClose(ComponentInstance ci);

// Ends a call (and its being in host code, when amount says so).
void leave(ComponentInstance ci, uint32_t amount = 1) {
  const uint32_t before = ci->state.fetch_sub(amount, std::memory_order_acq_rel);
  // Only a close waits for the count, and only a closing instance has one
  // waiting: the calls of an open instance make no system call here.
  if (!(before & kClosing)) return;
  ci->state.notify_all();
  if ((before & kHandedOver) && (before & kCallCount) == 1) finishHandedOverClose(ci);
}

// Counts this thread in the instance unless its state has one of the
// `refused` bits: false (nothing counted) then, or when ci is no record.
bool enter(ComponentInstance ci, uint32_t refused) {
  if (!isRecord(ci)) return false;
  if (!(ci->state.fetch_add(1, std::memory_order_acq_rel) & refused)) return true;
  leave(ci);
  return false;
}

// Sets the closing bit, holding one count of its own until finishClose:
// no call starts from now on. False when the instance is closing or closed
// already.
bool beginClose(ComponentInstance ci) {
  if (!isRecord(ci)) return false;
  uint32_t s = ci->state.load(std::memory_order_relaxed);
  do {
    if (s & kClosing) return false;
  } while (!ci->state.compare_exchange_weak(s, (s | kClosing) + 1, std::memory_order_acq_rel,
                                            std::memory_order_relaxed));
  return true;
}

// The instance is closed: it keeps nothing of its module (which may be
// unloaded), drops its events, then lets go of its count. The record is
// never taken again.
void finishClose(ComponentInstance ci) {
  ci->entry.store(nullptr, std::memory_order_relaxed);
  ci->storage.store(nullptr, std::memory_order_relaxed);
  ci->state.fetch_or(kClosed, std::memory_order_acq_rel);
  PlatformDropUnitEvents(ci);
  leave(ci);
}

// With no call but the close's own count in the instance: sends the close
// selector and retires the record.
OSStatus sendClose(ComponentInstance ci) {
  ComponentParameters p{};
  p.what = kComponentCloseSelect;
  p.params[0] = ComponentWord(ci);
  const ComponentRoutine entry = ci->entry.load(std::memory_order_relaxed);
  const OSStatus st = entry ? entry(&p, ci->storage.load(std::memory_order_acquire)) : OSStatus(badComponentInstance);
  finishClose(ci);
  return st;
}

// A close handed over to the last call to leave is not sent by that call:
// the last call is most often a render call on the host's audio thread,
// and a close's work (the component's leave of its own threads, its frees,
// its unmapping) has no bound in time. The call posts the record to the
// close thread instead, without a lock, an allocation or a wait (one wake
// of a sleeping thread at most), and the close thread completes the close.
// So does a close made by host code that a call runs in its middle (a
// render call's callback closing its own unit), when that call returns.
struct CloseThread {
  // Records posted and not yet taken, the last posted first.
  std::atomic<ComponentInstanceRecord*> posted{nullptr};
  std::atomic<uint32_t> posts{0};
  // Closes posted and not yet completed: what a module's unload waits for
  // (see AwaitPostedComponentCloses).
  std::atomic<uint32_t> unfinished{0};
  std::atomic<bool> running{false};
  std::atomic<const void*> threadMark{nullptr};  // tCalls's address on the thread
  std::mutex startLock;
};

CloseThread& TheCloseThread() {
  static CloseThread* t = new CloseThread;
  return *t;
}

OSStatus completeClose(ComponentInstance ci);

void runCloseThread(CloseThread* t) {
  t->threadMark.store(&tCalls, std::memory_order_release);
  for (;;) {
    const uint32_t seen = t->posts.load(std::memory_order_acquire);
    ComponentInstanceRecord* taken = t->posted.exchange(nullptr, std::memory_order_acq_rel);
    // In the order they were posted.
    ComponentInstanceRecord* ordered = nullptr;
    while (taken) {
      ComponentInstanceRecord* next = taken->nextToClose.load(std::memory_order_relaxed);
      taken->nextToClose.store(ordered, std::memory_order_relaxed);
      ordered = taken;
      taken = next;
    }
    while (ordered) {
      ComponentInstanceRecord* next = ordered->nextToClose.load(std::memory_order_relaxed);
      ordered->nextToClose.store(nullptr, std::memory_order_relaxed);
      completeClose(ordered);
      // Out of the module's code: an unload waiting for this close goes on.
      if (t->unfinished.fetch_sub(1, std::memory_order_acq_rel) == 1) t->unfinished.notify_all();
      ordered = next;
    }
    if (!t->posted.load(std::memory_order_acquire)) t->posts.wait(seen, std::memory_order_acquire);
  }
}

// Started by every open until it runs (an open is never made on a
// rendering thread, while a close may be). False when no thread can be
// started: whoever posts a close then completes it itself, as the only way
// left to close the instance, and the next open tries again.
bool startCloseThread() {
  CloseThread& t = TheCloseThread();
  if (t.running.load(std::memory_order_acquire)) return true;
  std::lock_guard<std::mutex> g(t.startLock);
  if (t.running.load(std::memory_order_relaxed)) return true;
  try {
    OrdinaryThread([&t] { runCloseThread(&t); }).Detach();
  } catch (const std::exception&) {  // no thread, or no memory for its start
    return false;
  }
  t.running.store(true, std::memory_order_release);
  return true;
}

bool closeThreadRuns() { return TheCloseThread().running.load(std::memory_order_acquire); }

void postClose(ComponentInstance ci) {
  CloseThread& t = TheCloseThread();
  if (!t.running.load(std::memory_order_acquire)) {
    completeClose(ci);
    return;
  }
  t.unfinished.fetch_add(1, std::memory_order_acq_rel);
  ComponentInstanceRecord* head = t.posted.load(std::memory_order_relaxed);
  do {
    ci->nextToClose.store(head, std::memory_order_relaxed);
  } while (!t.posted.compare_exchange_weak(head, ci, std::memory_order_release, std::memory_order_relaxed));
  t.posts.fetch_add(1, std::memory_order_release);
  t.posts.notify_one();
}

// After beginClose, with no call of this thread in the instance: waits
// until the calls of other threads have ended, sends the close selector and
// retires the record. A call running host code (ComponentCallEntersHostCode)
// is not waited for, as that code may wait for this thread: the close is
// handed to the last call to leave, and this returns at once.
OSStatus completeClose(ComponentInstance ci) {
  for (uint32_t s = ci->state.load(std::memory_order_acquire); (s & kCallCount) != 1;
       s = ci->state.load(std::memory_order_acquire)) {
    if (s & kHostCodeCalls) {
      // Lets go of the close's own count in the same change: whoever ends
      // the last call, now or later, sees the hand-over.
      if (ci->state.compare_exchange_strong(s, (s | kHandedOver) - 1, std::memory_order_acq_rel,
                                            std::memory_order_acquire))
        return noErr;
      continue;
    }
    ci->state.wait(s, std::memory_order_acquire);
  }
  return sendClose(ci);
}

// The last call of an instance whose close was handed over has ended (or a
// call refused meanwhile, with no other left): one thread takes the close
// on, with a count of the close's own again, and the close thread sends the
// close selector.
void finishHandedOverClose(ComponentInstance ci) {
  if (ci->state.fetch_or(kFinishing, std::memory_order_acq_rel) & kFinishing) return;
  ci->state.fetch_add(1, std::memory_order_acq_rel);
  postClose(ci);
}

// The frame's call no longer counts. When it was this thread's last call in
// an instance whose close waits for them, the close goes on now.
void releaseFrame(CallFrame& f) {
  if (!f.counted) return;
  f.counted = false;
  const uint32_t amount = 1 + (f.inHostCode ? kInHostCode : 0);
  f.inHostCode = false;
  leave(f.ci, amount);
  if (f.ci->closer.load(std::memory_order_relaxed) == &tCalls && callsOfThisThread(f.ci) == 0) {
    f.ci->closer.store(nullptr, std::memory_order_relaxed);
    if (f.ci->closeOffCaller.load(std::memory_order_relaxed))
      postClose(f.ci);
    else
      completeClose(f.ci);
  }
}

// One call of this thread in an instance, counted from its construction
// (unless the instance refuses calls) until its end or its early release:
// an exception or an early return leaves the count and the thread's frames
// as they were before the call.
class CountedCall {
 public:
  explicit CountedCall(ComponentInstance ci) : mFrame{ci, tCalls, enter(ci, kClosing)} {
    if (mFrame.counted) tCalls = &mFrame;
  }
  ~CountedCall() {
    if (tCalls != &mFrame) return;  // never counted
    tCalls = mFrame.outer;
    releaseFrame(mFrame);
  }
  CountedCall(const CountedCall&) = delete;
  CountedCall& operator=(const CountedCall&) = delete;
  bool Counted() const { return mFrame.counted; }

 private:
  CallFrame mFrame;
};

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
  const CountedCall call(ci);
  if (!call.Counted()) return badComponentInstance;
  const ComponentRoutine entry = ci->entry.load(std::memory_order_relaxed);
  return entry ? entry(&p, ci->storage.load(std::memory_order_acquire)) : ComponentResult(badComponentInstance);
}

extern "C" {

OSStatus OpenComponentWithEntry(ComponentRoutine entry, const ComponentDescription* desc,
                                ComponentInstance* outInstance) {
  if (!entry || !outInstance) return badComponentInstance;
  *outInstance = nullptr;
  // Before any close of this instance can need it: a close may come on a
  // rendering thread, where no thread is started.
  startCloseThread();
  ComponentInstance ci = nullptr;
  {
    Registry& r = TheRegistry();
    std::lock_guard<std::mutex> g(r.openLock);
    ci = takeNewRecord(r);
    if (!ci) return badComponentInstance;
    // Still closed: nothing reads this yet; the release below publishes it
    // to the calls that start once the instance is open.
    ci->desc = desc ? *desc : ComponentDescription{};
    ci->entry.store(entry, std::memory_order_relaxed);
    ci->storage.store(nullptr, std::memory_order_relaxed);
    ci->state.fetch_and(kCallCount, std::memory_order_acq_rel);
  }
  UInt64 args[1] = {ComponentWord(ci)};
  OSStatus st = CallComponent(ci, kComponentOpenSelect, args, 1);
  if (st != noErr) {
    if (beginClose(ci)) completeClose(ci);
    return st;
  }
  *outInstance = ci;
  return noErr;
}

OSStatus CloseComponent(ComponentInstance ci) {
  if (!beginClose(ci)) return badComponentInstance;
  if (callsOfThisThread(ci) == 0) return completeClose(ci);
  // From inside a call of this thread in the instance: the instance is
  // destroyed once that call (the outermost of them) has returned; on the
  // close thread when the close comes from host code the call runs in its
  // middle, as that call is most often a render call.
  bool fromHostCodeInCall = false;
  for (const CallFrame* f = tCalls; f; f = f->outer) fromHostCodeInCall |= f->ci == ci && f->inHostCode;
  ci->closeOffCaller.store(fromHostCodeInCall && closeThreadRuns(), std::memory_order_relaxed);
  ci->closer.store(&tCalls, std::memory_order_relaxed);
  return noErr;
}

void ReleaseComponentCall(ComponentInstance ci) {
  if (tCalls && tCalls->ci == ci) releaseFrame(*tCalls);
}

Boolean ComponentCallEntersHostCode(ComponentInstance ci) {
  CallFrame* f = tCalls;
  if (!f || f->ci != ci || !f->counted || f->inHostCode) return true;
  if (ci->state.fetch_add(kInHostCode, std::memory_order_acq_rel) & kClosing) {
    ci->state.fetch_sub(kInHostCode, std::memory_order_acq_rel);
    return false;
  }
  f->inHostCode = true;
  return true;
}

void ComponentCallLeavesHostCode(ComponentInstance ci) {
  CallFrame* f = tCalls;
  if (!f || f->ci != ci || !f->inHostCode) return;
  f->inHostCode = false;
  ci->state.fetch_sub(kInHostCode, std::memory_order_acq_rel);
}

ComponentResult CallInComponent(ComponentInstance ci, void (*fn)(void* context), void* context) {
  const CountedCall call(ci);
  if (!call.Counted() || !fn) return badComponentInstance;
  fn(context);
  return noErr;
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

void AwaitPostedComponentCloses() {
  CloseThread& t = TheCloseThread();
  // On the close thread itself (a close whose work unloads a module) the
  // wait would never end; the closes posted behind it run after it.
  if (t.threadMark.load(std::memory_order_acquire) == &tCalls) return;
  for (uint32_t n = t.unfinished.load(std::memory_order_acquire); n != 0;
       n = t.unfinished.load(std::memory_order_acquire))
    t.unfinished.wait(n, std::memory_order_acquire);
}

ComponentRoutine GetComponentInstanceEntry(ComponentInstance ci) {
  if (!enter(ci, kClosed)) return nullptr;
  const ComponentRoutine entry = ci->entry.load(std::memory_order_relaxed);
  leave(ci);
  return entry;
}
}
