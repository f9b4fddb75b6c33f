/*
 * Turns each call the model makes on its editor into one line of text, a fixed leading word
 * followed by the arguments, and touches no real control. The overrides only build their line and
 * hand it to Add, which stores it with the calling thread's id under a mutex. The query methods
 * work on a copy taken by Calls under the same mutex, so a test can search the record while other
 * threads still add to it. Tests compare these lines as text, so the wording, spacing and number
 * format of each line are part of what they rely on.
 */
#include "recording_editor_port.h"

#include <cstdio>

namespace {

// The role's numeric value is the index into the table, so the names must stand in the order of
// the EditorRole values; a role inserted in the middle needs its name at the same place, or the
// later ones are recorded under wrong names. A value past the end gives "?" instead of reading
// beyond the table.
const char* RoleName(EditorRole r) {
  static const char* const kNames[] = {
      "line-extras",      "level-knob",       "level-companion",   "level-caption",       "delay-section",
      "input-selector",   "send-controls",    "route-control",     "slot-on",             "slot-knob",
      "slot-companion",   "slot-depth",       "slot-remote",       "slot-caption",        "tap-param-menu",
      "lane-steps",       "tap-step-editor",  "gate-step-editor",  "step-depth-caption",  "delay-caption",
      "delay-mod-depth",  "delay-mod-remote", "lfo-rate-depth",    "lfo-rate-remote",     "lfo-caption",
      "lfo-meter",        "gate-caption",     "gate-meter",        "gate-sync",           "env-meter",
      "env-threshold",    "env-label",        "logic-meter",       "logic-remote",        "logic-depth-mod",
      "logic-label",      "matrix-label",     "master-knob",       "master-placeholder",  "master-caption",
      "master-bypass",    "master-section",   "limiter-boost"};
  const size_t i = size_t(r);
  return i < sizeof kNames / sizeof kNames[0] ? kNames[i] : "?";
}

// Six significant digits without trailing zeros: 0.5 gives "0.5", 1.0 gives "1" and a third gives
// "0.333333". Values that differ only beyond the sixth digit give the same text.
std::string Num(double v) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.6g", v);
  return buf;
}

// The quotes keep an empty text visible and show where a text with spaces ends. Quotes inside the
// text are not escaped.
std::string Quote(std::string_view s) { return "\"" + std::string(s) + "\""; }

}  // namespace

// All three indices are written even where a role may not need them, so the form is the same for
// each control: the role with value 1 and indices 2, 0, 0 gives "level-knob(2,0,0)".
std::string RecordingEditorPort::Ref(ControlRef c) {
  return std::string(RoleName(c.role)) + "(" + std::to_string(c.a) + "," + std::to_string(c.b) + "," +
         std::to_string(c.c) + ")";
}

// The thread id is that of the caller, as this runs directly inside the port call. The lock also
// fixes one order for calls that come from several threads.
void RecordingEditorPort::Add(std::string line) {
  std::lock_guard<std::mutex> lock(mMutex);
  mCalls.push_back({std::move(line), std::this_thread::get_id()});
}

// The copy is made while the lock is held, so the caller's list does not change when more calls
// arrive.
std::vector<RecordingEditorPort::Call> RecordingEditorPort::Calls() const {
  std::lock_guard<std::mutex> lock(mMutex);
  return mCalls;
}

std::vector<std::string> RecordingEditorPort::Lines() const {
  std::vector<std::string> out;
  // The temporary copy lives until the loop ends, and the lock is already released while the loop
  // runs.
  for (const Call& c : Calls()) out.push_back(c.text);
  return out;
}

// Goes through the lines first and the prefixes second, so the result keeps the recorded order and
// not the order of the prefixes. An empty prefix matches every line.
std::vector<std::string> RecordingEditorPort::TextsOf(std::initializer_list<std::string_view> prefixes) const {
  std::vector<std::string> out;
  for (const std::string& l : Lines())
    for (std::string_view p : prefixes)
      if (l.compare(0, p.size(), p) == 0) {
        out.push_back(l);
        // A line that fits two prefixes, such as "slot" and "slot-icon", is still taken once.
        break;
      }
  return out;
}

bool RecordingEditorPort::Saw(std::string_view line) const { return Count(line) > 0; }

int RecordingEditorPort::Count(std::string_view line) const {
  int n = 0;
  for (const std::string& l : Lines()) n += l == line;
  return n;
}

void RecordingEditorPort::Clear() {
  std::lock_guard<std::mutex> lock(mMutex);
  mCalls.clear();
}

// A plain text prefix, not a whole word: "page 1" also finds "page 10". A line shorter than the
// prefix does not match.
std::vector<std::string> RecordingEditorPort::With(std::string_view prefix) const {
  std::vector<std::string> out;
  for (const std::string& l : Lines())
    if (l.compare(0, prefix.size(), prefix) == 0) out.push_back(l);
  return out;
}

