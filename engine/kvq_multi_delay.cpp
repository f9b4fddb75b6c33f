#include "engine/kvq_multi_delay.h"

#include <xmmintrin.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <mutex>

#include "engine/allpass_read.h"
#include "engine/biquad_glide.h"
#include "engine/block_copy.h"
#include "vector/frame/vp.h"
#include "vector/signal/arith.h"
#include "vector/signal/sequences.h"

KVQMultiDelay::KVQMultiDelay(EngineContext& c, bool inverted)
    : DSPShell(c, inverted),
      lowpass(c, false, 0, 1, 24.0f),
      highpass(c, false, 3, 1, 24.0f),
      mMemory(c),
      mReverseOffset(c.Rate()),
      mGrainSizeSmoother(c.Rate()) {
  mGrainSize = c.Rate() * 0.001 * 200.0;
  // The line filters' cut-offs are set by their knobs alone: a move glides.
  lowpass.glideCutoff = true;
  highpass.glideCutoff = true;
  // Switched on at a low cut-off, the high-pass starts from the signal it
  // was off for (30 ms: a few times the time constant of its lowest
  // cut-off), not from one sample of it, which would ring out beside the
  // signal and raise the peak by half.
  highpass.KeepRecentInput(0.03);
  mMode = 0;
  for (BlockSmoother& s : mTapSmoother) s.ShareRenderModes(&c.renderModes);
  ClearState();
  AllocateLine(mLength);
}

void KVQMultiDelay::SetMode(int32_t mode) {
  std::lock_guard<std::recursive_mutex> lock(ctx.structureLock);
  mMode = mode;
  ClearState();
}

void KVQMultiDelay::ClearState() {
  ResetReadState();
  const WrittenRange::Range written = mWritten.Take();
  const bool guard = mGuardWritten.exchange(false, std::memory_order_relaxed);
  if (mMemory) {
    if (!written.Empty()) vpZeroF64(mMemory.get() + written.begin, int32_t(written.end - written.begin));
    if (guard) vpZeroF64(mMemory.get() + mLength, kGuard);
  }
  ZeroSome(mUnzeroedEnd - mUnzeroedBegin);
}

void KVQMultiDelay::ClearStateLater() {
  ResetReadState();
  const WrittenRange::Range written = mWritten.Take();
  if (mGuardWritten.exchange(false, std::memory_order_relaxed) && mMemory) vpZeroF64(mMemory.get() + mLength, kGuard);
  if (written.Empty() || !mMemory) return;
  // Nothing is written while a zeroing waits: the places left from an
  // earlier one and those written before it make one range.
  if (Zeroing()) {
    mUnzeroedBegin = std::min(mUnzeroedBegin, written.begin);
    mUnzeroedEnd = std::max(mUnzeroedEnd, written.end);
  } else {
    mUnzeroedBegin = written.begin;
    mUnzeroedEnd = written.end;
  }
}

void KVQMultiDelay::SwitchModeLater(int32_t mode) {
  mMode = mode;
  ClearStateLater();
}

int64_t KVQMultiDelay::ZeroSome(int64_t budget) {
  const int64_t n = std::clamp<int64_t>(mUnzeroedEnd - mUnzeroedBegin, 0, std::max<int64_t>(budget, 0));
  if (n > 0 && mMemory) vpZeroF64(mMemory.get() + mUnzeroedBegin, int32_t(n));
  mUnzeroedBegin += n;
  if (mUnzeroedBegin >= mUnzeroedEnd) mUnzeroedBegin = mUnzeroedEnd = 0;
  return n;
}

void KVQMultiDelay::ResetReadState() {
  mGrainPosition = 0.0;
  mGrainSpeedGlide.Reset();
  // The grain playing ends by the size alone, and fades as the next would.
  mGrainLength = 0.0;
  mGrainFade = mNextGrainFade;
  mGrainFadeStep = mNextGrainFadeStep;
  mOldGrainPosition = 0.0;
  mGrainFromClear = true;
  mReverseCounter = 0;
  mSegmentFade = -1.0;
  mWrite = 0;
  mWrites = 0;
  for (int64_t& r : mLastRead) r = -2;
  lowpass.ClearState();
  highpass.ClearState();
  // The first read after a clear takes the switches as they stand.
  mLowpassFade.Forget();
  mHighpassFade.Forget();
  for (double& s : mState) s = 0.0;
  for (int32_t t = 0; t < kTaps; ++t) mGlideBack[t] = 0.0, mMovingHold[t] = 0, mMovingShare[t] = 0, mHandingFrom[t] = -1.0f;
  mMovingTaps = 0;
}

