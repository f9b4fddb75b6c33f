#pragma once
// The plug-in base: identity, channel configurations and per-channel
// records, parameters, presets, latency, sample rate and block size, the
// optional latency delay line, the editor, the host's identity and the
// instance mutex. Its virtual operations are the hooks of the Audio Unit
// adapter and of the main plug-in class.
#include <atomic>
#include <cmath>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <thread>
#include <vector>

#include "framework/host_time.h"
#include "framework/igraphics.h"
#include "framework/iparam.h"
#include "framework/kit_mutex.h"
#include "framework/kit_string.h"
#include "framework/kit_typedbuf.h"
#include "framework/param_change_fifo.h"
#include "framework/param_index_set.h"
#include "framework/state_chunk.h"

struct IMidiMsg;
struct ISysEx;

// Host ids RecognizeHost gives.
enum EHost : int32_t {
  kHostUnidentified = -1,
  kHostUnknown = 0,
  kHostReaper = 1,
  kHostProTools = 2,
  kHostCubase = 3,
  kHostNuendo = 4,
  kHostSonar = 5,
  kHostFL = 7,
  kHostSamplitude = 8,
  kHostLive = 9,
  kHostMelodyne = 12,
  kHostVSTScanner = 13,
  kHostAULab = 14,
  kHostForte = 15,
  kHostChainer = 16,
  kHostAudition = 17,
  kHostOrion = 18,
  kHostSAWStudio = 20,
  kHostLogic = 21,
  kHostGarageBand = 22,
  kHostDigitalPerformer = 23,
  kHostStandalone = 24,
  kHostAudioMulch = 25,
  kHostStudioOne = 26,
  kHostVST3TestHost = 27,
  kHostArdour = 28,
  kHostNumerology = 29,
};

// Samples of the stored channels delayed by a whole number of frames.
struct NChanDelayLine {
  KIT_TypedBuf<double> mBuffer;
  uint64_t mWritePos = 0;
  int32_t mStoredChannels = 0;
  int32_t mOutChannels = 0;
  uint64_t mDelay = 0;

  // Output j = input j delayed by mDelay frames, for j below both channel
  // counts; a delay of 0 passes the input straight through.
  void Process(double** inputs, double** outputs, int32_t frames);
  // Sets the delay, sizes and clears the buffer. False when it could not
  // grow; the line then passes its input undelayed.
  bool SetDelay(int64_t delay);
  void ClearBuffer();
};

class IEffectBase {
 public:
  struct ChannelIO {
    int32_t mIn;
    int32_t mOut;
  };
  struct InChannel {
    bool mConnected = false;
    double** mSrc = nullptr;
    KIT_TypedBuf<double> mScratch;
    KIT_String mLabel;
    // The scratch's first samples up to here may hold a NaN or an infinity
    // a pull brought (0: none); the render path turns them into silence.
    int64_t mNonFiniteEnd = 0;
  };
  struct OutChannel {
    bool mConnected = false;
    double** mDest = nullptr;
    float* mFDest = nullptr;
    KIT_TypedBuf<double> mScratch;
    KIT_String mLabel;
  };
  struct IPreset {
    bool mInitialized = false;
    KIT_String mName;
    StateChunk mChunk;
  };

  // A notification to the host the adapter makes: a parameter event
  // (kind kParamEvent: a, the event type; b, the parameter) or a property
  // change (kind kPropertyChange: a, the property; b, the scope; c, the
  // element).
  struct HostNotification {
    enum Kind : int32_t { kParamEvent = 0, kPropertyChange = 1 };
    int32_t kind = kParamEvent;
    uint32_t a = 0, b = 0, c = 0;
  };

  IEffectBase(int32_t nParams, int32_t nPresets, const char* channelIOStr, const char* effectName,
              const char* productName, const char* makerName, int32_t uniqueId, int32_t makerId, int32_t version,
              int32_t latency);

