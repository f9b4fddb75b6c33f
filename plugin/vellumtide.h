#pragma once
// TEMPORARY main plug-in class: identity, channel layout and 1095 neutral
// parameters on the framework, with the base's default block processing
// and an editor that draws nothing. The full plug-in model replaces it.
#include "framework/ieffect_au.h"

constexpr int32_t kNumParams = 1095;
constexpr const char* kVellumtideBundleID = "com.brackenfold.audiounit.Vellumtide";

class Vellumtide : public IEffectAU {
 public:
  explicit Vellumtide(const IPlugInstanceInfo& info);
  // The editor page (64004): 0..17, anything else refused.
  OSStatus SetPluginProperty(AudioUnitPropertyID id, AudioUnitScope scope, AudioUnitElement element,
                             const void* data, UInt64 size) override;

  int32_t mEditorPage = 2;
};

IEffectAU* CreateVellumtide(const IPlugInstanceInfo& info);

// Component entries of Vellumtide (the exported functions forward here).
ComponentResult VellumtideComponentEntry(ComponentParameters* params, void* storage);
ComponentResult VellumtideViewComponentEntry(ComponentParameters* params, void* storage);
