#pragma once
// The texts of every enumerated parameter and of the editor's menus and
// labels. The position of a text is the value it names; empty texts count
// as values like any other, and a table's length is its parameter's number
// of values.
#include <array>
#include <span>
#include <string_view>

using NameTable = std::span<const std::string_view>;

inline constexpr std::array<std::string_view, 11> DelayTimebaseNames{
    "MS", "1/8", "1/16", "1/32", "1/64", "1/8d", "1/16d", "1/32d", "1/8t", "1/16t", "1/32t"};

// Appended to a delay-time readout; entry i belongs to DelayTimebaseNames[i].
inline constexpr std::array<std::string_view, 11> DelayTimebaseSuffixes{
    "", "/8", "/16", "/32", "/64", "/8d", "/16d", "/32d", "/8t", "/16t", "/32t"};

// Input choices of line 1 to 4, short form for the input selectors. A line
// adds one slot choice per earlier line ("\u2022" = the first line's slot)
// and, from line 3 on, their sums ("12" = slots 1 and 2).
inline constexpr std::array<std::string_view, 5> LineInputShortNames1{"M", "L", "R", "ST", "FX"};
inline constexpr std::array<std::string_view, 6> LineInputShortNames2{"M", "L", "R", "ST", "FX", "\u2022"};
inline constexpr std::array<std::string_view, 8> LineInputShortNames3{
    "M", "L", "R", "ST", "FX", "\u2022", "\u2022\u2022", "12"};
inline constexpr std::array<std::string_view, 12> LineInputShortNames4{
    "M", "L", "R", "ST", "FX", "\u2022", "\u2022\u2022", "\u2022\u2022\u2022", "12", "13", "23", "123"};
inline constexpr std::array<NameTable, 4> LineInputShortNames{
    LineInputShortNames1, LineInputShortNames2, LineInputShortNames3, LineInputShortNames4};

inline constexpr std::array<std::string_view, 9> LogicOpNames{
    "ADD", "MULTIPLY", "MIN", "MAX", "ABS MIN", "ABS MAX", "GATE", "HIGHER", "LOWER"};

inline constexpr std::array<std::string_view, 5> MasterFxSourceNames{
    "INPUT", "PRE FX", "DELAY", "POST FX", "OUT"};

// Choice i of a pre or post slot; the two empty texts keep the parameter's
// range at 25 values. "VARAIBLE" is spelled as users have always seen it.
inline constexpr std::array<std::string_view, 25> SlotEffectNames{
    "OFF",         "FREQ SHIFT",    "RING MOD",   "PHASE",      "PITCH SHIFT", "PITCH SHIFT ST",
    "SATURATE",    "RECTIFY",       "DESTROY",    "NOISE",      "LOFI I",      "LOFI II",
    "WAVE SHAPE",  "MULTI SVF",     "HP/LP 24dB", "MULTI 12dB", "PEAK",        "DRIVE LP+HP",
    "VARAIBLE LPHP", "PHASEBP",     "COMB",       "VOWEL",      "COMPRESSOR",  "",
    ""};

// Choice i of a feedback slot, padded with empty texts to 25 values.
inline constexpr std::array<std::string_view, 25> FeedbackSlotEffectNames{
    "OFF",     "FREQ SHIFT", "RING MOD", "PITCH SHIFT", "PITCH SHIFT ST", "SATURATE",    "RECTIFY",
    "DESTROY", "NOISE",      "LOFI I",   "LOFI II",     "MULTI 12dB",     "DRIVE LP+HP", "VARAIBLE LPHP",
    "COMPRESSOR", "", "", "", "", "", "", "", "", "", ""};

// The tap-target menu: one item per line and side.
inline constexpr std::array<std::string_view, 8> SlotChannelNames{
    "SLOT1 L", "SLOT1 R", "SLOT2 L", "SLOT2 R", "SLOT3 L", "SLOT3 R", "SLOT4 L", "SLOT4 R"};

// Master choice n is effect id 38 + n.
inline constexpr std::array<std::string_view, 8> MasterEffectNames{
    "OFF", "VELLUM", "REVERB", "ROOM", "FIX EQ", "2 BAND EQ", "LO/HI SHELF", "DRIVE LP+HP"};

inline constexpr std::array<std::string_view, 3> LfoModeNames{"LOOP", "ONE SHOT", "LATCH"};

// The parameter handler relies on this order of trigger sources.
inline constexpr std::array<std::string_view, 14> LfoTriggerNames{
    "OFF",         "QUARTER",     "BAR",         "2BARS",       "ENV1",        "ENV2",        "GATE1 LEVEL",
    "GATE2 LEVEL", "GATE3 LEVEL", "GATE4 LEVEL", "GATE1 START", "GATE2 START", "GATE3 START", "GATE4 START"};

// The step-lane and step-gate preset menus.
inline constexpr std::array<std::string_view, 8> StepPresetNames{
    "ALL OFF", "ALL ON", "RAMP", "EXPONENTIAL", "TRIANGLE", "SINUS", "HALF", "RANDOMIZE"};

// The tap-pattern menu.
inline constexpr std::array<std::string_view, 12> StepPatternNames{
    "ALL ON",  "ALL OFF",     "LEFT",    "RIGHT",   "PING PONG", "SYNCOPED",
    "SYNCOPED ST", "TWO-ONE", "BOUNCER", "RHYTHM I", "RHYTHM II", "RANDOMIZE"};

inline constexpr std::array<std::string_view, 4> ReverseTriggerNames{"OFF", "BAR", "ENV1", "ENV2"};

