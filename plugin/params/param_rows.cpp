/*
 * Holds the fixed description of the plug-in's parameters as one constant table, from which
 * DefineAllParams makes the actual definitions. Small builder functions fill in what a kind leaves
 * fixed, so that an entry states just its own numbers; Switch and Numbered also adjust how the
 * members are numbered in their names. A row stands for a run of neighbouring indices that share
 * range, default and texts; where one member differs, the run is split into several rows. The
 * names printed from these rows become the preset keys, so a changed name also changes a key.
 */
#include "plugin/params/param_rows.h"

#include <array>

namespace {

// Row builders, one per kind. Enumerated ranges come from their tables.
constexpr ParamRow Cont(int32_t first, int32_t count, const char* name, double minimum, double maximum, double def,
                        double step, const char* unit, double shape, bool meta = false) {
  // The fields are filled by position, so this order must follow the declaration of ParamRow.
  // Minimum, maximum, default and step are all doubles, and two swapped numbers still compile: in
  // "Delay Taps Time %d" the run 1, 500, 50, 0.01 means a range of 1 to 500, a default of 50 and a
  // step of 0.01. The trailing 1 and nullptr number the members from 1 upwards.
  return {first, count, name, ParamKind::kContinuous, minimum, maximum, def, step, unit, shape, {}, meta, 1, nullptr};
}
// Whole numbers with step and shape fixed at 1. Texts are optional: AddTexts ties text i to value
// i, counting from 0, so a row with texts should have a minimum of 0, as "Limiter On" has with 0
// to 3. Rows that start at 1, such as the delay factors and the gate length, pass an empty table
// and have no texts attached.
constexpr ParamRow Int(int32_t first, int32_t count, const char* name, double minimum, double maximum, double def,
                       NameTable texts, const char* unit = "", bool meta = false) {
  return {first, count, name, ParamKind::kInteger, minimum, maximum, def, 1.0, unit, 1.0, texts, meta, 1, nullptr};
}
// A switch is an integer row from 0 to 1 with texts, not a kBoolean row: Define passes nothing but
// the name for a boolean, so a default of 1, which "DelayOn %d" needs, would be lost on the way.
constexpr ParamRow Switch(int32_t first, int32_t count, const char* name, double def, int32_t firstNumber = 1) {
  ParamRow r = Int(first, count, name, 0.0, 1.0, def, SwitchTexts);
  // Lets a family be split over two rows and still count on. "SlotOn %d" has one row for index 0
  // with default 1, and a second for indices 1 to 3 with default 0 and a first number of 2; its
  // member 0 is therefore "SlotOn 2" and its member 2 "SlotOn 4". Without it the second row would
  // begin again at "SlotOn 1" and repeat a preset key.
  r.firstNumber = firstNumber;
  return r;
}
// The value of an enumerated parameter is a position in its table, so the order of the texts is
// part of the parameter's meaning: inserting a name in the middle shifts the values after it. The
// default is such a position too and must stay below the table's size; the 7 of "DelayTaps %d"
// needs at least eight names.
constexpr ParamRow Enum(int32_t first, int32_t count, const char* name, NameTable texts, double def = 0.0) {
  // The maximum follows from the table, four names giving 0 to 3. Define works it out again from
  // the same texts when it defines the parameter, so both places must keep to size - 1. The table
  // must not be empty, as the maximum would then be -1, below the minimum.
  return {first, count, name, ParamKind::kEnumerated, 0.0, double(texts.size()) - 1.0, def, 1.0, "", 1.0, texts,
          false, 1, nullptr};
}
// One parameter per row, with a name that is used as it stands, having no placeholder for a
// number. The range, step and default below merely complete the row, since Define hands DefineBool
// the name alone; changing them here has no effect on the definition.
constexpr ParamRow Bool(int32_t first, const char* name) {
  return {first, 1, name, ParamKind::kBoolean, 0.0, 1.0, 0.0, 1.0, "", 1.0, {}, false, 1, nullptr};
}
// Wraps a finished row, which comes in by value, and gives its members explicit numbers.
// MemberName then prints numbers[m] in place of firstNumber + m, except for names with two
// placeholders, where the step numbering wins. The row keeps the pointer and not a copy, so the
// array must outlive the table and hold at least as many entries as the row has members.
constexpr ParamRow Numbered(ParamRow r, const int32_t* numbers) {
  // With the logic numbers 1, 3, 3, 4, indices 1021 and 1022 are both named "Logic3 Source1 Depth"
  // and share one preset key, so the position in the key list, not the key's text, tells them
  // apart. The plain row "Logic%d Source1" has no such array, and its index 1025 is "Logic2
  // Source1".
  r.numbers = numbers;
  return r;
}

// Five logic families name units 1 to 4 with these numbers; the names are
// the preset keys users' files carry, so they stay.
constexpr int32_t kLogicQuirkNumbers[4] = {1, 3, 3, 4};

// The rows run in index order without gap or overlap from 0 to 1094, which makes the 1095 of
// pidx::kCount. Keep it so: an overlapping row would define a parameter twice, the later one last,
// and a gap would leave one without a definition. The indices repeat those in param_index.h and
// must move with them. The wave row is written out by hand, as no builder makes its kind, and its
// maximum of 0 is a filler. The feedback matrix takes four rows of 4, since two placeholders would
// split the member number by 16.
constexpr ParamRow kRows[] = {
    // Delay lines: switches, routing, levels with their modulation.
    Switch(0, 1, "SlotOn %d", 1.0),
    Switch(1, 3, "SlotOn %d", 0.0, 2),
    Switch(4, 4, "DelayOn %d", 1.0),
    Enum(8, 4, "Direct Out %d", DirectOutPointNames, 3.0),
    Enum(12, 1, "Input 1", LineInputNames1),
    Enum(13, 1, "Input 2", LineInputNames2),
    Enum(14, 1, "Input 3", LineInputNames3),
    Enum(15, 1, "Input 4", LineInputNames4),
    Cont(16, 4, "Direct In %d", 0, 100, 0, 0.1, "%", 1),
    Cont(20, 4, "Modulation %d", 0, 100, 100, 0.1, "%", 1),
    Enum(24, 4, "Master FX Source %d", MasterFxSourceNames, 4.0),
    Switch(28, 4, "PanPosition %d", 0.0),
    Cont(32, 4, "Width %d", 0, 100, 100, 0.1, "%", 1),
    Enum(36, 4, "Output Mode %d", OutputModeNames),
    Cont(40, 4, "L/R Offset %d", -25, 25, 0, 0.01, "ms", 1),
    Cont(44, 4, "Input Gain %d", -60, 12, -3, 0.1, "dB", 0.5),
    Cont(48, 4, "Input Gain ModDepth %d", -100, 100, 0, 0.1, "%", 1),
    Enum(52, 4, "InputGain ModSource%d", ModSourceNames),
    Cont(56, 4, "Panning %d", -100, 100, 0, 0.1, "%", 1),
    Cont(60, 4, "Panning ModDepth %d", -100, 100, 0, 0.1, "%", 1),
    Enum(64, 4, "Panning ModSource%d", ModSourceNames),
    Cont(68, 4, "Feedback %d", 0, 160, 50, 0.1, "%", 1),
    Cont(72, 4, "Feedback ModDepth %d", -100, 100, 0, 0.1, "%", 1),
    Enum(76, 4, "Feedback ModSource%d", ModSourceNames),
    Cont(80, 4, "Level %d", -60, 12, -3, 0.1, "dB", 0.5),
    Cont(84, 4, "Level ModDepth %d", -100, 100, 0, 0.1, "%", 1),
    Enum(88, 4, "Level ModSource%d", ModSourceNames),
    Cont(92, 4, "M-FX Send %d", 0, 100, 50, 0.1, "%", 1),
    Cont(96, 4, "M-FX Send ModDepth %d", -100, 100, 0, 0.1, "%", 1),
    Enum(100, 4, "M-FX Send ModSource%d", ModSourceNames),

    // Effect slot types.
    Enum(104, 4, "FX%d PR", SlotEffectNames),
    Enum(108, 4, "FX%d FB", FeedbackSlotEffectNames),
    Enum(112, 4, "FX%d PO", SlotEffectNames),

    // Effect parameters 1..5: per block the values, depths and sources of
    // the PRE, FEEDBACK and POST slots.
    Cont(116, 4, "FXParam1 %d PR", 0, 100, 0, 0.01, "%", 1),
    Cont(120, 4, "FXParam1 %d FB", 0, 100, 0, 0.01, "%", 1),
    Cont(124, 4, "FXParam1 %d PO", 0, 100, 0, 0.01, "%", 1),
    Cont(128, 4, "FXParam1 ModDepth %d PR", -100, 100, 0, 0.01, "%", 1),
    Cont(132, 4, "FXParam1 ModDepth %d FB", -100, 100, 0, 0.01, "%", 1),
    Cont(136, 4, "FXParam1 ModDepth %d PO", -100, 100, 0, 0.01, "%", 1),
    Enum(140, 4, "FXParam1 ModSource%d PR", ModSourceNames),
    Enum(144, 4, "FXParam1 ModSource%d FB", ModSourceNames),
    Enum(148, 4, "FXParam1 ModSource%d PO", ModSourceNames),
    Cont(152, 4, "FXParam2 %d PR", 0, 100, 0, 0.01, "%", 1),
    Cont(156, 4, "FXParam2 %d FB", 0, 100, 0, 0.01, "%", 1),
    Cont(160, 4, "FXParam2 %d PO", 0, 100, 0, 0.01, "%", 1),
    Cont(164, 4, "FXParam2 ModDepth %d PR", -100, 100, 0, 0.01, "%", 1),
    Cont(168, 4, "FXParam2 ModDepth %d FB", -100, 100, 0, 0.01, "%", 1),
    Cont(172, 4, "FXParam2 ModDepth %d PO", -100, 100, 0, 0.01, "%", 1),
    Enum(176, 4, "FXParam2 ModSource%d PR", ModSourceNames),
    Enum(180, 4, "FXParam2 ModSource%d FB", ModSourceNames),
    Enum(184, 4, "FXParam2 ModSource%d PO", ModSourceNames),
    Cont(188, 4, "FXParam3 %d PR", 0, 100, 0, 0.01, "%", 1),
    Cont(192, 4, "FXParam3 %d FB", 0, 100, 0, 0.01, "%", 1),
    Cont(196, 4, "FXParam3 %d PO", 0, 100, 0, 0.01, "%", 1),
    Cont(200, 4, "FXParam3 ModDepth %d PR", -100, 100, 0, 0.01, "%", 1),
    Cont(204, 4, "FXParam3 ModDepth %d FB", -100, 100, 0, 0.01, "%", 1),
    Cont(208, 4, "FXParam3 ModDepth %d PO", -100, 100, 0, 0.01, "%", 1),
    Enum(212, 4, "FXParam3 ModSource%d PR", ModSourceNames),
    Enum(216, 4, "FXParam3 ModSource%d FB", ModSourceNames),
    Enum(220, 4, "FXParam3 ModSource%d PO", ModSourceNames),
    Cont(224, 4, "FXParam4 %d PR", 0, 100, 0, 0.01, "%", 1),
    Cont(228, 4, "FXParam4 %d FB", 0, 100, 0, 0.01, "%", 1),
    Cont(232, 4, "FXParam4 %d PO", 0, 100, 0, 0.01, "%", 1),
    Cont(236, 4, "FXParam4 ModDepth %d PR", -100, 100, 0, 0.01, "%", 1),
    Cont(240, 4, "FXParam4 ModDepth %d FB", -100, 100, 0, 0.01, "%", 1),
    Cont(244, 4, "FXParam4 ModDepth %d PO", -100, 100, 0, 0.01, "%", 1),
    Enum(248, 4, "FXParam4 ModSource%d PR", ModSourceNames),
    Enum(252, 4, "FXParam4 ModSource%d FB", ModSourceNames),
    Enum(256, 4, "FXParam4 ModSource%d PO", ModSourceNames),
    Cont(260, 4, "FXParam5 %d PR", 0, 100, 0, 0.01, "%", 1),
    Cont(264, 4, "FXParam5 %d FB", 0, 100, 0, 0.01, "%", 1),
    Cont(268, 4, "FXParam5 %d PO", 0, 100, 0, 0.01, "%", 1),
    Cont(272, 4, "FXParam5 ModDepth %d PR", -100, 100, 0, 0.01, "%", 1),
    Cont(276, 4, "FXParam5 ModDepth %d FB", -100, 100, 0, 0.01, "%", 1),
    Cont(280, 4, "FXParam5 ModDepth %d PO", -100, 100, 0, 0.01, "%", 1),
    Enum(284, 4, "FXParam5 ModSource%d PR", ModSourceNames),
    Enum(288, 4, "FXParam5 ModSource%d FB", ModSourceNames),
    Enum(292, 4, "FXParam5 ModSource%d PO", ModSourceNames),

    // Slot switches.
    Switch(296, 4, "FXOn PR %d", 0.0),
    Switch(300, 4, "FXOn FB %d", 0.0),
    Switch(304, 4, "FXOn PO %d", 0.0),

    // Delay modes, routing, tap counts, time bases and delay times.
    Enum(308, 4, "Delay Mode %d", DelayModeNames),
    Enum(312, 4, "Delay Route %d", DelayRouteNames),
    Enum(316, 4, "DelayTaps %d", TapCountNames, 7.0),
    Enum(320, 4, "DelayTap FB %d", TapFeedbackNames),
    Switch(324, 4, "FBProportional %d", 0.0),
    Enum(328, 4, "Timebase %d", DelayTimebaseNames, 2.0),
    Enum(332, 4, "TapTimebase %d", DelayTimebaseNames),
    Int(336, 4, "DelayFactorL %d", 1, 16, 4, {}, "", true),
    Int(340, 4, "DelayFactorR %d", 1, 16, 4, {}, "", true),
    Cont(344, 4, "Delay TimeL %d", 1, 4000, 500, 0.01, "ms", 3),
    Cont(348, 4, "Delay TimeL ModDepth %d", -100, 100, 0, 0.01, "%", 1),
    Enum(352, 4, "DelayTimeL ModSource%d", ModSourceNames),
    Cont(356, 4, "Delay TimeR %d", 1, 4000, 500, 0.01, "ms", 3),
    Cont(360, 4, "Delay TimeR ModDepth %d", -100, 100, 0, 0.01, "%", 1),
    Enum(364, 4, "DelayTimeR ModSource%d", ModSourceNames),

    // Tapped mode: effect-parameter lanes and their step counts.
    Enum(368, 4, "Tap FX Param1 %d", TapFxParamNames),
    Enum(372, 4, "Tap FX Param2 %d", TapFxParamNames),
    Enum(376, 4, "Tap FX Param1 Steps %d", StepCountNames),
    Enum(380, 4, "Tap FX Param2 Steps %d", StepCountNames),

    // Step tables: 4 lines x 16 steps each.
    Cont(384, 64, "TapDelay%d Step%d Time", 0, 100, 100, 0.1, "%", 1),
    Cont(448, 64, "TapDelay%d Step%d Level", 0, 100, 100, 0.1, "%", 1),
    Cont(512, 64, "TapDelay%d Step%d Pan", -100, 100, 0, 0.1, "%", 1),
    Cont(576, 64, "TapDelay%d Step%d FX P1", 0, 100, 0, 0.1, "%", 1),
    Cont(640, 64, "TapDelay%d Step%d FX P2", 0, 100, 0, 0.1, "%", 1),

    // Step depths, step counts, pan mode, tap output, tap time, swell.
    Cont(704, 4, "Tap Time Step Depth %d", 0, 100, 100, 0.01, "%", 1),
    Cont(708, 4, "Tap Level Step Depth %d", 0, 100, 100, 0.01, "%", 1),
    Cont(712, 4, "Tap Pan Width %d", 0, 100, 100, 0.01, "%", 1),
    Cont(716, 4, "Tap FX P1 Step Depth %d", 0, 100, 100, 0.01, "%", 1),
    Cont(720, 4, "Tap FX P2 Step Depth %d", 0, 100, 100, 0.01, "%", 1),
    Enum(724, 4, "Tap Time Steps %d", StepCountNames),
    Enum(728, 4, "Tap Level Steps %d", StepCountNames),
    Enum(732, 4, "Tap Pan Steps %d", StepCountNames),
    Enum(736, 4, "Tap Pan Mode %d", TapPanModeNames),
    Enum(740, 4, "DelayTap DI Out %d", TapOutputNames),
    Cont(744, 4, "Delay Taps Time %d", 1, 500, 50, 0.01, "ms", 2),
    Cont(748, 4, "Delay Taps Time ModDepth %d", -100, 100, 0, 0.01, "%", 1),
    Enum(752, 4, "DelayTapsTime ModSource%d", ModSourceNames),
    Cont(756, 4, "Delay Taps Swell %d", 0, 100, 0, 0.01, "%", 1),

    // Link, spread, filters, grain and reverse settings. The grain sources
    // carry crossed names (preset keys, kept as they are).
    Switch(760, 4, "DelayL/R Link %d", 0.0),
    Cont(764, 4, "Delay Spread %d", -20, 20, 0, 0.01, "ms", 1),
    Cont(768, 4, "Delay ModDepth %d", -100, 100, 0, 0.01, "%", 1),
    Enum(772, 4, "DelaySpread ModSource%d", ModSourceNames),
    Cont(776, 4, "Delay Lopass %d", 200, 20000, 7500, 0.1, "Hz", 4),
    Cont(780, 4, "Delay Hipass %d", 20, 3000, 20, 0.1, "Hz", 4),
    Cont(784, 4, "Grain Size %d", 1, 400, 100, 0.01, "ms", 2),
    Cont(788, 4, "Grain Size ModDepth %d", -100, 100, 0, 0.01, "%", 1),
    Enum(792, 4, "GrainSize ModSource%d", ModSourceNames),
    Cont(796, 4, "Grain Speed %d", -2, 2, 0, 0.01, "2^", 1),
    Cont(800, 4, "G-Speed ModDepth %d", -100, 100, 0, 0.01, "%", 1),
    Enum(804, 4, "GrainSpread ModSource%d", ModSourceNames),
    Cont(808, 4, "Grain Position %d", 0, 100, 0, 0.01, "%", 1),
    Cont(812, 4, "G-Position ModDepth %d", -100, 100, 0, 0.01, "%", 1),
    Enum(816, 4, "GrainSpeed ModSource%d", ModSourceNames),
    Cont(820, 4, "Grain Fade %d", 0, 50, 0, 0.01, "ms", 2),
    Enum(824, 4, "Reverse Delay Trigger %d", ReverseTriggerNames),
    Cont(828, 4, "Reverse X-Fade %d", 1, 1000, 10, 0.01, "ms", 2),

    // LFOs.
    Switch(832, 4, "LFO On %d", 0.0),
    {836, 4, "LFO Wave %d", ParamKind::kLfoWaves, 0, 0, 0, 1, "", 1, {}, false, 1, nullptr},
    Enum(840, 4, "LFO Pol %d", PolarityNames),
    Enum(844, 4, "LFO Sync %d", LfoSyncNames),
    Switch(848, 4, "LFO Swap %d", 0.0),
    Switch(852, 4, "LFO Reverse %d", 0.0),
    Enum(856, 4, "LFO Mode %d", LfoModeNames),
    Enum(860, 4, "LFO Trigger %d", LfoTriggerNames),
    Cont(864, 4, "LFO Rate %d", 0.001, 500, 0.5, 0.01, "Hz", 4, true),
    Cont(868, 4, "LFO Freq ModDepth %d", -100, 100, 0, 0.1, "%", 1),
    Enum(872, 4, "LFO Freq ModSource%d", ModSourceNames),
    Cont(876, 4, "LFO Depth %d", 0, 100, 50, 0.01, "%", 1),
    Cont(880, 4, "LFO Phase %d", 0, 100, 0, 0.01, "%", 1),
    Cont(884, 4, "LFO Glide %d", 1, 2000, 10, 0.01, "ms", 2),

    // Step gates.
    Int(888, 4, "Gate%d Length", 1, 16, 8, {}, "Steps"),
    Switch(892, 4, "Gate%d On", 0.0),
    Enum(896, 4, "Gate%d Timebase", GateTimebaseNames),
    Enum(900, 4, "Gate%d Direction", GateDirectionNames),
    Switch(904, 4, "Gate%d Sync", 0.0),
    Cont(908, 4, "Gate%d Glide", 0, 2000, 0, 0.1, "ms", 2),
    Cont(912, 4, "Gate%d Depth", 0, 100, 100, 0.1, "%", 1),
    Enum(916, 4, "GATE Pol %d", PolarityNames),
    Enum(920, 4, "GATE Steps %d", StepCountNames),
    Cont(924, 64, "Gate%d Step%d", 0, 100, 0, 0.1, "%", 1),

    // Envelope followers.
    Switch(988, 2, "ENV%d On", 0.0),
    Enum(990, 2, "ENV%d Mode", EnvelopeModeNames),
    Enum(992, 2, "ENV%d Source", EnvelopeSourceNames),
    Cont(994, 2, "ENV%d Gain", 0, 40, 0, 0.01, "dB", 1),
    Cont(996, 2, "ENV%d Attack", 0, 5000, 10, 0.01, "ms", 3),
    Cont(998, 2, "ENV%d Decay", 10, 15000, 100, 0.01, "ms", 3),
    Cont(1000, 2, "ENV%d Hold", 0, 10000, 0, 0.01, "ms", 3),
    Cont(1002, 2, "ENV%d Threshold", -90, 0, 0, 0.01, "db", 0.5),
    Cont(1004, 2, "ENV%d Locut", 50, 10000, 50, 0.01, "Hz", 3),
    Cont(1006, 2, "ENV%d Hicut", 100, 20000, 20000, 0.01, "Hz", 3),
    Cont(1008, 2, "ENV%d Depth", 0, 100, 100, 0.01, "%", 1),
    Enum(1010, 2, "ENV%d Output", EnvelopeOutputNames),

    // Logic combiners.
    Switch(1012, 4, "Logic On %d", 0.0),
    Enum(1016, 4, "Logic%d Type", LogicOpNames),
    Numbered(Cont(1020, 4, "Logic%d Source1 Depth", -100, 100, 0, 0.01, "%", 1), kLogicQuirkNumbers),
    Enum(1024, 4, "Logic%d Source1", ModSourceNames),
    Numbered(Cont(1028, 4, "Logic%d Source2 Depth", -100, 100, 0, 0.01, "%", 1), kLogicQuirkNumbers),
    Enum(1032, 4, "Logic%d Source2", ModSourceNames),
    Numbered(Cont(1036, 4, "Logic%d Smooth", 0, 1000, 0, 0.01, "ms", 3), kLogicQuirkNumbers),
    Numbered(Cont(1040, 4, "Logic%d Depth", 0, 100, 0, 0.01, "%", 1), kLogicQuirkNumbers),
    Numbered(Cont(1044, 4, "Logic%d Depth Mod", -100, 100, 0, 0.1, "%", 1), kLogicQuirkNumbers),
    Enum(1048, 4, "Logic%d Depth ModSource", ModSourceNames),

    // Master section and global parameters.
    Enum(1052, 1, "MasterFX", MasterEffectNames),
    Switch(1053, 1, "MasterFX Bypass", 0.0),
    Cont(1054, 4, "MasterFX P%d", 0, 100, 0, 0.1, "%", 1),
    Cont(1058, 1, "Main ModRate", 0, 100, 30, 0.1, "%", 1),
    Cont(1059, 1, "Main ModDepth", 0, 100, 50, 0.1, "%", 1),
    Cont(1060, 1, "Feedback Master", -50, 50, 0, 0.1, "%", 1),
    Cont(1061, 1, "Delay Time Scale", -100, 100, 0, 0.1, "%", 1),
    Cont(1062, 1, "MasterFX Level", 0, 200, 75, 0.1, "%", 1),
    Int(1063, 1, "Limiter On", 0, 3, 0, LimiterModeTexts),
    Cont(1064, 1, "Limiter Level", 0, 36, 0, 0.1, "dB", 1),
    Cont(1065, 1, "Wet Level", 0, 100, 75, 0.1, "%", 1),
    Cont(1066, 1, "Dry Level", 0, 100, 75, 0.1, "%", 1),
    Cont(1067, 1, "Output Level", -12, 12, 0, 0.1, "dB", 1),
    Cont(1068, 1, "Global Width", 0, 150, 100, 0.1, "%", 1),

    // Feedback matrix and tap swing.
    Switch(1069, 4, "FB Matrix %d", 0.0),
    Cont(1073, 4, "Slot1 FB %d", -100, 100, 0, 0.01, "%", 1),
    Cont(1077, 4, "Slot2 FB %d", -100, 100, 0, 0.01, "%", 1),
    Cont(1081, 4, "Slot3 FB %d", -100, 100, 0, 0.01, "%", 1),
    Cont(1085, 4, "Slot4 FB %d", -100, 100, 0, 0.01, "%", 1),
    Cont(1089, 4, "Delay Taps Swing %d", 0, 100, 0, 0.01, "%", 1),

    Bool(1093, "NoOp"),
    Bool(1094, "BP"),
};

}  // namespace

// Hands out a view of the table, not a copy. The table has static storage, so the span and
// references to its rows stay valid for as long as the program runs, and the rows are constant, so
// callers can't alter a definition through it. The length comes from the array itself: an added
// row reaches the loop in DefineAllParams without a count to keep up to date.
std::span<const ParamRow> ParamRows() { return kRows; }
