/*
 * Runs the host's commands on a loaded component: opens a Unit, drives it through its properties
 * and parameters, and prints the answers to standard output. Files given as input are read before
 * the plug-in opens, so a bad one fails early. A state goes in first, then a preset, then the
 * single settings, so the later ones win where they overlap. Commands that report changes take a
 * snapshot of the parameter values before loading and compare it afterwards. A refused call
 * becomes a HostError, which ends the command.
 */
#include "host/commands.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <iostream>

#include "host/error.h"
#include "host/interrupts.h"
#include "host/json.h"
#include "host/output_file.h"
#include "host/presets.h"
#include "host/signals.h"
#include "host/state_summary.h"
#include "host/stats.h"
#include "host/wav.h"
#include "plugin/property_ids.h"
#include "shared/line_escape.h"

namespace vhost {

namespace {

// Nine significant digits tell any two floats apart, and %g drops trailing zeros: 0.5 prints as
// 0.5, while the float nearest 0.1 prints as 0.100000001.
std::string Num(double v) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.9g", v);
  return buf;
}

// Always ten characters, padded with zeros, so 65536 gives 0x00010000.
std::string Hex(uint32_t v) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "0x%08x", v);
  return buf;
}

// Asks for the size first, then reads the list as flat 16-bit input and output counts. The values
// 1, 1, 2, 2 become "1-1 2-2".
std::string Configurations(const Unit& unit) {
  UInt32 size = 0;
  Boolean writable = 0;
  OSStatus st = AudioUnitGetPropertyInfo(unit.get(), kAUPropertySupportedNumChannels, kAUScopeGlobal, 0, &size, &writable);
  if (st != noErr) throw HostError("the plug-in refused its channel configurations (" + StatusText(st) + ")");
  std::vector<SInt16> pairs(size / sizeof(SInt16));
  st = AudioUnitGetProperty(unit.get(), kAUPropertySupportedNumChannels, kAUScopeGlobal, 0, pairs.data(), &size);
  if (st != noErr) throw HostError("the plug-in refused its channel configurations (" + StatusText(st) + ")");
  // The second call may report fewer bytes than the first. Trimming to them keeps the zeros left
  // in the vector from printing as pairs; the minimum keeps the list from growing.
  pairs.resize(std::min<size_t>(pairs.size(), size / sizeof(SInt16)));
  std::string text;
  // The i + 1 test leaves out a last value that has no partner: five values give two pairs.
  for (size_t i = 0; i + 1 < pairs.size(); i += 2) {
    if (!text.empty()) text += ' ';
    text += std::to_string(pairs[i]) + "-" + std::to_string(pairs[i + 1]);
  }
  return text;
}

// The unit column is empty unless the parameter has a custom unit, because ReadParamInfo fills the
// label only then.
std::string ParamLine(const ParamInfo& p) {
  std::string line = std::to_string(p.index) + ": " + p.name + " | " + p.unitLabel + " | " + Num(p.minimum) + ".." +
                     Num(p.maximum) + " | default " + Num(p.defaultValue) + " | value " + Num(p.value) + " | " + p.text;
  if (p.flags & kAUParamFlagIsElementMeta) line += " | meta";
  return line;
}

