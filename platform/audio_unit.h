#pragma once
// Audio Unit stand-in: records, constants and calls of version-2 audio
// units, built on the Component Manager stand-in (component.h).
//
// How a host drives a component: it loads the component's module, looks up
// its exported entry (a ComponentRoutine) and opens an instance with
// OpenComponentWithEntry(entry, &description, &unit); the entry's open
// selector builds the plug-in object and stores it as the instance storage.
// Every further operation is one call of the entry with a parameter block
// (ComponentParameters: selector at bytes 2-3, word 0 = the instance, the
// call's arguments from word 1 in the order of the calls below). The helpers
// AudioUnitInitialize ... AudioUnitRender build exactly those blocks and call
// the entry with the instance storage, so a host never touches the plug-in
// object itself. A typical session: open; set the stream formats
// (kAUPropertyStreamFormat, input and output scope), the sample rate and the
// maximum frames; install an input render callback (kAUPropertySetRenderCallback,
// input scope, element 0) or a connection; AudioUnitInitialize; then on the
// audio thread AudioUnitRender for output bus 0 with a valid sample time that
// advances by the frame count; parameters through AudioUnitGetParameter /
// AudioUnitSetParameter (global scope, element 0); state through the
// class-info property (a dictionary, released by the host); parameter edits
// made in the editor arrive as AudioUnitEvent records at the listeners
// registered with AUEventListenerCreate; finally AudioUnitUninitialize and
// CloseComponent. Properties return CF objects the host must release.
#include "platform/cf.h"
#include "platform/component.h"

using AudioUnit = ComponentInstance;
using AudioComponentInstance = ComponentInstance;
using AudioUnitPropertyID = UInt32;
using AudioUnitScope = UInt32;
using AudioUnitElement = UInt32;
using AudioUnitParameterID = UInt32;
using AudioUnitParameterValue = Float32;
using AudioUnitRenderActionFlags = UInt32;
using AudioFormatID = UInt32;
using AudioFormatFlags = UInt32;

// Audio Unit selectors of the component entry.
enum : SInt16 {
  kAUSelectInitialize = 1,
  kAUSelectUninitialize = 2,
  kAUSelectGetPropertyInfo = 3,
  kAUSelectGetProperty = 4,
  kAUSelectSetProperty = 5,
  kAUSelectGetParameter = 6,
  kAUSelectSetParameter = 7,
  kAUSelectReset = 9,
  kAUSelectAddPropertyListener = 10,
  kAUSelectRemovePropertyListener = 11,
  kAUSelectRender = 14,
  kAUSelectAddRenderNotify = 15,
  kAUSelectRemoveRenderNotify = 16,
  kAUSelectScheduleParameters = 17,
  kAUSelectRemovePropertyListenerWithUserData = 18,
  kMusicDeviceSelectMIDIEvent = 257,
  kMusicDeviceSelectSysEx = 258,
  kMusicDeviceSelectPrepareInstrument = 259,
  kMusicDeviceSelectReleaseInstrument = 260,
  kMusicDeviceSelectStartNote = 261,
  kMusicDeviceSelectStopNote = 262,
  // View component: create a view for an audio unit.
  kAUCarbonViewSelectCreate = 0x301,
};

// Status codes.
enum : OSStatus {
  kAUErrInvalidProperty = -10879,
  kAUErrInvalidElement = -10877,
  kAUErrInvalidScope = -10866,
  kAUErrInvalidPropertyValue = -10851,
  kAUErrPropertyNotInUse = -10850,
  kCFObjectCreationFailed = -4960,
};

enum : AudioUnitScope { kAUScopeGlobal = 0, kAUScopeInput = 1, kAUScopeOutput = 2 };

