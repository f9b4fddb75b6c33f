#pragma once
// A host's unit-event listener that closes the instance it hears from, on
// the thread that sends the event (created with a notification interval of
// 0), and a silent input for an instance it opens itself. Shared by the
// tests that close an instance from a listener on the plug-in's worker.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>

#include "platform/audio_unit.h"
#include "wait_until.h"

struct ClosingListener {
  ComponentInstance unit = nullptr;
  // How long the callback goes on after it has closed the instance, as a
  // host callback that takes its time.
  std::chrono::milliseconds lingerAfterClosing{0};
  std::atomic<bool> closed{false};

  static void OnEvent(void* user, void*, const AudioUnitEvent* e) {
    auto* l = static_cast<ClosingListener*>(user);
    if (e->mParameter.mAudioUnit != l->unit || l->closed.load()) return;
    CloseComponent(l->unit);
    l->closed.store(true);
    std::this_thread::sleep_for(l->lingerAfterClosing);
  }
  // Waits until it has closed the instance; false when it has not within
  // the seconds (far beyond any run).
  bool WaitUntilClosed(double seconds = 20.0) const {
    return WaitUntil([this] { return closed.load(); }, seconds);
  }

  // The first render call posts its latency change, which the worker sends
  // holding the instance's mutex. A change set on the rendering thread
  // meanwhile finds the mutex busy and waits for the next render call: a
  // test that renders once sets its change after the latency was heard.
  std::atomic<bool> latencyHeard{false};
  OSStatus ListenForLatency() { return AudioUnitAddPropertyListener(unit, kAUPropertyLatency, OnLatency, this); }
  static void OnLatency(void* user, AudioUnit, AudioUnitPropertyID, AudioUnitScope, AudioUnitElement) {
    static_cast<ClosingListener*>(user)->latencyHeard.store(true);
  }
  bool WaitUntilLatencyHeard() const {
    return WaitUntil([this] { return latencyHeard.load(); });
  }
};

inline OSStatus SilentInput(void*, AudioUnitRenderActionFlags*, const AudioTimeStamp*, UInt32, UInt32 frames,
                            AudioBufferList* list) {
  for (UInt32 c = 0; c < list->mNumberBuffers; ++c)
    std::fill_n(static_cast<float*>(list->mBuffers[c].mData), frames, 0.0f);
  return noErr;
}
