// A line's mixing and routing row (page 9): offset, direct input,
// modulation amount, direct output point, master-effect source, pan
// position, width and output mode. None of these knobs is modulatable.
#include "editor/layout/layout_context.h"

void VellumtideEditor::BuildMixRow(LayoutContext& l, int32_t line) {
  const int32_t dy = kLineRowPitch * line;
  const auto knob = [&](int32_t left, int32_t param, EditorImageIndex image) {
    return l.Knob(IRECT(left, 130 + dy, left + 65, 196 + dy), param, l.Image(image));
  };
  MixRow& row = mMixRows[size_t(line)];
  row.offset = knob(527, 40 + line, kSpread);
  row.directIn = knob(594, 16 + line, kDirectIn);
  row.modulation = knob(661, 20 + line, kModLevel);
  row.directOut = l.Add(new IParamPopupMenu(mPlug, 728, 130 + dy, 8 + line, &l.Image(kDirectOut), l.Touched()));
  row.masterSource = l.Add(new IParamPopupMenu(mPlug, 795, 130 + dy, 24 + line, &l.Image(kMfxSource), nullptr));
  row.panPosition = l.Add(new ISwitchControl(mPlug, 862, 130 + dy, 28 + line, &l.Image(kPanpos), 0));
  row.width = knob(929, 32 + line, kWidth);
  row.outputMode = l.Add(new ISwitchControl(mPlug, 996, 130 + dy, 36 + line, &l.Image(kSwap), 0));
}
