#pragma once
// Loading the component module and driving one instance of it through the
// platform's Audio Unit calls only: parameter blocks, properties, render
// calls and listeners, as a host on the platform would.
#include <functional>
#include <string>
#include <vector>

#include "host/audio.h"
#include "host/state_file.h"
#include "platform/audio_unit.h"

namespace vhost {

// The loaded module and its entry. The module stays loaded for the life of
// the process: classes and bundles it registered point into it.
struct ComponentModule {
  std::string path;
  std::string name;  // the module file's name without extension
  ComponentRoutine entry = nullptr;
  ComponentDescription description{};  // what instances are opened with
};

// path empty: Vellumtide.so next to this executable. Throws HostError.
ComponentModule LoadComponent(const std::string& path);

// Text of a status code as the host prints it.
std::string StatusText(OSStatus status);

// One open instance; closed when destroyed.
class Unit {
 public:
  explicit Unit(const ComponentModule& module);
  ~Unit();
  Unit(const Unit&) = delete;
  Unit& operator=(const Unit&) = delete;

  AudioUnit get() const { return unit_; }

  // Typed property access; the size passed is sizeof(T).
  template <class T>
  OSStatus Get(AudioUnitPropertyID id, AudioUnitScope scope, AudioUnitElement element, T& out) const {
    UInt32 size = sizeof(T);
    return AudioUnitGetProperty(unit_, id, scope, element, &out, &size);
  }
  template <class T>
  OSStatus Set(AudioUnitPropertyID id, AudioUnitScope scope, AudioUnitElement element, const T& value) {
    return AudioUnitSetProperty(unit_, id, scope, element, &value, sizeof(T));
  }

  // The queries below throw HostError when the plug-in refuses them.
  int ParamCount() const;
  double SampleRate() const;
  double LatencySeconds() const;
  int64_t LatencySamples() const;  // latency x sample rate, rounded
  float Param(int index) const;
  void SetParam(int index, float value);
  // Every parameter's value, in index order.
  std::vector<float> ParamValues() const;

  ClassInfoState SaveState() const;
  // The plug-in's status (0 when taken).
  OSStatus RestoreState(const ClassInfoState& state);

 private:
  AudioUnit unit_ = nullptr;
};

// What the host reads about one parameter.
struct ParamInfo {
  int index = 0;
  std::string name;
  std::string unitLabel;  // custom unit text, else empty
  UInt32 unit = 0;
  UInt32 flags = 0;
  UInt32 clump = 0;
  float minimum = 0, maximum = 0, defaultValue = 0;
  float value = 0;
  std::string text;                 // text of the current value
  std::vector<std::string> values;  // value texts of an indexed parameter
};

// Throws HostError when the parameter-info property is refused.
ParamInfo ReadParamInfo(const Unit& unit, int index);
// The plug-in's text for a value; empty when refused.
std::string ParamText(const Unit& unit, int index, float value);

std::string CFText(CFStringRef text);  // UTF-8 copy; empty for null

// Renders audio through the unit: stream formats, maximum frames, the input
// render callback and initialise, then render calls in host blocks.
class Renderer {
 public:
  // inputChannels 1..4: the first two feed the main input, any further the
  // side-chain input. offline: the render calls are an offline render (the
  // offline-render property set to 1), as a host's bounce; otherwise they
  // are real-time calls. Throws HostError when the plug-in refuses the setup.
  Renderer(Unit& unit, long rate, int block, int inputChannels, bool offline = false);
  ~Renderer();

  // Called before each block with the frame position of that block.
  using BlockHook = std::function<void(int64_t position)>;
  // Renders input.Frames() frames into 2 output channels. Returns the first
  // failing render status (0 when all blocks rendered); `out` holds what was
  // rendered up to it.
  OSStatus Run(const Audio& input, Audio& out, const BlockHook& beforeBlock = {});

  int64_t renderCalls() const { return calls_; }

 private:
  static OSStatus Pull(void* self, AudioUnitRenderActionFlags* flags, const AudioTimeStamp* stamp, UInt32 bus,
                       UInt32 frames, AudioBufferList* data);

  Unit& unit_;
  long rate_;
  int block_;
  int inputChannels_;
  const Audio* input_ = nullptr;
  int64_t calls_ = 0;
};

}  // namespace vhost