// Property ids.
enum : AudioUnitPropertyID {
  kAUPropertyClassInfo = 0,
  kAUPropertyMakeConnection = 1,
  kAUPropertySampleRate = 2,
  kAUPropertyParameterList = 3,
  kAUPropertyParameterInfo = 4,
  kAUPropertyFastDispatch = 5,
  kAUPropertyStreamFormat = 8,
  kAUPropertyElementCount = 11,
  kAUPropertyLatency = 12,
  kAUPropertySupportedNumChannels = 13,
  kAUPropertyMaximumFramesPerSlice = 14,
  kAUPropertyParameterValueStrings = 16,
  kAUPropertyViewComponentList = 18,
  kAUPropertyChannelLayout = 19,
  kAUPropertyTailTime = 20,
  kAUPropertyBypass = 21,
  kAUPropertyLastRenderError = 22,
  kAUPropertySetRenderCallback = 23,
  kAUPropertyFactoryPresets = 24,
  kAUPropertyHostCallbacks = 27,
  kAUPropertyCurrentPreset = 28,
  kAUPropertyElementName = 30,
  kAUPropertyCocoaUI = 31,
  kAUPropertyParameterStringFromValue = 33,
  kAUPropertyParameterIDName = 34,
  kAUPropertyParameterClumpName = 35,
  kAUPropertyPresentPreset = 36,
  kAUPropertyOfflineRender = 37,
  kAUPropertyParameterValueFromString = 38,
  kAUPropertyHostIdentifier = 46,
  kAUPropertyPluginObject = AudioUnitPropertyID(-101),
};
// Element of the fast-dispatch property that answers the render procedure.
constexpr AudioUnitElement kAUFastDispatchRenderElement = 14;

// Render action flags the plug-in sends to render-notify procedures.
enum : AudioUnitRenderActionFlags { kAURenderPreRender = 4, kAURenderPostRender = 8 };

constexpr AudioFormatID kAudioFormatLinearPCM = FourCC("lpcm");
enum : AudioFormatFlags {
  kAudioFormatFlagIsFloat = 0x1,
  kAudioFormatFlagIsPacked = 0x8,
  kAudioFormatFlagIsNonInterleaved = 0x20,
};

// Component type of view components.
constexpr OSType kAUViewComponentType = FourCC("auvw");
// Component type of effect units (used by hosts when opening one).
constexpr OSType kAUEffectComponentType = FourCC("aufx");

// Parameter-info flags and units.
enum : UInt32 {
  kAUParamFlagHasClump = 0x00100000,
  kAUParamFlagCFNameRelease = 0x00000010,
  kAUParamFlagIsElementMeta = 0x20000000,
  kAUParamFlagHasCFNameString = 0x08000000,
  kAUParamFlagIsReadable = 0x40000000,
  kAUParamFlagIsWritable = 0x80000000,
};
enum : UInt32 { kAUParamUnitGeneric = 0, kAUParamUnitIndexed = 1, kAUParamUnitBoolean = 2, kAUParamUnitCustom = 26 };

// Parameter event types.
enum : UInt32 { kParameterEventImmediate = 1, kParameterEventRamped = 2 };
// Unit event types delivered through AUEventListenerNotify.
enum : UInt32 {
  kAUEventParameterValueChange = 0,
  kAUEventBeginParameterChangeGesture = 1,
  kAUEventEndParameterChangeGesture = 2,
};

struct AudioTimeStamp {
  Float64 mSampleTime;
  UInt64 mHostTime;
  Float64 mRateScalar;
  UInt64 mWordClockTime;
  UInt8 mSMPTETime[24];
  UInt32 mFlags;
  UInt32 mReserved;
};
static_assert(sizeof(AudioTimeStamp) == 64 && offsetof(AudioTimeStamp, mFlags) == 56, "time stamp layout");
enum : UInt32 { kAudioTimeStampSampleTimeValid = 1 };

struct AudioBuffer {
  UInt32 mNumberChannels;
  UInt32 mDataByteSize;
  void* mData;
};
static_assert(sizeof(AudioBuffer) == 16, "audio buffer is 16 bytes");

// A count followed by that many buffers; allocate AudioBufferListBytes(n)
// for n > 1.
struct AudioBufferList {
  UInt32 mNumberBuffers;
  AudioBuffer mBuffers[1];
};
static_assert(offsetof(AudioBufferList, mBuffers) == 8, "buffers start at byte 8");
constexpr size_t AudioBufferListBytes(size_t count) {
  return offsetof(AudioBufferList, mBuffers) + (count ? count : 1) * sizeof(AudioBuffer);
}
// A buffer list with room for N buffers, usable wherever an AudioBufferList is.
template <int N>
struct AudioBufferListN {
  UInt32 mNumberBuffers = N;
  AudioBuffer mBuffers[N] = {};
  AudioBufferList* list() { return reinterpret_cast<AudioBufferList*>(this); }
};

