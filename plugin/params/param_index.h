#pragma once
// The first index of every parameter family. A parameter's index is its
// identity everywhere (host, state block, presets, handler, editor); a
// family of four holds one member per line or unit, in order.
#include <cstdint>

namespace pidx {

inline constexpr int32_t kCount = 1095;

// Delay lines: switches, routing, levels with their modulation.
inline constexpr int32_t kSlotOn = 0;
inline constexpr int32_t kDelayOn = 4;
inline constexpr int32_t kDirectOut = 8;
inline constexpr int32_t kInput = 12;
inline constexpr int32_t kDirectIn = 16;
inline constexpr int32_t kModulation = 20;
inline constexpr int32_t kMasterFxSource = 24;
inline constexpr int32_t kPanPosition = 28;
inline constexpr int32_t kWidth = 32;
inline constexpr int32_t kOutputMode = 36;
inline constexpr int32_t kOffset = 40;
inline constexpr int32_t kInputGain = 44;
inline constexpr int32_t kInputGainModDepth = 48;
inline constexpr int32_t kInputGainModSource = 52;
inline constexpr int32_t kPanning = 56;
inline constexpr int32_t kPanningModDepth = 60;
inline constexpr int32_t kPanningModSource = 64;
inline constexpr int32_t kFeedback = 68;
inline constexpr int32_t kFeedbackModDepth = 72;
inline constexpr int32_t kFeedbackModSource = 76;
inline constexpr int32_t kLevel = 80;
inline constexpr int32_t kLevelModDepth = 84;
inline constexpr int32_t kLevelModSource = 88;
inline constexpr int32_t kSend = 92;
inline constexpr int32_t kSendModDepth = 96;
inline constexpr int32_t kSendModSource = 100;

// Effect slots: slot = position x 4 + line (positions PRE 0, FEEDBACK 1,
// POST 2). Effect parameter k (0..4) of a slot: its value at
// kFxParam + 36 k + slot, its depth 12 later and its source 24 later.
inline constexpr int32_t kSlotType = 104;
inline constexpr int32_t kFxParam = 116;
inline constexpr int32_t kFxParamBlock = 36;
inline constexpr int32_t kFxOn = 296;

// Delay modes, routing, tap counts, time bases and delay times.
inline constexpr int32_t kDelayMode = 308;
inline constexpr int32_t kDelayRoute = 312;
inline constexpr int32_t kDelayTaps = 316;
inline constexpr int32_t kDelayTapFeedback = 320;
inline constexpr int32_t kFbProportional = 324;
inline constexpr int32_t kTimebase = 328;
inline constexpr int32_t kTapTimebase = 332;
inline constexpr int32_t kDelayFactorL = 336;
inline constexpr int32_t kDelayFactorR = 340;
inline constexpr int32_t kDelayTimeL = 344;
inline constexpr int32_t kDelayTimeLModDepth = 348;
inline constexpr int32_t kDelayTimeLModSource = 352;
inline constexpr int32_t kDelayTimeR = 356;
inline constexpr int32_t kDelayTimeRModDepth = 360;
inline constexpr int32_t kDelayTimeRModSource = 364;

// The tapped mode: effect-parameter lanes and the step tables. A step
// table holds line l, step s at base + 16 l + s.
inline constexpr int32_t kTapFxParam1 = 368;
inline constexpr int32_t kTapFxParam2 = 372;
inline constexpr int32_t kTapFxParam1Steps = 376;
inline constexpr int32_t kTapFxParam2Steps = 380;
inline constexpr int32_t kTapStepTime = 384;
inline constexpr int32_t kTapStepLevel = 448;
inline constexpr int32_t kTapStepPan = 512;
inline constexpr int32_t kTapStepFxP1 = 576;
inline constexpr int32_t kTapStepFxP2 = 640;
inline constexpr int32_t kTapTimeStepDepth = 704;
inline constexpr int32_t kTapLevelStepDepth = 708;
inline constexpr int32_t kTapPanWidth = 712;
inline constexpr int32_t kTapFxP1StepDepth = 716;
inline constexpr int32_t kTapFxP2StepDepth = 720;
inline constexpr int32_t kTapTimeSteps = 724;
inline constexpr int32_t kTapLevelSteps = 728;
inline constexpr int32_t kTapPanSteps = 732;
inline constexpr int32_t kTapPanMode = 736;
inline constexpr int32_t kTapOutput = 740;
inline constexpr int32_t kTapsTime = 744;
inline constexpr int32_t kTapsTimeModDepth = 748;
inline constexpr int32_t kTapsTimeModSource = 752;
inline constexpr int32_t kTapsSwell = 756;

// Link, spread, filters, grain and reverse settings.
inline constexpr int32_t kLinkLR = 760;
inline constexpr int32_t kDelaySpread = 764;
inline constexpr int32_t kDelaySpreadModDepth = 768;
inline constexpr int32_t kDelaySpreadModSource = 772;
inline constexpr int32_t kDelayLopass = 776;
inline constexpr int32_t kDelayHipass = 780;
inline constexpr int32_t kGrainSize = 784;
inline constexpr int32_t kGrainSizeModDepth = 788;
inline constexpr int32_t kGrainSizeModSource = 792;
inline constexpr int32_t kGrainSpeed = 796;
inline constexpr int32_t kGrainSpeedModDepth = 800;
inline constexpr int32_t kGrainSpeedModSource = 804;
inline constexpr int32_t kGrainPosition = 808;
inline constexpr int32_t kGrainPositionModDepth = 812;
inline constexpr int32_t kGrainPositionModSource = 816;
inline constexpr int32_t kGrainFade = 820;
inline constexpr int32_t kReverseTrigger = 824;
inline constexpr int32_t kReverseFade = 828;

// LFOs.
inline constexpr int32_t kLfoOn = 832;
inline constexpr int32_t kLfoWave = 836;
inline constexpr int32_t kLfoPolarity = 840;
inline constexpr int32_t kLfoSync = 844;
inline constexpr int32_t kLfoSwap = 848;
inline constexpr int32_t kLfoReverse = 852;
inline constexpr int32_t kLfoMode = 856;
inline constexpr int32_t kLfoTrigger = 860;
inline constexpr int32_t kLfoRate = 864;
inline constexpr int32_t kLfoRateModDepth = 868;
inline constexpr int32_t kLfoRateModSource = 872;
inline constexpr int32_t kLfoDepth = 876;
inline constexpr int32_t kLfoPhase = 880;
inline constexpr int32_t kLfoGlide = 884;

// Step gates; gate g's step s at kGateStep + 16 g + s.
inline constexpr int32_t kGateLength = 888;
inline constexpr int32_t kGateOn = 892;
inline constexpr int32_t kGateTimebase = 896;
inline constexpr int32_t kGateDirection = 900;
inline constexpr int32_t kGateSync = 904;
inline constexpr int32_t kGateGlide = 908;
inline constexpr int32_t kGateDepth = 912;
inline constexpr int32_t kGatePolarity = 916;
inline constexpr int32_t kGateSteps = 920;
inline constexpr int32_t kGateStep = 924;

// Envelope followers (pairs).
inline constexpr int32_t kEnvOn = 988;
inline constexpr int32_t kEnvMode = 990;
inline constexpr int32_t kEnvSource = 992;
inline constexpr int32_t kEnvGain = 994;
inline constexpr int32_t kEnvAttack = 996;
inline constexpr int32_t kEnvDecay = 998;
inline constexpr int32_t kEnvHold = 1000;
inline constexpr int32_t kEnvThreshold = 1002;
inline constexpr int32_t kEnvLocut = 1004;
inline constexpr int32_t kEnvHicut = 1006;
inline constexpr int32_t kEnvDepth = 1008;
inline constexpr int32_t kEnvOutput = 1010;

// Logic combiners.
inline constexpr int32_t kLogicOn = 1012;
inline constexpr int32_t kLogicType = 1016;
inline constexpr int32_t kLogicSource1Depth = 1020;
inline constexpr int32_t kLogicSource1 = 1024;
inline constexpr int32_t kLogicSource2Depth = 1028;
inline constexpr int32_t kLogicSource2 = 1032;
inline constexpr int32_t kLogicSmooth = 1036;
inline constexpr int32_t kLogicDepth = 1040;
inline constexpr int32_t kLogicDepthMod = 1044;
inline constexpr int32_t kLogicDepthModSource = 1048;

// Master section and global parameters.
inline constexpr int32_t kMasterFx = 1052;
inline constexpr int32_t kMasterFxBypass = 1053;
inline constexpr int32_t kMasterFxParam = 1054;
inline constexpr int32_t kMainModRate = 1058;
inline constexpr int32_t kMainModDepth = 1059;
inline constexpr int32_t kFeedbackMaster = 1060;
inline constexpr int32_t kDelayTimeScale = 1061;
inline constexpr int32_t kMasterFxLevel = 1062;
inline constexpr int32_t kLimiterOn = 1063;
inline constexpr int32_t kLimiterLevel = 1064;
inline constexpr int32_t kWetLevel = 1065;
inline constexpr int32_t kDryLevel = 1066;
inline constexpr int32_t kOutputLevel = 1067;
inline constexpr int32_t kGlobalWidth = 1068;

// Feedback matrix: line t takes line s's feedback at kMatrixAmount + 4 s + t.
inline constexpr int32_t kMatrixOn = 1069;
inline constexpr int32_t kMatrixAmount = 1073;
inline constexpr int32_t kTapsSwing = 1089;

inline constexpr int32_t kNoOp = 1093;
inline constexpr int32_t kBypassFlag = 1094;

}  // namespace pidx
