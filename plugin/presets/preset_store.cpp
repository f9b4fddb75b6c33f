#include "plugin/presets/preset_store.h"

SharedPresets& TheSharedPresets() {
  static SharedPresets shared;
  return shared;
}
