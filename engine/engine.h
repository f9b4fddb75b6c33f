#pragma once
// The audio engine of one plug-in instance: four stereo delay lines with
// their effect slots, feedback matrix and tapped mode, the modulators, the
// master chain with the output limiter, the block framing and the resets.
// The main plug-in class owns one and calls Process from its render path.
//
// Threads. Process runs on the audio thread. It tries the context's
// structure lock once per call and outputs silence when another thread
// holds it; it never waits, allocates, frees or does I/O, except that the
// sample-rate reset inside it (re)allocates the delay memories and the
// effects' rings that follow the rate. Settings
// are made through the Set... operations below from any thread: an
// independent value is one atomic store; an operation that changes several
// values together, or builds, replaces or clears engine objects, takes the
// structure lock (noted "locks"). Choices, counts and indices are
// range-checked here; a non-finite value changes nothing. Replaced effect
// instances are released after the lock is given back, on the caller's
// thread.
#include <array>
#include <atomic>
#include <bit>
#include <cstdint>
#include <limits>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>
#include <mutex>

#include "engine/block_smoother.h"
#include "engine/circular_delay_buffer.h"
#include "engine/context.h"
#include "engine/cutoff_glide.h"
#include "engine/dc_remover.h"
#include "engine/dynamics.h"
#include "engine/editor_readings.h"
#include "engine/engine_host.h"
#include "engine/kvq_multi_delay.h"
#include "engine/master_limiter.h"
#include "engine/modulators.h"
#include "engine/relaxed.h"
#include "engine/scoped_timer.h"
#include "engine/slot_factory.h"
#include "engine/switch_fade.h"
#include "engine/vp_biquad.h"

// Signal points of a line, in the order of the "Master FX Source" choices.
enum LinePoint : int32_t { kPointInput = 0, kPointPre, kPointDelay, kPointPost, kPointOut, kPointCount };
// A direct-out choice beside the points: the blocks the line's delay read
// produced in the current block. Routes M-L and M-R read one channel and put
// it on both sides, so the DELAY point's other block is then not written:
// whatever takes the DELAY point as a source (direct out, master-effect
// send, an input or follower that takes it) reads these blocks instead.
constexpr int32_t kDelayOutputRef = kPointCount;
constexpr bool ReadsDelayOutput(int32_t point) { return point == kPointDelay || point == kDelayOutputRef; }
// Modulation sources, in the order of the modulation-source choices.
enum ModSource : int32_t {
  kModOff = 0,
  kModLfo1 = 1,   // ..4
  kModGate1 = 5,  // ..8
  kModEnv1 = 9,   // ..10
  kModLogic1 = 11,  // ..14
  kModSourceCount = 15
};
// One-block trigger flags, in the order of the LFO trigger choices: 0 OFF
// (never set), 1 QUARTER (beat), 2 BAR, 3 2BARS (odd bar), 4-5 ENV1-2,
// 6-9 GATE1-4 LEVEL, 10-13 GATE1-4 START.
inline constexpr int32_t kTriggerCount = 14;
// Slot kinds; slot index = line + 4 * kind.
enum SlotKind : int32_t { kSlotPre = 0, kSlotFeedback = 1, kSlotPost = 2 };

class Engine {
 public:
  static constexpr int32_t kBlock = EngineContext::kBlock;
  static constexpr int32_t kLines = 4;
  static constexpr int32_t kSlots = 12;
  static constexpr int32_t kTaps = 16;
  static constexpr int32_t kUnits = 4;

  struct Line;
  // A modulation depth as the blocks read it: it follows the depth set once
  // per block (audio thread), so a moved depth does not move the modulated
  // value at once by the modulator's swing. A settled depth reads the bits
  // it was set to.
  struct GlidingDepth {
    Relaxed<double> now{0.0};
    BlockGain gain;
    // True when it rests there: a Next towards the same target would
    // change nothing.
    bool Next(double target, double rate) {
      gain.Next(target, rate);
      now = gain.To();
      return gain.Settled() && std::bit_cast<uint64_t>(gain.To()) == std::bit_cast<uint64_t>(target);
    }
  };
  // A delay time's modulation depth as the reads take it (the delay's, in
  // samples; the taps', in seconds). A moved depth moves the delay it
  // modulates by at most one sample per sample for each unit of the
  // modulating signal, in a straight line across each block, which the
  // read takes as it takes a delay's glide: the read's pitch bends by at
  // most an octave (down to standing still, up to twice its speed) however
  // far the depth moves the delay, where a gain's 5 ms would sweep it by
  // thousands of samples in a few blocks. The first value, and a settled
  // depth, read the bits they were set to.
  struct DelayTimeDepth {
    Relaxed<double> now{0.0};
    Relaxed<double> before{0.0};  // now as the block before read it
    bool started = false;
    // The block's step towards `target`, by at most `step` (a block's
    // samples, in the depth's unit). True when it rests there: a Next
    // towards the same target would change nothing.
    bool Next(double target, double step) {
      const double was = now;
      if (!started || !std::isfinite(was)) {
        started = true;
        now = target;
        before = target;
      } else {
        before = was;
        now = was + std::clamp(target - was, -step, step);
      }
      const double at = now;
      auto bits = [](double v) { return std::bit_cast<uint64_t>(v); };
      return std::isfinite(at) && bits(before) == bits(at) && bits(at + std::clamp(target - at, -step, step)) == bits(at);
    }
  };
  // A slot effect's modulation depth as its blocks read it. The blocks form
  // the modulated value once per block and design from it as it comes (a
  // glide of their own would slow the modulation down), so a moved depth
  // reaches them through the glide a moved knob takes, in the measure of
  // the knob it modulates (value = knob + source x depth): each block's
  // step is a small one, where a 5 ms smoother moves the knob by over a
  // tenth of the swing a block. A settled depth reads the bits it was set
  // to.
  struct GlidingKnobDepth {
    Relaxed<double> now{0.0};
    CutoffGlide glide{GlideMeasure::Scaled(CutoffGlide::kKnobPitch)};
    // True when it rests there (Follow then gives the target, as now holds).
    bool Next(double target, double rate) {
      now = glide.Follow(target, rate);
      return glide.Rests(target);
    }
  };
  struct Slot {
    Relaxed<int32_t> type{0};
    // Stored after a clear asked with it (seen in that order).
    std::atomic<uint8_t> on{0};
    SlotInstances instances;  // changed only under the structure lock
    Relaxed<const double*> wetMod{nullptr};
    Relaxed<double> wetDepth{0.0};
    int32_t paramSource[5] = {};
    Relaxed<double> paramDepth[5];
    // Per parameter, the taps (bit t: instances 2t and 2t + 1) whose depth
    // is the zero value instead of paramDepth: tap lanes whose step
    // modulation is off. Written with the edit lock held.
    uint32_t zeroDepthTaps[5] = {};
    // paramDepth as the instances read it (those that move a depth
    // themselves read paramDepth: DSPShell::MovesOwnDepth).
    std::array<GlidingKnobDepth, 5> paramDepthNow;
    BlockSmoother wetSmoother;
    // The mix as the blocks apply it: a stereo effect's, and each
    // instance's own (audio thread).
    BlockGain wetGain;
    std::array<BlockGain, kMaxSlotInstances> wetGains;
    // Each instance's hand-over when the slot is switched (audio thread);
    // forgotten with the instances they served.
    std::array<SwitchFade, kMaxSlotInstances> fades;

