#pragma once
// What every engine block of one plug-in instance shares: the values derived
// from the sample rate, the zero and discard blocks, the limiter's mode
// values, the vowel formant table, the LFO step limits, the random
// generator, the message waiting for the editor, the structure lock and the
// allocator the engine takes its memory from. One context per instance, so
// instances at different rates never disturb each other.
#include <stdlib.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <new>
#include <thread>
#include <vector>

#include "engine/relaxed.h"

// Where engine memory comes from. Blocks are 64-byte aligned; null means the
// memory could not be had.
class EngineAllocator {
 public:
  virtual ~EngineAllocator() = default;
  virtual void* Allocate(int64_t bytes) = 0;
  // A block that reads as zeros. The vector library's leaves a large
  // block's pages untouched until they are written, so memory that is never
  // written never becomes resident; this default clears a plain block.
  virtual void* AllocateZeroed(int64_t bytes);
  virtual void Release(void* block) = 0;
};

// A zero-filled block allocated ahead of the sample-rate reset for the
// object (`owner`) that will ask for one of that size then.
struct ReservedBlock {
  const void* owner;
  int64_t bytes;
  void* block;
};
using ReservedBlocks = std::vector<ReservedBlock>;

// The vector library's aligned allocator.
EngineAllocator& DefaultEngineAllocator();

class EngineContext {
 public:
  // The engine block: every DSP block, the engine and its smoothers run 32
  // samples at a time.
  static constexpr int32_t kBlock = 32;
  static constexpr double kDefaultRate = 44100.0;
  // The rates the engine runs at: the plug-in refuses any other where the
  // host sets one, so the engine meets them only through its own callers.
  static constexpr double kMinRate = 8000.0;
  static constexpr double kMaxRate = 192000.0;
  // The limiter's look-ahead (and the dry path's delay) at the largest rate.
  static constexpr int32_t kMaxLatencyMs = int32_t(kMaxRate / 1000.0);

  explicit EngineContext(EngineAllocator* allocator = nullptr);
  // Frees what is set aside or waits to be freed.
  ~EngineContext();
  EngineContext(const EngineContext&) = delete;
  EngineContext& operator=(const EngineContext&) = delete;

  // --- memory: every allocation of the engine goes through these; a null
  // from the allocator (or a size that cannot be asked for) throws
  // std::bad_alloc. Free accepts null.
  double* AllocF64(int64_t n);
  float* AllocF32(int64_t n);
  uint8_t* AllocBytes(int64_t n);
  // Zero-filled memory (EngineAllocator::AllocateZeroed) for `owner`: the
  // block set aside for that owner and size when there is one (taken
  // without a call to the allocator), else a new one.
  uint8_t* AllocZeroedBytes(int64_t bytes, const void* owner);
  double* AllocZeroedF64(int64_t n, const void* owner) {
    if (n < 1 || n > INT32_MAX / 8) throw std::bad_alloc();
    return reinterpret_cast<double*>(AllocZeroedBytes(n * 8, owner));
  }
  // While the calling thread holds frees (the sample-rate reset in a render
  // call), a block it frees joins the queue of frees instead (LetGo). Other
  // threads free at once.
  void Free(void* block);
  EngineAllocator& Allocator() const { return *mAllocator; }
  // The calling thread holds frees (true), or no thread does.
  void HoldFrees(bool hold);
  // The one queue of frees: every block the delay memory lets go of - what
  // the reset in a render call freed, what was set aside and not taken, or
  // replaced - waits here for the thread that frees (FreeLetGo). Any
  // thread, without waiting; null is ignored. When every place is taken
  // the block is freed at once.
  void LetGo(void* block);
  // Frees the blocks let go of (the thread that frees: never the audio
  // thread).
  void FreeLetGo();

