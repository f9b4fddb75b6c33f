/*
 * Implements the format-independent plug-in base: a multichannel delay line, channel and scratch
 * setup, state and presets, and above all the handling of parameter changes. A host change is
 * numbered and published as the parameter's newest value, then queued; the queue is taken either
 * in render mode, which never waits and stops at the first deferred handler, or by a full pass
 * under mMutex. That mutex guards both ways of taking the queue, and the serial numbers keep an
 * older change from overwriting a newer one. Deferred work, overflows, posted latency changes and
 * worker tasks raise atomic flags and wake the worker, whose pass then serves them.
 */
#include "framework/ieffect_base.h"

#include <sched.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <utility>

#include "framework/host_notifier.h"
#include "framework/plugin_worker.h"

namespace {

// Outputs with a matching input copy it; the others are silent.
template <class T>
void passThrough(T** inputs, T** outputs, int32_t nIn, int32_t nOut, int32_t frames) {
  // A null input array makes every output silent. The copy is a memmove because a host may pass
  // the same buffer as input and output.
  for (int32_t k = 0; k < nOut; ++k) {
    if (k < nIn && inputs)
      std::memmove(outputs[k], inputs[k], size_t(frames) * sizeof(T));
    else
      std::memset(outputs[k], 0, size_t(frames) * sizeof(T));
  }
}

// A parameter's newest value sent and its change number, in one word.
uint64_t PackSent(uint32_t number, float value) {
  // The number fills the high 32 bits and the float's bit pattern the low 32: change 3 with value
  // 1.0 packs to 0x000000033F800000. Held in one atomic word, a number can't be read together with
  // another change's value.
  uint32_t bits;
  std::memcpy(&bits, &value, sizeof bits);
  return uint64_t(number) << 32 | bits;
}
uint32_t SentNumber(uint64_t packed) { return uint32_t(packed >> 32); }
float SentFloat(uint64_t packed) {
  const uint32_t bits = uint32_t(packed);
  float v;
  std::memcpy(&v, &bits, sizeof v);
  return v;
}
// Whether change number a of a parameter came after number b (numbers wrap).
bool Later(uint32_t a, uint32_t b) { return int32_t(a - b) > 0; }

}  // namespace

// ---------------------------------------------------------------- delay line

void NChanDelayLine::Process(double** inputs, double** outputs, int32_t frames) {
  // Channels beyond the smaller of the two counts are left untouched, here and in the copy below.
  int32_t n = std::min(mStoredChannels, mOutChannels);
  if (!inputs || !outputs || frames <= 0) return;
  uint64_t d = mDelay;
  // With no delay, or a buffer too small for it, the signal is passed on undelayed; this also
  // keeps the modulo below from dividing by zero.
  if (d == 0 || mBuffer.Count() < int64_t(d) * mStoredChannels) {
    for (int32_t j = 0; j < n; ++j)
      if (inputs[j] != outputs[j]) std::memmove(outputs[j], inputs[j], size_t(frames) * sizeof(double));
    return;
  }
  double* buf = mBuffer.Get();
  // All channels share one write position, kept in a local and stored back after the block.
  uint64_t w = mWritePos;
  for (int32_t s = 0; s < frames; ++s) {
    for (int32_t j = 0; j < n; ++j) {
      // Channel j owns the d cells from j * d on. With d = 480, channel 1 at position 5 uses cell
      // 485. The cell holds the sample written d steps ago, so it is read before it is
      // overwritten. The input is fetched first, so a channel may be processed in place.
      double* cell = buf + uint64_t(j) * d + w;
      double in = inputs[j][s];
      outputs[j][s] = *cell;
      *cell = in;
    }
    w = (w + 1) % d;
  }
  mWritePos = w;
}

