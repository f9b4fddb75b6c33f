// TEMPORARY: stands in for the plug-in model until it is built.
#include "plugin/vellumtide.h"

#include <cstdio>
#include <string>

#include "engine/settings.h"
#include "framework/view_entries.h"
#include "plugin/editor_standin.h"
#include "plugin/property_ids.h"
#include "vector/frame/vp.h"

namespace {
// Longer texts are no engine setting.
constexpr UInt64 kMaxSettingBytes = 4096;
}  // namespace

Vellumtide::Vellumtide(const IPlugInstanceInfo& info)
    : IEffectAU(info, kNumParams, 1, "2-2 3-2 4-2", "Vellumtide", "", "brackenfold", int32_t(FourCC("Vlmt")),
                int32_t(FourCC("KVQa")), 0x00010200, 44),
      mEngine(std::make_unique<Engine>(mHostAdapter)) {
  // The constructing thread's floating-point modes; the audio thread's are
  // the host's.
  vpInit();
  vpSetDenormalsAreZero(1);
  vpSetFlushToZero(1, nullptr);
  for (int32_t i = 0; i < kNumParams; ++i) {
    char name[32];
    std::snprintf(name, sizeof name, "Param %d", i + 1);
    GetParam(i)->DefineDouble(name, "", "", false, 0.0, 0.0, 1.0, 0.01, 1.0);
  }
  auto* editor = new VellumtideEditorStandIn(this);
  editor->onTick = [this] { EditorTick(); };
  AttachEditor(editor);
  // One reset at the rate of this moment (44100 Hz); then no host rate is
  // known, so the first render resets again for the host's.
  mEngine->RebuildForSampleRate();
  SetSampleRate(-1.0);
  mEngine->initialising.store(0, std::memory_order_release);
}

Vellumtide::~Vellumtide() = default;

void Vellumtide::ProcessBlock(double** inputs, double** outputs, int32_t frames) {
  mEngine->Process(inputs, outputs, frames);
}

void Vellumtide::EditorTick() {
  int32_t code = mEngine->Context().TakeMessage();
  if (code) mShownMessage = code;
}

OSStatus Vellumtide::GetPluginProperty(AudioUnitPropertyID id, AudioUnitScope scope, AudioUnitElement element,
                                       UInt32* size, Boolean* writable, void* data, UInt64 capacity) {
  if (id != vtprop::kEngineSetting) return IEffectAU::GetPluginProperty(id, scope, element, size, writable, data, capacity);
  // Set only: nothing to read.
  if (size) *size = 0;
  if (writable) *writable = 1;
  return noErr;
}

OSStatus Vellumtide::SetPluginProperty(AudioUnitPropertyID id, AudioUnitScope scope, AudioUnitElement element,
                                       const void* data, UInt64 size) {
  if (id != vtprop::kEngineSetting) return IEffectAU::SetPluginProperty(id, scope, element, data, size);
  if (!data || size == 0 || size > kMaxSettingBytes) return kAUErrInvalidPropertyValue;
  std::string text(static_cast<const char*>(data), size_t(size));
  if (size_t nul = text.find('\0'); nul != std::string::npos) text.resize(nul);
  return ApplyEngineSetting(*mEngine, text) == SettingResult::Ok ? OSStatus(noErr) : OSStatus(kAUErrInvalidPropertyValue);
}

void Vellumtide::EngineHostAdapter::ReadHostTransport(EngineTransport* t) {
  mPlug.ReadHostTransport(&mTime);
  t->tempo = mTime.mTempo;
  t->beatPosition = mTime.mPPQPos;
  t->numerator = mTime.mNumerator;
  t->denominator = mTime.mDenominator;
  t->playing = mTime.mTransportIsRunning;
}

bool Vellumtide::EngineHostAdapter::InputConnected(int32_t channel) {
  return channel >= 0 && channel < mPlug.NInChannels() && mPlug.mInChannels.Get(channel)->mConnected;
}

int32_t Vellumtide::EngineHostAdapter::EditorFramesPerSecond() {
  IGraphics* g = mPlug.GetGUI();
  return g ? g->mFPS : 25;
}

void Vellumtide::EngineHostAdapter::PostMessage(int32_t code) { mPlug.mEngine->Context().PostMessage(code); }

IEffectAU* CreateVellumtide(const IPlugInstanceInfo& info) { return new Vellumtide(info); }

ComponentResult VellumtideComponentEntry(ComponentParameters* params, void* storage) {
  static const AUComponentClass kClass = {kVellumtideBundleID, reinterpret_cast<const void*>(&CreateVellumtide),
                                          &CreateVellumtide};
  return AUComponentEntry(params, storage, kClass);
}

ComponentResult VellumtideViewComponentEntry(ComponentParameters* params, void* storage) {
  return AUCarbonViewEntry(params, storage);
}
