#pragma once
// The host's commands; each prints key: value lines (params --json prints
// JSON) and throws HostError on failure.
#include "host/cli.h"
#include "host/component.h"

namespace vhost {

void RunInfo(const ComponentModule& module);
void RunParams(const ComponentModule& module, bool json);
void RunRender(const ComponentModule& module, const Options& options);
void RunStateSave(const ComponentModule& module, const Options& options);
void RunStateLoad(const ComponentModule& module, const Options& options);
// Opens the editor headless (or in a window), runs the script, writes the frame.
void RunEditor(const ComponentModule& module, const Options& options);
// Returns the number of failed checks.
int RunValidate(const ComponentModule& module);

// Applies --set INDEX=VALUE settings, checking each index against the
// parameter count.
void ApplySettings(Unit& unit, const std::vector<ParamSetting>& settings);

}  // namespace vhost
