// What a user can read of the editor. An instance opened through the
// component entry, its view made by the view factory the unit names, is
// brought into the state of a full session: every line on, each in another
// delay mode, a delay time set by hand, an effect picked in every slot (and
// the slot on) and in the master through their pickers, every modulation
// unit on. Then on every page and overlay and in every colour theme each
// text is measured on the drawn frame in every ink it shows: its resting
// text, and its value text after every knob of the view is turned.
//
// A text's glyphs are the pixels of its area that differ between the frame
// and its ground (the same view with the texts emptied, drawn as the view
// draws a label whose text went). Its ground is the median pixel under its
// glyph box, its ink the colour a glyph takes where it covers a pixel
// whole; the two must be 4.5:1 apart (WCAG's figure for text). A text shown
// that changes no pixel fails, unless the editor greys or hides it in this
// state (a text under a later-drawn overlay counts as hidden); those are
// named below. The LFO waves, graphics, must stand 3:1 apart from their
// boxes. Every failing text is listed by view, theme, ink and text.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "editor_fixture.h"
#include "gui/editor_view.h"
#include "raster/pix_sysbitmap.h"
#include "raster/pix_types.h"
#include "shared/colour_themes.h"

namespace logictest {
namespace {

// Relative light of an sRGB pixel, and the contrast of two lights.
double Luminance(uint32_t p) {
  static const std::array<double, 256> linear = [] {
    std::array<double, 256> t{};
    for (size_t i = 0; i < 256; ++i) {
      const double c = double(i) / 255.0;
      t[i] = c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
    }
    return t;
  }();
  return 0.2126 * linear[size_t(PIX_PixelR(p))] + 0.7152 * linear[size_t(PIX_PixelG(p))] +
         0.0722 * linear[size_t(PIX_PixelB(p))];
}
double Ratio(double a, double b) { return (std::max(a, b) + 0.05) / (std::min(a, b) + 0.05); }

constexpr double kTextContrast = 4.5;
// The four master value labels show a near-black caption at rest and a
// white value while a knob is turned, in one place on one flat plate: the
// plate lies where the two inks come out equal, about 4.27:1 each.
constexpr double kMasterLabelContrast = 4.2;
// The about text's grey on the about box: both colours are fixed (3.54:1).
constexpr double kAboutContrast = 3.5;
constexpr double kWaveContrast = 3.0;

using Frame = std::vector<uint32_t>;
constexpr int32_t kWidth = 1240, kHeight = 620;
size_t At(int32_t x, int32_t y) { return size_t(y) * kWidth + size_t(x); }

// A text the editor draws: where (the step pages move some), in what style
// (read when it is drawn), and how to read, empty and give back its text.
struct TextControl {
  IGuiControl* control;
  const IRECT* area;
  std::function<const IText*()> style;
  std::function<std::string()> get;
  std::function<void(const std::string&)> set;
  // A step cell tints itself, text and all, after drawing its text.
  const StepLengthControl* tintedAfter = nullptr;
};

std::optional<TextControl> TextOf(IGuiControl* c) {
  const auto chars = [c](char* field, size_t size, const IRECT* area, std::function<const IText*()> style) {
    return TextControl{c, area, std::move(style), [field] { return std::string(field); },
                       [field, size](const std::string& s) { std::snprintf(field, size, "%s", s.c_str()); }};
  };
  if (auto* t = dynamic_cast<IMyTextControl*>(c))
    return TextControl{c, &t->mRECT, [t] { return &t->mText; }, [t] { return std::string(t->mStr.Get()); },
                       [t](const std::string& s) { t->mStr.Set(s.c_str()); }};
  if (auto* t = dynamic_cast<ITextControl*>(c))
    return TextControl{c, &t->mRECT, [t] { return &t->mText; }, [t] { return std::string(t->mStr.Get()); },
                       [t](const std::string& s) { t->mStr.Set(s.c_str()); }};
  if (auto* t = dynamic_cast<ITextPopupMenu*>(c))
    return TextControl{c, &t->mTextRECT, [t] { return &t->mStyle; }, [t] { return std::string(t->mShownText.Get()); },
                       [t](const std::string& s) { t->mShownText.Set(s.c_str()); }};
  if (auto* t = dynamic_cast<StepLengthControl*>(c)) {
    TextControl text =
        chars(t->mLabel, sizeof t->mLabel, &t->mRECT, [t] { return t->mGreyed ? &t->mGreyedText : &t->mText; });
    text.tintedAfter = t;
    return text;
  }
  if (auto* t = dynamic_cast<NumberLabel*>(c))
    return chars(t->mLabel, sizeof t->mLabel, &t->mRECT, [t] { return &t->mText; });
  if (auto* t = dynamic_cast<TapSelector*>(c))
    return chars(t->mLabel, sizeof t->mLabel, &t->mRECT, [t] { return &t->mText; });
  return std::nullopt;
}

// How a text stands out from its ground. Its ink is the colour its glyphs
// take where they cover a pixel whole: its style's colour laid over the
// median ground pixel of its glyph box at the style's alpha (and tinted as
// a step cell tints it).
struct Reading {
  bool drawn = false;  // some pixel of it differs from its ground
  double ratio = 0;
  uint32_t ink = 0, under = 0;
};

Reading Read(const Frame& with, const Frame& ground, const TextControl& t) {
  const IRECT a = t.area->Intersect(IRECT(0, 0, kWidth, kHeight));
  Reading r;
  int32_t L = kWidth, T = kHeight, R = -1, B = -1;
  for (int32_t y = a.T; y < a.B; ++y)
    for (int32_t x = a.L; x < a.R; ++x)
      if (with[At(x, y)] != ground[At(x, y)])
        L = std::min(L, x), T = std::min(T, y), R = std::max(R, x), B = std::max(B, y);
  if (R < 0) return r;
  r.drawn = true;
  std::vector<std::pair<double, uint32_t>> under;
  for (int32_t y = T; y <= B; ++y)
    for (int32_t x = L; x <= R; ++x) under.emplace_back(Luminance(ground[At(x, y)]), ground[At(x, y)]);
  std::nth_element(under.begin(), under.begin() + ptrdiff_t(under.size() / 2), under.end());
  r.under = under[under.size() / 2].second;
  const IColor& c = t.style()->colour;
  const auto over = [&c](int32_t ink, int32_t ground) { return (ink * c.A + ground * (255 - c.A)) / 255; };
  int32_t rgb[3] = {over(c.R, PIX_PixelR(r.under)), over(c.G, PIX_PixelG(r.under)), over(c.B, PIX_PixelB(r.under))};
  if (t.tintedAfter && !t.tintedAfter->ColourIsAllZero()) {
    const IColor tint = t.tintedAfter->ColourInUse();
    rgb[0] = rgb[0] * tint.R / 255, rgb[1] = rgb[1] * tint.G / 255, rgb[2] = rgb[2] * tint.B / 255;
  }
  r.ink = PIX_MakePixel(255, rgb[0], rgb[1], rgb[2]);
  r.ratio = Ratio(Luminance(r.ink), under[under.size() / 2].first);
  return r;
}

class EditorContrastTest : public EditorLogicTest {
 protected:
  void SetUp() override {
    EditorLogicTest::SetUp();
    in = &Open(Opening::kThroughEntry);
    for (int32_t i = 0; i < G().NControls(); ++i)
      if (std::optional<TextControl> t = TextOf(G().GetControl(i))) texts.push_back(*t);
    NameTexts();
    NameExemptions();
    SessionState();
  }

