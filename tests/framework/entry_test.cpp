/*
 * Drives the plug-in as a host does, through component selectors, AudioUnit calls and registered
 * callbacks, and checks the status returned as well as the effect. `unit` is the host's handle and
 * `plug` the object behind it, so a call made on one can be verified on the other. The callbacks
 * are plain functions that find their test's data through the user pointer, so that data must
 * outlive the calls that may reach it. Within a test the steps build on each other: registered
 * listeners, set parameters and the last tempo carry over to the next check.
 */
#include <vector>

#include "unit_fixture.h"

namespace {

using EntryTest = UnitTest;

TEST_F(EntryTest, VersionCanDoAndUnknownSelectors) {
  // Packed as major in the upper 16 bits, then a byte each for minor and patch: 1.2.0.
  EXPECT_EQ(CallComponentVersion(unit), 0x00010200);
  const SInt16 yes[] = {1, 2, 3, 4, 5, 6, 7, 9, 10, 11, 14, 15, 16, 17};
  // A 0 here does not mean that the call fails: 262 is denied, yet calling it below returns 0.
  const SInt16 no[] = {8, 12, 13, 18, 0, -1, -3, 257, 262};
  for (SInt16 s : yes) EXPECT_EQ(CallComponentCanDo(unit, s), 1) << s;
  for (SInt16 s : no) EXPECT_EQ(CallComponentCanDo(unit, s), 0) << s;
  struct {
    SInt16 selector;
    ComponentResult result;
  } cases[] = {{257, badComponentSelector}, {258, badComponentSelector}, {259, 0}, {260, 0},
               {262, 0},                    {8, badComponentSelector},   {99, badComponentSelector}};
  for (auto c : cases) EXPECT_EQ(CallComponent(unit, c.selector, nullptr, 0), c.result) << c.selector;
}

TEST_F(EntryTest, StartNoteGivesTruncatedPitch) {
  MusicDeviceNoteParams note{2, 60.9f, 100.0f};
  NoteInstanceID id = 0;
  // The arguments go as one word each in the order of MusicDeviceStartNote: instrument, group,
  // address for the note's ID, sample offset, note parameters. The ID is the pitch cut to a whole
  // number, 60.9 to 60.
  UInt64 args[] = {0, 0, ComponentWord(&id), 0, ComponentWord(&note)};
  EXPECT_EQ(CallComponent(unit, kMusicDeviceSelectStartNote, args, 5), 0);
  EXPECT_EQ(id, 60u);
  // Without an address to store the ID in, the call is refused.
  args[2] = 0;
  EXPECT_EQ(CallComponent(unit, kMusicDeviceSelectStartNote, args, 5), kParamErr);
}

TEST_F(EntryTest, InitializeChecksChannelConfigurations) {
  EXPECT_EQ(AudioUnitInitialize(unit), noErr);  // nothing set: both totals -1
  EXPECT_TRUE(plug->mActive);
  AudioUnitUninitialize(unit);
  EXPECT_FALSE(plug->mActive);

  // -1 leaves a bus unset. Neither one input channel into two outputs nor two into one is
  // accepted, and a refused layout must leave the unit inactive.
  struct {
    int32_t in0, in1, out;
    ComponentResult result;
  } cases[] = {{3, -1, 2, noErr}, {1, -1, 2, badComponentSelector}, {2, 2, 2, noErr}, {2, -1, 1, badComponentSelector}};
  for (auto c : cases) {
    plug->mInBuses.Get(0)->mNHostChannels = c.in0;
    plug->mInBuses.Get(1)->mNHostChannels = c.in1;
    plug->mOutBuses.Get(0)->mNHostChannels = c.out;
    EXPECT_EQ(AudioUnitInitialize(unit), c.result) << c.in0 << " " << c.out;
    EXPECT_EQ(plug->mActive, c.result == noErr);
    // Cleared by hand so that the next case sees only what its own Initialize did.
    plug->mActive = false;
  }
}

TEST_F(EntryTest, GetAndSetParameter) {
  Float32 v = -1;
  ASSERT_EQ(AudioUnitSetParameter(unit, 7, kAUScopeGlobal, 0, 0.25f, 0), noErr);
  ASSERT_EQ(AudioUnitGetParameter(unit, 7, kAUScopeGlobal, 0, &v), noErr);
  EXPECT_EQ(v, 0.25f);
  EXPECT_EQ(AudioUnitSetParameter(unit, 7, kAUScopeGlobal, 0, 5.0f, 0), noErr);  // clamped
  AudioUnitGetParameter(unit, 7, kAUScopeGlobal, 0, &v);
  EXPECT_EQ(v, 1.0f);
  // The scope and the index fail with different errors. 0xffffffff would be -1 as a signed index,
  // so a check against the upper end alone would let it through.
  struct {
    UInt32 id;
    AudioUnitScope scope;
    OSStatus status;
  } cases[] = {{7, kAUScopeInput, kAUErrInvalidProperty}, {1095, kAUScopeGlobal, kAUErrInvalidElement},
               {0xffffffff, kAUScopeGlobal, kAUErrInvalidElement}};
  for (auto c : cases) {
    EXPECT_EQ(AudioUnitSetParameter(unit, c.id, c.scope, 0, 0.5f, 0), c.status);
    EXPECT_EQ(AudioUnitGetParameter(unit, c.id, c.scope, 0, &v), c.status);
  }
  EXPECT_EQ(AudioUnitGetParameter(unit, 7, kAUScopeGlobal, 0, nullptr), kParamErr);
}

TEST_F(EntryTest, ScheduleParametersAppliesImmediateEventsInOrder) {
  AudioUnitParameterEvent ev[3] = {};
  ev[0].parameter = 1;
  ev[0].eventType = kParameterEventImmediate;
  ev[0].eventValues.immediate.value = 0.5f;
  ev[1].parameter = 2;
  ev[1].eventType = kParameterEventRamped;
  ev[1].eventValues.ramp.endValue = 0.9f;
  ev[2].parameter = 3;
  ev[2].eventType = kParameterEventImmediate;
  ev[2].scope = kAUScopeInput;
  // The error comes from the third event's scope, and the first event stays applied: nothing is
  // rolled back. The ramped event is passed over, so parameter 2 never gets its end value of 0.9.
  EXPECT_EQ(AudioUnitScheduleParameters(unit, ev, 3), kAUErrInvalidProperty);
  EXPECT_EQ(plug->GetParam(1)->Value(), 0.5);
  EXPECT_EQ(plug->GetParam(2)->Value(), 0.0);
  EXPECT_EQ(AudioUnitScheduleParameters(unit, nullptr, 0), noErr);
}

struct Calls {
  std::vector<int> ids;
};
void listenerA(void* user, AudioUnit, AudioUnitPropertyID id, AudioUnitScope, AudioUnitElement) {
  static_cast<Calls*>(user)->ids.push_back(int(id));
}
// The added 1000 tells the two listeners apart in one shared list, which also shows their order.
void listenerB(void* user, AudioUnit, AudioUnitPropertyID id, AudioUnitScope, AudioUnitElement) {
  static_cast<Calls*>(user)->ids.push_back(1000 + int(id));
}

TEST_F(EntryTest, PropertyListenersDedupeAndRemove) {
  Calls a, other;
  AudioUnitAddPropertyListener(unit, 77, listenerA, &a);
  AudioUnitAddPropertyListener(unit, 77, listenerA, &other);  // same id and procedure: ignored
  AudioUnitAddPropertyListener(unit, 77, listenerB, &a);
  EXPECT_EQ(plug->PropertyListenerCount(), 2);
  UInt32 v = 0;
  // The property is refused, yet its listeners are still called, in the order they were added.
  EXPECT_EQ(AudioUnitSetProperty(unit, 77, kAUScopeGlobal, 0, &v, 4), kAUErrInvalidProperty);
  EXPECT_EQ(a.ids, (std::vector<int>{77, 1077}));
  EXPECT_TRUE(other.ids.empty());
  AudioUnitRemovePropertyListenerWithUserData(unit, 77, listenerA, &other);  // user data differs
  EXPECT_EQ(plug->PropertyListenerCount(), 2);
  // This form goes by id and procedure alone, whatever the user data; listenerB stays.
  AudioUnitRemovePropertyListener(unit, 77, listenerA);
  EXPECT_EQ(plug->PropertyListenerCount(), 1);
  EXPECT_EQ(AudioUnitAddPropertyListener(unit, 77, nullptr, &a), kParamErr);
}

// Does nothing when called; the test needs only its address.
OSStatus notifyA(void*, AudioUnitRenderActionFlags*, const AudioTimeStamp*, UInt32, UInt32, AudioBufferList*) {
  return 0;
}

TEST_F(EntryTest, RemoveRenderNotifyRemovesOnlyTheFirst) {
  int u1, u2;
  AudioUnitAddRenderNotify(unit, notifyA, &u1);
  AudioUnitAddRenderNotify(unit, notifyA, &u2);
  EXPECT_EQ(plug->mRenderNotify.Count(), 2);
  // The same procedure with other user data is a second entry. The null given here matches
  // neither, so removal goes by procedure and takes the earlier one, leaving &u2.
  AudioUnitRemoveRenderNotify(unit, notifyA, nullptr);
  ASSERT_EQ(plug->mRenderNotify.Count(), 1);
  EXPECT_EQ(plug->mRenderNotify.At(0).mUserData, &u2);
}

// Event type and parameter ID of each event received for `unit`, in order of arrival.
struct Gestures {
  std::vector<std::pair<UInt32, UInt32>> seen;
  AudioUnit unit;
};
void onEvent(void* user, void*, const AudioUnitEvent* e) {
  auto* g = static_cast<Gestures*>(user);
  if (e->mParameter.mAudioUnit == g->unit) g->seen.emplace_back(e->mEventType, e->mParameter.mParameterID);
}

TEST_F(EntryTest, EditorEditsReachEventListeners) {
  Gestures g{{}, unit};
  AUEventListenerRef l = nullptr;
  ASSERT_EQ(AUEventListenerCreate(onEvent, &g, nullptr, nullptr, 0.0f, 0.0f, &l), noErr);
  plug->BeginParamGesture(12);
  plug->ChangeParamFromEditor(12, 0.3);
  plug->EndParamGesture(12);
  AUListenerDispose(l);
  // Types 1, 0 and 2 are gesture begin, value change and gesture end. Nothing here turns a run
  // loop, so all three must have been delivered by now.
  EXPECT_EQ(g.seen, (std::vector<std::pair<UInt32, UInt32>>{{1, 12}, {0, 12}, {2, 12}}));
  Float32 v = 0;
  AudioUnitGetParameter(unit, 12, kAUScopeGlobal, 0, &v);
  EXPECT_FLOAT_EQ(v, 0.3f);
}

// Reads the tempo through the user pointer at each call, so the test changes the host's tempo by
// assigning its own variable.
OSStatus tempoProc(void* user, Float64* beat, Float64* tempo) {
  *tempo = *static_cast<double*>(user);
  *beat = 3.0;
  return 0;
}
// Reports a running, looping transport at sample 0; the outputs without a name are left unwritten.
OSStatus transportProc(void*, Boolean* playing, Boolean*, Float64* sample, Boolean* cycling, Float64*, Float64*) {
  *playing = 1;
  *sample = 0.0;
  *cycling = 1;
  return 0;
}
OSStatus timeSigProc(void*, UInt32*, Float32* num, UInt32* den, Float64*) {
  *num = 6.0f;
  *den = 8;
  return 0;
}

TEST_F(EntryTest, HostTimeThroughCallbacks) {
  // With no callbacks set yet, the tempo is the default of 120.
  EXPECT_EQ(plug->HostTempo(), 120.0);
  double tempo = 0.0;
  HostCallbackInfo cb{&tempo, tempoProc, timeSigProc, transportProc, nullptr};
  ASSERT_EQ(AudioUnitSetProperty(unit, kAUPropertyHostCallbacks, kAUScopeGlobal, 0, &cb, sizeof cb), noErr);
  EXPECT_EQ(plug->HostTempo(), 120.0);  // 0 keeps the last positive tempo
  tempo = 98.0;
  EXPECT_EQ(plug->HostTempo(), 98.0);
  tempo = 0.0;
  EXPECT_EQ(plug->HostTempo(), 98.0);
  int32_t num = 0, den = 0;
  plug->HostTimeSignature(&num, &den);
  EXPECT_EQ(num, 6);
  EXPECT_EQ(den, 8);
  HostTimeInfo info;
  // Filled in beforehand to tell a position that was kept from the 0 that transportProc reports.
  info.mSamplePos = 512.0;
  plug->ReadHostTransport(&info);
  EXPECT_EQ(info.mSamplePos, 512.0);  // the host reported 0
  // The beat position comes from tempoProc, not from the transport callback.
  EXPECT_EQ(info.mPPQPos, 3.0);
  EXPECT_TRUE(info.mTransportIsRunning);
  EXPECT_TRUE(info.mTransportLoopEnabled);
  EXPECT_EQ(info.mNumerator, 6);
}

}  // namespace
