// The master effect at the right edge, on every page: the effect type as a
// text menu, the bypass switch and four big knobs, each with a cover
// picture over it and a value label under it.
#include "editor/layout/layout_context.h"
#include "shared/name_tables.h"

void VellumtideEditor::BuildMasterColumn(LayoutContext& l) {
  mMasterTypeMenu = l.Add(new ITextPopupMenu(mPlug, 1126, 32, 1206, 52, 1052, l.Style(kTextWhite13),
                                             MenuItems(MasterEffectNames), l.Touched(), "", false, false));
  mMasterBypass = l.Add(new ISwitchControl(mPlug, 1125, 80, 1053, &l.Image(kSwitch1Grey), 0));
  for (int32_t n = 0; n < 4; ++n) {
    const int32_t y0 = kLineRowPitch * n;
    MasterKnob& k = mMasterKnobs[size_t(n)];
    k.knob = l.Knob(IRECT(1125, 112 + y0, 1205, 192 + y0), 1054 + n, mKnobHardMainBitmap);
    k.cover = l.Add(new IBitmapControl(mPlug, 1125, 112 + y0, &l.Image(kKnobHardMainHidden)));
    mMasterValueLabels[size_t(n)] = l.ValueLabel(IRECT(1124, 193 + y0, 1204, 205 + y0), kTextNearBlack14, kPlaceholderText);
  }
}
