/*
 * Sets up the effect's buses and channel buffers, and carries calls between the plug-in and its
 * host. Gestures, parameter changes and property changes become notifications that wait in the
 * thread's collecting HostCallScope, or go out at once when none is open. Transport, tempo and
 * meter queries run the host's procedures under a HostCodeInCall and fall back to earlier or
 * default values when it refuses. ApplyMaxBlockSize sizes the scratch that the render path indexes
 * by channel and frame count, then makes the next render pull its inputs afresh.
 */
#include "framework/ieffect_au.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace {

// The host's time-signature numerator as a whole number; 0 when not finite.
int32_t wholeNumerator(Float32 num) {
  // The upper bound is the largest float below 2^31; the next float up is 2^31 itself, which
  // int32_t cannot hold, so converting it would be undefined. The fraction is dropped: 3.7 gives
  // 3.
  return std::isfinite(num) ? int32_t(std::clamp(num, -2147483648.0f, 2147483520.0f)) : 0;
}

}  // namespace

IEffectAU::IEffectAU(const IPlugInstanceInfo& info, int32_t nParams, int32_t nPresets, const char* channelIOStr,
                     const char* effectName, const char* productName, const char* makerName, int32_t uniqueId,
                     int32_t makerId, int32_t version, int32_t latency)
    : IEffectBase(nParams, nPresets, channelIOStr, effectName, productName, makerName, uniqueId, makerId, version,
                  latency),
      mBundleID(info.mBundleID),
      mCocoaViewFactoryClassName(info.mCocoaViewFactoryClassName),
      mInScratchBuf(4096),
      mOutScratchBuf(4096) {
  int32_t nIn = NInChannels();
  if (nIn > 0) {
    // The last two inputs form the aux bus: with four inputs, main takes channels 0 and 1, and aux
    // takes 2 and 3.
    int32_t mainChannels = std::max(nIn - 2, 0);
    int32_t auxChannels = nIn - mainChannels;
    for (int32_t i = 0; i < 2; ++i) {
      // Connections and buses are paired by index wherever they are read, so each pass adds one of
      // both. An item the list did not take is deleted here.
      auto* c = new InputConnection;
      if (!mInBusConnections.Add(c)) delete c;
      auto* b = new BusChannels;
      b->mNPlugChannels = i == 0 ? mainChannels : auxChannels;
      b->mPlugChannelStartIdx = i == 0 ? 0 : mainChannels;
      if (!mInBuses.Add(b)) delete b;
    }
    SetInputBusLabel(0, "main input");
    SetInputBusLabel(1, "aux input");
  }
  auto* out = new BusChannels;
  out->mNPlugChannels = NOutChannels();
  if (!mOutBuses.Add(out)) delete out;
  if (KIT_String* old = mOutputBusLabels.Get(0)) {
    delete old;
    mOutputBusLabels.Delete(0);
  }
  auto* label = new KIT_String("output");
  if (!mOutputBusLabels.Insert(0, label)) delete label;

  // Bypass passes the main input through a delay of the reported latency,
  // so the host's latency compensation stays right while bypassed.
  mLatencyDelay = new NChanDelayLine;
  // No more channels are stored than the main bus brings or the outputs can play: with four inputs
  // and two outputs, two.
  mLatencyDelay->mStoredChannels = std::min(nIn > 0 ? mInBuses.Get(0)->mNPlugChannels : 0, NOutChannels());
  mLatencyDelay->mOutChannels = NOutChannels();
  mLatencyDelay->SetDelay(GetLatency());

  MarkConnectedInputs();
  // Inside a constructor this runs IEffectAU's own version, even if a derived class overrides it.
  // It replaces the initial 4096 sizes of the scratch buffers.
  ApplyMaxBlockSize(1024);
}

IEffectAU::~IEffectAU() {
  // Held callbacks of this instance not yet made (a callback may be closing
  // it) are dropped from here on.
  mNotifier->Close();
  mInBuses.RemoveAllItems(true);
  mOutBuses.RemoveAllItems(true);
  mInBusConnections.RemoveAllItems(true);
}

