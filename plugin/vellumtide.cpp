// Construction and destruction of the plug-in instance, the engine's view of
// the host, the render path and the plug-in's own properties.
#include "plugin/vellumtide.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "engine/settings.h"
#include "framework/view_entries.h"
#include "gui/igraphics_mac.h"
#include "plugin/params/define_params.h"
#include "plugin/presets/preset_messages.h"
#include "plugin/presets/scan_thread.h"
#include "plugin/property_ids.h"
#include "vector/frame/vp.h"

// The engine runs at every rate the adapter lets a host set, and at no other.
static_assert(IEffectAU::kMinSampleRate == EngineContext::kMinRate &&
              IEffectAU::kMaxSampleRate == EngineContext::kMaxRate);

Vellumtide::Vellumtide(const IPlugInstanceInfo& info, EditorPort* port, EngineAllocator* engineMemory)
    : IEffectAU(info, kNumParams, 1, "2-2 3-2 4-2", "Vellumtide", "", "brackenfold", int32_t(FourCC("Vlmt")),
                int32_t(FourCC("KVQa")), 0x00010200, 44),
      mEditor(std::make_unique<VellumtideEditor>(this, this)),
      mPort(port ? port : mEditor.get()),
      mEngineLink(*this),
      // The engine builds every DSP object an instance owns - delay lines,
      // offset buffers, DC removers, band limits, limiter, envelopes,
      // modulators, smoothers, gates, the slot lists and the master effects -
      // with its initialising flag set, so the render path stays silent
      // until construction is over.
      mEngine(mEngineLink, engineMemory) {
  mEngine.initialising.store(1);
  mPresetPaths = FormPresetPaths();

  // Denormals-are-zero and flush-to-zero for this thread; the statuses only
  // report processor features and are not needed.
  vpInit();
  vpSetDenormalsAreZero(1);
  vpSetFlushToZero(1, nullptr);

  // Every tap and tap effect starts switched off, as the masks the state
  // block carries say: the engine plays what the model holds.
  for (int32_t row = 0; row < 12; ++row) mEngine.SetTapMask(row, 0.0);

  mParamKeys = DefineAllParams(*this, mLfoWaves.Names());

  mEditor->BuildEditorLayout(new IGraphicsMac(this, 1240, 620, 25, kVellumtideBundleID));
  ApplyColourTheme(0);

  {
    // The scan fills the shared lists and this instance's menu. It records
    // a folder it cannot open instead of showing the message: the editor is
    // changed on this thread meanwhile.
    OrdinaryThread scan = StartScanThread([this] {
      SharedPresets& shared = TheSharedPresets();
      std::lock_guard<std::mutex> lock(shared.lock);
      if (!ScanPresetFoldersLocked()) mScanMessage.store(kPresetsFolderMissingMessage);
      // The lists are as new as the shared generation: no rescan is needed
      // before the first step or menu choice.
      mPresetGeneration = shared.generation;
    });

    for (int32_t u = 0; u < 2; ++u) {
      mEnvListen[size_t(u)].store(0);
      mEngine.SetEnvelopeListen(u, false);
    }
    SetAttenuation(1.0);
    mEngine.RebuildForSampleRate();
    // No host rate is known yet: the first render call resets for the host's.
    SetSampleRate(-1.0);
    for (int32_t i = 0; i < kNumParams; ++i) HandleParameterChange(i);
    mEngine.initialising.store(0);
    ShowPage(2);
    // The editor opens with the tab of its page lit.
    mPort->SetPageTabs(mCurrentPage.load());
  }  // waits for the scan
  if (int32_t code = mScanMessage.exchange(0)) ShowMessageCode(code);
}

Vellumtide::~Vellumtide() {
  // The worker runs the handler, which uses the members: it must have left
  // before the first of them goes.
  LeaveWorker();
}

// ---------------------------------------------------------------- engine host

void Vellumtide::EngineLink::ReadHostTransport(EngineTransport* t) {
  mPlug.IEffectAU::ReadHostTransport(&mTime);
  t->tempo = mTime.mTempo;
  t->beatPosition = mTime.mPPQPos;
  t->numerator = mTime.mNumerator;
  t->denominator = mTime.mDenominator;
  t->playing = mTime.mTransportIsRunning;
}

