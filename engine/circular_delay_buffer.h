#pragma once
// One channel of delay memory: a power-of-two ring written a block at a time
// and read either as a block at a whole-sample delay (FetchBlock: a pointer
// into the ring when the block does not wrap) or at a smoothly moving
// fractional delay (ReadSmoothed: first-order allpass interpolation).
// A buffer that holds no ring (never allocated, or its allocation failed)
// ignores writes and reads silence.
#include <cstdint>

#include "engine/block_copy.h"
#include "engine/block_smoother.h"
#include "engine/context.h"
#include "engine/written_range.h"

class CircularDelayBuffer {
 public:
  static constexpr int32_t kGather = 128;

  explicit CircularDelayBuffer(EngineContext& ctx);
  ~CircularDelayBuffer();
  CircularDelayBuffer(const CircularDelayBuffer&) = delete;
  CircularDelayBuffer& operator=(const CircularDelayBuffer&) = delete;

  // A ring of the next power of two of at least n samples (n below 1 counts
  // as 1), zero-filled, its pages untouched until written (the one set aside
  // for it when there is one). The old ring is released first; when the new
  // one cannot be had the buffer holds none and std::bad_alloc is thrown.
  void AllocateDelay(int64_t n);
  // Sets aside in `into` the ring AllocateDelay(n) will take (off the audio
  // thread, ahead of a sample-rate reset); throws std::bad_alloc.
  void ReserveDelay(int64_t n, ReservedBlocks& into);
  // Drops the audio history: interpolator, write position, the part of the
  // ring written since it was last zeroed (the rest holds zeros already and
  // is not touched) and the first 32 gather samples. The delay ramp keeps
  // its value.
  void Clear();

  // Appends n samples (at most the length). A whole engine block that ends
  // at or before the ring's end, as nearly every write is (a power-of-two
  // ring written a block at a time from 0), is copied in place: a switched-
  // off block that only keeps its input pays little more than the copy.
  void WriteBlock(const double* src, int32_t n) {
    const int32_t w = mWrite;
    if (n == EngineContext::kBlock && mRing && w + n <= mLength) {
      CopySamples(mRing + w, src, n);
      mWritten.Note(w, w + n);
      mWrite = (w + n) & mMask;
      return;
    }
    WriteWrapping(src, n);
  }
  // The n (at most 128) samples ending `delay` samples before the write
  // position; a delay beyond the ring reads length - 1 samples back. The
  // pointer stays valid until the next read or write of this buffer.
  const double* FetchBlock(int32_t n, double delay);
  // n (at most 32) samples at a delay gliding towards `delay` samples (at
  // least 0.1 ms).
  const double* ReadSmoothed(int32_t n, double delay);
  // n (at most 128) samples, sample k at delays[k] samples (0 reads the
  // newest block's own sample; a fraction reads on the line between its two
  // neighbours; a delay beyond the ring reads length - 2 samples back).
  const double* ReadLinear(int32_t n, const double* delays);
  // ReadLinear with a cubic through the four samples around each delay, for
  // a delay that sweeps: on the line between two samples, a read moving
  // through them is dulled and roughened by each sample it passes, far
  // above the signal at low rates. Below one sample, where the newer of the
  // four is not written yet, it takes the point the three older continue to.
  const double* ReadCubic(int32_t n, const double* delays);

  bool Allocated() const { return mRing != nullptr; }
  // The ring's memory (null when none is held) and the part of it written
  // since it was last zeroed, in samples.
  double* Ring() const { return mRing; }
  WrittenRange::Range Written() const { return mWritten.Get(); }
  int32_t Length() const { return mLength; }
  int32_t Mask() const { return mMask; }
  int32_t WritePosition() const { return mWrite; }

  // The smoothed read standing at `delay` from now on, its interpolator
  // as if it had last given `last` (a read that took over there).
  void SettleRead(double delay, double last);

  BlockSmoother delaySmoother;
  double allpassState = 0.0;

 private:
  void WriteWrapping(const double* src, int32_t n);

  EngineContext& mCtx;
  int32_t mLength = 0;
  int32_t mMask = 0;
  int32_t mWrite = 0;
  double* mRing = nullptr;
  WrittenRange mWritten;
  alignas(64) double mGather[kGather] = {};
};

// A read whose delay a knob moves by far more than a glide can carry: a
// glide sweeps the read through the memory faster than it was written (a
// burst of pitch, and in a loop of level). The smoothed read at the old
// delay goes on while a read at the new one, between samples on a straight
// line (no interpolator of its own to start), takes over along the
// switches' curve (SwitchFade); both read the same memory. At its end the
// smoothed read stands at the new delay.
class DelayHandOver {
 public:
  static constexpr int32_t kBlock = EngineContext::kBlock;

  bool Running() const { return mDone < mLength; }
  // From the delay the read stands at, over the switches' hand-over at `rate`.
  void Start(double from, double rate);
  void Stop() { mDone = mLength = 0; }
  // One block of `line`'s read handing over to delay `to`, into out.
  void Read(CircularDelayBuffer& line, double to, double* out);

 private:
  double mFrom = 0.0;
  int32_t mDone = 0;
  int32_t mLength = 0;
};

// The smallest power of two of at least n (1 for n below 2).
int64_t NextPowerOfTwo(int64_t n);