// Works in two passes: each input is first marked unconnected and pointed at its own scratch, then
// the buses with a source mark their channels connected. PullInputs relies on the result: it skips
// unconnected buses and channels, and picks its call by mKind.
void IEffectAU::MarkConnectedInputs() {
  int32_t nIn = NInChannels();
  for (int32_t i = 0; i < nIn; ++i) {
    InChannel* c = mInChannels.Get(i);
    c->mConnected = false;
    *c->mSrc = c->mScratch.Get();
  }
  for (int32_t i = 0; i < mInBuses.Count(); ++i) {
    BusChannels* bus = mInBuses.Get(i);
    InputConnection* conn = mInBusConnections.Get(i);
    int32_t kind = kNone;
    if (conn) {
      // The order sets the precedence when several sources are filled in: a direct render function
      // with its storage first, then an upstream unit, then the host's callback.
      if (conn->mUpstreamRender && conn->mUpstreamStorage)
        kind = kDirect;
      else if (conn->mUpstreamUnit)
        kind = kUnitRender;
      else if (conn->mCallbackProc)
        kind = kHostCallback;
      conn->mKind = kind;
    }
    if (kind == kNone) {
      bus->mConnected = false;
      continue;
    }
    bus->mConnected = true;
    // A negative count means no host channel count is set yet, so the bus takes the plug-in's own.
    if (bus->mNHostChannels < 0) bus->mNHostChannels = bus->mNPlugChannels;
    int64_t start = bus->mPlugChannelStartIdx;
    for (int64_t ch = start; ch < start + bus->mNHostChannels && ch < nIn; ++ch) mInChannels.Get(ch)->mConnected = true;
  }
}

OSStatus IEffectAU::SetParameter(UInt32 paramIdx, AudioUnitScope scope, Float32 value) {
  if (scope != kAUScopeGlobal) return kAUErrInvalidProperty;
  // The index comes from the host, so it is looked up before the narrowing to int32_t below.
  if (!GetParam(paramIdx)) return kAUErrInvalidElement;
  SetParamFromHost(int32_t(paramIdx), value);
  return noErr;
}

// Made inside a host call (or the worker's pass), a notification waits in
// the thread's scope, with its targets, until the call has released every
// lock of ours (see HostCallScope); made outside one, no lock of ours is
// held, and it goes at once.
void IEffectAU::SendParamEvent(UInt32 type, int32_t paramIdx) {
  HeldNotification n;
  n.event.mEventType = type;
  n.event.mParameter.mAudioUnit = mCI;
  n.event.mParameter.mParameterID = UInt32(paramIdx);
  n.event.mParameter.mScope = kAUScopeGlobal;
  n.event.mParameter.mElement = 0;
  if (HostCallScope* call = HostCallScope::Collecting()) {
    // The held copy shares ownership of the notifier, because SendHeld may run after the instance
    // has gone. Its kind stays at the default, kUnitEvent.
    n.notifier = mNotifier;
    call->Hold(std::move(n));
  } else {
    mNotifier->SendEvent(n.event);
  }
}

void IEffectAU::BeginParamGesture(int32_t paramIdx) { SendParamEvent(kAUEventBeginParameterChangeGesture, paramIdx); }

// The value is left out, since the event only names the parameter that changed.
void IEffectAU::NotifyHostParamValue(int32_t paramIdx, double) { SendParamEvent(kAUEventParameterValueChange, paramIdx); }

void IEffectAU::EndParamGesture(int32_t paramIdx) { SendParamEvent(kAUEventEndParameterChangeGesture, paramIdx); }

