/*
 * Talks to the plug-in's presets through text properties, whose answers are "name: value" lines
 * that Lines splits and unescapes. A listing read first lets ResolvePresetKey turn an argument
 * into a key, which LoadPreset then hands over. Loading and saving each set a property and then
 * read the same property for the outcome, so a set that succeeds does not yet mean the preset was
 * loaded or saved. A refused request or a bad result becomes a HostError.
 */
#include "host/presets.h"

#include <unistd.h>

#include <sstream>

#include "host/error.h"
#include "shared/line_escape.h"
#include "plugin/property_ids.h"

namespace vhost {

namespace {

constexpr std::string_view kExtension = ".txt";

// A failed size query ends the call at once, while a failed read starts over with a fresh size, up
// to three times in all.
std::string GetText(Unit& unit, AudioUnitPropertyID id, const char* what) {
  // The text may change between asking its size and reading it: ask again.
  for (int attempt = 0; attempt < 3; ++attempt) {
    UInt32 size = 0;
    Boolean writable = 0;
    OSStatus st = AudioUnitGetPropertyInfo(unit.get(), id, kAUScopeGlobal, 0, &size, &writable);
    if (st != noErr) throw HostError(std::string("the plug-in does not answer its ") + what + " (" + StatusText(st) + ")");
    std::string text(size, '\0');
    UInt32 got = size;
    st = AudioUnitGetProperty(unit.get(), id, kAUScopeGlobal, 0, text.data(), &got);
    if (st == noErr) {
      text.resize(std::min<size_t>(got, text.size()));
      return text;
    }
  }
  throw HostError(std::string("the plug-in does not answer its ") + what);
}

// The value of each "name: value" line, in order.
std::vector<std::pair<std::string, std::string>> Lines(const std::string& text) {
  std::vector<std::pair<std::string, std::string>> out;
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) {
    const size_t colon = line.find(": ");
    // A line that starts with a space or lacks the separator is skipped. Only the first ": "
    // splits, so "message: A: b" gives the name "message" and the value "A: b".
    if (colon == std::string::npos || line.empty() || line[0] == ' ') continue;
    out.emplace_back(line.substr(0, colon), UnescapePresetText(line.substr(colon + 2)));
  }
  return out;
}

PresetAnswer ParseAnswer(const std::string& text) {
  PresetAnswer a;
  a.text = text;
  // Unknown names are ignored. A repeated name overwrites the earlier value, except message, which
  // collects them all.
  for (const auto& [name, value] : Lines(text)) {
    if (name == "result") a.result = value;
    else if (name == "message") a.messages.push_back(value);
    else if (name == "name label") a.nameLabel = value;
    else if (name == "bank label") a.bankLabel = value;
    else if (name == "version") a.version = value;
    else if (name == "rewritten") a.rewritten = value;
    else if (name == "reason") a.reason = value;
  }
  return a;
}

// The part after the last slash. Without a slash rfind gives npos, and npos + 1 wraps to 0, so the
// whole key is the name.
std::string NameOfKey(const std::string& key) { return key.substr(key.rfind('/') + 1); }

std::string OneLine(std::string text) {
  for (char& c : text)
    if (c == '\n') c = ' ';
  return text;
}

}  // namespace

std::string UnescapePresetText(const std::string& text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\\' || i + 1 >= text.size()) {
      out += text[i];
    } else if (text[i + 1] == '\\') {
      out += '\\';
      ++i;
    } else if (text[i + 1] == 'x' && i + 3 < text.size()) {
      // Two hex digits become one byte: \x41 gives "A". i moves on by 3 here and the loop's own
      // step passes the last digit.
      out += char(std::stoi(text.substr(i + 2, 2), nullptr, 16));
      i += 3;
    } else {
      out += text[i];
    }
  }
  return out;
}

std::string EscapePresetText(const std::string& text) { return EscapeLineText(text); }