  // --- virtual operations, in slot order ---
  virtual ~IEffectBase();
  virtual void HandleHostReset() {}
  virtual void HandleParameterChange(int32_t paramIdx) {}
  virtual void ProcessBlock(double** inputs, double** outputs, int32_t frames);
  virtual void ProcessBlockFloat(float** inputs, float** outputs, int32_t frames);
  virtual void HandleBypassedBlock(double** inputs, double** outputs, int32_t frames) {}
  virtual void HandleEditorOpened() {}
  virtual void SpareHook8() {}
  virtual void SpareHook9() {}
  virtual void HandleActivation(bool active) {}
  virtual void HandleMidiMessage(IMidiMsg* msg) { SendMidiMessage(msg); }
  virtual void HandleSysExMessage(ISysEx* msg) {}
  virtual bool GetNoteLabel(int32_t note, char* text) {
    if (text) text[0] = 0;
    return false;
  }
  virtual bool WriteState(StateChunk* chunk);
  virtual int32_t ReadState(const StateChunk* chunk, int32_t startPos) { return ReadParamValues(chunk, startPos); }
  virtual bool MatchesState(const double* storedValues, int32_t firstIdx);
  virtual void HandleEditorResized() {}
  virtual int32_t SpareHook18() { return 0; }
  virtual void HandleHostIdentified() {}
  virtual void SpareHook20() {}
  virtual void ChangeParamFromEditor(int32_t paramIdx, double normalised);
  virtual void BeginParamGesture(int32_t paramIdx) = 0;
  virtual void NotifyHostParamValue(int32_t paramIdx, double normalised) = 0;
  virtual void EndParamGesture(int32_t paramIdx) = 0;
  virtual void NotifyHostPresetChanged() = 0;
  virtual bool RendersOffline() { return false; }
  virtual int32_t HostSamplePosition() = 0;
  virtual double HostTempo() = 0;
  virtual void HostTimeSignature(int32_t* numerator, int32_t* denominator) = 0;
  virtual void ReadHostTransport(HostTimeInfo* info) = 0;
  virtual int32_t IdentifyHost() { return mHost; }
  virtual int32_t PluginApiKind() { return mApiKind; }
  virtual void HandleEditorResize() = 0;
  virtual void PrepareForHost() {}
  virtual void AttachEditor(IGraphics* editor);
  virtual void ApplyLatency(int32_t samples);
  virtual bool SendMidiMessage(IMidiMsg* msg) = 0;
  virtual int32_t SpareHook38() { return 0; }
  virtual void RefreshParamControls();
  virtual void SpareHook40() {}
  virtual void HandlePresetListUpdate() {}
  // False when a buffer could not be sized; the maximum frames is then 0
  // (nothing can render) unless the old sizes could be restored.
  virtual bool ApplyMaxBlockSize(int32_t frames);
  // The controls bound to a parameter show its value (not normalised). By
  // default they are updated at once, on the calling thread; a plug-in whose
  // editor keeps to one thread hands the update over to it.
  virtual void ShowParamOnEditor(int32_t paramIdx, double value);
  // Whether ShowParamOnEditor may run on any thread, the rendering thread in
  // render mode too (it hands the update to the editor's thread without
  // waiting or allocating). When not, the values of changes the rendering
  // thread sent are shown by the next call on another thread.
  virtual bool ShowsParamsOnAnyThread() const { return false; }

  // The value a host or a stored state sets parameter paramIdx to is stored
  // as ClampForStore gives it back: by default held to the parameter's
  // range. The set-parameter call may run this on the rendering thread, so
  // an override reads nothing but atomic words there.
  virtual double ClampForStore(int32_t paramIdx, double value);
  // Sends a notification the adapter held while a pass over queued
  // parameter changes ran (see HoldingHostNotifications).
  virtual void SendHostNotification(const HostNotification& n) {}

