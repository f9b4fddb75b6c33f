#pragma once
// The host's commands; each prints key: value lines (params --json prints
// JSON) and throws HostError on failure.
#include "host/cli.h"
#include "host/component.h"

namespace vhost {

// Reports what the plug-in says after one short silent render (latency
// among it), at the rate given, else at the rate its format names.
void RunInfo(const ComponentModule& module, std::optional<long> rate);
void RunParams(const ComponentModule& module, bool json);
void RunRender(const ComponentModule& module, const Options& options);
void RunStateSave(const ComponentModule& module, const Options& options);
void RunStateLoad(const ComponentModule& module, const Options& options);
// Opens the editor headless (or in a window), runs the script, writes the frame.
void RunEditor(const ComponentModule& module, const Options& options);
void RunPresetList(const ComponentModule& module);
void RunPresetLoad(const ComponentModule& module, const Options& options);
void RunPresetSave(const ComponentModule& module, const Options& options);
// Returns the number of failed checks.
int RunValidate(const ComponentModule& module);

// Applies --set INDEX=VALUE settings, checking each index against the
// parameter count.
void ApplySettings(Unit& unit, const std::vector<ParamSetting>& settings);
// Restores a state read from the file at path; throws HostError naming the
// file when the plug-in refuses it.
void RestoreStateFrom(Unit& unit, const ClassInfoState& state, const std::string& path);
// Sends each --engine NAME=VALUE setting, in order, as the plug-in's
// engine-setting property; throws HostError at the first one refused.
void ApplyEngineSettings(Unit& unit, const std::vector<std::string>& settings);

}  // namespace vhost
