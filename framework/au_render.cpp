#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <new>

#include "framework/ieffect_au.h"
#include "vector/signal/sequences.h"

namespace {

// Buffers of the local list an input bus is pulled into; a bus never has
// more channels than the widest channel configuration.
constexpr int kMaxPullBuffers = 16;

// A finite input near the largest float, times a gain above 1 (the output
// level, say), is still finite in double but would narrow to an infinity;
// the host gets the largest float of its sign instead. Samples in range
// keep their bits.
void KeepInFloatRange(double* x, UInt32 frames) {
  constexpr double kMax = std::numeric_limits<float>::max();
  for (UInt32 s = 0; s < frames; ++s) x[s] = std::clamp(x[s], -kMax, kMax);
}

}  // namespace

// One NaN or infinity from the host or an upstream unit would latch in every
// recursive state it reaches (delay memory, filters, smoothers, followers)
// and poison all later output; such a sample enters the processing as
// silence. Finite samples stay as they are, bit for bit. The buffers are
// the plug-in's own copies of the inputs; the pull that fills one notes
// whether it brought a NaN or an infinity (nearly every block is finite
// throughout), so only such a channel is gone over again here.
void IEffectAU::ZeroNonFiniteInputs(UInt32 frames) {
  for (int32_t ch = 0; ch < NInChannels(); ++ch) {
    InChannel* c = mInChannels.Get(ch);
    double* x = *c->mSrc;
    if (!x || c->mNonFiniteEnd == 0) continue;
    for (UInt32 s = 0; s < frames; ++s)
      if (!std::isfinite(x[s])) x[s] = 0.0;
    if (int64_t(frames) >= c->mNonFiniteEnd) c->mNonFiniteEnd = 0;
  }
}

OSStatus IEffectAU::PullInputs(const AudioTimeStamp* ts, UInt32 frames) {
  int32_t nIn = NInChannels();
  for (int32_t i = 0; i < mInBuses.Count(); ++i) {
    BusChannels* bus = mInBuses.Get(i);
    InputConnection* conn = mInBusConnections.Get(i);
    if (!bus->mConnected || !conn) continue;
    int32_t nch = std::max(bus->mNHostChannels, 0);
    if (nch > kMaxPullBuffers) return kAUErrInvalidPropertyValue;
    AudioBufferListN<kMaxPullBuffers> local;
    local.mNumberBuffers = UInt32(nch);
    int64_t start = bus->mPlugChannelStartIdx;
    for (int32_t j = 0; j < nch; ++j) {
      AudioBuffer& b = local.mBuffers[j];
      b.mNumberChannels = 1;
      b.mDataByteSize = frames * UInt32(sizeof(float));
      b.mData = nullptr;
      if (conn->mKind == kHostCallback) {
        int64_t k = start + j;
        // Channels beyond the plug-in's own land in a spare buffer, never past the scratch.
        b.mData = k < nIn ? mInScratchBuf.Get() + k * int64_t(frames) : mSpareInBuf.Get();
      }
    }
    AudioUnitRenderActionFlags flags = 0;
    OSStatus st = noErr;
    // A source left out (the instance is closing) reads as silence.
    const HostCodeInCall source(mCI);
    switch (source.MayRun() ? conn->mKind : kNone) {
      case kUnitRender:
        st = AudioUnitRender(conn->mUpstreamUnit, &flags, ts, conn->mUpstreamBus, frames, local.list());
        break;
      case kHostCallback:
        st = conn->mCallbackProc(conn->mCallbackUserData, &flags, ts, UInt32(i), frames, local.list());
        break;
      case kDirect:
        st = conn->mUpstreamRender(conn->mUpstreamStorage, &flags, ts, conn->mUpstreamBus, frames, local.list());
        break;
      default:
        break;
    }
    if (st != noErr) return st;
    UInt32 got = std::min<UInt32>(local.mNumberBuffers, UInt32(nch));
    for (UInt32 j = 0; j < got; ++j) {
      int64_t k = start + j;
      if (k >= nIn) break;
      InChannel* c = mInChannels.Get(k);
      if (!c->mConnected) continue;
      double* dst = c->mScratch.Get();
      const AudioBuffer& b = local.mBuffers[j];
      const float* src = static_cast<const float*>(b.mData);
      // A source that gave no data, or less than asked, reads as silence.
      UInt32 n = src ? std::min<UInt32>(frames, b.mDataByteSize / UInt32(sizeof(float))) : 0;
      int32_t nonFinite = 0;
      if (n > 0) vpWidenF32F64(src, dst, int32_t(n), &nonFinite);
      if (nonFinite) c->mNonFiniteEnd = std::max<int64_t>(c->mNonFiniteEnd, n);
      if (n < frames) std::memset(dst + n, 0, size_t(frames - n) * sizeof(double));
      *c->mSrc = dst;
    }
  }
  return noErr;
}

