// LFO and step-gate parameters (832-919). An LFO's rate is a frequency in
// hertz or, while its sync mode is set, a note value; LFO Sync re-defines
// the rate parameter accordingly.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>

#include "plugin/mapping/mod_sources.h"
#include "plugin/mapping/param_mapping.h"
#include "plugin/params/lfo_rate.h"
#include "plugin/params/param_index.h"
#include "plugin/vellumtide.h"

namespace {

// Applies LFO and step-gate parameters to the engine's units and mirrors them in the editor's
// displays, captions and greyed controls. LFO speed passes through shared state: LfoSync stores
// the mode and redefines the rate parameter, then LfoRate reads that mode and either stores a
// factor that multiplies the tempo or works in hertz. The wave, polarity, swap, reverse and phase
// cases change their own part of one display record per LFO and send it whole. For gates, the time
// base and sync cases read each other's stored parameter, so the clock mode comes out the same in
// either order.
enum SyncMode : int32_t { kHz = 0, kStraight = 1, kDotted = 2, kTriplet = 3 };
enum Baseline : int32_t { kTop = 0, kBottom = 1, kMiddle = 2 };
// Gate time bases 12..21 are trigger sources: ENV1, ENV2, GATE1..4 LEVEL,
// GATE1..4 START, which are the trigger choices 4..13.
constexpr int32_t kFirstTriggerTimebase = 12;
// Time base 12 becomes trigger 4 (ENV1), 18 becomes 10 (GATE1 START) and 21 becomes 13 (GATE4
// START).
constexpr int32_t kTriggerChoiceOffset = 8;

// Indexed by the synced rate's note value: 0 takes sixteen beats per cycle, 4 takes one beat, and
// 7 runs eight cycles per beat.
constexpr std::array<std::string_view, 8> kSyncedRateUnits{"4/1", "2/1", "1/1", "1/2", "1/4", "1/8", "1/16", "1/32"};
// Steps per quarter note of the note-value time bases 1/4 .. 1/16t.
constexpr std::array<double, 12> kGateStepsPerQuarter{1.0,       2.0,       4.0,        8.0, 16.0, 2.0 / 3.0,
                                                      4.0 / 3.0, 8.0 / 3.0, 16.0 / 3.0, 1.5, 3.0,  6.0};

}  // namespace

bool ParamMapping::LfoOn(ParamChange& c, int32_t u) {
  const bool on = c.rounded != 0;
  c.readoutSlot = u;
  engine().SetLfoOn(u, on);
  PushToBoundControls(c);
  port().SetGroupGreyed(kLfoControlGroups, u, 4, true, !on);
  if (!on) engine().ClearLfoOutput(u);
  port().SetHideReason({EditorRole::kLfoMeter, u}, 0x2, !on);
  return true;
}

bool ParamMapping::LfoWave(ParamChange& c, int32_t u) {
  const int32_t w = std::clamp(c.rounded, 0, LfoWaveList::kCount - 1);
  const LfoWaveformRecord& wave = mPlug.mLfoWaves[w];
  const bool sampleHold = wave.id == kSampleHoldWaveId;
  c.readoutSlot = u;
  LfoUnit& lfo = engine().Lfo(u);
  // Each application starts the sample-and-hold from a new random value.
  if (sampleHold) engine().DrawLfoHeldValue(u);
  // The new held value is drawn before this flag is set, so a switch to sample-and-hold does not
  // begin with the previous held value.
  lfo.sampleHold = sampleHold;
  lfo.table = wave.samples;
  LfoDisplayLook& look = mLfoLook[size_t(u)];
  look.wave = w;
  look.sampleHold = sampleHold;
  port().SetLfoDisplay(u, look);
  // strnlen stops at the end of the field, so a name that fills it without a terminator is not
  // read past its end.
  c.SetFormat("LFO WAVE", std::string_view(wave.name, strnlen(wave.name, sizeof wave.name)), "");
  return true;
}

bool ParamMapping::LfoPolarity(ParamChange& c, int32_t u) {
  c.readoutSlot = u;
  LfoUnit& lfo = engine().Lfo(u);
  LfoDisplayLook& look = mLfoLook[size_t(u)];
  // Set ahead of the switch because BI relies on it. An unlisted choice keeps the old offset and
  // depth.
  look.baseline = kMiddle;
  switch (c.rounded) {
    case 0:  // POS: 0..1
      lfo.offset = 0.5, lfo.depth = 0.5, look.baseline = kBottom;
      break;
    // The negative depth also turns the wave over: for a wave of -1..1, the peak becomes -0.5 * 1
    // - 0.5 = -1 and the trough becomes 0.
    case 1:  // NEG: -1..0
      lfo.offset = -0.5, lfo.depth = -0.5, look.baseline = kTop;
      break;
    case 2:  // BI: -1..1
      lfo.offset = 0.0, lfo.depth = 1.0;
      break;
    default: break;
  }
  port().SetLfoDisplay(u, look);
  return true;
}

