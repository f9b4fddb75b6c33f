#pragma once
// A tone through line 1 with a setting moved between host calls, as
// automation moves it: what the move adds above the tone.
#include <algorithm>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "effect_test_util.h"
#include "engine_rig.h"

// A 220 Hz tone at -12 dBFS through line 1 (`line` seconds, 50 ms unless
// given; no feedback, wet only) at a rate, with `move` called before each
// host call of 512 frames (its time in seconds): what the left output holds
// above 4 kHz (or above `edge`) after the first `from` seconds.
inline double MovedToneAbove4k(double rate, const std::function<void(EngineRig&, double)>& move, double from = 0.2,
                               double edge = 4000.0, double line = 0.05) {
  EngineRig rig(rate);
  char time[32];
  std::snprintf(time, sizeof time, "%.9g", line);
  for (const std::string& s : {std::string("dry=0"), std::string("line1.on=1"), std::string("line1.input=stereo"),
                               "line1.time.left=" + std::string(time), "line1.time.right=" + std::string(time),
                               std::string("line1.jump=1"), std::string("line1.feedback=0")})
    rig.Set(s);
  const size_t n = size_t(1.2 * rate), block = 512;
  Stereo in(n);
  in.l = in.r = fxtest::Sine(220.0, rate, int64_t(n), 0.25);
  Stereo out(n);
  for (size_t pos = 0; pos < n; pos += block) {
    move(rig, double(pos) / rate);
    Stereo piece(std::min(block, n - pos));
    std::copy_n(in.l.begin() + pos, piece.size(), piece.l.begin());
    std::copy_n(in.r.begin() + pos, piece.size(), piece.r.begin());
    const Stereo y = rig.Render(piece, int32_t(block));
    std::copy(y.l.begin(), y.l.end(), out.l.begin() + pos);
  }
  return fxtest::PeakAboveDb(fxtest::Signal(out.l.begin() + size_t(from * rate), out.l.end()), rate, edge);
}

// A slot knob's modulation depth moved while its source modulates the knob:
// the settings of `setup` made before the first host call, then the depth
// of `mod` (e.g. "line1.pre.param1.mod") set to depth(t) before every call.
// What MovedToneAbove4k reads above `edge` from 0.2 s on.
inline double MovedDepthAbove(double rate, const std::vector<std::string>& setup, const std::string& mod,
                              const std::function<double(double)>& depth, double edge, double line = 0.05) {
  return MovedToneAbove4k(
      rate,
      [&](EngineRig& rig, double t) {
        if (t == 0.0)
          for (const std::string& s : setup) rig.Set(s);
        rig.Set(mod + ".depth=" + std::to_string(depth(t)));
      },
      0.2, edge, line);
}

// MovedDepthAbove's figures for the depth moved from -1 to +1 at 0.5 s, as
// a jump and as a ramp over 0.3 s of host calls, and for the louder of the
// renders left at either end.
struct DepthMoveFigures {
  double still, jump, ramp;
};
inline DepthMoveFigures MovedDepthEndToEnd(double rate, const std::vector<std::string>& setup, const std::string& mod,
                                           double edge, double line = 0.05) {
  auto render = [&](const std::function<double(double)>& depth) {
    return MovedDepthAbove(rate, setup, mod, depth, edge, line);
  };
  return {std::max(render([](double) { return -1.0; }), render([](double) { return 1.0; })),
          render([](double t) { return t < 0.5 ? -1.0 : 1.0; }),
          render([](double t) { return -1.0 + 2.0 * std::clamp((t - 0.5) / 0.3, 0.0, 1.0); })};
}