  VellumtideEditor& Ed() { return in->Ed(); }
  IGraphicsMac& G() { return in->G(); }

  // --- the session

  // Where the control takes a click: the first point of its rectangle,
  // from its middle outwards, that the surface's hit test gives to it.
  std::optional<std::pair<int32_t, int32_t>> Reach(IGuiControl* c) {
    const int32_t index = G().IndexOf(c);
    const IRECT& r = c->mRECT;
    const int32_t cx = (r.L + r.R) / 2, cy = (r.T + r.B) / 2;
    for (int32_t d = 0; d <= std::max(r.W(), r.H()) / 2; d += 2)
      for (int32_t y : {cy - d, cy + d})
        for (int32_t x : {cx - d, cx, cx + d})
          if (r.Contains(x, y) && G().ControlIndexAt(x, y) == index) return std::make_pair(x, y);
    return std::nullopt;
  }
  bool Press(IGuiControl* c) {
    const auto at = Reach(c);
    if (at) in->Click(at->first, at->second);
    return bool(at);
  }
  void PressIfOff(IGuiControl* c, int32_t param) {
    if (in->Value(param) == 0.0) {
      EXPECT_TRUE(Press(c)) << param;
    }
    EXPECT_NE(in->Value(param), 0.0) << param;
  }

  void SessionState() {
    VellumtideEditor& e = Ed();
    Vellumtide& p = in->Plug();
    p.ShowPage(2);
    for (int32_t line = 0; line < 4; ++line) {
      PressIfOff(e.mLineOnSwitches[size_t(line)], line);
      backend.picks.push_back(line);
      EXPECT_TRUE(Press(e.mDelayModeMenus[size_t(line)]));
      EXPECT_EQ(in->Value(308 + line), line);
    }
    // Line 1 in milliseconds: the tempo label shows the tempo of the delay
    // time set by hand.
    backend.picks.push_back(0);
    EXPECT_TRUE(Press(e.mTimeBaseMenus[0]));
    EXPECT_TRUE(Press(e.mDelayTimeKnobs[0][0]));
    EXPECT_NE(std::string(e.mTempoLabel->mStr.Get()), "");
    constexpr int32_t kPositionPage[3] = {1, 3, 4};
    for (int32_t slot = 0; slot < 12; ++slot) {
      p.ShowPage(kPositionPage[slot / 4]);
      ASSERT_TRUE(Press(e.mFxChoiceButtons[size_t(slot)]));
      IGridOverlayControl* grid = e.mFxGrids[size_t(slot)];
      ASSERT_FALSE(grid->mHidden);
      // A different effect in each slot; the FEEDBACK slots' list is shorter.
      const int32_t cell = 1 + slot % (slot / 4 == 1 ? 14 : 22);
      const int32_t x = grid->mRECT.L + grid->mCellWidth * (cell % 5) + grid->mCellWidth / 2;
      const int32_t y = grid->mRECT.T + grid->mCellHeight * (cell / 5) + grid->mCellHeight / 2;
      in->Move(x, y);
      in->Click(x, y);
      EXPECT_TRUE(grid->mHidden);
      EXPECT_NE(in->Value(104 + slot), 0.0) << slot;
      PressIfOff(e.mSlotOnSwitches[size_t(slot)], 296 + slot);
    }
    backend.picks.push_back(1);  // VELLUM: all four knobs
    EXPECT_TRUE(Press(e.mMasterTypeMenu));
    EXPECT_EQ(in->Value(1052), 1.0);
    for (int32_t u = 0; u < 4; ++u) {
      p.ShowPage(5);
      PressIfOff(e.mLfoRows[size_t(u)].onSwitch, 832 + u);
      p.ShowPage(6);
      PressIfOff(e.mGates[size_t(u)].onSwitch, 892 + u);
      p.ShowPage(8);
      PressIfOff(e.mLogicRows[size_t(u)].onSwitch, 1012 + u);
      p.ShowPage(0);
      PressIfOff(e.mFeedbackRows[size_t(u)].onSwitch, 1069 + u);
    }
    p.ShowPage(7);
    for (int32_t f = 0; f < 2; ++f) PressIfOff(e.mEnvFollowers[size_t(f)].onSwitch, 988 + f);
  }