bool ParamMapping::LfoSync(ParamChange& c, int32_t u) {
  const int32_t mode = std::clamp(c.rounded, 0, int32_t(kTriplet));
  const int32_t old = mLfoSyncMode[size_t(u)];
  const int32_t rateIndex = pidx::kLfoRate + u;
  c.readoutSlot = u;
  mLfoSyncMode[size_t(u)] = mode;
  LfoUnit& lfo = engine().Lfo(u);
  const double tempo = engine().tempoShown.load();
  // The rate the LFO runs at now.
  const double hz = mLfoSyncFactor[size_t(u)] != 0.0 ? mLfoSyncFactor[size_t(u)] * tempo : lfo.rate.load();
  IParam& rate = param(rateIndex);
  RedefineLfoRate(rate, u, mode != kHz);
  // Between two synced modes the knob stays at the parameter's own value; only a change from or to
  // hertz converts it.
  double knob = rate.Value();
  if (mode != kHz) {
    if (old == kHz) {
      // The note value nearest below the frequency (note value k runs at
      // 2^(k - 4) x tempo / 60 Hz); a tempo of 0 or a NaN gives 4 BARS.
      const float note = std::log2(float(hz * 960.0 / tempo));
      // 3 Hz at tempo 120 gives log2(24) = 4.58, cut to 4, the 1/4 note, which runs at 2 Hz.
      knob = std::isnan(note) ? 0.0 : std::trunc(std::clamp(double(note), 0.0, 7.0));
      port().ShowParamValue(rateIndex, rate.ToNormalized(knob));
    }
  } else {
    // Tempo changes stop moving the rate at once.
    mLfoSyncFactor[size_t(u)] = 0.0;
    lfo.syncValue = 0.0;
    if (old != kHz) {
      // Leaving a synced mode carries the running speed over in hertz, held within the range just
      // defined.
      knob = rate.Clamped(hz);
      port().ShowParamValue(rateIndex, rate.ToNormalized(knob));
    }
  }
  // Eight note values, 0 to 7, have seven steps between them.
  port().SetLfoRateKnobSteps(u, mode != kHz ? 7.0 : 0.0);
  if (IsReadout(c) && Live()) {
    // The user switched the mode: the knob's value becomes the rate (a
    // restored block keeps the rate it holds).
    mPlug.mLastPressedParam.store(rateIndex);
    PushUserValue(rateIndex, rate.ToNormalized(knob));
  }
  return true;
}

bool ParamMapping::LfoSwap(ParamChange& c, int32_t u) {
  const int32_t sign = c.rounded != 0 ? -1 : 1;
  c.readoutSlot = u;
  engine().Lfo(u).tableScale = double(sign);
  mLfoLook[size_t(u)].sign = sign;
  port().SetLfoDisplay(u, mLfoLook[size_t(u)]);
  return true;
}

bool ParamMapping::LfoReverse(ParamChange& c, int32_t u) {
  const bool reverse = c.rounded != 0;
  c.readoutSlot = u;
  engine().Lfo(u).reverse = reverse ? 1 : 0;
  mLfoLook[size_t(u)].mirrored = reverse;
  port().SetLfoDisplay(u, mLfoLook[size_t(u)]);
  return true;
}

bool ParamMapping::LfoMode(ParamChange& c, int32_t u) {
  c.readoutSlot = u;
  LfoUnit& lfo = engine().Lfo(u);
  // Both flags are set together so that nothing of the previous mode remains; an unlisted choice
  // changes neither.
  switch (c.rounded) {
    case 0: lfo.loop = 1, lfo.latch = 0; break;  // LOOP
    case 1: lfo.loop = 0, lfo.latch = 0; break;  // ONE SHOT
    case 2: lfo.loop = 0, lfo.latch = 1; break;  // LATCH
    default: break;
  }
  return true;
}

bool ParamMapping::LfoTrigger(ParamChange& c, int32_t u) {
  c.readoutSlot = u;
  // Choices outside 1..13 become 0, the same value GateTimebase passes for a gate that no event
  // clocks.
  engine().SetLfoTrigger(u, c.rounded >= 1 && c.rounded <= 13 ? c.rounded : 0);
  return true;
}

