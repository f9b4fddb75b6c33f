// Instances built and torn down on several threads, states restored while
// another thread renders, and parameter definitions read while LFO Sync
// re-defines them. Meant for ThreadSanitizer as well as AddressSanitizer.
#include <atomic>
#include <random>
#include <thread>

#include "model_fixture.h"
#include "open_unit.h"

namespace {

// Two threads build and destroy 50 instances each: the first one to reach
// the shared wave table builds it.
TEST(ModelStress, InstancesBuiltAndDestroyedOnTwoThreads) {
  auto cycles = [] {
    for (int i = 0; i < 50; ++i) {
      Vellumtide plug{IPlugInstanceInfo{}};
      ASSERT_EQ(plug.GetParam(836)->DisplayTextCount(), 27);
    }
  };
  std::thread a(cycles), b(cycles);
  a.join();
  b.join();
}


TEST(ModelStress, StatesRestoredWhileRendering) {
  OpenUnit u;
  std::mt19937 rng(5);
  std::vector<std::vector<uint8_t>> blocks;
  for (int k = 0; k < 4; ++k) {
    TestBlock s;
    s.values = DefaultValues(*u.plug);
    s.theme = k;
    s.page = 10 + k;
    s.values[308 + k] = 3;  // a tapped line
    s.values[44 + k] = -10.0 * k;
    s.values[844] = k % 2;
    blocks.push_back(BlockBytes(s));
  }
  std::atomic<bool> done{false};
  std::thread renderer([&] {
    while (!done.load()) ASSERT_EQ(u.Render(), noErr);
  });
  for (int round = 0; round < 40; ++round) {
    const std::vector<uint8_t>& b = blocks[size_t(round) % blocks.size()];
    StateChunk chunk;
    chunk.Append(b.data(), int64_t(b.size()));
    EXPECT_EQ(u.plug->ReadState(&chunk, 0), int32_t(b.size()));
    StateChunk out;
    EXPECT_TRUE(u.plug->WriteState(&out));
  }
  done.store(true);
  renderer.join();
}

TEST(ModelStress, RateDefinitionReadWhileLfoSyncToggles) {
  OpenUnit u;
  std::atomic<bool> done{false};
  std::thread reader([&] {
    while (!done.load()) {
      AudioUnitParameterInfo info{};
      UInt32 size = sizeof info;
      ASSERT_EQ(AudioUnitGetProperty(u.unit, kAUPropertyParameterInfo, kAUScopeGlobal, 864, &info, &size), noErr);
      if (info.flags & kAUParamFlagCFNameRelease) CFRelease(info.cfNameString);
      if (info.unitName) CFRelease(info.unitName);
      CFArrayRef texts = nullptr;
      size = sizeof texts;
      if (AudioUnitGetProperty(u.unit, kAUPropertyParameterValueStrings, kAUScopeGlobal, 864, &texts, &size) == noErr)
        CFRelease(texts);
      Float32 value = 3.0f;
      AudioUnitParameterStringFromValue text{864, &value, nullptr};
      size = sizeof text;
      ASSERT_EQ(AudioUnitGetProperty(u.unit, kAUPropertyParameterStringFromValue, kAUScopeGlobal, 0, &text, &size),
                noErr);
      CFRelease(text.outString);
    }
  });
  // The host toggles LFO Sync 1 from its own thread and from the rendering
  // thread; the render call runs its change in render mode.
  std::thread renderer([&] {
    for (int k = 0; k < 200; ++k) {
      ASSERT_EQ(AudioUnitSetParameter(u.unit, 844, kAUScopeGlobal, 0, Float32(k % 2), 0), noErr);
      ASSERT_EQ(u.Render(64), noErr);
    }
  });
  for (int k = 0; k < 200; ++k)
    ASSERT_EQ(AudioUnitSetParameter(u.unit, 844, kAUScopeGlobal, 0, Float32((k + 1) % 2), 0), noErr);
  renderer.join();
  done.store(true);
  reader.join();
}

}  // namespace
