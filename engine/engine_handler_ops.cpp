// What the plug-in's parameter handler does to the engine beyond setting
// values: clearing signals and states when switches change, driving single
// tap pairs of a slot and the wiring of its modulation, and the master
// effect in place. Clearing holds the structure lock, so a render call
// never runs on half-cleared state; the wiring changes pointers one atomic
// store at a time, which the audio thread may see mixed for one block.
#include <algorithm>
#include <cmath>
#include <mutex>

#include "engine/engine.h"
#include "vector/frame/vp.h"

namespace {

bool ValidSlot(int32_t s) { return s >= 0 && s < Engine::kSlots; }
bool ValidParam(int32_t k) { return k >= 0 && k < 5; }

}  // namespace

void Engine::ClearLineSignals(int32_t j) {
  if (j < 0 || j >= kLines) return;
  std::lock_guard<std::recursive_mutex> lock(mCtx.structureLock);
  Line& l = *mLines[j];
  l.delayL.ClearState();
  l.delayR.ClearState();
  vpZeroF64(&l.point[0][0][0], 2 * kPointCount * kBlock);
  l.outPeakKnown = false;
  vpZeroF64(l.directOut, kBlock);
}

void Engine::ResetLineDelayPath(int32_t j, bool on) {
  if (j < 0 || j >= kLines) return;
  std::lock_guard<std::recursive_mutex> lock(mCtx.structureLock);
  Line& l = *mLines[j];
  if (on) {
    l.delayL.ClearState();
    l.delayR.ClearState();
    vpZeroF64(&l.writeBus[0][0], 2 * kBlock);
  } else {
    vpZeroF64(&l.point[kPointDelay][0][0], 2 * kBlock);
  }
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
  if (ValidSlot(slot) && ValidParam(k) && std::isfinite(depth)) mSlots[slot].paramDepth[k] = depth;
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