// No recorded line is empty, as each starts with a fixed word, so an empty result can only mean
// that nothing matched.
std::string RecordingEditorPort::Last(std::string_view prefix) const {
  const std::vector<std::string> all = With(prefix);
  return all.empty() ? std::string() : all.back();
}

void RecordingEditorPort::ApplyTheme(int32_t theme) { Add("theme " + std::to_string(theme)); }
void RecordingEditorPort::ShowPage(int32_t page) { Add("page " + std::to_string(page)); }
void RecordingEditorPort::SetPageTabs(int32_t page) { Add("tabs " + std::to_string(page)); }
void RecordingEditorPort::ShowMessage(int32_t code) { Add("message " + std::to_string(code)); }
void RecordingEditorPort::ShowPresetName(std::string_view name) { Add("name " + std::string(name)); }
void RecordingEditorPort::ShowPresetBank(std::string_view bank) { Add("bank " + std::string(bank)); }
// Written with std::to_string and not Num, so the text has six decimals: 0.5 gives "attenuation
// 0.500000".
void RecordingEditorPort::SetAttenuationKnob(double value) { Add("attenuation " + std::to_string(value)); }
void RecordingEditorPort::SetDryMute(bool muted) { Add(std::string("dry mute ") + (muted ? "on" : "off")); }
// One character for each flag, the first flag leftmost; any non-zero flag counts as 1.
void RecordingEditorPort::SetTapStepButtons(int32_t row, std::span<const uint8_t, 16> flags) {
  std::string bits;
  for (uint8_t f : flags) bits += f ? '1' : '0';
  Add("tap row " + std::to_string(row) + " " + bits);
}
void RecordingEditorPort::ReapplyStepButtons(int32_t kind) { Add("reapply " + std::to_string(kind)); }
void RecordingEditorPort::UpdateLineModeControls(int32_t line) { Add("line mode " + std::to_string(line)); }
void RecordingEditorPort::TickNotifications() { Add("tick"); }
void RecordingEditorPort::SetListenSwitch(int32_t follower, bool on) {
  Add("listen " + std::to_string(follower) + (on ? " on" : " off"));
}
// Six decimals here too, unlike the values that go through Num.
void RecordingEditorPort::SetLfoWaveMenu(int32_t lfo, double normalised) {
  Add("wave menu " + std::to_string(lfo) + " " + std::to_string(normalised));
}
void RecordingEditorPort::ShowHeaderReadout(std::string_view line, std::string_view slot, std::string_view name,
                                            std::string_view value) {
  Add("readout " + Quote(line) + " " + Quote(slot) + " " + Quote(name) + " " + Quote(value));
}
void RecordingEditorPort::ShowTimedCaption(ControlRef label, std::string_view text, int32_t countdown,
                                           std::string_view restore) {
  Add("caption " + Ref(label) + " " + Quote(text) + " " + std::to_string(countdown) + " " + Quote(restore));
}
void RecordingEditorPort::SetLabelText(ControlRef label, std::string_view text) {
  Add("label " + Ref(label) + " " + Quote(text));
}
void RecordingEditorPort::SetGreyReason(ControlRef c, uint32_t bit, bool set) {
  Add("grey-reason " + Ref(c) + " " + std::to_string(bit) + " " + std::to_string(set));
}
void RecordingEditorPort::SetHideReason(ControlRef c, uint32_t bit, bool set) {
  Add("hide-reason " + Ref(c) + " " + std::to_string(bit) + " " + std::to_string(set));
}
void RecordingEditorPort::SetGreyed(ControlRef c, bool g) { Add("greyed " + Ref(c) + " " + std::to_string(g)); }
void RecordingEditorPort::SetHidden(ControlRef c, bool h) { Add("hidden " + Ref(c) + " " + std::to_string(h)); }
// With group 3, part 0 of 2, bit 4 and set true the line is "group-grey-reason 3 0/2 4 1";
// skipFirst puts "skip-first" before the bit.
void RecordingEditorPort::SetGroupGreyReason(int32_t group, int32_t part, int32_t parts, bool skipFirst, uint32_t bit,
                                             bool set) {
  Add("group-grey-reason " + std::to_string(group) + " " + std::to_string(part) + "/" + std::to_string(parts) +
      (skipFirst ? " skip-first " : " ") + std::to_string(bit) + " " + std::to_string(set));
}
void RecordingEditorPort::SetGroupGreyed(int32_t group, int32_t part, int32_t parts, bool skipFirst, bool g) {
  Add("group-greyed " + std::to_string(group) + " " + std::to_string(part) + "/" + std::to_string(parts) +
      (skipFirst ? " skip-first " : " ") + std::to_string(g));
}
void RecordingEditorPort::ShowParamValue(int32_t i, double n) { Add("show " + std::to_string(i) + " " + Num(n)); }
void RecordingEditorPort::RefreshMenuText(ControlRef m) { Add("menu-text " + Ref(m)); }
void RecordingEditorPort::SetModColour(ControlRef c, ModFamily f) {
  Add("mod-colour " + Ref(c) + " " + std::to_string(int32_t(f)));
}
void RecordingEditorPort::SetModFlag(ControlRef c, bool on) { Add("mod-flag " + Ref(c) + " " + std::to_string(on)); }
void RecordingEditorPort::ApplySlotEffectStyle(int32_t s, int32_t id) {
  Add("slot-style " + std::to_string(s) + " " + std::to_string(id));
}
// Each id brings its own leading space, so the fixed word has none after it.
void RecordingEditorPort::SetChoiceLabels(std::span<const int32_t, 12> ids) {
  std::string t;
  for (int32_t id : ids) t += " " + std::to_string(id);
  Add("choice-labels" + t);
}
void RecordingEditorPort::SetSlotEffectIcon(int32_t s, int32_t id) {
  Add("slot-icon " + std::to_string(s) + " " + std::to_string(id));
}
void RecordingEditorPort::HideSlotPicker(int32_t s) { Add("hide-picker " + std::to_string(s)); }
void RecordingEditorPort::ApplyStepQuantisation(ControlRef e, int32_t n) {
  Add("quantise " + Ref(e) + " " + std::to_string(n));
}
void RecordingEditorPort::SetLaneLook(int32_t line, int32_t lane, bool bipolar, double reference) {
  Add("lane-look " + std::to_string(line) + " " + std::to_string(lane) + " " + std::to_string(bipolar) + " " +
      Num(reference));
}
void RecordingEditorPort::SetGateBarLook(int32_t g, bool bipolar) {
  Add("gate-bars " + std::to_string(g) + " " + std::to_string(bipolar));
}
void RecordingEditorPort::SetGateLength(int32_t g, int32_t n) {
  Add("gate-length " + std::to_string(g) + " " + std::to_string(n));
}
void RecordingEditorPort::SetLfoDisplay(int32_t lfo, const LfoDisplayLook& l) {
  Add("lfo-display " + std::to_string(lfo) + " wave=" + std::to_string(l.wave) + " hold=" +
      std::to_string(l.sampleHold) + " sign=" + std::to_string(l.sign) + " mirrored=" + std::to_string(l.mirrored) +
      " baseline=" + std::to_string(l.baseline) + " phase=" + Num(l.phase));
}
void RecordingEditorPort::SetLfoRateKnobSteps(int32_t lfo, double steps) {
  Add("lfo-rate-steps " + std::to_string(lfo) + " " + Num(steps));
}
void RecordingEditorPort::SetMasterKnobLook(int32_t k, const MasterKnobLook& l) {
  Add("master-knob " + std::to_string(k) + " centred=" + std::to_string(l.centred) + " steps=" +
      std::to_string(l.steps) + " curve=" + Num(l.curve) + " default=" + Num(l.defaultValue));
}
void RecordingEditorPort::SetMeterValue(ControlRef m, double v) { Add("meter " + Ref(m) + " " + Num(v)); }
void RecordingEditorPort::UpdateLineControlGroups(int32_t line, int32_t kind, bool flag) {
  Add("line-groups " + std::to_string(line) + " " + std::to_string(kind) + " " + std::to_string(flag));
}
void RecordingEditorPort::UpdateModUnitControls(int32_t f, int32_t mode, bool on) {
  Add("mod-unit " + std::to_string(f) + " " + std::to_string(mode) + " " + std::to_string(on));
}
void RecordingEditorPort::SetTempoLabel(int32_t bpm) { Add("tempo-label " + std::to_string(bpm)); }
// The menu itself is not read, so the line tells only that one was asked for.
std::optional<PopupMenuChoice> RecordingEditorPort::RunPopupMenu(IPopupMenu&) {
  Add("popup-menu");
  return std::nullopt;
}
// Any mode other than kSave is written as "open".
std::string RecordingEditorPort::AskForFile(std::string_view name, FileDialogMode mode, std::string_view folder,
                                            std::string_view extension) {
  Add("ask-for-file " + Quote(name) + (mode == FileDialogMode::kSave ? " save " : " open ") + Quote(folder) + " " +
      Quote(extension));
  return {};
}
bool RecordingEditorPort::OpenLink(std::string_view text) {
  Add("open-link " + Quote(text));
  return false;
}
void RecordingEditorPort::ReleaseSavePresetButton() { Add("release-save-button"); }
void RecordingEditorPort::RefreshStepDisplays() { Add("refresh-step-displays"); }
