#include "plugin/presets/preset_store.h"

SharedPresets& TheSharedPresets() {
  // Never destroyed, as the worker may still use it while a host exits.
  static SharedPresets* shared = new SharedPresets;
  return *shared;
}