// Sets the delay in samples, negative counting as 0, and drops the stored signal. A delay of 480
// on 2 stored channels needs 960 cells. If the buffer doesn't reach that count the delay becomes
// 0, so Process copies straight through, and the result is false.
bool NChanDelayLine::SetDelay(int64_t delay) {
  if (delay < 0) delay = 0;
  int64_t want = delay * int64_t(mStoredChannels);
  mBuffer.Resize(want, true);
  mWritePos = 0;
  if (mBuffer.Count() != want) {
    mDelay = 0;
    ClearBuffer();
    return false;
  }
  mDelay = uint64_t(delay);
  ClearBuffer();
  return true;
}

void NChanDelayLine::ClearBuffer() {
  mBuffer.Clear();
  mWritePos = 0;
}

// ---------------------------------------------------------------- base

IEffectBase::IEffectBase(int32_t nParams, int32_t nPresets, const char* channelIOStr, const char* effectName,
                         const char* productName, const char* makerName, int32_t uniqueId, int32_t makerId,
                         int32_t version, int32_t latency)
    : mUniqueID(uniqueId),
      mMfrID(makerId),
      mVersion(version),
      mLatency(latency > 0 ? latency : 0),
      mSentValues(new SentValue[size_t(std::max(nParams, 1))]),
      mParamFifo(std::max<int64_t>(4 * int64_t(nParams), 64)),
      mDeferredList(new int32_t[size_t(std::max(nParams, 16))]),
      mDeferredCapacity(std::max(nParams, 16)),
      mQueuedEditorUpdates(nParams) {
  // First, before anything the members do not free themselves is made: may
  // throw when the worker thread cannot be started.
  PluginWorker::Join(this);
  // The lists own what they accept; an object that Add refuses is deleted at once, as in the loops
  // below.
  for (int32_t i = 0; i < nParams; ++i) {
    auto* p = new IParam;
    if (!mParams.Add(p)) delete p;
  }
  for (int32_t i = 0; i < nPresets; ++i) {
    auto* p = new IPreset;
    p->mName.Set("empty");
    if (!mPresets.Add(p)) delete p;
  }
  CopyField(mEffectName, sizeof mEffectName, effectName);
  CopyField(mProductName, sizeof mProductName, productName);
  CopyField(mMfrName, sizeof mMfrName, makerName);

  // Reads space-separated "in-out" pairs and stops at the first that doesn't parse. "1-2 2-2"
  // gives two configurations and maxima of 2 inputs and 2 outputs, which size the channel arrays
  // below.
  const char* s = channelIOStr;
  while (s && *s) {
    int in = 0, out = 0;
    if (std::sscanf(s, "%d-%d", &in, &out) != 2) break;
    auto* io = new ChannelIO{in, out};
    if (!mChannelIO.Add(io)) delete io;
    mMaxIn = std::max(mMaxIn, int32_t(in));
    mMaxOut = std::max(mMaxOut, int32_t(out));
    s = std::strchr(s, ' ');
    if (!s) break;
    ++s;
  }

  // Both arrays get their final size before the loops take addresses into them: each channel keeps
  // a pointer to its own slot, which a later resize could leave dangling.
  mInData.Resize(mMaxIn);
  mOutData.Resize(mMaxOut);
  for (int32_t i = 0; i < mInData.Count(); ++i) {
    auto* c = new InChannel;
    c->mSrc = &mInData[i];
    *c->mSrc = nullptr;
    if (!mInChannels.Add(c)) delete c;
  }
  for (int32_t i = 0; i < mOutData.Count(); ++i) {
    auto* c = new OutChannel;
    c->mDest = &mOutData[i];
    *c->mDest = nullptr;
    if (!mOutChannels.Add(c)) delete c;
  }
}

IEffectBase::~IEffectBase() {
  // Leaves the worker before anything is freed, since its pass uses the parameters, the lists and
  // the mutex of this object.
  LeaveWorker();
  delete mGraphics;
  mGraphics = nullptr;
  mParams.RemoveAllItems(true);
  mPresets.RemoveAllItems(true);
  mInChannels.RemoveAllItems(true);
  mOutChannels.RemoveAllItems(true);
  mChannelIO.RemoveAllItems(true);
  EmptyStringList(&mInputBusLabels);
  EmptyStringList(&mOutputBusLabels);
  delete mLatencyDelay;
  mLatencyDelay = nullptr;
  mClumpNames.RemoveAllItems(false);
}