  // --- non-virtual operations ---
  // Reads the parameter values at startPos, stores each through
  // ClampForStore and then runs the handler for every parameter; returns the
  // position after the values read. A chunk too short for all of them
  // changes nothing and gives -1, unless partial is set: then the values
  // that fit whole are stored, the later parameters keep theirs, and the
  // position after the last value read is returned. A negative start
  // position reads nothing and is returned as it is.
  int32_t ReadParamValues(const StateChunk* chunk, int32_t startPos, bool partial = false);
  bool StoreStateAsPreset(int32_t index);
  void RecognizeHost(const char* name, int32_t version);
  void SetInputBusLabel(int32_t index, const char* text);
  static void EmptyStringList(KIT_PtrList<KIT_String>* list);
  void DefineEnum(int32_t paramIdx, const char* name, std::initializer_list<const char*> texts, double defaultValue,
                  bool keepValue, const char* group);
  void DefineEnum(int32_t paramIdx, const char* name, const char* const* texts, int32_t count, double defaultValue,
                  bool keepValue, const char* group);

  // --- the rendering thread and parameter hand-over ---
  // The render path never waits for the instance mutex, and the parameter
  // handler runs under it. A parameter the host sets on the rendering
  // thread (the last thread that entered the render path) is handled there
  // at once in render mode when the mutex is free; when it is busy the
  // change waits in a first-in first-out queue that the render path takes,
  // in render mode, at the start of its next call. In render mode the
  // handler makes only single atomic stores and queued calls; what would
  // allocate, free, build or replace objects, or re-define a parameter, it
  // passes to DeferParamChange (and so does every handler call after it in
  // that change, to keep their order).
  //
  // Once a change is deferred, a set-parameter call on the rendering
  // thread stores nothing: it appends (index, value) to the queue, and each
  // change is clamped, stored and handled only when its turn comes, so
  // changes take effect in the order and with the values the host sent.
  // The deferred change and what is queued behind it are run, outside
  // render mode and under the mutex, by the plug-in's worker thread (see
  // PluginWorker) or by whichever host thread calls in first; the render
  // path leaves them alone. While nothing is deferred, only the render path
  // takes the queue, so what the host hears does not depend on other
  // threads. A queue that overflows is recorded: the next pass takes the
  // queue and then handles every parameter in index order with the newest
  // value the host sent, as initialise does.
  //
  // Host notifications made while such a pass runs are held and sent after
  // the mutex is unlocked; a call that re-enters the instance from one of
  // them does not run the queue.

  // The render path, at the start of every call.
  void NoteRenderingThread() { mRenderingThread.store(std::this_thread::get_id(), std::memory_order_relaxed); }
  bool OnRenderingThread() const {
    return mRenderingThread.load(std::memory_order_relaxed) == std::this_thread::get_id();
  }
  // Set-parameter on the rendering thread (see above); never waits.
  void SetParamOnRenderingThread(int32_t paramIdx, double value);
  // The render path, after its argument checks: handles the queue in render
  // mode when nothing is deferred and the mutex is free; never waits.
  void HandleQueuedParamChangesInRenderMode();
  // True only on the thread, and for the time, in which the rendering
  // thread runs the parameter handler (render mode).
  bool InRenderMode() const;
  // For the handler in render mode: the change of paramIdx needs work the
  // rendering thread must not do; HandleParameterChange(paramIdx) runs
  // again, outside render mode, before the changes queued behind it.
  void DeferParamChange(int32_t paramIdx);
  // In render mode, once a handler call of the current change has been
  // deferred: the handler defers every later call too.
  bool DeferringInRenderMode() const { return InRenderMode() && mDeferredCount > 0; }
  // Any thread but the rendering one, under the instance mutex: runs a
  // deferred change and every change queued behind it, then shows the
  // editor the values of changes the rendering thread handled. Does nothing
  // when neither waits, on the rendering thread, or inside a host
  // notification this instance sends. Every adapter call except render
  // runs it first, as do an edit from the editor and the editor's tick.
  void RunDeferredParamChanges();
  // The value get-parameter answers: the newest value the host sent, also
  // while that change still waits in the queue (then as sent, not clamped).
  double HostParamValue(int32_t paramIdx) const;