  // --- the blocks the engine's memory tasks made resident, noted so that
  // their pages are not walked again. A block is forgotten as it is freed,
  // whichever way (Free, the queue of frees, or a full queue), so a later
  // block at the same address is made resident in its turn. Any thread,
  // without waiting; with every place taken a block is simply not noted.
  bool NotedResident(const void* block) const;
  void NoteResident(const void* block);

  // --- memory set aside for the next sample-rate reset. Reserve and
  // InstallReserve run off the audio thread, one thread at a time (the
  // owner's instance mutex), InstallReserve with the structure lock held;
  // the reset takes what is set aside (AllocZeroed...) and lets the rest go
  // (ReleaseReserve) under the structure lock.
  // Allocates a zero-filled block of `bytes` for `owner` into `into`;
  // throws std::bad_alloc.
  void Reserve(ReservedBlocks& into, const void* owner, int64_t bytes);
  // The blocks set aside from now on, for a reset at host rate `rate`; the
  // ones set aside before and not taken are let go of (LetGo).
  void InstallReserve(ReservedBlocks& blocks, double rate);
  // The host rate the blocks set aside are for (0: none are). Any thread.
  double ReservedRate() const { return mReservedRate.load(std::memory_order_acquire); }
  // The block set aside for `owner` and not taken yet (its size in *bytes),
  // or null; it stays set aside. Off the audio thread as InstallReserve, or
  // the reset.
  void* ReservedFor(const void* owner, int64_t* bytes) const;
  // Whether a block is set aside for `owner` (the reset, structure lock
  // held).
  bool HasReserved(const void* owner) const {
    int64_t bytes = 0;
    return ReservedFor(owner, &bytes) != nullptr;
  }
  // The reset, at its end: lets go of (LetGo) the blocks it did not take.
  void ReleaseReserve();

  // --- rate values. Written only by ApplyRate (the sample-rate reset, which
  // holds the structure lock); any thread may read each one on its own.
  double Rate() const { return mRate; }
  double RateRatio() const { return mRateRatio; }
  double InverseRateRatio() const { return mInverseRateRatio; }
  double SamplesPerMs() const { return mSamplesPerMs; }
  double HalfRate() const { return mHalfRate; }
  double MinDelay() const { return mMinDelay; }
  double MinSmoothDelay() const { return mMinSmoothDelay; }
  double InverseRate() const { return mInverseRate; }
  double HundredOverRate() const { return mHundredOverRate; }
  int32_t LatencyMs() const { return mLatencyMs; }
  int32_t DisplayHoldCount() const { return mDisplayHold; }
  int32_t DelayMemoryLength() const { return mDelayMemoryLength; }

  // The host rate held to the rates the engine runs at; NaN gives the
  // lowest.
  static double ClampRate(double hostRate);
  // Rewrites every rate value from the held rate R: rate ratio R / 44100,
  // delay memory length int(8 R + 1000), minimum delay 1 ms but never less
  // than one block (a line reads its memory before it writes the block),
  // and the LFOs' highest increment.
  void ApplyRate(double hostRate);
  // The rate ratio and the delay memory length ApplyRate gives for a held
  // rate.
  static double RatioAt(double rate) { return rate / kDefaultRate; }
  static int32_t DelayMemoryLengthAt(double rate) { return int32_t(rate * 8.0 + 1000.0); }

  // The rate the engine last reset for (-1 until the first reset). Audio
  // thread, under the structure lock.
  double lastSeenRate = -1.0;

  // --- blocks. The zero block is never written: its first value is the
  // zero modulation value, and every input that reads "nothing" reads it.
  // Outputs a block has no use for are aimed at the discard block.
  const double* Zero() const { return mZero; }
  const double* ZeroModValue() const { return mZero; }
  double* Discard() { return mDiscard; }