void IEffectBase::ProcessBlock(double** inputs, double** outputs, int32_t frames) {
  passThrough(inputs, outputs, NInChannels(), NOutChannels(), frames);
}

void IEffectBase::ProcessBlockFloat(float** inputs, float** outputs, int32_t frames) {
  passThrough(inputs, outputs, NInChannels(), NOutChannels(), frames);
}

// Gives every channel a scratch buffer of the new block size, or falls back to the old size. A
// failed step from 512 to 4096 returns false with 512 still in force, or with 0 if even that can't
// be had again. An unchanged size returns early and leaves the connections and scratch contents
// alone.
bool IEffectBase::ApplyMaxBlockSize(int32_t frames) {
  if (frames < 0) return false;
  int32_t old = GetBlockSize();
  if (frames == old) return true;
  // Goes through all channels even after one has failed, so the fallback call finds each of them
  // in a state it can bring back to the old size.
  auto resizeAll = [this](int32_t n, bool shrink) {
    bool ok = true;
    for (int32_t i = 0; i < NInChannels(); ++i) {
      InChannel* c = mInChannels.Get(i);
      c->mScratch.Resize(n, shrink);
      ok = ok && c->mScratch.Count() == n;
    }
    for (int32_t i = 0; i < NOutChannels(); ++i) {
      OutChannel* c = mOutChannels.Get(i);
      c->mScratch.Resize(n, shrink);
      ok = ok && c->mScratch.Count() == n;
    }
    return ok;
  };
  bool ok = resizeAll(frames, true);
  int32_t stored = frames;
  if (!ok) stored = resizeAll(old, false) ? old : 0;
  // Scratch blocks may have moved: every channel reads or writes its own
  // scratch until the render path connects it again.
  for (int32_t i = 0; i < NInChannels(); ++i) {
    InChannel* c = mInChannels.Get(i);
    c->mScratch.Clear();
    *c->mSrc = c->mScratch.Get();
  }
  for (int32_t i = 0; i < NOutChannels(); ++i) {
    OutChannel* c = mOutChannels.Get(i);
    c->mScratch.Clear();
    *c->mDest = c->mScratch.Get();
  }
  mBlockSize.store(stored, std::memory_order_relaxed);
  return ok;
}

void IEffectBase::ApplyLatency(int32_t samples) {
  if (samples < 0) samples = 0;
  mLatency.store(samples, std::memory_order_relaxed);
  // Changing the delay also clears the line, so the signal held in it is lost.
  if (mLatencyDelay) mLatencyDelay->SetDelay(samples);
}

bool IEffectBase::WriteState(StateChunk* chunk) {
  // Applies pending host changes first, so the chunk holds the values the host has already sent.
  // After that the lock keeps a queue pass from changing parameters halfway through the write.
  RunParamQueue();
  KIT_Lock lock(mMutex);
  for (int32_t i = 0; i < NParams(); ++i) {
    double v = GetParam(i)->Value();
    if (!chunk->Put(v)) return false;
  }
  return true;
}

double IEffectBase::ClampForStore(int32_t paramIdx, double value) {
  IParam* p = GetParam(paramIdx);
  return p ? p->Clamped(value) : value;
}

// Loads parameters from startPos and returns the position after the last one read. A chunk too
// short for all of them gives -1 with nothing changed, unless partial is set: then the leading
// ones that fit are loaded and the rest keep their values. A negative startPos loads nothing but
// still runs the handlers.
int32_t IEffectBase::ReadParamValues(const StateChunk* chunk, int32_t startPos, bool partial) {
  KIT_Lock lock(mMutex);
  int32_t pos = startPos;
  if (pos >= 0) {
    const int64_t size = chunk ? chunk->Size() : 0;
    // Only whole doubles count: 20 bytes left give room for 2 values.
    const int64_t room = std::max<int64_t>(size - pos, 0) / int64_t(sizeof(double));
    if (room < NParams() && !partial) return -1;
    const int32_t count = int32_t(std::min<int64_t>(room, NParams()));
    for (int32_t i = 0; i < count; ++i) {
      double v = 0.0;
      pos = chunk->Get(&v, pos);
      GetParam(i)->SetValue(ClampForStore(i, v));
    }
  }
  // The handlers run after all values are stored, so a handler that looks at several parameters
  // sees the complete new set.
  for (int32_t i = 0; i < NParams(); ++i) HandleParameterChange(i);
  return pos;
}