void KVQMultiDelay::AllocateLine(double n) {
  double rate = ctx.Rate();
  mFiftyMs = int32_t(rate * 0.05);
  int32_t length = LengthFor(n);
  // What waited to be zeroed goes with the memory it was in.
  mUnzeroedBegin = mUnzeroedEnd = 0;
  mMemory.Release();
  mLength = length;
  mMemory.ResetZeroed(int64_t(length) + kGuard, this);
  mWritten.Take();
  mGuardWritten.store(false, std::memory_order_relaxed);
  double lo = ctx.MinDelay(), hi = double(length - 1);
  for (BlockSmoother& s : mTapSmoother) {
    s.SetTimeSeconds(0.1, rate);
    s.stepState = std::clamp(s.stepState, lo, hi);
  }
  mReverseOffset.SetTimeSeconds(0.3, rate);
  mGrainSizeSmoother.SetTimeSeconds(0.01, rate);
  ClearState();
}

void KVQMultiDelay::ReserveLine(double n, ReservedBlocks& into) {
  ctx.Reserve(into, this, (int64_t(LengthFor(n)) + kGuard) * int64_t(sizeof(double)));
}

void KVQMultiDelay::WriteLineBlock(const double* block) {
  if (!mMemory) return;
  double* m = mMemory.get();
  int32_t w = mWrite;
  int32_t first = std::min(kBlock, mLength - w);
  CopySamples(m + w, block, first);
  mWritten.Note(w, w + first);
  w += kBlock;
  if (w >= mLength) {
    if (kBlock - first > 0) {
      std::memcpy(m, block + first, sizeof(double) * size_t(kBlock - first));
      mWritten.Note(0, kBlock - first);
    }
    w -= mLength;
  }
  mWrite = w;
  ++mWrites;
  if (w <= 63) {
    std::memcpy(m + mLength, m, sizeof(double) * kGuard);
    mGuardWritten.store(true, std::memory_order_relaxed);
  }
  // The memory is far larger than the caches: the next block's place is
  // fetched now, so the write does not wait for it then.
  Prefetch(m + w, true);
}

void KVQMultiDelay::Paused() {
  for (int64_t& r : mLastRead) r = -2;
}

void KVQMultiDelay::SetReverseFadeMs(double ms) {
  if (std::isfinite(ms)) mReverseFadeMs = std::max(ms, 0.0);
}
void KVQMultiDelay::SetGrainFadeMs(double ms) {
  if (!std::isfinite(ms)) return;
  mGrainFadeMs = std::max(ms, 0.0);
  // A settled size would otherwise keep the old fade until the size moves.
  mGrainFadeChanged.store(1, std::memory_order_release);
}
void KVQMultiDelay::SetGrainSpeed(double v) {
  if (std::isfinite(v)) mGrainSpeedSetting = std::clamp(v, -1.0, 1.0);
}
void KVQMultiDelay::SetGrainSizeMs(double ms) {
  if (std::isfinite(ms)) mGrainSizeSetting = std::clamp(ms, 1.0, 400.0);
}
void KVQMultiDelay::SetPosition(double v) {
  if (std::isfinite(v)) mPositionSetting = std::clamp(v, 0.0, 1.0);
}

const double* KVQMultiDelay::ReadTap(int32_t tap, double delay) {
  if (PrepareRead(tap, delay)) ReadPrepared();
  return mOut;
}

void KVQMultiDelay::ReadTapPair(KVQMultiDelay& left, KVQMultiDelay& right, int32_t tap, double delayLeft,
                                double delayRight, double* outLeft, double* outRight) {
  ReadTapPairEach(left, right, tap, delayLeft, delayRight, outLeft, outRight, [](int32_t, TwoDoubles) {});
}

KVQMultiDelay::PairStart KVQMultiDelay::StartPair(KVQMultiDelay& a, KVQMultiDelay& b) {
  PairStart start{{a.mTapIndex, b.mTapIndex}, {nullptr, nullptr}, false};
  bool withinA = false, withinB = false;
  start.positions[0] = &a.SmoothPositions(start.tap[0], withinA);
  start.positions[1] = &b.SmoothPositions(start.tap[1], withinB);
  start.within = withinA && withinB;
  if (a.mRestart) a.RestartInterpolator(start.tap[0], start.positions[0]->g[0]);
  if (b.mRestart) b.RestartInterpolator(start.tap[1], start.positions[1]->g[0]);
  return start;
}

void KVQMultiDelay::FinishPair(KVQMultiDelay& a, KVQMultiDelay& b, const PairStart& start, TwoDoubles state) {
  const TwoDoubles kept = KeptFinite(state);
  a.mState[start.tap[0]] = kept[0];
  b.mState[start.tap[1]] = kept[1];
  a.PrefetchNextRead(start.positions[0]->g[kBlock - 1]);
  b.PrefetchNextRead(start.positions[1]->g[kBlock - 1]);
}