    // The switch as this block takes it (audio thread): read once at the
    // block's start, after which a clear asked with a switch on is seen.
    bool onInForce = false;
    // The first pair is cleared at the start of the next block, before a
    // switch on stored after the request is taken (StartSlotFirstPairCleared).
    std::atomic<uint8_t> startCleared{0};

    // An effect is chosen and the slot is switched on.
    bool Active() const { return type != 0 && onInForce; }
    // Instance i was on when it last ran, or is still handing back to the
    // signal after its switch went off: it is run again (see
    // SwitchFade).
    bool Live(int32_t i) const { return i < instances.count && instances.items[i] && fades[i].Live(); }
    // The slot runs: active, or its first pair still handing back.
    bool Runs() const { return Active() || Live(0) || Live(1); }
  };

  // Builds every engine object (at 44100 Hz). The owner then runs the
  // sample-rate reset once and clears the initialising flag, which the
  // engine starts with.
  explicit Engine(EngineHost& host, EngineAllocator* allocator = nullptr);
  ~Engine();
  Engine(const Engine&) = delete;
  Engine& operator=(const Engine&) = delete;

  // ---- operations
  // The render call: inputs holds at least 2 channels (4 when the side chain
  // is connected), outputs 2. In real time it only tries the structure
  // lock and outputs silence while the structure is rebuilt or a load runs;
  // with mayWait (an offline render) it waits for both instead.
  void Process(const double* const* inputs, double* const* outputs, int32_t frames, bool mayWait = false);
  // Drops the engine's audio history (structure lock held or not rendering).
  void ClearAllDsp();
  // The reset action: fade-in restart and ClearAllDsp (locks).
  void ResetAndFadeIn();
  void ClearModBuffers();
  // The sample-rate reset for the host's rate (audio thread inside Process,
  // or the constructor).
  void RebuildForSampleRate();
  // The delay-memory samples that one block zeroes at most, all lines
  // together, after their switches: a fixed number of bytes per second of
  // audio (kZeroBytesPerSecond), so that the zeroing takes the same small
  // share of every render call at every rate. A line waits silent while its
  // memory is zeroed: a ring written full (8 s) takes 11 ms at 44.1 kHz,
  // 46 ms at 192 kHz.
  static constexpr double kZeroBytesPerSecond = 512.0 * 1024.0 * 1024.0;
  static int64_t ZeroSamplesPerBlock(double rate);

  // ---- delay memory off the audio thread (engine_memory.cpp). The delay
  // memories and offset rings are zero-filled allocations whose pages are
  // not touched until a line writes them, so only the lines that run become
  // resident. None of these runs on the audio thread, nor two at once (the
  // owner runs them under its instance mutex).
  // Initialise: when the host will render at `hostRate` and the engine has
  // not reset for it, sets aside the memory the render call's reset will
  // take (which then neither allocates it nor clears it), the running
  // lines' part resident, and takes the structure lock to hand it over.
  // Then RunMemoryTasks.
  void PrepareForRate(double hostRate);
  // Frees what waits in the queue of frees (EngineContext::LetGo), sizes a
  // fresh master effect the render path sent back (built before a rate
  // change it has reset for) and hands it in again, then
  // MakeRunningLinesResident; where that fails, asks to run again
  // (EngineHost::MemoryTasksAgain).
  void RunMemoryTasks();
  // Makes the memory every switched-on line writes resident (the memory in
  // place, or that set aside for the next reset), so that the audio thread
  // does not wait for the system at its first writes there. Never waits for
  // the structure lock. False when a block could not be made resident.
  bool MakeRunningLinesResident();

  EngineContext& Context() { return mCtx; }
  EngineHost& Host() { return mHost; }
  std::recursive_mutex& StructureLock() { return mCtx.structureLock; }
  // Serialises the threads that edit slot lists (ReplaceSlot, SetSlotParam
  // and the setting table); never taken by the audio thread. Lock order:
  // the plug-in's instance mutex, this lock, the structure lock.
  std::recursive_mutex& EditLock() { return mEditLock; }

  // The setting table's memory of modulation source and depth pairs (edit
  // lock held).
  std::map<std::string, std::pair<int32_t, double>> modSettings;

  // ---- silence flags (written by the owner; the audio thread outputs
  // silence while any is set)
  std::atomic<uint8_t> initialising{1};
  std::atomic<uint8_t> stateLoading{0};
  std::atomic<uint8_t> presetLoading{0};
  std::atomic<uint8_t> memoryFailed{0};
  // Restart the output fade-in at the next engine block.
  std::atomic<uint8_t> restartFade{0};

  // ---- what the editor reads
  std::atomic<uint8_t> tempoChangedForEditor{0};
  Relaxed<double> secondsPerBeatShown{0.5};
  BlockSmoother meterSmoothers[2];
  BlockSmoother lineMeterSmoothers[kLines][2];
  // The meters' one-pole coefficients {a, 1 - a}, set by the sample-rate
  // reset, and the last block's readings.
  Relaxed<double> meterCoefficient{0.0};
  Relaxed<double> meterComplement{1.0};
  EditorReadings readings;

  // ---- line settings (line 0..3; ch 0 left, 1 right)
  void SetLineOn(int32_t line, bool on);
  void SetDelayOn(int32_t line, bool on);
  // 0 MONO, 1 LEFT, 2 RIGHT, 3 STEREO, 4 MASTER-FX, then the line's SLOT
  // choices (line 2: 5 SLOT 1; line 3: 5-7 SLOT 1, SLOT 2, SLOT 1+2; line 4:
  // 5-11 SLOT 1, 2, 3, 1+2, 1+3, 2+3, 1+2+3). Locks.
  bool SetLineInput(int32_t line, double choice);
  void SetInputGain(int32_t line, double gain);
  void SetInputGainMod(int32_t line, double source, double depth);
  void SetOffset(int32_t line, int32_t ch, double seconds);
  // 0 FORWARD, 1 BACKWARD, 2 GRAIN, 3 TAPPED; clears the line's memory, in
  // its next block once its output has faded out (TakeLineSwitches).
  bool SetLineMode(int32_t line, double mode);
  // 0 DUAL .. 8 M-R.
  bool SetRoute(int32_t line, double route);
  void SetProportionalFeedback(int32_t line, bool on);
  // 1.0: times in seconds; any other value: times in beats.
  void SetTimeFactor(int32_t line, double factor);
  void SetTime(int32_t line, int32_t ch, double value);
  void SetSpread(int32_t line, int32_t ch, double samples);
  void SetFeedback(int32_t line, double amount);
  void SetFeedbackMod(int32_t line, double source, double depth);
  void SetLineModDepth(int32_t line, double depth);
  void SetOutputFactor(int32_t line, double factor);
  void SetDirect(int32_t line, double amount);
  void SetPan(int32_t line, double pan);
  void SetPanMod(int32_t line, double source, double depth);
  void SetLevel(int32_t line, double level);
  void SetLevelMod(int32_t line, double source, double depth);
  void SetWidth(int32_t line, double percent);
  void SetPanBeforeWidth(int32_t line, bool on);
  // 0 NORM, 1 SWAP, 2 MUTE.
  bool SetOutputMode(int32_t line, double mode);
  void SetMasterSendOn(int32_t line, bool on);
  void SetSend(int32_t line, double amount);
  void SetSendMod(int32_t line, double source, double depth);
  // A LinePoint.
  bool SetSendSource(int32_t line, double point);
  // A LinePoint, kDelayOutputRef, or -1 for none.
  bool SetDirectOut(int32_t line, double point);
  // A trigger choice (0..13).
  bool SetReverseTrigger(int32_t line, double choice);
  // Modulation of the delay objects' slots 0 (time), 3 (position), 4
  // (grain speed), 5 (grain size), 6 (tapped time): which = 0..4.
  bool SetDelayMod(int32_t line, int32_t which, double source, double depth);
  void SetMatrixOn(int32_t line, bool on);
  void SetMatrixGain(int32_t line, int32_t from, double gain);
  // Both delay objects of a line (filters, grain and reverse settings).
  KVQMultiDelay& Delay(int32_t line, int32_t ch);

