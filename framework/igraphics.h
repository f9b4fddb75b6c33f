#pragma once
// The editor surface as the plug-in base sees it: a list of controls bound
// to parameters, value updates, the editor's view and its frame rate. The
// GUI toolkit derives its drawing surface from it.
#include <atomic>
#include <cstdint>
#include <vector>

#include "framework/kit_typedbuf.h"
#include "platform/cocoa_view.h"

class IEffectBase;

class IControl {
 public:
  virtual ~IControl() = default;
  // Shows a normalised value of the bound parameter.
  virtual void ReceivePluginValue(double normalised) {}
  // Shows a normalised value on auxiliary parameter auxIndex.
  virtual void ReceiveAuxValue(int32_t auxIndex, double normalised) {}

  // A further parameter the control shows, with its last normalised value.
  struct AuxParam {
    double mValue = 0.0;
    int32_t mParamIdx = -1;
  };

  int32_t ParamIdx() const { return mParamIdx; }
  int32_t AuxParamCount() const { return mAuxParams.Count(); }
  int32_t AuxParamIdx(int32_t i) const { return mAuxParams[i].mParamIdx; }
  // Null for an index outside the bindings.
  AuxParam* GetAuxParam(int32_t i) { return i >= 0 && i < mAuxParams.Count() ? &mAuxParams[i] : nullptr; }
  void AddAuxParam(int32_t paramIdx) {
    int32_t n = mAuxParams.Count();
    if (mAuxParams.Resize(int64_t(n) + 1) && mAuxParams.Count() == n + 1) mAuxParams[n] = AuxParam{0.0, paramIdx};
    BindingsChanged();
  }
  // Binds the control to another parameter.
  void BindParam(int32_t paramIdx) {
    mParamIdx = paramIdx;
    BindingsChanged();
  }
  // Counts every change of any control's bindings, so that a surface's
  // index of controls by parameter knows when to rebuild itself.
  static uint32_t BindingGeneration() { return sBindingGeneration.load(std::memory_order_relaxed); }

  // Read freely; written through BindParam.
  int32_t mParamIdx = -1;

 private:
  static void BindingsChanged() { sBindingGeneration.fetch_add(1, std::memory_order_relaxed); }
  static inline std::atomic<uint32_t> sBindingGeneration{0};
  KIT_TypedBuf<AuxParam> mAuxParams;
};

class IGraphics {
 public:
  IGraphics(IEffectBase* plug, int32_t width, int32_t height, int32_t fps)
      : mPlug(plug), mWidth(width), mHeight(height), mFPS(fps) {}
  // Deletes every control.
  virtual ~IGraphics();

  // Takes ownership of the control.
  void AttachControl(IControl* control);
  // To be called by code that changes mControls other than through
  // AttachControl (removing, inserting).
  void ControlsChanged() { ++mControlsGeneration; }

  // Makes value normalised through the parameter's shape unless it is, then
  // hands it to every control bound to the parameter (and to the first
  // auxiliary parameter of each control that has this index), in control
  // order.
  void UpdateControlsForParam(int32_t paramIdx, bool normalised, double value);

  virtual void CreateDrawBitmaps() {}
  // Opens (or re-opens) the editor's view, in the parent when one is given.
  virtual NSView* OpenEditorView(NSView* parent) = 0;
  virtual void* OpenEditorInCarbonView(void* window, void* parentControl) { return nullptr; }
  virtual void CloseEditorView() {}

  IEffectBase* mPlug;
  int32_t mWidth;
  int32_t mHeight;
  int32_t mFPS;
  KIT_PtrList<IControl> mControls;

 private:
  // The controls bound to each parameter, so that an update (a restore
  // makes one per parameter) touches only its own few of the editor's
  // thousands of controls. Rebuilt when the control list or any binding
  // changed since it was made.
  struct Binding {
    int32_t control;
    int32_t aux;  // the auxiliary slot, or -1 for the control's own parameter
  };
  void RebuildBindingIndex();
  bool BindingIndexCurrent() const;
  std::vector<int32_t> mBindingStart;  // per parameter, its first entry in mBindings
  std::vector<Binding> mBindings;
  uint32_t mControlsGeneration = 0;
  uint32_t mIndexedControlsGeneration = ~0u;
  uint32_t mIndexedBindingGeneration = 0;
  int32_t mIndexedControlCount = -1;
};
