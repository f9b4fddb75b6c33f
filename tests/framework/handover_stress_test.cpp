// Parameter and render-notify hand-over between the rendering thread and
// the host's other threads. Meant for ThreadSanitizer as well.
#include <pthread.h>
#include <sched.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>
#include <vector>

#include "framework/plugin_worker.h"
#include "recording_effect.h"
#include "thread_runner.h"

namespace {

using HandOverStress = RecordingUnitTest;
using Call = RecordingEffect::HandlerCall;

// Scripted steps between the test and one other thread.
class Steps {
 public:
  void Reach(int n) { mStep.store(n, std::memory_order_release); }
  // False only when a thread is stuck: the guard is far beyond any run.
  bool Await(int n) const {
    auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (mStep.load(std::memory_order_acquire) < n) {
      if (std::chrono::steady_clock::now() > until) return false;
      std::this_thread::yield();
    }
    return true;
  }

 private:
  std::atomic<int> mStep{0};
};

// A control bound to one parameter that records what it is shown, and where.
struct Shown {
  double normalised;
  std::thread::id thread;
  bool operator==(const Shown&) const = default;
};
class RecordingControl : public IControl {
 public:
  explicit RecordingControl(int32_t paramIdx) { mParamIdx = paramIdx; }
  void ReceivePluginValue(double normalised) override {
    std::lock_guard<std::mutex> lock(mLog);
    mShown.push_back({normalised, std::this_thread::get_id()});
  }
  std::vector<Shown> Take() {
    std::lock_guard<std::mutex> lock(mLog);
    return std::exchange(mShown, {});
  }

