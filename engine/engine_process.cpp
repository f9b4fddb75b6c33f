// The render call: framing of host samples into 32-sample engine blocks,
// silence, the sample-rate reset, latency and tempo; the engine block's
// order of steps; and the engine-wide resets.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <exception>
#include <chrono>
#include <mutex>
#include <thread>

#include "engine/block_copy.h"
#include "engine/engine.h"
#include "vector/frame/vp.h"
#include "vector/signal/arith.h"
#include "vector/signal/sequences.h"

namespace {

void ZeroOutputs(double* const* outputs, int32_t frames) {
  for (int32_t ch = 0; ch < 2; ++ch)
    if (outputs[ch]) std::fill(outputs[ch], outputs[ch] + frames, 0.0);
}

// n samples (or zeros for a missing input) into a block from its place `at`.
void StageIn(double* block, int32_t at, const double* in, int32_t n) {
  if (in) {
    CopySamples(block + at, in, n);
  } else {
    std::fill(block + at, block + at + n, 0.0);
  }
}

}  // namespace

void Engine::Process(const double* const* inputs, double* const* outputs, int32_t frames, bool mayWait) {
  if (frames <= 0) return;
  auto loading = [this] {
    return presetLoading.load(std::memory_order_acquire) || initialising.load(std::memory_order_acquire) ||
           stateLoading.load(std::memory_order_acquire);
  };
  std::unique_lock<std::recursive_mutex> lock(mCtx.structureLock, std::defer_lock);
  if (mayWait) {
    // An offline render waits for a rebuild, a load or an initialise under
    // way to end, rather than writing silence for it (the flags are raised
    // and lowered under the lock; the wait below is for a flag raised
    // outside it).
    lock.lock();
    while (loading()) {
      lock.unlock();
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
      lock.lock();
    }
  } else {
    lock.try_lock();
  }
  if (!lock.owns_lock() || loading() || memoryFailed.load(std::memory_order_acquire)) {
    ZeroOutputs(outputs, frames);
    return;
  }
  // Before the rate reset, which then finds the effects put in place.
  TakeMasterChoice(mayWait);
  // The modes this call renders under, for the smoothers (see context.h).
  struct RenderModes {
    uint32_t& word;
    explicit RenderModes(uint32_t& w) : word(w) { word = vpGetMxcsr() & ~0x3Fu; }
    ~RenderModes() { word = EngineContext::kNoRenderModes; }
  } renderModes(mCtx.renderModes);
  mOutputs[0] = outputs[0];
  mOutputs[1] = outputs[1];
  bool side3 = mHost.InputConnected(2), side4 = mHost.InputConnected(3);
  mSideChain = side3 || side4;
  const double* side = side3 ? inputs[2] : side4 ? inputs[3] : nullptr;
  if (!side) mSideChain = false;

  double hostRate = mHost.HostSampleRate();
  if (hostRate > 0.0 && std::isfinite(hostRate) && hostRate != mCtx.lastSeenRate) {
    // The reset takes the memory set aside at initialise, the running
    // lines' part resident already; where there was none for a running
    // line, its new memory is made resident on another thread. What it lets
    // go of is freed on another thread too: at once where it held audio (a
    // rate change after rendering), else (the first reset, memory never
    // touched) with the next memory tasks.
    bool unprepared = false;
    for (auto& lp : mLines)
      for (const void* owner : {(const void*)&lp->delayL, (const void*)&lp->delayR, (const void*)&lp->offsetL,
                                (const void*)&lp->offsetR})
        unprepared = unprepared || (lp->lineOn && !mCtx.HasReserved(owner));
    const bool rendered = mCtx.lastSeenRate > 0.0;
    mCtx.HoldFrees(true);
    RebuildForSampleRate();
    mCtx.ReleaseReserve();
    mCtx.HoldFrees(false);
    mCtx.lastSeenRate = hostRate;
    PublishLineMemory();
    mResetRate.store(hostRate, std::memory_order_release);
    if (unprepared || rendered) mHost.MemoryTasksWanted();
  }
  if (memoryFailed.load(std::memory_order_acquire)) {
    ZeroOutputs(outputs, frames);
    return;
  }
  if (mLatencyRequest) {
    mHost.ApplyLatency(mCtx.LatencyMs() + 32);
    mLatencyRequest = false;
  }
  double tempo = mHost.HostTempo();
  mTempoChanged = false;
  if (tempo > 0.0 && std::isfinite(tempo) && tempo != mTempo) {
    mTempo = tempo;
    mSecondsPerBeat = tempo < 30.0 ? 2.0 : 60.0 / tempo;
    mBeatsPerSample = 1.0 / (mSecondsPerBeat * mCtx.Rate());
    mTempoChanged = true;
    secondsPerBeatShown = mSecondsPerBeat;
    tempoShown = mTempo;
    tempoChangedForEditor.store(1, std::memory_order_relaxed);
  }
  vpZeroF64(mSide, kBlock);

  const double* inL = inputs[0];
  const double* inR = inputs[1];
  double* outL = outputs[0];
  double* outR = outputs[1];
  // The host's frames go in stretches up to the end of the engine block:
  // each stretch's input samples into the ring half of the block, then its
  // output samples out of the finished block (every sample is read before
  // the one at its place is written, so the host may render in place).
  bool blockRan = false;
  for (int32_t i = 0; i < frames;) {
    const int32_t n = std::min(frames - i, kBlock - mOutIndex);
    double (*half)[kBlock] = mRing[mRingHalf];
    StageIn(half[0], mOutIndex, inL ? inL + i : nullptr, n);
    StageIn(half[1], mOutIndex, inR ? inR + i : nullptr, n);
    if (mSideChain) StageIn(half[2], mOutIndex, side + i, n);
    if (outL) CopySamples(outL + i, mOutBlock[0] + mOutIndex, n);
    if (outR) CopySamples(outR + i, mOutBlock[1] + mOutIndex, n);
    mOutIndex += n;
    i += n;
    if (mOutIndex == kBlock) {
      EngineBlock();
      mOutIndex = 0;
      blockRan = true;
    }
  }
  // The editor reads its meters a few dozen times a second: the last
  // block's readings are all it can see of a call's blocks.
  if (blockRan) PublishEditorReadings();
}

