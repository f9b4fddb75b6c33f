#include "engine/slot_factory.h"

#include <algorithm>

#include "engine/ambience.h"
#include "engine/comb.h"
#include "engine/dynamics.h"
#include "engine/equaliser.h"
#include "engine/fdn_reverb.h"
#include "engine/freq_shifter.h"
#include "engine/lofi.h"
#include "engine/lphp.h"
#include "engine/phase_filter.h"
#include "engine/phaser.h"
#include "engine/pitch_shifter.h"
#include "engine/ring_mod.h"
#include "engine/shaper.h"
#include "engine/state_variable_filter.h"
#include "engine/vp_biquad.h"

namespace {

constexpr float kFilterGainRange = 24.0f;

EffectHandle MakeFilter(EngineContext& ctx, bool inverted, int32_t type, int32_t stages) {
  return std::make_shared<VpBiquad>(ctx, inverted, type, stages, kFilterGainRange);
}

}  // namespace

EffectHandle MakeSlotEffect(EngineContext& ctx, int32_t effectId, bool inverted, const EffectHandle& partner) {
  switch (effectId) {
    case 1: return std::make_shared<HilbertShifter>(ctx, inverted);
    // The right instance locks its carrier phase to the left one.
    case 2: return std::make_shared<RingMod>(ctx, inverted, partner);
    case 3: return std::make_shared<PhaserC>(ctx, inverted);
    case 4: return std::make_shared<MVPitchShifter>(ctx, inverted, false);
    case 5: return std::make_shared<MVPitchShifter>(ctx, inverted, true);
    case 6:
    case 14:
    case 15:
    case 16:
    case 17:
    case 18:
    case 19:
    case 20:
    case 21:
    case 23:
    case 24: return std::make_shared<Shaper>(ctx, inverted, effectId);
    // Both instances run with polarity +1.
    case 22: return std::make_shared<Lofi>(ctx);
    case 29: return std::make_shared<KVQSVF>(ctx, inverted);
    case 34: return std::make_shared<PhaseFilter>(ctx, inverted);
    case 35: return std::make_shared<Comb>(ctx, inverted);
    case 56: return std::make_shared<LPHP>(ctx);
    case 57: return std::make_shared<VARILPHP>(ctx);
    case 30: return MakeFilter(ctx, inverted, 16, 4);
    case 31: return MakeFilter(ctx, inverted, 0, 1);
    case 32: return MakeFilter(ctx, inverted, 25, 1);
    case 33: return MakeFilter(ctx, inverted, 10, 2);
    case 36: return MakeFilter(ctx, inverted, 21, 2);
    case 37: return std::make_shared<Compressor>(ctx, inverted);
    default: return nullptr;
  }
}

bool SlotEffectExists(int32_t effectId) {
  switch (effectId) {
    case 1:
    case 2:
    case 3:
    case 4:
    case 5:
    case 6:
    case 14:
    case 15:
    case 16:
    case 17:
    case 18:
    case 19:
    case 20:
    case 21:
    case 22:
    case 23:
    case 24:
    case 29:
    case 34:
    case 35:
    case 56:
    case 57:
    case 30:
    case 31:
    case 32:
    case 33:
    case 36:
    case 37:
      return true;
    default:
      return false;
  }
}

SlotInstances BuildSlotEffect(EngineContext& ctx, int32_t effectId, int32_t pairs) {
  SlotInstances s;
  pairs = std::clamp(pairs, 1, kMaxSlotInstances / 2);
  for (int32_t p = 0; p < pairs; ++p) {
    s.items[2 * p] = MakeSlotEffect(ctx, effectId, false, nullptr);
    s.items[2 * p + 1] = MakeSlotEffect(ctx, effectId, true, s.items[2 * p]);
  }
  s.count = 2 * pairs;
  return s;
}

MasterEffects BuildMasterEffects(EngineContext& ctx) {
  // VELLUM, REVERB, ROOM, FIX EQ, 2 BAND EQ, LO/HI SHELF, DRIVE LP+HP.
  return {std::make_shared<Ambience>(ctx),       std::make_shared<AFdnReverb>(ctx, 16, 7, 1),
          std::make_shared<AFdnReverb>(ctx, 10, 2, 4), std::make_shared<EQ_ST>(ctx, 0),
          std::make_shared<EQ_ST>(ctx, 1),       std::make_shared<EQ_ST>(ctx, 2),
          std::make_shared<LPHP_ST>(ctx)};
}
