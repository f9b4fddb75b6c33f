/*
 * Maps text such as "line1.feedback=0.5" to calls on the engine. A table built once on first use
 * holds a name, a range, choice texts and a closure for each setting. ApplyEngineSetting splits
 * the text at the equals sign, finds the row, parses the value against that row and runs the
 * closure with the engine's edit and structure locks held. The "setup" row has no closure: it
 * expands to a list of ordinary setting lines that go back through the same function, so a set-up
 * obeys the same ranges and names as a single edit.
 */
#include "engine/settings.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <mutex>
#include <string>

#include "engine/engine.h"
#include "engine/slot_factory.h"

namespace {

using Apply = std::function<bool(Engine&, double)>;
using Texts = std::vector<std::string>;

// The cast to unsigned char is required: tolower is undefined for negative values other than EOF,
// and a plain char above 127 may be negative.
std::string Lower(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = char(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

// Shrinks the view from both ends without copying. The result points into the caller's text, so it
// must not outlive it; blank text gives an empty view.
std::string_view Trim(std::string_view s) {
  while (!s.empty() && std::isspace(static_cast<unsigned char>(s.front()))) s.remove_prefix(1);
  while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back()))) s.remove_suffix(1);
  return s;
}

// The position of a text is the number handed to the engine, so OFF is 0 and ENV1 is 9. Inserting
// or reordering entries changes what existing numeric values select.
const Texts kModSources = {"OFF", "LFO1", "LFO2", "LFO3", "LFO4", "GATE1", "GATE2", "GATE3",
                           "GATE4", "ENV1", "ENV2", "LOGIC1", "LOGIC2", "LOGIC3", "LOGIC4"};
// Shared by the reverse, LFO and gate triggers. As with the sources, the position is the value
// passed on: BAR is 2 and GATE1 START is 10.
const Texts kTriggers = {"OFF",         "QUARTER",     "BAR",         "2BARS",      "ENV1",
                         "ENV2",        "GATE1 LEVEL", "GATE2 LEVEL", "GATE3 LEVEL", "GATE4 LEVEL",
                         "GATE1 START", "GATE2 START", "GATE3 START", "GATE4 START"};
const Texts kPoints = {"INPUT", "PRE FX", "DELAY", "POST FX", "OUT"};

// Four plain waves for an LFO unit set by name: the wave list of the
// parameters belongs to the plug-in model, which the engine does not reach.
const double* WaveTable(int32_t wave) {
  // Filled once on first use and kept until the program ends, so an LFO may hold the returned
  // pointer. Nothing may resize these vectors afterwards.
  static const auto tables = [] {
    std::vector<std::vector<double>> t(4, std::vector<double>(LfoUnit::kTable));
    for (int32_t i = 0; i < LfoUnit::kTable; ++i) {
      double x = double(i) / LfoUnit::kTable;
      t[0][i] = std::sin(2.0 * 3.141592653589793 * x);
      t[1][i] = 2.0 * x - 1.0;
      // Starts at -1, crosses 0 at x = 0.25 and reaches 1 at x = 0.5, then falls back. The ramp
      // above also begins at -1, whereas the sine begins at 0 and the square at 1.
      t[2][i] = x < 0.5 ? 4.0 * x - 1.0 : 3.0 - 4.0 * x;
      t[3][i] = i < LfoUnit::kTable / 2 ? 1.0 : -1.0;
    }
    return t;
  }();
  // The clamp keeps a wave number outside 0..3 from indexing past the four tables.
  return tables[std::clamp(wave, 0, 3)].data();
}

// Collects rows in the order they are added. The helpers fix the kind and range of a row, and
// ParseSettingValue later enforces both, so a closure receives a value already checked against its
// row.
class TableBuilder {
 public:
  std::vector<EngineSetting> table;

  void Number(std::string name, std::string unit, double lo, double hi, Apply apply) {
    table.push_back({std::move(name), std::move(unit), lo, hi, SettingKind::Number, {}, {}, std::move(apply)});
  }
  // A switch is a number limited to 0 and 1; the parser turns fractions away, so closures can test
  // v != 0.0.
  void Switch(std::string name, Apply apply) {
    table.push_back({std::move(name), "0/1", 0.0, 1.0, SettingKind::Switch, {}, {}, std::move(apply)});
  }
  void Choice(std::string name, Texts choices, Texts shortForms, Apply apply) {
    // The highest valid value is the last index, so five choices give the range 0..4.
    double hi = double(choices.size()) - 1.0;
    table.push_back({std::move(name), "choice", 0.0, hi, SettingKind::Choice, std::move(choices),
                     std::move(shortForms), std::move(apply)});
  }
  // Makes two rows, name.source and name.depth, that share one setter. The engine's setter wants
  // both halves at once, while the user changes one at a time, so the closures keep the pair in
  // modSettings under the common name and pass on the whole pair after either edit. Both closures
  // copy the name and the setter because they live on in the table after this call returns.
  void Mod(const std::string& name, std::function<bool(Engine&, int32_t, double)> set) {
    // A source and a depth, applied together; the engine remembers the pair.
    Choice(name + ".source", kModSources, {}, [name, set](Engine& e, double v) {
      // A reference, so the new source is stored before the stored depth is sent along with it.
      // The pair is updated even when the setter then returns false.
      auto& st = e.modSettings[name];
      st.first = int32_t(v);
      return set(e, st.first, st.second);
    });
    Number(name + ".depth", "", -1e6, 1e6, [name, set](Engine& e, double v) {
      auto& st = e.modSettings[name];
      st.second = v;
      return set(e, st.first, st.second);
    });
  }
};