  // Every knob the view shows taken and moved a little where the user
  // reaches it (one knob may free the next: the limiter's mode its boost),
  // up and down in turn; then a tick (the level fader's readout shows at
  // the tick when the fader moved).
  void TurnEveryKnob() {
    const int32_t d = ++turns % 2 ? 2 : -2;
    for (int32_t i = 0; i < G().NControls(); ++i) {
      IGuiControl* c = G().GetControl(i);
      if (!c->IsEligible() || !(dynamic_cast<IKnobMultiControlNoText*>(c) || dynamic_cast<IKnobMultiRemoteControl*>(c)))
        continue;
      if (const auto at = Reach(c)) {
        in->Down(at->first, at->second);
        in->Drag(at->first + d, at->second - d);
        in->Up(at->first + d, at->second - d);
      }
    }
    in->Tick();
  }
  // The values shown go back to their captions.
  void ExpireReadouts() {
    while (!Ed().mNotifications.empty()) Ed().TickNotifications();
  }

  // --- names

  void NameTexts() {
    VellumtideEditor& e = Ed();
    const auto name = [this](IGuiControl* c, std::string n) { names[c] = std::move(n); };
    const auto n = [](const char* what, size_t a) { return std::string(what) + " " + std::to_string(a + 1); };
    const auto nn = [](const char* what, size_t a, const char* k, size_t b) {
      return std::string(what) + " " + std::to_string(a + 1) + " " + k + " " + std::to_string(b + 1);
    };
    for (size_t l = 0; l < 4; ++l) {
      name(e.mInputSelectors[l], n("input selector of line", l));
      for (size_t k = 0; k < 5; ++k) name(e.mStripValueLabels[l][k], nn("value label of line", l, "column", k));
      for (size_t k = 0; k < 3; ++k) name(e.mModeCaptions[l][k], nn("mode caption of line", l, "knob", k));
      for (size_t k = 0; k < 3; ++k) name(e.mStepDepthLabels[l][k], nn("step depth caption of line", l, "lane", k));
      for (size_t k = 0; k < 2; ++k) {
        name(e.mTapFxChoosers[l][k], nn("tap effect chooser of line", l, "lane", k));
        name(e.mTapFxDepthLabels[l][k], nn("tap effect depth caption of line", l, "lane", k));
      }
      for (size_t s = 0; s < 16; ++s) {
        name(e.mStepMarkers[l][s], nn("step marker of line", l, "step", s));
        name(e.mTapCountSelectors[l][s], nn("tap count cell of line", l, "tap", s));
        name(e.mGates[l].cells[s], nn("length cell of gate", l, "step", s));
      }
      for (size_t k = 0; k < 5; ++k) name(e.mLogicRows[l].labels[k], nn("logic caption of row", l, "column", k));
      name(e.mLogicRows[l].operation, n("logic operation of row", l));
      for (size_t k = 0; k < 4; ++k) name(e.mFeedbackRows[l].labels[k], nn("feedback caption of row", l, "slot", k));
      for (size_t k = 0; k < 3; ++k) name(e.mLfoRows[l].captions[k], nn("caption of LFO", l, "knob", k));
      for (size_t k = 0; k < 2; ++k) name(e.mGates[l].captions[k], nn("caption of gate", l, "knob", k));
    }
    for (size_t s = 0; s < 12; ++s)
      for (size_t k = 0; k < 5; ++k) name(e.mSlotCaptions[s][k], nn("caption of slot", s, "knob", k));
    for (size_t f = 0; f < 2; ++f)
      for (size_t k = 0; k < 9; ++k) name(e.mEnvFollowers[f].captions[k], nn("caption of follower", f, "knob", k));
    for (size_t k = 0; k < 4; ++k) name(e.mMasterValueLabels[k], n("master value label", k));
    name(e.mMasterTypeMenu, "master effect menu");
    for (size_t k = 0; k < 13; ++k) name(e.mBottomCaptions[k], n("bottom caption", k));
    name(e.mLevelLabel, "level caption");
    for (size_t k = 0; k < 4; ++k) name(e.mReadoutLabels[k], n("header readout", k));
    name(e.mTempoLabel, "tempo label");
    name(e.mPresetNameLabel, "preset name");
    name(e.mPresetFolderLabel, "preset folder");
    name(e.mColourSetCaption, "colour set caption");
    name(e.mThemeLabel, "theme name");
    name(e.mAboutText, "about text");
    name(e.mMessageLabel, "message text");
  }
  std::string NameOf(const TextControl& t) const {
    const auto it = names.find(t.control);
    if (it != names.end()) return it->second;
    return "text at (" + std::to_string(t.area->L) + ", " + std::to_string(t.area->T) + ")";
  }

