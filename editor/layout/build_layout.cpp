// The layout's procedure: background, styles, pictures, then every control
// group in drawing order, then the lists and the hand-over to the plug-in.
#include <string>

#include "editor/layout/layout_context.h"
#include "framework/ieffect_base.h"
#include "shared/slot_effect_icons.h"

void VellumtideEditor::BuildEditorLayout(IGraphicsMac* graphics, const ImageLoader& load) {
  if (!graphics) return;
  mGraphics = graphics;
  LayoutContext l{graphics, mPlug, this, load, {}, {}, {}};
  if (!l.load) {
    l.load = [graphics](int32_t id, std::string_view file, int32_t frames) {
      return graphics->FetchBitmap(id, std::string(file).c_str(), frames);
    };
  }

  BuildBackground(l);
  l.styles = MakeEditorTextStyles(mThemeColours);
  LoadImages(l);

  BuildLineStrips(l);
  BuildSlotArea(l);
  BuildLogicRows(l);
  BuildFeedbackRows(l);
  BuildModeClusters(l);
  BuildTapIndicator(l);
  for (int32_t line = 0; line < 4; ++line) {
    BuildDelayOnSwitch(l, line);
    BuildTapStepColumns(l, line);
    BuildStepLanes(l, line);
    BuildLineDelayControls(l, line);
    BuildMixRow(l, line);
    BuildUnitRow(l, line);
  }
  BuildEnvelopeFollowers(l);
  BuildStepGates(l);
  BuildEffectGrid(l);
  BuildMasterColumn(l);
  BuildBottomBar(l);
  BuildPageTabs(l);
  BuildHeaderBar(l);
  BuildOverlays(l);

  FillControlLists(l);
  TintPageTabs();
}

// The background is the first control in the list whatever came before:
// drawn under everything, found last by the hit test. Its pixels are
// copied as they are.
void VellumtideEditor::BuildBackground(LayoutContext& l) {
  const BitmapDescriptor& bg = l.Image(kBg);
  auto* background = new IBitmapControl(mPlug, 0, 0, -1, &bg, 1);
  if (!mGraphics->mControls.Insert(0, background)) delete background;
  mGraphics->ControlsChanged();
}

// Every picture the controls use, in the table's order, and the effect
// icons, which the first editor of the process loads into the shared
// records. The label highlight waits for its first control.
void VellumtideEditor::LoadImages(LayoutContext& l) {
  for (int32_t i = kBg + 1; i < kFirstIconImage; ++i) {
    const BitmapDescriptor& image = l.Image(EditorImageIndex(i));
    switch (i) {
      case kKnobSoft: mKnobSoftBitmap = image; break;
      case kKnobSoftSp: mKnobSoftSpBitmap = image; break;
      case kKnobHardMain: mKnobHardMainBitmap = image; break;
      case kKnobHardMainSp: mKnobHardMainSpBitmap = image; break;
      case kFxSelect: mFxSelectBitmap = image; break;
      case kFxSelect2: mFxSelect2Bitmap = image; break;
      case kGateFader: mGateFaderBitmap = image; break;
      case kGateFaderSp: mGateFaderSpBitmap = image; break;
      case kGateFaderBig: mGateFaderBigBitmap = image; break;
      case kGateFaderBigSp: mGateFaderBigSpBitmap = image; break;
      case kPageSelectOff: mPageSelectOffBitmap = image; break;
      case kModSelectOff: mModSelectOffBitmap = image; break;
      default: break;
    }
  }
  FillSlotEffectIcons([&l](int32_t id, std::string_view file) { return l.load(id, file, 1); });
}