bool KVQMultiDelay::ReadTwoTapPairs(KVQMultiDelay& left, KVQMultiDelay& right, int32_t tapA, double delayLeftA,
                                    double delayRightA, double* outLeftA, double* outRightA, int32_t tapB,
                                    double delayLeftB, double delayRightB, double* outLeftB, double* outRightB) {
  // ReadTapPairEach's conditions for the sample-by-sample read, known before
  // anything is prepared (a prepared read has no memory only when there is
  // none at all).
  for (const KVQMultiDelay* d : {&left, &right})
    if (!d->mMemory || !d->SmoothMode() || d->FiltersAfterRead()) return false;
  const int32_t ta = std::clamp(tapA, 0, kTaps - 1), tb = std::clamp(tapB, 0, kTaps - 1);
  if (ta == tb || !outLeftA || !outRightA || !outLeftB || !outRightB) return false;
  const uint32_t moving = left.mMovingTaps | right.mMovingTaps;
  if (((moving >> ta) | (moving >> tb)) & 1u) return false;
  // A moved depth makes both taps' reads moving ones.
  for (const KVQMultiDelay* d : {&left, &right})
    if (const int32_t slot = d->TimeModSlot(); slot >= 0 && d->DepthMoved(slot) != 0.0) return false;
  // Each tap prepared and started as ReadTapPairEach does it, A before B:
  // what PrepareRead leaves in the delay (the tap, its delay, its restart)
  // is taken up before the next tap's PrepareRead.
  const double delays[2][2] = {{delayLeftA, delayRightA}, {delayLeftB, delayRightB}};
  PairStart starts[2];
  for (int32_t k = 0; k < 2; ++k) {
    left.PrepareRead(k ? tb : ta, delays[k][0]);
    right.PrepareRead(k ? tb : ta, delays[k][1]);
    starts[k] = StartPair(left, right);
  }
  const double* ma = left.mMemory.get();
  const double* mb = right.mMemory.get();
  const int64_t baseA = left.mWrite, baseB = right.mWrite;
  TwoDoubles s[2];
  for (int32_t k = 0; k < 2; ++k) s[k] = TwoDoubles{left.mState[starts[k].tap[0]], right.mState[starts[k].tap[1]]};
  double* const out[2][2] = {{outLeftA, outRightA}, {outLeftB, outRightB}};
  // Every place through Wrap and Before gives what the reads without them
  // give where all reads lie inside the memory.
  const bool within = starts[0].within && starts[1].within;
  for (int32_t i = 0; i < kBlock; ++i) {
    for (int32_t k = 0; k < 2; ++k) {
      const Positions& pl = *starts[k].positions[0];
      const Positions& pr = *starts[k].positions[1];
      int64_t ia = baseA + i - pl.g[i], ib = baseB + i - pr.g[i], pa = ia - 1, pb = ib - 1;
      if (!within) {
        ia = left.Wrap(ia);
        ib = right.Wrap(ib);
        pa = left.Before(ia);
        pb = right.Before(ib);
      }
      const TwoDoubles y = AllpassRead(TwoDoubles{ma[pa], mb[pb]}, TwoDoubles{ma[ia], mb[ib]},
                                       TwoDoubles{double(pl.eta[i]), double(pr.eta[i])}, s[k]);
      out[k][0][i] = y[0];
      out[k][1][i] = y[1];
    }
  }
  for (int32_t k = 0; k < 2; ++k) FinishPair(left, right, starts[k], s[k]);
  // Once for both taps: a second note of the same off changes nothing.
  left.FiltersOff();
  right.FiltersOff();
  return true;
}

void KVQMultiDelay::ReadPairApart(bool readLeft, bool readRight, KVQMultiDelay& left, KVQMultiDelay& right,
                                  double* outLeft, double* outRight) {
  if (readLeft) left.ReadPrepared();
  if (readRight) right.ReadPrepared();
  if (outLeft) std::memcpy(outLeft, left.mOut, sizeof left.mOut);
  if (outRight) std::memcpy(outRight, right.mOut, sizeof right.mOut);
}