  // --- limiter: the mode the handler asks for, and drive and stage factor
  // set by the limiter when it takes a mode over. The one-pole coefficients
  // of its followers are fixed for 44100 Hz.
  Relaxed<int32_t> limiterMode{1};
  double limiterDrive = 5.0;
  double limiterStageFactor = 1.4;
  struct LimiterCoefficients {
    double c0_5ms, c3ms, c10ms, c20ms, c100ms, c1s, c2s;
  };
  const LimiterCoefficients& LimiterC() const { return mLimiterC; }

  // --- the vowel filters' formant table (rows 0..2, F1 F2 F3 in Hz).
  int32_t formants[3][3] = {};

  // --- LFO step limits, from the rate at construction; below 44100 Hz a
  // reset raises the highest so an LFO still reaches about 495 Hz.
  int32_t lfoIncrementLow = 0;
  int32_t lfoIncrementHigh = 0;

  // --- random generator: rand()'s sequence (seed 1, RAND_MAX 2^31 - 1) on
  // state of its own. Drawn only on the audio thread or under the structure
  // lock.
  int32_t Rand();
  void SeedRandom(uint32_t seed);

  // --- one message code for the editor (0 = none): the latest post wins,
  // the editor's tick takes it exactly once.
  void PostMessage(int32_t code) { mPendingMessage.store(code, std::memory_order_release); }
  int32_t TakeMessage() { return mPendingMessage.exchange(0, std::memory_order_acq_rel); }

  // --- the floating-point modes of the render call in progress (MXCSR
  // without its exception flags, which change no result), read once at its
  // start; kNoRenderModes outside a render call. Audio thread only. Smoothers
  // reuse an arrived ramp only under modes known here.
  static constexpr uint32_t kNoRenderModes = 0x3F;
  uint32_t renderModes = kNoRenderModes;

  // --- the structure lock: held by every render call (tried, never waited
  // for) and by every thread that builds, replaces or clears engine objects
  // or changes several values together.
  std::recursive_mutex structureLock;

 private:
  EngineAllocator* mAllocator;
  Relaxed<double> mRate{kDefaultRate};
  Relaxed<double> mRateRatio{1.0};
  Relaxed<double> mInverseRateRatio{1.0};
  Relaxed<double> mSamplesPerMs{0.001 * kDefaultRate};
  Relaxed<double> mHalfRate{0.5 * kDefaultRate};
  Relaxed<double> mMinDelay{0.001 * kDefaultRate};
  Relaxed<double> mMinSmoothDelay{0.0001 * kDefaultRate};
  Relaxed<double> mInverseRate{1.0 / kDefaultRate};
  Relaxed<double> mHundredOverRate{100.0 / kDefaultRate};
  Relaxed<int32_t> mLatencyMs{44};
  Relaxed<int32_t> mDisplayHold{3528};
  Relaxed<int32_t> mDelayMemoryLength{352800};
  alignas(64) const double mZero[kBlock] = {};
  alignas(64) double mDiscard[kBlock] = {};
  LimiterCoefficients mLimiterC;
  struct random_data mRandom;
  char mRandomState[128];
  std::atomic<int32_t> mPendingMessage{0};
  // The blocks set aside; the reset takes one by exchanging it for null.
  struct SetAside {
    const void* owner = nullptr;
    int64_t bytes = 0;
    std::atomic<void*> block{nullptr};
  };
  std::unique_ptr<SetAside[]> mReserve;
  size_t mReserveCount = 0;
  std::atomic<double> mReservedRate{0.0};
  std::atomic<std::thread::id> mFreesHeldBy{};
  // The queue of frees: a thread that lets go fills an empty place, the
  // thread that frees empties it. A reset lets go of a few dozen blocks at
  // most (the lines' 16, the effects' rings that follow the rate, and those
  // set aside and not taken: 37 with a comb in every slot and a reverb).
  std::array<std::atomic<void*>, 256> mLetGo{};
  // The lines' memories in place and those set aside for them: 32.
  std::array<std::atomic<const void*>, 64> mResident{};
  // Every free ends here: the block forgotten, then released.
  void ReleaseBlock(void* block);
};
