/*
 * Builds a pass-through plug-in and its component entry: the entry hands AUComponentEntry a class
 * record whose factory function runs the constructor, which gives each parameter its range before
 * it attaches the editor.
 */
#include "neutral_effect.h"

#include <cstdio>

#include "gui/igraphics_mac.h"
#include "plugin/vellumtide.h"

NeutralEffect::NeutralEffect(const IPlugInstanceInfo& info)
    : IEffectAU(info, kParams, 1, "2-2 3-2 4-2", "Vellumtide", "", "brackenfold", int32_t(FourCC("Vlmt")),
                int32_t(FourCC("KVQa")), 0x00010200, 44) {
  for (int32_t i = 0; i < kParams; ++i) {
    // The longest name, "Param 1095", takes 11 bytes with its terminator.
    char name[32];
    std::snprintf(name, sizeof name, "Param %d", i + 1);
    GetParam(i)->DefineDouble(name, "", "", false, 0.0, 0.0, 1.0, 0.01, 1.0);
  }
  AttachEditor(new IGraphicsMac(this, 1240, 620, 25, kVellumtideBundleID));
}

namespace {

IEffectAU* CreateNeutralEffect(const IPlugInstanceInfo& info) { return new NeutralEffect(info); }

}  // namespace

ComponentResult NeutralEffectEntry(ComponentParameters* params, void* storage) {
  static const AUComponentClass kClass = {kVellumtideBundleID, reinterpret_cast<const void*>(&CreateNeutralEffect),
                                          &CreateNeutralEffect};
  return AUComponentEntry(params, storage, kClass);
}