bool KVQMultiDelay::PrepareRead(int32_t tap, double delay) {
  mTapIndex = std::clamp(tap, 0, kTaps - 1);
  double rate = ctx.Rate();
  float d = float(delay);
  double moved = 0.0;
  if (const int32_t slot = TimeModSlot(); slot == 6) {
    d = float(double(d) + ModTerm(6) * rate);
    moved = DepthMoved(6) * rate;
  } else if (slot == 0) {
    d = float(double(d) + ModTerm(0) * polarity);
    moved = DepthMoved(0) * polarity;
  }
  const float lo = float(ctx.MinDelay()), hi = float(mLength - 1);
  auto limited = [lo, hi](float x) { return !(x >= lo) ? lo : x > hi ? hi : x; };
  const float asked = d;
  // Within its limits (and not NaN), as a settled read is: nothing to limit.
  const bool within = asked >= lo && asked <= hi;
  if (!within) d = limited(asked);
  // A moved depth's line starts where the block before read, within the
  // same limits.
  if (moved != 0.0) moved = double(limited(float(double(asked) + moved))) - double(d);
  mTapDelay = d;
  if (mJump.load(std::memory_order_relaxed) && mJump.exchange(0, std::memory_order_relaxed))
    mTapSmoother[mTapIndex].stepState = d;
  int64_t& last = mLastRead[mTapIndex];
  mRestart = last + 1 != mWrites;
  // A glide's line, likewise: where it passes the shortest delay the read
  // stays there, rather than starting each block above it again.
  mReadBack = mGlideBack[mTapIndex];
  // A delay within its limits and no glide under way (the settled read)
  // starts where it is asked to: nothing to limit.
  if (!within || mReadBack != 0.0) {
    if (const double start = double(asked) + mReadBack; !within || float(start) != limited(float(start)))
      mReadBack = double(limited(float(start))) - double(d);
  }
  mGlideBack[mTapIndex] = 0.0;
  if (moved != 0.0 && std::fabs(moved) < 1e9 && SmoothMode()) {
    mReadBack += moved;
    HoldMoving(mTapIndex);
  }
  if (mRestart) {
    // A read that starts takes its delay at once, with the allpass read.
    mReadBack = 0.0;
    mMovingHold[mTapIndex] = 0;
    mMovingShare[mTapIndex] = 0;
    NoteMoving(mTapIndex);
  }
  if (mRestart && mWrites > 0) mTapSmoother[mTapIndex].stepState = d;
  last = mWrites;
  if (!mMemory) {
    vpZeroF64(mOut, kBlock);
    return false;
  }
  return true;
}

void KVQMultiDelay::ReadPrepared() {
  switch (mMode) {
    case 0: ReadNormal(mTapIndex); break;
    case 1: ReadReverse(); break;
    case 2: ReadGrain(); break;
    default: ReadSmooth(mTapIndex); break;
  }
}

const KVQMultiDelay::Positions& KVQMultiDelay::SmoothPositions(int32_t t, bool& within) {
  BlockSmoother& smoother = mTapSmoother[t];
  // Only a moving read asks where the smoother stood, and only a tap that
  // glides (and so moves) has a glide to ramp along.
  const bool moving = MovingAt(t);
  if (moving) mStartDelay = float(smoother.stepState);
  const float* u = moving && mReadBack != 0.0 ? smoother.RampFloatAlong(mTapDelay, mReadBack)
                                              : smoother.RampFloatFromStep(mTapDelay);
  Positions& p = mPositions[t];
  if (p.ramp != smoother.FloatRampsComputed()) {
    p.ramp = smoother.FloatRampsComputed();
    for (int32_t i = 0; i < kBlock; ++i) {
      p.g[i] = int32_t(u[i]);
      float f = u[i] - float(p.g[i]);
      p.eta[i] = (1.0f - f) / (f + 1.0f);
      p.fraction[i] = f;
    }
    // The delays' range (the whole parts follow it, the truncation keeping
    // the order).
    __m128 lo = _mm_loadu_ps(u), hi = lo, unordered = _mm_cmpunord_ps(lo, lo);
    for (int32_t i = 4; i < kBlock; i += 4) {
      const __m128 v = _mm_loadu_ps(u + i);
      lo = _mm_min_ps(lo, v);
      hi = _mm_max_ps(hi, v);
      unordered = _mm_or_ps(unordered, _mm_cmpunord_ps(v, v));
    }
    float los[4], his[4];
    _mm_storeu_ps(los, lo);
    _mm_storeu_ps(his, hi);
    p.low = std::min(std::min(los[0], los[1]), std::min(los[2], los[3]));
    p.high = std::max(std::max(his[0], his[1]), std::max(his[2], his[3]));
    p.ordered = !_mm_movemask_ps(unordered);
  }
  // A NaN or a delay beyond any memory takes the wrapping read. Sample i
  // reads at mWrite + i - g[i] and the place before it.
  within = p.ordered && p.low >= 0.0f && p.high < 1e9f && int64_t(mWrite) - int64_t(p.high) >= 1 &&
           int64_t(mWrite) + (kBlock - 1) - int64_t(p.low) < mLength;
  return p;
}

void KVQMultiDelay::ReadSmooth(int32_t t) {
  // Coefficients and positions first (no dependence between samples), then
  // the interpolator's recursion.
  bool within = false;
  const Positions& p = SmoothPositions(t, within);
  const float* eta = p.eta;
  const int32_t* g = p.g;
  if (mRestart) RestartInterpolator(t, g[0]);
  if (MovingAt(t)) {
    ReadMoving(t, p);
    PrefetchNextRead(g[kBlock - 1]);
    return;
  }
  const double* m = mMemory.get();
  double s = mState[t];
  int64_t base = mWrite;
  if (within) {
    for (int32_t i = 0; i < kBlock; ++i) {
      const int64_t index = base + i - g[i];
      mOut[i] = AllpassRead(m[index - 1], m[index], double(eta[i]), s);
    }
  } else {
    for (int32_t i = 0; i < kBlock; ++i) {
      const int64_t index = Wrap(base + i - g[i]);
      mOut[i] = AllpassRead(m[Before(index)], m[index], double(eta[i]), s);
    }
  }
  mState[t] = KeptFinite(s);
  PrefetchNextRead(g[kBlock - 1]);
}