// The clump, meta and values keys appear only when they apply, so a reader must take a missing key
// as "none". The unit code is there even when the unit label is empty.
std::string ParamJson(const ParamInfo& p) {
  std::string s = "{\"index\": " + std::to_string(p.index) + ", \"name\": " + JsonString(p.name) +
                  ", \"unit\": " + JsonString(p.unitLabel) + ", \"unitCode\": " + std::to_string(p.unit) +
                  ", \"min\": " + JsonNumber(p.minimum) + ", \"max\": " + JsonNumber(p.maximum) +
                  ", \"default\": " + JsonNumber(p.defaultValue) + ", \"value\": " + JsonNumber(p.value) +
                  ", \"text\": " + JsonString(p.text);
  // Zero stands for no clump; ReadParamInfo stores it when the plug-in does not set the clump
  // flag.
  if (p.clump) s += ", \"clump\": " + std::to_string(p.clump);
  // A meta parameter changes others when it changes (the host re-reads them).
  if (p.flags & kAUParamFlagIsElementMeta) s += ", \"meta\": true";
  // The array keeps the plug-in's order, and an entry that was not text is an empty string, so
  // positions still match the plug-in's list.
  if (!p.values.empty()) {
    s += ", \"values\": [";
    for (size_t i = 0; i < p.values.size(); ++i) s += (i ? ", " : "") + JsonString(p.values[i]);
    s += "]";
  }
  return s + "}";
}

}  // namespace

// Settings go in one by one in the order given, so the last of two for the same index wins. A bad
// index throws when it is reached, with the settings before it already applied.
void ApplySettings(Unit& unit, const std::vector<ParamSetting>& settings) {
  // With nothing to set, the plug-in is not even asked for its parameter list.
  if (settings.empty()) return;
  const int count = unit.ParamCount();
  for (const auto& s : settings) {
    // The count is one past the last index: with 10 parameters, 9 is taken and 10 is refused with
    // the range 0..9.
    if (s.index >= count)
      throw UsageError("parameter index " + std::to_string(s.index) + " out of range (0.." + std::to_string(count - 1) + ")");
    unit.SetParam(static_cast<int>(s.index), static_cast<float>(s.value));
  }
}

namespace {

// The messages the plug-in has shown so far; none when it does not say.
std::vector<std::string> ShownMessages(Unit& unit) {
  // The messages only add detail to another error. A plug-in that refuses the listing must not
  // hide the outcome of the restore, so its HostError becomes an empty list.
  try {
    return ReadPresetListing(unit).messages;
  } catch (const HostError&) {
    return {};
  }
}

}  // namespace

// Compares the number of messages before and after the restore, to tell whether this restore
// caused one. The error text then comes from that message, else from the state block, else from
// the lack of a block.
void RestoreStateFrom(Unit& unit, const ClassInfoState& state, const std::string& path) {
  // Must be counted before the restore; otherwise an older message could be taken for the reason
  // of this refusal.
  const size_t shownBefore = ShownMessages(unit).size();
  const OSStatus st = unit.RestoreState(state);
  if (st == noErr) return;
  // The message the plug-in showed its user (a block from a newer version)
  // says more than the status alone.
  std::string shown;
  const std::vector<std::string> messages = ShownMessages(unit);
  // With two messages before and three after, the last one belongs to this restore. An equal count
  // means the plug-in refused without a word.
  if (messages.size() > shownBefore) {
    shown = messages.back();
    // Cuts up to and including the first space. Without a space, find gives npos, adding one wraps
    // to zero, and the whole text stays.
    shown = shown.substr(std::min(shown.find(' ') + 1, shown.size()));  // after the code
    // Keeps the error on one line, whatever the plug-in wrote.
    std::replace(shown.begin(), shown.end(), '\n', ' ');
    shown = ": " + shown;
  } else if (state.data) {
    // Without a message the block itself may tell why (too old, cut short).
    const std::string reason = StateRefusalReason(SummariseStateBlock(*state.data), unit.ParamCount());
    // An empty reason adds nothing, and the error then carries the status alone.
    if (!reason.empty()) shown = ": " + reason;
  } else {
    shown = ": the file has no 'data:' line, which holds the state block";
  }
  throw HostError("the plug-in refused the state in '" + path + "' (" + StatusText(st) + ")" + shown);
}

