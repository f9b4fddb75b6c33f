// Instances built on two threads at once (both scanning the preset folders)
// while a third instance loads and steps presets and its render thread
// renders. Meant for ThreadSanitizer.
#include <atomic>
#include <thread>

#include "platform/audio_unit.h"
#include "platform/component.h"
#include "preset_fixture.h"

namespace presettest {
namespace {

// An open, initialised instance whose input is a constant.
class OpenUnit {
 public:
  OpenUnit() {
    ComponentDescription desc{kAUEffectComponentType, FourCC("Vlmt"), FourCC("KVQa"), 0, 0};
    EXPECT_EQ(OpenComponentWithEntry(VellumtideComponentEntry, &desc, &unit), noErr);
    plug = static_cast<Vellumtide*>(GetComponentInstanceStorage(unit));
    AURenderCallbackStruct cb{&Input, nullptr};
    EXPECT_EQ(AudioUnitSetProperty(unit, kAUPropertySetRenderCallback, kAUScopeInput, 0, &cb, sizeof cb), noErr);
    EXPECT_EQ(AudioUnitInitialize(unit), noErr);
  }
  ~OpenUnit() { CloseComponent(unit); }

  // Renders one host buffer; true when every output sample is zero.
  bool RenderSilent(UInt32 frames = 256) {
    AudioTimeStamp ts{};
    ts.mSampleTime = mTime;
    ts.mFlags = kAudioTimeStampSampleTimeValid;
    mTime += frames;
    AudioBufferListN<2> list;
    list.mBuffers[0] = {1, frames * 4, mLeft.data()};
    list.mBuffers[1] = {1, frames * 4, mRight.data()};
    AudioUnitRenderActionFlags flags = 0;
    EXPECT_EQ(AudioUnitRender(unit, &flags, &ts, 0, frames, list.list()), noErr);
    for (UInt32 i = 0; i < frames; ++i)
      if (mLeft[i] != 0.0f || mRight[i] != 0.0f) return false;
    return true;
  }

  ComponentInstance unit = nullptr;
  Vellumtide* plug = nullptr;

 private:
  static OSStatus Input(void*, AudioUnitRenderActionFlags*, const AudioTimeStamp*, UInt32, UInt32 frames,
                        AudioBufferList* list) {
    for (UInt32 c = 0; c < list->mNumberBuffers; ++c)
      for (UInt32 i = 0; i < frames; ++i) static_cast<float*>(list->mBuffers[c].mData)[i] = 0.25f;
    return noErr;
  }
  double mTime = 0.0;
  std::vector<float> mLeft = std::vector<float>(1024), mRight = std::vector<float>(1024);
};

TEST(PresetStress, ScansLoadsAndRendersAtOnce) {
  PresetTree t;
  for (int i = 0; i < 6; ++i)
    t.File("User Presets/P" + std::to_string(i) + ".txt",
           PresetText(14, "EParams:\nLevel1 " + std::to_string(-i) + "\nFeedback1 " + std::to_string(10 * i) + "\n"));
  t.File("Factory Presets/Old.txt", PresetText(12, "EParams:\nDelayMode1 3\nDelayRoute1 6\n"));
  OpenUnit u;

  std::atomic<bool> done{false};
  // Actions finished on the main thread; a render that saw a load under way
  // before and after it, with no action finished in between, lay inside
  // that one load.
  std::atomic<int> actions{0};
  std::atomic<int> insideLoads{0}, loudInsideLoads{0};
  std::thread renderer([&] {
    while (!done.load()) {
      const int before = actions.load();
      const bool loadingBefore = u.plug->PresetLoading();
      const bool silent = u.RenderSilent();
      const bool loadingAfter = u.plug->PresetLoading();
      if (loadingBefore && loadingAfter && actions.load() == before) {
        ++insideLoads;
        if (!silent) ++loudInsideLoads;
      }
    }
  });
  auto build = [] {
    for (int i = 0; i < 4; ++i) {
      RecordingEditorPort port;
      Vellumtide plug(IPlugInstanceInfo{}, &port);
      EXPECT_EQ(port.Count("message 4"), 0);
    }
  };
  std::thread a(build), b(build);
  for (int i = 0; i < 60; ++i) {
    switch (i % 3) {
      case 0:
        u.plug->LoadNextPreset();
        break;
      case 1:
        u.plug->LoadPreviousPreset();
        break;
      default:
        u.plug->PresetAnswers().PushMenuAnswer("/User Presets/P" + std::to_string(i % 6));
        u.plug->ChoosePresetFromMenu();
    }
    ++actions;
  }
  a.join();
  b.join();
  done.store(true);
  renderer.join();
  EXPECT_EQ(loudInsideLoads.load(), 0) << "of " << insideLoads.load();
  EXPECT_NE(u.plug->PresetNameShown(), "NO FILE");
}

}  // namespace
}  // namespace presettest
