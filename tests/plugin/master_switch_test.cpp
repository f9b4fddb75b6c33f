// The master effect switched while a tone plays, through the component entry
// as a host's automation switches it between render calls: the switch hands
// over without a click, offline and in real time, and in real time no render
// call goes silent while the new effect is made ready on another thread.
#include <algorithm>
#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "framework/plugin_worker.h"
#include "open_unit.h"
#include "tone_clicks.h"
#include "plugin/params/param_index.h"

namespace {

using SwitchChange = std::pair<int32_t, double>;

constexpr double kSwitchRate = 44100.0;
constexpr UInt32 kCall = 64;

struct SwitchRender {
  std::vector<float> left;
  // Per move: from the call before which it was sent to 100 ms after the
  // instance had handled it.
  std::vector<std::pair<size_t, size_t>> windows;
  int32_t silentCalls = 0;  // calls after the first 0.3 s whose output is all zeros
};

// The tone through line 1 and the master effect, the setting `index` (the
// master effect's choice, or a setting of the effect) at `start` and then
// switched to each of `moves` in turn, 0.25 s apart, from this, the
// rendering thread; `frames` at least.
SwitchRender RenderSwitches(bool offline, const std::vector<SwitchChange>& setup, int32_t index, double start,
                            const std::vector<double>& moves, size_t frames = 0) {
  OpenUnit u(kSwitchRate, TestInput::kTone);
  const UInt32 on = offline ? 1 : 0;
  EXPECT_EQ(AudioUnitSetProperty(u.unit, kAUPropertyOfflineRender, kAUScopeGlobal, 0, &on, sizeof on), noErr);
  auto set = [&u](int32_t index, double value) {
    EXPECT_EQ(AudioUnitSetParameter(u.unit, AudioUnitParameterID(index), kAUScopeGlobal, 0, Float32(value), 0), noErr);
  };
  set(index, start);
  for (auto [i, value] : setup) set(i, value);
  SwitchRender r;
  auto render = [&](size_t until) {
    while (r.left.size() < until || !u.plug->ParamQueueSettled()) {
      EXPECT_EQ(u.Render(kCall), noErr);
      if (r.left.size() >= size_t(0.3 * kSwitchRate) && u.Silent(kCall)) ++r.silentCalls;
      r.left.insert(r.left.end(), u.left.begin(), u.left.begin() + kCall);
    }
  };
  const size_t step = size_t(0.25 * kSwitchRate), after = size_t(0.1 * kSwitchRate);
  render(size_t(0.4 * kSwitchRate));
  for (double to : moves) {
    const size_t sent = r.left.size();
    set(index, to);
    render(0);
    r.windows.push_back({sent, r.left.size() + after});
    render(sent + step);
  }
  render(std::max(r.left.size() + after, frames));
  return r;
}

// Where in the windows x peaks: the move (from 1) and the samples from the
// call before which it was sent, so an intermittent click names its move.
std::string PeakPlace(const std::vector<double>& x, const std::vector<std::pair<size_t, size_t>>& windows) {
  size_t move = 0, after = 0;
  double peak = -1.0;
  for (size_t w = 0; w < windows.size(); ++w)
    for (size_t i = windows[w].first; i < std::min(windows[w].second, x.size()); ++i)
      if (std::fabs(x[i]) > peak) peak = std::fabs(x[i]), move = w + 1, after = i - windows[w].first;
  return "move " + std::to_string(move) + ", " + std::to_string(after) + " samples after it was sent";
}

struct MasterMove {
  const char* what;
  double from, to;
  std::vector<SwitchChange> setup;
  int32_t index = pidx::kMasterFx;
};

// Line 1 plays the tone and sends it to the master effect, beside the dry
// tone; more settings after it.
std::vector<SwitchChange> ToneLineWith(std::vector<SwitchChange> more) {
  const std::vector<SwitchChange> line = {{pidx::kInput, 3}, {pidx::kSend, 100}};
  more.insert(more.begin(), line.begin(), line.end());
  return more;
}

// The peak above 4 kHz in the moves' windows is at most 10 dB above that of
// the same render left at either end of the move (or below -70 dBFS).
void ExpectNoClick(const SwitchRender& moved, const MasterMove& s) {
  const SwitchRender left = RenderSwitches(true, s.setup, s.index, s.from, {}, moved.left.size());
  const SwitchRender ended = RenderSwitches(true, s.setup, s.index, s.to, {}, moved.left.size());
  const std::vector<double> high = SwitchAbove4k(moved.left, kSwitchRate);
  const double peak = SwitchPeakDb(high, moved.windows);
  const double unmoved = std::max(SwitchPeakDb(SwitchAbove4k(left.left, kSwitchRate), moved.windows),
                                  SwitchPeakDb(SwitchAbove4k(ended.left, kSwitchRate), moved.windows));
  EXPECT_TRUE(peak <= unmoved + 10.0 || peak < -70.0) << peak << " dBFS above 4 kHz, unmoved " << unmoved << ", at "
                                                  << PeakPlace(high, moved.windows);
}

TEST(MasterSwitch, HandsOverWithoutAClickOrASilentCall) {
  // The EQs' gains at +18 dB, DRIVE's at full.
  const std::vector<SwitchChange> line = ToneLineWith({});
  auto with = [](std::vector<SwitchChange> more) { return ToneLineWith(std::move(more)); };
  const MasterMove switches[] = {
      {"REVERB and OFF", 2, 0, line},
      {"FIX EQ and 2 BAND EQ", 4, 5, with({{pidx::kMasterFxParam, 100}, {pidx::kMasterFxParam + 2, 100}})},
      {"FIX EQ and OFF", 4, 0, with({{pidx::kMasterFxParam, 100}, {pidx::kMasterFxParam + 2, 100}})},
      {"DRIVE LP+HP and OFF", 7, 0, with({{pidx::kMasterFxParam + 1, 100}, {pidx::kMasterFxParam + 2, 100}})},
      // A mode of DRIVE, its drive at 60 %, its filters open (90 Hz to
      // 20 kHz): 12 dB in series and 36 dB in parallel. Handed to a fresh
      // DRIVE built from cleared state, the move gave -61 dBFS against -89
      // unmoved.
      {"DRIVE LP+HP mode",
       0,
       100,
       with({{pidx::kMasterFx, 7},
             {pidx::kMasterFxParam, 10},
             {pidx::kMasterFxParam + 1, 100},
             {pidx::kMasterFxParam + 2, 60}}),
       pidx::kMasterFxParam + 3},
  };
  for (const MasterMove& s : switches) {
    SCOPED_TRACE(s.what);
    const std::vector<double> moves = {s.to, s.from, s.to, s.from};
    for (bool offline : {true, false}) {
      SCOPED_TRACE(offline ? "offline" : "real time");
      const SwitchRender moved = RenderSwitches(offline, s.setup, s.index, s.from, moves);
      ExpectNoClick(moved, s);
      EXPECT_EQ(moved.silentCalls, 0);
    }
  }
}

// A loaded machine can make the worker so late with a fresh effect that the
// next switch comes while the fresh one still fades in. With the worker off
// the test runs the queue itself: the switch to the effect 0.3 s after it
// was sent, the switch back one call (two engine blocks) after that. The
// switch back waits for the fade-in to end and is heard without a click.
TEST(MasterSwitch, ASwitchBackDuringAHandOverWaitsForItsEnd) {
  PluginWorkerOff off;
  const std::vector<SwitchChange> eqGains = {{pidx::kMasterFxParam, 100}, {pidx::kMasterFxParam + 2, 100}};
  const MasterMove switches[] = {
      {"OFF to FIX EQ and back", 0, 4, ToneLineWith(eqGains)},
      {"OFF to DRIVE LP+HP and back", 0, 7,
       ToneLineWith({{pidx::kMasterFxParam + 1, 100}, {pidx::kMasterFxParam + 2, 100}})},
      {"2 BAND EQ to FIX EQ and back", 5, 4, ToneLineWith(eqGains)},
  };
  for (const MasterMove& s : switches) {
    SCOPED_TRACE(s.what);
    OpenUnit u(kSwitchRate, TestInput::kTone);
    auto set = [&u](int32_t index, double value) {
      EXPECT_EQ(AudioUnitSetParameter(u.unit, AudioUnitParameterID(index), kAUScopeGlobal, 0, Float32(value), 0), noErr);
    };
    set(s.index, s.from);
    for (auto [i, value] : s.setup) set(i, value);
    SwitchRender moved;
    auto render = [&](size_t frames) {
      for (size_t end = moved.left.size() + frames; moved.left.size() < end;) {
        EXPECT_EQ(u.Render(kCall), noErr);
        moved.left.insert(moved.left.end(), u.left.begin(), u.left.begin() + kCall);
      }
    };
    render(size_t(0.4 * kSwitchRate));
    const size_t sent = moved.left.size();
    set(s.index, s.to);  // this thread renders: the change waits for the queue's run
    render(size_t(0.3 * kSwitchRate));
    u.plug->RunParamQueue();
    render(kCall);
    set(s.index, s.from);
    u.plug->RunParamQueue();
    render(size_t(0.3 * kSwitchRate));
    moved.windows.push_back({sent, moved.left.size()});
    ExpectNoClick(moved, s);
  }
}

}  // namespace
