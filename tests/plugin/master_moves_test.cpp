// The master effect's own moves, heard through the component entry while a
// 220 Hz tone plays: what a move adds above 4 kHz against the renders held
// at the settings it passes between.
#include <algorithm>
#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "framework/plugin_worker.h"
#include "open_unit.h"
#include "plugin/params/param_index.h"
#include "tone_clicks.h"

namespace {

using Change = std::pair<int32_t, double>;

// Line 1 plays the tone 20 ms late and sends it to the master effect,
// beside the dry tone; the settings, then each group of `moves` set together `gaps[k]`
// frames after the one before (64-frame calls), the last group followed by
// 0.3 s. The worker is off and the queue run at once after each group, so
// each group lands between the same two calls in every run.
std::vector<float> RenderMoves(double rate, const std::vector<Change>& settings,
                               const std::vector<std::vector<Change>>& moves, const std::vector<size_t>& gaps) {
  OpenUnit u(rate, TestInput::kTone);
  auto set = [&u](int32_t index, double value) {
    EXPECT_EQ(AudioUnitSetParameter(u.unit, AudioUnitParameterID(index), kAUScopeGlobal, 0, Float32(value), 0), noErr);
  };
  for (auto [i, v] : std::vector<Change>{{pidx::kInput, 3},
                                         {pidx::kSend, 100},
                                         {pidx::kTimebase, 0},
                                         {pidx::kDelayTimeL, 20},
                                         {pidx::kDelayTimeR, 20}})
    set(i, v);
  for (auto [i, v] : settings) set(i, v);
  u.plug->RunParamQueue();
  std::vector<float> left;
  auto run = [&](size_t frames) {
    for (size_t end = left.size() + frames; left.size() < end;) {
      EXPECT_EQ(u.Render(64), noErr);
      left.insert(left.end(), u.left.begin(), u.left.begin() + 64);
    }
  };
  run(size_t(0.5 * rate));
  for (size_t k = 0; k < moves.size(); ++k) {
    run(k < gaps.size() ? gaps[k] : 0);
    for (auto [i, v] : moves[k]) set(i, v);
    u.plug->RunParamQueue();
  }
  run(size_t(0.3 * rate));
  return left;
}

// A master DRIVE LP+HP whose mode hands over side by side, displaced midway
// by a fresh DRIVE (the type picked away and back within a few
// milliseconds), fades out from its own output: it writes its leaving
// form's output where the fade that now runs it reads. Written to the fade
// it had left, its fade-out repeated one frozen block: -28 to -38 dBFS above
// 4 kHz, where the same picks without the mode's hand-over give -64 at
// 44.1 kHz and -75 at 192 kHz.
TEST(MasterMoves, ADisplacedEffectFadesOutFromItsOwnOutput) {
  PluginWorkerOff off;
  const int32_t p = pidx::kMasterFxParam;
  // Its filters open (90 Hz to 20 kHz), its drive at 60 %, the mode
  // 12db-S.
  const std::vector<Change> drive = {{pidx::kMasterFx, 7}, {p, 10}, {p + 1, 100}, {p + 2, 60}, {p + 3, 0}};
  for (double rate : {44100.0, 192000.0}) {
    SCOPED_TRACE(std::to_string(rate) + " Hz");
    const size_t at = size_t(0.5 * rate);
    auto above = [&](const std::vector<float>& x) { return SwitchPeakDb(SwitchAbove4k(x, rate), {{at, x.size()}}); };
    // The mode to 36db-P, then within its hand-over REVERB and DRIVE again.
    for (double after : {0.01, 0.02}) {
      SCOPED_TRACE(std::to_string(after) + " s into the mode's hand-over");
      const std::vector<size_t> gaps = {0, size_t(after * rate), 64};
      const double moved =
          above(RenderMoves(rate, drive, {{{p + 3, 100}}, {{pidx::kMasterFx, 2}}, {{pidx::kMasterFx, 7}}}, gaps));
      // Against the mode's hand-over alone and the picks alone in either
      // mode: the displacement adds nothing of its own.
      double alone = above(RenderMoves(rate, drive, {{{p + 3, 100}}}, {0}));
      for (double mode : {0.0, 100.0}) {
        std::vector<Change> settings = drive;
        settings.push_back({p + 3, mode});
        alone = std::max(alone, above(RenderMoves(rate, settings, {{{pidx::kMasterFx, 2}}, {{pidx::kMasterFx, 7}}},
                                                  {size_t(after * rate), 64})));
      }
      EXPECT_LE(moved, alone + 3.0) << "dBFS above 4 kHz";
    }
  }
}

}  // namespace