// Texts by effect id (58 entries): the picker names of a slot kind at the
// ids they pick, empty elsewhere.
const Texts& EffectNamesById(bool feedbackSlot) {
  // Index 0 holds the names for pre and post slots, index 1 those for feedback slots. The tables
  // are separate because one name can mean different ids: SATURATE is 14 in a pre or post slot and
  // 15 in a feedback slot.
  static const std::array<Texts, 2> kTables = [] {
    const char* prePost[] = {"OFF",        "FREQ SHIFT",  "RING MOD",    "PHASE",      "PITCH SHIFT", "PITCH SHIFT ST",
                             "SATURATE",   "RECTIFY",     "DESTROY",     "NOISE",      "LOFI I",      "LOFI II",
                             "WAVE SHAPE", "MULTI SVF",   "HP/LP 24dB",  "MULTI 12dB", "PEAK",        "DRIVE LP+HP",
                             "VARAIBLE LPHP", "PHASEBP",  "COMB",        "VOWEL",      "COMPRESSOR"};
    // Parallel to the names above: entry i of this list is the id of name i. Both lists must grow
    // together, and an id has to stay below 58 to fit the table.
    const int32_t prePostIds[] = {0, 1, 2, 3, 4, 5, 14, 16, 18, 20, 23, 22, 6, 29, 30, 31, 33, 56, 57, 34, 35, 36, 37};
    const char* feedback[] = {"OFF",     "FREQ SHIFT", "RING MOD",   "PITCH SHIFT", "PITCH SHIFT ST",
                              "SATURATE", "RECTIFY",   "DESTROY",    "NOISE",       "LOFI I",
                              "LOFI II", "MULTI 12dB", "DRIVE LP+HP", "VARAIBLE LPHP", "COMPRESSOR"};
    const int32_t feedbackIds[] = {0, 1, 2, 4, 5, 15, 17, 19, 21, 24, 22, 32, 56, 57, 37};
    // Ids without a name here stay empty texts. They match no input, since the parser refuses
    // blank text before comparing, but their numbers can still be typed.
    std::array<Texts, 2> t{Texts(58), Texts(58)};
    for (size_t i = 0; i < std::size(prePostIds); ++i) t[0][size_t(prePostIds[i])] = prePost[i];
    for (size_t i = 0; i < std::size(feedbackIds); ++i) t[1][size_t(feedbackIds[i])] = feedback[i];
    return t;
  }();
  return kTables[feedbackSlot ? 1 : 0];
}

