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

using Maker = EffectHandle (*)(EngineContext& ctx, int32_t id, bool inverted, const EffectHandle& partner);

template <class T>
EffectHandle Make(EngineContext& ctx, int32_t, bool inverted, const EffectHandle&) {
  return std::make_shared<T>(ctx, inverted);
}

// Effects whose two instances both run with polarity +1.
template <class T>
EffectHandle MakeUninverted(EngineContext& ctx, int32_t, bool, const EffectHandle&) {
  return std::make_shared<T>(ctx);
}

// kLoopFilter: the FEEDBACK slot's own filter, which hands its modes over
// side by side once placed in the loop. kBeside: a filter that hands its
// modes over side by side wherever it sits (HP/LP 24dB: its ripple, at a
// high resonance, puts its pass band well below its input, so a hand-over
// through the input swelled the output to 1.5 times either mode's).
template <int32_t kType, int32_t kStages, bool kLoopFilter = false, bool kBeside = false>
EffectHandle MakeFilter(EngineContext& ctx, int32_t, bool inverted, const EffectHandle&) {
  auto filter = std::make_shared<VpBiquad>(ctx, inverted, kType, kStages, kFilterGainRange);
  // The slot's cut-off is a knob: a move glides.
  filter->glideCutoff = true;
  // Its low-pass and high-pass glides take the paced glide; the boosted
  // peak and the vowel's formants keep the plain one.
  if (kType != 10 && kType != 21) filter->PaceGlides();
  filter->besideInLoop = kLoopFilter;
  if (kBeside) filter->HandFormsOverBeside();
  return filter;
}

EffectHandle MakeShaper(EngineContext& ctx, int32_t id, bool inverted, const EffectHandle&) {
  return std::make_shared<Shaper>(ctx, inverted, id);
}

struct SlotEffectEntry {
  int32_t id;
  Maker make;
};

// The one list of effect ids that have a class: MakeSlotEffect and
// SlotEffectExists both read it.
constexpr SlotEffectEntry kSlotEffects[] = {
    {1, Make<HilbertShifter>},
    // The right instance locks its carrier phase to the left one.
    {2, [](EngineContext& ctx, int32_t, bool inverted, const EffectHandle& partner) -> EffectHandle {
       return std::make_shared<RingMod>(ctx, inverted, partner);
     }},
    {3, Make<PhaserC>},
    {4, [](EngineContext& ctx, int32_t, bool inverted, const EffectHandle&) -> EffectHandle {
       return std::make_shared<MVPitchShifter>(ctx, inverted, false);
     }},
    {5, [](EngineContext& ctx, int32_t, bool inverted, const EffectHandle&) -> EffectHandle {
       return std::make_shared<MVPitchShifter>(ctx, inverted, true);
     }},
    {6, MakeShaper},
    {14, MakeShaper},
    {15, MakeShaper},
    {16, MakeShaper},
    {17, MakeShaper},
    {18, MakeShaper},
    {19, MakeShaper},
    {20, MakeShaper},
    {21, MakeShaper},
    {22, MakeUninverted<Lofi>},
    {23, MakeShaper},
    {24, MakeShaper},
    {29, Make<KVQSVF>},
    {30, MakeFilter<16, 4, false, true>},
    {31, MakeFilter<0, 1>},
    {32, MakeFilter<25, 1, true>},
    {33, MakeFilter<10, 2>},
    {34, Make<PhaseFilter>},
    {35, Make<Comb>},
    {36, MakeFilter<21, 2>},
    {37, Make<Compressor>},
    {56, MakeUninverted<LPHP>},
    {57, MakeUninverted<VARILPHP>},
};

const SlotEffectEntry* FindSlotEffect(int32_t effectId) {
  for (const SlotEffectEntry& e : kSlotEffects)
    if (e.id == effectId) return &e;
  return nullptr;
}

}  // namespace

EffectHandle MakeSlotEffect(EngineContext& ctx, int32_t effectId, bool inverted, const EffectHandle& partner) {
  const SlotEffectEntry* e = FindSlotEffect(effectId);
  return e ? e->make(ctx, effectId, inverted, partner) : nullptr;
}

bool SlotEffectExists(int32_t effectId) { return FindSlotEffect(effectId) != nullptr; }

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

EffectHandle MakeMasterEffect(EngineContext& ctx, int32_t choice) {
  switch (choice) {
    case 1: return std::make_shared<Ambience>(ctx);
    case 2: return std::make_shared<AFdnReverb>(ctx, 16, 7, 1);
    case 3: return std::make_shared<AFdnReverb>(ctx, 10, 2, 4);
    case 4: return std::make_shared<EQ_ST>(ctx, 0);
    case 5: return std::make_shared<EQ_ST>(ctx, 1);
    case 6: return std::make_shared<EQ_ST>(ctx, 2);
    case 7: return std::make_shared<LPHP_ST>(ctx);
    default: return nullptr;
  }
}

MasterEffects BuildMasterEffects(EngineContext& ctx) {
  MasterEffects effects;
  for (int32_t c = 1; c <= kMasterEffectCount; ++c) effects[size_t(c - 1)] = MakeMasterEffect(ctx, c);
  return effects;
}
