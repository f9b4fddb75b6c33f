#pragma once
// The two ways a host gets the editor: the Cocoa view factory class and the
// Carbon view component entry. Both only connect the host's request to the
// plug-in's existing editor.
#include "framework/ieffect_au.h"
#include "platform/cocoa_view.h"

class Vellumtide_View : public AUCocoaUIBase {
 public:
  Vellumtide_View() = default;
  NSView* uiViewForAudioUnit(AudioUnit unit, NSSize preferredSize) override;
  unsigned interfaceVersion() override { return 0; }
  CFStringRef description() override;

  IEffectAU* mPlug = nullptr;
};

// The runtime class record of Vellumtide_View (register it with NSRegisterClass).
const CocoaClass* VellumtideViewClass();

// Selector 0x301 of the Carbon view entry.
ComponentResult AUCarbonViewEntry(ComponentParameters* params, void* storage);