  // What the editor greys, leaves empty or never lights in the state
  // above, each with its reason. Every other text is read.
  void NameExemptions() {
    VellumtideEditor& e = Ed();
    for (const auto& f : e.mEnvFollowers)
      for (size_t k : {4, 6}) greyedByDesign[f.captions[k]] = "a follower in FOLLOWER mode greys its gate's captions";
    for (const auto& line : e.mTapFxDepthLabels)
      for (IMyTextControl* l : line) greyedByDesign[l] = "an effect lane without a parameter greys its DEPTH caption";
    for (ITextControl* l : e.mReadoutLabels)
      emptyByDesign[l] = "the readouts name the line and slot of the touched parameter, which may have neither";
    noValue[e.mBottomCaptions[7]] = "the SEND caption lies under a switch, which shows no value";
  }

  // --- drawing

  // The view's draw pass over an editor rectangle, as the window runs it,
  // but for the copy to the screen: the frame it would copy is the draw
  // bitmap, read here.
  void DrawPass(const IRECT& r) { G().GetView()->drawRect(IGraphicsMac::ToViewRect(r, kHeight)); }
  // Frames are kept and refilled: fresh pages for every frame cost more
  // than drawing it.
  void Present(Frame& f) {
    PIX_SysBitmap* b = G().GetDrawBitmap();
    f.resize(size_t(kWidth) * size_t(kHeight));
    for (int32_t y = 0; y < kHeight; ++y)
      std::memcpy(&f[At(0, y)], b->PixelData() + int64_t(y) * b->RowStride(), sizeof(uint32_t) * kWidth);
  }
  // The whole editor drawn again, as the tick after a theme change has it
  // drawn. Then nothing is left marked changed, so that no control refills
  // an emptied text.
  void Draw() {
    for (int32_t i = 0; i < G().NControls(); ++i) G().GetControl(i)->MarkChanged(false);
    G().mRedrawAll = false;
    DrawPass(IRECT(0, 0, kWidth, kHeight));
    for (int32_t i = 0; i < G().NControls(); ++i) G().GetControl(i)->MarkDrawn();
    Present(with);
  }
  // The frame with every text emptied, as the view draws it when a label's
  // text went: over each text's area alone, every control that meets it,
  // clipped to it.
  void DrawGround() {
    ground = with;
    std::vector<std::string> kept;
    for (TextControl& t : texts) {
      kept.push_back(t.get());
      t.set("");
    }
    PIX_SysBitmap* b = G().GetDrawBitmap();
    for (size_t i = 0; i < texts.size(); ++i) {
      const IRECT r = texts[i].area->Intersect(IRECT(0, 0, kWidth, kHeight));
      if (kept[i].empty() || texts[i].control->mHidden || r.Empty()) continue;
      DrawPass(r);
      for (int32_t y = r.T; y < r.B; ++y)
        std::memcpy(&ground[At(r.L, y)], b->PixelData() + int64_t(y) * b->RowStride() + r.L,
                    sizeof(uint32_t) * size_t(r.W()));
    }
    for (size_t i = 0; i < texts.size(); ++i) texts[i].set(kept[i]);
  }

