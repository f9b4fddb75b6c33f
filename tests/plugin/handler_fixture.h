#pragma once
// An instance with a recording port, driven through the host's
// set-parameter call, as the user's edits come (the parameter being the
// readout's) or as automation comes.
#include <string>

#include "model_fixture.h"

struct Handled : Model {
  // The user works on the parameter: it is the header readout's.
  void Edit(int32_t i, double v) {
    plug->SetReadoutParam(i);
    Set(i, v);
  }
  Engine& engine() { return plug->GetEngine(); }
  const ParamMapping& mapping() { return plug->Mapping(); }
  // The last header readout shown.
  std::string Readout() { return port.Last("readout "); }
};

// A header readout as the recording port writes it.
inline std::string ReadoutLine(std::string_view line, std::string_view slot, std::string_view name,
                               std::string_view value) {
  auto q = [](std::string_view s) { return "\"" + std::string(s) + "\""; };
  return "readout " + q(line) + " " + q(slot) + " " + q(name) + " " + q(value);
}

// The line markers of the readouts.
inline constexpr const char* kLine1 = "  \u2022  ";
inline constexpr const char* kLine2 = " \u2022\u2022 ";
inline constexpr const char* kLine3 = " \u2022\u2022\u2022 ";
inline constexpr const char* kLine4 = " \u2022\u2022\u2022\u2022 ";
