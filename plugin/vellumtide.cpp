// TEMPORARY: stands in for the plug-in model until it is built.
#include "plugin/vellumtide.h"

#include <cstdio>
#include <cstring>

#include "framework/view_entries.h"
#include "gui/igraphics_mac.h"
#include "plugin/interim_editor.h"
#include "plugin/property_ids.h"

Vellumtide::Vellumtide(const IPlugInstanceInfo& info)
    : IEffectAU(info, kNumParams, 1, "2-2 3-2 4-2", "Vellumtide", "", "brackenfold", int32_t(FourCC("Vlmt")),
                int32_t(FourCC("KVQa")), 0x00010200, 44) {
  for (int32_t i = 0; i < kNumParams; ++i) {
    char name[32];
    std::snprintf(name, sizeof name, "Param %d", i + 1);
    GetParam(i)->DefineDouble(name, "", "", false, 0.0, 0.0, 1.0, 0.01, 1.0);
  }
  DefineInterimEditorParams(this);
  AttachEditor(BuildInterimEditor(this, kVellumtideBundleID));
}

OSStatus Vellumtide::SetPluginProperty(AudioUnitPropertyID id, AudioUnitScope scope, AudioUnitElement element,
                                       const void* data, UInt64 size) {
  if (id != vtprop::kEditorPage) return IEffectAU::SetPluginProperty(id, scope, element, data, size);
  if (!data || size != sizeof(int32_t)) return kAUErrInvalidPropertyValue;
  int32_t page = 0;
  std::memcpy(&page, data, sizeof page);
  if (page < 0 || page > 17) return kAUErrInvalidPropertyValue;
  // The interim editor has one page; the page is kept for the full one.
  mEditorPage = page;
  return noErr;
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
