// A host that automates on its rendering thread: the same changes end at the
// same settings, and sound the same, however they arrive - sent before
// rendering, between render calls on the rendering thread (the plug-in's
// worker alone settling what render mode defers), with the editor ticking,
// or from another thread between the same render calls.
#include <atomic>
#include <functional>
#include <random>
#include <thread>
#include <utility>
#include <vector>

#include "framework/plugin_worker.h"
#include "open_unit.h"
#include "plugin/params/param_index.h"
#include "thread_runner.h"

namespace {

using Change = std::pair<int32_t, double>;

void Send(OpenUnit& u, const std::vector<Change>& changes) {
  for (auto [index, value] : changes)
    ASSERT_EQ(AudioUnitSetParameter(u.unit, UInt32(index), kAUScopeGlobal, 0, Float32(value), 0), noErr) << index;
}

std::vector<double> Settings(const Vellumtide& p) {
  std::vector<double> v;
  for (int32_t i = 0; i < kNumParams; ++i) v.push_back(p.GetParam(i)->Value());
  return v;
}

// The first parameter whose setting differs, or -1.
int32_t FirstDifference(const std::vector<double>& a, const std::vector<double>& b) {
  for (size_t i = 0; i < a.size(); ++i)
    if (a[i] != b[i]) return int32_t(i);
  return -1;
}

// Runs fn on the rendering thread while this thread, the editors' own, calls
// their tick as an open editor's timer does.
void RunWithEditorsTicking(ThreadRunner& renderer, const std::function<void()>& fn, std::vector<Vellumtide*> plugs) {
  std::atomic<bool> done{false};
  std::thread host([&] {
    renderer.Run(fn);
    done.store(true);
  });
  while (!done.load()) {
    for (Vellumtide* p : plugs) p->Editor().EditorTick();
    std::this_thread::yield();
  }
  host.join();
}

struct Sequence {
  const char* what;
  std::vector<int32_t> picked;  // slots the user has picked in
  std::vector<Change> changes;
  Change expected;
};

TEST(RenderThreadAutomation, SequencesEndAtTheSameSettingsHoweverTheyArrive) {
  const Sequence sequences[] = {
      {"link, then both factors", {}, {{763, 1}, {339, 9}, {343, 2}}, {343, 2}},
      {"link, then both times", {}, {{760, 1}, {344, 400}, {356, 120}}, {356, 120}},
      {"slot type, then its switch", {0}, {{104, 16}, {296, 1}}, {296, 1}},
      {"switch of an empty slot, then its type", {1}, {{297, 1}, {105, 16}}, {297, 0}},
      {"LFO sync, then rate", {}, {{844, 1}, {864, 5}}, {864, 5}},
      {"rate, sync, rate", {}, {{865, 250}, {845, 1}, {865, 3}, {845, 0}, {865, 120}}, {865, 120}},
      {"master type, then bypass and NoOp", {}, {{1052, 2}, {1053, 1}, {1093, 1}}, {1053, 1}},
  };
  // One instance per way, each taking the sequences one after another.
  OpenUnit before(kRate), between(kRate), ticking(kRate);
  ThreadRunner renderer;
  renderer.Run([&] {
    ASSERT_EQ(between.Render(), noErr);
    ASSERT_EQ(ticking.Render(), noErr);
  });
  for (const Sequence& s : sequences) {
    SCOPED_TRACE(s.what);
    for (OpenUnit* u : {&before, &between, &ticking})
      for (int32_t slot : s.picked) u->plug->SetSlotPicked(slot, true);

    Send(before, s.changes);  // never rendered
    const std::vector<double> reference = Settings(*before.plug);
    EXPECT_EQ(reference[size_t(s.expected.first)], s.expected.second);

    // Only the rendering thread calls in; the worker settles the rest.
    renderer.Run([&] {
      Send(between, s.changes);
      ASSERT_EQ(between.Render(), noErr);
    });
    ASSERT_TRUE(between.plug->WaitForParamQueueSettled(20.0));
    EXPECT_EQ(FirstDifference(Settings(*between.plug), reference), -1);

    RunWithEditorsTicking(
        renderer,
        [&] {
          Send(ticking, s.changes);
          ASSERT_EQ(ticking.Render(), noErr);
        },
        {ticking.plug});
    ticking.plug->Editor().EditorTick();
    // The tick has run the queue to its end; a render call and the worker
    // would take anything left.
    renderer.Run([&] { ASSERT_EQ(ticking.Render(), noErr); });
    ASSERT_TRUE(ticking.plug->WaitForParamQueueSettled(20.0));
    EXPECT_EQ(FirstDifference(Settings(*ticking.plug), reference), -1);
  }
}

// Changes of single values sent on the rendering thread while an editor
// ticks on another. In real time render mode handles them without waiting
// and never defers one; an editor's tick that holds the instance meanwhile
// runs the queue itself, so such a change may take effect between two of the
// engine's blocks rather than at the next render call, and both instances
// end at the same settings. In an offline render every change takes effect
// before the next render call: the same output, bit for bit, whether an
// editor ticks or not.
TEST(RenderThreadAutomation, SingleValueChangesWithAnEditorTicking) {
  for (const bool offline : {false, true}) {
    SCOPED_TRACE(offline ? "offline" : "real time");
    OpenUnit open(kRate, TestInput::kNoise), closed(kRate, TestInput::kNoise);
    const UInt32 on = offline ? 1 : 0;
    for (OpenUnit* u : {&open, &closed})
      ASSERT_EQ(AudioUnitSetProperty(u->unit, kAUPropertyOfflineRender, kAUScopeGlobal, 0, &on, sizeof on), noErr);
    const std::vector<Change> setup = {{308, 1}, {309, 2}, {68, 60}, {69, 60}, {1066, 0}};
    Send(open, setup);
    Send(closed, setup);
    struct Knob {
      int32_t index;
      double low, high;
    };
    const Knob knobs[] = {{44, -24, 6},  {45, -24, 6},   {68, 0, 90},  {80, -30, 0},   {56, -100, 100},
                          {344, 5, 900}, {357, 5, 900},  {864, 0.1, 20}, {876, 0, 100}, {784, 10, 400}};
    ThreadRunner renderer;
    std::minstd_rand rng(11);
    int32_t differing = 0;
    RunWithEditorsTicking(renderer, [&] {
      for (int call = 0; call < 300; ++call) {
        for (int k = 0; k < 3; ++k) {
          const Knob& knob = knobs[rng() % std::size(knobs)];
          const double value = knob.low + (knob.high - knob.low) * double(rng() % 1000) / 999.0;
          Send(open, {{knob.index, value}});
          Send(closed, {{knob.index, value}});
        }
        ASSERT_FALSE(open.plug->HasDeferredParamWork());
        ASSERT_EQ(open.Render(), noErr);
        ASSERT_EQ(closed.Render(), noErr);
        if (open.left != closed.left || open.right != closed.right) ++differing;
      }
    }, {open.plug});
    if (offline) {
      EXPECT_EQ(differing, 0);
    }
    ASSERT_EQ(open.Render(), noErr);  // takes what a last tick left waiting, if any
    EXPECT_EQ(FirstDifference(Settings(*open.plug), Settings(*closed.plug)), -1);
    EXPECT_FALSE(open.Silent(256));
  }
}

// Deferred changes and slot rebuilds, the queue drained before each next
// render call: the same settings and output, bit for bit, as the same
// changes sent from another thread between the same calls.
TEST(RenderThreadAutomation, DrainedDeferredChangesSoundAsFromAnotherThread) {
  PluginWorkerOff off;
  OpenUnit queued(kRate, TestInput::kNoise), direct(kRate, TestInput::kNoise);
  for (OpenUnit* u : {&queued, &direct})
    for (int32_t slot : {0, 4, 9}) u->plug->SetSlotPicked(slot, true);
  // Render call -> the changes sent before it.
  const std::vector<std::pair<int, std::vector<Change>>> script = {
      {2, {{308, 1}, {104, 16}, {296, 1}, {44, -6}, {108, 3}, {300, 1}}},
      {6, {{844, 1}, {864, 4}, {868, 50}, {872, 1}, {113, 10}, {305, 1}}},
      {9, {{763, 1}, {339, 9}, {343, 2}, {1052, 2}, {1053, 0}, {1056, 70}}},
      {13, {{104, 5}, {68, 80}, {296, 0}, {296, 1}, {844, 0}, {864, 3}}},
      {17, {{760, 1}, {344, 250}, {356, 90}, {1052, 5}, {1053, 1}, {1093, 1}}},
  };
  ThreadRunner renderer;
  size_t next = 0;
  int32_t differing = 0;
  for (int call = 0; call < 24; ++call) {
    if (next < script.size() && script[next].first == call) {
      const std::vector<Change>& changes = script[next++].second;
      renderer.Run([&] { Send(queued, changes); });
      queued.plug->RunParamQueue();
      Send(direct, changes);
    }
    renderer.Run([&] {
      ASSERT_EQ(queued.Render(512), noErr);
      ASSERT_EQ(direct.Render(512), noErr);
    });
    if (queued.left != direct.left || queued.right != direct.right) ++differing;
  }
  EXPECT_EQ(differing, 0);
  EXPECT_EQ(FirstDifference(Settings(*queued.plug), Settings(*direct.plug)), -1);
  EXPECT_EQ(queued.plug->GetEngine().GetSlot(0).type.load(), direct.plug->GetEngine().GetSlot(0).type.load());
  EXPECT_NE(queued.plug->GetEngine().GetSlot(0).type.load(), 0);
}

}  // namespace