  // ---- tapped mode
  bool SetLastTap(int32_t line, double tap);      // 0..15
  bool SetFeedbackTap(int32_t line, double tap);  // 0..15
  void SetTapToDelayOut(int32_t line, bool all);
  void SetTapTimebase(int32_t line, double beatsPerStep);  // 0 = free
  void SetFreeTapTime(int32_t line, double seconds);
  void SetSwell(int32_t line, double swell);
  void SetSwing(int32_t line, double swing);
  // kind 0 time, 1 level, 2 pan.
  bool SetTapStep(int32_t line, int32_t kind, int32_t tap, double value);
  bool SetTapStepDepth(int32_t line, int32_t kind, double value);
  // Rows 2j, 2j+1: left and right tap switches of line j; 8+j: tap effects.
  bool SetTapMask(int32_t row, double mask);
  bool SetTapPanMode(int32_t line, double mode);  // 0..3
  bool SetTapFxParam(int32_t line, int32_t lane, double choice);  // 0..5

  // ---- effect slots (slot = line + 4 * kind)
  // Builds the slot's instances on the calling thread and swaps them in
  // under the lock (1 pair, 16 for POST); the old ones are released after.
  // An id without a class leaves empty handles. False for a bad slot.
  bool ReplaceSlot(int32_t slot, int32_t effectId);
  void SetSlotOn(int32_t slot, bool on);
  // SetParam(k, value) on every instance of the slot.
  void SetSlotParam(int32_t slot, int32_t k, double value);
  bool SetSlotParamMod(int32_t slot, int32_t k, double source, double depth);
  bool SetSlotWetMod(int32_t slot, double source, double depth);
  const Slot& GetSlot(int32_t slot) const { return mSlots[slot]; }

  // ---- what the parameter handler drives beyond the settings (engine_handler_ops.cpp)
  // Line j was switched off: its delay memories, signal points and direct
  // output are cleared, by its next block once its output has faded out
  // (no lock; TakeLineSwitches).
  void ClearLineSignals(int32_t line);
  // Line j's delay path was switched on (memories and write buses cleared)
  // or off (its DELAY point cleared), taken as ClearLineSignals is.
  void ResetLineDelayPath(int32_t line, bool on);
  // Both delay objects of line j start from silence and jump to their
  // times. Locks.
  void ClearLineDelays(int32_t line);
  // Whether a slot holds effect instances (its first one).
  bool SlotHasInstances(int32_t slot) const;
  // SetParam(k, value) on the two instances of tap pair `pair` only.
  void SetSlotPairParam(int32_t slot, int32_t pair, int32_t k, double value);
  // The depth every instance's modulation of parameter k follows (one store).
  void SetSlotParamDepth(int32_t slot, int32_t k, double depth);
  // The source of parameter k on every instance of the slot.
  bool SetSlotParamSource(int32_t slot, int32_t k, double source);
  // The taps whose parameter-k modulation has the zero depth (bit t).
  void SetSlotZeroDepthTaps(int32_t slot, int32_t k, uint32_t taps);
  // The first pair's bypass, and its state cleared. Locks.
  void ResetSlotFirstPair(int32_t slot, bool bypass);
  // The first pair out of bypass, its state cleared by the audio thread at
  // its next block, before a switch on stored after this call starts it:
  // no lock, so no render call goes silent for it, and no clear comes
  // after the pair has started at the signal.
  void StartSlotFirstPairCleared(int32_t slot);
  // The master effect in use is bypassed or not; taken out of bypass it
  // starts cleared. Any thread; no lock.
  void SetMasterBypass(bool bypass);
  // The master-effect return blocks are cleared at the start of the next
  // engine block (so that automation never holds the structure lock).
  void RequestMasterReturnClear() { mMasterReturnClear.store(1, std::memory_order_release); }
  // An LFO's or an envelope follower's output block reads zero. Locks.
  void ClearLfoOutput(int32_t f);
  void ClearEnvelopeOutput(int32_t u);
  // A new held value in [0, 1] for LFO f's sample-and-hold, drawn from the
  // instance's generator. Locks.
  void DrawLfoHeldValue(int32_t f);
  // The global width as the master chain applies it.
  struct WidthMatrix {
    double mid, side;
    bool active;
  };
  static WidthMatrix GlobalWidthMatrix(double percent);
  WidthMatrix GlobalWidth() const { return GlobalWidthMatrix(mGlobalWidth); }
  // The tempo of the last block (120 before the first), for other threads.
  Relaxed<double> tempoShown{120.0};

  // ---- master chain
  // 0 OFF, 1..7 the master effects: which one the chain plays from the next
  // render call on, as it is.
  bool SetMasterEffect(double choice);
  // A type the user or the host picks (0 OFF, 1..7), in two steps. Choose:
  // a fresh effect of that type, cleared and not bypassed, is built on the
  // calling thread, and settings (SetMasterParam) reach it from now on;
  // the type picked again plays on as it is. Commit: the effect is handed
  // to the render path with its settings made, which puts it in place
  // between two render calls; the chain then cross-fades from the effect it
  // played to the new one (or to none for OFF). Neither takes a lock the
  // render call needs, so rendering goes on meanwhile. One thread at a time
  // (the owner's instance mutex); Choose frees what the render path has
  // put aside since.
  bool ChooseMasterEffect(double choice);
  void CommitMasterEffect();
  void SetMasterFxLevel(double level);
  void SetGlobalWidth(double percent);
  void SetWetLevel(double level);
  void SetDryLevel(double level);
  void SetOutputLevel(double level);
  void SetTrimGain(double gain);
  // 0 OFF, 1 SLOW I, 2 SLOW II, 3 FAST.
  bool SetLimiterMode(double mode);
  void SetLimiterGain(double db);
  void SetMainModDepth(double depth);
  void SetFeedbackMaster(double amount);
  void SetDelayTimeScale(double scale);
  void SetMainModRate(double hz);
  bool SetMainModWave(double wave);  // 0..5
  void SetMainModOffset(double offset);
  void SetMainModLevel(double depth);
  // The master effect of choice 1..7 that settings reach (the newest built,
  // also while it waits to be put in place); null for any other choice.
  DSPShell* MasterEffect(int32_t choice) const;
  // The master effect of the choice in force; null while OFF.
  DSPShell* MasterEffectInUse() const { return MasterEffect(mMasterEditChoice); }
  // SetParam(k, value) on the master effect in use; nothing while OFF.
  void SetMasterParam(int32_t k, double value);

