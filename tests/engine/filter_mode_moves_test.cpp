// A filter slot's mode (HP/LP 24dB's low-pass or high-pass) moved while a
// tone plays, its resonance high and half its output dry: the output stays
// within 1.5 times the louder of the renders held in either mode. At a high
// resonance the design's ripple puts its pass band far below its input,
// and either mode passes the tone well below the input's level.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>

#include "effect_test_util.h"
#include "engine_rig.h"

namespace {

// A 220 Hz tone at -12 dBFS through line 1's pre slot (50 ms, no
// feedback, wet only), the slot's mode (16 low-pass, 19 high-pass) at `a`
// and moved to `b` at 0.5 s: the left output from 0.2 s on.
fxtest::Signal RenderMode(double rate, int a, int b) {
  EngineRig rig(rate);
  for (const char* s : {"dry=0", "line1.on=1", "line1.input=stereo", "line1.time.left=0.05", "line1.time.right=0.05",
                        "line1.jump=1", "line1.feedback=0", "line1.pre.effect=30", "line1.pre.p1=0.5",
                        "line1.pre.p2=0.9", "line1.pre.p5=0.5", "line1.pre.on=1"})
    rig.Set(s);
  const size_t n = size_t(0.9 * rate), block = 512;
  const fxtest::Signal tone = fxtest::Sine(220.0, rate, int64_t(n), 0.25);
  fxtest::Signal out;
  for (size_t pos = 0; pos < n; pos += block) {
    rig.Set("line1.pre.p4=" + std::to_string(double(pos) / rate < 0.5 ? a : b));
    Stereo piece(std::min(block, n - pos));
    std::copy_n(tone.begin() + long(pos), piece.size(), piece.l.begin());
    piece.r = piece.l;
    const Stereo y = rig.Render(piece, int32_t(block));
    out.insert(out.end(), y.l.begin(), y.l.end());
  }
  return fxtest::Signal(out.begin() + long(0.2 * rate), out.end());
}

double Peak(const fxtest::Signal& y) {
  double p = 0.0;
  for (double v : y) p = std::max(p, std::fabs(v));
  return p;
}

// Handed over through the input, the output swelled to x1.45 to x1.54 of
// either mode's.
TEST(FilterModeMovesTest, HighResonanceModeMoveStaysWithinEitherMode) {
  for (const double rate : {8000.0, 44100.0, 192000.0}) {
    const double held = std::max(Peak(RenderMode(rate, 16, 16)), Peak(RenderMode(rate, 19, 19)));
    for (const auto& [a, b] : {std::pair{16, 19}, std::pair{19, 16}}) {
      const double moved = Peak(RenderMode(rate, a, b));
      EXPECT_LT(moved, 1.2 * held) << rate << " Hz, " << a << " to " << b << ": " << moved << " against " << held;
    }
  }
}

}  // namespace