void KVQMultiDelay::Glide(int32_t tap, double back) {
  const int32_t t = std::clamp(tap, 0, kTaps - 1);
  if (!(std::fabs(back) < 1e9)) return;
  mGlideBack[t] = back;
  // At least a block: a glide set always makes the tap's read a moving one.
  HoldMoving(t);
}

void KVQMultiDelay::SetModDepthBefore(int32_t slot, const double* before) {
  if (slot == 0 || slot == 6) mDepthBefore[slot == 6 ? 1 : 0] = before;
}

void KVQMultiDelay::ReadMoving(int32_t t, const Positions& p) {
  // Handing over to the moving read while the glide holds, else back.
  const bool toMoving = mMovingHold[t] > 0;
  if (toMoving) --mMovingHold[t];
  const int32_t length = std::max(1, int32_t(SwitchFade::kSeconds * ctx.Rate()));
  int32_t done = std::min(mMovingShare[t], length);
  // A hand-over from the allpass read at rest starts from where it rests:
  // moved, it would ring through the fade.
  if (!toMoving || done == length) {
    mHandingFrom[t] = -1.0f;
  } else if (done == 0) {
    mHandingFrom[t] = mStartDelay;
  }
  const float from = mHandingFrom[t];
  const int32_t gFrom = int32_t(from);
  const float fFrom = from - float(gFrom);
  const double etaFrom = double((1.0f - fFrom) / (fFrom + 1.0f));
  const double* m = mMemory.get();
  double s = mState[t];
  for (int32_t i = 0; i < kBlock; ++i) {
    // The samples at whole delays g - 1 .. g + 2 around the position g + f.
    // At the shortest delay of the low rates (one block) the newest of them
    // is this block's own place, not written yet: it holds what was written
    // a ring's length ago, so the read takes the point the three written
    // ones continue to (held at the newest, each block's last sample rang as
    // the read moved through that sample).
    const int64_t index = Wrap(int64_t(mWrite) + i - p.g[i]);
    const int64_t older = Before(index);
    const double v1 = m[index], v2 = m[older], v3 = m[Before(older)];
    const double v0 = p.g[i] > i + 1 ? m[Wrap(index + 1)] : 3.0 * (v1 - v2) + v3;
    const double f = double(p.fraction[i]);
    const double fm1 = f - 1.0, fm2 = f - 2.0, fp1 = f + 1.0;
    const double cubic = (-(1.0 / 6.0) * (f * fm1 * fm2)) * v0 + (0.5 * (fp1 * fm1 * fm2)) * v1 +
                         (-0.5 * (fp1 * f * fm2)) * v2 + ((1.0 / 6.0) * (fp1 * f * fm1)) * v3;
    // The allpass read runs along; wholly handed over, it takes up each
    // output as its own previous one, so that it hands back from where the
    // moving read stands.
    double allpass;
    if (from >= 0.0f) {
      const int64_t at = Wrap(int64_t(mWrite) + i - gFrom);
      allpass = AllpassRead(m[Before(at)], m[at], etaFrom, s);
    } else {
      allpass = AllpassRead(v2, v1, double(p.eta[i]), s);
    }
    done = toMoving ? std::min(done + 1, length) : std::max(done - 1, 0);
    if (done == length) {
      mOut[i] = cubic;
      s = cubic;
    } else {
      mOut[i] = allpass + SwitchFade::Share(double(done) / double(length)) * (cubic - allpass);
    }
  }
  mState[t] = KeptFinite(s);
  mMovingShare[t] = done;
  NoteMoving(t);
}

void KVQMultiDelay::PrefetchNextRead(int32_t lastWhole) const {
  // The tap reads on from here in the next block.
  Prefetch(mMemory.get() + Wrap(int64_t(mWrite) + kBlock - lastWhole), false);
}


void KVQMultiDelay::RunFilter(VpBiquad& f, double* block) {
  if (f.bypass) return;
  f.SetChannels(block, block, ctx.Zero(), ctx.Discard());
  f.RunBlock();
}

void KVQMultiDelay::ReadNormal(int32_t t) {
  ReadSmooth(t);
  RunForwardFilters(mOut);
}

void KVQMultiDelay::RunForwardFilters(double* block) {
  if (mMode != 0) return;
  RunSwitched(highpass, mHighpassFade, highpassOn, block);
  RunSwitched(lowpass, mLowpassFade, lowpassOn, block);
}

