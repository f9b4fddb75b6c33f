// The delay memory through the component entry: initialise sets aside the
// memory for the rate the host set, so the first render call's reset
// allocates nothing; initialise, a restore and a line switched on while
// playing make the running lines' memory resident off the rendering thread.
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "engine/test_allocator.h"
#include "framework/plugin_worker.h"
#include "open_unit.h"
#include "plugin/params/param_index.h"

namespace {

const int64_t kPage = sysconf(_SC_PAGESIZE);

// Whether every page of [p, p + bytes) is resident.
bool Resident(const void* p, int64_t bytes) {
  const uintptr_t from = reinterpret_cast<uintptr_t>(p) & ~uintptr_t(kPage - 1);
  const uintptr_t to = (reinterpret_cast<uintptr_t>(p) + uintptr_t(bytes) + uintptr_t(kPage) - 1) &
                       ~uintptr_t(kPage - 1);
  std::vector<unsigned char> v((to - from) / uintptr_t(kPage));
  if (mincore(reinterpret_cast<void*>(from), to - from, v.data()) != 0) return false;
  for (unsigned char c : v)
    if (!(c & 1)) return false;
  return true;
}
bool Resident(const KVQMultiDelay& d) { return Resident(d.Memory(), d.MemorySize() * 8); }
bool NoneResident(const KVQMultiDelay& d) {
  std::vector<unsigned char> v(size_t((d.MemorySize() * 8 + kPage - 1) / kPage));
  EXPECT_EQ(mincore(d.Memory(), size_t(d.MemorySize() * 8), v.data()), 0);
  for (unsigned char c : v)
    if (c & 1) return false;
  return true;
}

TestAllocator& Counted() {
  static TestAllocator* allocator = new TestAllocator;
  return *allocator;
}
IEffectAU* CreateCounted(const IPlugInstanceInfo& info) { return new Vellumtide(info, nullptr, &Counted()); }
ComponentResult CountedEntry(ComponentParameters* params, void* storage) {
  static const AUComponentClass kClass = {kVellumtideBundleID, reinterpret_cast<const void*>(&CreateCounted),
                                          &CreateCounted};
  return AUComponentEntry(params, storage, kClass);
}

// An instance through an entry, with its stream format set as hosts do.
struct Unit {
  explicit Unit(ComponentResult (*entry)(ComponentParameters*, void*)) {
    ComponentDescription desc{kAUEffectComponentType, FourCC("Vlmt"), FourCC("KVQa"), 0, 0};
    EXPECT_EQ(OpenComponentWithEntry(entry, &desc, &unit), noErr);
    plug = static_cast<Vellumtide*>(GetComponentInstanceStorage(unit));
  }
  ~Unit() { CloseComponent(unit); }
  void Initialise(double rate) {
    for (AudioUnitScope scope : {kAUScopeInput, kAUScopeOutput}) {
      AudioStreamBasicDescription d{rate, kAudioFormatLinearPCM, 0x29, 4, 1, 4, 2, 32, 0};
      EXPECT_EQ(AudioUnitSetProperty(unit, kAUPropertyStreamFormat, scope, 0, &d, sizeof d), noErr);
    }
    EXPECT_EQ(AudioUnitInitialize(unit), noErr);
  }
  void Render(UInt32 frames = 512) {
    AudioTimeStamp ts{};
    ts.mSampleTime = time;
    ts.mFlags = kAudioTimeStampSampleTimeValid;
    time += frames;
    AudioBufferListN<2> list;
    list.mBuffers[0] = {1, frames * 4, left.data()};
    list.mBuffers[1] = {1, frames * 4, right.data()};
    AudioUnitRenderActionFlags flags = 0;
    EXPECT_EQ(AudioUnitRender(unit, &flags, &ts, 0, frames, list.list()), noErr);
  }
  const Engine::Line& Line(int32_t j) { return plug->GetEngine().GetLine(j); }
  AudioUnit unit = nullptr;
  Vellumtide* plug = nullptr;
  double time = 0.0;
  std::vector<float> left = std::vector<float>(1024), right = std::vector<float>(1024);
};

TEST(MemoryAtInitialise, FirstRenderAtTheNewRateAllocatesNothing) {
  PluginWorkerOff off;
  Unit u(CountedEntry);
  u.Initialise(44100.0);
  for (int k = 0; k < 4; ++k) u.Render();
  EXPECT_EQ(AudioUnitUninitialize(u.unit), noErr);
  u.Initialise(192000.0);
  // Line 1 (on by default) is resident before the first call; line 2 not.
  Engine& e = u.plug->GetEngine();
  int64_t bytes1 = 0, bytes2 = 0;
  const void* line1 = e.Context().ReservedFor(&u.Line(0).delayL, &bytes1);
  const void* line2 = e.Context().ReservedFor(&u.Line(1).delayL, &bytes2);
  ASSERT_NE(line1, nullptr);
  ASSERT_NE(line2, nullptr);
  EXPECT_TRUE(Resident(line1, bytes1));
  const int64_t watched = Counted().watchedAllocations;
  const int64_t releases = Counted().releases;
  Counted().watchThread = std::this_thread::get_id();
  u.Render();
  Counted().watchThread = std::thread::id();
  EXPECT_EQ(Counted().watchedAllocations.load(), watched);
  EXPECT_EQ(Counted().releases.load(), releases);
  EXPECT_EQ(u.Line(0).delayL.Memory(), line1);
  EXPECT_EQ(u.Line(0).delayL.Length(), 8 * 192000 + 1000);
  EXPECT_TRUE(NoneResident(u.Line(1).delayL));
  // The memory at 44.1 kHz, which held audio, is freed by the worker.
  EXPECT_TRUE(u.plug->WorkerTasksRequested());
  u.plug->RunWorkerTasks();
  EXPECT_GE(Counted().releases - releases, 16);
}

TEST(MemoryAtInitialise, RestoreMakesTheLinesItSwitchesOnResident) {
  PluginWorkerOff off;
  StateChunk state;
  {
    Unit a(VellumtideComponentEntry);
    a.Initialise(48000.0);
    EXPECT_EQ(AudioUnitSetParameter(a.unit, pidx::kSlotOn + 2, kAUScopeGlobal, 0, 1.0f, 0), noErr);
    ASSERT_TRUE(a.plug->WriteState(&state));
  }
  Unit b(VellumtideComponentEntry);
  b.Initialise(48000.0);
  b.Render();
  EXPECT_TRUE(Resident(b.Line(0).delayL));
  EXPECT_TRUE(NoneResident(b.Line(2).delayL));
  EXPECT_GE(b.plug->ReadState(&state, 0), 0);
  EXPECT_TRUE(Resident(b.Line(2).delayL));
  EXPECT_TRUE(Resident(b.Line(2).delayR));
  EXPECT_TRUE(NoneResident(b.Line(1).delayL));
}

TEST(MemoryAtInitialise, ALineSwitchedOnWhilePlayingIsMadeResidentByTheWorker) {
  ASSERT_TRUE(PluginWorker::Enabled());
  Unit u(VellumtideComponentEntry);
  u.Initialise(44100.0);
  u.Render();
  const KVQMultiDelay& d = u.Line(1).delayL;
  EXPECT_TRUE(NoneResident(d));
  // On the rendering thread, handled there at once; no render call follows,
  // so only the worker can make the memory resident.
  EXPECT_EQ(AudioUnitSetParameter(u.unit, pidx::kSlotOn + 1, kAUScopeGlobal, 0, 1.0f, 0), noErr);
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (!(Resident(d) && Resident(u.Line(1).delayR)) && std::chrono::steady_clock::now() < until)
    std::this_thread::yield();
  EXPECT_TRUE(Resident(d));
  EXPECT_TRUE(Resident(u.Line(1).delayR));
}

}  // namespace