  // ---- envelope followers (0, 1)
  void SetEnvelopeOn(int32_t u, bool on);
  // 0 IN MONO, 1 IN LEFT, 2 IN RIGHT, 3 + 3k.. SLOTk M/L/R, 15 SIDECHAIN, 16 MASTER FX.
  bool SetEnvelopeSource(int32_t u, double choice);
  void SetEnvelopeListen(int32_t u, bool on);
  Envelope& GetEnvelope(int32_t u) { return *mEnvelopes[u]; }

  // ---- LFO units, step gates, logic units (0..3)
  LfoUnit& Lfo(int32_t f) { return *mLfos[f]; }
  ArpGate& Gate(int32_t g) { return *mGates[g]; }
  LogicUnit& Logic(int32_t f) { return mLogic[f]; }
  void SetLfoOn(int32_t f, bool on);
  bool SetLfoTrigger(int32_t f, double choice);
  bool SetLfoFrequencyMod(int32_t f, double source, double depth);
  void SetGateOn(int32_t g, bool on);
  // 0 none (clocked), 1..13 a trigger choice.
  bool SetGateTrigger(int32_t g, double choice);
  void SetLogicOn(int32_t f, bool on);
  bool SetLogicSource(int32_t f, int32_t which, double source, double depth);
  bool SetLogicOp(int32_t f, double op);
  bool SetLogicDepthMod(int32_t f, double source, double depth);

  // ---- signal blocks for wiring (fixed for the engine's life)
  // The block of a modulation source, null for OFF or a bad choice.
  const double* ModBlock(int32_t source) const;
  const uint8_t* TriggerFlag(int32_t choice) const;
  const double* PointBlock(int32_t line, int32_t point, int32_t ch) const;
  // Channel ch of a line's direct output as it stands in the current block.
  const double* DirectOutBlock(int32_t line, int32_t ch) const;
  // Channel ch of the blocks the line's delay read produced in the current
  // block (both sides the one channel read on routes M-L and M-R).
  const double* DelayOutputBlock(int32_t line, int32_t ch) const;

  // ---- state for tests and the editor (audio thread's values)
  const Line& GetLine(int32_t line) const { return *mLines[line]; }
  double FadeGain() const { return mFadeGain; }
  double BeatPosition() const { return mBeatPosition; }
  double SecondsPerBeat() const { return mSecondsPerBeat; }
  double BeatsPerSample() const { return mBeatsPerSample; }
  uint8_t Trigger(int32_t choice) const { return mTrig[choice]; }
  const MultiLFO& GlobalModulator() const { return mGlobalMod; }
  MasterLimiter& Limiter() { return *mLimiter; }
  int32_t LimiterModeInForce() const { return mLimiterModeStored; }