struct AudioStreamBasicDescription {
  Float64 mSampleRate;
  AudioFormatID mFormatID;
  AudioFormatFlags mFormatFlags;
  UInt32 mBytesPerPacket;
  UInt32 mFramesPerPacket;
  UInt32 mBytesPerFrame;
  UInt32 mChannelsPerFrame;
  UInt32 mBitsPerChannel;
  UInt32 mReserved;
};
static_assert(sizeof(AudioStreamBasicDescription) == 40, "stream description is 40 bytes");

using AURenderCallback = OSStatus (*)(void* inRefCon, AudioUnitRenderActionFlags* ioActionFlags,
                                      const AudioTimeStamp* inTimeStamp, UInt32 inBusNumber, UInt32 inNumberFrames,
                                      AudioBufferList* ioData);
using AudioUnitPropertyListenerProc = void (*)(void* inRefCon, AudioUnit inUnit, AudioUnitPropertyID inID,
                                               AudioUnitScope inScope, AudioUnitElement inElement);

struct AudioUnitConnection {
  AudioUnit sourceAudioUnit;
  UInt32 sourceOutputNumber;
  UInt32 destInputNumber;
};
static_assert(sizeof(AudioUnitConnection) == 16, "connection record is 16 bytes");

struct AURenderCallbackStruct {
  AURenderCallback inputProc;
  void* inputProcRefCon;
};
static_assert(sizeof(AURenderCallbackStruct) == 16, "render callback record is 16 bytes");

using HostCallbackGetBeatAndTempo = OSStatus (*)(void* inHostUserData, Float64* outCurrentBeat,
                                                 Float64* outCurrentTempo);
using HostCallbackGetMusicalTimeLocation = OSStatus (*)(void* inHostUserData, UInt32* outDeltaSampleOffsetToNextBeat,
                                                        Float32* outTimeSigNumerator, UInt32* outTimeSigDenominator,
                                                        Float64* outCurrentMeasureDownBeat);
using HostCallbackGetTransportState = OSStatus (*)(void* inHostUserData, Boolean* outIsPlaying,
                                                   Boolean* outTransportStateChanged, Float64* outCurrentSampleInTimeLine,
                                                   Boolean* outIsCycling, Float64* outCycleStartBeat,
                                                   Float64* outCycleEndBeat);
using HostCallbackGetTransportState2 = OSStatus (*)(void* inHostUserData, Boolean* outIsPlaying,
                                                    Boolean* outIsRecording, Boolean* outTransportStateChanged,
                                                    Float64* outCurrentSampleInTimeLine, Boolean* outIsCycling,
                                                    Float64* outCycleStartBeat, Float64* outCycleEndBeat);

struct HostCallbackInfo {
  void* hostUserData;
  HostCallbackGetBeatAndTempo beatAndTempoProc;
  HostCallbackGetMusicalTimeLocation musicalTimeLocationProc;
  HostCallbackGetTransportState transportStateProc;
  HostCallbackGetTransportState2 transportStateProc2;
};
static_assert(sizeof(HostCallbackInfo) == 40, "host callback record is 40 bytes");

struct AUPreset {
  SInt32 presetNumber;
  CFStringRef presetName;
};
static_assert(sizeof(AUPreset) == 16, "preset record is 16 bytes");

struct AudioUnitCocoaViewInfo {
  CFURLRef mCocoaAUViewBundleLocation;
  CFStringRef mCocoaAUViewClass[1];
};
static_assert(sizeof(AudioUnitCocoaViewInfo) == 16, "Cocoa view record is 16 bytes");

struct AudioUnitParameterInfo {
  char name[52];
  CFStringRef unitName;
  UInt32 clumpID;
  CFStringRef cfNameString;
  UInt32 unit;
  Float32 minValue;
  Float32 maxValue;
  Float32 defaultValue;
  UInt32 flags;
};
static_assert(sizeof(AudioUnitParameterInfo) == 104, "parameter info is 104 bytes");

// Parameter text from value: a null inValue asks for the current value.
struct AudioUnitParameterStringFromValue {
  AudioUnitParameterID inParamID;
  const Float32* inValue;
  CFStringRef outString;
};
static_assert(sizeof(AudioUnitParameterStringFromValue) == 24, "text-from-value record is 24 bytes");

