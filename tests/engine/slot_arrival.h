#pragma once
// When a slot knob's move arrives: how long after a move the output has
// made most of the change the renders left at either end differ by.
#include <algorithm>
#include <string>
#include <vector>

#include "effect_test_util.h"
#include "engine_rig.h"

// A 220 Hz tone at -12 dBFS through line 1 (50 ms, no feedback, wet only)
// at `rate` for two seconds, with `setup` applied first, and `move` applied
// before the host call (of 512 frames) that starts one second in, or (for
// the renders left at either end) never or from the start. Over windows of
// 5 ms a millisecond apart after the line's 50 ms, the share of the held
// change (the render left at the far end less the one left at the near
// end) that the moved render has made, projected on that change: returns
// the milliseconds after the line's 50 ms at which the last window whose
// share stands below `share` ends (0 if none does), or -1 when the ends do
// not differ. A knob after the line (the master section's) is timed from
// the move itself: `after`, the seconds from the move to where the windows
// start.
inline double ArrivalMs(double rate, const std::vector<std::string>& setup, const std::string& move,
                        double share = 0.9, double after = 0.05) {
  const size_t n = size_t(2.0 * rate), block = 512, at = (size_t(rate) + block - 1) / block * block;
  auto render = [&](size_t moveAt) {
    EngineRig rig(rate);
    for (const char* s : {"dry=0", "line1.on=1", "line1.input=stereo", "line1.time.left=0.05",
                          "line1.time.right=0.05", "line1.jump=1", "line1.feedback=0"})
      rig.Set(s);
    for (const std::string& s : setup) rig.Set(s);
    Stereo in(n);
    in.l = in.r = fxtest::Sine(220.0, rate, int64_t(n), 0.25);
    std::vector<double> out(n);
    for (size_t pos = 0; pos < n; pos += block) {
      if (pos == moveAt) rig.Set(move);
      Stereo piece(std::min(block, n - pos));
      std::copy_n(in.l.begin() + pos, piece.size(), piece.l.begin());
      std::copy_n(in.r.begin() + pos, piece.size(), piece.r.begin());
      const Stereo y = rig.Render(piece, int32_t(block));
      std::copy(y.l.begin(), y.l.end(), out.begin() + pos);
    }
    return out;
  };
  const std::vector<double> nearEnd = render(n), farEnd = render(0), moved = render(at);
  const size_t start = at + size_t(after * rate), window = size_t(0.005 * rate), step = size_t(0.001 * rate);
  double change = 0.0;
  for (size_t i = start; i < n; ++i) change = std::max(change, std::fabs(farEnd[i] - nearEnd[i]));
  if (change < 1e-9) return -1.0;
  double last = 0.0;
  for (size_t w = start; w + window <= n; w += step) {
    double made = 0.0, whole = 0.0;
    for (size_t i = w; i < w + window; ++i) {
      const double d = farEnd[i] - nearEnd[i];
      made += (moved[i] - nearEnd[i]) * d;
      whole += d * d;
    }
    // A window where the ends hardly differ tells nothing.
    if (whole > 1e-14 && made < share * whole) last = 1000.0 * double(w + window - start) / rate;
  }
  return last;
}

// The setting of slot `slot` ("line1.pre") knob k (0..4) of effect `id` at
// the normalised position x, as the parameter mapping delivers it.
inline std::string SlotKnob(const std::string& slot, int32_t id, int32_t k, double x) {
  return slot + ".param" + std::to_string(k + 1) + "=" + std::to_string(fxtest::SlotValue(id, k, x));
}
