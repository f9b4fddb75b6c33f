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
  // Both run the queue first (see "parameter changes").
  virtual int32_t ReadState(const StateChunk* chunk, int32_t startPos) {
    RunParamQueue();
    return ReadParamValues(chunk, startPos);
  }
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
  // The plug-in worker's other jobs (see RequestWorkerTasks): run by the
  // worker, with the instance pinned and under the instance mutex, after
  // the instance's parameter pass.
  virtual void RunWorkerTasks() {}
  // Tells the host's latency listeners (see PostLatencyChanged).
  virtual void SendLatencyChanged() {}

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

  // --- parameter changes: one ordered stream per instance ---
  // Every set-parameter call, on any thread, appends (index, value) to the
  // instance's bounded first-in first-out queue; no thread stores or
  // handles a parameter out of its turn, so changes take effect in the
  // order the queue has them, with the values the host sent, and a later
  // change always wins over an earlier one. The value get-parameter answers
  // is published with the change's number for its parameter before the
  // change is appended: when two threads race, the queue may hold the newer
  // number first, and the older one is then passed over when its turn
  // comes, so get-parameter, the stored value and an overflow's re-handling
  // agree on which change of a parameter is the last.
  //
  // A thread that may wait - every thread but the rendering one while it
  // renders in real time - takes the instance mutex and runs the queue to
  // its end, deferred work included, before its call returns (RunParamQueue),
  // so its own change takes effect after every change appended before it.
  // Calls that read or replace values as a whole (state save and restore,
  // preset load and save, initialise, the editor's tick and edits) run the
  // queue first on whatever thread they come, the rendering thread
  // included: they are not real-time work.
  //
  // Render mode (the rendering thread in real time, the last thread that
  // entered the render path while the host has not set the offline-render
  // property): the render path and set-parameter never wait; they try-lock
  // the mutex and take the queue in render mode, where the handler makes
  // only single atomic stores and queued calls. What would allocate, free,
  // build or replace objects, or re-define a parameter, the handler passes
  // to DeferParamChange (and so every handler call after it in that
  // change); the deferred change and everything behind it then wait for the
  // plug-in's worker (see PluginWorker), woken by one non-blocking post, or
  // for the next thread that may wait. A queue that overflows is recorded:
  // the next pass takes the queue and then stores every parameter's newest
  // value and handles every parameter in index order, as initialise does.
  //
  // An offline render (the host set the offline-render property) waits for
  // the mutex and runs the whole queue, rebuilds included, before it calls
  // host code and renders; set-parameter on its thread waits likewise. Two
  // offline renders of the same input with the same changes are the same,
  // bit for bit.

  // The render path, at the start of every call. Hosts render one instance
  // from a pool of threads in turn: every thread that has rendered it is a
  // rendering thread, not only the last one (the most recent
  // kRenderingThreads of them are kept).
  void NoteRenderingThread();
  bool OnRenderingThread() const;
  // Whether the calling thread may wait for the instance: any thread but a
  // rendering one (or one with a real-time scheduling policy, which may
  // render another instance) while this one renders in real time.
  bool MayWaitForInstance();
  // Set-parameter (the adapter checks the index): appended to the queue;
  // then run with the queue (a thread that may wait) or taken in render
  // mode as far as it can be without waiting.
  void SetParamFromHost(int32_t paramIdx, float value);
  // The render path in real time, after its argument checks: takes the
  // queue in render mode when nothing is deferred and the mutex is free.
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
  // Waits for the instance mutex and runs the queue to its end: the
  // deferred handler calls, every queued change in its turn, an overflow's
  // re-handling; then, except on the worker, shows the editor the values
  // of changes made where it could not be shown. Any thread, the rendering
  // one too (a call that is not real-time work); nested in a pass it does
  // nothing. Tests and fuzz targets with the worker off drain the queue
  // with it.
  void RunParamQueue();
  // The value get-parameter answers: the newest value the host sent, also
  // while that change still waits in the queue (then as sent, not clamped).
  double HostParamValue(int32_t paramIdx) const;

  // Whether nothing waits in the queue and nothing is deferred.
  bool ParamQueueSettled() const { return !HasDeferredParamWork() && mParamFifo.Empty(); }
  // Polls until the queue has settled; false when it has not within the
  // given seconds.
  bool WaitForParamQueueSettled(double seconds) const;
  // How many changes the queue (or the list of deferred changes) could not
  // keep.
  int64_t ParamQueueOverflowCount() const { return mQueueOverflows.load(std::memory_order_relaxed); }
  int64_t ParamQueueCapacity() const { return mParamFifo.Capacity(); }
  // Takes the instance out of the worker's registry and waits until the
  // worker has left it (never for a host callback: the worker sends its
  // notifications after it has left). A class whose handler uses its own
  // members calls it first in its destructor; the component entry's close
  // calls it before deleting the instance. Safe to repeat.
  void LeaveWorker();

  // --- the plug-in worker
  // Any thread, the rendering thread too: asks the worker to run this
  // instance's RunWorkerTasks. Sets a flag and posts the worker's wake-up
  // (one non-blocking post; no lock, no allocation). The worker clears the
  // flag before the call, and treats a set flag as it treats deferred
  // parameter work: it wakes for it, and retries an instance whose mutex
  // was busy.
  void RequestWorkerTasks();
  // Whether a deferred change (or an overflow) waits for a pass.
  bool HasDeferredParamWork() const {
    return mDeferred.load(std::memory_order_acquire) || mQueueOverflowed.load(std::memory_order_acquire);
  }
  // Whether the worker has something to do here.
  bool HasWorkerWork() const {
    return HasDeferredParamWork() || mWorkerTasksRequested.load(std::memory_order_acquire) ||
           mLatencyPosted.load(std::memory_order_acquire);
  }
  // The worker's pass over this instance (pinned): try-locks the mutex and
  // runs the queue and the tasks asked for. The worker's HostCallScope
  // holds the notifications made meanwhile, to be sent once the instance is
  // left. False when it is to be tried again after a short pause: the
  // mutex was busy, or the tasks asked to run again.
  bool RunWorkerPass();

  // --- notifications the rendering thread posts
  // The rendering thread in real time calls no host code, and finding a
  // listener takes a lock: a notification it makes is posted instead (an
  // atomic flag and, when the flag was down, one non-blocking wake of the
  // worker). The worker's pass, or the next thread that runs the queue,
  // sends it under the instance mutex before the notifications of its own
  // pass, so listeners hear the changes in the order they were made.
  void PostLatencyChanged();
  // A thread that may wait (an offline render after its block): sends what
  // was posted, held in the thread's HostCallScope when one is open.
  void SendPostedNotifications();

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

  // The render path: whether this render call may wait (an offline render),
  // for the engine's structure lock among others. Rendering thread only.
  bool RenderCallMayWait() const { return mRenderCallMayWait; }
  void SetRenderCallMayWait(bool wait) { mRenderCallMayWait = wait; }

 private:
  std::atomic<double> mLastUsableRate{44100.0};
  static constexpr uint32_t kRenderingThreads = 16;
  std::atomic<std::thread::id> mRenderingThreads[kRenderingThreads]{};
  std::atomic<uint32_t> mNextRenderingThread{0};
  // Set while the rendering thread runs the handler. A flag per instance
  // rather than a thread-local pointer: the component is a loaded module,
  // where the first touch of a thread-local on a new thread may allocate.
  std::atomic<bool> mRenderMode{false};
  // A latency change the rendering thread made whose listeners are still
  // to hear of it.
  std::atomic<bool> mLatencyPosted{false};
  // Instance mutex held.
  void SendPostedLocked();

  // Per parameter: the newest value sent with its number (number in the
  // high half, the 32-bit float's bits in the low one, published together),
  // and the number of the last one stored (instance mutex; atomic for
  // get-parameter).
  struct SentValue {
    std::atomic<uint64_t> newest{0};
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
  std::atomic<bool> mWorkerTasksRequested{false};
  // A pass runs on the thread that holds the mutex (instance mutex).
  bool mInPass = false;
  ParamIndexSet mQueuedEditorUpdates;
  bool mRenderCallMayWait = false;  // rendering thread

  // Guarded by the worker's registry lock.
  friend class PluginWorker;
  int32_t mWorkerPins = 0;

  // Publishes value as the newest sent for paramIdx; its number.
  uint32_t PublishSentValue(int32_t paramIdx, float value);
  void ApplyQueuedChange(const ParamChangeFifo::Entry& e);
  void ShowQueuedChangeOnEditor(int32_t paramIdx, double value);
  // Under the mutex: the deferred handler calls, the queue to its end (a
  // change being appended is waited for), an overflow's re-handling.
  void RunParamPassLocked();
  // Under the mutex: the rendering thread takes the queue in render mode up
  // to a deferred change.
  void TakeQueueInRenderMode();
  void QueueOverflowed();
};
