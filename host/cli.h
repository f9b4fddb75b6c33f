#pragma once
// Command-line parsing: turns argv into a checked Options record.
#include <optional>
#include <string>
#include <vector>

#include "host/host_clock.h"

namespace vhost {

struct ParamSetting {
  long index = 0;
  double value = 0.0;
};

struct Options {
  std::string command;               // info, params, render, state, editor, validate, help
  std::string stateAction;           // save or load (state command)
  std::string stateFile;             // state save/load FILE
  std::string presetAction;          // list, load or save (preset command)
  std::string presetArg;             // preset load KEY|NAME, preset save FILE
  std::string component;             // --component PATH; empty = next to the executable
  bool json = false;                 // params --json
  std::string inFile;                // render --in
  std::string signal;                // render --signal (demo when neither is given)
  std::optional<double> seconds;     // render --seconds
  std::optional<long> rate;          // render, info --rate
  long block = 512;                  // render --block
  std::vector<ParamSetting> settings;  // --set INDEX=VALUE, in order
  std::string renderState;           // render, preset save --state FILE
  std::string renderPreset;          // render and state save --preset KEY|NAME
  std::vector<std::string> engine;   // render --engine NAME=VALUE, in order
  bool hostTime = false;             // render --tempo given: serve the host callbacks
  TransportSettings transport;       // render --tempo, --transport, --bar, --meter
  bool bypass = false;               // render --bypass
  bool realtime = false;             // render --realtime: not an offline render
  std::string outFile;               // render and editor --out
  std::optional<long> page;          // editor --page
  int scale = 1;                     // editor --scale
  std::string script;                // editor --script
  std::optional<long> ticks;         // editor --ticks
  bool window = false;               // editor --window
};

// Throws a usage HostError on anything it cannot take.
Options ParseArgs(const std::vector<std::string>& args);

const char* UsageText();

// Strict number parsing: the whole text must be the number.
bool ParseLong(const std::string& text, long& out);
bool ParseDouble(const std::string& text, double& out);

}  // namespace vhost
