// Envelope follower parameters (988-1011), in pairs: index base + u for
// follower u = 0, 1.
#include <algorithm>
#include <cmath>

#include "plugin/mapping/param_mapping.h"
#include "plugin/params/param_index.h"
#include "plugin/vellumtide.h"
#include "shared/decibels.h"

namespace {

// Applies changes of the two envelope followers' parameters to the engine and keeps the editor's
// switches, meters and captions in step. The dispatch table calls a case with the working values
// in c and the follower number in u. Continuous settings share EnvAmount, which converts units,
// picks the readout text and shows a caption. The on switch and the mode each read the other's
// stored parameter when they update the editor, so neither has to be handled first.
constexpr double kLn400 = 5.991464547107982;
// The followers' half of the editor's control groups.
constexpr int32_t kFollowerGroup = 14;

// A side-chain filter's cut-off as a position on the 50..20000 Hz scale.
double CutoffPosition(double hz) {
  // The scale is logarithmic over the ratio 20000 / 50 = 400, so 50 Hz gives 0, 1000 Hz gives 0.5
  // and 20000 Hz gives 1.
  const float n = float(std::log(hz / 50.0) / kLn400);
  // std::clamp would pass a NaN on, and a negative frequency makes one; 0 Hz gives minus infinity,
  // which clamps to 0.
  return std::isnan(n) ? 0.0 : std::clamp(double(n), 0.0, 1.0);
}

}  // namespace

bool ParamMapping::EnvOn(ParamChange& c, int32_t u) {
  const bool on = c.rounded != 0;
  c.readoutSlot = u;
  engine().SetEnvelopeOn(u, on);
  PushToBoundControls(c);
  port().SetGroupGreyed(kFollowerGroup, u, 2, true, !on);
  port().UpdateModUnitControls(u, int32_t(std::lround(Value(pidx::kEnvMode + u))), on);
  if (!on) engine().ClearEnvelopeOutput(u);
  port().SetHideReason({EditorRole::kEnvMeter, u}, 0x2, !on);
  return true;
}

bool ParamMapping::EnvMode(ParamChange& c, int32_t u) {
  c.readoutSlot = u;
  engine().GetEnvelope(u).follower = c.rounded == 0 ? 1 : 0;
  port().UpdateModUnitControls(u, c.rounded, std::lround(Value(pidx::kEnvOn + u)) != 0);
  return true;
}

bool ParamMapping::EnvSource(ParamChange& c, int32_t u) {
  c.readoutSlot = u;
  // A line's block is resolved now: a later change of the line's direct
  // output does not move it.
  engine().SetEnvelopeSource(u, std::clamp(c.rounded, 0, 16));
  return true;
}

bool ParamMapping::EnvAmount(ParamChange& c, int32_t u) {
  const double v = c.value;
  Envelope& env = engine().GetEnvelope(u);
  int32_t label = 3;
  c.readoutSlot = u;
  // Taking u off leaves the pair's base index, so one switch serves both followers.
  switch (c.index - u) {
    case pidx::kEnvGain:
      env.inputGain = DbToGain(v);
      c.SetFormat("ENV GAIN", "%.1f", " dB"), label = 0;
      break;
    case pidx::kEnvAttack:
      env.SetAttackTime(2.0 * v);
      c.SetFormat("ENV ATTACK", "%.0f", " ms"), label = 5;
      break;
    case pidx::kEnvDecay:
      env.SetReleaseTime(2.0 * v);
      c.SetFormat("ENV RELEASE", "%.0f", " ms"), label = 7;
      break;
    case pidx::kEnvHold: {
      // holdRate is the reciprocal of the hold in samples: 100 ms at 48000 Hz gives 1 / 4800. The
      // floor of one microsecond keeps a hold of 0 from dividing by zero.
      const double seconds = v < 0.001 ? 0.000001 : v * 0.001;
      env.holdRate = 1.0 / (seconds * Rate());
      c.SetFormat("ENV HOLD", "%.0f", " ms"), label = 6;
      break;
    }
    case pidx::kEnvThreshold: {
      const double threshold = DbToGain(v);
      env.gateThreshold = threshold;
      port().SetMeterValue({EditorRole::kEnvThresholdMeter, u}, threshold);
      c.SetFormat("ENV THRESHOLD", "%.1f", " db"), label = 4;
      break;
    }
    case pidx::kEnvLocut:
      env.sideHighpass.SetParam(0, CutoffPosition(v));
      c.SetFormat("ENV LOCUT", "%.0f", " Hz"), label = 1;
      break;
    case pidx::kEnvHicut:
      env.sideLowpass.SetParam(0, CutoffPosition(v));
      c.SetFormat("ENV HICUT", "%.0f", " Hz"), label = 2;
      break;
    default:  // Depth
      env.depthValue = v / 100.0;
      c.displayName = "ENV DEPTH";
      break;
  }
  ShowTimedValue(c, {EditorRole::kEnvLabel, u, label}, CaptionText(54, label));
  return true;
}

bool ParamMapping::EnvOutput(ParamChange& c, int32_t u) {
  c.readoutSlot = u;
  engine().GetEnvelope(u).linear = c.rounded != 0 ? 1 : 0;
  return true;
}