 private:
  friend struct EngineTestAccess;
  void EngineBlock();
  // The band-limit of the input blocks and their mono sum, once a block:
  // by the first line that reads them, before it does or inside its read
  // (RunLine), or after the lines when none does.
  void FilterInput();
  void FinishInput();  // the mono sum of the filtered blocks
  // A line's block: RunLine where it runs this block, else RestLine (its
  // reads marked paused, and the chaining buses it feeds cleared where a
  // line reads them; nothing to do once paused while no line reads them).
  void RunLine(int32_t j);
  void RestLine(int32_t j);
  // The depths line j's modulation reads this block (see Line::depthsAsked).
  // One test while no depth was set and none glides.
  void FollowDepths(int32_t j) {
    Line& l = *mLines[j];
    // A plain load first: the locked exchange only when a depth was set.
    if (l.depthsGliding || (l.depthsAsked.load(std::memory_order_relaxed) &&
                            l.depthsAsked.exchange(0, std::memory_order_acq_rel)))
      StepDepths(l, j);
  }
  void StepDepths(Line& l, int32_t j);
  void AskLineDepths(int32_t j) { mLines[j]->depthsAsked.store(1, std::memory_order_release); }
  void AskLineGains(int32_t j) { mLines[j]->gainsAsked.store(1, std::memory_order_release); }
  // The line's gains stand as they stood at the end of its last full block
  // (Line::gainsRest): its block may skip stepping them.
  bool GainsRest(const Line& l) const;
  // Notes at the end of a full block whether the gains all stand.
  void NoteGainsRest(Line& l, bool stepsRest);
  // A line's input step: its source times the input ramp into the blocks
  // that are copies of it (the INPUT point; PRE and the write bus where
  // those are plain copies of the input), after the band-limit when no line
  // has run it yet; then the offset rings take the INPUT point.
  struct LineInput {
    const double* source[2];
    const double* ramp;
    double* copies[3];
    int32_t copyCount;
  };
  void TakeLineInput(Line& l, const LineInput& input);
  // The whole samples offset channel ch reads at for its setting, and
  // whether the channel reads other than those (still gliding to them).
  int64_t OffsetTarget(const Line& l, int32_t ch) const;
  bool OffsetMoves(Line& l, int32_t ch, double target);
  double mOffsetGlideStep = 0.0;  // the glide's one-pole coefficient at the rate
  // The block of offset channel ch (its input block `in` where it reads
  // at 0), gliding towards `target` samples.
  const double* ReadOffset(Line& l, int32_t ch, double target, const double* in);
  // Whether the band-limit can run inside a line's read of the input
  // (ReadTakingInput): no line has run it, the line reads the engine's
  // input, and the processor has the level the fused loop is built for.
  // Gives the band-limit's states.
  bool InputFilterGoesInRead(const LineInput& input, IirState* (&band)[2]);
  // The DUAL read of a line into its DELAY point with the line's write
  // going along (FeedLine's steps on the softly limited read), sample by
  // sample, when the pair reads as one; ReadTakingInput takes the line's
  // input in the same loop, the band-limit with it.
  void ReadWritingAlong(Line& l, const double (&delays)[2]);
  void ReadTakingInput(Line& l, const double (&delays)[2], const LineInput& input, IirState* const (&band)[2]);
  // The work blocks into the line's delay memories.
  void WriteLineBlocks(Line& l);
  void RunTapped(int32_t j, double feedbackAmount, double modLeft, double modRight);
  void FeedLine(int32_t j);
  void MasterChain();
  // Render call, before anything else: puts in place the master effects
  // built for it, when the ones they displace are silent, and takes the
  // choice the chain plays for the call.
  // `mayWait`: the render call may wait (offline), and a fresh effect built
  // for another rate is sized here; in real time it goes back to another
  // thread for that (SizeStaleMaster) while the chain plays on as it is.
  void TakeMasterChoice(bool mayWait);
  // Off the audio thread: sizes the bundle sent back for the rate in use,
  // and publishes it again.
  void SizeStaleMaster();
  // A fresh effect of choice c (1..7) for the bundle on its way in.
  bool BuildMasterEffect(int32_t c);
  // Leaves e as the sample-rate reset leaves a master effect: following the
  // rate in use, its memory sized for it and cleared, its settings kept.
  // False when the memory could not be had (e is cleared all the same);
  // with `report` the failure is then shown and marked as the reset's is.
  bool SizeMasterForRate(DSPShell& e, bool report);
  // Whether a master effect runs in this block, chosen or handing over
  // (audio thread): the lines send to it only then.
  bool MasterRuns() const {
    if (mMasterInForce != 0 || mMasterLeaving) return true;
    if (mMasterAtRest) return false;
    for (const SwitchFade& f : mMasterChoiceFades)
      if (f.Live()) return true;
    return false;
  }
  // A master effect on the pair of blocks `io` in place, through its bypass
  // hand-over and at its share of the choice's hand-over.
  void RunMasterEffect(DSPShell& e, SwitchFade& choice, SwitchFade& bypass, double (*io)[kBlock]);
  // The master chain's effects on the send, their return added to the wet
  // sum (MasterChain, where a choice or a hand-over is in force).
  void RunMasterEffects();
  void TurnMasterHandOvers();
  void RunEnvelopes();
  void RunModulators();
  // `on`: whether the slot (or the tap's effect) is switched on; a slot
  // switched off is run while it hands back to the signal.
  void RunFxSlot(double* left, double* right, int32_t line, int32_t kind, int32_t channel, bool on);
  // Instances `first` (even) and first + 1 of a slot, each on its own
  // channel: RunFxSlot on the left and then on the right, with the same
  // results; two biquad filters run side by side.
  void RunFxSlotChannels(double* left, double* right, int32_t line, int32_t kind, int32_t first, bool on);
  // One instance's block on its channel, RunFxSlot's channel path: the
  // instance, its switch and its wet share (false: nothing to do); for a
  // run beside another instance's, its switch's steps before the run; and
  // the wet mix after it (the switch's End done where the effect ran).
  struct ChannelBlock {
    DSPShell* e;
    SwitchFade* fade;
    double* io;
    double* temp;
    double wet;
    const BlockGain* wetGain;  // the mix's move across the block
    bool run;  // the effect runs, else the block passes through
  };
  bool TakeChannel(ChannelBlock& c, Slot& s, int32_t channel, double* io);
  void StartChannel(ChannelBlock& c, bool on);
  void FinishChannel(const ChannelBlock& c);
  // The editor's readings (audio thread): the inputs before they are
  // filtered, after every block (their peak as the input pass found it, a
  // NaN when it met one: then from the ring half again); the rest after the
  // last block a render call finished.
  void PublishInputPeaks(const double* ring, double peak);
  void PublishEditorReadings();
  // The tapped mode's swell: up to 16 copies of a tap's read from further
  // back, the same distances behind every tap of a block.
  struct SwellCopies {
    double behind[16], weight[16];
    int32_t count = 0;
  };
  SwellCopies SwellCopiesFor(double swell) const;
  // Line l's copies for `swell`, kept while the swell and the rate stand.
  const SwellCopies& HeldSwellCopies(Line& l, double swell) const;
  // t += the copies `c` behind a tap at `u`. Where the block before took
  // other copies (`from`, behind the tap at `uFrom`), each copy's delay and
  // weight go from there to here in a straight line across the block: the
  // copies read at whole samples, and moved at once, their reads would
  // step. `along` (when not null) gives the way instead: at sample i each
  // delay lies along[i] of its move short of its end.
  // `shares` (null: every copy that reads is wholly in) gives each copy's
  // share before and after the block (SwellShares): one that comes or goes
  // fades across it.
  void Swell(KVQMultiDelay& m, double uFrom, const SwellCopies& from, double u, const SwellCopies& c, double* t,
             const double* along = nullptr, const float (*shares)[16] = nullptr);
  // Steps tap k's copy shares of line l over the block (the copies behind
  // the tap at uFrom before it, at u after it; all at once where the tap's
  // read starts) into shares[0] (before) and shares[1] (after); whether
  // any share moves within the block.
  bool SwellShares(int32_t line, int32_t k, double uFrom, const SwellCopies& from, double u, const SwellCopies& c,
                   bool starts, float (&shares)[2][16]);
  void WireSlotModulation(int32_t slot);
  void ApplyDelayMod(int32_t line, int32_t which);
  double* TempBlock(int32_t ch) { return mTemp[ch]; }

  // After a reset in a render call: each line's memories as the worker
  // reads them (PublishLineMemory).
  void PublishLineMemory();
  // For the memory tasks: a block made resident once (noted in the
  // context until it is freed); false when the system could not.
  bool MakeResident(void* block, int64_t bytes);

  EngineContext mCtx;
  EngineHost& mHost;
  // The rate of the last reset in a render call (lastSeenRate, for other
  // threads), and each line's delay memories and offset rings as it left
  // them.
  static constexpr int32_t kLineMemories = 4;
  struct LineMemory {
    std::atomic<void*> block{nullptr};
    std::atomic<int64_t> bytes{0};
  };
  std::atomic<double> mResetRate{-1.0};
  LineMemory mLineMemory[kLines][kLineMemories];

 public:
  struct Line {
    explicit Line(EngineContext& ctx);