// Compares as floats with an absolute tolerance, so 0.5 matches 0.500001 but not 0.5001. From 128
// up, neighbouring floats lie further apart than the tolerance and must be equal. The caller
// provides firstIdx + NParams() values.
bool IEffectBase::MatchesState(const double* storedValues, int32_t firstIdx) {
  if (!storedValues) return false;
  for (int32_t i = 0; i < NParams(); ++i) {
    float a = float(GetParam(i)->Value());
    float b = float(storedValues[int64_t(firstIdx) + i]);
    // Written as a negated "less than" so that a NaN on either side counts as a difference.
    if (!(std::fabs(a - b) < 1e-5f)) return false;
  }
  return true;
}

// ---------------------------------------------------------------- parameter changes


uint32_t IEffectBase::PublishSentValue(int32_t paramIdx, float value) {
  // The loop takes the number after the one it replaces and retries when another thread got in
  // between. Two threads sending the same parameter thus get different numbers, and the word ends
  // up with the later one.
  std::atomic<uint64_t>& newest = mSentValues[size_t(paramIdx)].newest;
  uint64_t old = newest.load(std::memory_order_relaxed);
  uint32_t number;
  do {
    number = SentNumber(old) + 1;
  } while (!newest.compare_exchange_weak(old, PackSent(number, value), std::memory_order_acq_rel,
                                         std::memory_order_relaxed));
  return number;
}

void IEffectBase::SetParamFromHost(int32_t paramIdx, float value) {
  if (paramIdx < 0 || paramIdx >= NParams()) return;
  // Published before it is queued: if the queue is full, the pass still finds the value in the
  // newest word, and HostParamValue can report it right away.
  const uint32_t number = PublishSentValue(paramIdx, value);
  const bool queued = mParamFifo.Push({paramIdx, number, double(value)});
  if (!queued) QueueOverflowed();
  if (MayWaitForInstance()) {
    RunParamQueue();
    return;
  }
  // Render mode: as the render path would at the start of its next call.
  if (queued) HandleQueuedParamChangesInRenderMode();
}

void IEffectBase::QueueOverflowed() {
  // Counts every overflow, but wakes the worker only when the flag goes up; further ones before
  // the pass are covered by the same recovery.
  mQueueOverflows.fetch_add(1, std::memory_order_relaxed);
  if (!mQueueOverflowed.exchange(true, std::memory_order_acq_rel)) PluginWorker::Wake();
}

void IEffectBase::HandleQueuedParamChangesInRenderMode() {
  // A deferred change has posted the worker already: nothing per call.
  if (HasDeferredParamWork() || mParamFifo.Empty() || !mMutex.TryLock()) return;
  // Tested again under the mutex. Both mInPass and mRenderMode are set and cleared by its holder,
  // so finding one up means this thread is already inside a pass or a take and must not start a
  // second one within it.
  if (!mInPass && !mRenderMode.load(std::memory_order_relaxed) && !HasDeferredParamWork()) TakeQueueInRenderMode();
  mMutex.Unlock();
}

// The caller holds mMutex. Taking stops as soon as a handler defers, which keeps the order: with
// A, B and C queued and B deferring, A and B are stored and C stays queued until the pass has run
// B's handler again.
void IEffectBase::TakeQueueInRenderMode() {
  mRenderMode.store(true, std::memory_order_relaxed);
  ParamChangeFifo::Entry e;
  while (mDeferredCount == 0 && !mQueueOverflowed.load(std::memory_order_acquire) && mParamFifo.Pop(e))
    ApplyQueuedChange(e);
  mRenderMode.store(false, std::memory_order_relaxed);
  // The one post of this deferral: the flag was down when the take began.
  if (mDeferredCount > 0 && !mDeferred.exchange(true, std::memory_order_acq_rel)) PluginWorker::Wake();
}