 private:
  std::mutex mLog;
  std::vector<Shown> mShown;
};
class TestEditor : public IGraphics {
 public:
  explicit TestEditor(IEffectBase* plug) : IGraphics(plug, 100, 100, 25) {}
  NSView* OpenEditorView(NSView*) override { return nullptr; }
};

TEST_F(HandOverStress, SetParameterOnTheRenderingThreadNeverWaitsForTheInstanceMutex) {
  PluginWorkerOff off;
  auto* editor = new TestEditor(plug);
  auto* control = new RecordingControl(3);
  editor->AttachControl(control);
  plug->AttachEditor(editor);
  control->Take();

  Steps steps;
  std::thread::id renderId;
  OSStatus set3 = -1, set9 = -1, render1 = -1, renderHeld = -1, renderFree = -1;
  Float32 valueOnRenderThread = -1;
  std::thread renderer([&] {
    renderId = std::this_thread::get_id();
    render1 = render();
    steps.Reach(1);
    if (!steps.Await(2)) return;
    // The instance mutex is held by the test thread now.
    set3 = AudioUnitSetParameter(unit, 3, kAUScopeGlobal, 0, 0.5f, 0);
    set9 = AudioUnitSetParameter(unit, 9, kAUScopeGlobal, 0, 0.25f, 0);
    renderHeld = render();
    AudioUnitGetParameter(unit, 3, kAUScopeGlobal, 0, &valueOnRenderThread);
    steps.Reach(3);
    if (!steps.Await(4)) return;
    renderFree = render();
    render();
    steps.Reach(5);
  });
  bool ok = steps.Await(1);
  plug->mMutex.Lock();
  steps.Reach(2);
  ok = steps.Await(3) && ok;  // reached only if nothing on the rendering thread waited
  const std::vector<Call> whileHeld = plug->TakeHandlerCalls();
  plug->mMutex.Unlock();
  steps.Reach(4);
  ok = steps.Await(5) && ok;
  renderer.join();
  ASSERT_TRUE(ok) << "the rendering thread waited for the instance mutex";

  for (OSStatus st : {render1, set3, set9, renderHeld, renderFree}) EXPECT_EQ(st, noErr);
  EXPECT_TRUE(whileHeld.empty());
  EXPECT_EQ(valueOnRenderThread, 0.5f);
  // Handled in render mode by the first render call that got the mutex, once.
  EXPECT_EQ(plug->TakeHandlerCalls(), (std::vector<Call>{{3, true, renderId}, {9, true, renderId}}));
  EXPECT_TRUE(control->Take().empty());  // nothing on the rendering thread touches the editor

  // The next call from another thread runs the deferred change of 9 and
  // shows the editor the value of 3.
  const std::thread::id mainId = std::this_thread::get_id();
  Float32 v = -1;
  ASSERT_EQ(AudioUnitGetParameter(unit, 0, kAUScopeGlobal, 0, &v), noErr);
  EXPECT_EQ(plug->TakeHandlerCalls(), (std::vector<Call>{{9, false, mainId}}));
  EXPECT_EQ(control->Take(), (std::vector<Shown>{{0.5, mainId}}));
  ASSERT_EQ(AudioUnitGetParameter(unit, 0, kAUScopeGlobal, 0, &v), noErr);
  EXPECT_TRUE(plug->TakeHandlerCalls().empty());
}

// A host that renders one instance from a pool of threads in turn: each
// sends changes between its render calls while another thread holds the
// instance. Neither pool thread waits, whichever rendered last; nor does a
// thread of a real-time policy that has not rendered this instance yet
// (where the system lets this process set one). Their changes are handled
// in render mode, on the pool threads only.
TEST_F(HandOverStress, EveryThreadThatHasRenderedSendsChangesWithoutWaiting) {
  PluginWorkerOff off;
  ThreadRunner a, b, realTime;
  a.Run([this] { render(); });
  b.Run([this] { render(); });  // the last to render
  bool hasRealTime = false;
  realTime.Run([&] {
    sched_param p{};
    p.sched_priority = 1;
    hasRealTime = pthread_setschedparam(pthread_self(), SCHED_FIFO, &p) == 0;
  });
  plug->TakeHandlerCalls();
  auto set = [this](int32_t i, float v) { AudioUnitSetParameter(unit, UInt32(i), kAUScopeGlobal, 0, v, 0); };

  Steps steps;
  plug->mMutex.Lock();
  std::thread host([&] {
    a.Run([&] {
      set(3, 0.5f);
      set(4, 0.25f);
      render();
    });
    b.Run([&] {
      set(5, 0.75f);
      render();
    });
    if (hasRealTime) realTime.Run([&] { set(6, 0.125f); });
    a.Run([&] {
      set(9, 0.5f);  // deferred in render mode
      render();
    });
    steps.Reach(1);
  });
  const bool ok = steps.Await(1);
  const std::vector<Call> whileHeld = plug->TakeHandlerCalls();
  plug->mMutex.Unlock();
  host.join();
  ASSERT_TRUE(ok) << "a rendering thread of the pool waited for the instance mutex";
  EXPECT_TRUE(whileHeld.empty());

  b.Run([this] { render(); });
  const std::vector<Call> taken = plug->TakeHandlerCalls();
  std::vector<int32_t> order;
  for (const Call& c : taken) {
    order.push_back(c.idx);
    EXPECT_TRUE(c.renderMode) << c.idx;
    EXPECT_EQ(c.thread, b.Id()) << c.idx;
  }
  const std::vector<int32_t> sent =
      hasRealTime ? std::vector<int32_t>{3, 4, 5, 6, 9} : std::vector<int32_t>{3, 4, 5, 9};
  EXPECT_EQ(order, sent);
  if (!hasRealTime) GTEST_LOG_(INFO) << "no real-time policy here: that thread's part is not checked";
}

// While nothing is deferred, a change the rendering thread had to queue (the
// mutex was busy) takes effect at whichever comes first: the next render
// call, in render mode, or the next call of a thread that may wait, which
// runs the queue before its own work.
TEST_F(HandOverStress, QueuedChangeTakesEffectAtTheNextRenderCallOrTheNextWaitingCall) {
  ThreadRunner renderer;
  renderer.Run([&] { render(); });
  plug->mMutex.Lock();
  renderer.Run([&] { AudioUnitSetParameter(unit, 4, kAUScopeGlobal, 0, 0.75f, 0); });
  plug->mMutex.Unlock();
  EXPECT_EQ(plug->GetParam(4)->Value(), 0.0);
  EXPECT_TRUE(plug->TakeHandlerCalls().empty());
  renderer.Run([&] {
    Float32 v = -1;
    AudioUnitGetParameter(unit, 4, kAUScopeGlobal, 0, &v);
    EXPECT_EQ(v, 0.75f);  // the newest value sent, the rendering thread waits for nothing
    render();
  });
  EXPECT_EQ(plug->TakeHandlerCalls(), (std::vector<Call>{{4, true, renderer.Id()}}));
  EXPECT_EQ(plug->GetParam(4)->Value(), 0.75);

  plug->mMutex.Lock();
  renderer.Run([&] { AudioUnitSetParameter(unit, 4, kAUScopeGlobal, 0, 0.25f, 0); });
  plug->mMutex.Unlock();
  UInt32 size = 0;
  ASSERT_EQ(AudioUnitGetPropertyInfo(unit, kAUPropertyLatency, kAUScopeGlobal, 0, &size, nullptr), noErr);
  EXPECT_EQ(plug->TakeHandlerCalls(), (std::vector<Call>{{4, false, std::this_thread::get_id()}}));
  EXPECT_EQ(plug->GetParam(4)->Value(), 0.25);
  renderer.Run([&] { render(); });
  EXPECT_TRUE(plug->TakeHandlerCalls().empty());
}

// The rendering thread and another send the same parameter at the same
// moment: whichever order the queue takes them in, the value get-parameter
// answers, the stored value and the one handled last agree on which was
// the later change.
TEST_F(HandOverStress, RacingChangesOfOneParameterAgreeOnTheLast) {
  PluginWorkerOff off;
  ThreadRunner renderer;
  renderer.Run([&] { render(); });
  int disagreements = 0;
  // The two meet in about one round in a hundred.
  for (int round = 0; round < 500; ++round) {
    std::atomic<int> ready{0};
    auto send = [&](float v) {
      ready.fetch_add(1);
      while (ready.load() < 2) {
      }
      AudioUnitSetParameter(unit, 4, kAUScopeGlobal, 0, v, 0);
    };
    std::thread other(send, 0.25f);
    renderer.Run([&] { send(0.75f); });
    other.join();
    plug->RunParamQueue();
    plug->TakeHandledValues();
    Float32 answered = -1;
    AudioUnitGetParameter(unit, 4, kAUScopeGlobal, 0, &answered);
    disagreements += double(answered) != plug->GetParam(4)->Value();
  }
  EXPECT_EQ(disagreements, 0);
}

struct NotifyCounts {
  std::atomic<int64_t> pre{0}, post{0};
};
template <int>
OSStatus countNotify(void* user, AudioUnitRenderActionFlags* flags, const AudioTimeStamp*, UInt32, UInt32,
                     AudioBufferList*) {
  auto* c = static_cast<NotifyCounts*>(user);
  (*flags == kAURenderPreRender ? c->pre : c->post).fetch_add(1, std::memory_order_relaxed);
  return noErr;
}

// One thread renders and sets a parameter of its own; one sets parameters
// on the ordinary path; one adds and removes render notifications.
TEST_F(HandOverStress, RenderWhileOtherThreadsSetParametersAndEditNotifications) {
  constexpr int kRenders = 20000;
  constexpr int32_t kRenderParam = 5;
  NotifyCounts stays, comesAndGoes, second;
  ASSERT_EQ(AudioUnitAddRenderNotify(unit, countNotify<0>, &stays), noErr);

  std::atomic<bool> done{false};
  int renderFailures = 0;
  float lastSetOnRenderThread = 0.0f;
  std::thread renderer([&] {
    for (int i = 0; i < kRenders; ++i) {
      if (render() != noErr) ++renderFailures;
      if (i % 8 == 0) {
        lastSetOnRenderThread = float(i % 100) / 100.0f;
        AudioUnitSetParameter(unit, kRenderParam, kAUScopeGlobal, 0, lastSetOnRenderThread, 0);
      }
    }
    done.store(true);
  });
  std::thread setter([&] {
    for (int k = 0; !done.load(); ++k) {
      const UInt32 idx = UInt32(k % RecordingEffect::kParams);
      if (idx == kRenderParam) continue;
      AudioUnitSetParameter(unit, idx, kAUScopeGlobal, 0, float(k % 100) / 100.0f, 0);
      Float32 v;
      AudioUnitGetParameter(unit, idx, kAUScopeGlobal, 0, &v);
    }
  });
  std::thread notifier([&] {
    while (!done.load()) {
      AudioUnitAddRenderNotify(unit, countNotify<1>, &comesAndGoes);
      AudioUnitAddRenderNotify(unit, countNotify<2>, &second);
      AudioUnitRemoveRenderNotify(unit, countNotify<1>, &comesAndGoes);
      AudioUnitRemoveRenderNotify(unit, countNotify<2>, &second);
    }
  });
  renderer.join();
  setter.join();
  notifier.join();

  EXPECT_EQ(renderFailures, 0);
  // Every render call walks one list before and after processing.
  EXPECT_EQ(stays.pre.load(), kRenders);
  EXPECT_EQ(stays.post.load(), kRenders);
  EXPECT_EQ(comesAndGoes.pre.load(), comesAndGoes.post.load());
  EXPECT_EQ(second.pre.load(), second.post.load());
  EXPECT_EQ(plug->mRenderNotify.Count(), 1);

  // Whatever the rendering thread left queued is handled now.
  Float32 v = -1;
  ASSERT_EQ(AudioUnitGetParameter(unit, kRenderParam, kAUScopeGlobal, 0, &v), noErr);
  EXPECT_EQ(v, lastSetOnRenderThread);
  bool handled = false;
  for (const Call& c : plug->TakeHandlerCalls()) handled = handled || c.idx == kRenderParam;
  EXPECT_TRUE(handled);
}

}  // namespace