  // For tests and fuzz targets (with the worker turned off): runs every
  // queued and deferred change now on the calling thread, outside render
  // mode, as a pass of the worker does.
  void DrainParamQueue();
  // Whether nothing waits in the queue and nothing is deferred.
  bool ParamQueueSettled() const { return !HasDeferredParamWork() && mParamFifo.Empty(); }
  // Polls until the queue has settled; false when it has not within the
  // given seconds.
  bool WaitForParamQueueSettled(double seconds) const;
  // How many times the queue (or the list of deferred changes) overflowed.
  int64_t ParamQueueOverflowCount() const { return mQueueOverflows.load(std::memory_order_relaxed); }
  int64_t ParamQueueCapacity() const { return mParamFifo.Capacity(); }
  // Takes the instance out of the worker's registry and waits until the
  // worker has left it. A class whose handler uses its own members calls
  // it first in its destructor; the component entry's close calls it
  // before deleting the instance. Safe to repeat.
  void LeaveWorker();

  // --- work for the plug-in worker beside the parameter changes
  // Any thread, the rendering thread too: asks the worker to call
  // RunWorkerTasks on this instance soon. Sets a flag and wakes the worker;
  // never locks or allocates.
  void RequestWorkerTasks();
  // Called by the worker on an instance that asked (the flag cleared before
  // the call), under the instance mutex, after its parameter pass.
  virtual void RunWorkerTasks() {}
  bool WorkerTasksRequested() const { return mWorkerTasksRequested.load(std::memory_order_acquire); }

  // --- for the plug-in worker
  // Whether a deferred change (or an overflow) waits for a pass.
  bool HasDeferredParamWork() const {
    return mDeferred.load(std::memory_order_acquire) || mQueueOverflowed.load(std::memory_order_acquire);
  }
  // The worker's pass over this instance; false when the mutex was busy.
  bool RunDeferredParamChangesOnWorker();

  // --- accessors ---
  IParam* GetParam(int64_t i) const { return mParams.Get(i); }
  int32_t NParams() const { return mParams.Count(); }
  int32_t NInChannels() const { return mInChannels.Count(); }
  int32_t NOutChannels() const { return mOutChannels.Count(); }
  IGraphics* GetGUI() const { return mGraphics; }
  double GetSampleRate() const { return mSampleRate.load(std::memory_order_relaxed); }
  void SetSampleRate(double rate) {
    mSampleRate.store(rate, std::memory_order_relaxed);
    if (rate > 0.0 && std::isfinite(rate)) mLastUsableRate.store(rate, std::memory_order_relaxed);
  }
  // The rate the host is shown: the stored rate, or while that is no usable
  // rate (the engine parks it at -1 so that the first render resets) the
  // last usable one.
  double ReportedSampleRate() const {
    double rate = GetSampleRate();
    return rate > 0.0 && std::isfinite(rate) ? rate : mLastUsableRate.load(std::memory_order_relaxed);
  }
  int32_t GetLatency() const { return mLatency.load(std::memory_order_relaxed); }
  int32_t GetBlockSize() const { return mBlockSize.load(std::memory_order_relaxed); }
  bool IsBypassed() const { return mIsBypassed.load(std::memory_order_relaxed); }
  NChanDelayLine* GetLatencyDelay() const { return mLatencyDelay; }

