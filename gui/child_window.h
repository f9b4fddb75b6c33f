#pragma once
// The window the editor opens in for a host that hands over its own window
// instead of asking for a view: a borderless child of the host's window.
#include "platform/ns_view.h"

class CustomCocoaWindow_vVellumtide_au : public NSWindow {
 public:
  explicit CustomCocoaWindow_vVellumtide_au(NSRect contentRect) : NSWindow(contentRect, NSWindowStyleMaskBorderless) {}
  // Borderless windows take no keys by default; the editor needs them.
  bool canBecomeKeyWindow() override { return true; }

 protected:
  ~CustomCocoaWindow_vVellumtide_au() override = default;
};
