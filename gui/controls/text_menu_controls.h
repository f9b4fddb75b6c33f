#pragma once
// The editor's text and menu controls: a text field that opens its
// parameter's menu, a bitmap switch and an invisible area that do the same,
// a label with its own colours, a holder of a menu the editor runs, the
// preset menu holder, and a filled (optionally rounded) panel.
#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "framework/ipopupmenu.h"
#include "framework/kit_string.h"
#include "gui/controls/blend_control.h"
#include "gui/controls/framework_controls.h"

// The press shared by the three parameter menus, for the control's
// parameter: touched parameter, begin gesture, the prompt, the host told
// the value, end gesture.
enum class ParamMenuKind { kText, kSwitch, kEmpty };
void RunParamMenuPress(IGuiControl* control, ParamMenuKind kind, std::atomic<int32_t>* touchedParam, int32_t x);

class ITextPopupMenu : public IInvisibleSwitchControl, public IBlendControl {
 public:
  ITextPopupMenu(IEffectBase* plug, int32_t left, int32_t top, int32_t right, int32_t bottom, int32_t paramIdx,
                 const IText& style, std::vector<std::string> items, std::atomic<int32_t>* touchedParam, const char* prefix,
                 bool drawBackground, bool drawArrow);

  void HandleMouseDown(int32_t x, int32_t y, const MouseModifiers* mods) override;
  bool DrawSelf(IGraphicsSurface* surface) override;
  // The prefix, then the item the value selects (or the parameter's display
  // text for its value when there are no items).
  void RefreshShownText();

  IRECT mTextRECT;
  IText mStyle;
  IColor mTextColour;
  IColor mBackColour{255, 0, 0, 0};
  ColourPointer mTextColourPointer;
  KIT_String mShownText;
  std::string mPrefix;
  bool mDrawBackground;
  bool mDrawFrame = false;
  bool mDrawArrow;
  std::vector<std::string> mItems;
  std::atomic<int32_t>* mTouchedParam;
};

class IParamPopupMenu : public ISwitchPopUpControl {
 public:
  IParamPopupMenu(IEffectBase* plug, int32_t x, int32_t y, int32_t paramIdx, const BitmapDescriptor* bitmap,
                  std::atomic<int32_t>* touchedParam);
  void HandleMouseDown(int32_t x, int32_t y, const MouseModifiers* mods) override;
  // The framework switch's frame, or with mWholePart the frame of the
  // value's whole part.
  bool DrawSelf(IGraphicsSurface* surface) override;
  // The frame shown for the value: rounded, or its whole part.
  int32_t ShownFrame() const;

  std::atomic<int32_t>* mTouchedParam;
  // Shows the choice a value between two names (1.6) takes where its
  // parameter's handler takes the whole part (a slot effect's modulation
  // source wires LFO 1 at 1.6), not the nearer one.
  bool mWholePart = false;
};

class IEmptyPopupMenu : public IInvisibleSwitchControl {
 public:
  IEmptyPopupMenu(IEffectBase* plug, IRECT rect, int32_t paramIdx, std::atomic<int32_t>* touchedParam);
  void HandleMouseDown(int32_t x, int32_t y, const MouseModifiers* mods) override;

  std::atomic<int32_t>* mTouchedParam;
};

class IMyTextControl : public IGuiControl, public IBlendControl {
 public:
  struct StyleRecord {
    std::string text;
    bool drawBackground = true;
    bool drawFrame = false;
    bool drawArrow = false;
    const IColor* backgroundOverride = nullptr;
    const IColor* frameOverride = nullptr;
    const IColor* textColour = nullptr;
  };

  IMyTextControl(IEffectBase* plug, int32_t left, int32_t top, int32_t right, int32_t bottom, const IText& style,
                 const StyleRecord& record);
  IMyTextControl(IEffectBase* plug, int32_t left, int32_t top, int32_t right, int32_t bottom, const IText& style,
                 const char* text);

  bool DrawSelf(IGraphicsSurface* surface) override;
  // Draws in the highlight colour (on) or its own colour again (off); only
  // when a highlight colour other than the default one is set.
  void SetHighlight(bool on);

  IColor mBackColour{255, 0, 0, 0};
  IColor mFrameColour{255, 0, 0, 0};
  ColourPointer mHighlightColour = *DefaultColourRef;
  const IColor* mBackOverride = nullptr;
  const IColor* mFrameOverride = nullptr;
  ColourRef mSavedColourRef;
  StyleRecord mRecord;
  KIT_String mStr;
  bool mDrawBackground = false;
  bool mDrawFrame = false;
  bool mDrawArrow = false;
  bool mHighlighted = false;
};

class ISimpleMenu : public IGuiControl {
 public:
  ISimpleMenu(IEffectBase* plug, int32_t left, int32_t top, int32_t right, int32_t bottom,
              const std::vector<std::string>& items);
  bool DrawSelf(IGraphicsSurface*) override { return true; }

  IPopupMenu mMenu;
};

class IPresetMenu : public IGuiControl {
 public:
  struct Entry {
    KIT_String folderKey;
    KIT_String name;
    IPopupMenu* submenu = nullptr;  // not owned
  };

  IPresetMenu(IEffectBase* plug, IRECT rect) : IGuiControl(plug, rect) {}
  bool DrawSelf(IGraphicsSurface*) override { return true; }

  int32_t mNumber = 0;
  std::vector<Entry> mEntries;
};

class IMyPanelControl : public IGuiControl {
 public:
  IMyPanelControl(IEffectBase* plug, IRECT rect, const IColor* colour, float radius, bool rounded)
      : IGuiControl(plug, rect), mColour(colour), mRadius(radius), mRounded(rounded) {}
  bool DrawSelf(IGraphicsSurface* surface) override;

  const IColor* mColour;
  float mRadius;
  bool mRounded;
};