// Each setting is sent as its raw bytes with their length and no terminating zero counted. Those
// before a refused one have already been sent.
void ApplyEngineSettings(Unit& unit, const std::vector<std::string>& settings) {
  for (const auto& text : settings) {
    const OSStatus st =
        AudioUnitSetProperty(unit.get(), vtprop::kEngineSetting, kAUScopeGlobal, 0, text.data(), static_cast<UInt32>(text.size()));
    // This status means the property itself is unknown, so the message does not blame the text of
    // the setting.
    if (st == kAUErrInvalidProperty) throw HostError("the plug-in takes no engine settings (" + StatusText(st) + ")");
    if (st != noErr) throw HostError("the plug-in refused the engine setting '" + text + "' (" + StatusText(st) + ")");
  }
}

// Reads the maximum frame count before the Renderer is built, since the Renderer sets that
// property itself. The printed figure is thus the one the plug-in came with.
void RunInfo(const ComponentModule& module, std::optional<long> renderRate) {
  Unit unit(module);
  UInt32 maxFrames = 0;
  if (OSStatus st = unit.Get(kAUPropertyMaximumFramesPerSlice, kAUScopeGlobal, 0, maxFrames); st != noErr)
    throw HostError("the plug-in refused its maximum frames (" + StatusText(st) + ")");
  {
    // The plug-in settles its rate and latency in its first render call, so
    // one silent block of its own maximum size comes first (at the rate its
    // format names when none is given): the figures are those a host sees.
    const long rate = renderRate ? *renderRate : std::lround(unit.SampleRate());
    // A maximum of 0 would give an empty input and no render call at all, so at least one frame is
    // used. The upper end bounds the buffers: a plug-in that reports 1000000 gets one block of
    // 65536.
    const int frames = static_cast<int>(std::clamp<UInt32>(maxFrames, 1, 1 << 16));
    Renderer renderer(unit, rate, frames, 2);
    Audio silence, out;
    silence.rate = rate;
    // The silence is as long as the block, so Run makes exactly one render call.
    silence.channels.assign(2, std::vector<float>(static_cast<size_t>(frames), 0.0f));
    if (OSStatus st = renderer.Run(silence, out); st != noErr) throw HostError("render failed (" + StatusText(st) + ")");
  }
  // Taken after the Renderer has gone and uninitialised the unit, which stays open. The type,
  // subtype and manufacturer printed below come from this state, not from the module's
  // description.
  const ClassInfoState id = unit.SaveState();
  const auto version = static_cast<uint32_t>(CallComponentVersion(unit.get()));
  Float64 tail = 0;
  if (OSStatus st = unit.Get(kAUPropertyTailTime, kAUScopeGlobal, 0, tail); st != noErr)
    throw HostError("the plug-in refused its tail time (" + StatusText(st) + ")");
  // Asked again instead of reusing the rate above, so the line shows what the plug-in itself
  // reports after the render.
  const double rate = unit.SampleRate();
  // Some values are still asked for while the lines are written, so a refusal here can leave the
  // first lines already printed.
  std::cout << "name: " << module.name << "\n"
            << "component: " << EscapeLineText(module.path, true) << "\n"
            << "type: " << FourCharText(id.type) << "\n"
            << "subtype: " << FourCharText(id.subtype) << "\n"
            << "manufacturer: " << FourCharText(id.manufacturer) << "\n"
            << "version: " << Hex(version) << "\n"
            << "parameters: " << unit.ParamCount() << "\n"
            << "configurations: " << Configurations(unit) << "\n"
            << "latency samples: " << unit.LatencySamples() << "\n"
            << "latency seconds: " << Num(unit.LatencySeconds()) << "\n"
            << "tail seconds: " << Num(tail) << "\n"
            << "maximum frames: " << maxFrames << "\n"
            << "sample rate: " << Num(rate) << "\n";
}

