#pragma once
// The engine setting table: every engine value the parameter handler
// writes, by name, with unit and range, and the named set-ups. Tests, the
// benchmark and the plug-in's engine-setting property share it. A setting is
// written as "name=value"; choices take their texts in any case or their
// short forms (or the choice number). "setup=NAME" applies a set-up.
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

class Engine;

enum class SettingKind { Number, Switch, Choice, Setup };

struct EngineSetting {
  std::string name;
  std::string unit;
  double min = 0.0;
  double max = 1.0;
  SettingKind kind = SettingKind::Number;
  // Choice texts in choice order, and a short form for each (may be empty).
  std::vector<std::string> choices;
  std::vector<std::string> shortForms;
  // Applies a value already checked against the range (and, for a choice,
  // turned into its number); false when the engine refused it.
  std::function<bool(Engine&, double)> apply;
};

enum class SettingResult { Ok, UnknownName, BadValue };

const std::vector<EngineSetting>& EngineSettingTable();
const EngineSetting* FindEngineSetting(std::string_view name);
// The value text as the setting takes it: a finite number within the range
// (whole for switches and choices), or a choice text.
bool ParseSettingValue(const EngineSetting& setting, std::string_view text, double* value);
// "name=value": checked fully before anything changes; applied under the
// engine's structure lock.
SettingResult ApplyEngineSetting(Engine& engine, std::string_view text);
// The "name=value" lines of a named set-up ("default", "heavy"); empty for
// an unknown name.
std::vector<std::string> EngineSetupLines(std::string_view name);