void KVQMultiDelay::RunSwitched(VpBiquad& f, SwitchFade& fade, bool on, double* block) {
  // A filter switched on starts at the signal, not at the memory it was
  // left with (or never had), which no longer fits the signal and clicks;
  // one switched off hands back to the signal over a few milliseconds.
  if (f.bypass) return;
  if (!fade.Run(f, on, block, block) && &f == &highpass) fade.Idle(f, block);
}

void KVQMultiDelay::ReadReverse() {
  double minDelay = ctx.MinDelay();
  double m = IsModulated(3) ? std::clamp(mPositionSetting + ModTerm(3), 0.0, 1.0) : mPositionSetting.load();
  if (std::isnan(m)) m = 0.0;
  double segment = (double(mTapDelay) - minDelay) * (1.0 - m) * (1.0 - m) + minDelay;
  const double fadeSetting = mReverseFadeMs * ctx.Rate() / 1000.0;
  if (mSegmentFade < 0.0) mSegmentFade = fadeSetting;
  double fade = mSegmentFade;
  double fadeStep = fade > 0.0 ? 1.0 / fade : 0.0;
  const double* mem = mMemory.get();
  double a = mReverseOffset.Coefficient(), b = mReverseOffset.Complement();
  double target = std::clamp(reverseOffsetTarget, 0.0, double(mLength));
  if (std::isnan(target)) target = 0.0;
  double& st = mReverseOffset.stepState;
  for (int32_t i = 0; i < kBlock; ++i) {
    st = st * a + target * b + BlockSmoother::kGuard;
    double v = st - BlockSmoother::kGuard;
    int64_t g = int64_t(v);
    double q = double(g) + 1.0 - v;
    int64_t read = Wrap(int64_t(mSegmentStart) - g - mReverseCounter);
    int64_t next = read + 1 == mLength ? 0 : read + 1;
    ++mReverseCounter;
    if ((mReverseCounter >= segment || restartRequest) && !mReverseFading) {
      mFadePosition = next;
      mReverseCounter = 0;
      mSegmentStart = mWrite;
      restartRequest = 0;
      if (fadeSetting != fade) {
        mSegmentFade = fade = fadeSetting;
        fadeStep = fade > 0.0 ? 1.0 / fade : 0.0;
      }
    }
    mFadePosition = Wrap(mFadePosition);
    double y = ((1.0 - q) / (1.0 + q)) * (mem[read] - mState[0]) + mem[next];
    mState[0] = y;
    mOut[i] = y;
    mReverseFading = 0;
    if (fade > mReverseCounter) {
      mReverseFading = 1;
      double w = mReverseCounter * fadeStep;
      mOut[i] = w * y + (1.0 - w) * mem[mFadePosition];
      --mFadePosition;
    }
  }
  mState[0] = KeptFinite(mState[0]);
  RunFilter(lowpass, mOut);
}

double KVQMultiDelay::WrapPosition(double p) const {
  double len = double(mLength);
  if (p >= 0.0 && p < len) return p;
  p = std::fmod(p, len);
  if (p < 0.0) p += len;
  return p < len ? p : 0.0;
}

double KVQMultiDelay::GrainSample(const double* m, double position) const {
  // Four-point Hermite (Catmull-Rom) between the samples around position.
  int64_t k = int64_t(position);
  double f = position - double(k);
  double ym1 = m[Wrap(k - 1)], y0 = m[k], y1 = m[Wrap(k + 1)], y2 = m[Wrap(k + 2)];
  double c1 = 0.5 * y1 - 0.5 * ym1;
  double c2 = ym1 - 2.5 * y0 + 2.0 * y1 - 0.5 * y2;
  double c3 = 1.5 * y0 - 0.5 * ym1 - 1.5 * y1 + 0.5 * y2;
  return ((c3 * f + c2) * f + c1) * f + y0;
}

