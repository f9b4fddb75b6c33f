#pragma once
// TEMPORARY editor: takes every call the plug-in base makes of its editor
// and draws nothing. The GUI toolkit and the editor replace it.
#include <functional>

#include "framework/igraphics.h"

class VellumtideEditorStandIn : public IGraphics {
 public:
  explicit VellumtideEditorStandIn(IEffectBase* plug) : IGraphics(plug, 1240, 620, 25) {}
  NSView* OpenEditorView(NSView* parent) override {
    mViewOpen = true;
    return reinterpret_cast<NSView*>(&mViewToken);
  }
  void CloseEditorView() override { mViewOpen = false; }
  bool IsViewOpen() const { return mViewOpen; }
  // The editor's timer action (25 times a second once a view timer exists):
  // takes what the plug-in has posted for the editor.
  void Tick() {
    if (onTick) onTick();
  }

  std::function<void()> onTick;

 private:
  bool mViewOpen = false;
  char mViewToken = 0;
};