void Engine::EngineBlock() {
  // A plain load first: the locked exchange only when a clear waits.
  if (mMasterReturnClear.load(std::memory_order_relaxed) && mMasterReturnClear.exchange(0, std::memory_order_acq_rel))
    vpZeroF64(&mMasterOut[0][0], 2 * kBlock);
  // Fade-in gain.
  if (restartFade.load(std::memory_order_acquire) && restartFade.exchange(0, std::memory_order_acq_rel)) {
    mFadePosition = 0.0;
    mFading = true;
    mFadeGain = 0.0;
  } else if (mFading) {
    mFadePosition += mFadeStep;
    mFading = mFadePosition < 1.0;
    mFadeGain = mFadePosition * mFadePosition;
  } else {
    mFadeGain = 1.0;
  }

  // Transport, beat and bar flags.
  mHost.ReadHostTransport(&mTransport);
  if (mTransport.playing) {
    mFreeCounter = 0.0;
    mBeatPosition = std::max(0.0, mTransport.beatPosition);
  } else {
    mFreeCounter += kBlock;
    mBeatPosition = mFreeCounter * mBeatsPerSample;
  }
  if (!std::isfinite(mBeatPosition)) mBeatPosition = 0.0;
  double whole = std::floor(mBeatPosition);
  mTrig[1] = whole != mLastWholeBeat;
  mLastWholeBeat = whole;
  // Beat positions count quarter notes.
  double beatsPerBar = mTransport.denominator > 0 ? double(mTransport.numerator) * 4.0 / mTransport.denominator : 0.0;
  double bar = beatsPerBar > 0.0 ? std::floor(whole / beatsPerBar) : 1.0;
  mTrig[2] = bar != mLastBar;
  mTrig[3] = mTrig[2] && std::fmod(bar, 2.0) != 0.0;
  mLastBar = bar;

  ClearModBuffers();

  // Input blocks from the ring half just filled, times the fade-in gain; in
  // the same pass the dry path's copy, the band-limit filter's offset and
  // the input meter's peak.
  const double* ring = mRing[mRingHalf][0];  // left and right end to end
  mDryGain.Next(mDryLevel * mOutputLevel * mTrimGain, mCtx.Rate());
  double inputPeak = 0.0;
  // A moving dry gain: the faded input times the gain's move across the
  // block (the split's own product otherwise).
  vpGainSplitF64(ring, &mDry[0][0], &mInput[0][0], 2 * kBlock, mFadeGain, mDryGain.To(), 1e-15, &inputPeak);
  if (mDryGain.Moving()) {
    for (int32_t c = 0; c < 2; ++c)
      for (int32_t i = 0; i < kBlock; ++i) mDry[c][i] = (mFadeGain * ring[c * kBlock + i]) * mDryGain.At(i);
  }
  if (mSideChain) std::memcpy(mSide, mRing[mRingHalf][2], sizeof mSide);
  PublishInputPeaks(ring, inputPeak);
  mRingHalf ^= 1;

  // Whether each line and its delay run, taken once for the whole block.
  // A switch asked since is taken here (or once the line has faded out).
  if (mCtx.Rate() != mZeroShareRate) {
    mZeroShareRate = mCtx.Rate();
    mZeroShare = ZeroSamplesPerBlock(mZeroShareRate);
  }
  mZeroBudget = mZeroShare;
  // A plain load first: the locked exchange only when a switch was asked.
  const uint32_t asked = mLineSwitchesAsked.load(std::memory_order_relaxed) != 0
                             ? mLineSwitchesAsked.exchange(0, std::memory_order_acq_rel)
                             : 0;
  if (asked == 0 && mLinesResting == kAllLines && !mLinesFaded) {
    // Every line at rest and none faded in the block before: nothing to
    // step, and only the direct share to take.
    for (auto& lp : mLines) lp->directInForce = lp->direct;
  } else {
    mLinesFaded = false;
    for (int32_t j = 0; j < kLines; ++j) {
      Line& l = *mLines[j];
      const uint32_t bit = 1u << j;
      if (!(asked & bit) && (mLinesResting & bit)) {
        l.directInForce = l.direct;
        mLineFading[j] = 0;
        continue;
      }
      mLineFading[j] = StepLineSwitches(j, mLineFadeWeights[j]);
      mLinesFaded = mLinesFaded || mLineFading[j] != 0;
      mLineRunning[j] = l.lineOnInForce && !l.Zeroing();
      mDelayRunning[j] = l.delayOnInForce;
      mLinesResting = l.fadeWay == 0 && !l.Zeroing() ? mLinesResting | bit : mLinesResting & ~bit;
    }
  }
  mLinesStarted = true;
  TakeSlotSwitches();
  // The band-limit of the input: by the first line that reads it, else
  // here, so that the filter follows the input every block.
  mInputFiltered = false;
  for (int32_t j = 0; j < kLines; ++j) {
    if (mLineRunning[j]) {
      RunLine(j);
    } else if (!mLines[j]->delaysPaused || mLineRunning[2] || mLineRunning[3]) {
      RestLine(j);
    }
  }
  if (!mInputFiltered) FilterInput();
  for (int32_t j = 0; j < kLines; ++j)
    if (mLineRunning[j]) FeedLine(j);
  MasterChain();
  RunEnvelopes();
  RunModulators();
}