// Reads the plug-in's own list of ids and asks for each one in that order, instead of counting
// from zero as ParamValues does.
void RunParams(const ComponentModule& module, bool json) {
  Unit unit(module);
  UInt32 size = 0;
  Boolean writable = 0;
  OSStatus st = AudioUnitGetPropertyInfo(unit.get(), kAUPropertyParameterList, kAUScopeGlobal, 0, &size, &writable);
  if (st != noErr) throw HostError("the plug-in refused its parameter list (" + StatusText(st) + ")");
  std::vector<AudioUnitParameterID> ids(size / sizeof(AudioUnitParameterID));
  // An empty list needs no second call, and its data pointer could be null.
  if (!ids.empty()) {
    st = AudioUnitGetProperty(unit.get(), kAUPropertyParameterList, kAUScopeGlobal, 0, ids.data(), &size);
    if (st != noErr) throw HostError("the plug-in refused its parameter list (" + StatusText(st) + ")");
    // Keeps just the ids the plug-in wrote, so the count and the commas below match them.
    ids.resize(size / sizeof(AudioUnitParameterID));
  }
  if (json) std::cout << "{\"count\": " << ids.size() << ", \"parameters\": [\n";
  for (size_t i = 0; i < ids.size(); ++i) {
    const ParamInfo p = ReadParamInfo(unit, static_cast<int>(ids[i]));
    if (json) std::cout << "  " << ParamJson(p) << (i + 1 < ids.size() ? ",\n" : "\n");
    else std::cout << ParamLine(p) << "\n";
  }
  if (json) std::cout << "]}\n";
}

