// Slot switches, delay modes, feedback routing and delay times (296-367):
// each line keeps two pairs of delay times, synced (quarter notes) and free
// (seconds), and its time base picks the pair the engine runs with.
#include <algorithm>
#include <array>
#include <cmath>
#include <mutex>

#include "plugin/mapping/param_mapping.h"
#include "plugin/params/param_index.h"
#include "plugin/vellumtide.h"
#include "shared/name_tables.h"
#include "shared/slot_effect_styles.h"

namespace {

// Quarter notes per unit of each time base; 1 marks MS (free times).
constexpr std::array<double, 11> kTimebaseFractions{1.0,  0.5,    0.25,      0.125,     0.0625,    0.75,
                                                    0.375, 0.1875, 1.0 / 3.0, 1.0 / 6.0, 1.0 / 12.0};

double TimebaseFraction(int32_t choice) {
  return kTimebaseFractions[size_t(std::clamp(choice, 0, int32_t(kTimebaseFractions.size()) - 1))];
}

// The page that shows a slot's controls: 1 PRE, 3 FEEDBACK, 4 POST.
int32_t SlotPage(int32_t slot) { return std::array<int32_t, 3>{1, 3, 4}[size_t(std::clamp(slot / 4, 0, 2))]; }

}  // namespace

bool ParamMapping::FxOn(ParamChange& c, int32_t slot) {
  const bool on = c.rounded != 0;
  c.readoutSlot = slot;
  Engine& e = engine();
  const int32_t type = e.GetSlot(slot).type.load();
  if (type == 0 && on) {
    // An empty slot cannot be on: the switch falls back to off as a user
    // edit, which handles the parameter again.
    if (DeferredInRenderMode(c)) return false;
    e.SetSlotOn(slot, true);
    ApplyUserValue(c.index, 0.0);
  } else {
    // Switched on, the first pair starts cleared. Switched off it is left
    // as it is: the engine runs it on for the few milliseconds it takes to
    // hand back to the signal, on the memory it has, and then no more. The
    // clear is asked before the switch is stored and taken by the audio
    // thread ahead of it: cleared here, under the lock, a render call in
    // between went silent or had started the pair at the signal.
    if (type != 0 && on) e.StartSlotFirstPairCleared(slot);
    e.SetSlotOn(slot, on);
  }

  EditorPort& ui = port();
  if (mPlug.CurrentPage() == SlotPage(slot)) {
    ui.ApplySlotEffectStyle(slot, type);
  } else {
    const SlotEffectStyle* style = FindSlotEffectStyle(type);
    const bool greyed = !e.GetLine(slot % 4).lineOn.load() || !(Value(c.index) >= 0.5);
    for (int32_t k = 0; k < 5; ++k) {
      const bool unused = style && style->greyed[size_t(k)];
      for (int32_t j : {0, 1, 3}) ui.SetGreyed({EditorRole::kSlotParamCompanion, slot, k, j}, unused || greyed);
      ui.SetGreyed({EditorRole::kSlotParamKnob, slot, k}, greyed);
    }
  }
  ui.ShowParamValue(c.index, param(c.index).ToNormalized(Value(c.index)));
  return true;
}

bool ParamMapping::DelayMode(ParamChange& c, int32_t line) {
  const int32_t mode = std::clamp(c.rounded, 0, kTappedMode);
  c.readoutSlot = line;
  Engine& e = engine();
  const bool wasTapped = e.GetLine(line).mode.load() == kTappedMode;
  e.SetLineMode(line, mode);
  port().UpdateLineModeControls(line);
  if (Live()) ReapplyLaneParams(line);
  if (mode == 0) Rehandle(pidx::kDelayRoute + line);
  if (mode == kTappedMode) Rehandle(pidx::kDelayTaps + line);
  if (wasTapped && mode != kTappedMode) {
    // Leaving the tapped mode: the POST slot takes its plain modulation
    // sources back and the editor returns to the lines' page.
    mPlug.mPage2Target.store(2);
    if (e.GetSlot(8 + line).type.load() != 0)
      for (int32_t k = 0; k < 5; ++k) Rehandle(SlotParamIndex(8 + line, k, kSlotSource));
    mPlug.ShowPage(2);
  }
  return true;
}

bool ParamMapping::DelayRoute(ParamChange& c, int32_t line) {
  c.readoutSlot = line;
  engine().SetRoute(line, std::clamp(c.rounded, 0, 8));
  port().SetGreyReason({EditorRole::kRouteControl, line}, 0x20, c.rounded != 0);
  return true;
}

bool ParamMapping::DelayTaps(ParamChange& c, int32_t line) {
  const int32_t last = std::clamp(c.rounded, 0, 15);
  c.readoutSlot = line;
  engine().SetLastTap(line, last);
  port().UpdateLineControlGroups(line, 9, false);
  // "LENGTH": the last tap feeds back.
  if (std::lround(Value(pidx::kDelayTapFeedback + line)) == 0) engine().SetFeedbackTap(line, last);
  return true;
}

bool ParamMapping::DelayTapFeedback(ParamChange& c, int32_t line) {
  c.readoutSlot = line;
  const int32_t tap = c.rounded == 0 ? engine().GetLine(line).lastTap.load() : c.rounded - 1;
  engine().SetFeedbackTap(line, std::clamp(tap, 0, 15));
  return true;
}

bool ParamMapping::FbProportional(ParamChange& c, int32_t line) {
  c.readoutSlot = line;
  engine().SetProportionalFeedback(line, c.rounded != 0);
  return true;
}

