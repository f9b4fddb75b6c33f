// The master chain (master effect, global width, limiter or plain mix, dry
// delay), the envelope followers and the modulators.
#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <exception>

#include "engine/block_copy.h"
#include "engine/engine.h"
#include "vector/frame/vp.h"
#include "vector/signal/arith.h"

Engine::WidthMatrix Engine::GlobalWidthMatrix(double v) {
  // M = (L + R) mid and S = (L - R) side; 100 % leaves the signal as it is.
  const double d = (v - 100.0) / 100.0;
  return {d < 0.0 ? 0.5 : 0.5 * (1.0 - d), d < 0.0 ? 0.5 * (1.0 + d) : 0.5, v != 100.0};
}

// The left and right blocks of each pair here lie end to end: a step on both
// channels alike is one vector call over 2 x kBlock samples.
void Engine::MasterChain() {
  // A limiter mode change fades the limiter out before it takes the mode.
  // OFF takes effect at once, the limiter handing its output over to the
  // input it delays before the chain plays without it.
  int32_t asked = mLimiterModeSetting;
  if (asked != mLimiterModeStored) {
    MasterLimiter& lim = *mLimiter;
    if (asked <= 0 && mLimiterModeStored > 0 && !lim.bypass) {
      lim.StartToOff();
    } else {
      if (lim.HandingOut()) lim.EndHandOut();
      if (mLimiterModeStored <= 0 && lim.playedOff) lim.StartFromOff();
      lim.StartModeChange();
    }
    mCtx.limiterMode = asked;
    mLimiterModeStored = asked;
  }

  // With none chosen, every hand-over at rest and the return cleared (the
  // chain's usual state) there is nothing to look at.
  if (mMasterInForce != 0 || !mMasterAtRest) RunMasterEffects();

  // 100 % leaves the signal as it is, without the matrix's arithmetic.
  // A width that stands where its gains landed asks for nothing: the same
  // targets again would leave both as they are.
  const double widthPercent = mGlobalWidth;
  if (std::bit_cast<uint64_t>(widthPercent) != std::bit_cast<uint64_t>(mWidthLanded) || !mWidthMid.Settled() ||
      !mWidthSide.Settled()) {
    const WidthMatrix width = GlobalWidthMatrix(widthPercent);
    mWidthMid.Next(width.mid, mCtx.Rate());
    mWidthSide.Next(width.side, mCtx.Rate());
    mWidthLanded = widthPercent;
  }
  if (widthPercent != 100.0 || mWidthMid.Moving() || mWidthSide.Moving()) {
    for (int32_t i = 0; i < kBlock; ++i) {
      const double mid = mWidthMid.At(i), side = mWidthSide.At(i);
      double l = mWetSum[0][i], r = mWetSum[1][i];
      double m = (l + r) * mid, s = (l - r) * side;
      mWetSum[0][i] = m + s;
      mWetSum[1][i] = m - s;
    }
  }

  mWetGain.Next(mWetLevel * mOutputLevel, mCtx.Rate());
  double g = mWetGain.To() * mFadeGain;
  // The wet gain's move across the block, with the fade gain of the block.
  auto addWet = [&](const double* x, double* y) {
    if (!mWetGain.Moving()) {
      vpAddScaledInPlaceF64(x, y, 2 * kBlock, g);
      return;
    }
    for (int32_t c = 0; c < 2; ++c)
      for (int32_t i = 0; i < kBlock; ++i) y[c * kBlock + i] += x[c * kBlock + i] * (mWetGain.At(i) * mFadeGain);
  };
  int32_t n = std::clamp(mCtx.LatencyMs(), 0, EngineContext::kMaxLatencyMs);
  // A bypassed limiter has no look-ahead to hand over from.
  if (mLimiter->bypass && mLimiter->HandingOut()) mLimiter->EndHandOut();
  bool limiting = mLimiterModeStored > 0 || mLimiter->HandingOut();
  if (limiting) {
    MasterLimiter& lim = *mLimiter;
    if (!lim.bypass) {
      lim.SetChannels(mWetSum[0], mLimOut[0], mWetSum[1], mLimOut[1]);
      lim.RunBlock();
    } else {
      vpCopyF64(mWetSum[0], mLimOut[0], 2 * kBlock);
    }
  } else {
    addWet(mWetSum[0], mDry[0]);
    mLimiter->playedOff = true;
  }
  // The dry signal is delayed by the limiter's look-ahead in both cases: the
  // block goes into the ring, and the block n samples before it comes out
  // (the look-ahead changes only with the rate, whose reset clears the
  // ring).
  constexpr int32_t mask = kDryDelayLength - 1;
  const int32_t w = mDryWrite;
  const int32_t r = (w - n) & mask;
  const int32_t first = std::min(kBlock, kDryDelayLength - r);
  for (int32_t ch = 0; ch < 2; ++ch) {
    double* ring = mDryDelay[ch];
    CopySamples(ring + w, mDry[ch], kBlock);
    CopySamples(mOutBlock[ch], ring + r, first);
    if (first < kBlock) std::memcpy(mOutBlock[ch] + first, ring, sizeof(double) * size_t(kBlock - first));
  }
  mDryWrite = (w + kBlock) & mask;
  if (limiting) {
    addWet(mLimOut[0], mOutBlock[0]);
    MasterLimiter& lim = *mLimiter;
    if (lim.HandOutEnded()) {
      // The wet input the limiter holds in its look-ahead joins the dry
      // signal in the ring, as it would have without the limiter: the next
      // blocks play it from there.
      for (int32_t ch = 0; ch < 2; ++ch) {
        const double* pending = lim.PendingInput(ch);
        for (int32_t i = 0; i < n; ++i) {
          double& x = mDryDelay[ch][(mDryWrite - n + i) & mask];
          x += pending[i] * g;
        }
      }
      lim.EndHandOut();
    }
  }
}

