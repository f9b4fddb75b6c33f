#pragma once
// A tone through line 1 with a setting moved between host calls, as
// automation moves it: what the move adds above the tone.
#include <algorithm>
#include <functional>

#include "effect_test_util.h"
#include "engine_rig.h"

// A 220 Hz tone at -12 dBFS through line 1 (50 ms, no feedback, wet only) at
// a rate, with `move` called before each host call of 512 frames (its time
// in seconds): what the left output holds above 4 kHz (or above `edge`)
// after the first `from` seconds.
inline double MovedToneAbove4k(double rate, const std::function<void(EngineRig&, double)>& move, double from = 0.2,
                               double edge = 4000.0) {
  EngineRig rig(rate);
  for (const char* s : {"dry=0", "line1.on=1", "line1.input=stereo", "line1.time.left=0.05", "line1.time.right=0.05",
                        "line1.jump=1", "line1.feedback=0"})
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
