#pragma once
// A small plug-in on the adapter that records what the adapter asks of it:
// parameter-handler calls (index, render mode, thread) and calls of the
// plug-in property hook. Opened through its own component entry.
#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <thread>
#include <vector>

#include "framework/ieffect_au.h"
#include "platform/audio_unit.h"

class RecordingEffect : public IEffectAU {
 public:
  static constexpr int32_t kParams = 16;
  // In render mode the handler defers the changes of these parameters (and
  // every later call of the same change), as the real handler does for
  // changes that build or replace objects.
  static constexpr int32_t kFirstDeferred = 8;
  // Outside render mode the handler of this one tells the host the value,
  // as a user edit that a case makes does.
  static constexpr int32_t kNotifying = 15;
  // While rehandles is set, the handler of this one handles 9 and then 2
  // again, as a case that re-applies others does.
  static constexpr int32_t kRehandling = 7;
  std::atomic<bool> rehandles{false};
  // Outside render mode the handler of this one tells the property
  // listeners of the present preset (a property change).
  static constexpr int32_t kPresetNotifying = 14;

  // What RunWorkerTasks saw, each time it ran.
  struct WorkerTasksRun {
    std::thread::id thread;
    bool underMutex;
    size_t handlerCallsBefore;  // handler calls recorded before it
  };

  struct HandlerCall {
    int32_t idx;
    bool renderMode;
    std::thread::id thread;
    bool operator==(const HandlerCall&) const = default;
  };
  struct HandledValue {
    int32_t idx;
    double value;
    bool operator==(const HandledValue&) const = default;
  };
  struct PropertyCall {
    bool set;
    AudioUnitPropertyID id;
    bool withData;
    bool operator==(const PropertyCall&) const = default;
  };

  explicit RecordingEffect(const IPlugInstanceInfo& info);
  ~RecordingEffect() override;

  void HandleParameterChange(int32_t idx) override;
  OSStatus GetPluginProperty(AudioUnitPropertyID id, AudioUnitScope scope, AudioUnitElement element, UInt32* size,
                             Boolean* writable, void* data, UInt64 capacity) override;
  OSStatus SetPluginProperty(AudioUnitPropertyID id, AudioUnitScope scope, AudioUnitElement element,
                             const void* data, UInt64 size) override;

  void RunWorkerTasks() override;
  // While above 0, RunWorkerTasks counts it down and asks to run again (a
  // task that failed for now).
  std::atomic<int32_t> tasksAskAgain{0};
  // The next processed block sets this latency (when 0 or more), as a
  // reset for a new rate does.
  std::atomic<int32_t> latencyOfNextBlock{-1};
  // Each processed block reads the host's transport, as the engine does.
  std::atomic<bool> readsTransport{false};
  // Set by a test before the instance can close: its destruction notes the
  // thread it runs on here, then waits until *destructionMayEnd is set (a
  // close whose work takes its time).
  std::atomic<std::thread::id>* destroyedOn = nullptr;
  std::atomic<bool>* destructionMayEnd = nullptr;
  void ProcessBlock(double** inputs, double** outputs, int32_t frames) override;
  std::vector<WorkerTasksRun> WorkerTasksRuns();

  // Takes the records made so far.
  std::vector<HandlerCall> TakeHandlerCalls();
  // The stored value each handler call saw, in order.
  std::vector<HandledValue> TakeHandledValues();
  std::vector<PropertyCall> TakePropertyCalls();

 private:
  std::mutex mLog;
  std::vector<HandlerCall> mHandlerCalls;
  std::vector<HandledValue> mHandledValues;
  std::vector<PropertyCall> mPropertyCalls;
  std::vector<WorkerTasksRun> mWorkerTasksRuns;
};

ComponentResult RecordingEffectEntry(ComponentParameters* params, void* storage);

// An open, initialised RecordingEffect with a host input and a render call.
class RecordingUnitTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override {
    if (unit) CloseComponent(unit);
  }
  // Renders `frames` frames at the next sample time; the status.
  OSStatus render(UInt32 frames = 64);

  AudioUnit unit = nullptr;
  RecordingEffect* plug = nullptr;
  double sampleTime = 0.0;
  std::vector<float> left = std::vector<float>(1024), right = std::vector<float>(1024);
};
