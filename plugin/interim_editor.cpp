/*
 * Builds a fixed 1240 by 620 editor surface: it fetches three images, then attaches a background,
 * a label and three controls, each tied to a parameter by its index. The surface comes back as a
 * raw pointer from new, not yet attached to the plug-in.
 */
#include "plugin/interim_editor.h"

#include "gui/controls/framework_controls.h"
#include "gui/controls/knob_controls.h"
#include "gui/controls/text_menu_controls.h"
#include "gui/igraphics_mac.h"
#include "shared/colour_themes.h"
#include "shared/name_tables.h"

namespace {

// Parameter indices, which must follow the plug-in's parameter order; a stale one would tie its
// control to a different parameter.
constexpr int32_t kLineOn = 0;
constexpr int32_t kInputGain = 44;
constexpr int32_t kDelayMode = 308;

IText labelStyle(int32_t size, int32_t alignment) {
  IText t;
  t.fontName = FontName("Arial");
  t.size = size;
  t.style = 1;
  t.alignment = alignment;
  t.colour = PaletteColours[14];
  return t;
}

}  // namespace

IGraphicsMac* BuildInterimEditor(IEffectBase* plug, const char* bundleID) {
  auto* g = new IGraphicsMac(plug, 1240, 620, 25, bundleID);
  const BitmapDescriptor bg = g->FetchBitmap(5, "Resources/img/bg.png", 1);
  const BitmapDescriptor knob = g->FetchBitmap(52, "Resources/img/knob_hard_main.png", 100);
  const BitmapDescriptor onSwitch = g->FetchBitmap(94, "Resources/img/switch1_grey.png", 2);

  // Goes in first so that the later controls lie over it; -1 ties it to no parameter.
  g->AttachControl(new IBitmapControl(plug, 0, 0, -1, &bg, 1));
  const IText title = labelStyle(16, 0);
  g->AttachControl(new ITextControl(plug, IRECT(20, 20, 320, 44), &title, "VELLUMTIDE"));
  g->AttachControl(new ISwitchControl(plug, 28, 112, kLineOn, &onSwitch, 0));
  // The corners 77, 112 and 157, 192 give an 80 by 80 box.
  g->AttachControl(new IKnobMultiControlNoText(plug, 77, 112, 157, 192, kInputGain, &knob, 4.0, nullptr, 0, false));
  g->AttachControl(new ITextPopupMenu(plug, 180, 120, 300, 140, kDelayMode, labelStyle(10, 1), {}, nullptr, "",
                                      true, true));
  return g;
}
