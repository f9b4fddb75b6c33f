// Delay-line tap, spread, filter, grain and reverse parameters (744-831).
// Each line's two delay objects take the same settings; the five modulated
// quantities (tap time, spread, grain size, speed and position) have a
// depth and a source family each.
#include <algorithm>
#include <cmath>

#include "plugin/mapping/mod_sources.h"
#include "plugin/mapping/param_mapping.h"
#include "plugin/params/param_index.h"
#include "plugin/vellumtide.h"

namespace {

// The engine's delay modulations: 0 time (spread), 1 grain position,
// 2 grain speed, 3 grain size, 4 tap time.
enum DelayMod : int32_t { kTimeMod, kPositionMod, kSpeedMod, kSizeMod, kTapTimeMod };

// Which modulation a depth or source parameter belongs to. The names of two
// source families do not follow their function: 804-807 choose the grain
// speed's source and 816-819 the grain position's.
int32_t DelayModOf(int32_t index) {
  const int32_t family = index & ~3;
  if (family == pidx::kTapsTimeModDepth || family == pidx::kTapsTimeModSource) return kTapTimeMod;
  if (family == pidx::kDelaySpreadModDepth || family == pidx::kDelaySpreadModSource) return kTimeMod;
  if (family == pidx::kGrainSizeModDepth || family == pidx::kGrainSizeModSource) return kSizeMod;
  if (family == pidx::kGrainSpeedModDepth || family == pidx::kGrainSpeedModSource) return kSpeedMod;
  return kPositionMod;
}

}  // namespace

bool ParamMapping::TapsTime(ParamChange& c, int32_t line) {
  const double ms = c.value;
  c.readoutSlot = line;
  if (IsReadout(c) && DeferredInRenderMode(c)) return false;
  engine().SetFreeTapTime(line, ms * 0.001);
  c.SetFormat("DELAY TAP TIME", ms < 10.0 ? "%.2f" : "%.0f", "ms");
  if (IsReadout(c)) {
    // The user sets a free tap time: the tempo it stands for is shown and
    // the tap time base becomes MS.
    if (ms > 0.0) port().SetTempoLabel(int32_t(std::lroundf(float(60000.0 / ms))));
    ApplyUserValue(pidx::kTapTimebase + line, 0.0);
  }
  ShowTimedValue(c, {EditorRole::kDelayKnobCaption, line, 2}, CaptionText(48, 2));
  return true;
}

bool ParamMapping::TapsSwell(ParamChange& c, int32_t line) {
  c.readoutSlot = line;
  engine().SetSwell(line, c.value / 100.0);
  c.SetFormat("DELAY TAP SWELL", "%.0f", "%");
  return true;
}

bool ParamMapping::LinkLR(ParamChange& c, int32_t line) {
  c.readoutSlot = line;
  mDelayLink[size_t(line)] = c.rounded != 0;
  if (mDelayLink[size_t(line)]) {
    // The left value becomes the readout parameter, whose case passes it on
    // to the right one while the link is on.
    const int32_t left = (mTimebaseFactor[size_t(line)] == 1.0 ? pidx::kDelayTimeL : pidx::kDelayFactorL) + line;
    mPlug.mLastPressedParam.store(left);
    Rehandle(left);
  }
  return true;
}

bool ParamMapping::DelaySpread(ParamChange& c, int32_t line) {
  const double samples = c.value * Rate() * 0.001;
  c.readoutSlot = line;
  engine().SetSpread(line, 0, samples);
  engine().SetSpread(line, 1, -samples);
  c.SetFormat("DELAY SPREAD", "%.1f", " ms");
  ShowTimedValue(c, {EditorRole::kDelayKnobCaption, line, 0}, CaptionText(46, 0));
  return true;
}

bool ParamMapping::DelayModDepth(ParamChange& c, int32_t line) {
  const int32_t mod = DelayModOf(c.index);
  c.readoutSlot = line;
  double depth = c.cubic;
  if (mod == kTapTimeMod) {
    depth = 0.5 * c.cubic;
    c.displayName = "DELAY TAP TIME MOD DEPTH";
  } else if (mod == kTimeMod) {
    // At most 25 ms, in samples.
    depth = Rate() * c.cubic * 0.025;
    c.displayName = "DELAY MOD DEPTH";
  } else {
    c.displayName = mod == kSizeMod    ? "GRAIN SIZE MOD DEPTH"
                    : mod == kSpeedMod ? "GRAIN SPEED MOD DEPTH"
                                       : "GRAIN POSITION MOD DEPTH";
  }
  engine().SetDelayMod(line, mod, engine().GetLine(line).delayModSource[mod], depth);
  c.value = 100.0 * c.cubic;
  return true;
}

