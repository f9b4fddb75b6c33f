#include <cmath>
#include <exception>
#include <new>

#include "framework/ieffect_au.h"

namespace {

constexpr OSStatus kMemFullErr = -108;

template <class T>
T* ptrArg(const ComponentParameters* p, int i) {
  return reinterpret_cast<T*>(static_cast<uintptr_t>(p->params[i]));
}
template <class F>
F procArg(const ComponentParameters* p, int i) {
  return reinterpret_cast<F>(static_cast<uintptr_t>(p->params[i]));
}
UInt32 u32Arg(const ComponentParameters* p, int i) { return UInt32(p->params[i]); }

// Can-do tables: selectors 1..17.
bool canDo(SInt16 s) {
  switch (s) {
    case 1: case 2: case 3: case 4: case 5: case 6: case 7: case 9:
    case 10: case 11: case 14: case 15: case 16: case 17:
      return true;
    default:
      return false;
  }
}

}  // namespace

ComponentResult IEffectAU::CanDo(SInt16 selector) { return canDo(selector) ? 1 : 0; }

OSStatus IEffectAU::Initialize() {
  int32_t in = SetChannelTotal(mInBuses);
  int32_t out = SetChannelTotal(mOutBuses);
  if (!(in == 0 && out == 0) && !ChannelConfigMatches(in, out)) return badComponentSelector;
  mActive = true;
  {
    // A pass over every parameter: the changes sent before it take effect
    // first, on any thread.
    RunParamQueue();
    KIT_Lock lock(mMutex);
    for (int32_t i = 0; i < NParams(); ++i) HandleParameterChange(i);
  }
  HandleActivation(true);
  return noErr;
}

void IEffectAU::Uninitialize() {
  mActive = false;
  HandleActivation(false);
}

void IEffectAU::Close() {
  for (int32_t i = 0; i < mInBuses.Count(); ++i) {
    BusChannels* b = mInBuses.Get(i);
    b->mConnected = false;
    b->mNHostChannels = -1;
    if (InputConnection* c = mInBusConnections.Get(i)) *c = InputConnection{};
  }
  for (int32_t i = 0; i < mOutBuses.Count(); ++i) {
    BusChannels* b = mOutBuses.Get(i);
    b->mConnected = false;
    b->mNHostChannels = -1;
  }
}

int32_t IEffectAU::SetChannelTotal(const KIT_PtrList<BusChannels>& buses) {
  int64_t total = -1;
  for (int32_t i = 0; i < buses.Count(); ++i) {
    int32_t ch = buses.Get(i)->mNHostChannels;
    if (ch >= 0) total = (total < 0 ? 0 : total) + ch;
  }
  return int32_t(std::min<int64_t>(total, INT32_MAX));
}

bool IEffectAU::ChannelConfigMatches(int32_t in, int32_t out) const {
  for (int32_t i = 0; i < mChannelIO.Count(); ++i) {
    const ChannelIO* io = mChannelIO.Get(i);
    if ((in < 0 || io->mIn == in) && (out < 0 || io->mOut == out)) return true;
  }
  return false;
}