// Adds the rows of one delay line. j counts from 0 while the names count from 1, so j = 2 gives
// "line3." names. The closures capture j and the other indices by value because they are called
// long after the loops here have ended.
void AddLineSettings(TableBuilder& b, int32_t j) {
  std::string p = "line" + std::to_string(j + 1) + ".";
  // Wraps a setter without a useful result into one that reports success. Setters that can refuse
  // a value are used without it, so their own false reaches the caller as BadValue.
  auto ok = [](auto f) {
    return [f](Engine& e, double v) {
      f(e, v);
      return true;
    };
  };
  b.Switch(p + "on", ok([j](Engine& e, double v) { e.SetLineOn(j, v != 0.0); }));
  b.Switch(p + "delay", ok([j](Engine& e, double v) { e.SetDelayOn(j, v != 0.0); }));
  Texts inputs = {"MONO", "LEFT", "RIGHT", "STEREO", "MASTER-FX"};
  static const Texts kSlotInputs[4] = {{},
                                       {"SLOT 1"},
                                       {"SLOT 1", "SLOT 2", "SLOT 1+2"},
                                       {"SLOT 1", "SLOT 2", "SLOT 3", "SLOT 1+2", "SLOT 1+3", "SLOT 2+3", "SLOT 1+2+3"}};
  inputs.insert(inputs.end(), kSlotInputs[j].begin(), kSlotInputs[j].end());
  // Short forms pair with the choices by position. There are five, so the slot entries have to be
  // written by their full text.
  b.Choice(p + "input", inputs, {"mono", "left", "right", "stereo", "fx"},
           [j](Engine& e, double v) { return e.SetLineInput(j, v); });
  b.Number(p + "input.gain", "factor", 0.0, 4.0, ok([j](Engine& e, double v) { e.SetInputGain(j, v); }));
  b.Mod(p + "input.gain.mod", [j](Engine& e, int32_t s, double d) {
    e.SetInputGainMod(j, s, d);
    return true;
  });
  b.Number(p + "offset.left", "s", 0.0, 0.5, ok([j](Engine& e, double v) { e.SetOffset(j, 0, v); }));
  b.Number(p + "offset.right", "s", 0.0, 0.5, ok([j](Engine& e, double v) { e.SetOffset(j, 1, v); }));
  b.Choice(p + "mode", {"FORWARD", "BACKWARD", "GRAIN", "TAPPED"}, {"forward", "reverse", "grain", "tapped"},
           [j](Engine& e, double v) { return e.SetLineMode(j, v); });
  b.Choice(p + "route", {"DUAL", "PP-L", "PP-ML", "PP-R", "PP-MR", "PP-L+R", "MIX", "M-L", "M-R"}, {},
           [j](Engine& e, double v) { return e.SetRoute(j, v); });
  b.Switch(p + "proportional", ok([j](Engine& e, double v) { e.SetProportionalFeedback(j, v != 0.0); }));
  b.Number(p + "time.factor", "1 = seconds, else beats", 0.0, 64.0,
           ok([j](Engine& e, double v) { e.SetTimeFactor(j, v); }));
  b.Number(p + "time.left", "s or beats", 0.0, 64.0, ok([j](Engine& e, double v) { e.SetTime(j, 0, v); }));
  b.Number(p + "time.right", "s or beats", 0.0, 64.0, ok([j](Engine& e, double v) { e.SetTime(j, 1, v); }));
  b.Number(p + "spread.left", "samples", -1e6, 1e6, ok([j](Engine& e, double v) { e.SetSpread(j, 0, v); }));
  b.Number(p + "spread.right", "samples", -1e6, 1e6, ok([j](Engine& e, double v) { e.SetSpread(j, 1, v); }));
  b.Number(p + "feedback", "", 0.0, 1.6, ok([j](Engine& e, double v) { e.SetFeedback(j, v); }));
  b.Mod(p + "feedback.mod", [j](Engine& e, int32_t s, double d) {
    e.SetFeedbackMod(j, s, d);
    return true;
  });
  b.Number(p + "mod.depth", "", -1e6, 1e6, ok([j](Engine& e, double v) { e.SetLineModDepth(j, v); }));
  b.Number(p + "delay.gain", "factor", 0.0, 1.0, ok([j](Engine& e, double v) { e.SetOutputFactor(j, v); }));
  b.Number(p + "direct.gain", "factor", 0.0, 1.0, ok([j](Engine& e, double v) { e.SetDirect(j, v); }));
  b.Number(p + "pan", "", -1.0, 1.0, ok([j](Engine& e, double v) { e.SetPan(j, v); }));
  b.Mod(p + "pan.mod", [j](Engine& e, int32_t s, double d) {
    e.SetPanMod(j, s, d);
    return true;
  });
  b.Number(p + "level", "factor", 0.0, 4.0, ok([j](Engine& e, double v) { e.SetLevel(j, v); }));
  b.Mod(p + "level.mod", [j](Engine& e, int32_t s, double d) {
    e.SetLevelMod(j, s, d);
    return true;
  });
  b.Number(p + "width", "%", 0.0, 200.0, ok([j](Engine& e, double v) { e.SetWidth(j, v); }));
  b.Switch(p + "pan.first", ok([j](Engine& e, double v) { e.SetPanBeforeWidth(j, v != 0.0); }));
  b.Choice(p + "output", {"NORM", "SWAP", "MUTE"}, {}, [j](Engine& e, double v) { return e.SetOutputMode(j, v); });
  b.Switch(p + "send.on", ok([j](Engine& e, double v) { e.SetMasterSendOn(j, v != 0.0); }));
  b.Number(p + "send", "", 0.0, 1.0, ok([j](Engine& e, double v) { e.SetSend(j, v); }));
  b.Mod(p + "send.mod", [j](Engine& e, int32_t s, double d) {
    e.SetSendMod(j, s, d);
    return true;
  });
  b.Choice(p + "send.source", kPoints, {"input", "pre", "delay", "post", "out"},
           [j](Engine& e, double v) { return e.SetSendSource(j, v); });
  // OFF takes index 0 in the list, so one is subtracted: OFF becomes -1, INPUT 0 and OUT 4. The
  // points then carry the same numbers as in send.source.
  b.Choice(p + "direct.out", {"OFF", "INPUT", "PRE FX", "DELAY", "POST FX", "OUT"},
           {"off", "input", "pre", "delay", "post", "out"},
           [j](Engine& e, double v) { return e.SetDirectOut(j, v - 1.0); });
  b.Choice(p + "reverse.trigger", kTriggers, {}, [j](Engine& e, double v) { return e.SetReverseTrigger(j, v); });
  // Left and right have a delay object each; these settings go to both, so the two channels stay
  // alike.
  auto both = [j](auto f) {
    return [j, f](Engine& e, double v) {
      f(e.Delay(j, 0), v);
      f(e.Delay(j, 1), v);
      return true;
    };
  };
  b.Switch(p + "lowpass.on", both([](KVQMultiDelay& d, double v) { d.SetLowpassOn(v != 0.0); }));
  b.Switch(p + "highpass.on", both([](KVQMultiDelay& d, double v) { d.SetHighpassOn(v != 0.0); }));
  b.Number(p + "lowpass.cutoff", "knob", 0.0, 1.0, both([](KVQMultiDelay& d, double v) { d.lowpass.SetParam(0, v); }));
  b.Number(p + "highpass.cutoff", "knob", 0.0, 1.0,
           both([](KVQMultiDelay& d, double v) { d.highpass.SetParam(0, v); }));
  // Acts as a push button: 1 requests a jump in both channels, and 0 is accepted without doing
  // anything.
  b.Switch(p + "jump", both([](KVQMultiDelay& d, double v) {
             if (v != 0.0) d.RequestJump();
           }));
  b.Number(p + "reverse.fade", "ms", 0.0, 2000.0, both([](KVQMultiDelay& d, double v) { d.SetReverseFadeMs(v); }));
  b.Number(p + "grain.fade", "ms (0 automatic)", 0.0, 400.0,
           both([](KVQMultiDelay& d, double v) { d.SetGrainFadeMs(v); }));
  b.Number(p + "grain.speed", "", -1.0, 1.0, both([](KVQMultiDelay& d, double v) { d.SetGrainSpeed(v); }));
  b.Number(p + "grain.size", "ms", 1.0, 400.0, both([](KVQMultiDelay& d, double v) { d.SetGrainSizeMs(v); }));
  b.Number(p + "grain.position", "", 0.0, 1.0, both([](KVQMultiDelay& d, double v) { d.SetPosition(v); }));
  static const char* kDelayMods[5] = {"time", "position", "speed", "size", "taptime"};
  // The position in kDelayMods is the number SetDelayMod receives, so "speed" is 2. The list order
  // must follow the engine's numbering.
  for (int32_t w = 0; w < 5; ++w)
    b.Mod(p + "mod." + kDelayMods[w], [j, w](Engine& e, int32_t s, double d) { return e.SetDelayMod(j, w, s, d); });
  static const char* kKinds[3] = {"pre", "feedback", "post"};
  for (int32_t kind = 0; kind < 3; ++kind) {
    int32_t slot = j + 4 * kind;
    std::string q = p + kKinds[kind];
    // An effect id, or its name in the picker of this slot kind.
    b.Choice(q + ".effect", EffectNamesById(kind == 1), {}, [slot](Engine& e, double v) {
      int32_t id = int32_t(v);
      // The number range covers ids that no effect may stand behind, so existence is checked
      // before the slot is replaced. Id 0 skips that check because it means an empty slot.
      if (double(id) != v || (id != 0 && !SlotEffectExists(id))) return false;
      return e.ReplaceSlot(slot, id);
    });
    b.Switch(q + ".on", ok([slot](Engine& e, double v) { e.SetSlotOn(slot, v != 0.0); }));
    for (int32_t k = 0; k < 5; ++k) {
      std::string pk = q + ".param" + std::to_string(k + 1);
      b.Number(pk, "effect value", -1e6, 1e6, ok([slot, k](Engine& e, double v) { e.SetSlotParam(slot, k, v); }));
      b.Mod(pk + ".mod", [slot, k](Engine& e, int32_t s, double d) { return e.SetSlotParamMod(slot, k, s, d); });
      // A shorter second name for the same parameter: "line1.pre.p1" and "line1.pre.param1" call
      // the same setter. The modulation pair exists under the long name alone.
      b.Number(q + ".p" + std::to_string(k + 1), "effect value", -1e6, 1e6,
               ok([slot, k](Engine& e, double v) { e.SetSlotParam(slot, k, v); }));
    }
    b.Mod(q + ".wet.mod", [slot](Engine& e, int32_t s, double d) { return e.SetSlotWetMod(slot, s, d); });
  }
  b.Switch(p + "matrix.on", ok([j](Engine& e, double v) { e.SetMatrixOn(j, v != 0.0); }));
  for (int32_t k = 0; k < 4; ++k)
    b.Number(p + "matrix.from" + std::to_string(k + 1), "gain", -2.0, 2.0,
             ok([j, k](Engine& e, double v) { e.SetMatrixGain(j, k, v); }));
  // Users count taps from 1 and the engine wants the index of the last one, so 16 taps become 15.
  b.Number(p + "taps", "count", 1.0, 16.0, [j](Engine& e, double v) { return e.SetLastTap(j, v - 1.0); });
  Texts fbTaps = {"LENGTH"};
  for (int32_t k = 1; k <= 16; ++k) fbTaps.push_back(std::to_string(k));
  // The texts after LENGTH are digits equal to their own index, so "3" means the third tap whether
  // it is matched as a text or read as a number.
  b.Choice(p + "taps.feedback", fbTaps, {"last"}, [j](Engine& e, double v) {
    // LENGTH, or "last", is replaced by the line's last tap as it stands at this moment; other
    // values lose one to become a zero-based index. A set-up that uses it should therefore give
    // the number of taps first.
    return e.SetFeedbackTap(j, v == 0.0 ? double(e.GetLine(j).lastTap) : v - 1.0);
  });
  b.Choice(p + "taps.out", {"LAST", "ALL"}, {}, ok([j](Engine& e, double v) { e.SetTapToDelayOut(j, v != 0.0); }));
  b.Number(p + "taps.timebase", "beats per step (0 free)", 0.0, 16.0,
           ok([j](Engine& e, double v) { e.SetTapTimebase(j, v); }));
  b.Number(p + "taps.time", "s", 0.0, 8.0, ok([j](Engine& e, double v) { e.SetFreeTapTime(j, v); }));
  b.Number(p + "taps.swell", "", 0.0, 1.0, ok([j](Engine& e, double v) { e.SetSwell(j, v); }));
  b.Number(p + "taps.swing", "", -1.0, 1.0, ok([j](Engine& e, double v) { e.SetSwing(j, v); }));
  static const char* kStepKinds[3] = {"time", "level", "pan"};
  for (int32_t kind = 0; kind < 3; ++kind) {
    // The pan row ends in ".width" and the other two in ".depth", though the three use the same
    // setter and range.
    b.Number(p + "taps." + kStepKinds[kind] + (kind == 2 ? ".width" : ".depth"), "", -4.0, 4.0,
             [j, kind](Engine& e, double v) { return e.SetTapStepDepth(j, kind, v); });
    // Step names run from 1 to 16 and the index from 0 to 15, so "taps.level.1" writes step 0 of
    // kind 1.
    for (int32_t k = 0; k < 16; ++k)
      b.Number(p + "taps." + kStepKinds[kind] + "." + std::to_string(k + 1), "", -1.0, 1.0,
               [j, kind, k](Engine& e, double v) { return e.SetTapStep(j, kind, k, v); });
  }
  b.Choice(p + "taps.pan.mode", {"STEREO", "DUAL MONO", "LEFT", "RIGHT"}, {"stereo", "dual", "left", "right"},
           [j](Engine& e, double v) { return e.SetTapPanMode(j, v); });
  b.Number(p + "taps.left", "mask", 0.0, 65535.0, [j](Engine& e, double v) { return e.SetTapMask(2 * j, v); });
  b.Number(p + "taps.right", "mask", 0.0, 65535.0, [j](Engine& e, double v) { return e.SetTapMask(2 * j + 1, v); });
  b.Number(p + "taps.fx", "mask", 0.0, 65535.0, [j](Engine& e, double v) { return e.SetTapMask(8 + j, v); });
  Texts fxParams = {"OFF", "PARAMETER 1", "PARAMETER 2", "PARAMETER 3", "PARAMETER 4", "PARAMETER 5"};
  // Two lanes with the same choices, so the tap effects can drive up to two parameters of a line;
  // index 0 is OFF and index 1 is parameter 1.
  for (int32_t lane = 0; lane < 2; ++lane)
    b.Choice(p + "taps.fx.param" + std::to_string(lane + 1), fxParams, {"off", "p1", "p2", "p3", "p4", "p5"},
             [j, lane](Engine& e, double v) { return e.SetTapFxParam(j, lane, v); });
}