void KVQMultiDelay::ReadGrain() {
  double rate = ctx.Rate();
  const bool fresh = !mGrainSpeedGlide.Gliding() && !mGrainSpeedGlide.Still();
  const double knob = mGrainSpeedGlide.Follow(mGrainSpeedSetting.load(), rate);
  const double knobFrom = fresh ? knob : mGrainSpeedKnob;
  mGrainSpeedKnob = knob;
  const double mod = IsModulated(4) ? ModTerm(4) : 0.0;
  auto speedAt = [mod](double k) {
    const double v = mod != 0.0 ? k + mod : k;
    return std::exp2(2.0 * (std::isnan(v) ? 0.0 : std::clamp(v, -1.0, 1.0)));
  };
  mGrainSpeed = speedAt(knob);
  const double speedFrom = knobFrom == knob ? mGrainSpeed : speedAt(knobFrom);
  double size = mGrainSizeSetting;
  if (IsModulated(5)) {
    double mv = ModTerm(5);
    mv = std::isnan(mv) ? 0.0 : std::clamp(mv, -1.0, 1.0);
    size = std::clamp(size + 400.0 * mv, 1.0, 400.0);
  }
  mGrainSize = rate * 0.001 * size;
  double p = IsModulated(3) ? mPositionSetting + ModTerm(3) : mPositionSetting.load();
  mPositionAmount = std::isnan(p) ? 0.0 : std::clamp(p, 0.0, 1.0);
  const double* r = mGrainSizeSmoother.Ramp(mGrainSize * 0.995);
  // The fade the next grain takes: while the size moves it follows the
  // ramp; a new fade setting takes the size as it stands.
  const bool moving = int64_t(r[0]) != int64_t(r[1]);
  const bool changed = mGrainFadeChanged.exchange(0, std::memory_order_acquire) != 0;
  if (moving || changed) {
    double size = moving ? r[0] : mGrainSize;
    double fadeMs = mGrainFadeMs;
    mNextGrainFade = fadeMs != 0.0 ? std::min(fadeMs * rate / 1000.0, size) : std::min(double(mFiftyMs), 0.2 * size);
    mNextGrainFadeStep = 1.0 / mNextGrainFade;
  }
  double speed = std::max(mGrainSpeed, speedFrom);
  // Faster than real time a grain gains on the write position, speed - 1
  // samples a sample, and past it would play what was written a whole
  // memory ago. A size that grows while the grain plays lengthens it, so
  // the grain ends early where its read, with the fade-out that then runs,
  // would come nearer than `reach`; and a grain too short-lived to fit
  // between its start and the write position (a few milliseconds at speed
  // 4) starts as far back as it needs. Grains that stay clear of the write
  // position play as before. The grain playing since a clear started at
  // the memory's start, not from the write position, and reads what the
  // clear left: it ends by its size alone, as it always did.
  const bool gaining = speed > 1.0;
  const double reach = gaining ? kNearestGrainRead + std::ceil(mNextGrainFade / speed) * (speed - 1.0) : 0.0;
  // The grains that never gain on it take a loop without the guard's
  // tests; the arithmetic is the same.
  if (gaining) {
    GrainLoop<true>(r, speedFrom, mGrainSpeed, speed, reach);
  } else {
    GrainLoop<false>(r, speedFrom, mGrainSpeed, speed, reach);
  }
}

template <bool kGaining>
void KVQMultiDelay::GrainLoop(const double* r, double speedFrom, double speedTo, double speed, double reach) {
  const double* m = mMemory.get();
  // Sample i; `test`: ask how near its read comes to the write position
  // (for a grain that gains on it). True where a new grain started.
  auto sample = [&](int32_t i, bool test) __attribute__((always_inline)) {
    const double step = speedFrom == speedTo ? speedTo : biquad_glide::Along(speedTo, speedFrom - speedTo, i, kBlock);
    mGrainPhase += step;
    mGrainPosition = WrapPosition(mGrainPosition + step);
    const bool guarded = kGaining && !mGrainFromClear;
    const bool tested = test && guarded;
    double behind = tested ? GrainBehind(i) : 0.0;
    const bool nearWrite = tested && behind <= reach;
    // A grain keeps the fade it started with, and never ends before the
    // length it started with nor before its fade has run: a size that moves
    // (a modulated size glides every sample) would otherwise change the
    // fade's weight in the middle of a cross-fade, or end the grain there,
    // and either is a tick. A size that shrinks so takes effect at the next
    // grain; one that grows lengthens the grain playing, which cuts nothing
    // and keeps the grains' timing (and, once the size has settled, every
    // output) as it was. Half a sample of slack lets the last-bit wobble of
    // a settled ramp (its tables are rounded to single precision) end a
    // grain as it always did.
    const bool starts = nearWrite || mGrainPhase >= std::max({r[i], mGrainLength - 0.5, mGrainFade});
    if (starts) {
      if (guarded && !tested) behind = GrainBehind(i);
      mOldGrainPosition = mGrainPosition;
      double back = std::max(r[i], (1.0 - mPositionAmount) * double(mTapDelay));
      if (kGaining) back = std::max(back, reach + std::ceil(r[i] / speed) * (speed - 1.0));
      mGrainPosition = WrapPosition(double(int64_t(mWrite) + i) - back);
      mGrainPhase = 0.0;
      mGrainFromClear = false;
      mGrainLength = r[i];
      mGrainFade = mNextGrainFade;
      mGrainFadeStep = mNextGrainFadeStep;
      // The grain ended runs out a shorter fade than the one planned where
      // that one would carry it past the write position (the planned fade
      // grows with a size that jumps up, after reach was taken).
      if (guarded) {
        const double room = (behind - kNearestGrainRead) * speed / (speed - 1.0);
        if (mGrainFade > room) {
          mGrainFade = std::max(room, 1.0);
          mGrainFadeStep = 1.0 / mGrainFade;
        }
      }
    }
    double y = GrainSample(m, mGrainPosition);
    mState[0] = y;
    if (mGrainFade > mGrainPhase) {
      // The fading grain is read as the new one is, between samples: read
      // at a whole sample it would be a staircase at any speed but 1 (and
      // at speed 1 a fraction of a sample off the grain it continues),
      // which clicks at every grain boundary.
      double w = mGrainPhase * mGrainFadeStep;
      mOut[i] = double(float(1.0 - w)) * GrainSample(m, mOldGrainPosition) + double(float(w)) * y;
      mOldGrainPosition = WrapPosition(mOldGrainPosition + step);
    } else {
      mOut[i] = y;
    }
    return starts;
  };
  int32_t i = 0;
  if (kGaining) {
    // While the grain playing goes on, the samples ClearOfWrite counts read
    // provably farther behind than `reach`, and the test would fail at
    // each; a new grain's reads are tested from the next sample on.
    for (const int32_t clear = ClearOfWrite(speed, reach); i < clear;)
      if (sample(i++, false)) break;
  }
  for (; i < kBlock; ++i) sample(i, kGaining);
}