void Engine::RunMasterEffects() {
  // The effect chosen, and one left a moment ago while it hands over: each
  // runs on the send as it came, and the return is their sum.
  struct Running {
    DSPShell* e;
    SwitchFade *choice, *bypass;
  } running[kMasterEffectCount + 1];
  int32_t count = 0;
  bool resting = mMasterInForce == 0;
  if (mMasterInForce != mMasterChoiceTold || mMasterFreshPlaced) TurnMasterHandOvers();
  for (int32_t i = 0; i < kMasterEffectCount; ++i) {
    DSPShell* e = mMasterEffects[size_t(i)].get();
    SwitchFade& choice = mMasterChoiceFades[size_t(i)];
    // Only the effect chosen and one still handing back have work here; the
    // others each cost a flag test, not a hand-over step.
    if (i + 1 != mMasterInForce && choice.Resting()) continue;
    if (e && choice.Begin(*e, i + 1 == mMasterInForce, mCtx.Zero(), mCtx.Zero()))
      running[count++] = {e, &choice, &mMasterFades[size_t(i)]};
    resting = resting && choice.Resting();
  }
  // An effect displaced by a fresh one of its type while it played.
  if (mMasterLeaving) {
    if (mLeavingChoiceFade.Begin(*mMasterLeaving, false, mCtx.Zero(), mCtx.Zero())) {
      running[count++] = {mMasterLeaving, &mLeavingChoiceFade, &mLeavingBypassFade};
    } else {
      mMasterLeaving = nullptr;
    }
  }
  mMasterStarted = true;
  if (count > 0) {
    if (count > 1) vpCopyF64(mMasterSend[0], mMasterDry[0], 2 * kBlock);
    RunMasterEffect(*running[0].e, *running[0].choice, *running[0].bypass, mMasterSend);
    for (int32_t n = 1; n < count; ++n) {
      vpCopyF64(mMasterDry[0], mMasterMix[0], 2 * kBlock);
      RunMasterEffect(*running[n].e, *running[n].choice, *running[n].bypass, mMasterMix);
      vpAddF64(mMasterSend[0], mMasterMix[0], mMasterSend[0], 2 * kBlock);
    }
    vpCopyF64(mMasterSend[0], mMasterOut[0], 2 * kBlock);
    mMasterFxGain.Next(mMasterFxLevel, mCtx.Rate());
    mMasterFxGain.AddScaled(mMasterSend[0], mWetSum[0], 2);
    mMasterReturnWritten = true;
  } else if (mMasterReturnWritten) {
    // The last hand-over to OFF has ended: nothing writes the return again,
    // and a line that listens to it would read its last block for ever.
    vpZeroF64(&mMasterOut[0][0], 2 * kBlock);
    mMasterReturnWritten = false;
  }
  // At rest from here, the chain skips this until a choice or a fresh
  // effect comes (with nothing running, the return was just cleared).
  mMasterAtRest = resting && count == 0;
}