struct AudioUnitParameterIDName {
  AudioUnitParameterID inID;
  SInt32 inDesiredLength;
  CFStringRef outName;
};
static_assert(sizeof(AudioUnitParameterIDName) == 16, "parameter name record is 16 bytes");

struct AudioUnitParameterValueFromString {
  AudioUnitParameterID inParamID;
  CFStringRef inString;
  Float32 outValue;
};
static_assert(sizeof(AudioUnitParameterValueFromString) == 24, "value-from-text record is 24 bytes");

// Clump name: inID is the clump id.
struct AudioUnitParameterNameInfo {
  UInt32 inID;
  SInt32 inDesiredLength;
  CFStringRef outName;
};
static_assert(sizeof(AudioUnitParameterNameInfo) == 16, "clump name record is 16 bytes");

// Host version: major in bits 24-31, minor in bits 20-23, bug fix in 16-19.
struct AUHostIdentifier {
  CFStringRef hostName;
  UInt32 hostVersion;
};
static_assert(sizeof(AUHostIdentifier) == 16, "host identifier record is 16 bytes");

struct AudioUnitParameterEvent {
  AudioUnitScope scope;
  AudioUnitElement element;
  AudioUnitParameterID parameter;
  UInt32 eventType;
  union {
    struct {
      SInt32 startBufferOffset;
      UInt32 durationInFrames;
      Float32 startValue;
      Float32 endValue;
    } ramp;
    struct {
      UInt32 bufferOffset;
      Float32 value;
    } immediate;
  } eventValues;
};
static_assert(sizeof(AudioUnitParameterEvent) == 32, "parameter event is 32 bytes");

struct AudioUnitParameter {
  AudioUnit mAudioUnit;
  AudioUnitParameterID mParameterID;
  AudioUnitScope mScope;
  AudioUnitElement mElement;
};

struct AudioUnitEvent {
  UInt32 mEventType;
  AudioUnitParameter mParameter;
};

// Note start arguments of the music-device selectors.
struct MusicDeviceNoteParams {
  UInt32 argCount;
  Float32 mPitch;
  Float32 mVelocity;
};
using NoteInstanceID = UInt32;

// Listener of unit events: (user data, sending object, event). Called on
// the run loop the listener was created with, or at once on the thread
// that notifies (see AUEventListenerCreate).
using AUEventListenerProc = void (*)(void* inUserData, void* inObject, const AudioUnitEvent* inEvent);
struct AUEventListenerOpaque;
using AUEventListenerRef = AUEventListenerOpaque*;
// The most events a listener that delivers on a run loop keeps waiting;
// further kinds of event are dropped until the loop has delivered.
constexpr int kMaxQueuedUnitEvents = 4096;

