// The LP/HP family: arrangement, modes and section counts.
#include <gtest/gtest.h>

#include "effect_test_util.h"
#include "engine/context.h"
#include "engine/lphp.h"
#include "engine/vp_biquad.h"

namespace {

using fxtest::Render;
using fxtest::Signal;

Signal Noise(int n) {
  Signal s(n);
  uint32_t x = 12345;
  for (int i = 0; i < n; ++i) {
    x = x * 1664525u + 1013904223u;
    s[i] = double(x >> 8) / double(1 << 24) - 0.5;
  }
  return s;
}

TEST(LphpTest, ParallelWithoutDriveIsLowPassPlusHighPass) {
  EngineContext ctx;
  LPHP fx(ctx, false);
  fx.SetMode(3);
  fx.SetParam(0, 0.3);
  fx.SetParam(1, 0.6);
  VpBiquad lp(ctx, false, 0, 1, 24.0f), hp(ctx, false, 3, 1, 24.0f);
  lp.SetSlope(0.0), hp.SetSlope(0.0);  // 2 sections
  hp.SetParam(0, 0.3);
  lp.SetParam(0, 0.6);
  Signal in = Noise(4096);
  Signal y = Render(fx, in), a = Render(lp, in), b = Render(hp, in);
  EXPECT_TRUE(fx.Parallel());
  EXPECT_EQ(fx.LowPass().Stages(), 2);
  for (int i = 0; i < 4096; ++i) ASSERT_NEAR(y[i], a[i] + b[i], 1e-12) << i;
}

TEST(LphpTest, ModesAndSectionCounts) {
  EngineContext ctx;
  LPHP fx(ctx, true);
  fx.SetParam(3, 4.7);  // mode 4: 4 sections, parallel
  Render(fx, Signal(32, 0.0));
  EXPECT_EQ(fx.Mode(), 4);
  EXPECT_EQ(fx.HighPass().Stages(), 4);
  EXPECT_TRUE(fx.Parallel());
  // The same mode again does nothing, even after the counts moved.
  fx.LowPass().SetSlope(0.0);
  fx.SetMode(4);
  Render(fx, Signal(32, 0.0));
  EXPECT_EQ(fx.LowPass().Stages(), 2);
  fx.SetMode(2);
  Render(fx, Signal(32, 0.0));
  EXPECT_EQ(fx.LowPass().Stages(), 6);
  EXPECT_FALSE(fx.Parallel());

  VARILPHP vari(ctx);
  vari.LowPass().bypass = 1;  // the high-pass alone
  vari.SetParam(0, 0.5);
  Signal noise = Noise(2048);
  Render(vari, noise);
  vari.SetParam(1, 3.0);  // 4 sections, memory cleared
  Signal y = Render(vari, Signal(64, 0.0));
  EXPECT_EQ(vari.HighPass().Stages(), 4);
  EXPECT_EQ(y[0], 0.0);
  Render(vari, noise);
  vari.SetParam(1, 3.0);  // again: nothing, the tail rings on
  y = Render(vari, Signal(64, 0.0));
  EXPECT_NE(y[0], 0.0);
  vari.SetParam(1, -7.0);  // clamped to 1 section
  Render(vari, Signal(32, 0.0));
  EXPECT_EQ(vari.HighPass().Stages(), 1);
  vari.SetParam(1, 1e9);  // clamped to 12
  Render(vari, Signal(32, 0.0));
  EXPECT_EQ(vari.HighPass().Stages(), 12);
}

}  // namespace
