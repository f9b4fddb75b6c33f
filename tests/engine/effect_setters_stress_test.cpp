// The setter rule under threads: one thread renders every effect (trying
// the structure lock per block, as the engine does) while another sets
// their parameters, including the settings that clear state under the
// lock. Run under ThreadSanitizer (label stress).
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <mutex>
#include <random>
#include <thread>
#include <vector>

#include "effect_test_util.h"
#include "engine/context.h"
#include "engine/slot_factory.h"

namespace {

TEST(EffectSettersStress, RenderWhileParametersChange) {
  EngineContext ctx;
  std::vector<EffectHandle> effects;
  std::vector<int32_t> ids;  // slot effect ids; master choice c as -c
  for (int32_t id : {1, 2, 3, 4, 5, 6, 14, 17, 19, 21, 22, 24, 29, 33, 34, 35, 36, 37, 56, 57}) {
    EffectHandle left = MakeSlotEffect(ctx, id, false, nullptr);
    effects.push_back(left);
    effects.push_back(MakeSlotEffect(ctx, id, true, left));
    ids.insert(ids.end(), {id, id});
  }
  int32_t choice = 1;
  for (EffectHandle& m : BuildMasterEffects(ctx)) {
    effects.push_back(m);
    ids.push_back(-choice++);
  }
  std::atomic<bool> done{false};
  std::atomic<int64_t> blocks{0};
  std::thread render([&] {
    alignas(64) double inL[32], inR[32], outL[32], outR[32];
    for (int i = 0; i < 32; ++i) inL[i] = std::sin(0.1 * i), inR[i] = std::cos(0.1 * i);
    while (!done) {
      std::unique_lock<std::recursive_mutex> lock(ctx.structureLock, std::try_to_lock);
      if (!lock.owns_lock()) continue;
      for (EffectHandle& e : effects) {
        e->SetChannels(inL, outL, inR, outR);
        e->RunBlock();
        for (double v : outL) ASSERT_TRUE(std::isfinite(v));
      }
      lock.unlock();
      blocks.fetch_add(1);
      std::this_thread::yield();
    }
  });
  std::mt19937 rng(3);
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  for (int i = 0; i < 3000; ++i) {
    size_t n = size_t(i) % effects.size();
    EffectHandle& e = effects[n];
    int32_t k = int32_t(rng() % 5);
    // Values as the parameter mapping delivers them: modes, curves and
    // counts change too.
    double x = unit(rng);
    e->SetParam(k, ids[n] > 0 ? fxtest::SlotValue(ids[n], k, x) : fxtest::MasterValue(-ids[n], k, x, 44100.0));
    if (i % 7 == 0) e->SetMode(int32_t(rng() % 6));
    if (i % 97 == 0) {
      std::lock_guard<std::recursive_mutex> lock(ctx.structureLock);
      e->ClearState();
    }
  }
  while (blocks < 50) std::this_thread::yield();
  done = true;
  render.join();
  EXPECT_GE(blocks.load(), 50);
}

}  // namespace
