// vellumtide-host: a command-line host for the Vellumtide component.
#include <cstdio>
#include <exception>
#include <iostream>
#include <string_view>

#include "host/cli.h"
#include "host/commands.h"
#include "host/error.h"
#include "host/interrupts.h"
#include "shared/line_escape.h"

namespace {

// One line, whatever the message quotes (a path, a typed value, a script
// token): control bytes and backslashes are escaped, and for messages that
// quote a file's contents every byte above 0x7F as well.
void PrintError(std::string_view what, bool asciiOnly) {
  std::fprintf(stderr, "vellumtide-host: error: %s\n", EscapeLineText(what, asciiOnly).c_str());
}

}  // namespace

int main(int argc, char** argv) {
  using namespace vhost;
  InstallInterruptHandlers();
  try {
    const Options o = ParseArgs(std::vector<std::string>(argv + 1, argv + argc));
    if (o.command == "help") {
      std::cout << UsageText();
      return 0;
    }
    const ComponentModule module = LoadComponent(o.component);
    if (o.command == "info") RunInfo(module, o.rate);
    else if (o.command == "params") RunParams(module, o.json);
    else if (o.command == "render") RunRender(module, o);
    else if (o.command == "state" && o.stateAction == "save") RunStateSave(module, o);
    else if (o.command == "state") RunStateLoad(module, o);
    else if (o.command == "editor") RunEditor(module, o);
    else if (o.command == "preset" && o.presetAction == "list") RunPresetList(module);
    else if (o.command == "preset" && o.presetAction == "load") RunPresetLoad(module, o);
    else if (o.command == "preset") RunPresetSave(module, o);
    else if (o.command == "validate") return RunValidate(module) > 0 ? 1 : 0;
    std::cout.flush();
    return std::cout ? 0 : 1;
  } catch (const HostError& e) {
    std::cout.flush();
    PrintError(e.text, e.asciiOnly);
    return e.exitCode;
  } catch (const std::exception& e) {
    std::cout.flush();
    PrintError(e.what(), false);
    return 1;
  }
}
