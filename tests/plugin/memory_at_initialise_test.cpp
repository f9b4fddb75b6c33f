// The delay memory through the component entry: initialise sets aside the
// memory for the rate the host set, so the first render call's reset
// allocates nothing; initialise, a restore and a line switched on while
// playing make the running lines' memory resident off the rendering thread.
#include <gtest/gtest.h>

#include <thread>

#include "engine/test_allocator.h"
#include "framework/plugin_worker.h"
#include "open_unit.h"
#include "plugin/params/param_index.h"
#include "resident_pages.h"
#include "wait_until.h"

namespace {

int64_t Resident(const KVQMultiDelay& d) { return ResidentPages(d.Memory(), d.MemorySize() * 8); }
bool AllResident(const KVQMultiDelay& d) { return Resident(d) == PagesOf(d.Memory(), d.MemorySize() * 8); }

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

const Engine::Line& Line(OpenUnit& u, int32_t j) { return u.plug->GetEngine().GetLine(j); }

TEST(MemoryAtInitialise, FirstRenderAtTheNewRateAllocatesNothing) {
  PluginWorkerOff off;
  OpenUnit u(44100.0, TestInput::kNoise, CountedEntry);
  for (int k = 0; k < 4; ++k) ASSERT_EQ(u.Render(512), noErr);
  // As a host starting a song at another rate.
  EXPECT_EQ(AudioUnitUninitialize(u.unit), noErr);
  u.SetRate(192000.0);
  EXPECT_EQ(AudioUnitInitialize(u.unit), noErr);
  // Line 1 (on by default) is resident before the first call; line 2 not.
  const EngineContext& ctx = u.plug->GetEngine().Context();
  int64_t bytes1 = 0, bytes2 = 0;
  const void* line1 = ctx.ReservedFor(&Line(u, 0).delayL, &bytes1);
  const void* line2 = ctx.ReservedFor(&Line(u, 1).delayL, &bytes2);
  ASSERT_NE(line1, nullptr);
  ASSERT_NE(line2, nullptr);
  EXPECT_EQ(ResidentPages(line1, bytes1), PagesOf(line1, bytes1));
  const int64_t watched = Counted().watchedAllocations;
  const int64_t releases = Counted().releases;
  Counted().watchThread = std::this_thread::get_id();
  ASSERT_EQ(u.Render(512), noErr);
  Counted().watchThread = std::thread::id();
  EXPECT_EQ(Counted().watchedAllocations.load(), watched);
  EXPECT_EQ(Counted().releases.load(), releases);
  EXPECT_EQ(Line(u, 0).delayL.Memory(), line1);
  EXPECT_EQ(Line(u, 0).delayL.Length(), 8 * 192000 + 1000);
  EXPECT_EQ(Resident(Line(u, 1).delayL), 0);
  // The memory at 44.1 kHz, which held audio, is freed by the worker.
  EXPECT_TRUE(u.plug->HasWorkerWork());
  u.plug->RunWorkerTasks();
  EXPECT_GE(Counted().releases - releases, 16);
}

TEST(MemoryAtInitialise, RestoreMakesTheLinesItSwitchesOnResident) {
  PluginWorkerOff off;
  StateChunk state;
  {
    OpenUnit a(48000.0);
    EXPECT_EQ(AudioUnitSetParameter(a.unit, pidx::kSlotOn + 2, kAUScopeGlobal, 0, 1.0f, 0), noErr);
    ASSERT_TRUE(a.plug->WriteState(&state));
  }
  OpenUnit b(48000.0);
  ASSERT_EQ(b.Render(512), noErr);
  EXPECT_TRUE(AllResident(Line(b, 0).delayL));
  EXPECT_EQ(Resident(Line(b, 2).delayL), 0);
  EXPECT_GE(b.plug->ReadState(&state, 0), 0);
  EXPECT_TRUE(AllResident(Line(b, 2).delayL));
  EXPECT_TRUE(AllResident(Line(b, 2).delayR));
  EXPECT_EQ(Resident(Line(b, 1).delayL), 0);
}

TEST(MemoryAtInitialise, ALineSwitchedOnWhilePlayingIsMadeResidentByTheWorker) {
  ASSERT_TRUE(PluginWorker::Enabled());
  OpenUnit u(44100.0);
  ASSERT_EQ(u.Render(512), noErr);
  const KVQMultiDelay& d = Line(u, 1).delayL;
  EXPECT_EQ(Resident(d), 0);
  // The render call has given the worker jobs of its own (its latency
  // notification, the memory tasks), which it does under the instance
  // mutex. A change sent on the rendering thread while that mutex is busy
  // waits in the queue for the next render call or the next thread that may
  // wait, and neither comes here: so the change is sent once the worker has
  // nothing left to do and has let the mutex go (on a loaded machine, after
  // any time).
  ASSERT_TRUE(WaitUntil([&] {
    if (u.plug->HasWorkerWork() || !u.plug->mMutex.TryLock()) return false;
    u.plug->mMutex.Unlock();
    return true;
  })) << "the worker never finished what the render call asked of it";
  // On the rendering thread, handled there at once; no render call follows,
  // so only the worker can make the memory resident.
  EXPECT_EQ(AudioUnitSetParameter(u.unit, pidx::kSlotOn + 1, kAUScopeGlobal, 0, 1.0f, 0), noErr);
  ASSERT_TRUE(Line(u, 1).lineOn);
  EXPECT_TRUE(WaitUntil([&] { return AllResident(d) && AllResident(Line(u, 1).delayR); }));
  EXPECT_TRUE(AllResident(d));
  EXPECT_TRUE(AllResident(Line(u, 1).delayR));
}

}  // namespace
