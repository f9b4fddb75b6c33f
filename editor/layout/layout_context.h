#pragma once
// What the layout's group functions share while the editor is built: the
// surface, the pictures loaded for the layout, the text styles, and small
// helpers for the ways controls are made over and over. Nothing of it
// outlives the layout.
#include <array>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "editor/image_index.h"
#include "editor/reason_masks.h"
#include "editor/text_styles.h"
#include "editor/vellumtide_editor.h"
#include "gui/controls/bound_buttons.h"
#include "gui/controls/display_controls.h"
#include "gui/controls/framework_controls.h"
#include "gui/controls/knob_controls.h"
#include "gui/controls/text_menu_controls.h"
#include "gui/igraphics_mac.h"

// The initial caption of every label the editor logic writes later.
inline constexpr const char* kPlaceholderText = "...";

// The version the about box and the bottom bar name.
inline constexpr std::string_view kVersionText = "1.2.0r14";

struct LayoutContext {
  IGraphicsMac* g;
  IEffectBase* plug;
  VellumtideEditor* editor;
  VellumtideEditor::ImageLoader load;
  std::array<BitmapDescriptor, kEditorImageCount> images{};
  std::array<bool, kEditorImageCount> loaded{};
  EditorTextStyles styles;

  // A picture of the table, loaded on its first use (the table's order
  // otherwise loads them all up front).
  const BitmapDescriptor& Image(EditorImageIndex i) {
    if (!loaded[size_t(i)]) {
      const EditorImage& e = EditorImages[size_t(i)];
      images[size_t(i)] = load(e.id, e.file, e.frames);
      loaded[size_t(i)] = true;
    }
    return images[size_t(i)];
  }
  const IText& Style(TextStyleIndex i) const { return styles[size_t(i)]; }
  ColourRef Theme(int32_t key) const { return editor->mThemeColours.Ref(key); }
  std::atomic<int32_t>* Touched() const { return editor->mModel ? editor->mModel->LastPressedParamTarget() : nullptr; }

  // Appends the control to the surface (drawn after, hit before, every
  // control made so far).
  template <class C>
  C* Add(C* control) {
    g->AttachControl(control);
    return control;
  }

  // A film-strip knob with the editor's usual settings: gearing 4,
  // vertical drag, no jump to the pressed position, recording the touched
  // parameter.
  IKnobMultiControlNoText* Knob(const IRECT& r, int32_t param, const BitmapDescriptor& bitmap, double gearing = 4.0,
                                int32_t direction = 0, bool jumpToClick = false) {
    return Add(new IKnobMultiControlNoText(plug, r.L, r.T, r.R, r.B, param, &bitmap, gearing, Touched(), direction,
                                           jumpToClick));
  }
  // A knob with modulation: value knob, depth knob (hidden, its ring drawn
  // ringMargin inside), source menu at (popupX, popupY), and the remote
  // knob over them carrying remoteParam.
  KnobCluster Cluster(const IRECT& r, int32_t valueParam, int32_t depthParam, int32_t sourceParam,
                      const BitmapDescriptor& valueBitmap, const BitmapDescriptor& depthBitmap, int32_t popupX,
                      int32_t popupY, int32_t remoteParam, int32_t ringMargin) {
    KnobCluster c;
    c.value = Knob(r, valueParam, valueBitmap);
    c.depth = Knob(r, depthParam, depthBitmap);
    SetHideBit(c.depth, reason::kDepthKnobHidden, true);
    c.depth->mRingMargin = ringMargin;
    c.source = Add(new IParamPopupMenu(plug, popupX, popupY, sourceParam, &Image(kModPu), nullptr));
    c.remote = Add(new IKnobMultiRemoteControl(plug, r.L, r.T, r.R, r.B, remoteParam, c.value, c.depth, c.source));
    return c;
  }
  // A caption in the small white style.
  IMyTextControl* Caption(const IRECT& r, const char* text) {
    return Add(new IMyTextControl(plug, r.L, r.T, r.R, r.B, Style(kTextWhite11), text));
  }
  // A label made from a style record without box, frame or arrow, lit in
  // white while it shows a value.
  IMyTextControl* ValueLabel(const IRECT& r, TextStyleIndex style, std::string text) {
    IMyTextControl::StyleRecord record;
    record.text = std::move(text);
    record.drawBackground = false;
    auto* label = Add(new IMyTextControl(plug, r.L, r.T, r.R, r.B, Style(style), record));
    label->mHighlightColour = &FrameworkColours.white;
    return label;
  }
};

// The editor's method runs when the button is pressed.
template <class C>
C* OnPress(C* control, VellumtideEditor* editor, void (VellumtideEditor::*method)()) {
  control->mObject = editor;
  control->mPressAction.method = method;
  return control;
}

inline std::vector<std::string> MenuItems(std::span<const std::string_view> names) {
  return std::vector<std::string>(names.begin(), names.end());
}

// Appends the names to a menu, without flags.
inline void AppendMenuItems(IPopupMenu& menu, std::span<const std::string_view> names) {
  for (std::string_view n : names) menu.AppendItem(std::string(n).c_str());
}
