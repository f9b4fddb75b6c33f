/*
 * Turns the words of the command line into an Options value, or throws UsageError with a message
 * for the user. ParseArgs first walks the words one by one, checking options against the command
 * (Allowed) and values through the small parsers, then tests what needs the whole line: the count
 * of plain words and the options that exclude or require one another. ParseLong and ParseDouble
 * return false on bad text; their callers choose the message. The command has to come before its
 * options, --component and help excepted.
 */
#include "host/cli.h"

#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <set>

#include "host/error.h"
#include "host/signals.h"

namespace vhost {

// Plain text, not built from the checks below: a new option or limit has to be added here as well
// as in Allowed and ParseArgs.
const char* UsageText() {
  return "usage: vellumtide-host [--component PATH] COMMAND [options]\n"
         "commands:\n"
         "  info [--rate HZ]\n"
         "  params [--json]\n"
         "  render [--in FILE | --signal demo|impulse[:SECONDS]|sine:HZ|noise] [--seconds S] [--rate HZ]\n"
         "         [--block N] [--state FILE] [--preset KEY|NAME] [--set INDEX=VALUE]... [--engine NAME=VALUE]...\n"
         "         [--tempo BPM [--transport playing|stopped] [--bar POS] [--meter N/D]] [--bypass] [--realtime]\n"
         "         --out FILE\n"
         "  state save FILE [--preset KEY|NAME] [--set INDEX=VALUE]...\n"
         "  state load FILE\n"
         "  preset list\n"
         "  preset load KEY|NAME\n"
         "  preset save FILE [--state FILE] [--set INDEX=VALUE]...\n"
         "  editor [--page N] [--scale 1|2] [--script FILE] [--set INDEX=VALUE]... [--state FILE]\n"
         "         [--ticks N] --out FILE.png\n"
         "  editor --window [same options, --out optional] [--seconds S]\n"
         "  validate\n";
}

// Takes a whole decimal number, sign allowed, and leaves out alone on failure. strtol would skip
// leading blanks, so they are refused first; the cast keeps isspace defined for bytes above 127.
bool ParseLong(const std::string& text, long& out) {
  if (text.empty() || std::isspace(static_cast<unsigned char>(text[0]))) return false;
  // strtol sets errno on overflow but does not clear it on success, so an old error would
  // otherwise fail a good number.
  errno = 0;
  char* end = nullptr;
  long v = std::strtol(text.c_str(), &end, 10);
  // To the end of the text: a NUL byte (in a state file) ends no number.
  if (errno != 0 || end != text.c_str() + text.size()) return false;
  out = v;
  return true;
}

bool ParseDouble(const std::string& text, double& out) {
  if (text.empty() || std::isspace(static_cast<unsigned char>(text[0]))) return false;
  char* end = nullptr;
  // A value too small for a normal double (1e-320) comes back subnormal or
  // zero with ERANGE: it is finite, and the option's own range applies to
  // it. Only an overflow (infinite) is no number the host takes.
  double v = std::strtod(text.c_str(), &end);
  // Also refuses trailing text ("1.5x" stops at the x), text without a number, and the words inf
  // and nan, which strtod accepts.
  if (*end != '\0' || !std::isfinite(v)) return false;
  out = v;
  return true;
}

namespace {

ParamSetting ParseSetting(const std::string& text) {
  auto eq = text.find('=');
  ParamSetting s;
  // The test for a missing '=' has to stay first: eq + 1 would wrap to 0 and the whole text be
  // parsed as the value. "3=0.5" gives index 3 and value 0.5; whether such a parameter exists is
  // not checked here.
  if (eq == std::string::npos || !ParseLong(text.substr(0, eq), s.index) ||
      !ParseDouble(text.substr(eq + 1), s.value) || s.index < 0)
    throw UsageError("--set wants INDEX=VALUE with a parameter index and a finite number, got '" + text + "'");
  return s;
}

std::string ParseEngineSetting(const std::string& text) {
  const auto eq = text.find('=');
  // Both sides of the '=' must be non-empty; the text is returned unsplit and the name is not
  // checked here.
  if (eq == std::string::npos || eq == 0 || eq + 1 == text.size())
    throw UsageError("--engine wants NAME=VALUE, got '" + text + "'");
  return text;
}

void ParseMeter(const std::string& text, TransportSettings& t) {
  const auto slash = text.find('/');
  long n = 0, d = 0;
  // From 1 up, d & (d - 1) is 0 only for powers of two: 8 & 7 is 0, but 6 & 5 is 4. t is written
  // after both numbers pass.
  const bool ok = slash != std::string::npos && ParseLong(text.substr(0, slash), n) &&
                  ParseLong(text.substr(slash + 1), d) && n >= 1 && n <= 32 && d >= 1 && d <= 32 && (d & (d - 1)) == 0;
  if (!ok) throw UsageError("--meter wants N/D with N in 1..32 and D one of 1, 2, 4, 8, 16, 32, got '" + text + "'");
  t.numerator = static_cast<int>(n);
  t.denominator = static_cast<int>(d);
}

// Knows the command but not its action, so --set passes for state load or preset list and is
// turned away at the end of ParseArgs.
bool Allowed(const std::string& command, const std::string& opt) {
  if (opt == "--set") return command == "render" || command == "state" || command == "preset" || command == "editor";
  if (opt == "--page" || opt == "--scale" || opt == "--script" || opt == "--ticks" || opt == "--window")
    return command == "editor";
  if (opt == "--state") return command == "render" || command == "preset" || command == "editor";
  if (opt == "--out" || opt == "--seconds") return command == "render" || command == "editor";
  if (opt == "--preset") return command == "render" || command == "state";
  if (opt == "--json") return command == "params";
  if (opt == "--rate") return command == "render" || command == "info";
  if (opt == "--in" || opt == "--signal" || opt == "--seconds" || opt == "--block" ||
      opt == "--bypass" || opt == "--realtime" || opt == "--out" || opt == "--engine" || opt == "--tempo" ||
      opt == "--transport" ||
      opt == "--bar" || opt == "--meter")
    return command == "render";
  return false;
}

void CheckSignal(const std::string& s) {
  if (s == "demo" || s == "impulse" || s == "noise") return;
  // Here the two parsers serve only as a test; v is dropped and ParseArgs keeps the signal as
  // text.
  double v = 0;
  if (SineFrequency(s, v) || ImpulseTime(s, v)) return;
  throw UsageError("unknown signal '" + s + "' (demo, impulse, impulse:SECONDS, sine:HZ or noise)");
}

}  // namespace

Options ParseArgs(const std::vector<std::string>& args) {
  Options o;
  std::vector<std::string> positional;
  bool transportGiven = false;  // --transport, --bar or --meter
  std::set<std::string> seen;   // the options given so far
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    // Help ends parsing at once, so the checks on the whole line are skipped. It is seen only
    // where an option or plain word could stand: in "--out -h" the -h is the value.
    if (a == "-h" || a == "--help") {
      o.command = "help";
      return o;
    }
    if (a.size() < 2 || a[0] != '-' || a[1] != '-') {
      if (!a.empty() && a[0] == '-' && a.size() > 1) throw UsageError("unknown option '" + a + "'");
      positional.push_back(a);
      continue;
    }
    // Options are checked against the command once it is known; the command
    // is the first positional word, which must come before its options.
    const std::string& cmd = positional.empty() ? std::string() : positional[0];
    // A new option without a value must be listed here, or it would swallow the next word.
    bool takesValue = a != "--json" && a != "--bypass" && a != "--realtime" && a != "--window";
    if (takesValue && i + 1 >= args.size()) throw UsageError(a + " needs a value");
    // The value is consumed here, so the loop does not meet it as a word of its own; this is how
    // "--page -1" gets past the test for unknown options.
    std::string value = takesValue ? args[++i] : std::string();
    // "--out --bypass" forgot the value: the option word is not taken as one.
    if (takesValue && value.rfind("--", 0) == 0) throw UsageError(a + " needs a value, got the option '" + value + "'");
    // Every option but the repeatable ones is given once: a second value
    // would silently replace the first.
    if (a != "--set" && a != "--engine" && !seen.insert(a).second) throw UsageError(a + " is given more than once");
    if (a == "--component") {
      o.component = value;
      continue;
    }
    if (cmd.empty()) throw UsageError("option " + a + " before the command");
    if (!Allowed(cmd, a)) throw UsageError("unknown option '" + a + "' for " + cmd);
    // Each name that Allowed accepts needs a branch in this chain; one without would be dropped
    // with no message.
    if (a == "--json") o.json = true;
    else if (a == "--bypass") o.bypass = true;
    else if (a == "--realtime") o.realtime = true;
    else if (a == "--window") o.window = true;
    else if (a == "--script") o.script = value;
    else if (a == "--page") {
      long n = 0;
      if (!ParseLong(value, n)) throw UsageError("--page wants a page number, got '" + value + "'");
      o.page = n;
    } else if (a == "--scale") {
      if (value != "1" && value != "2") throw UsageError("--scale wants 1 or 2, got '" + value + "'");
      o.scale = value == "2" ? 2 : 1;
    } else if (a == "--ticks") {
      long n = 0;
      if (!ParseLong(value, n) || n < 0 || n > 100000) throw UsageError("--ticks wants a count in 0..100000, got '" + value + "'");
      o.ticks = n;
    }
    else if (a == "--set") o.settings.push_back(ParseSetting(value));
    else if (a == "--in") o.inFile = value;
    else if (a == "--signal") { CheckSignal(value); o.signal = value; }
    else if (a == "--state") o.renderState = value;
    else if (a == "--preset") {
      // Later tests read an empty renderPreset as not given, so an empty text is refused here.
      if (value.empty()) throw UsageError("--preset wants a preset key or name");
      o.renderPreset = value;
    }
    else if (a == "--out") o.outFile = value;
    else if (a == "--engine") o.engine.push_back(ParseEngineSetting(value));
    else if (a == "--tempo") {
      // Parsed straight into o; on a bad value the throw discards o, so nothing half-set gets out.
      // Only --tempo sets hostTime, which the other transport options are tested against after the
      // loop, so their order is free.
      if (!ParseDouble(value, o.transport.tempo) || o.transport.tempo < 1 || o.transport.tempo > 999)
        throw UsageError("--tempo wants beats per minute in 1..999, got '" + value + "'");
      o.hostTime = true;
    } else if (a == "--transport") {
      if (value != "playing" && value != "stopped") throw UsageError("--transport wants playing or stopped, got '" + value + "'");
      o.transport.playing = value == "playing";
      transportGiven = true;
    } else if (a == "--bar") {
      if (!ParseDouble(value, o.transport.bar) || o.transport.bar < 0 || o.transport.bar > 100000)
        throw UsageError("--bar wants a position in bars in 0..100000, got '" + value + "'");
      transportGiven = true;
    } else if (a == "--meter") {
      ParseMeter(value, o.transport);
      transportGiven = true;
    }
    else if (a == "--seconds") {
      double s = 0;
      if (!ParseDouble(value, s) || s <= 0 || s > 3600) throw UsageError("--seconds wants a number in (0, 3600], got '" + value + "'");
      o.seconds = s;
    } else if (a == "--rate") {
      long r = 0;
      // The test and the message share the constants in host/audio.h, so they stay in step.
      if (!ParseLong(value, r) || r < kMinRate || r > kMaxRate)
        throw UsageError("--rate wants a whole number of Hz in " + RateRange() + ", got '" + value + "'");
      o.rate = r;
    } else if (a == "--block") {
      long n = 0;
      if (!ParseLong(value, n) || n < 1 || n > 65536) throw UsageError("--block wants a frame count in 1..65536, got '" + value + "'");
      o.block = n;
    }
  }
  if (positional.empty()) throw UsageError("no command given (info, params, render, state, preset, editor, validate)");
  o.command = positional[0];
  const size_t extra = positional.size() - 1;
  if (o.command == "info" || o.command == "params" || o.command == "validate" || o.command == "render" ||
      o.command == "editor") {
    if (extra) throw UsageError("unexpected argument '" + positional[1] + "' for " + o.command);
  } else if (o.command == "state") {
    // The count is tested before the action's name, so the reads of positional[1] and
    // positional[2] stay in range.
    if (extra < 2) throw UsageError("state wants 'save FILE' or 'load FILE'");
    if (extra > 2) throw UsageError("unexpected argument '" + positional[3] + "' for state");
    o.stateAction = positional[1];
    o.stateFile = positional[2];
    if (o.stateAction != "save" && o.stateAction != "load")
      throw UsageError("state wants 'save FILE' or 'load FILE', got '" + o.stateAction + "'");
    if (o.stateAction == "load" && !o.settings.empty()) throw UsageError("--set is only taken by state save");
    if (o.stateAction == "load" && !o.renderPreset.empty()) throw UsageError("--preset is only taken by state save");
  } else if (o.command == "preset") {
    if (extra < 1) throw UsageError("preset wants 'list', 'load KEY|NAME' or 'save FILE'");
    o.presetAction = positional[1];
    // At least one extra word is certain here, so extra - 1 cannot wrap below zero. An unknown
    // action also gets 1, but the next test refuses it.
    const size_t wanted = o.presetAction == "list" ? 0 : 1;
    if (o.presetAction != "list" && o.presetAction != "load" && o.presetAction != "save")
      throw UsageError("preset wants 'list', 'load KEY|NAME' or 'save FILE', got '" + o.presetAction + "'");
    if (extra - 1 < wanted) throw UsageError("preset " + o.presetAction + " wants " + (o.presetAction == "load" ? "KEY|NAME" : "FILE"));
    // "preset list A" has one word too many and names positional[2]; "preset load A B" names
    // positional[3].
    if (extra - 1 > wanted) throw UsageError("unexpected argument '" + positional[1 + wanted + 1] + "' for preset " + o.presetAction);
    if (wanted) o.presetArg = positional[2];
    if (wanted && o.presetArg.empty()) throw UsageError("preset " + o.presetAction + " wants a non-empty argument");
    if (o.presetAction != "save" && (!o.settings.empty() || !o.renderState.empty()))
      throw UsageError("--set and --state are only taken by preset save");
  } else {
    throw UsageError("unknown command '" + o.command + "'");
  }
  if (o.command == "editor") {
    if (o.outFile.empty() && !o.window) throw UsageError("editor needs --out FILE.png (or --window)");
    if (o.seconds && !o.window) throw UsageError("--seconds applies to editor --window");
  }
  if (o.command == "render") {
    if (o.outFile.empty()) throw UsageError("render needs --out FILE");
    if (!o.inFile.empty() && !o.signal.empty()) throw UsageError("give either --in or --signal, not both");
    if (!o.inFile.empty() && o.seconds) throw UsageError("--seconds applies to a generated signal, not to --in");
    // The default is filled in only now; set from the start, it would make --in alone look like
    // --in with --signal.
    if (o.inFile.empty() && o.signal.empty()) o.signal = "demo";
    if (transportGiven && !o.hostTime) throw UsageError("--transport, --bar and --meter need --tempo");
  }
  return o;
}

}  // namespace vhost