ComponentResult IEffectAU::Dispatch(ComponentParameters* p) {
  // The changes sent before this call take effect first, so every call sees
  // them done: on every thread that may wait, which is each but the
  // rendering thread in real time (set-parameter runs the queue after its
  // own change is appended; the render path has its own way).
  if (p->what != kAUSelectRender && p->what != kAUSelectSetParameter && p->what != kAUSelectScheduleParameters &&
      MayWaitForInstance())
    RunParamQueue();
  switch (p->what) {
    case kComponentVersionSelect:
      return mVersion;
    case kAUSelectInitialize:
      return Initialize();
    case kAUSelectUninitialize:
      Uninitialize();
      return noErr;
    case kAUSelectGetPropertyInfo: {
      UInt32 localSize = 0;
      Boolean localWritable = false;
      UInt32* size = ptrArg<UInt32>(p, 4);
      Boolean* writable = ptrArg<Boolean>(p, 5);
      if (!size) size = &localSize;
      if (!writable) writable = &localWritable;
      *writable = false;
      return GetProperty(u32Arg(p, 1), u32Arg(p, 2), u32Arg(p, 3), size, writable, nullptr);
    }
    case kAUSelectGetProperty: {
      UInt32 localSize = 0;
      Boolean writable = false;
      UInt32* size = ptrArg<UInt32>(p, 5);
      UInt64 capacity = size ? UInt64(*size) : UINT64_MAX;
      if (!size) size = &localSize;
      return GetProperty(u32Arg(p, 1), u32Arg(p, 2), u32Arg(p, 3), size, &writable, ptrArg<void>(p, 4), capacity);
    }
    case kAUSelectSetProperty:
      return SetProperty(u32Arg(p, 1), u32Arg(p, 2), u32Arg(p, 3), ptrArg<const void>(p, 4), u32Arg(p, 5));
    case kAUSelectGetParameter: {
      if (u32Arg(p, 2) != kAUScopeGlobal) return kAUErrInvalidProperty;
      IParam* param = GetParam(u32Arg(p, 1));
      if (!param) return kAUErrInvalidElement;
      Float32* out = ptrArg<Float32>(p, 4);
      if (!out) return kParamErr;
      // Atomic words: no lock, so the rendering thread may read it too.
      *out = Float32(HostParamValue(int32_t(u32Arg(p, 1))));
      return noErr;
    }
    case kAUSelectSetParameter:
      return SetParameter(u32Arg(p, 1), u32Arg(p, 2), ComponentWordToFloat(p->params[4]));
    case kAUSelectReset:
      HandleHostReset();
      return noErr;
    case kAUSelectAddPropertyListener: {
      UInt32 id = u32Arg(p, 1);
      auto proc = procArg<AudioUnitPropertyListenerProc>(p, 2);
      if (!proc) return kParamErr;
      try {
        mNotifier->AddPropertyListener(id, proc, ptrArg<void>(p, 3));
      } catch (const std::bad_alloc&) {
        return kMemFullErr;
      }
      return noErr;
    }
    case kAUSelectRemovePropertyListener:
    case kAUSelectRemovePropertyListenerWithUserData: {
      // Returns once no delivery to the listener runs on another thread:
      // waited for once this call has let go of the instance, since such a
      // delivery may be closing it. A removal made inside a delivery waits
      // for none (that delivery may be removing a listener of this one's):
      // the removed listener is skipped from now on, and the deliveries
      // that hold it keep it alive.
      HostNotifier::Listener removed = mNotifier->RemovePropertyListener(
          u32Arg(p, 1), procArg<AudioUnitPropertyListenerProc>(p, 2), ptrArg<void>(p, 3),
          p->what == kAUSelectRemovePropertyListenerWithUserData);
      if (!removed || AUInListenerDelivery()) return noErr;
      if (HostCallScope* call = HostCallScope::Innermost())
        call->AwaitRemoval(mNotifier, std::move(removed));
      else
        mNotifier->AwaitDeliveriesEnded(removed);
      return noErr;
    }
    case kAUSelectRender:
      return Render(ptrArg<const AudioTimeStamp>(p, 2), u32Arg(p, 3), u32Arg(p, 4), ptrArg<AudioBufferList>(p, 5));
    case kAUSelectAddRenderNotify: {
      auto proc = procArg<AURenderCallback>(p, 1);
      if (!proc) return kParamErr;
      return mRenderNotify.Add(proc, ptrArg<void>(p, 2)) ? noErr : kMemFullErr;
    }
    case kAUSelectRemoveRenderNotify:
      return mRenderNotify.Remove(procArg<AURenderCallback>(p, 1)) ? noErr : kMemFullErr;
    case kAUSelectScheduleParameters: {
      UInt32 count = u32Arg(p, 2);
      if (count == 0) return noErr;
      const auto* events = ptrArg<const AudioUnitParameterEvent>(p, 1);
      if (!events) return kParamErr;
      for (UInt32 i = 0; i < count; ++i) {
        const AudioUnitParameterEvent& e = events[i];
        if (e.eventType != kParameterEventImmediate) continue;
        OSStatus st = SetParameter(e.parameter, e.scope, e.eventValues.immediate.value);
        if (st != noErr) return st;
      }
      return noErr;
    }
    case kMusicDeviceSelectMIDIEvent:
    case kMusicDeviceSelectSysEx:
      return badComponentSelector;
    case kMusicDeviceSelectPrepareInstrument:
    case kMusicDeviceSelectReleaseInstrument:
    case kMusicDeviceSelectStopNote:
      return noErr;
    case kMusicDeviceSelectStartNote: {
      auto* id = ptrArg<NoteInstanceID>(p, 3);
      const auto* note = ptrArg<const MusicDeviceNoteParams>(p, 5);
      if (!id || !note) return kParamErr;
      double pitch = std::trunc(double(note->mPitch));
      *id = std::isfinite(pitch) && std::fabs(pitch) < 4294967296.0 ? NoteInstanceID(int64_t(pitch)) : 0;
      return noErr;
    }
    default:
      return badComponentSelector;
  }
}