    Relaxed<uint8_t> lineOn{0};
    Relaxed<uint8_t> delayOn{1};
    // Rendering thread: the delays' taps are marked unread (Paused) since
    // the line last ran, so a line that stays off touches nothing per block.
    bool delaysPaused = false;
    Relaxed<const double*> inputSource[2];
    // A lower line whose delay output is this line's input (read through its
    // output sources every block, as its route moves them; it stays so when
    // that line's direct output changes later, until the input is applied
    // again), or -1: then inputSource.
    Relaxed<int32_t> inputDelayRef{-1};
    Relaxed<double> inputGain{1.0};
    Relaxed<double> inputGainDepth{0.0};
    Relaxed<const double*> inputGainMod{nullptr};
    Relaxed<double> offset[2];
    Relaxed<int32_t> mode{0};
    Relaxed<int32_t> route{0};
    Relaxed<uint8_t> proportional{0};
    Relaxed<double> timeFactor{1.0};
    Relaxed<double> time[2];
    Relaxed<double> spread[2];
    Relaxed<double> feedback{0.0};
    Relaxed<double> feedbackDepth{0.0};
    Relaxed<const double*> feedbackMod{nullptr};
    Relaxed<double> modDepth{0.0};
    Relaxed<double> outputFactor{1.0};
    Relaxed<double> direct{0.0};
    Relaxed<double> pan{0.0};
    Relaxed<double> panDepth{0.0};
    Relaxed<const double*> panMod{nullptr};
    Relaxed<double> level{1.0};
    Relaxed<double> levelDepth{0.0};
    Relaxed<const double*> levelMod{nullptr};
    Relaxed<double> widthPercent{100.0};
    Relaxed<uint8_t> panBeforeWidth{0};
    Relaxed<int32_t> outputMode{0};
    Relaxed<uint8_t> sendOn{0};
    Relaxed<double> send{0.0};
    Relaxed<double> sendDepth{0.0};
    Relaxed<const double*> sendMod{nullptr};
    Relaxed<int32_t> sendPoint{kPointOut};
    Relaxed<int32_t> directPoint{-1};
    // The Direct Out choice, kept while the line listens to the master
    // effect (its direct output is silent then) and applied when it leaves.
    Relaxed<int32_t> directChoice{-1};
    // The line's input is the master-effect return: it neither sends to the
    // master effect nor sounds directly, so no route closes a loop through
    // the master effect.
    Relaxed<uint8_t> listensMaster{0};
    // The lower line whose direct output is this line's input (SLOT n), or
    // -1: read as silence while that line listens to the master effect.
    Relaxed<int32_t> inputLine{-1};
    Relaxed<const uint8_t*> reverseTrigger{nullptr};
    Relaxed<uint8_t> matrixOn{0};
    Relaxed<double> matrixGain[kLines];
    int32_t delayModSource[5] = {};
    Relaxed<double> delayModDepth[5];
    // delayModDepth, the feedback's depth and modDepth as the blocks read
    // them.
    std::array<GlidingDepth, 5> delayModDepthNow;
    // The delay times' depths (which 0 and 4) as the reads take them; their
    // entries above stay unused.
    std::array<DelayTimeDepth, 2> delayTimeDepthNow;
    GlidingDepth feedbackDepthNow, modDepthNow;
    // A depth above, or a depth of the line's slots (paramDepth), was set
    // since the line's last block: raised by the setter after its store
    // (AskLineDepths). While none is asked and none still glides
    // (depthsGliding, audio thread), every depth reads what it read the
    // block before, and the line's block skips them (FollowDepths).
    std::atomic<uint8_t> depthsAsked{1};
    bool depthsGliding = false;

    // tapped mode
    Relaxed<int32_t> lastTap{0};
    Relaxed<int32_t> feedbackTap{0};
    Relaxed<uint8_t> tapToDelayOut{0};
    Relaxed<double> tapTimebase{0.0};
    Relaxed<double> freeTapTime{0.25};
    Relaxed<double> swell{0.0};
    // The swell as the taps' copies take it: a moved swell glides (audio
    // thread), and swellAt is the value the block before took (-1: none).
    // The glide runs twice, the second following the first: the copies'
    // distances change fastest where their weights are largest (a swell
    // falling from its top), and a single glide takes its largest step at
    // once, so every copy would start to sweep through the memory in one
    // block, a bend in each copy's read that clicks. Through two, the sweep
    // gathers speed over many blocks.
    CutoffGlide swellGlide[2] = {CutoffGlide{GlideMeasure::Decibels()}, CutoffGlide{GlideMeasure::Decibels()}};
    double swellAt = -1.0;
    // SwellCopiesFor(swellCopiesFor) at the rate ratio swellCopiesRatio,
    // worked out again only when either changes.
    SwellCopies swellCopies;
    double swellCopiesFor = -1.0, swellCopiesRatio = 0.0;
    Relaxed<double> swing{0.0};
    Relaxed<double> timeSteps[kTaps];
    Relaxed<double> levelSteps[kTaps];
    Relaxed<double> panSteps[kTaps];
    Relaxed<double> timeStepDepth{1.0};
    Relaxed<double> levelStepDepth{0.0};
    Relaxed<double> panWidth{0.0};
    Relaxed<uint32_t> leftTapMask{0xffff};
    Relaxed<uint32_t> rightTapMask{0xffff};
    Relaxed<uint32_t> tapFxMask{0};
    Relaxed<int32_t> tapPanMode{0};
    Relaxed<int32_t> tapFxParam[2];

    KVQMultiDelay delayL, delayR;
    CircularDelayBuffer offsetL, offsetR;
    // The offsets' delays (samples) as they are read: each glides to the
    // whole samples of its setting (offsetGliding: through two one-pole
    // steps, offsetGlide[ch][0] then [1], which the read takes), else stays
    // at offsetAt (-1: take the setting at once, after a clear).
    double offsetGlide[2][2] = {};
    double offsetAt[2] = {-1.0, -1.0};
    bool offsetGliding[2] = {};
    DCRemover dcL, dcR;
    BlockSmoother inputSmoother, panSmoother, levelSmoother;
    // The knob-set delays (samples, before modulation) and the taps' gains
    // as the reads take them: a moved one glides to its new value, a read
    // that starts takes it at once. The delay memories' own smoothers then
    // start from rest, where a jump of their target set them moving at full
    // speed at once. A delay's step reaches its memory's smoother as a
    // straight line across the block (KVQMultiDelay::Glide), so the read
    // does not bend at each block's start.
    CutoffGlide timeGlide[2];
    CutoffGlide tapTimeGlide[kTaps];
    // Where each tap's swell copies stand (the tap's delay they hang from,
    // samples; -1: none yet). They follow the tap's glided delay through
    // the same smoothing the tap's own read takes in its memory, so that
    // they move with the tap: along the bare glide they would start the
    // sweep at full speed and bend at every block's start, a burst of
    // clicks under a moving tap while the tap itself eases into its move.
    double tapCopiesAt[kTaps] = {-1.0, -1.0, -1.0, -1.0, -1.0, -1.0, -1.0, -1.0,
                                 -1.0, -1.0, -1.0, -1.0, -1.0, -1.0, -1.0, -1.0};
    CutoffGlide tapGainGlide[kTaps][2];
    // Bit k: tap k's three glides all stand where they were last asked to
    // (CutoffGlide::Still), so each rests exactly where its value is the one
    // it stands at. Only the taps' planning moves these glides.
    uint32_t tapGlidesStill = 0;

    // Point-major: a point's left and right blocks lie end to end, so a step
    // on both channels is one vector call over the pair.
    alignas(64) double point[kPointCount][2][kBlock] = {};
    alignas(64) double writeBus[2][kBlock] = {};
    alignas(64) double fbBus[2][kBlock] = {};
    alignas(64) double directOut[kBlock] = {};
    bool directOutZero = false;  // directOut holds +0.0 throughout (audio thread)
    const double* outputSource[2] = {};
    // The feedback amounts at the block's last sample and before the block:
    // a moved Feedback Master goes across the block in a straight line.
    double fbAmount[2] = {}, fbFrom[2] = {};
    BlockGain fbMaster;
    // The block's write into the delay memories was made along with the
    // read (RunLine), so FeedLine has nothing left to do.
    bool writtenInRun = false;
    double widthA = 1.0, widthW = 0.0, widthSeen = 100.0;
    // The direct and delay shares and the width's two weights as the
    // blocks apply them (render thread).
    BlockGain directGain, outputGain, widthGainA, widthGainW;
    // The knobs' targets of the direct share and of the input, pan and level
    // smoothers, and the input's and level's modulation depths, followed
    // once per block before those take them: a moved knob then starts each
    // smoother's move without a bend.
    BlockGain directKnob, inputKnob, levelKnob, panKnob, inputDepthKnob, levelDepthKnob;
    // Those gains and the input, pan and level smoothers all stood where
    // they were asked to at the end of the line's last full block, none of
    // them modulated, with the shared values below as they were then
    // (render thread, gainsRest). While none of the line's own gain knobs
    // was set since (gainsAsked, raised by the setters after their store,
    // AskLineGains), a block finds them by one test and steps none of them:
    // each would give the block it gave before.
    std::atomic<uint8_t> gainsAsked{1};
    bool gainsRest = false;
    uint32_t restModes = 0;
    int32_t restLevel = -1;
    uint64_t restTrim = 0, restFade = 0, restFbMaster = 0, restDirect = 0;
    // The out point's peak: taken by the line's output pass while it runs,
    // once while it is off (audio thread; the clears, under the structure
    // lock, forget it).
    double outPeak = 0.0;
    bool outPeakKnown = false;

