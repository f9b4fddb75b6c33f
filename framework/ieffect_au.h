#pragma once
// The Audio Unit adapter: component selectors, render path, properties,
// parameters, gestures and host information on top of the plug-in base.
#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

#include "framework/host_notifier.h"
#include "framework/ieffect_base.h"
#include "framework/render_notify_list.h"
#include "platform/audio_unit.h"

// What the component entry hands the plug-in constructor.
struct IPlugInstanceInfo {
  KIT_String mBundleID;
  KIT_String mCocoaViewFactoryClassName;
};

class IEffectAU : public IEffectBase {
 public:
  struct BusChannels {
    bool mConnected = false;
    int32_t mNHostChannels = -1;
    int32_t mNPlugChannels = 0;
    int32_t mPlugChannelStartIdx = 0;
  };
  enum InputKind : int32_t { kNone = 0, kDirect = 1, kUnitRender = 2, kHostCallback = 3 };
  struct InputConnection {
    void* mUpstreamStorage = nullptr;
    AudioUnit mUpstreamUnit = nullptr;
    UInt32 mUpstreamBus = 0;
    AURenderCallback mUpstreamRender = nullptr;
    AURenderCallback mCallbackProc = nullptr;
    void* mCallbackUserData = nullptr;
    int32_t mKind = kNone;
  };

  IEffectAU(const IPlugInstanceInfo& info, int32_t nParams, int32_t nPresets, const char* channelIOStr,
            const char* effectName, const char* productName, const char* makerName, int32_t uniqueId,
            int32_t makerId, int32_t version, int32_t latency);
  ~IEffectAU() override;

  // --- overrides of the base ---
  void BeginParamGesture(int32_t paramIdx) override;
  void NotifyHostParamValue(int32_t paramIdx, double normalised) override;
  void EndParamGesture(int32_t paramIdx) override;
  void NotifyHostPresetChanged() override;
  bool RendersOffline() override { return mIsOffline.load(std::memory_order_acquire); }
  int32_t HostSamplePosition() override;
  double HostTempo() override;
  void HostTimeSignature(int32_t* numerator, int32_t* denominator) override;
  void ReadHostTransport(HostTimeInfo* info) override;
  int32_t IdentifyHost() override;
  void HandleEditorResize() override;
  void PrepareForHost() override;
  void ApplyLatency(int32_t samples) override;
  void SendLatencyChanged() override;
  bool SendMidiMessage(IMidiMsg* msg) override { return false; }
  bool ApplyMaxBlockSize(int32_t frames) override;

  // --- component entry ---
  // Dispatches every selector but open; storage is this object.
  ComponentResult Dispatch(ComponentParameters* params);
  static ComponentResult CanDo(SInt16 selector);

  void MarkConnectedInputs();
  // The change is appended to the instance's queue; on the rendering thread
  // in real time it is taken in render mode as far as it can be without
  // waiting, on any other thread the queue runs to its end, this change
  // included, before the call returns (see IEffectBase).
  OSStatus SetParameter(UInt32 paramIdx, AudioUnitScope scope, Float32 value);
  // In real time the render call never waits: it takes the queue in render
  // mode when the mutex is free and outputs silence while the structure is
  // rebuilt. Its render notifications come before the inputs are pulled and
  // after the block, as host code in the call (see HostCodeInCall).
  // Offline (the offline-render property set) it first waits for the mutex
  // and runs every queued and deferred change, releases the mutex before it
  // calls host code, and then waits for the engine's structure lock (see
  // RenderCallMayWait) instead of writing silence.
  OSStatus Render(const AudioTimeStamp* timeStamp, UInt32 outputBus, UInt32 frames, AudioBufferList* bufferList);
  // capacity: bytes the caller's buffer holds (UINT64_MAX when unknown).
  OSStatus GetProperty(AudioUnitPropertyID id, AudioUnitScope scope, AudioUnitElement element, UInt32* size,
                       Boolean* writable, void* data, UInt64 capacity = UINT64_MAX);
  // size: bytes at data.
  OSStatus SetProperty(AudioUnitPropertyID id, AudioUnitScope scope, AudioUnitElement element, const void* data,
                       UInt64 size);
  // Properties the plug-in defines itself, ids from kFirstPluginPropertyID
  // (the range the Audio Unit interfaces leave to plug-ins): info, get and
  // set of such an id land here, with the arguments of GetProperty (data null
  // for an info request) and SetProperty. Unknown ids answer
  // kAUErrInvalidProperty.
  static constexpr AudioUnitPropertyID kFirstPluginPropertyID = 64000;
  // Ids from the top of the range (negative as signed) are the framework's own.
  static constexpr bool IsPluginPropertyID(AudioUnitPropertyID id) {
    return id >= kFirstPluginPropertyID && id < 0x80000000u;
  }
  // The sample rates the plug-in runs at: the sample-rate property and a
  // stream format refuse any other and leave the rate as it was.
  static constexpr double kMinSampleRate = 8000.0;
  static constexpr double kMaxSampleRate = 192000.0;
  static constexpr bool SupportedSampleRate(double rate) { return rate >= kMinSampleRate && rate <= kMaxSampleRate; }
  virtual OSStatus GetPluginProperty(AudioUnitPropertyID id, AudioUnitScope scope, AudioUnitElement element,
                                     UInt32* size, Boolean* writable, void* data, UInt64 capacity);
  virtual OSStatus SetPluginProperty(AudioUnitPropertyID id, AudioUnitScope scope, AudioUnitElement element,
                                     const void* data, UInt64 size);