void IEffectBase::ApplyQueuedChange(const ParamChangeFifo::Entry& e) {
  IParam* p = GetParam(e.index);
  if (!p) return;
  std::atomic<uint32_t>& applied = mSentValues[size_t(e.index)].applied;
  // A newer change of this parameter was appended before this one and has
  // been stored: this one came first, and its value is overwritten already.
  if (!Later(e.serial, applied.load(std::memory_order_relaxed))) return;
  p->SetValue(ClampForStore(e.index, e.value));
  // Stored after the value and with release order, so that a thread which sees this number as
  // applied in HostParamValue also sees the value belonging to it.
  applied.store(e.serial, std::memory_order_release);
  ShowQueuedChangeOnEditor(e.index, e.value);
  HandleParameterChange(e.index);
}

// When the editor can't be updated from any thread, only the index is kept. RunParamQueue later
// shows the value the parameter has by then, on a thread other than the worker.
void IEffectBase::ShowQueuedChangeOnEditor(int32_t paramIdx, double value) {
  if (ShowsParamsOnAnyThread())
    ShowParamOnEditor(paramIdx, value);
  else
    mQueuedEditorUpdates.Add(paramIdx);
}

void IEffectBase::NoteRenderingThread() {
  if (OnRenderingThread()) return;
  // The slots are reused in turn, so once they are full a new rendering thread displaces an
  // earlier one, which is noted again at its next call.
  const uint32_t slot = mNextRenderingThread.fetch_add(1, std::memory_order_relaxed) % kRenderingThreads;
  mRenderingThreads[slot].store(std::this_thread::get_id(), std::memory_order_relaxed);
}

bool IEffectBase::OnRenderingThread() const {
  const std::thread::id me = std::this_thread::get_id();
  for (const auto& t : mRenderingThreads)
    if (t.load(std::memory_order_relaxed) == me) return true;
  return false;
}

namespace {

// A thread of a real-time policy is a host's audio thread, whatever it has
// rendered so far.
bool RealTimeThread() {
  // Zero asks about the calling thread. A failed query returns -1 and counts as not real-time.
  const int policy = sched_getscheduler(0);
  return policy == SCHED_FIFO || policy == SCHED_RR || policy == SCHED_DEADLINE;
}

}  // namespace

bool IEffectBase::MayWaitForInstance() {
  // Offline there is no deadline to miss, so even the rendering thread may wait.
  if (RendersOffline()) return true;
  return !OnRenderingThread() && !RealTimeThread();
}

// The flag is up only while the mutex holder takes the queue in render mode:
// whichever thread that is (a pool thread that has not rendered lately).
bool IEffectBase::InRenderMode() const {
  // The flag alone could belong to another thread's take, so holding the mutex is part of the
  // test.
  return mRenderMode.load(std::memory_order_relaxed) && mMutex.HeldByThisThread();
}

void IEffectBase::DeferParamChange(int32_t paramIdx) {
  // Outside render mode nothing is recorded, so a handler run again by the full pass doesn't defer
  // itself a second time.
  if (!InRenderMode()) return;
  if (mDeferredCount < mDeferredCapacity) {
    mDeferredList[size_t(mDeferredCount++)] = paramIdx;
  } else {
    // More than the list holds: every parameter is handled again instead.
    QueueOverflowed();
  }
}