    // The switches as the line's blocks run them (audio thread): a switch
    // of the line or its delay, a mode and the clears that come with them
    // are taken once the line's output has faded out, and the output fades
    // in after them. The handler's clears wait in `clears` (kClear* bits).
    bool lineOnInForce = false;
    bool delayOnInForce = true;
    int32_t modeInForce = 0;
    std::atomic<uint32_t> clears{0};
    // The output's hand-over: -1 fading out, +1 fading in, 0 none; samples
    // done of its length.
    int8_t fadeWay = 0;
    int32_t fadeDone = 0;
    // The direct share as the line's blocks run it: held while the output
    // fades out, so that the delay switch's new share comes with the switch.
    double directInForce = 0.0;

    KVQMultiDelay& Delay(int32_t ch) { return ch ? delayR : delayL; }
    // A clear's zeroing of the delay memories is still under way: the
    // line is held silent, as if off (StepLineSwitches).
    bool Zeroing() const { return delayL.Zeroing() || delayR.Zeroing(); }
    CircularDelayBuffer& Offset(int32_t ch) { return ch ? offsetR : offsetL; }
    double* Block(int32_t p, int32_t ch) { return point[p][ch]; }

    // Each tap's copies' shares (0..1). A copy comes where its distance
    // behind the tap no longer reaches past the write (or the swell grows
    // a copy) and goes where it does: it fades in or out over the slots'
    // hand-over time, as the taps' move carries it. Taken within one block,
    // the fade's length in time shrank with the rate, and at 192 kHz the
    // copy's turn clicked. A going copy that has passed the write reads the
    // newest block until it is out. Bit k of copySharesKept: tap k's shares
    // stand for its copies (clear: taken afresh from where its copies
    // stand); of copiesFading: one of them is still fading. Kept last: the
    // tapped mode alone reads them.
    float copyShare[kTaps][16] = {};
    uint32_t copySharesKept = 0;
    uint32_t copiesFading = 0;
  };

 private:
  std::array<std::unique_ptr<Line>, kLines> mLines;
  std::array<Slot, kSlots> mSlots;
  // The master effects the chain runs (audio thread; others read them only
  // under the structure lock).
  MasterEffects mMasterEffects;
  // Each master effect's hand-over when its bypass is switched, and when it
  // is chosen or left (from and to nothing: the chain's return is the sum of
  // the effects that run, each at its share).
  std::array<SwitchFade, kMasterEffectCount> mMasterFades;
  std::array<SwitchFade, kMasterEffectCount> mMasterChoiceFades;
  // Fresh master effects on their way in: built by ChooseMasterEffect and
  // published (pending); taken by the render path (held), put in place
  // when the effects they displace are silent, and then, holding those,
  // given back (spent) for ChooseMasterEffect to free. Neither side waits.
  struct MasterBundle {
    std::array<EffectHandle, kMasterEffectCount> effects;
    std::array<double, kMasterEffectCount> rates{};  // the rate each was built at
    // This bundle is newer than `older`: it takes each effect of a type it
    // lacks; one of a type it has too never played and goes with `older`.
    void TakeMissingFrom(MasterBundle& older) {
      for (size_t i = 0; i < effects.size(); ++i) {
        if (effects[i] || !older.effects[i]) continue;
        effects[i].swap(older.effects[i]);
        rates[i] = older.rates[i];
      }
    }
  };
  std::unique_ptr<MasterBundle> mMasterBuilt;  // chosen, not yet committed
  std::atomic<MasterBundle*> mMasterPending{nullptr};
  std::atomic<MasterBundle*> mMasterSpent{nullptr};
  // A bundle the render path sent back to be sized for the rate in use;
  // null again once it is published again (until then the render path
  // takes no bundle and keeps the choice in force).
  std::atomic<MasterBundle*> mMasterStale{nullptr};
  bool mMasterAwaitingSize = false;
  // Whoever publishes a bundle (CommitMasterEffect, SizeStaleMaster) holds
  // it; never the audio thread.
  std::mutex mMasterPublishLock;
  MasterBundle* mMasterHeld = nullptr;
  bool mMasterHeldInPlace = false;
  // The choice the chain plays (audio thread, 0 OFF) and whether it has run
  // a block (until then a fresh effect takes its choice as it stands).
  int32_t mMasterInForce = 0;
  bool mMasterStarted = false;
  // The choice the hand-overs were last turned for, and a fresh effect put
  // in place since (audio thread).
  int32_t mMasterChoiceTold = 0;
  bool mMasterFreshPlaced = false;
  // When the chain last ran its effects none was chosen, every choice's
  // hand-over rested, none was leaving and the return was cleared: it skips
  // them until a choice or a fresh effect comes (TakeMasterChoice).
  bool mMasterAtRest = false;
  bool mMasterReturnWritten = false;  // the return holds a master effect's block
  // An effect a fresh one displaced while it played, handing over with its
  // own fades until its share is gone (audio thread; its bundle is given
  // back only then).
  DSPShell* mMasterLeaving = nullptr;
  SwitchFade mLeavingChoiceFade, mLeavingBypassFade;
  // What settings reach: per choice, the newest effect built.
  std::array<Relaxed<DSPShell*>, kMasterEffectCount> mMasterNewest;
  std::unique_ptr<MasterLimiter> mLimiter;
  std::array<std::unique_ptr<Envelope>, 2> mEnvelopes;
  std::array<std::unique_ptr<ArpGate>, kUnits> mGates;
  std::array<std::unique_ptr<LfoUnit>, kUnits> mLfos;
  std::array<LogicUnit, kUnits> mLogic;
  MultiLFO mGlobalMod;
  std::unique_ptr<VpFixBiquad> mBandLimit[2];
  ScopedTimer mTimer;  // a stopwatch for profiling builds: off, reports nothing
  std::recursive_mutex mEditLock;