  OSStatus Initialize();
  void Uninitialize();
  void Close();

  // Total channels of the buses whose channels are set, -1 when none is.
  static int32_t SetChannelTotal(const KIT_PtrList<BusChannels>& buses);
  bool ChannelConfigMatches(int32_t in, int32_t out) const;

  // --- members, in order ---
  KIT_String mBundleID;
  KIT_String mCocoaViewFactoryClassName;
  char mParamValueString[32] = {};
  ComponentInstance mCI = nullptr;
  bool mActive = false;
  // Set by a host thread, read by the rendering thread.
  std::atomic<bool> mIsOffline{false};
  double mLastRenderSampleTime = -1.0;
  double mLastTempo = 120.0;
  HostCallbackInfo mHostCallbacks = {};
  KIT_TypedBuf<float> mInScratchBuf;
  KIT_TypedBuf<float> mOutScratchBuf;
  RenderNotifyList mRenderNotify;
  KIT_PtrList<BusChannels> mInBuses;
  KIT_PtrList<BusChannels> mOutBuses;
  KIT_PtrList<InputConnection> mInBusConnections;

  // The property listeners, in a notifier that outlives the instance while
  // a notification of it is being sent (see HostNotifier).
  int32_t PropertyListenerCount() { return mNotifier->PropertyListenerCount(); }

 private:
  // Host code that a call of this instance runs before it can go on (the
  // input and transport callbacks, an upstream unit's render, the render
  // notifications), marked as such: a close on another thread does not
  // wait for it, since it may wait for that thread; the instance then goes
  // when the call returns.
  // Once the close has begun, MayRun is false and the code is left out.
  class HostCodeInCall {
   public:
    explicit HostCodeInCall(ComponentInstance ci) : mCI(ci), mMayRun(ComponentCallEntersHostCode(ci)) {}
    ~HostCodeInCall() {
      if (mMayRun) ComponentCallLeavesHostCode(mCI);
    }
    HostCodeInCall(const HostCodeInCall&) = delete;
    HostCodeInCall& operator=(const HostCodeInCall&) = delete;
    bool MayRun() const { return mMayRun; }

   private:
    ComponentInstance mCI;
    bool mMayRun;
  };

  OSStatus GetProp(AudioUnitPropertyID id, AudioUnitScope scope, AudioUnitElement element, UInt32* size,
                   Boolean* writable, void* data, UInt64 capacity);
  OSStatus SetProp(AudioUnitPropertyID id, AudioUnitScope scope, AudioUnitElement element, const void* data,
                   UInt64 size);
  OSStatus GetClassInfo(CFDictionaryRef* out);
  OSStatus SetClassInfo(CFDictionaryRef dict);
  OSStatus GetParamInfo(UInt32 paramIdx, AudioUnitParameterInfo* info);
  OSStatus SetStreamFormat(AudioUnitScope scope, AudioUnitElement element, const AudioStreamBasicDescription* d);
  OSStatus SetConnection(const AudioUnitConnection* c);
  BusChannels* BusFor(AudioUnitScope scope, AudioUnitElement element);
  // Held in the thread's HostCallScope when one is open, else at once.
  void CallPropertyListeners(AudioUnitPropertyID id, AudioUnitScope scope, AudioUnitElement element);
  // One render notification (flags `which`) to each procedure of the list
  // the render call holds, in order, with the call's own arguments.
  void NotifyRender(const RenderNotifyList::Snapshot* procs, AudioUnitRenderActionFlags which,
                    const AudioTimeStamp* ts, UInt32 bus, UInt32 frames, AudioBufferList* buffers);
  void SendParamEvent(UInt32 type, int32_t paramIdx);
  OSStatus PullInputs(const AudioTimeStamp* ts, UInt32 frames);
  void ZeroNonFiniteInputs(UInt32 frames);
  void ConnectOutputBus(UInt32 bus, UInt32 frames, AudioBufferList* list);

  // Room for the host's render-callback buffers of channels the plug-in
  // does not have, and for null output buffers beyond its outputs.
  KIT_TypedBuf<float> mSpareInBuf;
  KIT_TypedBuf<float> mSpareOutBuf;
  // Whether the last processed block was bypassed (audio thread only).
  bool mRenderedBypassed = false;
  // Rendering thread: inside ProcessBlock.
  bool mInProcessBlock = false;
  std::shared_ptr<HostNotifier> mNotifier = std::make_shared<HostNotifier>();
};

// Register (once) a component and how to build its plug-in object.
struct AUComponentClass {
  const char* bundleIdentifier;
  // Any address inside the component's module (locates the bundle).
  const void* moduleAddress;
  IEffectAU* (*create)(const IPlugInstanceInfo& info);
};

// The component entry: selector dispatch for one component class.
ComponentResult AUComponentEntry(ComponentParameters* params, void* storage, const AUComponentClass& cls);

// Name of the view factory class the Cocoa-view property reports.
inline constexpr const char* kCocoaViewFactoryClassName = "Vellumtide_View";
