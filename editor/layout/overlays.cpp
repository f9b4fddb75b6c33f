// The options overlay (colour-set selector and about box) and the message
// overlay over the page area, sharing a dark backdrop and a close button.
// The backdrop and the message box come before the header's options
// button; the rest after the header.
#include <string>

#include "editor/layout/layout_context.h"
#include "shared/colour_themes.h"
#include "shared/name_tables.h"

namespace {

// Creates the controls of both overlays at fixed pixel places and keeps each in an editor member.
// The backdrop pass has to run first because its panels belong beneath everything the second pass
// adds. The theme controls work around one menu, mThemeMenu: the name button opens the way to
// ChooseColourTheme, while the arrows go through mThemeChoice to ReapplyColourTheme. kBoxColour is
// a reference, so the panels that take its address point at the palette entry itself and not at a
// copy.
constexpr const IColor& kBoxColour = PaletteColours[3];

}  // namespace

void VellumtideEditor::BuildOverlayBackdrop(LayoutContext& l) {
  // The backdrop reaches 40 pixels beyond the boxes on the left and right: 520 to 1064 around
  // their 560 to 1024.
  mOverlayBackdrop = l.Add(new IMyPanelControl(mPlug, IRECT(520, 114, 1064, 498), &FrameworkColours.black, 10.0f, true));
  mMessageBox = l.Add(new IMyPanelControl(mPlug, IRECT(560, 154, 1024, 484), &kBoxColour, 6.0f, true));
}

void VellumtideEditor::BuildOverlays(LayoutContext& l) {
  mColourSetBox = l.Add(new IMyPanelControl(mPlug, IRECT(560, 136, 1024, 176), &kBoxColour, 6.0f, true));
  mColourSetCaption = l.Add(new ITextControl(mPlug, IRECT(554, 148, 678, 164), &l.Style(kTextArialLightGrey15), "COLOUR SET:"));
  IMyTextControl::StyleRecord themeName;
  themeName.text = std::string(ColourThemeNames[0]);
  // Label, menu and press control share one rectangle, so moving one means moving all three.
  mThemeLabel = l.Add(new IMyTextControl(mPlug, 734, 148, 842, 164, l.Style(kTextArialLightGrey15), themeName));
  mThemeLabel->mBackOverride = &FrameworkColours.black;
  mThemeMenu = l.Add(new ISimpleMenu(mPlug, 734, 148, 842, 164, MenuItems(ColourThemeNames)));
  mThemeMenuButton = OnPress(l.Add(new InvContact(mPlug, 734, 148, 842, 164, {}, false)), this,
                             &VellumtideEditor::ChooseColourTheme);
  // The arrows step the theme menu's item (argument 3 back, 4 forward),
  // then write it into the theme choice.
  mPreviousThemeButton = OnPress(l.Add(new Contact(mPlug, 674, 146, &l.Image(kArrowFillLeft), {{0, &mThemeChoice}}, 3,
                                                   mThemeMenu)),
                                 this, &VellumtideEditor::ReapplyColourTheme);
  mNextThemeButton = OnPress(l.Add(new Contact(mPlug, 702, 146, &l.Image(kArrowFillRight), {{0, &mThemeChoice}}, 4,
                                               mThemeMenu)),
                             this, &VellumtideEditor::ReapplyColourTheme);
  mColourPreview = l.Add(new IColorPanel(mPlug, IRECT(850, 147, 1012, 164)));
  const auto& refs = mThemeColours.ColourPanelRefs();
  mColourPreview->SetColours(std::vector<ColourRef>(refs.begin(), refs.end()));

  mAboutBox = l.Add(new IMyPanelControl(mPlug, IRECT(560, 194, 1024, 484), &kBoxColour, 10.0f, true));
  mLogo = l.Add(new IBitmapControl(mPlug, 631, 210, &l.Image(kLogo)));
  mLogoHighlight = l.Add(new IBitmapControl(mPlug, 835, 210, &l.Image(kLabelHilight)));
  mLogoHighlight->ReceivePluginValue(1.0);
  const std::string about = "VELLUMTIDE Version " + std::string(kVersionText) + " AU";
  mAboutText = l.Add(new ITextControl(mPlug, IRECT(525, 354, 1055, 374), &l.Style(kTextDarkGrey13), about.c_str()));

  // Centres the icon on x 790, the middle of the message label's 525 to 1055. A width of 51 gives
  // 790 - 25 = 765.
  const int32_t alertWidth = l.Image(kAlert).width;
  mAlertIcon = l.Add(new IBitmapControl(mPlug, 790 - alertWidth / 2, 194, &l.Image(kAlert)));
  mMessageLabel = l.Add(new IMyTextControl(mPlug, 525, 304, 1055, 324, l.Style(kTextGrey15), ""));
  // Centred in the same 530 pixel span, with the fraction cut off: a width of 61 gives 525 +
  // 234.5, so 759. HideOverlay hides the list that mOverlayIndex selects, which lets this one
  // button close either overlay.
  const int32_t closeWidth = l.Image(kClose).width;
  mCloseButton = OnPress(l.Add(new Contact(mPlug, int32_t(525.0 + (530 - closeWidth) * 0.5), 444, &l.Image(kClose), {},
                                           0, nullptr)),
                         this, &VellumtideEditor::HideOverlay);
}