extern "C" {

// Each of these builds the parameter block of its selector and calls the
// unit's entry (see the comment at the top of this file).
VT_PLATFORM_API OSStatus AudioUnitInitialize(AudioUnit unit);
VT_PLATFORM_API OSStatus AudioUnitUninitialize(AudioUnit unit);
VT_PLATFORM_API OSStatus AudioUnitGetPropertyInfo(AudioUnit unit, AudioUnitPropertyID id, AudioUnitScope scope,
                                                  AudioUnitElement element, UInt32* outSize, Boolean* outWritable);
VT_PLATFORM_API OSStatus AudioUnitGetProperty(AudioUnit unit, AudioUnitPropertyID id, AudioUnitScope scope,
                                              AudioUnitElement element, void* outData, UInt32* ioSize);
VT_PLATFORM_API OSStatus AudioUnitSetProperty(AudioUnit unit, AudioUnitPropertyID id, AudioUnitScope scope,
                                              AudioUnitElement element, const void* inData, UInt32 size);
VT_PLATFORM_API OSStatus AudioUnitGetParameter(AudioUnit unit, AudioUnitParameterID id, AudioUnitScope scope,
                                               AudioUnitElement element, AudioUnitParameterValue* outValue);
VT_PLATFORM_API OSStatus AudioUnitSetParameter(AudioUnit unit, AudioUnitParameterID id, AudioUnitScope scope,
                                               AudioUnitElement element, AudioUnitParameterValue value,
                                               UInt32 bufferOffset);
VT_PLATFORM_API OSStatus AudioUnitScheduleParameters(AudioUnit unit, const AudioUnitParameterEvent* events,
                                                     UInt32 count);
VT_PLATFORM_API OSStatus AudioUnitReset(AudioUnit unit, AudioUnitScope scope, AudioUnitElement element);
VT_PLATFORM_API OSStatus AudioUnitAddPropertyListener(AudioUnit unit, AudioUnitPropertyID id,
                                                      AudioUnitPropertyListenerProc proc, void* userData);
// A removal returns once no call of the listener runs on another thread,
// also when it is refused (badComponentInstance) because the unit is
// closing or closed: a unit may still be delivering to it then (a refused
// removal waits for the calls of the registration it names: unit,
// property, procedure, and user data where given). A removal made inside a
// listener's call (see AUInListenerDelivery) waits for no other call: the
// listener is called no more, but a call that had begun on another thread
// may still run after the removal returns.
VT_PLATFORM_API OSStatus AudioUnitRemovePropertyListener(AudioUnit unit, AudioUnitPropertyID id,
                                                         AudioUnitPropertyListenerProc proc);
VT_PLATFORM_API OSStatus AudioUnitRemovePropertyListenerWithUserData(AudioUnit unit, AudioUnitPropertyID id,
                                                                     AudioUnitPropertyListenerProc proc,
                                                                     void* userData);
// Stand-in: a unit calls each property listener through here, so that a
// removal of the listener the unit refuses, as it is closing, still waits
// for the calls in progress (see AudioUnitRemovePropertyListener).
VT_PLATFORM_API void AUCallPropertyListener(AudioUnit unit, AudioUnitPropertyListenerProc proc, void* userData,
                                            AudioUnitPropertyID id, AudioUnitScope scope, AudioUnitElement element);
// Stand-in: whether the calling thread is inside a listener's call (a
// property listener called through AUCallPropertyListener, or a unit-event
// listener). A removal made there waits for no other call, as that call may
// be in a removal that waits for this one.
VT_PLATFORM_API Boolean AUInListenerDelivery(void);
VT_PLATFORM_API OSStatus AudioUnitAddRenderNotify(AudioUnit unit, AURenderCallback proc, void* userData);
VT_PLATFORM_API OSStatus AudioUnitRemoveRenderNotify(AudioUnit unit, AURenderCallback proc, void* userData);
VT_PLATFORM_API OSStatus AudioUnitRender(AudioUnit unit, AudioUnitRenderActionFlags* ioActionFlags,
                                         const AudioTimeStamp* inTimeStamp, UInt32 outputBus, UInt32 frames,
                                         AudioBufferList* ioData);

// Unit events. A listener receives every event sent after it was created
// until it is disposed, and filters by unit itself.
//
// With a notification interval above 0 (seconds) the callbacks run on the
// given run loop (null: the main thread's) while it runs in the given mode
// (null: the default mode; the common modes: any of them). The events sent
// meanwhile wait in the listener's queue, one per unit, parameter, scope,
// element and event type (a later event of the same kind is merged into the
// one waiting, which keeps its place), and are delivered together once the
// first of them has waited the interval; a loop that does not run holds at
// most kMaxQueuedUnitEvents of them. With an interval of 0 the callback
// runs at once, on the thread that sent the event. The value-change
// granularity (seconds, 0 or more) is accepted; merging follows the
// interval alone. -50 for a null procedure or listener pointer, or a
// negative or non-finite interval or granularity.
VT_PLATFORM_API OSStatus AUEventListenerCreate(AUEventListenerProc proc, void* userData, CFRunLoopRef runLoop,
                                               CFStringRef runLoopMode, Float32 notificationInterval,
                                               Float32 valueChangeGranularity, AUEventListenerRef* outListener);
// Returns once no callback of the listener runs on another thread (a
// callback may dispose its own listener; it is freed when that callback
// returns); the events still queued for it are dropped. Inside a listener's
// call (AUInListenerDelivery) it waits for no other callback: none starts
// after it returns, one already running on another thread may go on. -50
// for a listener that is not known.
VT_PLATFORM_API OSStatus AUListenerDispose(AUEventListenerRef listener);
// Delivers (or queues) the event for every listener except the sending one.
VT_PLATFORM_API OSStatus AUEventListenerNotify(AUEventListenerRef sendingListener, void* sendingObject,
                                               const AudioUnitEvent* event);
}