// Finishes all outstanding parameter work; the caller holds mMutex and may wait. mInPass turns a
// nested call from a handler into a no-op, so that it can't apply later changes in the middle of
// an earlier one.
void IEffectBase::RunParamPassLocked() {
  if (mInPass) return;
  mInPass = true;
  // The deferred handler calls, in the order render mode made them; then
  // every change queued behind them, each in its turn.
  for (int32_t k = 0; k < mDeferredCount; ++k) HandleParameterChange(mDeferredList[size_t(k)]);
  mDeferredCount = 0;
  ParamChangeFifo::Entry e;
  for (;;) {
    if (mParamFifo.Pop(e)) {
      ApplyQueuedChange(e);
      continue;
    }
    if (!mParamFifo.Empty()) {
      // Another thread is appending a change that came before this point:
      // it is this pass's (a waiting thread's own change may be behind it).
      std::this_thread::yield();
      continue;
    }
    // The flag is lowered before the newest values are read: an overflow that happens during the
    // recovery raises it again and causes another round.
    if (!mQueueOverflowed.exchange(false, std::memory_order_acq_rel)) break;
    // Changes were lost: every parameter takes the newest value the host
    // sent and is handled again, in index order. Then the queue again.
    for (int32_t i = 0; i < NParams(); ++i) {
      SentValue& sent = mSentValues[size_t(i)];
      const uint64_t newest = sent.newest.load(std::memory_order_acquire);
      // Skips parameters already at their newest number. Older entries still in the queue do no
      // harm afterwards, since ApplyQueuedChange drops them by their number.
      if (!Later(SentNumber(newest), sent.applied.load(std::memory_order_relaxed))) continue;
      GetParam(i)->SetValue(ClampForStore(i, SentFloat(newest)));
      sent.applied.store(SentNumber(newest), std::memory_order_release);
      ShowQueuedChangeOnEditor(i, SentFloat(newest));
    }
    // Handles every parameter, not just those changed above: the deferred list may have overflowed
    // too, and it isn't known whose handler was left out.
    for (int32_t i = 0; i < NParams(); ++i) HandleParameterChange(i);
  }
  // Still under the mutex: a change appended from here on is not behind a
  // deferred one; the render path takes it, or the next thread that waits.
  mDeferred.store(false, std::memory_order_release);
  mInPass = false;
}

// Runs the queue to its end, waiting for the mutex if necessary. The first test avoids the lock
// when nothing is pending.
void IEffectBase::RunParamQueue() {
  if (mParamFifo.Empty() && !HasDeferredParamWork() && !mQueuedEditorUpdates.MaybeAny() &&
      !mLatencyPosted.load(std::memory_order_acquire))
    return;
  // The editor and in-process callers come here outside any host call: the
  // notifications the pass makes go once the mutex is released (inside a
  // host call, at the call's end).
  HostCallScope host(nullptr, HostCallScope::kWithinCall);
  {
    KIT_Lock lock(mMutex);
    // A latency change posted earlier goes out before the parameter handlers run.
    SendPostedLocked();
    RunParamPassLocked();
    if (!PluginWorker::OnWorkerThread())
      mQueuedEditorUpdates.TakeEach([this](int32_t i) { ShowParamOnEditor(i, GetParam(i)->Value()); });
  }
  // Comes after the inner block has released the mutex, so a host that calls back from a
  // notification doesn't do so while this call holds it.
  host.SendHeld();
}

// Returns true when the worker is finished with this instance for now, false when it should try
// again. A busy mutex gives false instead of a wait.
bool IEffectBase::RunWorkerPass() {
  if (!HasWorkerWork()) return true;
  if (!mMutex.TryLock()) return false;
  SendPostedLocked();
  // Changes that are merely queued are left to the render path or the next waiting thread; only
  // deferred or lost ones need the worker.
  if (HasDeferredParamWork()) RunParamPassLocked();
  bool again = false;
  // Cleared before the tasks run, so that a request made during them is still standing when the
  // flag is read afterwards.
  if (mWorkerTasksRequested.exchange(false, std::memory_order_acq_rel)) {
    RunWorkerTasks();
    // Tasks that asked to run again (one that failed for now) are tried
    // again after the short pause a busy mutex gets, not in a tight loop.
    again = mWorkerTasksRequested.load(std::memory_order_acquire);
  }
  mMutex.Unlock();
  return !again;
}

void IEffectBase::RequestWorkerTasks() {
  if (!mWorkerTasksRequested.exchange(true, std::memory_order_acq_rel)) PluginWorker::Wake();
}

