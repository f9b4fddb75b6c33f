/*
 * Turns script text into a list of ScriptCommand, then checks that list against an editor's size
 * and parameter count. ParseScript goes line by line: tokens splits the line, and parseLine picks
 * a branch by the first word and fills the fields that command uses. The helpers report a mistake
 * by throwing LineError, which knows no line number; ParseScript adds the script's name and the
 * line and throws a HostError instead. CheckScript runs second, since it needs the parsed commands
 * and their stored line numbers. The key lookups share one constant table with the parser.
 */
#include "host/editor_script.h"

#include <cmath>
#include <sstream>

#include "host/cli.h"
#include "host/error.h"
#include "platform/ns_event.h"

namespace vhost {
namespace {

// Both lookups search from the front, so order matters where codes repeat: "return" and "enter"
// share kVK_Return, and a search by code gives "return".
constexpr ScriptKey kScriptKeys[] = {
    {"space", kVK_Space, " "},          {"up", kVK_UpArrow, "\xEF\x9C\x80"},    {"down", kVK_DownArrow, "\xEF\x9C\x81"},
    {"left", kVK_LeftArrow, "\xEF\x9C\x82"}, {"right", kVK_RightArrow, "\xEF\x9C\x83"}, {"return", kVK_Return, "\r"},
    {"enter", kVK_Return, "\r"},       {"tab", kVK_Tab, "\t"},                   {"escape", kVK_Escape, "\x1b"},
    {"delete", kVK_Delete, "\x7f"}};

// Not derived from std::exception, so it must not leave ParseScript, whose catch is the one place
// that handles it.
struct LineError {
  std::string what;
};

// Splits at blanks; a double-quoted token keeps its blanks.
std::vector<std::string> tokens(const std::string& line) {
  std::vector<std::string> out;
  size_t i = 0;
  while (i < line.size()) {
    while (i < line.size() && (line[i] == ' ' || line[i] == '\t' || line[i] == '\r')) ++i;
    // Trailing blanks end here; without this test line[i] below would be read past the last
    // character and an empty token added.
    if (i >= line.size()) break;
    std::string t;
    if (line[i] == '"') {
      ++i;
      bool closed = false;
      while (i < line.size()) {
        char c = line[i++];
        if (c == '\\' && i < line.size()) {
          t += line[i++];
        } else if (c == '"') {
          closed = true;
          break;
        } else {
          t += c;
        }
      }
      if (!closed) throw LineError{"unterminated quoted text"};
      out.push_back("\"" + t);  // marked as quoted
    } else {
      while (i < line.size() && line[i] != ' ' && line[i] != '\t' && line[i] != '\r') t += line[i++];
      out.push_back(t);
    }
  }
  return out;
}

// The mark is unambiguous: a bare token cannot begin with a quote, because tokens() would have
// read it as quoted text.
bool quoted(const std::string& t) { return !t.empty() && t[0] == '"'; }
std::string plain(const std::string& t) { return quoted(t) ? t.substr(1) : t; }

// A token as an error message quotes it: at most 40 bytes (cut before a
// UTF-8 continuation byte), so that a script line of any length gives one
// short line; main() escapes every byte that is no printable ASCII.
std::string shown(const std::string& t) {
  constexpr size_t kMost = 40;
  const std::string text = plain(t);
  if (text.size() <= kMost) return text;
  // Example: with a two-byte character at bytes 39 and 40, text[40] is a continuation byte, so the
  // cut moves back to 39 and the character is dropped whole.
  size_t cut = kMost;
  while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;
  return text.substr(0, cut) + "...";
}

// An error in the script named `name`: it quotes the script's bytes, which
// need not be text.
HostError ScriptError(const std::string& name, int line, const std::string& what) {
  // UsageError sets exit code 2, so a mistake in a script counts as a usage mistake.
  HostError e = UsageError("script " + name + " line " + std::to_string(line) + ": " + what);
  e.asciiOnly = true;
  return e;
}

// The range keeps the long within an int. Negative values pass here; CheckScript refuses them once
// the editor's size is known.
int coordinate(const std::string& t) {
  long v = 0;
  if (quoted(t) || !ParseLong(t, v) || v < -1000000 || v > 1000000) throw LineError{"bad number '" + shown(t) + "'"};
  return int(v);
}

// Reads the tokens from index `from` to the end. A quoted "shift" still carries its mark, matches
// no word and is refused; a repeated modifier changes nothing.
void modifiers(const std::vector<std::string>& t, size_t from, ScriptModifiers& m) {
  for (size_t i = from; i < t.size(); ++i) {
    const std::string& w = t[i];
    if (w == "right") m.right = true;
    else if (w == "shift") m.shift = true;
    else if (w == "ctrl") m.ctrl = true;
    else if (w == "alt") m.alt = true;
    else if (w == "cmd") m.cmd = true;
    else throw LineError{"unknown modifier '" + shown(w) + "'"};
  }
}

// The rest of the line after the command word, or the one quoted token.
std::string restText(const std::string& line, const std::vector<std::string>& t) {
  // With more than one token after the command the quotes stay in the text: text "a" b gives "a"
  // b, quotes included.
  if (t.size() == 2 && quoted(t[1])) return plain(t[1]);
  // Works on the raw line, not the tokens, so that runs of blanks inside the text survive and
  // backslashes stay as typed.
  const size_t at = line.find(t[0]) + t[0].size();
  size_t start = line.find_first_not_of(" \t", at);
  std::string rest = start == std::string::npos ? "" : line.substr(start);
  while (!rest.empty() && (rest.back() == '\r' || rest.back() == ' ')) rest.pop_back();
  return rest;
}

// The line must hold at least one token, or t[0] does not exist; ParseScript skips blank lines
// before calling.
ScriptCommand parseLine(const std::string& line) {
  const std::vector<std::string> t = tokens(line);
  ScriptCommand c;
  const std::string& w = t[0];
  // Both limits count the command word too: need(3) asks for the word and two arguments.
  auto need = [&](size_t n) {
    if (t.size() < n) throw LineError{"'" + shown(w) + "' needs more arguments"};
  };
  auto atMost = [&](size_t n) {
    if (t.size() > n) throw LineError{"unexpected '" + shown(t[n]) + "' after '" + w + "'"};
  };
  if (w == "click" || w == "down" || w == "up" || w == "double") {
    c.kind = w == "click" ? ScriptCommand::kClick : w == "down" ? ScriptCommand::kDown
           : w == "up" ? ScriptCommand::kUp : ScriptCommand::kDouble;
    need(3);
    c.x = coordinate(t[1]);
    c.y = coordinate(t[2]);
    modifiers(t, 3, c.mods);
  } else if (w == "drag") {
    c.kind = ScriptCommand::kDrag;
    need(5);
    c.x = coordinate(t[1]);
    c.y = coordinate(t[2]);
    c.x2 = coordinate(t[3]);
    c.y2 = coordinate(t[4]);
    size_t next = 5;
    long steps = 0;
    // The fifth argument is a step count only if it parses as a number. "drag 0 0 50 0 20 shift"
    // takes 20 steps and reads modifiers from token 6; without the 20 it takes 10 steps and reads
    // them from token 5.
    if (t.size() > 5 && !quoted(t[5]) && ParseLong(t[5], steps)) {
      if (steps < 1 || steps > 10000) throw LineError{"drag steps must be 1..10000"};
      c.count = steps;
      next = 6;
    } else {
      c.count = 10;
    }
    modifiers(t, next, c.mods);
  } else if (w == "move") {
    c.kind = ScriptCommand::kMove;
    need(3);
    atMost(3);
    c.x = coordinate(t[1]);
    c.y = coordinate(t[2]);
  } else if (w == "wheel") {
    c.kind = ScriptCommand::kWheel;
    need(4);
    atMost(4);
    c.x = coordinate(t[1]);
    c.y = coordinate(t[2]);
    if (quoted(t[3]) || !ParseDouble(t[3], c.amount) || std::fabs(c.amount) > 1e6)
      throw LineError{"bad number '" + shown(t[3]) + "'"};
  } else if (w == "key") {
    c.kind = ScriptCommand::kKey;
    need(2);
    atMost(2);
    c.text = plain(t[1]);
    const bool named = FindScriptKey(c.text) != nullptr;
    // One UTF-8 character otherwise.
    size_t len = c.text.size();
    const unsigned char lead = len ? static_cast<unsigned char>(c.text[0]) : 0;
    // The length the first byte announces in UTF-8. For 0xC3, 0xC3 >> 5 is 6, so two bytes are
    // wanted. A continuation byte gives 0, which matches no length and is refused.
    const size_t want = lead < 0x80 ? 1 : (lead >> 5) == 6 ? 2 : (lead >> 4) == 14 ? 3 : (lead >> 3) == 30 ? 4 : 0;
    if (!named && (len == 0 || want != len)) throw LineError{"unknown key '" + shown(c.text) + "'"};
  } else if (w == "tick") {
    c.kind = ScriptCommand::kTick;
    atMost(2);
    // A bare "tick" skips this test and keeps the default count of 1.
    if (t.size() == 2 && (quoted(t[1]) || !ParseLong(t[1], c.count) || c.count < 1 || c.count > 100000))
      throw LineError{"tick wants a count in 1..100000"};
  } else if (w == "menu") {
    c.kind = ScriptCommand::kMenu;
    need(2);
    atMost(2);
    // The mark decides: menu "cancel" in quotes looks for an item by that text, while the bare
    // word cancels the menu.
    if (quoted(t[1])) {
      c.text = plain(t[1]);
    } else if (t[1] == "cancel") {
      c.cancel = true;
    } else {
      // "3/1" gives index 3 and subIndex 1. Without a slash, substr(0, npos) is the whole token
      // and subIndex stays -1.
      const size_t slash = t[1].find('/');
      long i = 0, j = 0;
      if (!ParseLong(t[1].substr(0, slash), i) || i < 0 || i > 100000) throw LineError{"bad menu item '" + shown(t[1]) + "'"};
      c.index = int(i);
      if (slash != std::string::npos) {
        if (!ParseLong(t[1].substr(slash + 1), j) || j < 0 || j > 100000) throw LineError{"bad menu item '" + shown(t[1]) + "'"};
        c.subIndex = int(j);
      }
    }
  } else if (w == "text" || w == "file") {
    c.kind = w == "text" ? ScriptCommand::kText : ScriptCommand::kFile;
    need(2);
    // Only a lone bare cancel cancels; to answer with the word itself, the script puts it in
    // quotes.
    if (t.size() == 2 && t[1] == "cancel") c.cancel = true;
    else c.text = restText(line, t);
  } else if (w == "dialog") {
    c.kind = ScriptCommand::kDialog;
    need(2);
    atMost(2);
    c.text = t[1];
    if (c.text != "ok" && c.text != "yes" && c.text != "no" && c.text != "cancel" && c.text != "dismiss")
      throw LineError{"dialog wants ok, yes, no, cancel or dismiss"};
  } else if (w == "set") {
    c.kind = ScriptCommand::kSet;
    need(2);
    atMost(2);
    const std::string s = plain(t[1]);
    const size_t eq = s.find('=');
    // "3=0.5" gives param 3 and amount 0.5. How high the index may go is left to CheckScript.
    if (eq == std::string::npos || !ParseLong(s.substr(0, eq), c.param) || c.param < 0 ||
        !ParseDouble(s.substr(eq + 1), c.amount))
      throw LineError{"set wants INDEX=VALUE"};
  } else if (w == "snap") {
    c.kind = ScriptCommand::kSnap;
    need(2);
    c.text = restText(line, t);
  } else {
    throw LineError{"unknown command '" + shown(w) + "'"};
  }
  return c;
}

}  // namespace

// The result points into the constant table, so it stays valid for the whole run and the caller
// must not free it.
const ScriptKey* FindScriptKey(const std::string& name) {
  for (const ScriptKey& k : kScriptKeys)
    if (name == k.name) return &k;
  return nullptr;
}

const ScriptKey* FindScriptKeyByCode(uint16_t code) {
  for (const ScriptKey& k : kScriptKeys)
    if (k.code == code) return &k;
  return nullptr;
}

std::vector<ScriptCommand> ParseScript(const std::string& text, const std::string& name) {
  std::vector<ScriptCommand> out;
  std::istringstream in(text);
  std::string line;
  int number = 0;
  while (std::getline(in, line)) {
    // Counted before blank and comment lines are skipped, so that errors name the line as a text
    // editor shows it.
    ++number;
    const size_t first = line.find_first_not_of(" \t\r");
    // A '#' starts a comment only as the first non-blank character; further along it belongs to a
    // token.
    if (first == std::string::npos || line[first] == '#') continue;
    try {
      ScriptCommand c = parseLine(line);
      c.line = number;
      out.push_back(c);
    } catch (const LineError& e) {
      throw ScriptError(name, number, e.what);
    }
  }
  return out;
}

// Throws at the first command that fails and changes none of them. Kinds that carry neither a
// position nor a parameter index pass unchecked.
void CheckScript(const std::vector<ScriptCommand>& commands, const std::string& name, int width, int height,
                 int paramCount) {
  auto fail = [&](const ScriptCommand& c, const std::string& what) {
    throw ScriptError(name, c.line, what);
  };
  auto inside = [&](const ScriptCommand& c, int x, int y) {
    // Width and height are themselves outside: in an 800 x 600 editor the last valid point is
    // (799, 599).
    if (x < 0 || y < 0 || x >= width || y >= height)
      fail(c, "point (" + std::to_string(x) + ", " + std::to_string(y) + ") is outside the " +
                  std::to_string(width) + " x " + std::to_string(height) + " editor");
  };
  for (const ScriptCommand& c : commands) {
    switch (c.kind) {
      case ScriptCommand::kClick:
      case ScriptCommand::kDown:
      case ScriptCommand::kUp:
      case ScriptCommand::kDouble:
      case ScriptCommand::kMove:
      case ScriptCommand::kWheel:
        inside(c, c.x, c.y);
        break;
      case ScriptCommand::kDrag:
        inside(c, c.x, c.y);
        inside(c, c.x2, c.y2);
        break;
      case ScriptCommand::kSet:
        // The parser has already refused negative indices, so the upper bound is enough.
        if (c.param >= paramCount) fail(c, "parameter " + std::to_string(c.param) + " does not exist");
        break;
      default:
        break;
    }
  }
}

}  // namespace vhost