// Each procedure is host code the call runs in its middle, as an input
// source is: the call stays counted, so the list it holds and the host's
// arguments stay valid while the procedure runs, but a close on another
// thread does not wait for it (the unit goes once this call has returned,
// and a close made by a procedure likewise). Once the close has begun, no
// more procedures are called.
void IEffectAU::NotifyRender(const RenderNotifyList::Snapshot* procs, AudioUnitRenderActionFlags which,
                             const AudioTimeStamp* ts, UInt32 bus, UInt32 frames, AudioBufferList* buffers) {
  for (int32_t i = 0; procs && i < procs->mCount; ++i) {
    const HostCodeInCall host(mCI);
    if (!host.MayRun()) return;
    const RenderNotifyList::Entry& e = procs->mEntries[i];
    AudioUnitRenderActionFlags flags = which;
    e.mFunc(e.mUserData, &flags, ts, bus, frames, buffers);
  }
}

void IEffectAU::ConnectOutputBus(UInt32 b, UInt32 frames, AudioBufferList* list) {
  BusChannels* bus = mOutBuses.Get(b);
  int64_t n = list->mNumberBuffers;
  int64_t nOut = NOutChannels();
  int64_t start = bus->mPlugChannelStartIdx;
  if (!bus->mConnected || bus->mNHostChannels != n) {
    int64_t m = bus->mNHostChannels < 0 ? n : std::min<int64_t>(bus->mNHostChannels, n);
    for (int64_t ch = start; ch < start + m && ch < nOut; ++ch) mOutChannels.Get(ch)->mConnected = true;
    int64_t extra = std::max<int64_t>(bus->mNPlugChannels - m, 0);
    for (int64_t ch = start + m; ch < start + m + extra && ch < nOut; ++ch) {
      OutChannel* c = mOutChannels.Get(ch);
      c->mConnected = false;
      *c->mDest = c->mScratch.Get();
    }
    bus->mConnected = true;
  }
  bool spareCleared = false;
  for (int64_t k = 0; k < n; ++k) {
    AudioBuffer& buf = list->mBuffers[k];
    int64_t ch = start + k;
    if (!buf.mData) {
      if (ch < nOut) {
        buf.mData = mOutScratchBuf.Get() + ch * int64_t(frames);
      } else {
        // Buffers beyond the plug-in's outputs get silence of their own.
        if (!spareCleared) std::memset(mSpareOutBuf.Get(), 0, size_t(frames) * sizeof(float));
        spareCleared = true;
        buf.mData = mSpareOutBuf.Get();
      }
      buf.mDataByteSize = frames * UInt32(sizeof(float));
    }
    if (ch < nOut) {
      OutChannel* c = mOutChannels.Get(ch);
      if (c->mConnected) {
        *c->mDest = c->mScratch.Get();
        c->mFDest = static_cast<float*>(buf.mData);
      }
    }
  }
}

namespace {

// Counts one render call in and out of the render-notify list and holds the
// snapshot current at its start for the whole call, both notifications
// included: a procedure added or removed meanwhile (by a procedure, say)
// takes effect from the next call.
class RenderCall {
 public:
  explicit RenderCall(RenderNotifyList& list) : mList(list), mNotify(list.EnterRender()) {}
  ~RenderCall() { mList.ExitRender(); }
  RenderCall(const RenderCall&) = delete;
  RenderCall& operator=(const RenderCall&) = delete;
  const RenderNotifyList::Snapshot* Notify() const { return mNotify; }

