#include "platform/component.h"

#include <new>

namespace {
constexpr UInt32 kLiveMagic = 0x434d5049;  // 'CMPI'
}

struct ComponentInstanceRecord {
  UInt32 magic;
  ComponentRoutine entry;
  void* storage;
  ComponentDescription desc;
};

static bool live(ComponentInstance ci) { return ci && ci->magic == kLiveMagic; }

static ComponentResult callWith(ComponentInstance ci, ComponentParameters& p) {
  if (!live(ci) || !ci->entry) return badComponentInstance;
  return ci->entry(&p, ci->storage);
}

extern "C" {

OSStatus OpenComponentWithEntry(ComponentRoutine entry, const ComponentDescription* desc,
                                ComponentInstance* outInstance) {
  if (!entry || !outInstance) return badComponentInstance;
  *outInstance = nullptr;
  auto* ci = new (std::nothrow) ComponentInstanceRecord{kLiveMagic, entry, nullptr, {}};
  if (!ci) return badComponentInstance;
  if (desc) ci->desc = *desc;
  UInt64 args[1] = {ComponentWord(ci)};
  OSStatus st = CallComponent(ci, kComponentOpenSelect, args, 1);
  if (st != noErr) {
    ci->magic = 0;
    delete ci;
    return st;
  }
  *outInstance = ci;
  return noErr;
}

OSStatus CloseComponent(ComponentInstance ci) {
  if (!live(ci)) return badComponentInstance;
  OSStatus st = CallComponent(ci, kComponentCloseSelect, nullptr, 0);
  ci->magic = 0;
  delete ci;
  return st;
}

ComponentResult CallComponent(ComponentInstance ci, SInt16 selector, const UInt64* args, int count) {
  if (count < 0 || count >= kComponentParamWords) return badComponentSelector;
  ComponentParameters p{};
  p.what = selector;
  p.paramSize = UInt8(count * 8);
  p.params[0] = ComponentWord(ci);
  for (int i = 0; i < count; ++i) p.params[i + 1] = args[i];
  return callWith(ci, p);
}

ComponentResult CallComponentCanDo(ComponentInstance ci, SInt16 selector) {
  ComponentParameters p{};
  p.what = kComponentCanDoSelect;
  p.paramSize = 8;
  p.params[0] = UInt64(SInt64(selector));
  p.params[1] = UInt64(SInt64(selector));
  return callWith(ci, p);
}

ComponentResult CallComponentVersion(ComponentInstance ci) { return CallComponent(ci, kComponentVersionSelect, nullptr, 0); }

void SetComponentInstanceStorage(ComponentInstance ci, void* storage) {
  if (live(ci)) ci->storage = storage;
}

void* GetComponentInstanceStorage(ComponentInstance ci) { return live(ci) ? ci->storage : nullptr; }

OSStatus GetComponentInstanceDescription(ComponentInstance ci, ComponentDescription* out) {
  if (!live(ci) || !out) return badComponentInstance;
  *out = ci->desc;
  return noErr;
}

ComponentRoutine GetComponentInstanceEntry(ComponentInstance ci) { return live(ci) ? ci->entry : nullptr; }
}