void Engine::TurnMasterHandOvers() {
  // A pick that comes while a hand-over runs turns every running hand-over
  // from the weight it stands at, the chosen effect's toward one and every
  // other's toward zero, all along one curve from this block: the weights,
  // which summed to one, go on summing to one (left to their own curves, a
  // fade-in would run on to its end while a fresh effect faded in beside
  // it, and the output swelled). An effect a fresh one displaced goes on
  // from its weight too, which the fresh one takes over. With no hand-over
  // running, each starts its plain curve at its Begin.
  mMasterChoiceTold = mMasterInForce;
  mMasterFreshPlaced = false;
  bool midway = mMasterLeaving != nullptr;
  for (const SwitchFade& f : mMasterChoiceFades) midway = midway || f.Fading();
  if (!midway) return;
  for (int32_t i = 0; i < kMasterEffectCount; ++i) {
    DSPShell* e = mMasterEffects[size_t(i)].get();
    SwitchFade& choice = mMasterChoiceFades[size_t(i)];
    const bool chosen = i + 1 == mMasterInForce;
    if (e && (chosen || choice.Live())) choice.TurnTo(*e, chosen, mCtx.Zero(), mCtx.Zero());
  }
  if (mMasterLeaving) mLeavingChoiceFade.TurnTo(*mMasterLeaving, false, mCtx.Zero(), mCtx.Zero());
}

void Engine::TakeMasterChoice(bool mayWait) {
  // The choice first: one that came with a fresh effect was stored after
  // the effect was published.
  const int32_t asked = std::clamp(mMasterChoice.load(std::memory_order_acquire) - 38, 0, kMasterEffectCount);
  // What was displaced is freed elsewhere once nothing here runs it.
  auto giveBack = [this] {
    MasterBundle* none = nullptr;
    if (mMasterLeaving) return;
    if (mMasterSpent.compare_exchange_strong(none, mMasterHeld, std::memory_order_acq_rel)) {
      mMasterHeld = nullptr;
      mMasterHeldInPlace = false;
    }
  };
  if (mMasterHeld && mMasterHeldInPlace) giveBack();
  if (mMasterAwaitingSize) {
    // The choice waits for the bundle being sized elsewhere.
    if (mMasterStale.load(std::memory_order_acquire)) return;
    mMasterAwaitingSize = false;
  }
  if (!mMasterHeld) mMasterHeld = mMasterPending.exchange(nullptr, std::memory_order_acq_rel);
  if (mMasterHeld && !mMasterHeldInPlace && !mayWait) {
    // Built before a rate change this engine has reset for since: sizing
    // it would allocate here. It goes back to be sized on another thread,
    // and the chain plays on as it is until it comes again.
    bool stale = false;
    for (int32_t i = 0; i < kMasterEffectCount; ++i)
      stale = stale || (mMasterHeld->effects[size_t(i)] && mMasterHeld->rates[size_t(i)] != mCtx.Rate());
    if (stale) {
      mMasterStale.store(mMasterHeld, std::memory_order_release);
      mMasterHeld = nullptr;
      mMasterAwaitingSize = true;
      mHost.MemoryTasksWanted();
      return;
    }
  }
  if (mMasterHeld && !mMasterHeldInPlace) {
    MasterBundle& b = *mMasterHeld;
    // A fresh effect never cuts the one it displaces: one that plays or
    // hands over goes on handing over aside (one at a time; the choice waits
    // for the place).
    int32_t live = 0;
    for (int32_t i = 0; i < kMasterEffectCount; ++i) live += b.effects[size_t(i)] && mMasterChoiceFades[size_t(i)].Live();
    if (live > (mMasterLeaving ? 0 : 1)) return;
    for (int32_t i = 0; i < kMasterEffectCount; ++i) {
      EffectHandle& fresh = b.effects[size_t(i)];
      if (!fresh) continue;
      if (mMasterChoiceFades[size_t(i)].Live()) {
        mMasterLeaving = mMasterEffects[size_t(i)].get();
        mLeavingChoiceFade.TakeOver(mMasterChoiceFades[size_t(i)], *mMasterLeaving);
        mLeavingBypassFade.TakeOver(mMasterFades[size_t(i)], *mMasterLeaving);
      }
      if (b.rates[size_t(i)] != mCtx.Rate()) {
        // Built before a rate change this engine has reset for since (a
        // render call that may wait).
        SizeMasterForRate(*fresh, true);
      }
      mMasterEffects[size_t(i)].swap(fresh);
      mMasterFades[size_t(i)].Forget();
      mMasterAtRest = false;
      // Chosen, it fades in; before the chain has run it takes its
      // choice as it stands.
      if (mMasterStarted) {
        mMasterChoiceFades[size_t(i)].Off();
        mMasterFreshPlaced = true;
      } else {
        mMasterChoiceFades[size_t(i)].Forget();
      }
    }
    mMasterHeldInPlace = true;
    giveBack();
  }
  // Effects put in place and not given back yet hold back a newer bundle,
  // and its choice with it, until ChooseMasterEffect takes them.
  if (mMasterHeld && mMasterPending.load(std::memory_order_acquire)) return;
  mMasterInForce = asked;
}

