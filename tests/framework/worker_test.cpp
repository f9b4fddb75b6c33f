// The plug-in worker through the component entry: asleep while nothing is
// deferred, woken by one post per deferral from the rendering thread, a
// busy instance retried, the other jobs an instance asks of it; and the
// notifications of its passes, sent only once it has left the instance (a
// close under a host lock its listener takes, a listener that closes its
// instance, a property listener removed while it is heard).
#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>
#include <vector>

#include "framework/plugin_worker.h"
#include "recording_effect.h"
#include "thread_runner.h"
#include "wait_until.h"

namespace {

using Call = RecordingEffect::HandlerCall;

class Worker : public RecordingUnitTest {
 protected:
  void SetUp() override {
    RecordingUnitTest::SetUp();
    renderer.Run([this] { render(); });  // the rendering thread from now on
  }
  void SetOnRenderer(int32_t i, float v) {
    renderer.Run([&] { AudioUnitSetParameter(unit, UInt32(i), kAUScopeGlobal, 0, v, 0); });
  }
  ThreadRunner renderer;
};

TEST_F(Worker, SleepsWhileNothingIsDeferred) {
  ASSERT_TRUE(PluginWorker::Running());
  SetOnRenderer(9, 0.5f);  // deferred: the worker wakes once and runs it
  ASSERT_TRUE(plug->WaitForParamQueueSettled(20.0));
  const uint64_t before = PluginWorker::WakeUpCount();
  std::this_thread::sleep_for(std::chrono::seconds(1));
  EXPECT_EQ(PluginWorker::WakeUpCount() - before, 0u) << "wake-ups in one idle second";
}

TEST_F(Worker, TheRenderingThreadPostsOncePerDeferralNeverPerBlock) {
  uint64_t before = 0;
  {
    PluginWorkerOff off;
    before = PluginWorker::WakePostCount();
    renderer.Run([&] {
      AudioUnitSetParameter(unit, 9, kAUScopeGlobal, 0, 0.5f, 0);  // deferred
      // Fewer changes than the queue holds: an overflow would post too.
      for (int call = 0; call < 40; ++call) {
        AudioUnitSetParameter(unit, 3, kAUScopeGlobal, 0, float(call) / 40.0f, 0);  // queued behind
        render();
      }
    });
    EXPECT_EQ(PluginWorker::WakePostCount() - before, 1u);
    plug->RunParamQueue();
    renderer.Run([&] {
      AudioUnitSetParameter(unit, 10, kAUScopeGlobal, 0, 0.5f, 0);  // the next deferral
      for (int call = 0; call < 10; ++call) render();
    });
    EXPECT_EQ(PluginWorker::WakePostCount() - before, 2u);
  }
  // Turned on again, it finds the deferral that waited.
  EXPECT_TRUE(plug->WaitForParamQueueSettled(20.0));
}

TEST_F(Worker, RetriesABusyInstanceAfterAShortSleep) {
  {
    PluginWorkerOff off;
    SetOnRenderer(9, 0.5f);  // deferred while the worker is off
    plug->TakeHandlerCalls();
    plug->mMutex.Lock();
  }
  // On again: the mutex is busy, so the worker sleeps a little and retries.
  const uint64_t before = PluginWorker::WakeUpCount();
  const bool retried = WaitUntil([&] { return PluginWorker::WakeUpCount() >= before + 3; });
  const bool ranWhileBusy = !plug->TakeHandlerCalls().empty();
  plug->mMutex.Unlock();
  EXPECT_TRUE(retried);
  EXPECT_FALSE(ranWhileBusy);
  ASSERT_TRUE(plug->WaitForParamQueueSettled(20.0));
  const std::vector<Call> calls = plug->TakeHandlerCalls();
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].idx, 9);
  EXPECT_FALSE(calls[0].renderMode);
  EXPECT_NE(calls[0].thread, std::this_thread::get_id());
}

