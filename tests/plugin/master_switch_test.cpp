// The master effect switched while a tone plays, through the component entry
// as a host's automation switches it between render calls: the switch hands
// over without a click, offline and in real time, and in real time no render
// call goes silent while the new effect is made ready on another thread.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <atomic>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "framework/plugin_worker.h"
#include "open_unit.h"
#include "tone_clicks.h"
#include "plugin/params/param_index.h"

namespace {

using SwitchChange = std::pair<int32_t, double>;

// The rate of the tests not about rates, and every rate the switch tables
// run at: the lowest (where a fade or a warm-up has the fewest samples and
// the bands above a quarter of the rate lie nearest the tone), the common
// ones and the highest.
constexpr double kSwitchRate = 44100.0;
constexpr double kSwitchRates[] = {8000.0, 22050.0, 32000.0, 44100.0, 48000.0, 96000.0, 192000.0};
constexpr UInt32 kCall = 64;

// Where the clicks are measured: above 4 kHz, or a quarter of the rate
// where that is lower (the tone stays far below either).
double ClickEdge(double rate) { return std::min(4000.0, rate / 4.0); }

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
// In real time a second thread may send each move (`fromAThread`) while
// this one goes on rendering; the windows may reach further (`after`, s).
SwitchRender RenderSwitches(double rate, bool offline, const std::vector<SwitchChange>& setup, int32_t index,
                            double start, const std::vector<double>& moves, size_t frames = 0,
                            bool fromAThread = false, double afterSeconds = 0.1) {
  OpenUnit u(rate, TestInput::kTone);
  const UInt32 on = offline ? 1 : 0;
  EXPECT_EQ(AudioUnitSetProperty(u.unit, kAUPropertyOfflineRender, kAUScopeGlobal, 0, &on, sizeof on), noErr);
  auto set = [&u](int32_t index, double value) {
    EXPECT_EQ(AudioUnitSetParameter(u.unit, AudioUnitParameterID(index), kAUScopeGlobal, 0, Float32(value), 0), noErr);
  };
  // As a user who picked the slots' effects: a host's automation changes a
  // slot's type only then.
  for (int32_t slot = 0; slot < 12; ++slot) u.plug->SetSlotPicked(slot, true);
  // The setting moved is set last: a slot's switch turns on only once its
  // effect is there.
  for (auto [i, value] : setup) set(i, value);
  set(index, start);
  SwitchRender r;
  auto render = [&](size_t until) {
    while (r.left.size() < until || !u.plug->ParamQueueSettled()) {
      EXPECT_EQ(u.Render(kCall), noErr);
      if (r.left.size() >= size_t(0.3 * rate) && u.Silent(kCall)) ++r.silentCalls;
      r.left.insert(r.left.end(), u.left.begin(), u.left.begin() + kCall);
    }
  };
  const size_t step = size_t(0.25 * rate), after = size_t(afterSeconds * rate);
  render(size_t(0.4 * rate));
  for (double to : moves) {
    const size_t sent = r.left.size();
    if (fromAThread && !offline) {
      std::atomic<bool> sentYet{false};
      std::thread host([&] {
        set(index, to);
        sentYet.store(true);
      });
      // A device renders a few calls while the host's thread sends it.
      for (int32_t calls = 0; calls < 8 && !sentYet.load(); ++calls) {
        EXPECT_EQ(u.Render(kCall), noErr);
        r.left.insert(r.left.end(), u.left.begin(), u.left.begin() + kCall);
      }
      host.join();
      // As a device's pace would give the worker its time: the move is
      // handled within a few calls, not a second of audio later.
      EXPECT_TRUE(u.plug->WaitForParamQueueSettled(10.0));
    } else {
      set(index, to);
    }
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

// The peak above 4 kHz (a quarter of the rate at 8 kHz) in the moves'
// windows is at most 10 dB above that of the same render left at either
// end of the move (or below -70 dBFS).
void ExpectNoClick(double rate, const SwitchRender& moved, const MasterMove& s) {
  const SwitchRender left = RenderSwitches(rate, true, s.setup, s.index, s.from, {}, moved.left.size());
  const SwitchRender ended = RenderSwitches(rate, true, s.setup, s.index, s.to, {}, moved.left.size());
  const double edge = ClickEdge(rate);
  const std::vector<double> high = SwitchAbove4k(moved.left, rate, edge);
  const double peak = SwitchPeakDb(high, moved.windows);
  const double unmoved = std::max(SwitchPeakDb(SwitchAbove4k(left.left, rate, edge), moved.windows),
                                  SwitchPeakDb(SwitchAbove4k(ended.left, rate, edge), moved.windows));
  EXPECT_TRUE(peak <= unmoved + 10.0 || peak < -70.0) << peak << " dBFS above " << edge << " Hz, unmoved " << unmoved
                                                  << ", at " << PeakPlace(high, moved.windows);
}

// The master effect's switches: each to and fro twice, offline and in
// real time, at `rate`.
void MasterSwitchesHandOver(double rate) {
  // The EQs' gains at +18 dB, DRIVE's at full.
  const std::vector<SwitchChange> line =
      ToneLineWith({{pidx::kTimebase, 0}, {pidx::kDelayTimeL, 100}, {pidx::kDelayTimeR, 100}});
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
      const SwitchRender moved = RenderSwitches(rate, offline, s.setup, s.index, s.from, moves);
      ExpectNoClick(rate, moved, s);
      EXPECT_EQ(moved.silentCalls, 0);
    }
  }
}

TEST(MasterSwitch, HandsOverWithoutAClickOrASilentCall) { MasterSwitchesHandOver(kSwitchRate); }

// The same at the other rates (label long).
TEST(MasterSwitch, HandsOverWithoutAClickAtEveryRate) {
  for (const double rate : kSwitchRates) {
    if (rate == kSwitchRate) continue;
    SCOPED_TRACE(std::to_string(int(rate)) + " Hz");
    MasterSwitchesHandOver(rate);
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
    ExpectNoClick(kSwitchRate, moved, s);
  }
}


// Types picked one after another faster than a hand-over (1, 64 and 256
// frames apart, the worker made ready at once): the effects heard sum to
// one at every sample, so the output swells neither in its peak nor in its
// level, at any frequency, beyond what either end plays. Each fade left to
// its own curve, a fade-in ran on while a fresh effect faded in beside it:
// +4 dB at 64 frames.
TEST(MasterSwitch, PicksWithinAHandOverDoNotSwell) {
  PluginWorkerOff off;
  const std::vector<SwitchChange> eqGains = {{pidx::kMasterFxParam, 100}, {pidx::kMasterFxParam + 2, 100}};
  struct Picks {
    const char* what;
    double from;
    std::vector<double> picks;
  };
  const Picks runs[] = {
      {"OFF, then FIX EQ, 2 BAND EQ, FIX EQ", 0, {4, 5, 4}},
      {"2 BAND EQ, then FIX EQ, 2 BAND EQ, FIX EQ", 5, {4, 5, 4}},
      {"FIX EQ, then 2 BAND EQ, FIX EQ", 4, {5, 4}},
  };
  // Peak and largest 5 ms level of the left output from `at` on.
  auto measure = [](const std::vector<float>& x, size_t at) {
    const size_t window = size_t(0.005 * kSwitchRate);
    double peak = 0.0, level = 0.0;
    for (size_t i = at; i < x.size(); ++i) peak = std::max(peak, std::fabs(double(x[i])));
    for (size_t i = at; i + window <= x.size(); i += window / 4) {
      double e = 0.0;
      for (size_t k = i; k < i + window; ++k) e += double(x[k]) * double(x[k]);
      level = std::max(level, e);
    }
    return std::pair<double, double>{20.0 * std::log10(peak), 10.0 * std::log10(level)};
  };
  for (const Picks& p : runs)
    for (const UInt32 gap : {1u, 64u, 256u}) {
      SCOPED_TRACE(std::string(p.what) + ", " + std::to_string(gap) + " frames apart");
      // The picks, or the render left at one of its ends (no picks).
      auto render = [&](double from, const std::vector<double>& picks) {
        OpenUnit u(kSwitchRate, TestInput::kTone);
        auto set = [&u](int32_t index, double value) {
          EXPECT_EQ(AudioUnitSetParameter(u.unit, AudioUnitParameterID(index), kAUScopeGlobal, 0, Float32(value), 0),
                    noErr);
        };
        set(pidx::kMasterFx, from);
        for (auto [i, value] : ToneLineWith(eqGains)) set(i, value);
        u.plug->RunParamQueue();
        std::vector<float> left;
        auto run = [&](size_t frames, UInt32 call) {
          for (size_t end = left.size() + frames; left.size() < end;) {
            EXPECT_EQ(u.Render(call), noErr);
            left.insert(left.end(), u.left.begin(), u.left.begin() + call);
          }
        };
        run(size_t(1.2 * kSwitchRate), 64);
        for (double to : picks) {
          set(pidx::kMasterFx, to);
          u.plug->RunParamQueue();
          run(gap, gap);
        }
        run(size_t(0.1 * kSwitchRate), 64);
        return left;
      };
      const size_t at = size_t(1.2 * kSwitchRate);
      const auto moved = measure(render(p.from, p.picks), at);
      const auto first = measure(render(p.from, {}), at), last = measure(render(p.picks.back(), {}), at);
      EXPECT_LE(moved.first, std::max(first.first, last.first) + 0.5) << "peak";
      EXPECT_LE(moved.second, std::max(first.second, last.second) + 0.5) << "level";
    }
}


// A line switched off and on, its delay switched off and on, every change
// of its delay mode, and effects switched in whose start sounds late (the
// master VELLUM, a pitch shifter in each slot): offline, and in real time
// with the switch sent from another thread while the host renders. The
// line's output fades out before its switch clears it and in after (the
// refill's silence stays): cut at once, it clicked at -14 to -41 dBFS above
// 4 kHz.
// The line's switches, its delay modes and the effects switched in, at
// `rates`; only the switches named in `only` where it is not empty.
void LineSwitchesHandOver(const std::vector<double>& rates, const std::vector<std::string>& only) {
  const std::vector<SwitchChange> line =
      ToneLineWith({{pidx::kTimebase, 0}, {pidx::kDelayTimeL, 100}, {pidx::kDelayTimeR, 100}});
  auto with = [&line](std::vector<SwitchChange> more) {
    more.insert(more.begin(), line.begin(), line.end());
    return more;
  };
  std::vector<MasterMove> switches = {
      {"line off and on", 1, 0, line, pidx::kSlotOn},
      {"line on and off", 0, 1, line, pidx::kSlotOn},
      {"delay on and off", 0, 1, line, pidx::kDelayOn},
      // Switched back on, the line's feedback path had kept the DC
      // blocker's offset from the time the delay was off: it went into the
      // cleared ring and came out a delay later at -43 dBFS above 4 kHz.
      {"delay off and on", 1, 0, line, pidx::kDelayOn},
      // Slot types by their pickers' positions: PITCH SHIFT 4 in PRE and
      // POST, 3 in FEEDBACK; RECTIFY 7 and 6.
      {"PITCH SHIFT on in PRE", 0, 1, with({{pidx::kSlotType, 4}}), pidx::kFxOn},
      {"PITCH SHIFT on in FEEDBACK", 0, 1, with({{pidx::kSlotType + 4, 3}, {pidx::kFeedback, 50}}), pidx::kFxOn + 4},
      {"PITCH SHIFT on in POST", 0, 1, with({{pidx::kSlotType + 8, 4}}), pidx::kFxOn + 8},
      {"RECTIFY on in PRE", 0, 1, with({{pidx::kSlotType, 7}}), pidx::kFxOn},
      {"RECTIFY on in FEEDBACK", 0, 1, with({{pidx::kSlotType + 4, 6}, {pidx::kFeedback, 50}}), pidx::kFxOn + 4},
      {"RECTIFY on in POST", 0, 1, with({{pidx::kSlotType + 8, 7}}), pidx::kFxOn + 8},
      // Filters that ring at their own frequencies (HP/LP 24dB 14, PHASEBP
      // 19), at their picks' values: at 8 kHz, their resonance lies near
      // the band measured, and a start that does not fit the signal rings
      // there.
      {"HP/LP 24dB on in PRE", 0, 1, with({{pidx::kSlotType, 14}}), pidx::kFxOn},
      {"HP/LP 24dB on in POST", 0, 1, with({{pidx::kSlotType + 8, 14}}), pidx::kFxOn + 8},
      {"PHASEBP on in PRE", 0, 1, with({{pidx::kSlotType, 19}}), pidx::kFxOn},
      {"VELLUM in from OFF", 0, 1, line},
      {"VELLUM in from REVERB", 2, 1, line},
      {"VELLUM in out of bypass", 1, 0, with({{pidx::kMasterFx, 1}}), pidx::kMasterFxBypass},
  };
  static const char* const kModes[] = {"FORWARD", "BACKWARD", "GRAIN", "TAPPED"};
  std::vector<std::string> names;
  names.reserve(12);
  for (int32_t a = 0; a < 4; ++a)
    for (int32_t b = 0; b < 4; ++b)
      if (a != b) {
        names.push_back(std::string(kModes[a]) + " to " + kModes[b]);
        switches.push_back({names.back().c_str(), double(a), double(b), line, pidx::kDelayMode});
      }
  size_t done = 0;
  for (const double rate : rates)
    for (const MasterMove& s : switches) {
      if (!only.empty() && std::find(only.begin(), only.end(), std::string(s.what)) == only.end()) continue;
      SCOPED_TRACE(std::string(s.what) + " at " + std::to_string(int(rate)) + " Hz");
      for (bool offline : {true, false}) {
        SCOPED_TRACE(offline ? "offline" : "real time");
        const SwitchRender moved =
            RenderSwitches(rate, offline, s.setup, s.index, s.from, {s.to, s.from}, 0, true, 0.3);
        ExpectNoClick(rate, moved, s);
      }
      ++done;
    }
  EXPECT_EQ(done, rates.size() * (only.empty() ? switches.size() : only.size()));
}

// Every one at every rate (label long).
TEST(MasterSwitch, LineSwitchesAndDelayModesHandOverWithoutACut) {
  LineSwitchesHandOver(std::vector<double>(std::begin(kSwitchRates), std::end(kSwitchRates)), {});
}

// A few of each kind, at the lowest rate and at 48 kHz, in every build.
TEST(MasterSwitch, LineSwitchesSample) {
  LineSwitchesHandOver({8000.0, 48000.0}, {"line off and on", "delay off and on", "PITCH SHIFT on in PRE",
                                           "HP/LP 24dB on in PRE", "VELLUM in from OFF", "FORWARD to GRAIN"});
}



// A slot switched on from a host's thread while a render call holds the
// structure: its first pair's clear is the audio thread's to do, so the
// switch waits for no render call, and none goes silent for it. Cleared
// under the lock on the host's thread, a render call that came meanwhile
// wrote silence (-17 dBFS above 4 kHz, about one real-time switch in twenty),
// or had started the pair at the signal before the clear wiped it.
TEST(MasterSwitch, ASlotSwitchedOnTakesNoLockARenderCallHolds) {
  for (const auto& [type, what] : {std::pair<int32_t, const char*>{4, "PITCH SHIFT"}, {7, "RECTIFY"}}) {
    SCOPED_TRACE(what);
    OpenUnit u(kSwitchRate, TestInput::kTone);
    u.plug->SetSlotPicked(0, true);
    for (auto [i, value] : ToneLineWith({{pidx::kSlotType, double(type)}}))
      EXPECT_EQ(AudioUnitSetParameter(u.unit, AudioUnitParameterID(i), kAUScopeGlobal, 0, Float32(value), 0), noErr);
    for (int32_t n = 0; n < 20; ++n) EXPECT_EQ(u.Render(kCall), noErr);
    std::atomic<bool> held{false}, release{false}, switched{false};
    std::thread holder([&] {
      std::recursive_mutex& lock = u.plug->GetEngine().StructureLock();
      lock.lock();
      held.store(true);
      while (!release.load()) std::this_thread::yield();
      lock.unlock();
    });
    while (!held.load()) std::this_thread::yield();
    std::thread host([&] {
      EXPECT_EQ(AudioUnitSetParameter(u.unit, AudioUnitParameterID(pidx::kFxOn), kAUScopeGlobal, 0, 1.0f, 0), noErr);
      switched.store(true);
    });
    // Bounded: a switch that waits for the lock would wait for ever.
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!switched.load() && std::chrono::steady_clock::now() < until) std::this_thread::yield();
    const bool switchedWhileHeld = switched.load();
    release.store(true);
    host.join();
    holder.join();
    EXPECT_TRUE(switchedWhileHeld);
    // The render thread takes the switch with its clear, and the effect plays.
    EXPECT_TRUE(u.plug->WaitForParamQueueSettled(10.0));
    for (int32_t n = 0; n < 4; ++n) EXPECT_EQ(u.Render(kCall), noErr);
    EXPECT_TRUE(u.plug->GetEngine().GetSlot(0).onInForce);
  }
}

}  // namespace
