/*
 * Implements a plug-in that logs the parameter, property and worker calls it gets from the
 * framework, and the fixture that opens it. Tests drive it through the host's calls and then fetch
 * the logs, which one mutex guards because calls can come from several threads. That mutex is held
 * just while a record is added or fetched, never during a call back into the framework. Atomic
 * switches let a test change what the next calls do.
 */
#include "recording_effect.h"

#include <chrono>
#include <cstdio>

#include "render_block.h"

namespace {

// Gives each input channel a steady 0.5, whatever the time asked for.
OSStatus constantInput(void*, AudioUnitRenderActionFlags*, const AudioTimeStamp*, UInt32, UInt32 frames,
                       AudioBufferList* list) {
  for (UInt32 c = 0; c < list->mNumberBuffers; ++c) {
    auto* d = static_cast<float*>(list->mBuffers[c].mData);
    for (UInt32 i = 0; i < frames; ++i) d[i] = 0.5f;
  }
  return noErr;
}

}  // namespace

RecordingEffect::RecordingEffect(const IPlugInstanceInfo& info)
    : IEffectAU(info, kParams, 1, "2-2 3-2 4-2", "Recording", "", "tests", int32_t(FourCC("Rcrd")),
                int32_t(FourCC("Test")), 0x00010000, 0) {
  for (int32_t i = 0; i < kParams; ++i) {
    char name[32];
    std::snprintf(name, sizeof name, "P%d", i);
    GetParam(i)->DefineDouble(name, "", "", false, 0.0, 0.0, 1.0, 0.01, 1.0);
  }
}

// The lock ends before anything else runs, because the handler can call itself and std::mutex is
// not recursive. With rehandles set, a change of 7 outside render mode logs 7, 9 and 2.
void RecordingEffect::HandleParameterChange(int32_t idx) {
  {
    std::lock_guard<std::mutex> lock(mLog);
    mHandlerCalls.push_back({idx, InRenderMode(), std::this_thread::get_id()});
    mHandledValues.push_back({idx, GetParam(idx)->Value()});
  }
  // The call has been logged by now, so a change deferred in render mode appears in the log and
  // appears again when it is handled later.
  if (InRenderMode() && (idx >= kFirstDeferred || DeferringInRenderMode())) {
    DeferParamChange(idx);
    return;
  }
  if (idx == kNotifying) NotifyHostParamValue(idx, GetParam(idx)->Value());
  if (idx == kPresetNotifying) NotifyHostPresetChanged();
  if (idx == kRehandling && rehandles.load()) {
    HandleParameterChange(9);
    HandleParameterChange(2);
  }
}

RecordingEffect::~RecordingEffect() {
  // Stored before the wait, so a test can see the thread while the destruction is still held up.
  if (destroyedOn) destroyedOn->store(std::this_thread::get_id());
  while (destructionMayEnd && !destructionMayEnd->load()) std::this_thread::sleep_for(std::chrono::microseconds(200));
  // Called while this class's logs and its RunWorkerTasks still exist; by the time the base
  // destructor runs they are gone.
  LeaveWorker();
}

void RecordingEffect::ProcessBlock(double** inputs, double** outputs, int32_t frames) {
  IEffectAU::ProcessBlock(inputs, outputs, frames);
  if (readsTransport.load()) {
    HostTimeInfo transport;
    ReadHostTransport(&transport);
  }
  // The exchange takes the request and clears it in one step, so it affects one block, after that
  // block's audio is done.
  const int32_t latency = latencyOfNextBlock.exchange(-1);
  if (latency >= 0) ApplyLatency(latency);
}

void RecordingEffect::RunWorkerTasks() {
  {
    std::lock_guard<std::mutex> lock(mLog);
    // The number of handler calls is read under the same lock that guards their log, which places
    // this run exactly among them.
    mWorkerTasksRuns.push_back({std::this_thread::get_id(), mMutex.HeldByThisThread(), mHandlerCalls.size()});
  }
  // With 2 set, two runs ask for another one and the third does not.
  if (tasksAskAgain.load() > 0) {
    tasksAskAgain.fetch_sub(1);
    RequestWorkerTasks();
  }
}

