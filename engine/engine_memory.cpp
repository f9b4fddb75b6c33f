// The delay memory off the audio thread: memory set aside at initialise for
// the rate the host will render at, the lines' memory made resident before
// they write it, and the one queue of frees emptied. None of this waits for
// the structure lock while the engine renders at the rate in place: a render
// call that finds the lock taken outputs silence.
#include <algorithm>
#include <cmath>
#include <mutex>
#include <new>
#include <vector>

#include "engine/engine.h"
#include "vector/frame/vp.h"

void Engine::PrepareForRate(double hostRate) {
  if (!(hostRate > 0.0) || !std::isfinite(hostRate)) return;
  if (hostRate == mResetRate.load(std::memory_order_acquire) || hostRate == mCtx.ReservedRate()) {
    RunMemoryTasks();
    return;
  }
  const double r = EngineContext::ClampRate(hostRate);
  ReservedBlocks blocks;
  try {
    // The blocks are found by their owner, not by their place here.
    for (auto& lp : mLines) {
      lp->delayL.ReserveLine(EngineContext::DelayMemoryLengthAt(r), blocks);
      lp->delayR.ReserveLine(EngineContext::DelayMemoryLengthAt(r), blocks);
      lp->offsetL.ReserveDelay(int64_t(r * 0.5), blocks);
      lp->offsetR.ReserveDelay(int64_t(r * 0.5), blocks);
    }
    // The running lines' memory is made resident before any render call
    // can write it.
    for (auto& lp : mLines) {
      if (!lp->lineOn) continue;
      for (ReservedBlock& b : blocks)
        if (b.owner == &lp->delayL || b.owner == &lp->delayR || b.owner == &lp->offsetL || b.owner == &lp->offsetR)
          MakeResident(b.block, b.bytes);
    }
  } catch (const std::bad_alloc&) {
    // The reset allocates what it needs itself, and reports a failure.
    for (ReservedBlock& b : blocks) mCtx.LetGo(b.block);
    blocks.clear();
  }
  {
    // The effects' rings that follow the rate, as their present sizes
    // tell; a new rate is set aside while the host does not render.
    std::lock_guard<std::recursive_mutex> lock(mCtx.structureLock);
    try {
      if (!blocks.empty()) {
        for (auto& m : mMasterEffects)
          if (m) m->ReserveForRate(hostRate, blocks);
        for (Slot& s : mSlots)
          for (int32_t i = 0; i < s.instances.count; ++i)
            if (s.instances.items[i]) s.instances.items[i]->ReserveForRate(hostRate, blocks);
      }
    } catch (const std::bad_alloc&) {
      for (ReservedBlock& b : blocks) mCtx.LetGo(b.block);
      blocks.clear();
    }
    mCtx.InstallReserve(blocks, hostRate);
  }
  RunMemoryTasks();
}

void Engine::RunMemoryTasks() {
  mCtx.FreeLetGo();
  SizeStaleMaster();
  // A block the system could not make resident this time (no memory for
  // now, a signal) is asked for again at the worker's next pass, not left
  // until another task comes.
  if (!MakeRunningLinesResident()) mHost.MemoryTasksAgain();
}

void Engine::SizeStaleMaster() {
  if (!mMasterStale.load(std::memory_order_acquire)) return;
  std::lock_guard<std::mutex> publish(mMasterPublishLock);
  std::unique_ptr<MasterBundle> stale(mMasterStale.load(std::memory_order_acquire));
  const double rate = mCtx.Rate();
  for (int32_t i = 0; i < kMasterEffectCount; ++i) {
    EffectHandle& e = stale->effects[size_t(i)];
    if (!e || stale->rates[size_t(i)] == rate) continue;
    SizeMasterForRate(*e, true);
    stale->rates[size_t(i)] = rate;
  }
  // A bundle committed meanwhile is newer (what it replaces is freed here).
  std::unique_ptr<MasterBundle> newer(mMasterPending.exchange(nullptr, std::memory_order_acq_rel));
  if (newer) {
    newer->TakeMissingFrom(*stale);
    stale = std::move(newer);
  }
  mMasterPending.store(stale.release(), std::memory_order_release);
  // The render path takes bundles again.
  mMasterStale.store(nullptr, std::memory_order_release);
}

bool Engine::MakeRunningLinesResident() {
  bool done = true;
  // The memory in place is what the lines write, unless the next render
  // call resets for another rate (or the first has yet to come): then what
  // is set aside for that rate.
  const double seen = mResetRate.load(std::memory_order_acquire);
  const double host = mHost.HostSampleRate();
  const bool inPlace = seen > 0.0 && (host == seen || !(host > 0.0));
  for (int32_t j = 0; j < kLines; ++j) {
    Line& l = *mLines[j];
    if (!l.lineOn) continue;
    const void* owners[kLineMemories] = {&l.delayL, &l.delayR, &l.offsetL, &l.offsetR};
    for (int32_t k = 0; k < kLineMemories; ++k) {
      // The lines may write these pages meanwhile; a block a reset let go
      // of meanwhile is only looked up by the system.
      const LineMemory& m = mLineMemory[j][k];
      if (void* block = m.block.load(std::memory_order_acquire); inPlace && block)
        done = MakeResident(block, m.bytes.load(std::memory_order_relaxed)) && done;
      int64_t bytes = 0;
      if (void* block = mCtx.ReservedFor(owners[k], &bytes)) done = MakeResident(block, bytes) && done;
    }
  }
  return done;
}

bool Engine::MakeResident(void* block, int64_t bytes) {
  // Asking again for memory made resident costs a walk over every page:
  // the blocks done are noted until they are freed.
  if (mCtx.NotedResident(block)) return true;
  if (!vpMakeResident(block, bytes)) return false;
  mCtx.NoteResident(block);
  return true;
}

void Engine::PublishLineMemory() {
  for (int32_t j = 0; j < kLines; ++j) {
    Line& l = *mLines[j];
    const std::pair<void*, int64_t> spans[kLineMemories] = {
        {l.delayL.Memory(), l.delayL.MemorySize() * int64_t(sizeof(double))},
        {l.delayR.Memory(), l.delayR.MemorySize() * int64_t(sizeof(double))},
        {l.offsetL.Ring(), int64_t(l.offsetL.Length()) * int64_t(sizeof(double))},
        {l.offsetR.Ring(), int64_t(l.offsetR.Length()) * int64_t(sizeof(double))}};
    for (int32_t k = 0; k < kLineMemories; ++k) {
      mLineMemory[j][k].bytes.store(spans[k].second, std::memory_order_relaxed);
      mLineMemory[j][k].block.store(spans[k].first, std::memory_order_release);
    }
  }
}