bool ParamMapping::LfoRate(ParamChange& c, int32_t u) {
  const int32_t mode = mLfoSyncMode[size_t(u)];
  c.readoutSlot = u;
  LfoUnit& lfo = engine().Lfo(u);
  if (mode != kHz) {
    // Note value k: 2^(k - 4) cycles per beat, dotted two thirds of that,
    // triplet one and a half times.
    double f = std::exp2(double(std::clamp(c.rounded, -64, 64)) - 4.0) / 60.0;
    if (mode == kTriplet) f *= 1.5;
    if (mode == kDotted) f /= 1.5;
    // Kept without the tempo, so a new tempo needs only a multiplication. Note 4 gives 1/60: at
    // tempo 120 that is 2 Hz, as a triplet 3 Hz and dotted 1.33 Hz.
    mLfoSyncFactor[size_t(u)] = f;
    // From here c.value is in hertz instead of a note number, as the engine's rate below expects.
    c.value = f * engine().tempoShown.load();
    ReadoutText unit(c.rounded >= 0 && c.rounded < 8 ? kSyncedRateUnits[size_t(c.rounded)] : "");
    if (mode == kDotted) unit.Append(" D");
    if (mode == kTriplet) unit.Append(" T");
    c.SetFormat("LFO RATE", "", unit.View());
  } else {
    c.SetFormat("LFO RATE", c.value <= 0.1 ? "%.3f" : c.value >= 100.0 ? "%.0f" : "%.2f", " Hz");
  }
  // The engine derives the phase increment within its limits.
  lfo.rate = c.value;
  // In hertz mode this passes on the zero that LfoSync left, which marks the rate as free of the
  // tempo.
  lfo.syncValue = mLfoSyncFactor[size_t(u)];
  ShowTimedValue(c, {EditorRole::kLfoKnobCaption, u, 1}, CaptionText(51, 1));
  return true;
}

bool ParamMapping::LfoRateModDepth(ParamChange& c, int32_t u) {
  c.readoutSlot = u;
  // Source and depth travel in one call, so this case uses the remembered source, while
  // LfoRateModSource cubes the stored depth again.
  engine().SetLfoFrequencyMod(u, mLfoRateSource[size_t(u)], c.cubic);
  c.displayName = "LFO RATE MOD DEPTH ";
  // The readout shows the depth after cubing: a knob at 50 gives 0.125, shown as 12.5.
  c.value = 100.0 * c.cubic;
  return true;
}

// Source selection for the LFO's rate: the signal goes to the LFO itself.
bool ParamMapping::LfoRateModSource(ParamChange& c, int32_t u) {
  const int32_t s = ModSourceChoice(c.rounded);
  c.readoutSlot = u;
  mLfoRateSource[size_t(u)] = s;
  engine().SetLfoFrequencyMod(u, s, std::pow(Value(pidx::kLfoRateModDepth + u) * 0.01, 3.0));
  ShowModSourceControls({EditorRole::kLfoRateDepthKnob, u}, {EditorRole::kLfoRateRemote, u}, s);
  Rehandle(pidx::kLfoRate + u);
  return true;
}

bool ParamMapping::LfoDepth(ParamChange& c, int32_t u) {
  c.readoutSlot = u;
  engine().Lfo(u).finalScale = c.value / 100.0;
  c.SetFormat("LFO DEPTH", "%.1f", " %");
  ShowTimedValue(c, {EditorRole::kLfoKnobCaption, u, 2}, CaptionText(51, 2));
  return true;
}

bool ParamMapping::LfoPhase(ParamChange& c, int32_t u) {
  c.readoutSlot = u;
  // 100 % lands on the last table index, kTable - 1, and fractions of an index are dropped. The
  // display takes the plain 0..1 fraction.
  engine().Lfo(u).SetPhaseOffset(std::trunc(double(LfoUnit::kTable - 1) * c.value / 100.0));
  mLfoLook[size_t(u)].phase = c.value / 100.0;
  port().SetLfoDisplay(u, mLfoLook[size_t(u)]);
  c.displayName = "LFO PHASE";
  return true;
}

bool ParamMapping::LfoGlide(ParamChange& c, int32_t u) {
  c.readoutSlot = u;
  // The factor 1.5 reaches only the engine: a glide shown as 100 ms is passed as 150.
  engine().Lfo(u).glide = SmootherCoefficient(1.5 * c.value);
  c.SetFormat("LFO GLIDE", "%.1f", " ms");
  ShowTimedValue(c, {EditorRole::kLfoKnobCaption, u, 0}, CaptionText(51, 0));
  return true;
}