// Sets everything up before the first block: input, state file and output path, then the unit and
// its Renderer, then state, preset, settings, callbacks and bypass. The figures are measured from
// the rendered audio after the file is written.
void RunRender(const ComponentModule& module, const Options& o) {
  Audio input;
  if (!o.inFile.empty()) {
    input = ReadSoundFile(o.inFile, 4);
    if (input.rate < kMinRate || input.rate > kMaxRate)
      throw HostError("'" + o.inFile + "' has a sample rate of " + std::to_string(input.rate) + " Hz; the host runs at " +
                      RateRange() + " Hz");
    // With an input file, --rate is only a check: a 48000 Hz file with --rate 44100 is refused
    // instead of being played at the wrong speed.
    if (o.rate && *o.rate != input.rate)
      throw HostError("--rate " + std::to_string(*o.rate) + " differs from the rate of '" + o.inFile + "' (" +
                      std::to_string(input.rate) + "); the host does not resample");
  } else {
    // A generated signal has no rate of its own, so 44100 Hz serves when none is given; the
    // default length depends on the signal.
    input = MakeSignal(o.signal, o.rate.value_or(44100), o.seconds.value_or(DefaultSeconds(o.signal)));
  }
  // Read the state file and check the output before anything runs, so a bad
  // file or path fails early.
  ClassInfoState state;
  if (!o.renderState.empty()) state = LoadStateFile(o.renderState);
  OutputFile outFile(o.outFile);

  // Outlives the unit, which keeps pointing at it once the callbacks are set.
  std::optional<HostClock> clock;
  // Uses the input's rate, because the positions handed to the clock count input frames.
  if (o.hostTime) clock.emplace(o.transport, input.rate);
  Unit unit(module);
  Audio out;
  OSStatus st = noErr;
  {
    // A bounce, as a host renders a file: an offline render, which takes
    // every change in full before each block; --realtime renders as a
    // host's real-time audio thread does.
    Renderer renderer(unit, input.rate, static_cast<int>(o.block), input.ChannelCount(), !o.realtime);
    // The Renderer's constructor has already set the formats and initialised the unit, so the
    // state reaches a unit that is ready to render.
    if (!o.renderState.empty()) RestoreStateFrom(unit, state, o.renderState);
    // A preset given on the command line is loaded here, between the state and the settings.
    if (!o.renderPreset.empty()) LoadPreset(unit, ResolvePresetKey(ReadPresetListing(unit), o.renderPreset));
    // Applied after the state and preset to override them: if the preset puts parameter 3 at 0.2
    // and --set gives 3=0.8, the render uses 0.8.
    ApplySettings(unit, o.settings);
    ApplyEngineSettings(unit, o.engine);
    // Stays empty without a clock, and Run skips an empty hook.
    Renderer::BlockHook advance;
    if (clock) {
      if (OSStatus c = unit.Set(kAUPropertyHostCallbacks, kAUScopeGlobal, 0, clock->Callbacks()); c != noErr)
        throw HostError("the plug-in refused the host callbacks (" + StatusText(c) + ")");
      // Run calls this with the first frame of each block before rendering it. The reference stays
      // valid because the clock is declared outside this scope.
      advance = [&clock](int64_t position) { clock->SetPosition(position); };
    }
    // Set before the first block, so it holds for the whole output.
    if (o.bypass) {
      const UInt32 on = 1;
      if (OSStatus b = unit.Set(kAUPropertyBypass, kAUScopeGlobal, 0, on); b != noErr)
        throw HostError("the plug-in refused bypass (" + StatusText(b) + ")");
    }
    ReachStage("render");
    st = renderer.Run(input, out, advance);
  }
  // Checked before writing, so a render that failed midway does not put its partial audio in the
  // output file.
  if (st != noErr) throw HostError("render failed (" + StatusText(st) + ")");
  WriteFloatWav(outFile, out);

  const Stats stats = Measure(out);
  auto perChannel = [](const auto& values, auto text) {
    std::string s;
    for (const auto& x : values) {
      if (!s.empty()) s += ' ';
      s += text(x);
    }
    return s;
  };
  // A negative frame stands for no onset, so -1 and 128 print as "none 128".
  auto onset = [](int64_t frame) { return frame < 0 ? std::string("none") : std::to_string(frame); };
  std::cout << "frames: " << stats.frames << "\n"
            << "rate: " << out.rate << "\n"
            << "block: " << o.block << "\n"
            << "channels: " << out.ChannelCount() << "\n"
            << "latency samples: " << unit.LatencySamples() << "\n"
            << "bypass: " << (o.bypass ? "on" : "off") << "\n"
            << "render: " << (o.realtime ? "real time" : "offline") << "\n"
            << "peak: " << perChannel(stats.peak, Num) << "\n"
            << "rms: " << perChannel(stats.rms, Num) << "\n"
            << "onset: " << perChannel(stats.onset, onset) << "\n"
            << "nan: " << stats.counts.nan << "\n"
            << "inf: " << stats.counts.inf << "\n"
            << "subnormal: " << stats.counts.subnormal << "\n"
            << "out: " << EscapeLineText(o.outFile, true) << "\n";
}

// Builds no Renderer, so the state is taken from a unit that was opened but never initialised or
// rendered by this command.
void RunStateSave(const ComponentModule& module, const Options& o) {
  Unit unit(module);
  // A preset brings what no parameter carries (a line's tap switches among
  // it); the settings then apply over it.
  if (!o.renderPreset.empty()) LoadPreset(unit, ResolvePresetKey(ReadPresetListing(unit), o.renderPreset));
  ApplySettings(unit, o.settings);
  const ClassInfoState s = unit.SaveState();
  SaveStateFile(o.stateFile, s);
  // A state without a block counts as 0 bytes. The settings line counts those given, so two for
  // the same index count as 2.
  std::cout << "state bytes: " << (s.data ? s.data->size() : 0) << "\n"
            << "settings: " << o.settings.size() << "\n"
            << "out: " << EscapeLineText(o.stateFile, true) << "\n";
}