namespace {

ComponentResult runSelector(ComponentParameters* p, void* storage, const AUComponentClass& cls) {
  switch (p->what) {
    case kComponentOpenSelect: {
      ComponentInstance ci = ptrArg<ComponentInstanceRecord>(p, 1);
      CFBundleRef bundle = CFBundleRegisterModule(cls.bundleIdentifier, cls.moduleAddress);
      IPlugInstanceInfo info;
      CFStringRef id = bundle ? CFBundleGetIdentifier(bundle) : nullptr;
      info.mBundleID.Set(id ? CFStringGetCStringPtr(id, kCFStringEncodingUTF8) : "");
      info.mCocoaViewFactoryClassName.Set(kCocoaViewFactoryClassName);
      IEffectAU* plug = nullptr;
      // A constructor that cannot get memory or a thread throws: the
      // component entry is C, so the open fails with a status instead.
      try {
        plug = cls.create(info);
      } catch (const std::exception&) {
        plug = nullptr;
      }
      if (!plug) return kMemFullErr;
      plug->PrepareForHost();
      for (int32_t i = 0; i < plug->mPresets.Count();) {
        IEffectBase::IPreset* preset = plug->mPresets.Get(i);
        if (preset->mInitialized) {
          ++i;
          continue;
        }
        delete preset;
        plug->mPresets.Delete(i);
      }
      plug->mCI = ci;
      SetComponentInstanceStorage(ci, plug);
      return noErr;
    }
    case kComponentCanDoSelect: {
      // The queried selector is in word 0; a host that leaves the instance
      // there passes it in word 1 instead.
      SInt64 w0 = SInt64(p->params[0]);
      SInt64 q = (w0 >= INT16_MIN && w0 <= INT16_MAX) ? w0 : SInt64(p->params[1]);
      if (q < INT16_MIN || q > INT16_MAX) return 0;
      return IEffectAU::CanDo(SInt16(q));
    }
    case kComponentCloseSelect: {
      auto* plug = static_cast<IEffectAU*>(storage);
      if (!plug) return noErr;
      ComponentInstance ci = plug->mCI;
      plug->Close();
      // Out of the worker's reach before any part of it is destroyed.
      plug->LeaveWorker();
      delete plug;
      SetComponentInstanceStorage(ci, nullptr);
      return noErr;
    }
    default: {
      auto* plug = static_cast<IEffectAU*>(storage);
      if (!plug) return badComponentInstance;
      return plug->Dispatch(p);
    }
  }
}

}  // namespace

ComponentResult AUComponentEntry(ComponentParameters* p, void* storage, const AUComponentClass& cls) {
  if (!p) return kParamErr;
  // Host code runs here, and deeper in the call only where a render call
  // must run it in its middle (marked as such): the callbacks the call
  // makes wait until it has let go of every lock of ours and of the
  // instance itself, which a callback may then close (the close selector
  // has no call to release: its close counts for it). A call the host makes
  // from inside host code comes back here with a scope of its own, and its
  // callbacks go before it returns.
  HostCallScope host(storage && p->what != kComponentCloseSelect ? static_cast<IEffectAU*>(storage)->mCI : nullptr);
  const ComponentResult result = runSelector(p, storage, cls);
  host.SendHeld();
  return result;
}