// The seam for an instance's other jobs: asked for on the rendering thread,
// run by the worker under the instance mutex, after the instance's pass; a
// busy instance is retried.
TEST_F(Worker, RunsTheTasksAnInstanceAsksForAfterItsPass) {
  {
    PluginWorkerOff off;
    renderer.Run([&] {
      AudioUnitSetParameter(unit, 9, kAUScopeGlobal, 0, 0.5f, 0);  // deferred
      plug->RequestWorkerTasks();
    });
    plug->TakeHandlerCalls();
  }
  ASSERT_TRUE(WaitUntil([&] { return plug->WorkerTasksRuns().size() == 1; }));
  const RecordingEffect::WorkerTasksRun run = plug->WorkerTasksRuns()[0];
  const std::vector<Call> calls = plug->TakeHandlerCalls();
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0], (Call{9, false, run.thread}));
  EXPECT_EQ(run.handlerCallsBefore, 1u);  // the pass came first
  EXPECT_TRUE(run.underMutex);
  EXPECT_NE(run.thread, renderer.Id());
  EXPECT_NE(run.thread, std::this_thread::get_id());

  plug->mMutex.Lock();
  const uint64_t before = PluginWorker::WakeUpCount();
  renderer.Run([&] { plug->RequestWorkerTasks(); });
  const bool retried = WaitUntil([&] { return PluginWorker::WakeUpCount() >= before + 3; });
  const size_t whileBusy = plug->WorkerTasksRuns().size();
  plug->mMutex.Unlock();
  EXPECT_TRUE(retried);
  EXPECT_EQ(whileBusy, 1u);
  EXPECT_TRUE(WaitUntil([&] { return plug->WorkerTasksRuns().size() == 2; }));
}

// Tasks that ask to run again (one failed for now) make the pass one to be
// tried again after the short pause a busy instance gets, never at once in
// a loop; then they run again.
TEST_F(Worker, TasksThatAskAgainAreRetriedAfterAPause) {
  PluginWorkerOff off;
  plug->tasksAskAgain = 1;
  plug->RequestWorkerTasks();
  EXPECT_FALSE(plug->RunWorkerPass());
  EXPECT_TRUE(plug->HasWorkerWork());
  EXPECT_TRUE(plug->RunWorkerPass());
  EXPECT_FALSE(plug->HasWorkerWork());
  EXPECT_EQ(plug->WorkerTasksRuns().size(), 2u);
}

// A host that closes the instance while it holds a lock its listener takes:
// the worker sends the notification after it has left the instance, so the
// close does not wait for the listener.
struct LockingListener {
  AudioUnit unit;
  std::mutex* hostLock;
  std::atomic<bool> entered{false};
  std::atomic<int> heard{0};
};
void TakeHostLock(void* user, void*, const AudioUnitEvent* e) {
  auto* l = static_cast<LockingListener*>(user);
  if (e->mParameter.mAudioUnit != l->unit) return;
  l->entered.store(true);
  std::lock_guard<std::mutex> lock(*l->hostLock);
  l->heard.fetch_add(1);
}

TEST_F(Worker, ACloseUnderAHostLockItsListenerTakesDoesNotWaitForTheListener) {
  std::mutex hostLock;
  LockingListener probe{unit, &hostLock};
  AUEventListenerRef listener = nullptr;
  ASSERT_EQ(AUEventListenerCreate(TakeHostLock, &probe, nullptr, nullptr, 0.0f, 0.0f, &listener), noErr);
  hostLock.lock();
  SetOnRenderer(RecordingEffect::kNotifying, 0.5f);  // deferred: the worker's pass notifies
  ASSERT_TRUE(WaitUntil([&] { return probe.entered.load(); }));
  std::atomic<bool> closed{false};
  std::thread closer([&] {
    CloseComponent(unit);
    closed.store(true);
  });
  const bool closedUnderTheLock = WaitUntil([&] { return closed.load(); }, 10.0);
  hostLock.unlock();
  closer.join();
  unit = nullptr;
  EXPECT_TRUE(closedUnderTheLock) << "the close waited for the worker's listener";
  AUListenerDispose(listener);
  EXPECT_EQ(probe.heard.load(), 1);
}

// A project reload under that lock: the host closes the last instance and
// opens the next one while the worker is still in the listener. The open
// starts a new worker and leaves the stopped one, which only the unload
// waits for once the listener has returned.
TEST_F(Worker, ACloseAndOpenUnderAHostLockItsListenerTakesDoNotWaitForTheListener) {
  std::mutex hostLock;
  LockingListener probe{unit, &hostLock};
  AUEventListenerRef listener = nullptr;
  ASSERT_EQ(AUEventListenerCreate(TakeHostLock, &probe, nullptr, nullptr, 0.0f, 0.0f, &listener), noErr);
  hostLock.lock();
  SetOnRenderer(RecordingEffect::kNotifying, 0.5f);
  ASSERT_TRUE(WaitUntil([&] { return probe.entered.load(); }));
  std::atomic<bool> reopened{false};
  AudioUnit next = nullptr;
  std::thread reloader([&] {
    CloseComponent(unit);
    ComponentDescription desc{kAUEffectComponentType, FourCC("Rcrd"), FourCC("Test"), 0, 0};
    OpenComponentWithEntry(RecordingEffectEntry, &desc, &next);
    reopened.store(true);
  });
  const bool reopenedUnderTheLock = WaitUntil([&] { return reopened.load(); }, 10.0);
  const bool workerRuns = PluginWorker::Running();
  hostLock.unlock();
  reloader.join();
  unit = next;
  EXPECT_TRUE(reopenedUnderTheLock) << "the open waited for the stopped worker's listener";
  EXPECT_TRUE(workerRuns);
  // The unload's step: the stopped worker has left the listener and is joined.
  PluginWorker::JoinStopped();
  EXPECT_EQ(probe.heard.load(), 1);
  AUListenerDispose(listener);
}

