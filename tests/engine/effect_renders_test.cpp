// Every slot effect in every slot kind (per tap in the tapped POST slot)
// and every master effect, through the engine at every rate with random
// settings in the ranges the parameter mapping delivers: no sample may be
// NaN, infinite or subnormal. And a non-finite setting changes nothing.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>
#include <tuple>

#include "effect_test_util.h"
#include "engine/fdn_reverb.h"
#include "engine/lofi.h"
#include "engine/slot_factory.h"
#include "engine_rig.h"

namespace {

const int32_t kPrePostIds[] = {1, 2, 3, 4, 5, 14, 16, 18, 20, 23, 22, 6, 29, 30, 31, 33, 56, 57, 34, 35, 36, 37};
const int32_t kFeedbackIds[] = {1, 2, 4, 5, 15, 17, 19, 21, 24, 22, 32, 56, 57, 37};

void ExpectClean(const Stereo& out, const std::string& what) {
  for (size_t i = 0; i < out.size(); ++i) {
    for (double v : {out.l[i], out.r[i]}) {
      ASSERT_TRUE(std::isfinite(v)) << what << " sample " << i;
      ASSERT_NE(std::fpclassify(v), FP_SUBNORMAL) << what << " sample " << i;
    }
  }
}

Stereo TestInput(size_t n, std::mt19937& rng) {
  Stereo in(n);
  std::uniform_real_distribution<double> u(-0.5, 0.5);
  for (size_t i = 0; i < n; ++i) {
    double s = 0.4 * std::sin(0.031 * double(i));
    in.l[i] = s + u(rng);
    in.r[i] = s - u(rng);
  }
  return in;
}

class EffectRenders : public ::testing::TestWithParam<double> {};

TEST_P(EffectRenders, EveryEffectInEverySlotKind) {
  const double rate = GetParam();
  std::mt19937 rng{uint32_t(rate)};
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  EngineRig rig(rate);
  // Four lines in the four modes with the modulators running; line 4 runs
  // its POST effect once per tap.
  rig.Set("setup=heavy");
  for (int j = 1; j <= 4; ++j) {
    rig.Set("line" + std::to_string(j) + ".send.on=1");
    rig.Set("line" + std::to_string(j) + ".send=0.5");
  }
  rig.Set("master.level=1");
  const char* kinds[3] = {"pre", "feedback", "post"};
  const int rounds = 6;
  for (int r = 0; r <= rounds; ++r) {
    std::string what = "rate " + std::to_string(rate) + " round " + std::to_string(r);
    for (int j = 0; j < 4; ++j) {
      int ids[3] = {kPrePostIds[(4 * r + j) % 22], kFeedbackIds[(4 * r + j) % 14], kPrePostIds[(4 * r + j + 11) % 22]};
      for (int kind = 0; kind < 3; ++kind) {
        std::string q = "line" + std::to_string(j + 1) + "." + kinds[kind];
        rig.Set(q + ".effect=" + std::to_string(ids[kind]));
        rig.Set(q + ".on=1");
        for (int k = 0; k < 5; ++k) {
          rig.Set(q + ".p" + std::to_string(k + 1) + "=" + std::to_string(fxtest::SlotValue(ids[kind], k, unit(rng))));
          if (unit(rng) < 0.3) {
            rig.Set(q + ".param" + std::to_string(k + 1) + ".mod.source=lfo" + std::to_string(1 + k % 4));
            rig.Set(q + ".param" + std::to_string(k + 1) + ".mod.depth=" + std::to_string(unit(rng)));
          }
        }
        what += " " + std::string(kinds[kind]) + std::to_string(j + 1) + "=" + std::to_string(ids[kind]);
      }
    }
    // The last round: a reverb with the longest predelay.
    int master = r == rounds ? 2 + int(rate) % 2 : (r + int(rate) / 1000) % 7 + 1;
    rig.Set("master.effect=" + std::to_string(master));
    for (int k = 0; k < 4; ++k) {
      double x = r == rounds && k == 1 ? 1.0 : unit(rng);
      rig.Set("master.p" + std::to_string(k + 1) + "=" + std::to_string(fxtest::MasterValue(master, k, x, rate)));
    }
    what += " master=" + std::to_string(master);
    ExpectClean(rig.Render(TestInput(8192, rng)), what);
    // Long enough for every tail to fall past the subnormal range.
    ExpectClean(rig.Silence(r == rounds ? size_t(5 * rate) : 4096), what + " (silence)");
  }
}

INSTANTIATE_TEST_SUITE_P(Rates, EffectRenders,
                         ::testing::Values(8000.0, 22050.0, 32000.0, 44100.0, 48000.0, 96000.0, 176400.0, 192000.0));

// Slot effects by id or by their picker name in the slot's kind; master
// parameters reach the master effect in use.
TEST(EffectRendersTest, SettingsPickEffectsByIdOrName) {
  EngineRig rig;
  Engine& e = *rig.engine;
  for (auto [setting, slot, id] : {std::tuple{"line1.post.effect=35", 8, 35}, {"line1.post.effect=comb", 8, 35},
                                   {"line2.pre.effect=SATURATE", 1, 14}, {"line2.feedback.effect=saturate", 5, 15},
                                   {"line3.pre.effect=MULTI 12dB", 2, 31}, {"line3.feedback.effect=multi 12db", 6, 32},
                                   {"line4.pre.effect=VARAIBLE LPHP", 3, 57}, {"line4.pre.effect=off", 3, 0}}) {
    rig.Set(setting);
    EXPECT_EQ(e.GetSlot(slot).type.load(), id) << setting;
  }
  // Not in the feedback picker, and not a picker name at all.
  EXPECT_EQ(ApplyEngineSetting(e, "line1.feedback.effect=COMB"), SettingResult::BadValue);
  EXPECT_EQ(ApplyEngineSetting(e, "line1.pre.effect=CHORUS"), SettingResult::BadValue);
  EXPECT_EQ(e.GetSlot(4).type.load(), 0);
  rig.Set("line1.post.p1=0.25");
  rig.Set("master.effect=REVERB");
  rig.Set("master.p2=1234");
  rig.Set("master.p1=2.5");
  auto* reverb = dynamic_cast<AFdnReverb*>(e.MasterEffect(2));
  ASSERT_NE(reverb, nullptr);
  EXPECT_EQ(reverb->DecayTime(), 2.5f);
  rig.Silence(64);
  EXPECT_EQ(reverb->Predelay(), 1234);
  rig.Set("master.effect=off");
  rig.Set("master.p1=9");  // no effect in use: nothing changes
  EXPECT_EQ(reverb->DecayTime(), 2.5f);
}

// Two instances with the same settings, one also given non-finite values
// for every index, render the same samples.
TEST(EffectRendersTest, NonFiniteSettingsChangeNothing) {
  EngineContext ctx;
  std::mt19937 rng(5);
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  std::vector<std::pair<EffectHandle, EffectHandle>> pairs;
  for (int32_t id : kPrePostIds) pairs.push_back({MakeSlotEffect(ctx, id, false, nullptr), MakeSlotEffect(ctx, id, false, nullptr)});
  for (int32_t id : kFeedbackIds) pairs.push_back({MakeSlotEffect(ctx, id, true, nullptr), MakeSlotEffect(ctx, id, true, nullptr)});
  MasterEffects a = BuildMasterEffects(ctx), b = BuildMasterEffects(ctx);
  for (int c = 0; c < kMasterEffectCount; ++c) pairs.push_back({a[c], b[c]});
  fxtest::Signal in = fxtest::Sine(345.0, 44100.0, 4096, 0.7);
  for (size_t p = 0; p < pairs.size(); ++p) {
    DSPShell& x = *pairs[p].first;
    DSPShell& y = *pairs[p].second;
    for (int k = 0; k < 5; ++k) {
      double v = unit(rng);
      if (dynamic_cast<Lofi*>(&x) && k == 1) v = 0.0;  // its noise is random by design
      x.SetParam(k, v);
      y.SetParam(k, v);
      for (double bad : {std::nan(""), double(INFINITY), -double(INFINITY)}) y.SetParam(k, bad);
    }
    x.ClearState();
    y.ClearState();
    fxtest::Signal ox, oy, rx, ry;
    fxtest::RenderStereo(x, in, in, &ox, &rx);
    fxtest::RenderStereo(y, in, in, &oy, &ry);
    for (size_t i = 0; i < ox.size(); ++i) {
      ASSERT_EQ(ox[i], oy[i]) << "pair " << p << " sample " << i;
      ASSERT_EQ(rx[i], ry[i]) << "pair " << p << " sample " << i;
    }
  }
}

}  // namespace
