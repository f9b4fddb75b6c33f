// The logic combiners (page 8) and the feedback matrix (page 0), one of
// each per line row, right of a small routing picture.

#include "editor/layout/layout_context.h"
#include "shared/name_tables.h"

namespace {

// A source of a logic combiner: its depth knob with the source menu. The
// remote knob carries the depth parameter and has no inner knob.
KnobCluster LogicSource(LayoutContext& l, int32_t x, int32_t dy, int32_t depthParam, int32_t sourceParam,
                        const BitmapDescriptor& knob) {
  KnobCluster c;
  const IRECT r(x, 126 + dy, x + 56, 182 + dy);
  c.value = l.Knob(r, depthParam, knob);
  c.source = l.Add(new IParamPopupMenu(l.plug, x + 11, 138 + dy, sourceParam, &l.Image(kModPu), nullptr));
  c.remote = l.Add(new IKnobMultiRemoteControl(l.plug, r.L, r.T, r.R, r.B, depthParam, c.value, nullptr, c.source));
  return c;
}

}  // namespace

void VellumtideEditor::BuildLogicRows(LayoutContext& l) {
  for (int32_t m = 0; m < 4; ++m) {
    const int32_t dy = kLineRowPitch * m;
    LogicRow& row = mLogicRows[size_t(m)];
    row.source1 = LogicSource(l, 658, dy, 1020 + m, 1024 + m, mKnobSoftSpBitmap);
    row.labels[0] = l.Caption(IRECT(653, 187 + dy, 718, 199 + dy), "SOURCE 1");
    row.source2 = LogicSource(l, 740, dy, 1028 + m, 1032 + m, mKnobSoftSpBitmap);
    row.labels[1] = l.Caption(IRECT(735, 187 + dy, 800, 199 + dy), "SOURCE 2");
    row.operation = l.Add(new ITextPopupMenu(mPlug, 822, 126 + dy, 878, 182 + dy, 1016 + m, l.Style(kTextBlueGrey12),
                                             MenuItems(LogicOpNames), nullptr, "", false, false));
    row.labels[2] = l.Caption(IRECT(817, 187 + dy, 882, 199 + dy), "MODE");
    row.smoothing = l.Knob(IRECT(904, 126 + dy, 960, 182 + dy), 1036 + m, mKnobSoftBitmap);
    row.labels[3] = l.Caption(IRECT(899, 187 + dy, 964, 199 + dy), "GLIDE");
    // The output cluster's depth knob is the one that starts visible.
    const IRECT out(986, 126 + dy, 1042, 182 + dy);
    row.output.value = l.Knob(out, 1040 + m, mKnobSoftBitmap);
    row.output.depth = l.Knob(out, 1044 + m, l.Image(kKnobSoftMod));
    row.output.source = l.Add(new IParamPopupMenu(mPlug, 997, 138 + dy, 1048 + m, &l.Image(kModPu), nullptr));
    row.output.remote = l.Add(new IKnobMultiRemoteControl(mPlug, out.L, out.T, out.R, out.B, 1040 + m,
                                                          row.output.value, row.output.depth, row.output.source));
    row.labels[4] = l.Caption(IRECT(981, 187 + dy, 1046, 199 + dy), "DEPTH");
    row.picture = l.Add(new IBitmapControl(mPlug, 554, 131 + dy, &l.Image(kMatrix)));
  }
}

void VellumtideEditor::BuildFeedbackRows(LayoutContext& l) {
  for (int32_t line = 0; line < 4; ++line) {
    const int32_t dy = kLineRowPitch * line;
    FeedbackRow& row = mFeedbackRows[size_t(line)];
    for (int32_t j = 0; j < 4; ++j) {
      const int32_t t = 673 + 90 * j;
      row.knobs[size_t(j)] = l.Knob(IRECT(t + 5, 126 + dy, t + 61, 182 + dy), 1073 + 4 * j + line, mKnobSoftSpBitmap);
      char text[] = "FB SLOT 1";
      text[sizeof text - 2] = char('1' + j);
      row.labels[size_t(j)] = l.Caption(IRECT(t, 187 + dy, t + 65, 199 + dy), text);
    }
    row.picture = l.Add(new IBitmapControl(mPlug, 554, 131 + dy, &l.Image(kFbMatrix)));
  }
}