PresetListing ReadPresetListing(Unit& unit) {
  PresetListing listing;
  listing.text = GetText(unit, vtprop::kPresetList, "preset list");
  for (const auto& [name, value] : Lines(listing.text)) {
    if (name == "root") listing.root = value;
    if (name == "step") listing.steps.push_back(value);
    if (name == "message") listing.messages.push_back(value);
  }
  return listing;
}

std::string ResolvePresetKey(const PresetListing& listing, const std::string& arg) {
  auto has = [&listing](const std::string& key) {
    for (const std::string& k : listing.steps)
      if (k == key) return true;
    return false;
  };
  if (!arg.empty() && arg[0] == '/') {
    // The exact key goes first, so a key that itself ends in ".txt" is found before the ending is
    // taken off. With only "/a/Pad" listed, "/a/Pad.txt" resolves to "/a/Pad".
    if (has(arg)) return arg;
    if (arg.size() > kExtension.size() && arg.compare(arg.size() - kExtension.size(), kExtension.size(), kExtension) == 0) {
      const std::string bare = arg.substr(0, arg.size() - kExtension.size());
      if (has(bare)) return bare;
    }
    throw HostError("no preset with the key '" + arg + "'");
  }
  std::vector<std::string> named;
  for (const std::string& k : listing.steps)
    if (NameOfKey(k) == arg) named.push_back(k);
  if (named.empty()) throw HostError("no preset named '" + arg + "'");
  // Keys in different folders may share their last part: "/a/Pad" and "/b/Pad" both answer to
  // "Pad", and then only a full key selects one.
  if (named.size() > 1)
    throw HostError("the name '" + arg + "' is ambiguous: " + std::to_string(named.size()) + " presets have it");
  return named.front();
}

PresetAnswer LoadPreset(Unit& unit, const std::string& key) {
  const OSStatus st = AudioUnitSetProperty(unit.get(), vtprop::kPresetLoad, kAUScopeGlobal, 0, key.data(), UInt32(key.size()));
  if (st == kAUErrInvalidPropertyValue) throw HostError("the plug-in has no preset with the key '" + key + "'");
  if (st != noErr) throw HostError("the plug-in refused to load '" + key + "' (" + StatusText(st) + ")");
  PresetAnswer a = ParseAnswer(GetText(unit, vtprop::kPresetLoad, "preset load"));
  if (a.result == "no file") throw HostError("NO FILE: the preset file of '" + key + "' cannot be read");
  if (a.result == "wrong file")
    throw HostError("WRONG FILE: the file of '" + key + "' is no preset file" + (a.reason.empty() ? "" : ": " + a.reason));
  if (a.result != "loaded") throw HostError("the preset '" + key + "' was not loaded (" + a.result + ")");
  return a;
}

PresetAnswer SavePreset(Unit& unit, const std::string& file) {
  std::string path = file;
  // Only a relative path gets the current folder put before it. An empty one is passed on as it
  // is, and ".." parts are not resolved.
  if (!path.empty() && path[0] != '/') {
    char cwd[4096];
    if (!getcwd(cwd, sizeof cwd)) throw HostError("cannot tell the current folder");
    path = std::string(cwd) + "/" + path;
  }
  const OSStatus st = AudioUnitSetProperty(unit.get(), vtprop::kPresetSave, kAUScopeGlobal, 0, path.data(), UInt32(path.size()));
  if (st != noErr) throw HostError("the plug-in refused to save to '" + path + "' (" + StatusText(st) + ")");
  PresetAnswer a = ParseAnswer(GetText(unit, vtprop::kPresetSave, "preset save"));
  if (a.result != "saved")
    throw HostError("the preset was not saved: " + (a.messages.empty() ? a.result : OneLine(a.messages.front())) +
                    (a.reason.empty() ? "" : " (" + OneLine(a.reason) + ")"));
  return a;
}

}  // namespace vhost