void IEffectAU::CallPropertyListeners(AudioUnitPropertyID id, AudioUnitScope scope, AudioUnitElement element) {
  HostCallScope* call = HostCallScope::Collecting();
  if (!call) {
    // Goes over a copy of the list: Deliver runs host code, which may add or remove listeners, so
    // the notifier's lock cannot be held around it.
    for (const HostNotifier::Listener& l : mNotifier->ListenersOf(id)) mNotifier->Deliver(l, mCI, id, scope, element);
    return;
  }
  // Only Hold runs under the notifier's lock here. A listener removed before the scope sends is
  // skipped by Deliver.
  mNotifier->ForEachListenerOf(id, [&](const HostNotifier::Listener& l) {
    HeldNotification n;
    n.kind = HeldNotification::kPropertyChange;
    n.notifier = mNotifier;
    n.listener = l;
    n.unit = mCI;
    n.id = id;
    n.scope = scope;
    n.element = element;
    call->Hold(std::move(n));
  });
}

void IEffectAU::NotifyHostPresetChanged() { CallPropertyListeners(kAUPropertyPresentPreset, kAUScopeGlobal, 0); }

int32_t IEffectAU::HostSamplePosition() {
  if (!mHostCallbacks.transportStateProc) return 0;
  Boolean playing = 0, changed = 0, cycling = 0;
  Float64 sample = 0.0, cycleStart = 0.0, cycleEnd = 0.0;
  const HostCodeInCall host(mCI);
  if (!host.MayRun()) return 0;
  mHostCallbacks.transportStateProc(mHostCallbacks.hostUserData, &playing, &changed, &sample, &cycling, &cycleStart,
                                    &cycleEnd);
  double r = std::trunc(sample + 0.5);
  // Positive positions round to the nearest sample: 10.4 gives 10 and 10.6 gives 11. NaN would
  // pass through the clamp and make the conversion undefined, while infinities are clamped to the
  // ends of the range.
  if (std::isnan(r)) return 0;
  return int32_t(std::clamp(r, -2147483648.0, 2147483647.0));
}

double IEffectAU::HostTempo() {
  if (mHostCallbacks.beatAndTempoProc) {
    Float64 beat = 0.0, tempo = 0.0;
    const HostCodeInCall host(mCI);
    if (host.MayRun()) mHostCallbacks.beatAndTempoProc(mHostCallbacks.hostUserData, &beat, &tempo);
    // Zero also stands for a call that was not allowed or a procedure that filled nothing in; the
    // last good tempo then stays.
    if (tempo > 0.0) mLastTempo = tempo;
  }
  return mLastTempo;
}

// Leaves both outputs untouched when there is no procedure or it may not run. Otherwise a
// procedure that fills nothing in yields 0 for both, so callers must cope with a zero denominator.
void IEffectAU::HostTimeSignature(int32_t* numerator, int32_t* denominator) {
  if (!mHostCallbacks.musicalTimeLocationProc) return;
  UInt32 toNextBeat = 0, denom = 0;
  Float32 num = 0.0f;
  Float64 barStart = 0.0;
  const HostCodeInCall host(mCI);
  if (!host.MayRun()) return;
  mHostCallbacks.musicalTimeLocationProc(mHostCallbacks.hostUserData, &toNextBeat, &num, &denom, &barStart);
  if (numerator) *numerator = wholeNumerator(num);
  if (denominator) *denominator = int32_t(denom);
}

// Tempo, positions and cycle bounds are stored only when above zero. The transport flags and the
// time signature are overwritten whenever their procedure is called.
void IEffectAU::ReadHostTransport(HostTimeInfo* info) {
  if (!info) return;
  // Once the instance is closing, the values stay as they were.
  const HostCodeInCall host(mCI);
  if (!host.MayRun()) return;
  if (mHostCallbacks.beatAndTempoProc) {
    Float64 beat = 0.0, tempo = 0.0;
    mHostCallbacks.beatAndTempoProc(mHostCallbacks.hostUserData, &beat, &tempo);
    if (tempo > 0.0) info->mTempo = tempo;
    if (beat > 0.0) info->mPPQPos = beat;
  }
  if (mHostCallbacks.transportStateProc) {
    Boolean playing = 0, changed = 0, cycling = 0;
    Float64 sample = 0.0, cycleStart = 0.0, cycleEnd = 0.0;
    mHostCallbacks.transportStateProc(mHostCallbacks.hostUserData, &playing, &changed, &sample, &cycling,
                                      &cycleStart, &cycleEnd);
    if (sample > 0.0) info->mSamplePos = sample;
    if (cycleStart > 0.0) info->mCycleStart = cycleStart;
    if (cycleEnd > 0.0) info->mCycleEnd = cycleEnd;
    info->mTransportIsRunning = playing != 0;
    info->mTransportLoopEnabled = cycling != 0;
  }
  if (mHostCallbacks.musicalTimeLocationProc) {
    UInt32 toNextBeat = 0, denom = 0;
    Float32 num = 0.0f;
    Float64 barStart = 0.0;
    mHostCallbacks.musicalTimeLocationProc(mHostCallbacks.hostUserData, &toNextBeat, &num, &denom, &barStart);
    info->mNumerator = wholeNumerator(num);
    info->mDenominator = int32_t(denom);
    if (barStart > 0.0) info->mLastBar = barStart;
  }
}

