/*
 * Keeps the recent past of one channel in a ring whose power-of-two length lets a bit mask wrap
 * positions, and reads it back at whole or fractional delays. Writes advance mWrite and reads
 * count back from it, so a block has to be written before it can be read at a short delay. Reads
 * that gather or interpolate share mGather, so a later one overwrites an earlier result. The
 * hand-over crossfades two such reads until the smoothed one can carry on at the new delay.
 */
#include "engine/circular_delay_buffer.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "engine/allpass_read.h"
#include "engine/block_copy.h"
#include "engine/switch_fade.h"
#include "vector/frame/vp.h"

// Doubles from 1 until n is reached: 48000 gives 65536, and a power of two comes back unchanged.
int64_t NextPowerOfTwo(int64_t n) {
  int64_t p = 1;
  while (p < n) p <<= 1;
  return p;
}

CircularDelayBuffer::CircularDelayBuffer(EngineContext& ctx) : delaySmoother(ctx.Rate()), mCtx(ctx) {}

CircularDelayBuffer::~CircularDelayBuffer() { mCtx.Free(mRing); }

// The members describe an empty buffer before the allocation is tried, so a throw leaves no
// pointer to the freed ring.
void CircularDelayBuffer::AllocateDelay(int64_t n) {
  int64_t length = NextPowerOfTwo(std::max<int64_t>(n, 1));
  mCtx.Free(mRing);
  mRing = nullptr;
  mLength = 0;
  mMask = 0;
  mWrite = 0;
  double* ring = mCtx.AllocZeroedF64(length, this);  // throws on failure: the buffer then holds none
  mRing = ring;
  mLength = int32_t(length);
  mMask = int32_t(length - 1);
  delaySmoother.SetTimeSeconds(0.01, mCtx.Rate());
  allpassState = 0.0;
  mWritten.Take();
  vpZeroF64(mGather, 32);
}

// Rounds n as AllocateDelay does, so that the sizes match.
void CircularDelayBuffer::ReserveDelay(int64_t n, ReservedBlocks& into) {
  mCtx.Reserve(into, this, NextPowerOfTwo(std::max<int64_t>(n, 1)) * int64_t(sizeof(double)));
}

void CircularDelayBuffer::Clear() {
  allpassState = 0.0;
  mWrite = 0;
  const WrittenRange::Range written = mWritten.Take();
  if (mRing && !written.Empty()) vpZeroF64(mRing + written.begin, int32_t(written.end - written.begin));
  vpZeroF64(mGather, 32);
}

void CircularDelayBuffer::WriteWrapping(const double* src, int32_t n) {
  if (!mRing || n <= 0) return;
  n = std::min(n, mLength);
  int32_t w = mWrite;
  if (w + n < mLength) {
    CopySamples(mRing + w, src, n);
    mWritten.Note(w, w + n);
    w += n;
  } else {
    // With length 65536, w 65520 and n 32, 16 samples go to each end and w becomes 16. A block
    // ending exactly at the ring's end also comes here: the second copy is skipped and w becomes
    // 0.
    int32_t first = mLength - w;
    if (first > 0) std::memcpy(mRing + w, src, sizeof(double) * size_t(first));
    if (n - first > 0) std::memcpy(mRing, src + first, sizeof(double) * size_t(n - first));
    // A single begin-to-end range cannot hold two pieces at opposite ends, so the whole ring
    // counts as written.
    mWritten.Note(0, mLength);
    w = w + n - mLength;
  }
  mWrite = w;
}

const double* CircularDelayBuffer::FetchBlock(int32_t n, double delay) {
  if (n <= 0) return mGather;
  n = std::min(n, kGather);
  if (!mRing) {
    vpZeroF64(mGather, n);
    return mGather;
  }
  // Truncated towards zero, at most mask; NaN reads the newest block.
  int64_t d = 0;
  if (delay >= 1.0) d = delay >= double(mMask) ? mMask : int64_t(delay);
  int64_t i = int64_t(mWrite) - n - d;
  if (i >= 0 && i + n <= mLength) return mRing + i;
  // A negative i wraps through the mask: -16 & 65535 is 65520.
  for (int32_t k = 0; k < n; ++k) mGather[k] = mRing[(i + k) & mMask];
  return mGather;
}

