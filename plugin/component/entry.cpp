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
// The view factory class is known by name while the module is loaded: a
// host that unloads the module (a rescan) and loads it again finds the new
// copy's class, and the registry keeps nothing of the old one.
struct ViewClassRecord {
  ViewClassRecord() { NSRegisterClass(VellumtideViewClass()); }
  ~ViewClassRecord() { NSUnregisterClass(VellumtideViewClass()); }
  ViewClassRecord(const ViewClassRecord&) = delete;
  ViewClassRecord& operator=(const ViewClassRecord&) = delete;
};
const ViewClassRecord kViewClassRecord;
}  // namespace