bool Vellumtide::EngineLink::InputConnected(int32_t channel) {
  const IEffectBase::InChannel* c = mPlug.mInChannels.Get(channel);
  return c && c->mConnected;
}

int32_t Vellumtide::EngineLink::EditorFramesPerSecond() {
  IGraphics* editor = mPlug.GetGUI();
  return editor ? editor->mFPS : 25;
}

// ---------------------------------------------------------------- render path

void Vellumtide::ProcessBlock(double** inputs, double** outputs, int32_t frames) {
  mEngine.Process(inputs, outputs, frames, RenderCallMayWait());
}

void Vellumtide::HandleActivation(bool active) {
  if (!active) return;
  KIT_Lock lock(mMutex);
  mEngine.PrepareForRate(GetSampleRate());
}

void Vellumtide::RunWorkerTasks() { mEngine.RunMemoryTasks(); }

void Vellumtide::EngineLink::MemoryTasksWanted() {
  if (mPlug.OnRenderingThread() || mPlug.InRenderMode()) {
    mPlug.RequestWorkerTasks();
  } else {
    mPlug.mEngine.RunMemoryTasks();
  }
}

// ---------------------------------------------------------------- properties

static_assert(kEditorPageCount == vtprop::kEditorPages, "the page property's range is the editor's");

OSStatus Vellumtide::GetPluginProperty(AudioUnitPropertyID id, AudioUnitScope scope, AudioUnitElement element,
                                       UInt32* size, Boolean* writable, void* data, UInt64 capacity) {
  if (id == vtprop::kPresetList || id == vtprop::kPresetLoad || id == vtprop::kPresetSave)
    return GetPresetProperty(id, size, writable, data, capacity);
  if (id == vtprop::kEngineSetting || id == vtprop::kPendingFileHook) {
    // Set only: the info tells that it can be set.
    if (data) return kAUErrInvalidProperty;
    *size = 0;
    *writable = true;
    return noErr;
  }
  return IEffectAU::GetPluginProperty(id, scope, element, size, writable, data, capacity);
}

OSStatus Vellumtide::SetPluginProperty(AudioUnitPropertyID id, AudioUnitScope scope, AudioUnitElement element,
                                       const void* data, UInt64 size) {
  if (id == vtprop::kEditorPage) {
    if (!data || size != sizeof(int32_t)) return kAUErrInvalidPropertyValue;
    int32_t page = 0;
    std::memcpy(&page, data, sizeof page);
    if (page < 0 || page >= kEditorPageCount) return kAUErrInvalidPropertyValue;
    // As if the page's tab was pressed: the tab rows light it.
    ShowPage(page);
    mPort->SetPageTabs(mCurrentPage.load());
    return noErr;
  }
  if (id == vtprop::kPresetList || id == vtprop::kPresetLoad || id == vtprop::kPresetSave)
    return SetPresetProperty(id, data, size);
  if (id == vtprop::kPendingFileHook) {
    if (!data || size != sizeof(vtfile::PendingFileHook)) return kAUErrInvalidPropertyValue;
    std::memcpy(&mPendingFileHook, data, sizeof mPendingFileHook);
    return noErr;
  }
  if (id == vtprop::kEngineSetting) {
    if (!data || size == 0 || size > 4096) return kAUErrInvalidPropertyValue;
    std::string text(static_cast<const char*>(data), size_t(size));
    if (size_t end = text.find('\0'); end != std::string::npos) text.resize(end);
    KIT_Lock lock(mMutex);
    return ApplyEngineSetting(mEngine, text) == SettingResult::Ok ? OSStatus(noErr)
                                                                   : OSStatus(kAUErrInvalidPropertyValue);
  }
  return IEffectAU::SetPluginProperty(id, scope, element, data, size);
}

// ---------------------------------------------------------------- component

IEffectAU* CreateVellumtide(const IPlugInstanceInfo& info) { return new Vellumtide(info); }

ComponentResult VellumtideComponentEntry(ComponentParameters* params, void* storage) {
  static const AUComponentClass kClass = {kVellumtideBundleID, reinterpret_cast<const void*>(&CreateVellumtide),
                                          &CreateVellumtide};
  return AUComponentEntry(params, storage, kClass);
}

ComponentResult VellumtideViewComponentEntry(ComponentParameters* params, void* storage) {
  return AUCarbonViewEntry(params, storage);
}
