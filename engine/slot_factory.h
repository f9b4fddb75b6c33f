#pragma once
// Builds the effect instances of a slot and the master-effect list. A slot
// holds left/right pairs: the left instance not inverted (polarity +1), the
// right one inverted. An effect id without a class gives empty handles and
// is treated as off. Everything here allocates: callers build on their own
// thread and hand the result to the engine under the structure lock.
#include <array>
#include <cstdint>
#include <memory>

#include "engine/dsp_shell.h"

using EffectHandle = std::shared_ptr<DSPShell>;

inline constexpr int32_t kMaxSlotInstances = 32;  // a POST slot: 16 taps, left and right
inline constexpr int32_t kMasterEffectCount = 7;

struct SlotInstances {
  std::array<EffectHandle, kMaxSlotInstances> items;
  int32_t count = 0;
};

// One instance of effect `effectId`; `partner` is the left instance of the
// pair when this is the right one (null otherwise). Null for an id without a
// class. Throws std::bad_alloc.
EffectHandle MakeSlotEffect(EngineContext& ctx, int32_t effectId, bool inverted, const EffectHandle& partner);
// Whether effect `effectId` has a class here.
bool SlotEffectExists(int32_t effectId);
// `pairs` (1..16) left/right pairs of effect `effectId`.
SlotInstances BuildSlotEffect(EngineContext& ctx, int32_t effectId, int32_t pairs);

// The master effects in choice order (choice 1..7 at entry choice - 1).
using MasterEffects = std::array<EffectHandle, kMasterEffectCount>;
MasterEffects BuildMasterEffects(EngineContext& ctx);
// The master effect of choice 1..7 (VELLUM, REVERB, ROOM, FIX EQ, 2 BAND EQ,
// LO/HI SHELF, DRIVE LP+HP); null for any other choice. Throws
// std::bad_alloc.
EffectHandle MakeMasterEffect(EngineContext& ctx, int32_t choice);