int32_t KVQMultiDelay::ClearOfWrite(double speed, double reach) const {
  // Until a grain starts, sample i reads speed (i + 1) on from where the
  // grain stands now and the place it is measured against moves on i + 1:
  // the read comes speed - 1 nearer each sample, from `before`. A sample
  // counts as clear only a whole sample beyond `reach` (rounding moves
  // the positions by far less), and nothing is counted from a distance
  // near the memory's length, where the wrap of a read just ahead of the
  // write position could give one near 0.
  const double before = GrainBehind(-1);
  if (!(before <= double(mLength) - 1.0)) return 0;
  const double q = (before - reach - 1.0) / (speed - 1.0);
  if (!(q > 1.0)) return 0;
  if (q > double(kBlock)) return kBlock;
  // Sample j is clear while j + 1 < q.
  return int32_t(std::ceil(q)) - 1;
}

void KVQMultiDelay::AddDelayedBlocks(const double* delays, const double* weights, int32_t count, double* t) const {
  if (!mMemory) return;
  const double* m = mMemory.get();
  count = std::min(count, 16);
  // The copies that lie whole in the memory are added in one call, in their
  // order; one that runs over the memory's end is added on its own, in its
  // place among them.
  const double* whole[16];
  double gains[16];
  int32_t pending = 0;
  for (int32_t c = 0; c < count; ++c) {
    int64_t back = delays[c] >= double(mLength) ? mLength : int64_t(delays[c]);
    int64_t index = Wrap(int64_t(mWrite) - back - kBlock);
    if (index + kBlock <= mLength) {
      whole[pending] = m + index;
      gains[pending++] = weights[c];
    } else {
      if (pending) vpAddScaledBlocksF64(whole, gains, pending, t, kBlock);
      pending = 0;
      for (int32_t i = 0; i < kBlock; ++i) t[i] += m[Wrap(index + i)] * weights[c];
    }
    // The copies move on by one block per block.
    Prefetch(m + Wrap(int64_t(mWrite) - back), false);
  }
  if (pending) vpAddScaledBlocksF64(whole, gains, pending, t, kBlock);
}

void KVQMultiDelay::AddMovingBlocks(const double* from, const double* to, const double* fromWeights,
                                    const double* toWeights, const double* fromShares, const double* toShares,
                                    int32_t count, double* t, const double* along) const {
  if (!mMemory) return;
  const double* m = mMemory.get();
  const double length = double(mLength);
  count = std::min(count, 16);
  for (int32_t c = 0; c < count; ++c) {
    const double a = std::min(from[c], length), b = std::min(to[c], length);
    // A share that moves does so along the hand-over curve, which starts
    // and ends level: a straight fade from or to nothing bends the copy at
    // both of the fade's ends.
    const bool fades = fromShares[c] != 1.0 || toShares[c] != 1.0;
    for (int32_t i = 0; i < kBlock; ++i) {
      // Sample i lies d + 32 - i samples before the write position.
      const double back =
          (along ? b + along[i] * (a - b) : biquad_glide::Along(b, a - b, i, kBlock)) + double(kBlock - i);
      const int64_t whole = int64_t(back);
      const int64_t at = Wrap(int64_t(mWrite) - whole);
      const double y = m[at] + (back - double(whole)) * (m[Before(at)] - m[at]);
      double w = biquad_glide::Along(toWeights[c], fromWeights[c] - toWeights[c], i, kBlock);
      if (fades)
        w *= SwitchFade::Share(fromShares[c] + double(i + 1) / double(kBlock) * (toShares[c] - fromShares[c]));
      t[i] += y * w;
    }
  }
}

void KVQMultiDelay::FollowRate() {
  DSPShell::FollowRate();
  // The segment's fade is in samples: the next read takes it at the new rate.
  mSegmentFade = -1.0;
  lowpass.FollowRate();
  highpass.FollowRate();
}