// Adds the rows of two envelopes, four LFOs, four gates and four logic units. Many closures write
// fields of a unit directly instead of going through an engine setter; they count on
// ApplyEngineSetting holding the engine's locks while they run.
void AddModulatorSettings(TableBuilder& b) {
  auto ok = [](auto f) {
    return [f](Engine& e, double v) {
      f(e, v);
      return true;
    };
  };
  for (int32_t u = 0; u < 2; ++u) {
    std::string p = "env" + std::to_string(u + 1) + ".";
    b.Switch(p + "on", ok([u](Engine& e, double v) { e.SetEnvelopeOn(u, v != 0.0); }));
    // These texts have no space before the slot number ("SLOT1 M"), unlike the line inputs ("SLOT
    // 1"). Apart from case the match is exact, so the two spellings can't be swapped. Short forms
    // cover the first three entries.
    b.Choice(p + "source",
             {"IN MONO", "IN LEFT", "IN RIGHT", "SLOT1 M", "SLOT1 L", "SLOT1 R", "SLOT2 M", "SLOT2 L", "SLOT2 R",
              "SLOT3 M", "SLOT3 L", "SLOT3 R", "SLOT4 M", "SLOT4 L", "SLOT4 R", "SIDECHAIN", "MASTER FX"},
             {"mono", "left", "right"}, [u](Engine& e, double v) { return e.SetEnvelopeSource(u, v); });
    b.Switch(p + "listen", ok([u](Engine& e, double v) { e.SetEnvelopeListen(u, v != 0.0); }));
    // FOLLOWER is index 0, so the flag is true for 0 and false for GATE.
    b.Choice(p + "mode", {"FOLLOWER", "GATE"}, {}, ok([u](Engine& e, double v) { e.GetEnvelope(u).follower = v == 0.0; }));
    b.Choice(p + "output", {"LOGARITHMIC", "LINEAR"}, {"log", "lin"},
             ok([u](Engine& e, double v) { e.GetEnvelope(u).linear = v != 0.0; }));
    b.Number(p + "gain", "factor", 0.0, 100.0, ok([u](Engine& e, double v) { e.GetEnvelope(u).inputGain = v; }));
    b.Number(p + "attack", "ms", 0.0, 10000.0, ok([u](Engine& e, double v) { e.GetEnvelope(u).SetAttackTime(v); }));
    b.Number(p + "release", "ms", 0.0, 30000.0, ok([u](Engine& e, double v) { e.GetEnvelope(u).SetReleaseTime(v); }));
    b.Number(p + "hold", "ms", 0.0, 10000.0, ok([u](Engine& e, double v) {
               // Converts to seconds and puts a floor of one microsecond under the hold, because a
               // time of 0 would divide by zero in the next step.
               double t = v < 0.001 ? 0.000001 : v * 0.001;
               // The share of the hold that passes per sample: 10 ms at 48000 Hz is 480 samples,
               // so the rate is 1/480. It depends on the sample rate in force at the time of the
               // call.
               e.GetEnvelope(u).holdRate = 1.0 / (t * e.Context().Rate());
             }));
    b.Number(p + "threshold", "factor", 0.0, 1.0, ok([u](Engine& e, double v) { e.GetEnvelope(u).gateThreshold = v; }));
    b.Number(p + "depth", "", 0.0, 1.0, ok([u](Engine& e, double v) { e.GetEnvelope(u).depthValue = v; }));
    b.Number(p + "locut", "knob", 0.0, 1.0, ok([u](Engine& e, double v) { e.GetEnvelope(u).sideHighpass.SetParam(0, v); }));
    b.Number(p + "hicut", "knob", 0.0, 1.0, ok([u](Engine& e, double v) { e.GetEnvelope(u).sideLowpass.SetParam(0, v); }));
  }
  for (int32_t f = 0; f < 4; ++f) {
    std::string p = "lfo" + std::to_string(f + 1) + ".";
    b.Switch(p + "on", ok([f](Engine& e, double v) { e.SetLfoOn(f, v != 0.0); }));
    b.Number(p + "rate", "Hz", 0.0, 500.0, ok([f](Engine& e, double v) { e.Lfo(f).rate = v; }));
    // The factor is multiplied by the tempo, so 0.0083333 gives about 1 Hz at 120 BPM.
    b.Number(p + "sync", "Hz per BPM (0 free)", 0.0, 64.0, ok([f](Engine& e, double v) { e.Lfo(f).syncValue = v; }));
    // Installs a pointer to one of the shared static tables, so LFOs with the same wave read the
    // same data and must not write to it.
    b.Choice(p + "wave", {"SINE", "RAMP", "TRIANGLE", "SQUARE"}, {}, ok([f](Engine& e, double v) {
               e.Lfo(f).table = WaveTable(int32_t(v));
             }));
    b.Number(p + "length", "entries", 1.0, 4096.0, ok([f](Engine& e, double v) { e.Lfo(f).SetTableLength(v); }));
    b.Number(p + "phase", "entries", 0.0, 4095.0, ok([f](Engine& e, double v) { e.Lfo(f).SetPhaseOffset(v); }));
    b.Switch(p + "reverse", ok([f](Engine& e, double v) { e.Lfo(f).reverse = v != 0.0; }));
    b.Switch(p + "loop", ok([f](Engine& e, double v) { e.Lfo(f).loop = v != 0.0; }));
    b.Switch(p + "latch", ok([f](Engine& e, double v) { e.Lfo(f).latch = v != 0.0; }));
    b.Switch(p + "hold", ok([f](Engine& e, double v) { e.Lfo(f).sampleHold = v != 0.0; }));
    b.Choice(p + "trigger", kTriggers, {}, [f](Engine& e, double v) { return e.SetLfoTrigger(f, v); });
    b.Mod(p + "fm", [f](Engine& e, int32_t s, double d) { return e.SetLfoFrequencyMod(f, s, d); });
    b.Number(p + "depth", "", -1.0, 1.0, ok([f](Engine& e, double v) { e.Lfo(f).depth = v; }));
    b.Number(p + "offset", "", -1.0, 1.0, ok([f](Engine& e, double v) { e.Lfo(f).offset = v; }));
    b.Number(p + "scale", "", -4.0, 4.0, ok([f](Engine& e, double v) { e.Lfo(f).tableScale = v; }));
    b.Number(p + "final", "", -4.0, 4.0, ok([f](Engine& e, double v) { e.Lfo(f).finalScale = v; }));
    b.Number(p + "glide", "coefficient", 0.0, 1.0, ok([f](Engine& e, double v) { e.Lfo(f).glide = v; }));
  }
  for (int32_t g = 0; g < 4; ++g) {
    std::string p = "gate" + std::to_string(g + 1) + ".";
    b.Switch(p + "on", ok([g](Engine& e, double v) { e.SetGateOn(g, v != 0.0); }));
    // Sixteen steps can be set regardless of the current length; "step.1" is index 0.
    for (int32_t k = 0; k < 16; ++k)
      b.Number(p + "step." + std::to_string(k + 1), "", -1.0, 1.0, ok([g, k](Engine& e, double v) { e.Gate(g).SetStep(k, v); }));
    b.Number(p + "length", "steps", 1.0, 16.0, ok([g](Engine& e, double v) { e.Gate(g).SetLength(v); }));
    b.Choice(p + "trigger", kTriggers, {}, [g](Engine& e, double v) { return e.SetGateTrigger(g, v); });
    b.Number(p + "rate", "steps per beat", 0.0, 64.0, ok([g](Engine& e, double v) { e.Gate(g).SetStepRate(v); }));
    b.Choice(p + "clock", {"FREE", "SYNC"}, {}, ok([g](Engine& e, double v) { e.Gate(g).SetClockMode(v); }));
    b.Choice(p + "direction", {"FORWARD", "BACKWARD", "FORWARD/BACKWARD", "RANDOM"}, {"fwd", "bwd", "fwdbwd", "random"},
             ok([g](Engine& e, double v) { e.Gate(g).SetDirection(v); }));
    b.Number(p + "scale", "", -1.0, 1.0, ok([g](Engine& e, double v) { e.Gate(g).stepScale = v; }));
    b.Number(p + "offset", "", -1.0, 1.0, ok([g](Engine& e, double v) { e.Gate(g).stepOffset = v; }));
    b.Number(p + "output", "", -1.0, 1.0, ok([g](Engine& e, double v) { e.Gate(g).outputScale = v; }));
    b.Number(p + "glide", "ms", 0.0, 10000.0, ok([g](Engine& e, double v) { e.Gate(g).SetGlideMs(v); }));
  }
  for (int32_t f = 0; f < 4; ++f) {
    std::string p = "logic" + std::to_string(f + 1) + ".";
    b.Switch(p + "on", ok([f](Engine& e, double v) { e.SetLogicOn(f, v != 0.0); }));
    // The two inputs of a logic unit are full source and depth pairs, giving names such as
    // "logic1.in2.source".
    for (int32_t w = 0; w < 2; ++w)
      b.Mod(p + "in" + std::to_string(w + 1), [f, w](Engine& e, int32_t s, double d) {
        return e.SetLogicSource(f, w, s, d);
      });
    b.Choice(p + "op", {"ADD", "MULTIPLY", "MIN", "MAX", "ABS MIN", "ABS MAX", "GATE", "HIGHER", "LOWER"}, {},
             [f](Engine& e, double v) { return e.SetLogicOp(f, v); });
    b.Number(p + "smoothing", "coefficient", 0.0, 1.0, ok([f](Engine& e, double v) { e.Logic(f).smoothing = v; }));
    b.Number(p + "depth", "", -4.0, 4.0, ok([f](Engine& e, double v) { e.Logic(f).outputDepth = v; }));
    b.Mod(p + "depth.mod", [f](Engine& e, int32_t s, double d) { return e.SetLogicDepthMod(f, s, d); });
  }
}