// Source selection: the source reaches both delay objects, its controls
// follow it, and the modulated value is applied again.
bool ParamMapping::DelayModSource(ParamChange& c, int32_t line) {
  const int32_t mod = DelayModOf(c.index);
  const int32_t s = ModSourceChoice(c.rounded);
  c.readoutSlot = line;
  engine().SetDelayMod(line, mod, s, engine().GetLine(line).delayModDepth[mod].load());
  ShowModSourceControls({EditorRole::kDelayModDepthKnob, line, mod}, {EditorRole::kDelayModRemote, line, mod}, s);
  Rehandle(c.index - 8);
  return true;
}

bool ParamMapping::DelayFilter(ParamChange& c, int32_t line) {
  const bool lowpass = c.index < pidx::kDelayHipass;
  const double hz = c.value;
  c.readoutSlot = line;
  // The grain mode keeps its own fixed band.
  const bool grain = engine().GetLine(line).mode.load() == kGrainMode;
  const double f = hz / Rate();
  for (int32_t ch = 0; ch < 2; ++ch) {
    KVQMultiDelay& d = engine().Delay(line, ch);
    VpBiquad& filter = lowpass ? d.lowpass : d.highpass;
    filter.mapCutoff = false;
    filter.SetParam(0, std::clamp(grain ? (lowpass ? 0.25 : 0.002) : f, 0.0002, 0.5));
    if (lowpass) {
      d.SetLowpassOn(hz < 20000.0);
    } else {
      d.SetHighpassOn(hz > 20.0);
    }
  }
  if (lowpass) {
    c.SetFormat("DELAY LOPASS ", "%.0f", " Hz");
    ShowTimedValue(c, {EditorRole::kDelayKnobCaption, line, 2}, CaptionText(46, 2));
  } else {
    c.SetFormat("DELAY HIPASS ", "%.0f", " Hz");
    ShowTimedValue(c, {EditorRole::kDelayKnobCaption, line, 1}, CaptionText(46, 1));
  }
  return true;
}

bool ParamMapping::GrainSize(ParamChange& c, int32_t line) {
  c.readoutSlot = line;
  for (int32_t ch = 0; ch < 2; ++ch) engine().Delay(line, ch).SetGrainSizeMs(c.value);
  c.SetFormat("GRAIN SIZE", "%.1f", " ms");
  ShowTimedValue(c, {EditorRole::kDelayKnobCaption, line, 2}, CaptionText(50, 2));
  return true;
}

bool ParamMapping::GrainSpeed(ParamChange& c, int32_t line) {
  const double base = c.value / 2.0;
  c.readoutSlot = line;
  for (int32_t ch = 0; ch < 2; ++ch) engine().Delay(line, ch).SetGrainSpeed(base);
  c.SetFormat("GRAIN SPEED", "%.2f", " x");
  c.value = std::exp2(2.0 * base);
  ShowTimedValue(c, {EditorRole::kDelayKnobCaption, line, 1}, CaptionText(50, 1));
  return true;
}

bool ParamMapping::GrainPosition(ParamChange& c, int32_t line) {
  c.readoutSlot = line;
  for (int32_t ch = 0; ch < 2; ++ch) engine().Delay(line, ch).SetPosition(c.value / 100.0);
  c.displayName = "GRAIN POSITION";
  ShowTimedValue(c, {EditorRole::kDelayKnobCaption, line, 0}, CaptionText(50, 0));
  return true;
}

bool ParamMapping::GrainFade(ParamChange& c, int32_t line) {
  c.readoutSlot = line;
  for (int32_t ch = 0; ch < 2; ++ch) engine().Delay(line, ch).SetGrainFadeMs(c.value);
  c.SetFormat("DELAY GRAIN X-FADE ", "%.1f", " ms");
  return true;
}

bool ParamMapping::ReverseTrigger(ParamChange& c, int32_t line) {
  // OFF, BAR, ENV1, ENV2 as trigger choices (0 is the flag never set).
  static constexpr int32_t kTriggers[4] = {0, 2, 4, 5};
  c.readoutSlot = line;
  if (c.rounded >= 0 && c.rounded < 4) engine().SetReverseTrigger(line, kTriggers[c.rounded]);
  return true;
}

bool ParamMapping::ReverseFade(ParamChange& c, int32_t line) {
  c.readoutSlot = line;
  for (int32_t ch = 0; ch < 2; ++ch) engine().Delay(line, ch).SetReverseFadeMs(c.value);
  c.SetFormat("DELAY REVERSE X-FADE ", "%.1f", " ms");
  ShowTimedValue(c, {EditorRole::kDelayKnobCaption, line, 1}, CaptionText(47, 1));
  return true;
}
