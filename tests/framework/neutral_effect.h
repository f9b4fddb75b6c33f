#pragma once
// A plug-in with the framework's settings of Vellumtide (identity, channel
// configurations, latency, 1095 parameters, an editor) but neutral
// parameters 0..1 and the base's pass-through processing, so that the
// framework's tests do not depend on the plug-in model.
#include "framework/ieffect_au.h"

class NeutralEffect : public IEffectAU {
 public:
  static constexpr int32_t kParams = 1095;
  explicit NeutralEffect(const IPlugInstanceInfo& info);
};

ComponentResult NeutralEffectEntry(ComponentParameters* params, void* storage);