// Adds the rows without a line or unit number: levels, the master effect, the limiter, the global
// modulator and the factors that act on the delay lines together.
void AddMasterSettings(TableBuilder& b) {
  auto ok = [](auto f) {
    return [f](Engine& e, double v) {
      f(e, v);
      return true;
    };
  };
  b.Number("dry", "factor", 0.0, 4.0, ok([](Engine& e, double v) { e.SetDryLevel(v); }));
  b.Number("wet", "factor", 0.0, 4.0, ok([](Engine& e, double v) { e.SetWetLevel(v); }));
  b.Number("output", "factor", 0.0, 4.0, ok([](Engine& e, double v) { e.SetOutputLevel(v); }));
  b.Number("trim", "factor", 0.0, 4.0, ok([](Engine& e, double v) { e.SetTrimGain(v); }));
  b.Choice("master.effect", {"OFF", "VELLUM", "REVERB", "ROOM", "FIX EQ", "2 BAND EQ", "LO/HI SHELF", "DRIVE LP+HP"},
           {"off", "vellum", "reverb", "room", "fixeq", "2band", "shelf", "drive"}, [](Engine& e, double v) {
             // The effect is switched first, and a refusal leaves its state and bypass flag
             // untouched. The pointer test below covers a choice for which MasterEffect returns no
             // object.
             if (!e.SetMasterEffect(v)) return false;
             // The chosen effect starts cleared and not bypassed (the
             // structure lock is held here).
             if (DSPShell* m = e.MasterEffect(int32_t(v))) {
               m->ClearState();
               m->bypass = 0;
             }
             return true;
           });
  // The four generic parameters share one very wide range because their meaning and scale depend
  // on the chosen effect.
  for (int32_t k = 0; k < 4; ++k)
    b.Number("master.p" + std::to_string(k + 1), "effect value", -1e12, 1e12,
             ok([k](Engine& e, double v) { e.SetMasterParam(k, v); }));
  b.Number("master.level", "factor", 0.0, 4.0, ok([](Engine& e, double v) { e.SetMasterFxLevel(v); }));
  b.Number("width", "%", 0.0, 200.0, ok([](Engine& e, double v) { e.SetGlobalWidth(v); }));
  b.Choice("limiter.mode", {"OFF", "SLOW I", "SLOW II", "FAST"}, {"off", "slow1", "slow2", "fast"},
           [](Engine& e, double v) { return e.SetLimiterMode(v); });
  b.Number("limiter.gain", "dB", -24.0, 24.0, ok([](Engine& e, double v) { e.SetLimiterGain(v); }));
  b.Number("mod.depth", "", -1e6, 1e6, ok([](Engine& e, double v) { e.SetMainModDepth(v); }));
  b.Number("mod.rate", "Hz", 0.0, 1000.0, ok([](Engine& e, double v) { e.SetMainModRate(v); }));
  b.Choice("mod.wave", {"CHAOS", "SINE", "RAMP UP", "RAMP DOWN", "SQUARE", "TRIANGLE"}, {}, [](Engine& e, double v) {
    return e.SetMainModWave(v);
  });
  b.Number("mod.offset", "", -1.0, 1.0, ok([](Engine& e, double v) { e.SetMainModOffset(v); }));
  b.Number("mod.level", "", -4.0, 4.0, ok([](Engine& e, double v) { e.SetMainModLevel(v); }));
  b.Number("feedback.master", "", -1.6, 1.6, ok([](Engine& e, double v) { e.SetFeedbackMaster(v); }));
  b.Number("time.scale", "factor", 0.0, 4.0, ok([](Engine& e, double v) { e.SetDelayTimeScale(v); }));
}