namespace {

// "changed: N", then each parameter whose value differs from before.
void PrintChanged(const Unit& unit, const std::vector<float>& before) {
  // Collected first because the count is printed ahead of the list.
  std::vector<int> changed;
  for (size_t i = 0; i < before.size(); ++i)
    if (unit.Param(static_cast<int>(i)) != before[i]) changed.push_back(static_cast<int>(i));
  std::cout << "changed: " << changed.size() << "\n";
  for (int i : changed) {
    const ParamInfo p = ReadParamInfo(unit, i);
    // The earlier value is labelled as the default, so callers must take the snapshot from a
    // freshly opened unit.
    std::cout << i << ": " << p.name << " = " << p.text << " (value " << Num(p.value) << ", default "
              << Num(before[static_cast<size_t>(i)]) << ")\n";
  }
}

}  // namespace

// Shows what a state file changes: a snapshot of the fresh unit, the restore, then the parameters
// that differ.
void RunStateLoad(const ComponentModule& module, const Options& o) {
  const ClassInfoState s = LoadStateFile(o.stateFile);
  Unit unit(module);
  // Must come before the restore, or nothing would show as changed.
  const std::vector<float> defaults = unit.ParamValues();
  RestoreStateFrom(unit, s, o.stateFile);
  std::cout << "state bytes: " << (s.data ? s.data->size() : 0) << "\n";
  if (s.data) {
    // An older block may end inside its values: the plug-in takes those it
    // holds, and the later parameters keep their defaults.
    const int64_t count = defaults.size();
    // Capped at the parameter count. With 40 parameters, a block of 36 values prints "36 of 40"
    // and the note, while one of 44 prints "40 of 40".
    const int64_t held = std::min(SummariseStateBlock(*s.data).values, count);
    std::cout << "values: " << held << " of " << count;
    if (held < count) std::cout << " (the block ends inside its values; the others are at their defaults)";
    std::cout << "\n";
  }
  PrintChanged(unit, defaults);
}

// Prints the listing text just as the plug-in gave it, with no line end added.
void RunPresetList(const ComponentModule& module) {
  Unit unit(module);
  std::cout << ReadPresetListing(unit).text;
}

// Prints the root before resolving the key, so it is shown even when no preset matches.
void RunPresetLoad(const ComponentModule& module, const Options& o) {
  Unit unit(module);
  const PresetListing listing = ReadPresetListing(unit);
  std::cout << "root: " << EscapeLineText(listing.root, true) << "\n";
  const std::string key = ResolvePresetKey(listing, o.presetArg);
  // Taken before the preset loads, as PrintChanged needs the fresh values to compare with.
  const std::vector<float> defaults = unit.ParamValues();
  const PresetAnswer a = LoadPreset(unit, key);
  // Shows the resolved key, which may differ from the argument when a name was given.
  std::cout << "key: " << EscapePresetText(key) << "\n"
            << "name label: " << EscapePresetText(a.nameLabel) << "\n"
            << "bank label: " << EscapePresetText(a.bankLabel) << "\n"
            << "version: " << a.version << "\n"
            << "rewritten: " << a.rewritten << "\n";
  PrintChanged(unit, defaults);
}

// Builds the sound to be saved from the fresh unit: the optional state first, then the settings
// over it, and only then the save.
void RunPresetSave(const ComponentModule& module, const Options& o) {
  ClassInfoState state;
  if (!o.renderState.empty()) state = LoadStateFile(o.renderState);
  Unit unit(module);
  std::cout << "root: " << EscapeLineText(ReadPresetListing(unit).root, true) << "\n";
  if (!o.renderState.empty()) RestoreStateFrom(unit, state, o.renderState);
  ApplySettings(unit, o.settings);
  const PresetAnswer a = SavePreset(unit, o.presetArg);
  // Each message is copied so that its line breaks can become spaces, which keeps one message to
  // one output line.
  for (std::string m : a.messages) {
    std::replace(m.begin(), m.end(), '\n', ' ');
    std::cout << "message: " << m << "\n";
  }
  std::cout << "name label: " << EscapePresetText(a.nameLabel) << "\n"
            << "bank label: " << EscapePresetText(a.bankLabel) << "\n";
}

}  // namespace vhost