namespace {

// n samples into `out`, sample k (of a block ending at `write`) at
// delays[k] samples, kept within [0, top]: read(at, whole, fraction) with
// `at` the place of the delay's whole samples.
template <class Read>
void GatherAt(double* out, int32_t n, int64_t write, const double* delays, double top, Read read) {
  const int64_t start = write - n;
  for (int32_t k = 0; k < n; ++k) {
    const double d = std::clamp(delays[k], 0.0, top);
    const int64_t whole = int64_t(d);
    // A delay of 2.25 reads two samples before sample k's own place, with fraction 0.25 towards
    // the older neighbour.
    out[k] = read(start + k - whole, whole, d - double(whole));
  }
}

}  // namespace

const double* CircularDelayBuffer::ReadLinear(int32_t n, const double* delays) {
  n = std::clamp(n, 0, kGather);
  if (!mRing) {
    vpZeroF64(mGather, n);
    return mGather;
  }
  GatherAt(mGather, n, mWrite, delays, double(mMask - 1), [this](int64_t at, int64_t, double f) {
    const double a = mRing[at & mMask], b = mRing[(at - 1) & mMask];
    return a + (b - a) * f;
  });
  return mGather;
}

const double* CircularDelayBuffer::ReadCubic(int32_t n, const double* delays) {
  n = std::clamp(n, 0, kGather);
  if (!mRing) {
    vpZeroF64(mGather, n);
    return mGather;
  }
  GatherAt(mGather, n, mWrite, delays, double(mMask - 2), [this](int64_t at, int64_t whole, double f) {
    const double v1 = mRing[at & mMask], v2 = mRing[(at - 1) & mMask], v3 = mRing[(at - 2) & mMask];
    // With no whole sample of delay, the newer neighbour of the block's last sample would be the
    // ring's oldest, so a parabola through the other three supplies it.
    const double v0 = whole >= 1 ? mRing[(at + 1) & mMask] : 3.0 * (v1 - v2) + v3;
    const double fm1 = f - 1.0, fm2 = f - 2.0, fp1 = f + 1.0;
    // Lagrange weights: f = 0 gives v1 alone, f = 0.5 gives -1/16, 9/16, 9/16, -1/16.
    return (-(1.0 / 6.0) * (f * fm1 * fm2)) * v0 + (0.5 * (fp1 * fm1 * fm2)) * v1 +
           (-0.5 * (fp1 * f * fm2)) * v2 + ((1.0 / 6.0) * (fp1 * f * fm1)) * v3;
  });
  return mGather;
}

const double* CircularDelayBuffer::ReadSmoothed(int32_t n, double delay) {
  n = std::clamp(n, 0, BlockSmoother::kCount);
  double floor = mCtx.MinSmoothDelay();
  if (!(delay > floor)) delay = floor;
  // Far past any ring; keeps the sample indices in range of their type.
  if (delay > 1073741824.0) delay = 1073741824.0;
  // Runs before the ring check, so the delay keeps gliding even while silence is returned.
  const double* e = delaySmoother.Ramp(delay);
  if (!mRing) {
    vpZeroF64(mGather, BlockSmoother::kCount);
    return mGather;
  }
  int64_t j = int64_t(mWrite) - n;
  double ap = allpassState;
  for (int32_t i = 0; i < n; ++i, ++j) {
    int64_t g = int64_t(e[i]);
    double f = e[i] - double(g);
    double eta = (1.0 - f) / (1.0 + f);
    mGather[i] = AllpassRead(mRing[(j - g - 1) & mMask], mRing[(j - g) & mMask], eta, ap);
  }
  allpassState = ap;
  return mGather;
}

void CircularDelayBuffer::SettleRead(double delay, double last) {
  // Kept to the same floor as ReadSmoothed, so the next ramp towards this delay starts where it
  // ends.
  delaySmoother.rampState = std::max(delay, mCtx.MinSmoothDelay());
  allpassState = last;
}

void DelayHandOver::Start(double from, double rate) {
  mFrom = from;
  mDone = 0;
  // At least one sample, so Running() holds right after Start.
  mLength = std::max(int32_t(rate * SwitchFade::kSeconds), 1);
}

void DelayHandOver::Read(CircularDelayBuffer& line, double to, double* out) {
  // The old read's share of each sample.
  double w[kBlock];
  SwitchFade::Weights(SwitchFade::Curve::OutComplement, mDone, mLength, w);
  mDone = std::min(mDone + kBlock, mLength);
  // Copied out at once, because ReadLinear below reuses mGather.
  vpCopyF64(line.ReadSmoothed(kBlock, mFrom), out, kBlock);
  double at[kBlock];
  for (double& d : at) d = to;
  const double* taking = line.ReadLinear(kBlock, at);
  SwitchFade::Mix(taking, w, out);
  // On the last block the smoothed read takes over the new delay and the newest sample read there.
  if (!Running()) line.SettleRead(to, taking[kBlock - 1]);
}