inline constexpr std::array<std::string_view, 4> GateDirectionNames{
    "FORWARD", "BACKWARD", "FORWARD/BACKWARD", "RANDOM"};

inline constexpr std::array<std::string_view, 22> GateTimebaseNames{
    "1/4",         "1/8",         "1/16",        "1/32",        "1/64",        "1/4d",
    "1/8d",        "1/16d",       "1/32d",       "1/4t",        "1/8t",        "1/16t",
    "ENV1",        "ENV2",        "GATE1 LEVEL", "GATE2 LEVEL", "GATE3 LEVEL", "GATE4 LEVEL",
    "GATE1 START", "GATE2 START", "GATE3 START", "GATE4 START"};

// Input choices of line 1 to 4, long form for the "Input " parameters; the
// same choices as LineInputShortNames.
inline constexpr std::array<std::string_view, 5> LineInputNames1{"MONO", "LEFT", "RIGHT", "STEREO", "MASTER-FX"};
inline constexpr std::array<std::string_view, 6> LineInputNames2{
    "MONO", "LEFT", "RIGHT", "STEREO", "MASTER-FX", "SLOT 1"};
inline constexpr std::array<std::string_view, 8> LineInputNames3{
    "MONO", "LEFT", "RIGHT", "STEREO", "MASTER-FX", "SLOT 1", "SLOT 2", "SLOT 1+2"};
inline constexpr std::array<std::string_view, 12> LineInputNames4{
    "MONO",   "LEFT",   "RIGHT",    "STEREO",   "MASTER-FX", "SLOT 1",
    "SLOT 2", "SLOT 3", "SLOT 1+2", "SLOT 1+3", "SLOT 2+3",  "SLOT 1+2+3"};
inline constexpr std::array<NameTable, 4> LineInputNames{
    LineInputNames1, LineInputNames2, LineInputNames3, LineInputNames4};

inline constexpr std::array<std::string_view, 4> DirectOutPointNames{"PRE FX", "DELAY", "POST FX", "OUT"};

inline constexpr std::array<std::string_view, 3> PolarityNames{"POS (+)", "NEG (-)", "BI (+/-)"};

inline constexpr std::array<std::string_view, 4> LfoSyncNames{"HZ", "STRAIGHT", "DOTTED", "TRIPLET"};

inline constexpr std::array<std::string_view, 4> DelayModeNames{"FORWARD", "BACKWARD", "GRAIN", "TAPPED"};

inline constexpr std::array<std::string_view, 9> DelayRouteNames{
    "DUAL", "PP-L", "PP-ML", "PP-R", "PP-MR", "PP-L+R", "MIX", "M-L", "M-R"};

inline constexpr std::array<std::string_view, 16> TapCountNames{
    "1", "2", "3", "4", "5", "6", "7", "8", "9", "10", "11", "12", "13", "14", "15", "16"};

// Value 0 feeds back the whole length; value n (1..16) feeds back tap n.
inline constexpr std::array<std::string_view, 17> TapFeedbackNames{
    "LENGTH", "1", "2", "3", "4", "5", "6", "7", "8", "9", "10", "11", "12", "13", "14", "15", "16"};

inline constexpr std::array<std::string_view, 2> TapOutputNames{"LAST", "ALL"};

inline constexpr std::array<std::string_view, 2> EnvelopeModeNames{"FOLLOWER", "GATE"};

inline constexpr std::array<std::string_view, 2> EnvelopeOutputNames{"LOGARITHMIC", "LINEAR"};

inline constexpr std::array<std::string_view, 17> EnvelopeSourceNames{
    "IN MONO", "IN LEFT", "IN RIGHT", "SLOT1 M", "SLOT1 L", "SLOT1 R",   "SLOT2 M",  "SLOT2 L", "SLOT2 R",
    "SLOT3 M", "SLOT3 L", "SLOT3 R",  "SLOT4 M", "SLOT4 L", "SLOT4 R", "SIDECHAIN", "MASTER FX"};

inline constexpr std::array<std::string_view, 13> StepCountNames{
    "NO STEP", "1 STEP",  "2 STEPS", "3 STEPS",  "4 STEPS",  "5 STEPS", "6 STEPS",
    "7 STEPS", "8 STEPS", "9 STEPS", "10 STEPS", "11 STEPS", "12 STEPS"};

// Choice n (1..5) of a tap lane drives effect parameter n; 0 drives none.
inline constexpr std::array<std::string_view, 6> TapFxParamNames{
    "OFF", "PARAMETER 1", "PARAMETER 2", "PARAMETER 3", "PARAMETER 4", "PARAMETER 5"};

inline constexpr std::array<std::string_view, 4> TapPanModeNames{"STEREO", "DUAL MONO", "LEFT", "RIGHT"};

inline constexpr std::array<std::string_view, 15> ModSourceNames{
    "OFF",   "LFO1", "LFO2", "LFO3",   "LFO4",   "GATE1",  "GATE2", "GATE3",
    "GATE4", "ENV1", "ENV2", "LOGIC1", "LOGIC2", "LOGIC3", "LOGIC4"};

inline constexpr std::array<std::string_view, 3> OutputModeNames{"NORM", "SWAP", "MUTE"};

// Name i belongs to theme i of ColourThemeTable.
inline constexpr std::array<std::string_view, 11> ColourThemeNames{
    "DEFAULT", "LIGHT", "VIVID", "NEON", "FIRE", "ICE", "TRICOL", "WHITE", "YELLOW", "AQUAMARINE", "PURPLE"};