void Engine::FilterInput() {
  VpFixBiquad::FilterPairInPlace(*mBandLimit[0], *mBandLimit[1], mInput[0], mInput[1], kBlock);
  FinishInput();
}

void Engine::FinishInput() {
  VpFixBiquad::ClearNonFiniteMemories(*mBandLimit[0], *mBandLimit[1]);
  vpAddF64(mInput[0], mInput[1], mMono, kBlock);
  mInputFiltered = true;
}

void Engine::ClearModBuffers() {
  vpZeroF64(&mWetSum[0][0], 2 * kBlock);
  vpZeroF64(&mMasterSend[0][0], 2 * kBlock);
}

void Engine::ClearAllDsp() {
  std::lock_guard<std::recursive_mutex> lock(mCtx.structureLock);
  ClearModBuffers();
  for (auto& lp : mLines) {
    Line& l = *lp;
    l.delayL.ClearState();
    l.delayR.ClearState();
    l.offsetL.Clear();
    l.offsetR.Clear();
    for (int32_t ch = 0; ch < 2; ++ch) {
      l.offsetAt[ch] = -1.0;
      l.offsetGliding[ch] = false;
    }
    l.dcL.ClearState();
    l.dcR.ClearState();
    vpZeroF64(&l.writeBus[0][0], 2 * kBlock);
  }
  for (auto& e : mEnvelopes) e->ClearState();
  vpZeroF64(&mWork[0][0], 2 * kBlock);
  for (auto& lp : mLines) vpZeroF64(lp->directOut, kBlock);
  vpZeroF64(&mRing[0][0][0], 2 * 3 * kBlock);
  vpZeroF64(&mOutBlock[0][0], 2 * kBlock);
  vpZeroF64(&mDryDelay[0][0], 2 * kDryDelayLength);
  mDryWrite = 0;
  for (Slot& s : mSlots) {
    for (int32_t i = 0; i < s.instances.count; ++i) {
      DSPShell* e = s.instances.items[i].get();
      if (!e) continue;
      e->runningValue = 0.0;
      e->runningCount = 0;
      vpZeroF64(e->scratch, 64);
      e->ClearState();
    }
  }
  for (auto& m : mMasterEffects)
    if (m) m->ClearState();
  vpZeroF64(&mTemp[0][0], 2 * kBlock);
  for (auto& lp : mLines) {
    vpZeroF64(&lp->point[0][0][0], 2 * kPointCount * kBlock);
    lp->outPeakKnown = false;
    vpZeroF64(&lp->fbBus[0][0], 2 * kBlock);
  }
  vpZeroF64(&mMasterOut[0][0], 2 * kBlock);
  mLimiter->ClearState();
}