bool ParamMapping::GateLength(ParamChange& c, int32_t g) {
  const int32_t length = std::clamp(c.rounded, 1, 16);
  c.readoutSlot = g;
  engine().Gate(g).SetLength(length);
  port().SetGateLength(g, length);
  return true;
}

bool ParamMapping::GateOn(ParamChange& c, int32_t g) {
  const bool on = c.rounded != 0;
  c.readoutSlot = g;
  engine().SetGateOn(g, on);
  PushToBoundControls(c);
  port().SetGroupGreyReason(kGateControlGroups, g, 4, true, 0x8, !on);
  // The step rows show the length again.
  if (on) Rehandle(pidx::kGateLength + g);
  port().SetHideReason({EditorRole::kGateMeter, g}, 0x2, !on);
  return true;
}

bool ParamMapping::GateTimebase(ParamChange& c, int32_t g) {
  const ControlRef syncSwitch{EditorRole::kGateSyncSwitch, g};
  c.readoutSlot = g;
  ArpGate& gate = engine().Gate(g);
  // The switch is greyed for both branches first; only the note-value branch lifts it again.
  port().SetGreyReason(syncSwitch, 0x40, true);
  if (c.rounded >= kFirstTriggerTimebase) {
    // Clocked by an event: the sync switch has no meaning.
    engine().SetGateTrigger(g, std::clamp(c.rounded - kTriggerChoiceOffset, 4, 13));
    // The stored sync parameter is left alone, so a later return to a note value picks it up
    // again.
    gate.SetClockMode(0);
  } else {
    // Time base 5 gives 2/3 of a step per quarter note, one step every one and a half quarters.
    gate.SetStepRate(kGateStepsPerQuarter[size_t(std::clamp(c.rounded, 0, 11))]);
    port().SetGreyReason(syncSwitch, 0x40, false);
    engine().SetGateTrigger(g, 0);
    gate.SetClockMode(std::lround(Value(pidx::kGateSync + g)) != 0 ? 1 : 0);
  }
  return true;
}

bool ParamMapping::GateDirection(ParamChange& c, int32_t g) {
  c.readoutSlot = g;
  engine().Gate(g).SetDirection(std::clamp(c.rounded, 0, 3));
  return true;
}

bool ParamMapping::GateSync(ParamChange& c, int32_t g) {
  c.readoutSlot = g;
  // With a trigger time base, turning sync on leaves the clock mode at 0; GateTimebase applies the
  // setting once a note value is chosen.
  const bool noteValue = std::lround(Value(pidx::kGateTimebase + g)) < kFirstTriggerTimebase;
  engine().Gate(g).SetClockMode(c.rounded != 0 && noteValue ? 1 : 0);
  return true;
}

bool ParamMapping::GateGlide(ParamChange& c, int32_t g) {
  c.readoutSlot = g;
  // As with the LFO's glide, the readout shows the value before the factor 1.5.
  engine().Gate(g).SetGlideMs(1.5 * c.value);
  c.SetFormat("GATE GLIDE", "%.1f", "ms");
  ShowTimedValue(c, {EditorRole::kGateKnobCaption, g, 0}, CaptionText(55, 0));
  return true;
}

bool ParamMapping::GateDepth(ParamChange& c, int32_t g) {
  c.readoutSlot = g;
  engine().Gate(g).outputScale = c.value / 100.0;
  c.SetFormat("GATE DEPTH", "%.1f", " %");
  ShowTimedValue(c, {EditorRole::kGateKnobCaption, g, 1}, CaptionText(55, 1));
  return true;
}

bool ParamMapping::GatePolarity(ParamChange& c, int32_t g) {
  c.readoutSlot = g;
  ArpGate& gate = engine().Gate(g);
  mGatePolarity[size_t(g)] = c.rounded;
  // Scale and offset map a step level of 0..1: in BI, 0.25 becomes 2 * 0.25 - 1 = -0.5. An
  // unlisted choice keeps the old pair.
  switch (c.rounded) {
    case 0: gate.stepScale = 1.0, gate.stepOffset = 0.0; break;   // POS
    case 1: gate.stepScale = -1.0, gate.stepOffset = 0.0; break;  // NEG
    case 2: gate.stepScale = 2.0, gate.stepOffset = -1.0; break;  // BI
    default: break;
  }
  port().SetGateBarLook(g, c.rounded == kBipolarGate);
  return true;
}