  // settings
  Relaxed<double> mDryLevel{1.0}, mWetLevel{1.0}, mOutputLevel{1.0}, mTrimGain{1.0};
  Relaxed<double> mMasterFxLevel{1.0}, mGlobalWidth{100.0};
  // The output stage's gains as the blocks apply them (render thread only).
  BlockGain mWetGain, mDryGain, mMasterFxGain, mWidthMid, mWidthSide;
  // The global width the width gains last took as their target (NaN: none).
  double mWidthLanded = std::numeric_limits<double>::quiet_NaN();
  Relaxed<double> mMainModDepth{0.0}, mFeedbackMaster{0.0}, mDelayTimeScale{1.0};
  Relaxed<double> mMainModRate{0.0};
  double mMainModRateApplied = -1.0;
  std::atomic<int32_t> mMasterChoice{38};
  Relaxed<int32_t> mMasterEditChoice{0};  // the choice settings reach (0..7)
  Relaxed<int32_t> mLimiterModeSetting{0};
  int32_t mLimiterModeStored = 0;
  std::atomic<uint8_t> mMasterReturnClear{0};
  Relaxed<uint8_t> mEnvOn[2];
  Relaxed<const double*> mEnvInput[2];
  // Line * 2 + channel whose delay output a follower reads (through the
  // line's output sources every block), or -1: then mEnvInput.
  Relaxed<int32_t> mEnvDelayRef[2];
  Relaxed<uint8_t> mEnvListen[2];
  double mEnvPrevious[2] = {};
  Relaxed<uint8_t> mLfoOn[kUnits];
  Relaxed<uint8_t> mGateOn[kUnits];
  Relaxed<uint8_t> mLogicOn[kUnits];

  // framing and transport (audio thread)
  double* mOutputs[2] = {};
  // Host input samples wait here until their engine block is complete: two
  // halves used in turn, each holding the left, right and side-chain blocks
  // end to end, so a block's samples are read a whole block after the other
  // half's (a channel the host stops feeding keeps what it last left there).
  alignas(64) double mRing[2][3][kBlock] = {};
  int32_t mRingHalf = 0;
  int32_t mOutIndex = 0;
  alignas(64) double mOutBlock[2][kBlock] = {};
  alignas(64) double mInput[2][kBlock] = {};
  bool mInputFiltered = false;  // this block's band-limit has run
  // Whether the band-limit may go inside a line's read where the level
  // allows (InputFilterGoesInRead). Always on in the product; off only where
  // a test renders the separate passes to compare the fused loop's bits with.
  bool mInputReadFused = true;
  alignas(64) double mSide[kBlock] = {};
  alignas(64) double mMono[kBlock] = {};
  alignas(64) double mDry[2][kBlock] = {};
  alignas(64) double mTemp[2][kBlock] = {};
  alignas(64) double mWetSum[2][kBlock] = {};
  alignas(64) double mMasterSend[2][kBlock] = {};
  alignas(64) double mMasterOut[2][kBlock] = {};
  // The send as it came, and a further effect's copy of it, while two
  // master effects run.
  alignas(64) double mMasterDry[2][kBlock] = {};
  alignas(64) double mMasterMix[2][kBlock] = {};
  alignas(64) double mBus01[2][kBlock] = {};
  alignas(64) double mBus02[2][kBlock] = {};
  alignas(64) double mBus012[2][kBlock] = {};
  alignas(64) double mBus12[2][kBlock] = {};
  alignas(64) double mWork[2][kBlock] = {};
  alignas(64) double mLimOut[2][kBlock] = {};
  // The dry path delayed by the limiter's look-ahead, a ring with room for
  // the longest look-ahead and one block; mDryWrite is where the next block
  // goes.
  static constexpr int32_t kDryDelayLength = 256;
  static_assert(kDryDelayLength >= EngineContext::kMaxLatencyMs + kBlock);
  static_assert((kDryDelayLength & (kDryDelayLength - 1)) == 0, "the ring wraps by a mask");
  alignas(64) double mDryDelay[2][kDryDelayLength] = {};
  int32_t mDryWrite = 0;
  bool mSideChain = false;
  // The clears a line's switches ask for, taken with them (Line::clears).
  static constexpr uint32_t kClearSignals = 1, kClearDelayOn = 2, kClearDelayOff = 4;
  // A line's switches and clears asked since its last block: taken at once
  // where the line is not heard, else after its output has faded out; and
  // the fade's weights over this block into w (-1 out, +1 in, 0 none). The
  // delay memories' zeroing goes on in the block's share (mZeroBudget);
  // while it lasts the line does not run and its fade in waits.
  int32_t StepLineSwitches(int32_t j, double* w);
  // Delay-memory samples the lines may still zero in this block.
  int64_t mZeroBudget = 0;
  // ZeroSamplesPerBlock at mZeroShareRate, worked out once per rate.
  int64_t mZeroShare = 0;
  double mZeroShareRate = -1.0;
  // The slots whose switch or first-pair clear was asked since the last
  // block (bit s: slot s), raised by the setter after its own store: a
  // block finds with one load that no slot has anything to take.
  std::atomic<uint32_t> mSlotSwitchesAsked{0};
  static_assert(kSlots <= 32, "one bit a slot");
  void AskSlotSwitch(int32_t slot) { mSlotSwitchesAsked.fetch_or(1u << slot, std::memory_order_release); }
  // Likewise the lines whose switch, mode or clears were asked (bit j: line
  // j). A line whose bit is down and that rests (mLinesResting: no
  // hand-over and no zeroing under way after its last step, which is the
  // only place either starts) has nothing to step: its switches, and
  // whether it and its delay run, stand as the block before took them.
  std::atomic<uint32_t> mLineSwitchesAsked{0};
  uint32_t mLinesResting = 0;  // audio thread
  static constexpr uint32_t kAllLines = (1u << kLines) - 1;
  // A line's fade weighed the block before (mLineFading nonzero somewhere):
  // the next block steps the lines again, if only to note it ended.
  bool mLinesFaded = false;
  void AskLineSwitch(int32_t j) { mLineSwitchesAsked.fetch_or(1u << j, std::memory_order_release); }
  void TakeSlotSwitches();
  void TakeLineSwitches(Line& l);
  bool mLinesStarted = false;  // a block has run (audio thread)
  int32_t mLineFading[kLines] = {};
  alignas(64) double mLineFadeWeights[kLines][kBlock] = {};
  bool mLineRunning[kLines] = {};  // each line's switch as the block began
  bool mDelayRunning[kLines] = {};  // and each line's delay switch
  double mFadePosition = 0.0;
  double mFadeStep = 32.0 / 4410.0;
  bool mFading = false;
  double mFadeGain = 1.0;
  double mTempo = -1.0;
  double mSecondsPerBeat = 0.5;
  double mBeatsPerSample = 1.0 / (0.5 * 44100.0);
  bool mTempoChanged = false;
  EngineTransport mTransport;
  double mFreeCounter = 0.0;
  double mBeatPosition = 0.0;
  double mLastWholeBeat = 0.0;
  double mLastBar = 0.0;
  uint8_t mTrig[kTriggerCount] = {};
  // Each LFO's shown position and the phase (its bits) and length it came
  // from: an LFO that has not moved shows it again without the arithmetic.
  struct LfoPositionShown {
    double phase = 0.0, length = 0.0, position = 0.0;
  } mLfoPositionShown[kUnits];
  bool mLatencyRequest = false;
};