// The order must match the choices of the "setup" row, since ApplyEngineSetting uses the parsed
// index to pick a name from here. A new set-up needs an entry in both places, a wider maximum in
// that row and a branch in EngineSetupLines.
const std::vector<std::string>& SetupNames() {
  static const std::vector<std::string> names = {"default", "heavy"};
  return names;
}

}  // namespace

// The table is built on the first call, which the language makes safe across threads, and is
// constant afterwards. Pointers and references to its rows therefore stay valid until the program
// ends.
const std::vector<EngineSetting>& EngineSettingTable() {
  static const std::vector<EngineSetting> table = [] {
    TableBuilder b;
    // The null closure must not be called; ApplyEngineSetting handles this kind before it reaches
    // the apply step.
    b.table.push_back({"setup", "set-up", 0.0, 1.0, SettingKind::Setup, {"DEFAULT", "HEAVY"}, {}, nullptr});
    for (int32_t j = 0; j < 4; ++j) AddLineSettings(b, j);
    AddMasterSettings(b);
    AddModulatorSettings(b);
    // The explicit move matters: returning a member of a local object would otherwise copy the
    // whole vector with its closures.
    return std::move(b.table);
  }();
  return table;
}

// Ignores case and surrounding blanks in the query. The names in the table are compared as stored,
// so a new row needs a lower-case name or it can't be found. Returns null for an unknown name, and
// the first match if a name occurs twice.
const EngineSetting* FindEngineSetting(std::string_view name) {
  std::string key = Lower(Trim(name));
  for (const EngineSetting& s : EngineSettingTable())
    if (s.name == key) return &s;
  return nullptr;
}

