// What the plug-in's parameter handler does to the engine beyond setting
// values: clearing signals and states when switches change, driving single
// tap pairs of a slot and the wiring of its modulation, and the master
// effect in place. Clearing holds the structure lock, so a render call
// never runs on half-cleared state, except a line's switches: those the
// line's own block takes once its output has faded out, so that a switch
// is no cut. The wiring changes pointers one atomic store at a time, which
// the audio thread may see mixed for one block.
#include <algorithm>
#include <bit>
#include <cmath>
#include <mutex>

#include "engine/engine.h"
#include "vector/frame/vp.h"

namespace {

bool ValidSlot(int32_t s) { return s >= 0 && s < Engine::kSlots; }
bool ValidParam(int32_t k) { return k >= 0 && k < 5; }

}  // namespace

void Engine::ClearLineSignals(int32_t j) {
  // Taken by the line's next block, once its output has faded out.
  if (j < 0 || j >= kLines) return;
  mLines[j]->clears.fetch_or(kClearSignals, std::memory_order_acq_rel);
  AskLineSwitch(j);
}

void Engine::ResetLineDelayPath(int32_t j, bool on) {
  if (j < 0 || j >= kLines) return;
  std::atomic<uint32_t>& clears = mLines[j]->clears;
  // The later switch's clear replaces an earlier one's still waiting.
  clears.fetch_and(~(on ? kClearDelayOff : kClearDelayOn), std::memory_order_acq_rel);
  clears.fetch_or(on ? kClearDelayOn : kClearDelayOff, std::memory_order_acq_rel);
  AskLineSwitch(j);
}

void Engine::TakeLineSwitches(Line& l) {
  // Audio thread, the structure lock held by the render call.
  const uint32_t c = l.clears.exchange(0, std::memory_order_acq_rel);
  const int32_t mode = l.mode;
  if (mode != l.modeInForce) {
    l.delayL.SwitchModeLater(mode);
    l.delayR.SwitchModeLater(mode);
    l.modeInForce = mode;
  }
  if (c & (kClearSignals | kClearDelayOn)) {
    // The feedback's DC blocker starts afresh with the ring: while the
    // delay was off the blocker went on taking the line's last feedback
    // block, and its settled offset, left in, would be the first thing the
    // cleared ring takes in, to echo a delay later as a step.
    l.dcL.ClearState();
    l.dcR.ClearState();
  }
  if (c & kClearSignals) {
    l.delayL.ClearStateLater();
    l.delayR.ClearStateLater();
    vpZeroF64(&l.point[0][0][0], 2 * kPointCount * kBlock);
    l.outPeakKnown = false;
    vpZeroF64(l.directOut, kBlock);
  }
  if (c & kClearDelayOn) {
    l.delayL.ClearStateLater();
    l.delayR.ClearStateLater();
    vpZeroF64(&l.writeBus[0][0], 2 * kBlock);
  }
  if (c & kClearDelayOff) vpZeroF64(&l.point[kPointDelay][0][0], 2 * kBlock);
  l.lineOnInForce = l.lineOn;
  l.delayOnInForce = l.delayOn;
}

int32_t Engine::StepLineSwitches(int32_t j, double* w) {
  Line& l = *mLines[j];
  const bool asked = l.lineOn != l.lineOnInForce || l.delayOn != l.delayOnInForce || l.mode != l.modeInForce ||
                     l.clears.load(std::memory_order_acquire) != 0;
  const int32_t length = std::max(int32_t(mCtx.Rate() * SwitchFade::kSeconds), 1);
  if (asked && l.fadeWay >= 0) {
    if (!mLinesStarted || !l.lineOnInForce) {
      // Not heard: the line takes its switches at once, and one that comes
      // on fades in (from the first block on, as it starts).
      const bool was = l.lineOnInForce;
      TakeLineSwitches(l);
      const bool fadeIn = mLinesStarted && !was && l.lineOnInForce;
      l.fadeWay = fadeIn ? 1 : 0;
      l.fadeDone = 0;
    } else {
      // Out from where it stands (a fade in under way turns back).
      l.fadeDone = l.fadeWay > 0 ? length - std::min(l.fadeDone, length) : 0;
      l.fadeWay = -1;
    }
  }
  if (l.fadeWay < 0 && l.fadeDone >= length) {
    TakeLineSwitches(l);
    l.fadeWay = l.lineOnInForce ? 1 : 0;
    l.fadeDone = 0;
  }
  if (l.fadeWay >= 0) l.directInForce = l.direct;
  if (l.Zeroing()) {
    mZeroBudget -= l.delayL.ZeroSome(mZeroBudget);
    mZeroBudget -= l.delayR.ZeroSome(mZeroBudget);
    if (l.Zeroing()) {
      // Held: silent as if off (what other lines read of it too), its fade
      // in waiting for the memory.
      vpZeroF64(&l.point[0][0][0], 2 * kPointCount * kBlock);
      vpZeroF64(l.directOut, kBlock);
      l.outPeakKnown = false;
      return 0;
    }
  }
  const int32_t way = l.fadeWay;
  if (way == 0) return 0;
  SwitchFade::Weights(way > 0 ? SwitchFade::Curve::In : SwitchFade::Curve::Out, l.fadeDone, length, w);
  l.fadeDone = std::min(l.fadeDone + kBlock, length);
  if (way > 0 && l.fadeDone >= length) l.fadeWay = 0;
  return way;
}

int64_t Engine::ZeroSamplesPerBlock(double rate) {
  const double samples = kZeroBytesPerSecond / double(sizeof(double)) * double(kBlock) / std::max(rate, 1.0);
  return int64_t(std::min(samples, 1e9));
}

