// Which case handles which parameter: one entry per index, built once. The
// frame's order of tests (slot-effect parameters, slot types, tap step
// tables, gate step levels, NoOp and BP, then the families of four) is the
// partition of the index range below; each index has exactly one entry.
// Indices without a case (the delay times' modulation, NoOp, BP) only run
// the frame's end steps.
#include "plugin/mapping/param_mapping.h"
#include "plugin/params/param_index.h"
#include "plugin/vellumtide.h"

const std::array<ParamMapping::Entry, 1095>& ParamMapping::DispatchTable() {
  static const std::array<Entry, 1095> table = [] {
    std::array<Entry, 1095> t{};
    // `count` parameters from `first`, unit 0, 1, 2...
    auto rows = [&t](int32_t first, int32_t count, Case run) {
      for (int32_t i = 0; i < count; ++i) t[size_t(first + i)] = {run, i};
    };
    auto family = [&rows](int32_t first, Case run) { rows(first, 4, run); };
    using M = ParamMapping;

    // 0-103: delay-line switches, routing and levels.
    family(pidx::kSlotOn, &M::SlotOn);
    family(pidx::kDelayOn, &M::DelayOn);
    family(pidx::kDirectOut, &M::DirectOut);
    family(pidx::kInput, &M::Input);
    family(pidx::kDirectIn, &M::DirectIn);
    family(pidx::kModulation, &M::LineModulation);
    family(pidx::kMasterFxSource, &M::MasterFxSource);
    family(pidx::kPanPosition, &M::PanPosition);
    family(pidx::kWidth, &M::LineWidth);
    family(pidx::kOutputMode, &M::OutputMode);
    family(pidx::kOffset, &M::LineOffset);
    for (int32_t knob = 0; knob < 5; ++knob) {
      const int32_t first = pidx::kInputGain + 12 * knob;
      family(first, &M::LevelKnob);
      family(first + 4, &M::LevelModDepth);
      family(first + 8, &M::LevelModSource);
    }
    // 104-307: slot types, slot-effect parameters (unit: offset from 116),
    // slot switches (unit: the slot).
    rows(pidx::kSlotType, 12, &M::SlotType);
    rows(pidx::kFxParam, pidx::kFxOn - pidx::kFxParam, &M::SlotParam);
    rows(pidx::kFxOn, 12, &M::FxOn);
    // 308-383: delay modes, routing, taps, time bases, factors and times.
    family(pidx::kDelayMode, &M::DelayMode);
    family(pidx::kDelayRoute, &M::DelayRoute);
    family(pidx::kDelayTaps, &M::DelayTaps);
    family(pidx::kDelayTapFeedback, &M::DelayTapFeedback);
    family(pidx::kFbProportional, &M::FbProportional);
    family(pidx::kTimebase, &M::Timebase);
    family(pidx::kTapTimebase, &M::TapTimebase);
    family(pidx::kDelayFactorL, &M::DelayFactor);
    family(pidx::kDelayFactorR, &M::DelayFactor);
    family(pidx::kDelayTimeL, &M::DelayTime);
    family(pidx::kDelayTimeR, &M::DelayTime);
    family(pidx::kTapFxParam1, &M::TapFxChoice);
    family(pidx::kTapFxParam2, &M::TapFxChoice);
    family(pidx::kTapFxParam1Steps, &M::TapFxSteps);
    family(pidx::kTapFxParam2Steps, &M::TapFxSteps);
    // 384-759: step tables (unit: offset from 384), depths, counts, taps.
    rows(pidx::kTapStepTime, pidx::kTapTimeStepDepth - pidx::kTapStepTime, &M::TapStep);
    rows(pidx::kTapTimeStepDepth, 20, &M::StepDepth);
    rows(pidx::kTapTimeSteps, 12, &M::StepCount);
    family(pidx::kTapPanMode, &M::TapPanMode);
    family(pidx::kTapOutput, &M::TapOutput);
    family(pidx::kTapsTime, &M::TapsTime);
    family(pidx::kTapsTimeModDepth, &M::DelayModDepth);
    family(pidx::kTapsTimeModSource, &M::DelayModSource);
    family(pidx::kTapsSwell, &M::TapsSwell);
    // 760-831: link, spread, filters, grain and reverse.
    family(pidx::kLinkLR, &M::LinkLR);
    family(pidx::kDelaySpread, &M::DelaySpread);
    family(pidx::kDelaySpreadModDepth, &M::DelayModDepth);
    family(pidx::kDelaySpreadModSource, &M::DelayModSource);
    family(pidx::kDelayLopass, &M::DelayFilter);
    family(pidx::kDelayHipass, &M::DelayFilter);
    family(pidx::kGrainSize, &M::GrainSize);
    family(pidx::kGrainSizeModDepth, &M::DelayModDepth);
    family(pidx::kGrainSizeModSource, &M::DelayModSource);
    family(pidx::kGrainSpeed, &M::GrainSpeed);
    family(pidx::kGrainSpeedModDepth, &M::DelayModDepth);
    family(pidx::kGrainSpeedModSource, &M::DelayModSource);
    family(pidx::kGrainPosition, &M::GrainPosition);
    family(pidx::kGrainPositionModDepth, &M::DelayModDepth);
    family(pidx::kGrainPositionModSource, &M::DelayModSource);
    family(pidx::kGrainFade, &M::GrainFade);
    family(pidx::kReverseTrigger, &M::ReverseTrigger);
    family(pidx::kReverseFade, &M::ReverseFade);
    // 832-987: LFOs, gates, gate step levels (unit: offset from 924).
    family(pidx::kLfoOn, &M::LfoOn);
    family(pidx::kLfoWave, &M::LfoWave);
    family(pidx::kLfoPolarity, &M::LfoPolarity);
    family(pidx::kLfoSync, &M::LfoSync);
    family(pidx::kLfoSwap, &M::LfoSwap);
    family(pidx::kLfoReverse, &M::LfoReverse);
    family(pidx::kLfoMode, &M::LfoMode);
    family(pidx::kLfoTrigger, &M::LfoTrigger);
    family(pidx::kLfoRate, &M::LfoRate);
    family(pidx::kLfoRateModDepth, &M::LfoRateModDepth);
    family(pidx::kLfoRateModSource, &M::LfoRateModSource);
    family(pidx::kLfoDepth, &M::LfoDepth);
    family(pidx::kLfoPhase, &M::LfoPhase);
    family(pidx::kLfoGlide, &M::LfoGlide);
    family(pidx::kGateLength, &M::GateLength);
    family(pidx::kGateOn, &M::GateOn);
    family(pidx::kGateTimebase, &M::GateTimebase);
    family(pidx::kGateDirection, &M::GateDirection);
    family(pidx::kGateSync, &M::GateSync);
    family(pidx::kGateGlide, &M::GateGlide);
    family(pidx::kGateDepth, &M::GateDepth);
    family(pidx::kGatePolarity, &M::GatePolarity);
    for (int32_t g = 0; g < 4; ++g) t[size_t(pidx::kGateSteps + g)] = {&M::StepCount, 12 + g};
    rows(pidx::kGateStep, pidx::kEnvOn - pidx::kGateStep, &M::GateStep);
    // 988-1011: envelope followers (pairs).
    rows(pidx::kEnvOn, 2, &M::EnvOn);
    rows(pidx::kEnvMode, 2, &M::EnvMode);
    rows(pidx::kEnvSource, 2, &M::EnvSource);
    for (int32_t i = pidx::kEnvGain; i < pidx::kEnvOutput; i += 2) rows(i, 2, &M::EnvAmount);
    rows(pidx::kEnvOutput, 2, &M::EnvOutput);
    // 1012-1051: logic combiners.
    family(pidx::kLogicOn, &M::LogicOn);
    family(pidx::kLogicType, &M::LogicType);
    family(pidx::kLogicSource1Depth, &M::LogicAmount);
    family(pidx::kLogicSource1, &M::LogicSource);
    family(pidx::kLogicSource2Depth, &M::LogicAmount);
    family(pidx::kLogicSource2, &M::LogicSource);
    family(pidx::kLogicSmooth, &M::LogicAmount);
    family(pidx::kLogicDepth, &M::LogicAmount);
    family(pidx::kLogicDepthMod, &M::LogicDepthMod);
    family(pidx::kLogicDepthModSource, &M::LogicDepthModSource);
    // 1052-1068: master section (unit: the knob of P1..P4).
    t[pidx::kMasterFx] = {&M::MasterFx, 0};
    t[pidx::kMasterFxBypass] = {&M::MasterBypass, 0};
    family(pidx::kMasterFxParam, &M::MasterParam);
    rows(pidx::kMainModRate, pidx::kMatrixOn - pidx::kMainModRate, &M::MasterLevel);
    // 1069-1092: feedback matrix (unit: offset from 1073), tap swing.
    family(pidx::kMatrixOn, &M::MatrixOn);
    rows(pidx::kMatrixAmount, 16, &M::MatrixAmount);
    family(pidx::kTapsSwing, &M::TapsSwing);
    return t;
  }();
  return table;
}

bool ParamMapping::RunCase(ParamChange& c) {
  const Entry& e = DispatchTable()[size_t(c.index)];
  return e.run ? (this->*e.run)(c, e.unit) : true;
}

bool ParamMapping::NeedsOrdinaryThread(int32_t i) const {
  // LFO Sync re-defines its rate parameter; the master type re-defines the
  // shapes of its knobs' parameters; a slot type whose rebuild gate is open
  // builds and frees effect objects.
  if (i >= pidx::kLfoSync && i < pidx::kLfoSync + 4) return true;
  if (i == pidx::kMasterFx) return true;
  if (i >= pidx::kSlotType && i < pidx::kFxParam) return mPlug.SlotPicked(i - pidx::kSlotType);
  return false;
}