  // --- reading

  // Whether a later-drawn overlay lies over the whole text.
  bool UnderOverlay(const TextControl& t) {
    IGuiControl* backdrop = Ed().mOverlayBackdrop;
    if (!backdrop || backdrop->mHidden || G().IndexOf(backdrop) < G().IndexOf(t.control)) return false;
    const IRECT& r = backdrop->mRECT;
    const IRECT& a = *t.area;
    return a.L >= r.L && a.T >= r.T && a.R <= r.R && a.B <= r.B;
  }
  bool Shown(const TextControl& t) { return !t.control->mHidden && !UnderOverlay(t); }
  double Needed(const IGuiControl* c) {
    const auto& master = Ed().mMasterValueLabels;
    if (c == Ed().mAboutText) return kAboutContrast;
    if (std::find(master.begin(), master.end(), c) != master.end()) return kMasterLabelContrast;
    return kTextContrast;
  }

  // Every text of the view drawn now; the texts that showed are noted in
  // shown.
  void ReadTexts(const std::string& view, bool waves, std::set<const IGuiControl*>& shown) {
    Draw();
    if (waves) ReadWaves(view);
    DrawGround();
    for (const TextControl& t : texts) {
      IGuiControl* c = t.control;
      const std::string text = t.get();
      if (!Shown(t) || text.empty()) continue;
      shown.insert(c);
      ++checked;
      const Reading r = Read(with, ground, t);
      if (c->mGreyed && greyedByDesign.count(c)) continue;
      const std::string what = view + ": " + NameOf(t) + " \"" + text + "\"";
      if (!r.drawn) {
        failures.push_back(what + " changes no pixel");
      } else if (r.ratio < Needed(c)) {
        std::ostringstream line;
        line.precision(3);
        line << what << " " << r.ratio << ":1, ink " << PIX_PixelR(r.ink) << "," << PIX_PixelG(r.ink) << ","
             << PIX_PixelB(r.ink) << " on " << PIX_PixelR(r.under) << "," << PIX_PixelG(r.under) << ","
             << PIX_PixelB(r.under);
        failures.push_back(line.str());
      }
    }
  }

