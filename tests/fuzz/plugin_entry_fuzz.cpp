// libFuzzer target: the plug-in driven through its component entry as a
// host drives it. The bytes are a script of parameter changes (any value,
// NaN and infinities included), render calls of 1 to 1024 frames whose input
// samples come from the bytes (NaN, infinities and subnormals among them),
// resets and occasional sample-rate switches. Every output sample must be
// finite. One open instance serves kInputsPerInstance inputs in a row; each
// input starts with a reset, so no audio carries over from the one before,
// but parameters and the rate do (they find faults a fresh instance would
// not). To make such a fault reproducible, the inputs since the instance
// was opened are kept in a history file ($VT_FUZZ_HISTORY, input_history.h):
// given that file as its one input, the target replays them on a fresh
// instance. The plug-in's worker is off and the changes render mode defers
// are drained after every call, so no thread timing enters a run and a
// replay renders what the run rendered.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "framework/plugin_worker.h"
#include "fuzz/input_history.h"
#include "platform/audio_unit.h"
#include "platform/component.h"
#include "plugin/params/param_index.h"
#include "plugin/vellumtide.h"
#include "render_block.h"

namespace {

constexpr UInt32 kMaxFrames = 1024;
// Inputs one instance serves before it is opened afresh: the length of the
// longest history a crash needs replayed.
constexpr int kInputsPerInstance = 500;
// Both ends of the rates the plug-in takes, and rates between.
constexpr double kRates[] = {8000.0, 22050.0, 32000.0, 44100.0, 48000.0, 88200.0, 96000.0, 192000.0};

// Reads the script; past its end every read gives zeros.
struct Script {
  const uint8_t* data;
  size_t size;
  size_t pos = 0;
  bool More() const { return pos < size; }
  uint8_t Byte() { return pos < size ? data[pos++] : 0; }
  uint32_t Word() {
    uint32_t w = 0;
    for (int k = 0; k < 4; ++k) w |= uint32_t(Byte()) << (8 * k);
    return w;
  }
  float Sample() {
    switch (Byte() % 8) {
      case 0: return NAN;
      case 1: return INFINITY;
      case 2: return -INFINITY;
      case 3: return std::ldexp(float(Byte() + 1), -140);  // subnormal
      case 4: {
        const uint32_t bits = Word();
        float f;
        std::memcpy(&f, &bits, 4);
        return f;
      }
      default: return (float(Byte()) - 128.0f) / 128.0f;
    }
  }
};

struct Unit {
  ComponentInstance unit = nullptr;
  Script* script = nullptr;
  std::vector<float> left = std::vector<float>(kMaxFrames), right = std::vector<float>(kMaxFrames);
  double time = 0.0;
  // Every output sample since the instance was opened, hashed: a replay of
  // the history renders the same.
  uint64_t digest = 0xcbf29ce484222325ull;

  Unit() {
    PluginWorker::SetEnabled(false);
    ComponentDescription desc{kAUEffectComponentType, FourCC("Vlmt"), FourCC("KVQa"), 0, 0};
    if (OpenComponentWithEntry(VellumtideComponentEntry, &desc, &unit) != noErr) std::abort();
    AURenderCallbackStruct cb{&Input, this};
    if (AudioUnitSetProperty(unit, kAUPropertySetRenderCallback, kAUScopeInput, 0, &cb, sizeof cb) != noErr ||
        AudioUnitInitialize(unit) != noErr)
      std::abort();
  }
  ~Unit() { CloseComponent(unit); }

  // Runs what render mode deferred, now, on this thread (the worker is off).
  void DrainDeferred() { static_cast<IEffectAU*>(GetComponentInstanceStorage(unit))->RunParamQueue(); }

  void SetRate(double rate) {
    AudioUnitUninitialize(unit);
    for (AudioUnitScope scope : {kAUScopeInput, kAUScopeOutput}) {
      AudioStreamBasicDescription d{rate, kAudioFormatLinearPCM, 0x29, 4, 1, 4, 2, 32, 0};
      AudioUnitSetProperty(unit, kAUPropertyStreamFormat, scope, 0, &d, sizeof d);
    }
    if (AudioUnitInitialize(unit) != noErr) std::abort();
  }

  void Render(UInt32 frames) {
    if (RenderStereoBlock(unit, &time, left.data(), right.data(), frames) != noErr) return;
    for (UInt32 i = 0; i < frames; ++i) {
      for (const float* s : {&left[i], &right[i]}) {
        uint32_t bits;
        std::memcpy(&bits, s, 4);
        digest = (digest ^ bits) * 0x100000001b3ull;
      }
      if (!std::isfinite(left[i]) || !std::isfinite(right[i])) {
        std::fprintf(stderr, "plug-in entry: output frame %u is %g, %g\n", i, left[i], right[i]);
        std::abort();
      }
    }
  }

  static OSStatus Input(void* refCon, AudioUnitRenderActionFlags*, const AudioTimeStamp*, UInt32, UInt32 frames,
                        AudioBufferList* list) {
    Unit& self = *static_cast<Unit*>(refCon);
    for (UInt32 c = 0; c < list->mNumberBuffers; ++c) {
      float* out = static_cast<float*>(list->mBuffers[c].mData);
      for (UInt32 i = 0; i < frames; ++i) out[i] = self.script->Sample();
    }
    return noErr;
  }
};

// One input of the script on the unit.
void RunInput(Unit& unit, const uint8_t* data, size_t size) {
  Script script{data, size};
  unit.script = &script;
  AudioUnitReset(unit.unit, kAUScopeGlobal, 0);
  while (script.More()) {
    const uint8_t op = script.Byte();
    if (op < 160) {
      // Parameter ids a little past the table too: the entry refuses them.
      const uint32_t id = (script.Byte() | uint32_t(script.Byte()) << 8) % (pidx::kCount + 5);
      const uint32_t bits = script.Word();
      float value;
      std::memcpy(&value, &bits, 4);
      AudioUnitSetParameter(unit.unit, id, kAUScopeGlobal, 0, value, 0);
    } else if (op < 250) {
      unit.Render(1 + (script.Byte() | uint32_t(script.Byte()) << 8) % kMaxFrames);
    } else if (op < 254) {
      AudioUnitReset(unit.unit, kAUScopeGlobal, 0);
    } else {
      unit.SetRate(kRates[script.Byte() % std::size(kRates)]);
    }
    unit.DrainDeferred();
  }
  unit.script = nullptr;
}

Unit* gUnit = nullptr;
int gInputs = 0;  // run on gUnit

}  // namespace

// The hash of what the current instance has rendered (for the target's own
// test).
uint64_t PluginEntryRenderedDigest() { return gUnit ? gUnit->digest : 0; }

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (InputHistory::IsHistory(data, size)) {
    // A replay leaves every history file alone, the one it replays among
    // them.
    delete gUnit;
    gUnit = new Unit;
    for (std::span<const uint8_t> input : InputHistory::Inputs(data, size)) RunInput(*gUnit, input.data(), input.size());
    // The next fuzzed input starts a fresh instance and history.
    gInputs = kInputsPerInstance;
    return 0;
  }
  static InputHistory history("plugin-entry");
  if (!gUnit || gInputs == kInputsPerInstance) {
    delete gUnit;
    gUnit = new Unit;
    gInputs = 0;
    history.Restart();
  }
  ++gInputs;
  history.Record(data, size);
  RunInput(*gUnit, data, size);
  return 0;
}