  // --- members, in order ---
  KIT_PtrList<ChannelIO> mChannelIO;
  char mEffectName[128] = {};
  char mProductName[128] = {};
  char mMfrName[128] = {};
  int32_t mUniqueID;
  int32_t mMfrID;
  int32_t mVersion;
  int32_t mApiKind = 2;
  int32_t mHost = kHostUnidentified;
  int32_t mHostVersion = 0;
  std::atomic<bool> mIsBypassed{false};
  int32_t mCurrentPresetIdx = 0;
  std::atomic<double> mSampleRate{44100.0};
  std::atomic<int32_t> mBlockSize{0};
  std::atomic<int32_t> mLatency;
  uint32_t mTailSize = 0;
  NChanDelayLine* mLatencyDelay = nullptr;
  KIT_PtrList<const char> mClumpNames;
  IGraphics* mGraphics = nullptr;
  KIT_PtrList<IParam> mParams;
  KIT_PtrList<IPreset> mPresets;
  KIT_TypedBuf<double*> mInData;
  KIT_TypedBuf<double*> mOutData;
  KIT_PtrList<InChannel> mInChannels;
  KIT_PtrList<OutChannel> mOutChannels;
  KIT_PtrList<KIT_String> mInputBusLabels;
  KIT_PtrList<KIT_String> mOutputBusLabels;
  KIT_Mutex mMutex;

 protected:
  int32_t mMaxIn = 0;
  int32_t mMaxOut = 0;

  // True on the thread that runs a pass over queued parameter changes,
  // while it runs (it holds the instance mutex): the adapter then holds its
  // host notifications here, to be sent once the mutex is unlocked.
  bool HoldingHostNotifications() const {
    return mHoldingThread.load(std::memory_order_relaxed) == std::this_thread::get_id();
  }
  void HoldHostNotification(const HostNotification& n) { mHeldNotifications.push_back(n); }

 private:
  std::atomic<double> mLastUsableRate{44100.0};
  std::atomic<std::thread::id> mRenderingThread{};
  // Set while the rendering thread runs the handler. A flag per instance
  // rather than a thread-local pointer: the component is a loaded module,
  // where the first touch of a thread-local on a new thread may allocate.
  std::atomic<bool> mRenderMode{false};

  // The newest value the host sent for each parameter on the rendering
  // thread, how many it sent and the number of the last one stored.
  struct SentValue {
    std::atomic<double> value{0.0};
    std::atomic<uint32_t> sent{0};
    std::atomic<uint32_t> applied{0};
  };
  std::unique_ptr<SentValue[]> mSentValues;
  ParamChangeFifo mParamFifo;
  // Handler calls deferred in render mode, in order (instance mutex).
  std::unique_ptr<int32_t[]> mDeferredList;
  int32_t mDeferredCapacity = 0;
  int32_t mDeferredCount = 0;
  // A deferred change waits (set in render mode, cleared by the pass).
  std::atomic<bool> mDeferred{false};
  std::atomic<bool> mQueueOverflowed{false};
  std::atomic<int64_t> mQueueOverflows{0};
  // A pass runs on the thread that holds the mutex (instance mutex).
  bool mInPass = false;
  ParamIndexSet mQueuedEditorUpdates;

  // Host notifications: held while a pass runs on mHoldingThread, sent
  // after the mutex is unlocked.
  std::atomic<std::thread::id> mHoldingThread{};
  std::vector<HostNotification> mHeldNotifications;  // instance mutex

  std::atomic<bool> mWorkerTasksRequested{false};

  // Guarded by the worker's registry lock.
  friend class PluginWorker;
  int32_t mWorkerPins = 0;

  void ApplyQueuedChange(const ParamChangeFifo::Entry& e);
  void ShowQueuedChangeOnEditor(int32_t paramIdx);
  // Under the mutex: the pass of a deferred change and what is queued
  // behind it (everything: the whole queue even when nothing is deferred).
  void RunParamPassLocked(bool everything);
  // Under the mutex: the rendering thread takes the queue in render mode up
  // to a deferred change.
  void TakeQueueInRenderMode();
  void QueueOverflowed();
  // Under the mutex: the held notifications, unless a pass of this thread
  // is still under way.
  std::vector<HostNotification> TakeHeldNotifications();
  void SendHeldNotifications(const std::vector<HostNotification>& held);
};
