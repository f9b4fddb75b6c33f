#include "engine/slot_factory.h"

#include <algorithm>

#include "engine/dynamics.h"
#include "engine/vp_biquad.h"

namespace {

constexpr float kFilterGainRange = 24.0f;

EffectHandle MakeFilter(EngineContext& ctx, bool inverted, int32_t type, int32_t stages) {
  return std::make_shared<VpBiquad>(ctx, inverted, type, stages, kFilterGainRange);
}

}  // namespace

EffectHandle MakeSlotEffect(EngineContext& ctx, int32_t effectId, bool inverted, const EffectHandle& partner) {
  switch (effectId) {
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
  // Placeholders until the master effects exist: in place they leave the
  // send as it is.
  MasterEffects m;
  for (auto& e : m) e = std::make_shared<DSPShell>(ctx, false);
  return m;
}
