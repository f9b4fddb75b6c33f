// The exported entries of the component module.
#include "framework/view_entries.h"
#include "plugin/vellumtide.h"

#define VT_EXPORT extern "C" __attribute__((visibility("default")))

VT_EXPORT ComponentResult Vellumtide_Entry(ComponentParameters* params, void* storage) {
  return VellumtideComponentEntry(params, storage);
}

VT_EXPORT ComponentResult Vellumtide_ViewEntry(ComponentParameters* params, void* storage) {
  return VellumtideViewComponentEntry(params, storage);
}

namespace {
// The view factory class becomes known by name when the module loads.
const bool kViewClassRegistered = (NSRegisterClass(VellumtideViewClass()), true);
}  // namespace