// Tries the texts of a choice first and then falls back to a plain number, so "GRAIN", "grain" and
// "2" select the same line mode. *value is written on success alone; a refused text leaves the
// caller's variable as it was.
bool ParseSettingValue(const EngineSetting& s, std::string_view text, double* value) {
  std::string t(Trim(text));
  if (t.empty()) return false;
  if (s.kind == SettingKind::Choice || s.kind == SettingKind::Setup) {
    std::string lower = Lower(t);
    for (size_t i = 0; i < s.choices.size(); ++i) {
      // The choices are lowered for the comparison but the short forms are not, so short forms
      // must be written in lower case. The size test allows for lists shorter than the choices.
      if (Lower(s.choices[i]) == lower || (i < s.shortForms.size() && !s.shortForms[i].empty() && s.shortForms[i] == lower)) {
        *value = double(i);
        return true;
      }
    }
    // A set-up must be given by name; "0" or "1" is refused here instead of being read as an
    // index.
    if (s.kind == SettingKind::Setup) return false;
  }
  // strtod reports overflow through errno but doesn't reset it on success, so a leftover error
  // from earlier code would otherwise reject a good number.
  errno = 0;
  char* end = nullptr;
  double v = std::strtod(t.c_str(), &end);
  // Refuses "1e999" by errno, "abc" because nothing was read and "0.5s" because of the tail. The
  // finite test must come before the range test: strtod accepts "nan", and a NaN would pass both
  // comparisons below.
  if (errno != 0 || end == t.c_str() || *end != '\0' || !std::isfinite(v)) return false;
  // Values outside the range are refused, not clamped; both ends are allowed.
  if (v < s.min || v > s.max) return false;
  // Switches and choices are later used as flags or indices, so 1.5 is refused while "1.0" passes.
  if (s.kind != SettingKind::Number && v != std::floor(v)) return false;
  *value = v;
  return true;
}