// The time base ends the call itself: it re-applies both factors and has
// no readout of its own.
bool ParamMapping::Timebase(ParamChange& c, int32_t line) {
  const int32_t b = std::clamp(c.rounded, 0, int32_t(kTimebaseFractions.size()) - 1);
  const size_t l = size_t(line);
  if (b != 0) {
    mTimebaseFactor[l] = TimebaseFraction(b);
    Rehandle(pidx::kDelayFactorL + line);
    Rehandle(pidx::kDelayFactorR + line);
  } else {
    if (mTimebaseFactor[l] != 1.0 && !Loading()) {
      // The synced times carry over into the free time knobs, as user edits.
      if (DeferredInRenderMode(c)) return false;
      const double secondsPerBeat = engine().secondsPerBeatShown.load();
      for (int32_t ch = 0; ch < 2; ++ch) {
        const int32_t index = (ch ? pidx::kDelayTimeR : pidx::kDelayTimeL) + line;
        const IParam& time = param(index);
        const double ms = time.Clamped(mSyncedTime[l][size_t(ch)] * secondsPerBeat * 1000.0);
        ApplyUserValue(index, time.ToNormalized(ms));
      }
    }
    mTimebaseFactor[l] = 1.0;
  }
  {
    // The unit and the times change together.
    std::lock_guard<std::recursive_mutex> lock(engine().StructureLock());
    ApplyDelayTimes(line);
  }
  for (int32_t ch = 0; ch < 2; ++ch) engine().Delay(line, ch).RequestJump();
  if (Loading() || IsReadout(c)) port().UpdateLineModeControls(line);
  return false;
}

// The pair of times the line's time base selects, with its unit. A time
// alone is one store per channel; a new unit comes with the structure lock
// held (the Timebase case).
void ParamMapping::ApplyDelayTimes(int32_t line) {
  const size_t l = size_t(line);
  const bool synced = mTimebaseFactor[l] != 1.0;
  Engine& e = engine();
  e.SetTimeFactor(line, mTimebaseFactor[l]);
  for (int32_t ch = 0; ch < 2; ++ch) e.SetTime(line, ch, synced ? mSyncedTime[l][size_t(ch)] : mFreeTime[l][size_t(ch)]);
}

bool ParamMapping::TapTimebase(ParamChange& c, int32_t line) {
  const int32_t b = std::clamp(c.rounded, 0, int32_t(kTimebaseFractions.size()) - 1);
  c.readoutSlot = line;
  const double factor = b == 0 ? 0.0 : TimebaseFraction(b);
  Engine& e = engine();
  e.SetTapTimebase(line, factor);
  e.restartFade.store(1);
  e.ClearLineDelays(line);
  if (b != 0 && !mPlug.StateLoading()) {
    // The tap time knob shows the synced tap time (seconds / 0.5).
    const IParam& tapTime = param(pidx::kTapsTime + line);
    const double position = std::pow(2.0 * factor * e.secondsPerBeatShown.load(), 1.0 / tapTime.mShape);
    port().ShowParamValue(pidx::kTapsTime + line, std::clamp(position, 0.0, 1.0));
    mPlug.mLastPressedParam.store(-1);
  }
  return true;
}

bool ParamMapping::DelayFactor(ParamChange& c, int32_t line) {
  const bool left = c.index < pidx::kDelayFactorR;
  const int32_t ch = left ? 0 : 1;
  c.readoutSlot = line;
  mSyncedTime[size_t(line)][size_t(ch)] = c.value * mTimebaseFactor[size_t(line)];
  if (mDelayLink[size_t(line)] && IsReadout(c)) {
    // The linked factor follows the one the user turns.
    if (DeferredInRenderMode(c)) return false;
    const int32_t other = (left ? pidx::kDelayFactorR : pidx::kDelayFactorL) + line;
    PushUserValue(other, param(other).ToNormalized(c.rounded));
  }
  ApplyDelayTimes(line);
  engine().Delay(line, ch).RequestJump();
  const int32_t timebase = std::clamp(int32_t(std::lround(Value(pidx::kTimebase + line))), 0,
                                      int32_t(DelayTimebaseSuffixes.size()) - 1);
  c.SetFormat(left ? "DELAY TIME LEFT" : "DELAY TIME RIGHT", "%.0f", DelayTimebaseSuffixes[size_t(timebase)]);
  return true;
}

bool ParamMapping::DelayTime(ParamChange& c, int32_t line) {
  const bool left = c.index < pidx::kDelayTimeR;
  const double ms = c.value;
  c.readoutSlot = line;
  if (IsReadout(c) && mDelayLink[size_t(line)] && DeferredInRenderMode(c)) return false;
  mFreeTime[size_t(line)][size_t(left ? 0 : 1)] = ms / 1000.0;
  ApplyDelayTimes(line);
  c.SetFormat(left ? "DELAY TIME LEFT" : "DELAY TIME RIGHT", ms < 10.0 ? "%.2f" : "%.1f", "ms");
  if (IsReadout(c)) {
    // The tempo whose quarter note lasts this time (a time is at least 1 ms).
    port().SetTempoLabel(int32_t(std::roundf(60000.0f / float(ms))));
    if (mDelayLink[size_t(line)]) {
      const int32_t other = (left ? pidx::kDelayTimeR : pidx::kDelayTimeL) + line;
      PushUserValue(other, param(other).ToNormalized(ms));
    }
  }
  return true;
}
