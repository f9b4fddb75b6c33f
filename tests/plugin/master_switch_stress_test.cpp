// The master effect's bypass and DRIVE's mode set from a thread of the
// host's other than the rendering one (its editor, its automation) while a
// tone renders in real time on the rendering thread (label stress, run under
// ThreadSanitizer too): no render call goes silent while the other thread
// hands the change in, and the change is heard without a click.
#include <algorithm>
#include <atomic>
#include <thread>
#include <utility>
#include <vector>

#include "open_unit.h"
#include "plugin/params/param_index.h"
#include "tone_clicks.h"

namespace {

using Setting = std::pair<int32_t, double>;

constexpr double kToneRate = 44100.0;
constexpr UInt32 kFrames = 64;
constexpr size_t kRealTimeFrom = size_t(0.4 * kToneRate);  // before it, offline
constexpr size_t kMoveApart = size_t(0.25 * kToneRate);
constexpr size_t kAfterMove = size_t(0.1 * kToneRate);

OpenUnit& SetUp(OpenUnit& u, const std::vector<Setting>& settings) {
  const UInt32 offline = 1;
  EXPECT_EQ(AudioUnitSetProperty(u.unit, kAUPropertyOfflineRender, kAUScopeGlobal, 0, &offline, sizeof offline), noErr);
  for (auto [index, value] : settings)
    EXPECT_EQ(AudioUnitSetParameter(u.unit, AudioUnitParameterID(index), kAUScopeGlobal, 0, Float32(value), 0), noErr);
  return u;
}

// The tone through `settings`, offline on this thread: frames `frames`.
std::vector<float> RenderLeft(const std::vector<Setting>& settings, size_t frames) {
  OpenUnit u(kToneRate, TestInput::kTone);
  SetUp(u, settings);
  std::vector<float> left;
  while (left.size() < frames) {
    EXPECT_EQ(u.Render(kFrames), noErr);
    left.insert(left.end(), u.left.begin(), u.left.begin() + kFrames);
  }
  return left;
}

struct Moved {
  std::vector<float> left;
  std::vector<std::pair<size_t, size_t>> windows;  // per move: the call before it was set to 100 ms after
  int32_t silentCalls = 0;
};

// The tone through `settings`, then `index` set to each of `moves` in turn
// from this thread, 0.25 s of output apart, while a rendering thread renders
// in real time (offline up to 0.4 s, so that it starts as the unmoved
// renders do).
Moved RenderMoves(const std::vector<Setting>& settings, int32_t index, const std::vector<double>& moves) {
  OpenUnit u(kToneRate, TestInput::kTone);
  SetUp(u, settings);
  Moved m;
  m.left.reserve(size_t(kToneRate) * 8);
  std::atomic<size_t> rendered{0};
  std::atomic<bool> stop{false};
  std::thread renderer([&] {
    while (!stop.load()) {
      if (m.left.size() == kRealTimeFrom) {
        const UInt32 realTime = 0;
        EXPECT_EQ(AudioUnitSetProperty(u.unit, kAUPropertyOfflineRender, kAUScopeGlobal, 0, &realTime, sizeof realTime),
                  noErr);
      }
      EXPECT_EQ(u.Render(kFrames), noErr);
      if (m.left.size() >= kRealTimeFrom && u.Silent(kFrames)) ++m.silentCalls;
      m.left.insert(m.left.end(), u.left.begin(), u.left.begin() + kFrames);
      rendered.store(m.left.size());
    }
  });
  auto waitFor = [&rendered](size_t frames) {
    while (rendered.load() < frames) std::this_thread::yield();
  };
  size_t at = kRealTimeFrom + kMoveApart / 2;
  for (double value : moves) {
    waitFor(at);
    const size_t sent = rendered.load();
    EXPECT_EQ(AudioUnitSetParameter(u.unit, AudioUnitParameterID(index), kAUScopeGlobal, 0, Float32(value), 0), noErr);
    EXPECT_TRUE(u.plug->WaitForParamQueueSettled(10.0));
    m.windows.push_back({sent - std::min<size_t>(sent, kFrames), rendered.load() + kAfterMove});
    at = std::max(at + kMoveApart, m.windows.back().second);
  }
  waitFor(m.windows.back().second);
  // Then back and forth as fast as the handler goes, each change a call
  // apart, for the render calls that might meet the change being handed in.
  for (int32_t k = 0; k < 100; ++k) {
    waitFor(rendered.load() + kFrames);
    EXPECT_EQ(AudioUnitSetParameter(u.unit, AudioUnitParameterID(index), kAUScopeGlobal, 0, Float32(moves[size_t(k) % moves.size()]), 0), noErr);
  }
  EXPECT_TRUE(u.plug->WaitForParamQueueSettled(10.0));
  waitFor(rendered.load() + kFrames);
  stop.store(true);
  renderer.join();
  return m;
}

struct Case {
  const char* what;
  std::vector<Setting> settings;
  int32_t index;
  double from, to;
};

TEST(MasterSwitchStress, BypassAndDriveModeFromAnotherThreadNeitherSilenceNorClick) {
  // Line 1 plays the tone and sends it to the master effect, beside the dry
  // tone. DRIVE's low-pass at 1 kHz, its high-pass at 50 Hz.
  const std::vector<Setting> line = {{pidx::kInput, 3}, {pidx::kSend, 100}};
  auto with = [&line](std::vector<Setting> more) {
    more.insert(more.begin(), line.begin(), line.end());
    return more;
  };
  const int32_t p = pidx::kMasterFxParam;
  const std::vector<Setting> drive = with({{pidx::kMasterFx, 7}, {p, 0}, {p + 1, 50}, {p + 2, 30}, {p + 3, 0}});
  const Case cases[] = {
      {"REVERB bypass", with({{pidx::kMasterFx, 2}}), pidx::kMasterFxBypass, 0, 1},
      {"DRIVE bypass", drive, pidx::kMasterFxBypass, 0, 1},
      {"DRIVE mode 12db-S and 24db-P", drive, p + 3, 0, 80},
      {"DRIVE mode 24db-S and 36db-P", drive, p + 3, 10, 100},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto at = [&c](double value) {
      std::vector<Setting> s = c.settings;
      s.push_back({c.index, value});
      return s;
    };
    const Moved moved = RenderMoves(at(c.from), c.index, {c.to, c.from, c.to, c.from});
    const std::vector<double> above = SwitchAbove4k(moved.left, kToneRate);
    const double peak = SwitchPeakDb(above, moved.windows);
    const double unmoved = std::max(SwitchPeakDb(SwitchAbove4k(RenderLeft(at(c.from), moved.left.size()), kToneRate), moved.windows),
                                    SwitchPeakDb(SwitchAbove4k(RenderLeft(at(c.to), moved.left.size()), kToneRate), moved.windows));
    EXPECT_TRUE(peak <= unmoved + 10.0 || peak < -70.0) << peak << " dBFS above 4 kHz, unmoved " << unmoved;
    EXPECT_EQ(moved.silentCalls, 0);
  }
}

}  // namespace
