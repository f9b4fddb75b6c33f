// The editor under threads (label stress, run under ThreadSanitizer too):
// one thread renders, the editor's thread ticks, another thread records
// messages and sets parameters, so that port calls arrive from threads
// other than the editor's.
#include <atomic>
#include <random>
#include <thread>

#include <gtest/gtest.h>

#include "gui/controls/text_menu_controls.h"
#include "platform/audio_unit.h"
#include "plugin/vellumtide.h"

namespace {

struct Unit {
  Unit() {
    ComponentDescription desc{kAUEffectComponentType, FourCC("Vlmt"), FourCC("KVQa"), 0, 0};
    EXPECT_EQ(OpenComponentWithEntry(VellumtideComponentEntry, &desc, &unit), noErr);
    plug = static_cast<Vellumtide*>(GetComponentInstanceStorage(unit));
    for (AudioUnitScope scope : {kAUScopeInput, kAUScopeOutput}) {
      AudioStreamBasicDescription d{44100.0, kAudioFormatLinearPCM, 0x29, 4, 1, 4, 2, 32, 0};
      EXPECT_EQ(AudioUnitSetProperty(unit, kAUPropertyStreamFormat, scope, 0, &d, sizeof d), noErr);
    }
    AURenderCallbackStruct cb{&Input, nullptr};
    EXPECT_EQ(AudioUnitSetProperty(unit, kAUPropertySetRenderCallback, kAUScopeInput, 0, &cb, sizeof cb), noErr);
    EXPECT_EQ(AudioUnitInitialize(unit), noErr);
  }
  ~Unit() { CloseComponent(unit); }

  void Render(UInt32 frames) {
    AudioTimeStamp ts{};
    ts.mSampleTime = time;
    ts.mFlags = kAudioTimeStampSampleTimeValid;
    time += frames;
    AudioBufferListN<2> list;
    list.mBuffers[0] = {1, frames * 4, left.data()};
    list.mBuffers[1] = {1, frames * 4, right.data()};
    AudioUnitRenderActionFlags flags = 0;
    AudioUnitRender(unit, &flags, &ts, 0, frames, list.list());
  }

  static OSStatus Input(void*, AudioUnitRenderActionFlags*, const AudioTimeStamp*, UInt32, UInt32 frames,
                        AudioBufferList* list) {
    for (UInt32 c = 0; c < list->mNumberBuffers; ++c)
      for (UInt32 i = 0; i < frames; ++i) static_cast<float*>(list->mBuffers[c].mData)[i] = (i % 64) < 32 ? 0.4f : -0.4f;
    return noErr;
  }

  ComponentInstance unit = nullptr;
  Vellumtide* plug = nullptr;
  double time = 0.0;
  std::vector<float> left = std::vector<float>(512), right = std::vector<float>(512);
};

TEST(EditorStress, RenderTickAndRecordedMessagesTogether) {
  Unit u;
  ASSERT_NE(u.plug, nullptr);
  VellumtideEditor& ed = u.plug->Editor();
  std::atomic<bool> done{false};
  std::atomic<int> renders{0};
  std::thread render([&] {
    while (!done.load()) {
      u.Render(512);
      renders.fetch_add(1);
    }
  });
  std::thread host([&] {
    std::minstd_rand rng(5);
    for (int i = 0; !done.load(); ++i) {
      u.plug->GetEngine().Context().PostMessage(1);
      ed.ShowMessage(7);
      ed.SetTempoLabel(int32_t(rng() % 400));
      // The handler runs here, its port calls are queued for the editor.
      AudioUnitSetParameter(u.unit, UInt32(68 + i % 4), kAUScopeGlobal, 0, Float32(rng() % 100), 0);
      AudioUnitSetParameter(u.unit, UInt32(308 + i % 4), kAUScopeGlobal, 0, Float32(rng() % 4), 0);
      std::this_thread::yield();
    }
  });
  for (int tick = 0; tick < 2000 || renders.load() < 300; ++tick) {
    ed.EditorTick();
    if (tick % 50 == 0) ed.HideOverlay();
    std::this_thread::yield();
  }
  done.store(true);
  render.join();
  host.join();
  // What the threads left is shown; a message recorded now shows next.
  ed.EditorTick();
  ed.HideOverlay();
  u.plug->GetEngine().Context().PostMessage(1);
  ed.EditorTick();
  EXPECT_FALSE(ed.mMessageLabel->mHidden);
}

}  // namespace