 private:
  RenderNotifyList& mList;
  const RenderNotifyList::Snapshot* mNotify;
};

}  // namespace

OSStatus IEffectAU::Render(const AudioTimeStamp* ts, UInt32 outputBus, UInt32 frames, AudioBufferList* list) {
  NoteRenderingThread();
  // Read once: the host may change it on another thread meanwhile.
  const bool offline = RendersOffline();
  SetRenderCallMayWait(offline);
  RenderCall call(mRenderNotify);
  if (!ts || !(ts->mFlags & kAudioTimeStampSampleTimeValid)) return kAUErrInvalidPropertyValue;
  if (outputBus >= UInt32(mOutBuses.Count())) return kAUErrInvalidPropertyValue;
  if (int64_t(frames) > GetBlockSize()) return kAUErrInvalidPropertyValue;
  if (!list) return kAUErrInvalidPropertyValue;
  // Host buffers the plug-in writes must hold the frames.
  {
    int64_t start = mOutBuses.Get(outputBus)->mPlugChannelStartIdx;
    for (int64_t k = 0; k < list->mNumberBuffers && start + k < NOutChannels(); ++k) {
      const AudioBuffer& buf = list->mBuffers[k];
      if (buf.mData && buf.mDataByteSize < UInt64(frames) * sizeof(float)) return kAUErrInvalidPropertyValue;
    }
  }

  // Before the queue is taken: a change the host sends from its pre-render
  // notification takes effect in this block.
  NotifyRender(call.Notify(), kAURenderPreRender, ts, outputBus, frames, list);
  // Offline: every change sent so far, rebuilds included, takes effect
  // before this block, and the mutex is released again (with the
  // notifications of the pass held for the call's end) before the inputs
  // are pulled.
  if (offline)
    RunParamQueue();
  else
    HandleQueuedParamChangesInRenderMode();

  if (ts->mSampleTime != mLastRenderSampleTime) {
    OSStatus st = PullInputs(ts, frames);
    if (st != noErr) return st;
    mLastRenderSampleTime = ts->mSampleTime;
  }

  ConnectOutputBus(outputBus, frames, list);

  int32_t leading = 0;
  while (leading < mOutBuses.Count() && mOutBuses.Get(leading)->mConnected) ++leading;
  if (int32_t(outputBus) == leading - 1) {
    int64_t last = std::min<int64_t>(2 * int64_t(mOutBuses.Count()), NOutChannels());
    for (int64_t ch = 2 * (int64_t(outputBus) + 1); ch < last; ++ch) {
      OutChannel* c = mOutChannels.Get(ch);
      c->mConnected = false;
      *c->mDest = c->mScratch.Get();
    }
    double** in = mInData.Count() ? mInData.Get() : nullptr;
    double** out = mOutData.Count() ? mOutData.Get() : nullptr;
    if (IsBypassed()) {
      if (mLatencyDelay) {
        // A fresh bypass starts from silence, not from the input of an
        // earlier one. Cleared here, on the audio thread that owns the line.
        if (!mRenderedBypassed) mLatencyDelay->ClearBuffer();
        mLatencyDelay->Process(in, out, int32_t(frames));
      }
      mRenderedBypassed = true;
      HandleBypassedBlock(in, out, int32_t(frames));
    } else {
      mRenderedBypassed = false;
      ZeroNonFiniteInputs(frames);
      mInProcessBlock = true;
      ProcessBlock(in, out, int32_t(frames));
      mInProcessBlock = false;
      // Offline the render call may wait: the block's latency change is
      // heard at the end of this call, as its own.
      if (offline) SendPostedNotifications();
    }
    for (int32_t ch = 0; ch < NOutChannels(); ++ch) {
      OutChannel* c = mOutChannels.Get(ch);
      if (!c->mConnected || !c->mFDest) continue;
      // A bypass passes the host's own samples on as they came.
      if (!mRenderedBypassed) KeepInFloatRange(*c->mDest, frames);
      vpNarrowF64F32(*c->mDest, c->mFDest, int32_t(frames));
    }
  }

  NotifyRender(call.Notify(), kAURenderPostRender, ts, outputBus, frames, list);
  return noErr;
}
