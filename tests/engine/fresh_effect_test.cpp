// A slot rebuild swaps new effect objects in while the audio thread runs,
// and their parameters arrive from the handler after the swap: a freshly
// built effect must render finite output before it has seen any setting.
#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "effect_test_util.h"
#include "engine/slot_factory.h"

namespace {

TEST(FreshEffect, RendersFiniteOutputBeforeAnySetting) {
  for (double rate : {8000.0, 32000.0, 44100.0, 96000.0, 192000.0}) {
    EngineContext ctx;
    ctx.ApplyRate(rate);
    std::mt19937 rng{7};
    std::uniform_real_distribution<double> u(-0.9, 0.9);
    fxtest::Signal in1(32 * 200), in2(in1.size());
    for (size_t i = 0; i < in1.size(); ++i) in1[i] = u(rng), in2[i] = u(rng);
    for (int32_t id = 0; id < 64; ++id) {
      EffectHandle left = MakeSlotEffect(ctx, id, false, nullptr);
      if (!left) continue;
      EffectHandle right = MakeSlotEffect(ctx, id, true, left);
      for (DSPShell* e : {left.get(), right.get()}) {
        fxtest::Signal out1, out2;
        fxtest::RenderStereo(*e, in1, in2, &out1, &out2);
        for (size_t i = 0; i < out1.size(); ++i)
          ASSERT_TRUE(std::isfinite(out1[i]) && std::isfinite(out2[i])) << "effect " << id << " at " << rate << " sample " << i;
      }
    }
  }
}

}  // namespace