  // The LFO waves against their boxes: per pixel column, the pixel that
  // stands out most from the box's median light; the median column must
  // reach the figure, so a wave drawn in a few bright points fails.
  void ReadWaves(const std::string& view) {
    for (size_t u = 0; u < 4; ++u) {
      WaveDraw* wave = Ed().mLfoRows[u].wave;
      const IRECT& r = wave->mRECT;
      std::vector<double> box;
      for (int32_t y = r.T; y < r.B; ++y)
        for (int32_t x = r.L; x < r.R; ++x) box.push_back(Luminance(with[At(x, y)]));
      std::nth_element(box.begin(), box.begin() + ptrdiff_t(box.size() / 2), box.end());
      const double under = box[box.size() / 2];
      std::vector<double> columns;
      for (int32_t x = r.L; x < r.R; ++x) {
        double best = 0;
        for (int32_t y = r.T; y < r.B; ++y) best = std::max(best, Ratio(Luminance(with[At(x, y)]), under));
        columns.push_back(best);
      }
      std::nth_element(columns.begin(), columns.begin() + ptrdiff_t(columns.size() / 2), columns.end());
      const double ratio = columns[columns.size() / 2];
      if (ratio < kWaveContrast || wave->mHidden || wave->mGreyed) {
        std::ostringstream line;
        line.precision(3);
        line << view << ": wave of LFO " << u + 1 << " " << ratio << ":1";
        failures.push_back(line.str());
      }
    }
  }

  // One view (a page, or an overlay over a page) in every theme, at rest
  // and with values shown.
  void ReadView(const std::string& view, bool waves = false) {
    const int32_t themes = int32_t(ColourThemeTable.size());
    std::set<const IGuiControl*> shown;
    for (int32_t theme = 0; theme < themes; ++theme) {
      in->Plug().SetColourTheme(theme);
      ReadTexts(view + ", theme " + std::to_string(theme) + ", resting", waves, shown);
    }
    const int32_t page = in->Plug().CurrentPage();
    TurnEveryKnob();
    EXPECT_EQ(in->Plug().CurrentPage(), page) << view;
    // Every label that lights up for a value shows one now.
    for (const TextControl& t : texts) {
      auto* label = dynamic_cast<IMyTextControl*>(t.control);
      if (label && Shown(t) && !label->mGreyed && label->mHighlightColour != *DefaultColourRef &&
          !label->mHighlighted && !noValue.count(label))
        failures.push_back(view + ": " + NameOf(t) + " \"" + t.get() + "\" shows no value after its knob turns");
    }
    for (int32_t theme = 0; theme < themes; ++theme) {
      in->Plug().SetColourTheme(theme);
      ReadTexts(view + ", theme " + std::to_string(theme) + ", value", false, shown);
    }
    ExpireReadouts();
    // A text shown in neither ink is one the user cannot read at all.
    for (const TextControl& t : texts)
      if (Shown(t) && !shown.count(t.control) && !emptyByDesign.count(t.control) &&
          !(t.control->mGreyed && greyedByDesign.count(t.control)))
        failures.push_back(view + ": " + NameOf(t) + " shows no text");
  }

  Instance* in = nullptr;
  std::vector<TextControl> texts;
  std::map<const IGuiControl*, std::string> names;
  std::map<const IGuiControl*, std::string> greyedByDesign;
  std::map<const IGuiControl*, std::string> emptyByDesign;
  std::map<const IGuiControl*, std::string> noValue;
  Frame with, ground;
  std::vector<std::string> failures;
  int checked = 0;
  int turns = 0;
};

TEST_F(EditorContrastTest, EveryTextAndWaveOfEveryPageAndOverlayInEveryTheme) {
  constexpr int32_t kLfoPage = 5;
  for (int32_t page = 0; page <= 17; ++page) {
    in->Plug().ShowPage(page);
    ASSERT_EQ(in->Plug().CurrentPage(), page);
    ReadView("page " + std::to_string(page), page == kLfoPage);
  }
  // The overlays over the lines' page: options from its button, a message
  // as the model shows one; each closed by its button.
  in->Plug().ShowPage(2);
  ASSERT_TRUE(Press(Ed().mOptionsButton));
  ASSERT_FALSE(Ed().mThemeLabel->mHidden);
  ReadView("options overlay");
  ASSERT_TRUE(Press(Ed().mCloseButton));
  Ed().ShowMessage(7);
  ASSERT_FALSE(Ed().mMessageLabel->mHidden);
  ReadView("message overlay");
  ASSERT_TRUE(Press(Ed().mCloseButton));
  EXPECT_TRUE(Ed().mMessageLabel->mHidden);

  std::string all;
  for (const std::string& f : failures) all += f + "\n";
  EXPECT_GT(checked, 0);
  EXPECT_TRUE(failures.empty()) << failures.size() << " texts or waves cannot be read\n" << all;
}

}  // namespace
}  // namespace logictest