void Engine::ClearLineDelays(int32_t j) {
  if (j < 0 || j >= kLines) return;
  std::lock_guard<std::recursive_mutex> lock(mCtx.structureLock);
  Line& l = *mLines[j];
  for (KVQMultiDelay* d : {&l.delayL, &l.delayR}) {
    d->ClearState();
    d->RequestJump();
  }
}

bool Engine::SlotHasInstances(int32_t slot) const {
  return ValidSlot(slot) && mSlots[slot].instances.count > 0 && mSlots[slot].instances.items[0] != nullptr;
}

void Engine::SetSlotPairParam(int32_t slot, int32_t pair, int32_t k, double v) {
  if (!ValidSlot(slot) || !std::isfinite(v)) return;
  std::lock_guard<std::recursive_mutex> edit(mEditLock);
  const SlotInstances& s = mSlots[slot].instances;
  for (int32_t i = 2 * pair; i < 2 * pair + 2; ++i)
    if (i >= 0 && i < s.count && s.items[i]) s.items[i]->SetParam(k, v);
}

void Engine::SetSlotParamDepth(int32_t slot, int32_t k, double depth) {
  if (!ValidSlot(slot) || !ValidParam(k) || !std::isfinite(depth)) return;
  mSlots[slot].paramDepth[k] = depth;
  AskLineDepths(slot % kLines);
}

bool Engine::SetSlotParamSource(int32_t slot, int32_t k, double source) {
  if (!ValidSlot(slot) || !ValidParam(k) || !(source >= 0.0 && source < double(kModSourceCount))) return false;
  std::lock_guard<std::recursive_mutex> edit(mEditLock);
  mSlots[slot].paramSource[k] = int32_t(source);
  WireSlotModulation(slot);
  return true;
}

void Engine::SetSlotZeroDepthTaps(int32_t slot, int32_t k, uint32_t taps) {
  if (!ValidSlot(slot) || !ValidParam(k)) return;
  std::lock_guard<std::recursive_mutex> edit(mEditLock);
  if (mSlots[slot].zeroDepthTaps[k] == taps) return;
  mSlots[slot].zeroDepthTaps[k] = taps;
  WireSlotModulation(slot);
}

void Engine::ResetSlotFirstPair(int32_t slot, bool bypass) {
  if (!ValidSlot(slot)) return;
  std::lock_guard<std::recursive_mutex> edit(mEditLock);
  std::lock_guard<std::recursive_mutex> lock(mCtx.structureLock);
  const SlotInstances& s = mSlots[slot].instances;
  for (int32_t i = 0; i < 2 && i < s.count; ++i) {
    if (!s.items[i]) continue;
    s.items[i]->bypass = bypass ? 1 : 0;
    s.items[i]->ClearState();
  }
}

void Engine::StartSlotFirstPairCleared(int32_t slot) {
  if (!ValidSlot(slot)) return;
  std::lock_guard<std::recursive_mutex> edit(mEditLock);
  const SlotInstances& s = mSlots[slot].instances;
  for (int32_t i = 0; i < 2 && i < s.count; ++i)
    if (s.items[i]) s.items[i]->bypass = 0;
  mSlots[slot].startCleared.store(1, std::memory_order_release);
  AskSlotSwitch(slot);
}

void Engine::TakeSlotSwitches() {
  // Audio thread, the structure lock held by the render call. A plain load
  // first: the locked exchange, and the slots, only when something was
  // asked. A setter raises its slot's bit after its own store, so a bit
  // taken here finds that store; a store that comes after the exchange
  // raises the bit again for the next block.
  if (mSlotSwitchesAsked.load(std::memory_order_relaxed) == 0) return;
  for (uint32_t asked = mSlotSwitchesAsked.exchange(0, std::memory_order_acq_rel); asked != 0;
       asked &= asked - 1) {
    Slot& s = mSlots[std::countr_zero(asked)];
    // The switch first: one stored after a clear was asked finds the clear
    // asked.
    const bool on = s.on.load() != 0;
    if (s.startCleared.exchange(0, std::memory_order_acq_rel)) {
      const SlotInstances& inst = s.instances;
      for (int32_t i = 0; i < 2 && i < inst.count; ++i)
        if (inst.items[i]) inst.items[i]->ClearState();
    }
    s.onInForce = on;
  }
}

void Engine::SetMasterBypass(bool bypass) {
  // One atomic store, no lock: a render call never waits on it nor goes
  // silent for it. The chain hands over at its next block, and an effect
  // taken out of bypass starts there cleared (RunMasterEffect); put in
  // bypass it runs on for the few milliseconds it takes to hand back to
  // its input, on the memory it has.
  if (DSPShell* e = MasterEffectInUse()) e->bypass = bypass ? 1 : 0;
}

void Engine::ClearLfoOutput(int32_t f) {
  if (f < 0 || f >= kUnits) return;
  std::lock_guard<std::recursive_mutex> lock(mCtx.structureLock);
  vpZeroF64(mLfos[f]->outputBlock, DSPShell::kBlock);
}

void Engine::ClearEnvelopeOutput(int32_t u) {
  if (u != 0 && u != 1) return;
  std::lock_guard<std::recursive_mutex> lock(mCtx.structureLock);
  vpZeroF64(mEnvelopes[u]->outputBlock, DSPShell::kBlock);
}

void Engine::DrawLfoHeldValue(int32_t f) {
  if (f < 0 || f >= kUnits) return;
  // The audio thread draws from the same generator.
  std::lock_guard<std::recursive_mutex> lock(mCtx.structureLock);
  mLfos[f]->heldValue = double(mCtx.Rand()) / 2147483647.0;
}