void IEffectBase::PostLatencyChanged() {
  // Posts made before the notification is sent merge into one, with a single wake-up.
  if (!mLatencyPosted.exchange(true, std::memory_order_acq_rel)) PluginWorker::Wake();
}

void IEffectBase::SendPostedNotifications() {
  // The unlocked test spares the mutex in the usual case; the exchange in SendPostedLocked settles
  // which thread sends when several get here.
  if (!mLatencyPosted.load(std::memory_order_acquire)) return;
  KIT_Lock lock(mMutex);
  SendPostedLocked();
}

void IEffectBase::SendPostedLocked() {
  if (mLatencyPosted.exchange(false, std::memory_order_acq_rel)) SendLatencyChanged();
}

// Polls once a millisecond. A queue that is already settled gives true even for a time of zero.
bool IEffectBase::WaitForParamQueueSettled(double seconds) const {
  const auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  while (!ParamQueueSettled()) {
    if (std::chrono::steady_clock::now() > until) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

double IEffectBase::HostParamValue(int32_t paramIdx) const {
  const IParam* p = GetParam(paramIdx);
  if (!p) return 0.0;
  const SentValue& sent = mSentValues[size_t(paramIdx)];
  const uint64_t newest = sent.newest.load(std::memory_order_acquire);
  // While the newest change is still waiting, the host reads back what it sent: with change 5 sent
  // and 4 applied, the value of 5 is returned instead of the parameter's current one.
  if (Later(SentNumber(newest), sent.applied.load(std::memory_order_acquire))) return SentFloat(newest);
  return p->Value();
}

void IEffectBase::LeaveWorker() { PluginWorker::Leave(this); }

void IEffectBase::ShowParamOnEditor(int32_t paramIdx, double value) {
  if (mGraphics) mGraphics->UpdateControlsForParam(paramIdx, false, value);
}

void IEffectBase::ChangeParamFromEditor(int32_t paramIdx, double normalised) {
  // Host changes sent before this edit are applied first; left in the queue, they would overwrite
  // it later.
  RunParamQueue();
  IParam* p = GetParam(paramIdx);
  if (!p) return;
  double value = p->FromNormalizedRaw(normalised);
  // Rounds to the nearest multiple of the step, counted from zero: with step 1, 2.6 becomes 3.
  if (p->mType != IParam::kTypeDouble) value = std::floor(value / p->mStep + 0.5) * p->mStep;
  // Rounding can overshoot the top: with step 2 and maximum 5, the value 5 rounds to 6 and is
  // brought back to 5. A NaN passes through std::min in this argument order and is caught by the
  // next line.
  value = std::min(value, p->mMax);
  if (std::isnan(value)) value = p->mMin;
  p->SetValue(value);
  NotifyHostParamValue(paramIdx, normalised);
  HandleParameterChange(paramIdx);
}

// Takes ownership of the editor and deletes the one it replaces. The controls get the current
// values before the bitmaps are made and before mGraphics lets other methods reach the new editor.
void IEffectBase::AttachEditor(IGraphics* editor) {
  if (!editor) return;
  for (int32_t i = 0; i < NParams(); ++i) editor->UpdateControlsForParam(i, false, GetParam(i)->Value());
  editor->CreateDrawBitmaps();
  if (mGraphics != editor) delete mGraphics;
  mGraphics = editor;
}

void IEffectBase::RefreshParamControls() {
  if (!mGraphics) return;
  for (int32_t i = 0; i < NParams(); ++i) mGraphics->UpdateControlsForParam(i, false, GetParam(i)->Value());
}

// Fills an unused preset slot with the current state and makes it the current preset; a slot
// already in use is refused.
bool IEffectBase::StoreStateAsPreset(int32_t index) {
  IPreset* preset = mPresets.Get(index);
  if (!preset || preset->mInitialized) return false;
  preset->mInitialized = true;
  // The new name is numbered from the names that already contain the text: with two of them, this
  // becomes "user preset 3".
  int32_t count = 0;
  for (int32_t i = 0; i < mPresets.Count(); ++i)
    if (std::strstr(mPresets.Get(i)->mName.Get(), "user preset")) ++count;
  char name[64];
  std::snprintf(name, sizeof name, "%s %d", "user preset", count + 1);
  preset->mName.Set(name);
  preset->mChunk.Clear();
  if (!WriteState(&preset->mChunk)) return false;
  mCurrentPresetIdx = index;
  HandlePresetListUpdate();
  RefreshParamControls();
  return true;
}

// Looks for known fragments anywhere in the lower-cased name. The first table entry that matches
// wins, so a name containing both "live" and "logic" gives kHostLive, and the order of the entries
// matters.
void IEffectBase::RecognizeHost(const char* name, int32_t version) {
  static const struct {
    const char* text;
    int32_t id;
  } kHosts[] = {
      {"cubase", kHostCubase},       {"reaper", kHostReaper},
      {"nuendo", kHostNuendo},       {"cakewalk", kHostSonar},
      {"samplitude", kHostSamplitude}, {"fruity", kHostFL},
      {"live", kHostLive},           {"melodyne", kHostMelodyne},
      {"vstmanlib", kHostVSTScanner}, {"aulab", kHostAULab},
      {"garageband", kHostGarageBand}, {"forte", kHostForte},
      {"chainer", kHostChainer},     {"audition", kHostAudition},
      {"orion", kHostOrion},         {"sawstudio", kHostSAWStudio},
      {"logic", kHostLogic},         {"digital", kHostDigitalPerformer},
      {"audiomulch", kHostAudioMulch}, {"presonus", kHostStudioOne},
      {"vst3plugintesthost", kHostVST3TestHost}, {"protools", kHostProTools},
      {"ardour", kHostArdour},       {"standalone", kHostStandalone},
      {"numerology", kHostNumerology},
  };
  char lower[256];
  // A null name is treated as empty and ends as kHostUnknown; a long one is cut to 255 characters
  // to leave room for the terminator.
  size_t n = name ? strnlen(name, sizeof lower - 1) : 0;
  for (size_t i = 0; i < n; ++i) lower[i] = char(std::tolower(static_cast<unsigned char>(name[i])));
  lower[n] = 0;
  int32_t id = kHostUnknown;
  for (const auto& h : kHosts) {
    if (std::strstr(lower, h.text)) {
      id = h.id;
      break;
    }
  }
  mHost = id;
  mHostVersion = version;
}

void IEffectBase::SetInputBusLabel(int32_t index, const char* text) {
  if (index != 0 && index != 1) return;
  if (KIT_String* old = mInputBusLabels.Get(index)) {
    delete old;
    // The old entry is removed, not just freed, so that the Insert below replaces the label
    // instead of pushing a dangling one along.
    mInputBusLabels.Delete(index);
  }
  auto* label = new KIT_String(text);
  if (!mInputBusLabels.Insert(index, label)) delete label;
}

void IEffectBase::EmptyStringList(KIT_PtrList<KIT_String>* list) {
  list->RemoveAllItems(true);
}

void IEffectBase::DefineEnum(int32_t paramIdx, const char* name, std::initializer_list<const char*> texts,
                             double defaultValue, bool keepValue, const char* group) {
  DefineEnum(paramIdx, name, texts.begin(), int32_t(texts.size()), defaultValue, keepValue, group);
}

void IEffectBase::DefineEnum(int32_t paramIdx, const char* name, const char* const* texts, int32_t count,
                             double defaultValue, bool keepValue, const char* group) {
  IParam* p = GetParam(paramIdx);
  if (!p) return;
  // A type chosen beforehand is kept; only an undefined parameter becomes an enum.
  if (p->mType == IParam::kTypeNone) p->mType = IParam::kTypeEnum;
  if (count < 0) count = 0;
  // Four texts give the range 0 to 3 in steps of 1, with text i standing for the value i.
  p->DefineDouble(name, "", group ? group : "", keepValue, defaultValue, 0.0, double(count - 1), 1.0, 1.0);
  for (int32_t i = 0; i < count; ++i) p->AddDisplayText(i, texts[i]);
}