void Engine::ResetAndFadeIn() {
  std::lock_guard<std::recursive_mutex> lock(mCtx.structureLock);
  restartFade.store(1, std::memory_order_release);
  ClearAllDsp();
}

void Engine::RebuildForSampleRate() {
  std::lock_guard<std::recursive_mutex> lock(mCtx.structureLock);
  mLatencyRequest = true;
  // An effect handing over aside does not follow the rate: it stops here,
  // where the output fades in from silence again.
  mMasterLeaving = nullptr;
  mCtx.ApplyRate(mHost.HostSampleRate());
  double r = mCtx.Rate();
  mGlobalMod.SetRate(r);
  for (Slot& s : mSlots) {
    if (s.type == 0) continue;
    for (int32_t i = 0; i < 2 && i < s.instances.count; ++i)
      if (s.instances.items[i]) s.instances.items[i]->ClearState();
  }
  for (auto& e : mEnvelopes) e->ClearState();
  // Every smoother keeps its time in seconds at the new rate, also those of
  // blocks built before it was known.
  for (auto& lp : mLines) {
    lp->delayL.FollowRate();
    lp->delayR.FollowRate();
  }
  for (Slot& s : mSlots) {
    s.wetSmoother.FollowRate(r);
    for (int32_t i = 0; i < s.instances.count; ++i)
      if (s.instances.items[i]) s.instances.items[i]->FollowRate();
  }
  for (auto& m : mMasterEffects)
    if (m) m->FollowRate();
  for (auto& e : mEnvelopes) e->FollowRate();
  for (auto& g : mGates) g->FollowRate();
  mLimiter->FollowRate();
  try {
    for (auto& lp : mLines) {
      lp->delayL.AllocateLine(mCtx.DelayMemoryLength());
      lp->delayR.AllocateLine(mCtx.DelayMemoryLength());
      lp->offsetL.AllocateDelay(int64_t(r * 0.5));
      lp->offsetR.AllocateDelay(int64_t(r * 0.5));
    }
    // The effects' own rings that follow the rate (the reverbs', the
    // comb's), under the same rule as the delay memory.
    for (auto& m : mMasterEffects)
      if (m) m->SizeForRate();
    for (Slot& s : mSlots)
      for (int32_t i = 0; i < s.instances.count; ++i)
        if (s.instances.items[i]) s.instances.items[i]->SizeForRate();
  } catch (const std::exception&) {
    mHost.PostMessage(1);
    memoryFailed.store(1, std::memory_order_release);
  }
  // The corner stays below the rate's Nyquist frequency at low rates.
  for (auto& b : mBandLimit) b->Design(12, std::min(15000.0, 0.45 * r) / r);
  mFadeStep = 32.0 / (100.0 * r * 0.001);
  double x = double(mHost.EditorFramesPerSecond()) * 50.0 * 32.0;
  for (BlockSmoother& m : meterSmoothers) m.SetTimeUnscaled(x, r);
  for (auto& lineMeters : lineMeterSmoothers)
    for (BlockSmoother& m : lineMeters) m.SetTimeUnscaled(x, r);
  meterCoefficient = meterSmoothers[0].Coefficient();
  meterComplement = meterSmoothers[0].Complement();
  // The offsets' glide: two steps of 30 ms each.
  mOffsetGlideStep = 1.0 - std::exp(-1.0 / (0.03 * r));
  for (auto& lp : mLines) {
    lp->inputSmoother.SetTimeSeconds(0.06, r);
    lp->panSmoother.SetTimeSeconds(0.06, r);
    lp->levelSmoother.SetTimeSeconds(0.06, r);
    // New tables: the next ramps are computed again.
    lp->gainsRest = false;
  }
  if (mTempo > 0.0) mBeatsPerSample = 1.0 / (mSecondsPerBeat * r);
  restartFade.store(1, std::memory_order_release);
  ClearAllDsp();
}