void Engine::RunMasterEffect(DSPShell& e, SwitchFade& choice, SwitchFade& fade, double (*io)[kBlock]) {
  // The bypass switch hands over between the effect and its input as a
  // slot's switch does. Taken out of bypass the effect starts cleared: what
  // its memory held from before is not heard again. One still handing back
  // is heard as it is until that ends, and only then starts (cleared).
  const bool on = !e.bypass;
  if (on && fade.Resting()) e.ClearState();
  fade.Run(e, on, io[0], io[0], io[1], io[1]);
  choice.End(io[0], io[1]);
}

void Engine::RunEnvelopes() {
  for (int32_t u = 0; u < 2; ++u) {
    uint8_t& trig = mTrig[4 + u];
    const int32_t ref = mEnvDelayRef[u];
    const double* in = ref >= 0 ? DelayOutputBlock(ref / 2, ref % 2) : mEnvInput[u].load();
    if (!mEnvOn[u] || !in) {
      if (mEnvOn[u]) mEnvPrevious[u] = 0.0;
      trig = 0;
      continue;
    }
    Envelope& e = *mEnvelopes[u];
    if (!e.bypass) {
      e.SetChannels(in, mCtx.Discard(), mCtx.Zero(), mCtx.Discard());
      e.RunBlock();
    }
    double value = e.scaledValue;
    trig = mEnvPrevious[u] < 1.0 && value >= 1.0;
    mEnvPrevious[u] = value;
    if (mEnvListen[u]) {
      vpCopyF64(e.outputBlock, mOutBlock[0], kBlock);
      vpCopyF64(e.outputBlock, mOutBlock[1], kBlock);
    }
  }
}

void Engine::RunModulators() {
  ModClock clock{mBeatPosition, mTempo > 0.0 ? mTempo : 120.0, mTempoChanged};
  for (int32_t g = 0; g < kUnits; ++g) {
    ArpGate& gate = *mGates[g];
    if (mGateOn[g]) {
      gate.Step(clock);
    } else {
      gate.ClearFlags();
    }
    mTrig[6 + g] = gate.levelFlag;
    mTrig[10 + g] = gate.startFlag;
  }
  for (int32_t f = 0; f < kUnits; ++f)
    if (mLfoOn[f]) mLfos[f]->Step(clock);
  for (int32_t f = 0; f < kUnits; ++f)
    if (mLogicOn[f]) mLogic[f].Step();
  double rate = mMainModRate;
  if (rate != mMainModRateApplied) {
    mGlobalMod.SetFrequency(rate);
    mMainModRateApplied = rate;
  }
  mGlobalMod.Step();
}