// Returns a copy and keeps the log, unlike the Take methods.
std::vector<RecordingEffect::WorkerTasksRun> RecordingEffect::WorkerTasksRuns() {
  std::lock_guard<std::mutex> lock(mLog);
  return mWorkerTasksRuns;
}

OSStatus RecordingEffect::GetPluginProperty(AudioUnitPropertyID id, AudioUnitScope scope, AudioUnitElement element,
                                            UInt32* size, Boolean* writable, void* data, UInt64 capacity) {
  {
    std::lock_guard<std::mutex> lock(mLog);
    mPropertyCalls.push_back({false, id, data != nullptr});
  }
  if (id != 64001) return IEffectAU::GetPluginProperty(id, scope, element, size, writable, data, capacity);
  *size = sizeof(UInt32);
  *writable = true;
  // Null data means that just the size and access are asked for.
  if (data) *static_cast<UInt32*>(data) = 77;
  return noErr;
}

OSStatus RecordingEffect::SetPluginProperty(AudioUnitPropertyID id, AudioUnitScope scope, AudioUnitElement element,
                                            const void* data, UInt64 size) {
  {
    std::lock_guard<std::mutex> lock(mLog);
    mPropertyCalls.push_back({true, id, data != nullptr});
  }
  if (id != 64001) return IEffectAU::SetPluginProperty(id, scope, element, data, size);
  // The value is accepted but not stored, so a later get still answers 77.
  return noErr;
}

std::vector<RecordingEffect::HandlerCall> RecordingEffect::TakeHandlerCalls() {
  std::lock_guard<std::mutex> lock(mLog);
  // Returns the records and leaves the log empty, so each record is handed out once.
  return std::exchange(mHandlerCalls, {});
}

std::vector<RecordingEffect::HandledValue> RecordingEffect::TakeHandledValues() {
  std::lock_guard<std::mutex> lock(mLog);
  return std::exchange(mHandledValues, {});
}

std::vector<RecordingEffect::PropertyCall> RecordingEffect::TakePropertyCalls() {
  std::lock_guard<std::mutex> lock(mLog);
  return std::exchange(mPropertyCalls, {});
}

ComponentResult RecordingEffectEntry(ComponentParameters* params, void* storage) {
  static const AUComponentClass kClass = {
      "com.tests.recording", reinterpret_cast<const void*>(&RecordingEffectEntry),
      [](const IPlugInstanceInfo& info) -> IEffectAU* { return new RecordingEffect(info); }};
  return AUComponentEntry(params, storage, kClass);
}

void RecordingUnitTest::SetUp() {
  ComponentDescription desc{kAUEffectComponentType, FourCC("Rcrd"), FourCC("Test"), 0, 0};
  ASSERT_EQ(OpenComponentWithEntry(RecordingEffectEntry, &desc, &unit), noErr);
  plug = static_cast<RecordingEffect*>(GetComponentInstanceStorage(unit));
  ASSERT_NE(plug, nullptr);
  AURenderCallbackStruct cb{constantInput, nullptr};
  ASSERT_EQ(AudioUnitSetProperty(unit, kAUPropertySetRenderCallback, kAUScopeInput, 0, &cb, sizeof cb), noErr);
  ASSERT_EQ(AudioUnitInitialize(unit), noErr);
  // Opening and initialising can call the handler too; these records are dropped so that a test
  // starts with empty handler logs.
  plug->TakeHandlerCalls();
  plug->TakeHandledValues();
}

// The buffers hold 1024 frames each, which is the most that one call may ask for.
OSStatus RecordingUnitTest::render(UInt32 frames) {
  return RenderStereoBlock(unit, &sampleTime, left.data(), right.data(), frames);
}
