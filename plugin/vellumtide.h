#pragma once
// TEMPORARY main plug-in class: identity, channel layout and 1095 neutral
// parameters on the framework, the audio engine as its block processing,
// the engine-setting property, and an editor that draws nothing. The full
// plug-in model replaces it.
#include <memory>

#include "engine/engine.h"
#include "framework/ieffect_au.h"

constexpr int32_t kNumParams = 1095;
constexpr const char* kVellumtideBundleID = "com.brackenfold.audiounit.Vellumtide";

class Vellumtide : public IEffectAU {
 public:
  explicit Vellumtide(const IPlugInstanceInfo& info);
  ~Vellumtide() override;

  // The engine, with the structure lock tried once per host call.
  void ProcessBlock(double** inputs, double** outputs, int32_t frames) override;

  OSStatus GetPluginProperty(AudioUnitPropertyID id, AudioUnitScope scope, AudioUnitElement element, UInt32* size,
                             Boolean* writable, void* data, UInt64 capacity) override;
  // vtprop::kEngineSetting: one "name=value" per call.
  OSStatus SetPluginProperty(AudioUnitPropertyID id, AudioUnitScope scope, AudioUnitElement element,
                             const void* data, UInt64 size) override;

  // The editor's tick: takes the message the engine posted, if any.
  void EditorTick();
  // The message the editor shows (0: none).
  int32_t ShownMessage() const { return mShownMessage; }

  Engine& GetEngine() { return *mEngine; }

 private:
  // The engine's view of the host, over the framework base.
  class EngineHostAdapter : public EngineHost {
   public:
    explicit EngineHostAdapter(Vellumtide& plug) : mPlug(plug) {}
    double HostSampleRate() override { return mPlug.GetSampleRate(); }
    double HostTempo() override { return mPlug.HostTempo(); }
    void ReadHostTransport(EngineTransport* t) override;
    void ApplyLatency(int32_t samples) override { mPlug.ApplyLatency(samples); }
    bool InputConnected(int32_t channel) override;
    int32_t EditorFramesPerSecond() override;
    void PostMessage(int32_t code) override;

   private:
    Vellumtide& mPlug;
    HostTimeInfo mTime;
  };

  EngineHostAdapter mHostAdapter{*this};
  std::unique_ptr<Engine> mEngine;
  int32_t mShownMessage = 0;
};

IEffectAU* CreateVellumtide(const IPlugInstanceInfo& info);

// Component entries of Vellumtide (the exported functions forward here).
ComponentResult VellumtideComponentEntry(ComponentParameters* params, void* storage);
ComponentResult VellumtideViewComponentEntry(ComponentParameters* params, void* storage);
