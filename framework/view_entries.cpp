/*
 * Turns a host's request for an editor into calls on the plug-in's GUI object, found through the
 * audio unit's component instance storage. The Cocoa path opens the view in one call. The Carbon
 * path is spread over selectors: open stores a record, create fills in its plug-in and opens the
 * editor, and close shuts the editor and frees the record.
 */
#include "framework/view_entries.h"

#include <new>

#include "framework/host_notifier.h"

namespace {

// Allocated at open and deleted at close; mPlug stays null until create looks up the plug-in.
struct CarbonViewRecord {
  ComponentInstance mViewInstance;
  IEffectAU* mPlug;
};

template <class T>
T* ptrArg(const ComponentParameters* p, int i) {
  return reinterpret_cast<T*>(static_cast<uintptr_t>(p->params[i]));
}

AUCocoaUIBase* allocInitView() { return new (std::nothrow) Vellumtide_View; }

const CocoaClass kViewClass = {kCocoaViewFactoryClassName, allocInitView};

}  // namespace

NSView* Vellumtide_View::uiViewForAudioUnit(AudioUnit unit, NSSize) {
  HostCallScope host;  // an entry from the host: notifications go at its end
  mPlug = static_cast<IEffectAU*>(GetComponentInstanceStorage(unit));
  if (!mPlug || !mPlug->GetGUI()) return nullptr;
  NSView* view = mPlug->GetGUI()->OpenEditorView(nullptr);
  mPlug->HandleEditorOpened();
  return view;
}

CFStringRef Vellumtide_View::description() {
  return CFStringCreateWithCString(nullptr, "Vellumtide View", kCFStringEncodingUTF8);
}

const CocoaClass* VellumtideViewClass() { return &kViewClass; }

ComponentResult AUCarbonViewEntry(ComponentParameters* p, void* storage) {
  if (!p) return kParamErr;
  HostCallScope host;  // an entry from the host: notifications go at its end
  auto* rec = static_cast<CarbonViewRecord*>(storage);
  switch (p->what) {
    case kComponentOpenSelect: {
      auto* ci = ptrArg<ComponentInstanceRecord>(p, 1);
      auto* r = new (std::nothrow) CarbonViewRecord{ci, nullptr};
      if (!r) return -108;
      SetComponentInstanceStorage(ci, r);
      return noErr;
    }
    case kAUCarbonViewSelectCreate: {
      // Without the record from open there is nowhere to keep the plug-in that close needs.
      if (!rec) return badComponentSelector;
      auto* unit = ptrArg<ComponentInstanceRecord>(p, 5);
      rec->mPlug = static_cast<IEffectAU*>(GetComponentInstanceStorage(unit));
      if (!rec->mPlug || !rec->mPlug->GetGUI()) return badComponentSelector;
      void* control = rec->mPlug->GetGUI()->OpenEditorInCarbonView(ptrArg<void>(p, 4), ptrArg<void>(p, 3));
      if (void** out = ptrArg<void*>(p, 0)) *out = control;
      return noErr;
    }
    case kComponentCloseSelect:
      if (rec) {
        // A view closed before any create has a null mPlug, so only its record goes.
        if (rec->mPlug && rec->mPlug->GetGUI()) rec->mPlug->GetGUI()->CloseEditorView();
        // Cleared before the delete so that the instance is not left pointing at freed memory.
        SetComponentInstanceStorage(rec->mViewInstance, nullptr);
        delete rec;
      }
      return noErr;
    default:
      return badComponentSelector;
  }
}
