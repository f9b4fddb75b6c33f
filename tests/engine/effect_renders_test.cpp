// Every slot effect in every slot kind (per tap in the tapped POST slot)
// and every master effect, through the engine at every rate with random
// settings in the ranges the parameter mapping delivers: no sample may be
// NaN, infinite or subnormal. And a non-finite setting changes nothing.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>

#include "effect_test_util.h"
#include "engine/lofi.h"
#include "engine/slot_factory.h"
#include "engine_rig.h"

namespace {

const int32_t kPrePostIds[] = {1, 2, 3, 4, 5, 14, 16, 18, 20, 23, 22, 6, 29, 30, 31, 33, 56, 57, 34, 35, 36, 37};
const int32_t kFeedbackIds[] = {1, 2, 4, 5, 15, 17, 19, 21, 24, 22, 32, 56, 57, 37};

// The engine value of slot parameter k of effect `id` for a normalised x,
// as the parameter mapping delivers it.
double SlotValue(int32_t id, int32_t k, double x) {
  const double b = 2.0 * x - 1.0;
  switch (id) {
    case 1: return k == 1 ? std::pow(10.0, std::trunc(2.0 * x) + 1.0) : k == 3 ? b : x;
    case 2: return k == 3 ? b : k == 4 ? x * x : x;
    case 3: return k == 2 ? std::round(7.0 * x) + 1.0 : k == 3 ? b : x;
    case 4: return k == 0 || k == 1 || k == 3 ? b : k == 2 ? 99.0 * x * x + 1.0 : x;
    case 5: return k <= 1 ? b : k == 2 ? 99.0 * x * x + 1.0 : x;
    case 6: {
      static const double kCurves[8] = {14, 7, 16, 9, 10, 11, 12, 13};
      return k == 0 ? kCurves[int(std::round(7.0 * x))] : k == 4 ? b : x;
    }
    case 15: case 17: case 19: case 21: case 24: {
      static const double kFilters[5] = {26, 0, 3, 6, 20};
      return k == 2 ? kFilters[int(std::round(4.0 * x))] : k == 3 ? b : x;
    }
    case 14: case 16: case 18: case 20: case 23: return k == 3 ? b : x;
    case 29: {
      static const double kModes[4] = {0, 3, 6, 7};
      return k == 2 ? b : k == 3 ? kModes[int(std::round(3.0 * x))] : x;
    }
    case 30: return k == 2 ? b : k == 3 ? (std::round(x) == 0.0 ? 16.0 : 19.0) : x;
    case 31: case 32: {
      static const double kTypes[4] = {0, 3, 6, 20};
      return k == 2 ? b : k == 3 ? kTypes[int(std::round(3.0 * x))] : x;
    }
    case 33: case 34: case 36: return k == 2 ? b : x;
    case 35: return k == 4 ? b : x;
    case 37:
      switch (k) {
        case 0: return std::exp(-50.0 * x * x * 0.1151292546497);
        case 1: return 9.0 * x * x * x + 1.0;
        case 2: return 199.0 * x * x + 1.0;
        case 3: return 980.0 * x + 20.0;
        default: return x;
      }
    case 56: return k == 3 ? std::round(5.0 * x) : x;
    case 57: return k == 1 || k == 3 ? std::round(3.0 * x) : x;
    default: return x;
  }
}

// The engine value of master parameter k of master choice c (1..7).
double MasterValue(int32_t c, int32_t k, double x, double rate) {
  const double v = 100.0 * x, g = (v - 50.0) * 0.36, shelf = std::exp(g * 0.5 * 0.1151292546497);
  switch (c) {
    case 1: return k == 0 ? (x + 0.3) * 4.0 : k == 1 ? std::sqrt(v * 0.00999) + 0.0005 : k == 2 ? x : 1.0 - 0.768621786840241 * x;
    case 2: return k == 0 ? 1.0 + 29.0 * x * x : k == 1 ? 5.0 * v * 0.001 * rate : k == 2 ? v * 0.0061568910657988 : std::pow(x, 0.1);
    case 3: return k == 0 ? 1.0 + 3.0 * x * x : k == 1 ? 2.0 * v * 0.001 * rate : k == 2 ? v * 0.0061568910657988 : 0.9 * std::pow(x, 0.1);
    case 4: return k == 0 || k == 3 ? shelf : k == 1 ? 500.0 + 4500.0 * x : x;
    case 5: return k == 1 || k == 3 ? 50.0 + 19950.0 * x : x;
    case 6: return k == 0 || k == 2 ? shelf : k == 1 ? 50.0 + 950.0 * x : 250.0 + 7250.0 * x;
    default: return k == 3 ? std::round(5.0 * x) : x;
  }
}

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
  const double hostRate = GetParam();
  const double rate = EngineContext::ClampRate(hostRate);
  std::mt19937 rng{uint32_t(hostRate)};
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  EngineRig rig(hostRate);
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
    std::string what = "rate " + std::to_string(hostRate) + " round " + std::to_string(r);
    for (int j = 0; j < 4; ++j) {
      int ids[3] = {kPrePostIds[(4 * r + j) % 22], kFeedbackIds[(4 * r + j) % 14], kPrePostIds[(4 * r + j + 11) % 22]};
      for (int kind = 0; kind < 3; ++kind) {
        std::string q = "line" + std::to_string(j + 1) + "." + kinds[kind];
        rig.Set(q + ".effect=" + std::to_string(ids[kind]));
        rig.Set(q + ".on=1");
        for (int k = 0; k < 5; ++k) {
          rig.Set(q + ".p" + std::to_string(k + 1) + "=" + std::to_string(SlotValue(ids[kind], k, unit(rng))));
          if (unit(rng) < 0.3) {
            rig.Set(q + ".param" + std::to_string(k + 1) + ".mod.source=lfo" + std::to_string(1 + k % 4));
            rig.Set(q + ".param" + std::to_string(k + 1) + ".mod.depth=" + std::to_string(unit(rng)));
          }
        }
        what += " " + std::string(kinds[kind]) + std::to_string(j + 1) + "=" + std::to_string(ids[kind]);
      }
    }
    // The last round: a reverb with the longest predelay.
    int master = r == rounds ? 2 + int(hostRate) % 2 : (r + int(hostRate) / 1000) % 7 + 1;
    rig.Set("master.effect=" + std::to_string(master));
    for (int k = 0; k < 4; ++k) {
      double x = r == rounds && k == 1 ? 1.0 : unit(rng);
      rig.Set("master.p" + std::to_string(k + 1) + "=" + std::to_string(MasterValue(master, k, x, rate)));
    }
    what += " master=" + std::to_string(master);
    ExpectClean(rig.Render(TestInput(8192, rng)), what);
    // Long enough for every tail to fall past the subnormal range.
    ExpectClean(rig.Silence(r == rounds ? size_t(5 * rate) : 4096), what + " (silence)");
  }
}

INSTANTIATE_TEST_SUITE_P(Rates, EffectRenders, ::testing::Values(32000.0, 44100.0, 48000.0, 96000.0, 176400.0, 192000.0));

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
