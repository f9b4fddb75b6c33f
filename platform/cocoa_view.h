#pragma once
// View factory protocol for hosts that show an editor view, and the class
// registry through which a host finds a factory class by its name.
#include "platform/audio_unit.h"
#include "platform/geometry.h"

class NSView;

// The protocol a view factory class adopts.
class AUCocoaUIBase {
 public:
  virtual ~AUCocoaUIBase() = default;
  // The editor view of the unit, or null.
  virtual NSView* uiViewForAudioUnit(AudioUnit unit, NSSize preferredSize) = 0;
  virtual unsigned interfaceVersion() = 0;
  // New text; the caller releases it.
  virtual CFStringRef description() = 0;
};

// A class known to the runtime by name: `allocInit` makes a new instance
// the caller deletes.
struct CocoaClass {
  const char* name;
  AUCocoaUIBase* (*allocInit)();
};

extern "C" {
// Registers a class. The registry keeps the pointer and a copy of the name;
// a class registered under a name that is known replaces the old one (a
// module loaded again registers its classes anew). A module registers its
// classes when it is loaded and removes them with NSUnregisterClass when it
// is unloaded, so that nothing here points into an unloaded module.
VT_PLATFORM_API void NSRegisterClass(const CocoaClass* cls);
// Removes the record of this class (of this very record: a class that
// replaced it under the same name stays).
VT_PLATFORM_API void NSUnregisterClass(const CocoaClass* cls);
VT_PLATFORM_API const CocoaClass* NSClassFromString(const char* name);
}