int32_t IEffectAU::IdentifyHost() {
  if (mHost == kHostUnidentified) {
    CFBundleRef main = CFBundleGetMainBundle();
    CFStringRef id = main ? CFBundleGetIdentifier(main) : nullptr;
    // CFStringGetCStringPtr may return null even for a valid string, when it has no direct pointer
    // in that encoding. Neither the bundle nor the identifier is owned here, so nothing is
    // released.
    const char* name = id ? CFStringGetCStringPtr(id, kCFStringEncodingUTF8) : nullptr;
    RecognizeHost(name ? name : "", 0);
  }
  return mHost;
}

void IEffectAU::HandleEditorResize() {
  if (mGraphics) HandleEditorResized();
}

// The host is identified first, so the handler can rely on mHost.
void IEffectAU::PrepareForHost() {
  IdentifyHost();
  HandleHostIdentified();
}

// Posting needs both tests: mInProcessBlock is also true while another thread calls in during a
// block, and that thread's change takes the ordinary path through SendLatencyChanged.
void IEffectAU::ApplyLatency(int32_t samples) {
  // Stored first, so a listener that reads the latency gets the new value.
  IEffectBase::ApplyLatency(samples);
  // Made by the render call (under the engine's structure lock, which a
  // listener may wait for): posted, heard off the rendering thread.
  if (OnRenderingThread() && mInProcessBlock) {
    PostLatencyChanged();
    return;
  }
  SendLatencyChanged();
}

void IEffectAU::SendLatencyChanged() { CallPropertyListeners(kAUPropertyLatency, kAUScopeGlobal, 0); }

bool IEffectAU::ApplyMaxBlockSize(int32_t frames) {
  if (frames < 0) return false;
  auto sizeFloat = [this](int32_t n) {
    // Widened before multiplying, so a large frame count times the channels cannot overflow 32
    // bits.
    int64_t in = int64_t(NInChannels()) * n, out = int64_t(NOutChannels()) * n;
    mInScratchBuf.Resize(in, true);
    mOutScratchBuf.Resize(out, true);
    mSpareInBuf.Resize(n, true);
    mSpareOutBuf.Resize(n, true);
    mInScratchBuf.Clear();
    mOutScratchBuf.Clear();
    mSpareInBuf.Clear();
    mSpareOutBuf.Clear();
    // A failed Resize shows only in the count, so each buffer is checked against the size asked
    // for.
    return mInScratchBuf.Count() == in && mOutScratchBuf.Count() == out && mSpareInBuf.Count() == n &&
           mSpareOutBuf.Count() == n;
  };
  bool ok = sizeFloat(frames) && IEffectBase::ApplyMaxBlockSize(frames);
  if (!ok) {
    // Keep every buffer at least as large as the maximum frames in force.
    if (!sizeFloat(GetBlockSize())) {
      // Last resort when even the earlier size cannot be had again: with a block size of 0, Render
      // turns away any call that asks for frames.
      IEffectBase::ApplyMaxBlockSize(0);
      sizeFloat(0);
    }
  }
  // The channel scratch was cleared: pull the inputs again on the next render.
  mLastRenderSampleTime = -1.0;
  // False even when the fallback succeeded, since the size asked for is not in force.
  return ok;
}
