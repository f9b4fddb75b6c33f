// A filter slot's mode (HP/LP 24dB's low-pass or high-pass) moved while a
// tone plays, its resonance high and half its output dry: the output stays
// within 1.5 times the louder of the renders held in either mode. At a high
// resonance the design's ripple puts its pass band far below its input,
// and either mode passes the tone well below the input's level.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "effect_test_util.h"
#include "engine_rig.h"

namespace {

// A 220 Hz tone at -12 dBFS through line 1's pre slot (50 ms, no
// feedback, wet only), its cut-off knob at `cutoff`, with `before` set
// until 0.5 s and `after` from then on: the left output from 0.2 s on.
using Settings = std::vector<std::string>;
fxtest::Signal Render(double rate, double cutoff, const Settings& before, const Settings& after) {
  EngineRig rig(rate);
  for (const char* s : {"dry=0", "line1.on=1", "line1.input=stereo", "line1.time.left=0.05", "line1.time.right=0.05",
                        "line1.jump=1", "line1.feedback=0", "line1.pre.effect=30", "line1.pre.p2=0.9",
                        "line1.pre.p5=0.5", "line1.pre.on=1"})
    rig.Set(s);
  rig.Set("line1.pre.p1=" + std::to_string(cutoff));
  const size_t n = size_t(0.9 * rate), block = 512;
  const fxtest::Signal tone = fxtest::Sine(220.0, rate, int64_t(n), 0.25);
  fxtest::Signal out;
  for (size_t pos = 0; pos < n; pos += block) {
    for (const std::string& set : double(pos) / rate < 0.5 ? before : after) rig.Set(set);
    Stereo piece(std::min(block, n - pos));
    std::copy_n(tone.begin() + long(pos), piece.size(), piece.l.begin());
    piece.r = piece.l;
    const Stereo y = rig.Render(piece, int32_t(block));
    out.insert(out.end(), y.l.begin(), y.l.end());
  }
  return fxtest::Signal(out.begin() + long(0.2 * rate), out.end());
}

// The slot's mode (16 low-pass, 19 high-pass) at `a`, moved to `b`.
fxtest::Signal RenderMode(double rate, int a, int b, double cutoff = 0.5) {
  return Render(rate, cutoff, {"line1.pre.p4=" + std::to_string(a)}, {"line1.pre.p4=" + std::to_string(b)});
}

double Peak(const fxtest::Signal& y) {
  double p = 0.0;
  for (double v : y) p = std::max(p, std::fabs(v));
  return p;
}

// Handed over through the input, the output swelled to x1.45 to x1.54 of
// either mode's.
// With the cut-off at the top of the knob at 8 kHz (designed just below
// the Nyquist frequency), the high-pass taken over from the low-pass rang
// at x7.1 (1.07 against 0.151) for over 100 ms: its warm-up started from
// the kept input's first sample.
TEST(FilterModeMovesTest, HighResonanceModeMoveStaysWithinEitherMode) {
  for (const double rate : {8000.0, 44100.0, 192000.0})
    for (const double cutoff : {0.5, 1.0}) {
      const double held =
          std::max(Peak(RenderMode(rate, 16, 16, cutoff)), Peak(RenderMode(rate, 19, 19, cutoff)));
      for (const auto& [a, b] : {std::pair{16, 19}, std::pair{19, 16}}) {
        const double moved = Peak(RenderMode(rate, a, b, cutoff));
        EXPECT_LT(moved, 1.2 * held) << rate << " Hz, cut-off " << cutoff << ", " << a << " to " << b << ": "
                                     << moved << " against " << held;
      }
    }
}

// Switched on in either mode, at a high resonance with the cut-off at the
// bottom, middle or top of the knob: the output stays within the input
// (the slot switched off passes it) and the mode's own level. At 8 kHz the
// high-pass at the top, warmed from the kept input's first sample, rang at
// x8.5 (2.12 against 0.25) for over 100 ms.
TEST(FilterModeMovesTest, HighResonanceSwitchOnStaysWithinTheInput) {
  for (const double rate : {8000.0, 44100.0, 192000.0})
    for (const double cutoff : {0.0, 0.5, 1.0})
      for (const int mode : {16, 19}) {
        const std::string set = "line1.pre.p4=" + std::to_string(mode);
        const double held = std::max(Peak(Render(rate, cutoff, {set}, {set})), 0.25);
        const double moved = Peak(Render(rate, cutoff, {set, "line1.pre.on=0"}, {set, "line1.pre.on=1"}));
        EXPECT_LT(moved, 1.2 * held) << rate << " Hz, cut-off " << cutoff << ", mode " << mode << ": " << moved
                                     << " against " << held;
      }
}

}  // namespace
