#pragma once
// Component Manager stand-in: component instances, their storage, the
// parameter block every component call travels in, and the selectors and
// status codes shared by all components.
#include "platform/types.h"

// Opaque reference to one open component instance.
struct ComponentInstanceRecord;
using ComponentInstance = ComponentInstanceRecord*;
using ComponentResult = SInt32;

// Number of 64-bit argument words a parameter block carries.
constexpr int kComponentParamWords = 8;

// Parameter block of a component call (64-bit layout):
//   byte 0 flags, byte 1 parameter size, bytes 2-3 selector (signed),
//   bytes 4-7 padding, from byte 8 the 64-bit argument words.
// Word 0 holds the calling instance; the selector's arguments follow from
// word 1 in the order of the public call. Integers are stored sign- or
// zero-extended, pointers as their address, a 32-bit float as its bit
// pattern in the low 32 bits (see ComponentWordFromFloat).
struct ComponentParameters {
  UInt8 flags;
  UInt8 paramSize;
  SInt16 what;
  UInt32 padding;
  UInt64 params[kComponentParamWords];
};
static_assert(offsetof(ComponentParameters, what) == 2, "selector at byte 2");
static_assert(offsetof(ComponentParameters, params) == 8, "first word at byte 8");
static_assert(sizeof(ComponentParameters) == 8 + 8 * kComponentParamWords, "packed words");

// The function a component exports: (parameter block, instance storage).
using ComponentRoutine = ComponentResult (*)(ComponentParameters* params, void* storage);

struct ComponentDescription {
  OSType componentType;
  OSType componentSubType;
  OSType componentManufacturer;
  UInt32 componentFlags;
  UInt32 componentFlagsMask;
};
static_assert(sizeof(ComponentDescription) == 20, "component description is 20 bytes");

// Selectors every component serves.
enum : SInt16 {
  kComponentOpenSelect = -1,
  kComponentCloseSelect = -2,
  kComponentCanDoSelect = -3,
  kComponentVersionSelect = -4,
};

// Status codes.
enum : OSStatus {
  badComponentInstance = OSStatus(0x80008001u),
  badComponentSelector = OSStatus(0x80008002u),
};

inline UInt64 ComponentWordFromFloat(Float32 v) {
  UInt32 bits;
  __builtin_memcpy(&bits, &v, 4);
  return bits;
}
inline Float32 ComponentWordToFloat(UInt64 w) {
  UInt32 bits = UInt32(w);
  Float32 v;
  __builtin_memcpy(&v, &bits, 4);
  return v;
}
template <class T>
inline UInt64 ComponentWord(T* p) {
  return UInt64(reinterpret_cast<uintptr_t>(p));
}
inline UInt64 ComponentWord(SInt64 v) { return UInt64(v); }

extern "C" {

// Creates an instance record for a component entry and sends it the open
// selector (word 1 = the new instance). On a failing open the record is
// freed and the status returned. A null description reads as all zero.
VT_PLATFORM_API OSStatus OpenComponentWithEntry(ComponentRoutine entry, const ComponentDescription* desc,
                                                ComponentInstance* outInstance);
// Waits for the calls other threads have in the instance (a call started
// after the close began is refused), sends the close selector, and retires
// the record: the pointer names no open instance any more, and a call with
// it is refused with badComponentInstance for good (no later open takes the
// record again). A close from inside one of the instance's own calls, on
// that thread, returns noErr at once: the instance is refused from then on,
// and is closed (as above) once this thread's calls in it have returned;
// by a thread of the stand-in's own when the close came from host code the
// call ran in its middle (see ComponentCallEntersHostCode), as that call is
// most often a render call on a host's audio thread.
// So does a close while a call of another thread runs host code inside the
// instance (see ComponentCallEntersHostCode): that code may be waiting for
// this thread, so the close is not waited for; when the last call in the
// instance ends, a thread of the stand-in's own (never the caller's: that
// is most often a host's audio thread) sends the close selector, so the
// instance may still exist, refused, for a while after that call returns.
VT_PLATFORM_API OSStatus CloseComponent(ComponentInstance instance);

// Builds a parameter block (word 0 = instance, words 1..count = args) and
// calls the instance's entry with its storage. Takes no lock and allocates
// nothing (a host's render thread calls here); badComponentInstance for a
// null, closing or closed instance.
VT_PLATFORM_API ComponentResult CallComponent(ComponentInstance instance, SInt16 selector,
                                              const UInt64* args, int count);
// For a component, from inside a call: it is done with the instance for
// the innermost call of this thread (when that call is one in this
// instance), whose count is released now; the component may then call host
// code before it returns without the instance being counted as busy, so a
// close on another thread does not wait for that code, and a close made by
// it goes on at once. The component touches nothing of the instance after.
VT_PLATFORM_API void ReleaseComponentCall(ComponentInstance instance);
// For a component that has released its call (or a call of another
// instance): runs fn(context) counted as a call of the instance, so a
// close waits for it, and nothing of the instance fn reads is destroyed
// meanwhile. fn runs no host code. Refused with badComponentInstance, fn
// not called, once the instance's close has begun (or it is closed): the
// component then touches nothing of it. Takes no lock and allocates
// nothing.
VT_PLATFORM_API ComponentResult CallInComponent(ComponentInstance instance, void (*fn)(void* context),
                                                void* context);
// For a component whose call must run host code before it can go on (a
// render call's input and transport callbacks): the innermost call of this
// thread in the instance stays counted, so the instance lives on, but a
// close on another thread does not wait for it (see CloseComponent); false,
// with nothing counted, once the instance's close has begun: the component
// then runs no more host code for it. Each true is paired with a
// ComponentCallLeavesHostCode when that code has returned. Outside a call
// of the instance, true and nothing counted. No lock, no allocation.
VT_PLATFORM_API Boolean ComponentCallEntersHostCode(ComponentInstance instance);
VT_PLATFORM_API void ComponentCallLeavesHostCode(ComponentInstance instance);
// Can-do puts the queried selector in word 0 (and in word 1).
VT_PLATFORM_API ComponentResult CallComponentCanDo(ComponentInstance instance, SInt16 selector);
VT_PLATFORM_API ComponentResult CallComponentVersion(ComponentInstance instance);

VT_PLATFORM_API void SetComponentInstanceStorage(ComponentInstance instance, void* storage);
VT_PLATFORM_API void* GetComponentInstanceStorage(ComponentInstance instance);
// The description the instance was opened with; badComponentInstance for a
// null or closed instance.
VT_PLATFORM_API OSStatus GetComponentInstanceDescription(ComponentInstance instance,
                                                         ComponentDescription* out);
// Entry of the instance (null for an invalid one).
VT_PLATFORM_API ComponentRoutine GetComponentInstanceEntry(ComponentInstance instance);
// For a component's module as it is unloaded (or the process exits):
// returns once every close handed to the stand-in's own thread has been
// sent and has returned, so no code of the module runs on that thread
// after the unload. Returns at once when none is posted. Waits: never
// called on a rendering thread or from a callback.
VT_PLATFORM_API void AwaitPostedComponentCloses(void);
}
