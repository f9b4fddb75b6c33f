// Gains, vowel sets and positions, and compressor settings jumped while a
// tone plays: the move adds nothing above the tone that the settings held
// at either end do not, and it arrives.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "effect_test_util.h"
#include "engine_rig.h"

namespace {

struct SlotJump {
  const char* name;
  std::vector<std::string> setup;  // line 1's pre slot
  std::string knob;                // the slot setting moved at 0.5 s
  double from, to;
  double ramp = 0.0;  // seconds the move takes, in steps a host call each (0: a jump)
};

// A 220 Hz tone at -12 dBFS through line 1 (50 ms, no feedback, wet only),
// the knob set to `a` before 0.5 s and moved to `b` from there, in host
// calls of 512 frames: the left output.
fxtest::Signal RenderJump(double rate, const SlotJump& j, double a, double b) {
  EngineRig rig(rate);
  for (const char* s : {"dry=0", "line1.on=1", "line1.input=stereo", "line1.time.left=0.05", "line1.time.right=0.05",
                        "line1.jump=1", "line1.feedback=0"})
    rig.Set(s);
  for (const std::string& s : j.setup) rig.Set("line1.pre." + s);
  rig.Set("line1.pre.on=1");
  const size_t n = size_t(1.2 * rate), block = 512;
  const fxtest::Signal tone = fxtest::Sine(220.0, rate, int64_t(n), 0.25);
  fxtest::Signal out;
  for (size_t pos = 0; pos < n; pos += block) {
    const double t = double(pos) / rate - 0.5;
    const double share = t < 0.0 ? 0.0 : j.ramp > 0.0 ? std::min(t / j.ramp, 1.0) : 1.0;
    rig.Set("line1.pre." + j.knob + "=" + std::to_string(a + (b - a) * share));
    Stereo piece(std::min(block, n - pos));
    std::copy_n(tone.begin() + long(pos), piece.size(), piece.l.begin());
    piece.r = piece.l;
    const Stereo y = rig.Render(piece, int32_t(block));
    out.insert(out.end(), y.l.begin(), y.l.end());
  }
  return out;
}

// Within 10 dB of the renders held at either end, or 62 dB below the tone
// (-74 dBFS), and at the new setting's render 0.25 s after the move has
// ended. With the DIM stepping the output gain, its jumps gave -14 to -41
// dBFS above the tone and its sweeps -32 to -51; with a new vowel set taken
// at once, -38 to -75; with the vowel's position and spread jumping, -41 to
// -84; with the compressor's ratio turning its gain's smoother at once,
// -44 to -75 (held: -69 to -131).
TEST(SlotGainMovesTest, JumpsAddNothingAboveTheToneAndArrive) {
  const SlotJump jumps[] = {
      {"VOWEL DIM", {"effect=36", "p4=0.5"}, "p5", 0.0, 1.0},
      {"VOWEL DIM, full gain", {"effect=36", "p4=1", "p1=0.3"}, "p5", 1.0, 0.0},
      {"PEAK DIM, +24 dB", {"effect=33", "p4=1", "p1=0.4"}, "p5", 0.0, 1.0},
      {"PEAK DIM, +12 dB", {"effect=33", "p4=0.75", "p1=0.4"}, "p5", 1.0, 0.5},
      {"PEAK DIM swept, +24 dB", {"effect=33", "p4=1", "p1=0.4"}, "p5", 0.0, 1.0, 0.25},
      {"VOWEL set", {"effect=36", "p4=0.5", "p5=0.5"}, "p2", 0.0, 1.0},
      {"VOWEL set swept", {"effect=36", "p4=0.5", "p5=0.5", "p1=0.5"}, "p2", 0.0, 1.0, 0.25},
      {"VOWEL set, DIM 0, full gain", {"effect=36", "p4=1", "p5=0", "p1=0.7"}, "p2", 1.0 / 3.0, 2.0 / 3.0},
      {"VOWEL position", {"effect=36", "p4=0.5", "p5=0.5"}, "p1", 0.0, 1.0},
      {"VOWEL position swept", {"effect=36", "p4=1", "p5=0"}, "p1", 1.0, 0.0, 0.25},
      {"VOWEL spread", {"effect=36", "p4=1", "p5=1", "p1=0.5"}, "p3", 1.0, -1.0},
      // Ratio 1 to 10 and back, with the threshold at -30 dB.
      {"COMPRESSOR ratio", {"effect=37", "p1=0.0301"}, "p2", 1.0, 10.0},
      {"COMPRESSOR ratio down", {"effect=37", "p1=0.0301", "p5=1"}, "p2", 10.0, 1.0},
      // Threshold 0 to -30 dB and back, at ratio 10.
      {"COMPRESSOR threshold", {"effect=37", "p2=10"}, "p1", 1.0, 0.0301},
      {"COMPRESSOR threshold up", {"effect=37", "p2=10", "p5=0.5"}, "p1", 0.0301, 1.0},
  };
  for (const double rate : {8000.0, 22050.0, 32000.0, 44100.0, 48000.0, 96000.0, 192000.0}) {
    const double edge = std::min(4000.0, rate / 4.0);
    const size_t from = size_t(0.2 * rate), tail = size_t(1.0 * rate);
    for (const SlotJump& j : jumps) {
      const fxtest::Signal moved = RenderJump(rate, j, j.from, j.to), start = RenderJump(rate, j, j.from, j.from),
                           end = RenderJump(rate, j, j.to, j.to);
      auto above = [&](const fxtest::Signal& y) {
        return fxtest::PeakAboveDb(fxtest::Signal(y.begin() + long(from), y.end()), rate, edge);
      };
      const double figure = above(moved), held = std::max(above(start), above(end));
      const std::string what = std::string(j.name) + " at " + std::to_string(int(rate));
      EXPECT_LT(figure, std::max(held + 10.0, -74.0)) << what;
      // Arrived: the last 0.2 s as the render held at the new setting.
      double diff = 0.0, level = 0.0;
      for (size_t i = tail; i < moved.size(); ++i)
        diff = std::max(diff, std::fabs(moved[i] - end[i])), level = std::max(level, std::fabs(end[i]));
      EXPECT_LT(diff, 3e-2 * level) << what;
      std::printf("%-30s %6d Hz: moved %7.1f dBFS, held %7.1f\n", j.name, int(rate), figure, held);
    }
  }
}

}  // namespace