// Returns the set-up as setting lines in the order they are to be applied. A later line overrides
// an earlier one for the same setting, which is how the scene at the end builds on the neutral
// base before it. An unknown name gives an empty list.
std::vector<std::string> EngineSetupLines(std::string_view name) {
  std::string n = Lower(Trim(name));
  std::vector<std::string> lines;
  if (n != "default" && n != "heavy") return lines;
  // Everything off or neutral first.
  for (int32_t j = 1; j <= 4; ++j) {
    std::string p = "line" + std::to_string(j) + ".";
    // Each entry gets the line's prefix and is applied to the four lines alike. An effect is
    // emptied by its id 0, which the parser accepts as a number because no effect name matches it.
    for (const char* s : {"on=0", "delay=1", "input=stereo", "input.gain=1", "mode=forward", "route=dual",
                          "feedback=0", "time.factor=1", "time.left=0.5", "time.right=0.5", "delay.gain=1",
                          "direct.gain=0", "pan=0", "level=1", "width=100", "output=norm", "send.on=0",
                          "lowpass.on=0", "highpass.on=0", "pre.effect=0", "feedback.effect=0", "post.effect=0",
                          "matrix.on=0", "mod.depth=0", "taps.timebase=0", "taps.time.depth=1",
                          "taps.left=65535", "taps.right=65535", "taps.pan.mode=stereo"})
      lines.push_back(p + s);
  }
  for (const char* s : {"dry=1", "wet=1", "output=1", "trim=1", "master.effect=off", "width=100", "limiter.mode=off",
                        "mod.depth=0", "feedback.master=0", "time.scale=1", "env1.on=0", "env2.on=0"})
    lines.push_back(s);
  // The switch of each LFO, gate and logic unit goes off here; their other settings keep the
  // values they had.
  for (int32_t f = 1; f <= 4; ++f) {
    lines.push_back("lfo" + std::to_string(f) + ".on=0");
    lines.push_back("gate" + std::to_string(f) + ".on=0");
    lines.push_back("logic" + std::to_string(f) + ".on=0");
  }
  if (n == "default") {
    for (const char* s : {"line1.on=1", "line1.mode=forward", "line1.time.left=0.5", "line1.time.right=0.5",
                          "line1.feedback=0.5"})
      lines.push_back(s);
    return lines;
  }
  const char* heavy[] = {
      // Line 1: forward with filters, a PRE filter and a FEEDBACK compressor,
      // its time moved by LFO 1 and the global modulator.
      "line1.on=1", "line1.mode=forward", "line1.time.left=0.35", "line1.time.right=0.5", "line1.feedback=0.6",
      "line1.lowpass.on=1", "line1.lowpass.cutoff=0.8", "line1.highpass.on=1", "line1.highpass.cutoff=0.1",
      "line1.pre.effect=31", "line1.pre.on=1", "line1.pre.param1=0.7", "line1.pre.param2=0.3",
      "line1.feedback.effect=37", "line1.feedback.on=1", "line1.feedback.param1=0.5", "line1.feedback.param2=4",
      "line1.mod.time.source=lfo1", "line1.mod.time.depth=40", "line1.mod.depth=20", "line1.pan=-0.3",
      "line1.direct.out=out",
      // Line 2: reverse, a POST peak filter.
      "line2.on=1", "line2.mode=reverse", "line2.time.left=0.8", "line2.time.right=0.7", "line2.feedback=0.4",
      "line2.reverse.fade=20", "line2.post.effect=33", "line2.post.on=1", "line2.post.param1=0.5",
      "line2.post.param4=0.7", "line2.mod.depth=10", "line2.input=slot 1", "line2.pan=0.3",
      // Line 3: grain with modulated speed and size.
      "line3.on=1", "line3.mode=grain", "line3.time.left=0.6", "line3.time.right=0.65", "line3.feedback=0.5",
      "line3.grain.size=120", "line3.grain.speed=0.25", "line3.mod.speed.source=lfo2", "line3.mod.speed.depth=0.3",
      "line3.mod.size.source=gate1", "line3.mod.size.depth=0.2", "line3.route=pp-l", "line3.pre.effect=36",
      "line3.pre.on=1", "line3.pre.param4=0.3",
      // Line 4: 16 taps with swell and a filter on every tap.
      "line4.on=1", "line4.mode=tapped", "line4.taps=16", "line4.taps.feedback=4", "line4.taps.time=0.11",
      "line4.taps.swell=0.5", "line4.taps.swing=0.2", "line4.taps.pan.width=0.8", "line4.taps.level.depth=-0.2",
      "line4.feedback=0.5", "line4.post.effect=31", "line4.post.on=1", "line4.post.param1=0.6", "line4.taps.fx=65535",
      "line4.taps.fx.param1=p1", "line4.taps.out=all", "line4.input=slot 1+2",
      // Master, modulators.
      "limiter.mode=slow1", "mod.depth=30", "mod.rate=0.5", "dry=0.8", "wet=0.9",
      "env1.on=1", "env1.source=mono", "env1.attack=5", "env1.release=150",
      "env2.on=1", "env2.source=slot1 m", "env2.mode=gate", "env2.threshold=0.05",
      "lfo1.on=1", "lfo1.wave=sine", "lfo1.rate=0.7", "lfo1.glide=0.5",
      "lfo2.on=1", "lfo2.wave=triangle", "lfo2.sync=0.0083333", "lfo2.trigger=bar",
      "lfo3.on=1", "lfo3.wave=square", "lfo3.hold=1", "lfo3.rate=3",
      "lfo4.on=1", "lfo4.wave=ramp", "lfo4.rate=0.2", "lfo4.reverse=1", "lfo4.fm.source=env1", "lfo4.fm.depth=0.1",
      "gate1.on=1", "gate1.length=8", "gate1.rate=2", "gate1.step.1=1", "gate1.step.3=0.5", "gate1.step.6=0.8",
      "gate2.on=1", "gate2.direction=random", "gate2.length=16", "gate3.on=1", "gate3.clock=free", "gate3.rate=4",
      "gate4.on=1", "gate4.trigger=env1", "gate4.clock=free",
      "logic1.on=1", "logic1.in1.source=lfo1", "logic1.in2.source=gate1", "logic1.op=multiply",
      "logic2.on=1", "logic2.in1.source=env1", "logic2.in2.source=lfo2", "logic2.op=max", "logic2.smoothing=0.9",
      "logic3.on=1", "logic3.in1.source=lfo3", "logic3.op=gate", "logic3.in2.source=env2",
      "logic4.on=1", "logic4.in1.source=logic1", "logic4.op=higher", "logic4.in2.source=lfo4",
      "line2.feedback.mod.source=logic2", "line2.feedback.mod.depth=0.2", "line1.pan.mod.source=lfo3",
      "line1.pan.mod.depth=0.3", "line3.level.mod.source=gate2", "line3.level.mod.depth=0.3"};
  for (const char* s : heavy) lines.push_back(s);
  return lines;
}

// Applies one "name=value" text. UnknownName means that there is no equals sign or no such row;
// BadValue means that the text doesn't parse for that row or that the engine refused the value.
// Blanks around the name and the value are ignored, so " Line1.On = 1 " works.
SettingResult ApplyEngineSetting(Engine& engine, std::string_view text) {
  size_t eq = text.find('=');
  if (eq == std::string_view::npos) return SettingResult::UnknownName;
  const EngineSetting* s = FindEngineSetting(text.substr(0, eq));
  if (!s) return SettingResult::UnknownName;
  double v = 0.0;
  // Parsing needs nothing but the constant table, so it happens before the locks, and malformed
  // text doesn't hold up other threads.
  if (!ParseSettingValue(*s, text.substr(eq + 1), &v)) return SettingResult::BadValue;
  // Edit lock before structure lock: code that takes both must keep this order to avoid a
  // deadlock. They have to be recursive, because a set-up calls this function again on the same
  // thread while holding them.
  std::lock_guard<std::recursive_mutex> edit(engine.EditLock());
  std::lock_guard<std::recursive_mutex> lock(engine.StructureLock());
  if (s->kind == SettingKind::Setup) {
    // Both locks stay held over the whole list, so a thread that needs either one can't get in
    // between two lines. The first failing line ends the run, and the lines before it remain
    // applied. No set-up line names "setup" itself, so the recursion goes one level deep.
    for (const std::string& line : EngineSetupLines(SetupNames()[size_t(v)]))
      if (ApplyEngineSetting(engine, line) != SettingResult::Ok) return SettingResult::BadValue;
    return SettingResult::Ok;
  }
  // A false from the closure means the engine turned down a value that was within the row's range,
  // such as the id of an effect that doesn't exist.
  return s->apply(engine, v) ? SettingResult::Ok : SettingResult::BadValue;
}
