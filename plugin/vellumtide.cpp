// TEMPORARY: stands in for the plug-in model until it is built.
#include "plugin/vellumtide.h"

#include <cstdio>

#include "framework/view_entries.h"
#include "plugin/editor_standin.h"

Vellumtide::Vellumtide(const IPlugInstanceInfo& info)
    : IEffectAU(info, kNumParams, 1, "2-2 3-2 4-2", "Vellumtide", "", "brackenfold", int32_t(FourCC("Vlmt")),
                int32_t(FourCC("KVQa")), 0x00010200, 44) {
  for (int32_t i = 0; i < kNumParams; ++i) {
    char name[32];
    std::snprintf(name, sizeof name, "Param %d", i + 1);
    GetParam(i)->DefineDouble(name, "", "", false, 0.0, 0.0, 1.0, 0.01, 1.0);
  }
  AttachEditor(new VellumtideEditorStandIn(this));
}

IEffectAU* CreateVellumtide(const IPlugInstanceInfo& info) { return new Vellumtide(info); }

ComponentResult VellumtideComponentEntry(ComponentParameters* params, void* storage) {
  static const AUComponentClass kClass = {kVellumtideBundleID, reinterpret_cast<const void*>(&CreateVellumtide),
                                          &CreateVellumtide};
  return AUComponentEntry(params, storage, kClass);
}

ComponentResult VellumtideViewComponentEntry(ComponentParameters* params, void* storage) {
  return AUCarbonViewEntry(params, storage);
}