// A listener that closes the instance it hears from, on the worker thread:
// the rest of that pass's notifications is not sent; as it closed the last
// instance, the worker returns by itself and the next instance's start
// joins it.
struct ClosingListener {
  AudioUnit unit;
  std::atomic<int> heard{0};
  std::atomic<bool> closed{false};
  std::thread::id thread{};
};
void CloseOnHearing(void* user, void*, const AudioUnitEvent* e) {
  auto* l = static_cast<ClosingListener*>(user);
  if (e->mParameter.mAudioUnit != l->unit) return;
  l->heard.fetch_add(1);
  if (l->closed.load()) return;
  l->thread = std::this_thread::get_id();
  CloseComponent(l->unit);
  l->closed.store(true);
}

TEST_F(Worker, AListenerClosesTheInstanceItHearsFromOnTheWorker) {
  ClosingListener probe{unit};
  AUEventListenerRef listener = nullptr;
  ASSERT_EQ(AUEventListenerCreate(CloseOnHearing, &probe, nullptr, nullptr, 0.0f, 0.0f, &listener), noErr);
  renderer.Run([&] {
    // Two notifications in one pass of the worker: the deferred change and
    // the one behind it.
    AudioUnitSetParameter(unit, RecordingEffect::kNotifying, kAUScopeGlobal, 0, 0.5f, 0);
    AudioUnitSetParameter(unit, RecordingEffect::kNotifying, kAUScopeGlobal, 0, 0.25f, 0);
  });
  ASSERT_TRUE(WaitUntil([&] { return probe.closed.load(); }));
  unit = nullptr;
  EXPECT_FALSE(PluginWorker::Running());
  // The next instance joins the worker that closed the last one.
  AudioUnit next = nullptr;
  ComponentDescription desc{kAUEffectComponentType, FourCC("Rcrd"), FourCC("Test"), 0, 0};
  ASSERT_EQ(OpenComponentWithEntry(RecordingEffectEntry, &desc, &next), noErr);
  EXPECT_TRUE(PluginWorker::Running());
  EXPECT_EQ(probe.heard.load(), 1);  // nothing more of that pass
  EXPECT_NE(probe.thread, renderer.Id());
  EXPECT_NE(probe.thread, std::this_thread::get_id());
  AUListenerDispose(listener);
  CloseComponent(next);
}

// Removing a property listener while the worker delivers to it: the removal
// returns once the delivery is over, so the host may free its data then.
struct SlowListener {
  std::atomic<bool> entered{false};
  std::atomic<bool> removing{false};
  std::atomic<int> order{0};
  int ended = 0, removed = 0;
};
void HearSlowly(void* user, AudioUnit, AudioUnitPropertyID, AudioUnitScope, AudioUnitElement) {
  auto* l = static_cast<SlowListener*>(user);
  l->entered.store(true);
  while (!l->removing.load()) std::this_thread::yield();
  for (int i = 0; i < 2000; ++i) std::this_thread::yield();
  l->ended = l->order.fetch_add(1) + 1;
}

TEST_F(Worker, RemovingAPropertyListenerWaitsForItsDeliveryOnTheWorker) {
  SlowListener probe;
  ASSERT_EQ(AudioUnitAddPropertyListener(unit, kAUPropertyPresentPreset, HearSlowly, &probe), noErr);
  SetOnRenderer(RecordingEffect::kPresetNotifying, 0.5f);  // deferred: the worker's pass notifies
  ASSERT_TRUE(WaitUntil([&] { return probe.entered.load(); }));
  std::thread remover([&] {
    probe.removing.store(true);
    AudioUnitRemovePropertyListenerWithUserData(unit, kAUPropertyPresentPreset, HearSlowly, &probe);
    probe.removed = probe.order.fetch_add(1) + 1;
  });
  remover.join();
  EXPECT_EQ(probe.ended, 1);
  EXPECT_EQ(probe.removed, 2);
  EXPECT_EQ(plug->PropertyListenerCount(), 0);
}

}  // namespace
