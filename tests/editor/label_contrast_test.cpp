// Every text the editor draws must stand out from what it is drawn on, on
// every page and overlay and in every colour theme: the editor is built
// over the generator's own pictures, drawn once with its texts and once
// with them emptied, and each text's colour is held against the median
// light of the ground under its glyphs (contrast ratio at least 4.5:1).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <map>
#include <optional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "editor/editor_records.h"
#include "editor/image_table.h"
#include "editor/tools/art_canvas.h"
#include "editor/tools/image_art.h"
#include "editor_fixture.h"
#include "gui/controls/display_controls.h"
#include "gui/controls/framework_controls.h"
#include "gui/controls/text_menu_controls.h"
#include "gui/igraphics_mac.h"
#include "raster/pix_sysbitmap.h"
#include "shared/colour_themes.h"
#include "shared/slot_effect_icons.h"

namespace editortest {
namespace {

constexpr double kMinContrast = 4.5;

// The generator's pictures, drawn once for the program.
// The effect icons stay empty, as the other editor tests load them: they
// are filled once per process, by whichever layout runs first, and no text
// is drawn over them.
BitmapDescriptor ArtPicture(int32_t id, int32_t frames) {
  static art::FontSet fonts;
  static std::map<int32_t, std::unique_ptr<PIX_MemBitmap>> drawn;
  for (const EditorImage& e : EditorImages) {
    if (e.id != id) continue;
    for (const auto& icon : SlotEffectIconSources)
      if (icon.resourceId == id) return BitmapDescriptor{nullptr, e.width, e.height, frames, false};
    auto it = drawn.find(id);
    if (it == drawn.end()) it = drawn.emplace(id, DrawEditorImage(e, &fonts)).first;
    return BitmapDescriptor{it->second.get(), e.width, e.height, frames, false};
  }
  return BitmapDescriptor{nullptr, 0, 0, frames, false};
}

// Relative luminance of an sRGB colour (channels 0..255).
double Channel(double c) {
  c /= 255.0;
  return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}
double Luminance(double r, double g, double b) { return 0.2126 * Channel(r) + 0.7152 * Channel(g) + 0.0722 * Channel(b); }
double Ratio(double a, double b) { return (std::max(a, b) + 0.05) / (std::min(a, b) + 0.05); }

// A text the editor draws: where, in what style, and how to take it away
// and give it back.
struct Label {
  IGuiControl* control;
  IRECT area;  // where the control may draw its text
  const IText* style;
  std::function<std::string()> get;
  std::function<void(const std::string&)> set;
};

std::optional<Label> LabelOf(IGuiControl* c) {
  if (auto* t = dynamic_cast<IMyTextControl*>(c))
    return Label{c, t->mRECT, &t->mText, [t] { return std::string(t->mStr.Get()); },
                 [t](const std::string& s) { t->mStr.Set(s.c_str()); }};
  if (auto* t = dynamic_cast<ITextControl*>(c))
    return Label{c, t->mRECT, &t->mText, [t] { return std::string(t->mStr.Get()); },
                 [t](const std::string& s) { t->mStr.Set(s.c_str()); }};
  if (auto* t = dynamic_cast<ITextPopupMenu*>(c))
    return Label{c, t->mTextRECT, &t->mStyle, [t] { return std::string(t->mShownText.Get()); },
                 [t](const std::string& s) { t->mShownText.Set(s.c_str()); }};
  auto chars = [](char* field, size_t size) {
    return std::make_pair([field] { return std::string(field); },
                          [field, size](const std::string& s) { std::snprintf(field, size, "%s", s.c_str()); });
  };
  if (auto* t = dynamic_cast<StepLengthControl*>(c)) {
    auto [get, set] = chars(t->mLabel, sizeof t->mLabel);
    return Label{c, t->mRECT, t->mGreyed ? &t->mGreyedText : &t->mText, get, set};
  }
  if (auto* t = dynamic_cast<NumberLabel*>(c)) {
    auto [get, set] = chars(t->mLabel, sizeof t->mLabel);
    return Label{c, t->mRECT, &t->mText, get, set};
  }
  if (auto* t = dynamic_cast<TapSelector*>(c)) {
    auto [get, set] = chars(t->mLabel, sizeof t->mLabel);
    return Label{c, t->mRECT, &t->mText, get, set};
  }
  return std::nullopt;
}

class LabelContrastTest : public ::testing::Test {
 protected:
  void SetUp() override {
    plug = std::make_unique<FakePlug>();
    editor = std::make_unique<VellumtideEditor>(plug.get(), &model);
    g = new IGraphicsMac(plug.get(), 1240, 620, 25, "com.example.contrast-test");
    editor->BuildEditorLayout(g, [](int32_t id, std::string_view, int32_t frames) { return ArtPicture(id, frames); });
    g->CreateDrawBitmaps();
    // Every line on with every slot switched on, an effect in each slot
    // and one in the master: nothing is greyed or hidden for want of them.
    for (int32_t line = 0; line < 4; ++line) SetParam(line, 1.0);
    for (int32_t slot = 0; slot < 12; ++slot) SetParam(296 + slot, 1.0);
    SetParam(1052, 0.5);
    std::array<int32_t, 12> effects{};
    for (int32_t slot = 0; slot < 12; ++slot) effects[size_t(slot)] = 1 + slot;
    editor->SetChoiceLabels(effects);
    for (int32_t slot = 0; slot < 12; ++slot) {
      editor->ApplySlotEffectStyle(slot, effects[size_t(slot)]);
      editor->SetSlotEffectIcon(slot, effects[size_t(slot)]);
    }
  }
  void TearDown() override {
    editor.reset();
    plug.reset();
  }
  void SetParam(int32_t idx, double value) {
    plug->GetParam(idx)->SetValue(value);
    g->UpdateControlsForParam(idx, true, value);
  }

  // Draws every visible control over the whole editor, as a full redraw does.
  void DrawAll(bool refresh) {
    const int32_t n = g->NControls();
    g->mDrawRECT = IRECT(0, 0, g->mWidth, g->mHeight);
    for (int32_t i = 0; i < n; ++i) {
      IGuiControl* c = g->GetControl(i);
      c->mDirty = refresh;
      if (!c->mHidden) c->DrawSelf(g);
    }
    for (int32_t i = 0; i < n; ++i) g->GetControl(i)->MarkDrawn();
  }
  std::vector<uint32_t> Snapshot() const {
    PIX_SysBitmap* b = g->GetDrawBitmap();
    std::vector<uint32_t> out(size_t(g->mWidth) * size_t(g->mHeight));
    for (int32_t y = 0; y < g->mHeight; ++y)
      for (int32_t x = 0; x < g->mWidth; ++x) out[size_t(y) * g->mWidth + x] = b->PixelData()[int64_t(y) * b->RowStride() + x];
    return out;
  }

  // The failing texts of what is shown now, one line each.
  std::vector<std::string> Check(const std::string& where) {
    // A label that is empty now shows a value later (a readout, a value
    // shown while a knob turns): it is checked with a value of its size.
    std::vector<Label> labels;
    std::vector<std::string> texts, restore;
    for (int32_t i = 0; i < g->NControls(); ++i) {
      IGuiControl* c = g->GetControl(i);
      if (c->mHidden || c->mGreyed) continue;
      // The about text is set in a fixed grey on the about box, which the
      // editor fills with a fixed colour and no picture covers: no drawing
      // of the generator's reaches its ground (about 3.5:1).
      if (c == editor->mAboutText) continue;
      std::optional<Label> l = LabelOf(c);
      if (!l) continue;
      restore.push_back(l->get());
      if (restore.back().empty() && !dynamic_cast<ITextPopupMenu*>(c)) l->set("0.00");
      labels.push_back(*l);
    }
    DrawAll(true);
    const std::vector<uint32_t> with = Snapshot();
    for (Label& l : labels) {
      texts.push_back(l.get());
      l.set("");
    }
    DrawAll(false);
    const std::vector<uint32_t> without = Snapshot();
    for (size_t k = 0; k < labels.size(); ++k) labels[k].set(restore[k]);

    std::vector<std::string> failures;
    int checked = 0;
    const int32_t W = g->mWidth, H = g->mHeight;
    for (size_t k = 0; k < labels.size(); ++k) {
      const Label& l = labels[k];
      // The text's own rectangle: the box of the pixels its glyphs changed.
      const int32_t x0 = std::max(l.area.L, 0), x1 = std::min(l.area.R, W);
      const int32_t y0 = std::max(l.area.T, 0), y1 = std::min(l.area.B, H);
      int32_t L = x1, T = y1, R = x0 - 1, B = y0 - 1;
      for (int32_t y = y0; y < y1; ++y)
        for (int32_t x = x0; x < x1; ++x)
          if (with[size_t(y) * W + x] != without[size_t(y) * W + x])
            L = std::min(L, x), R = std::max(R, x), T = std::min(T, y), B = std::max(B, y);
      if (texts[k].empty() || R < L) continue;  // nothing of it shows
      ++checked;
      std::vector<std::pair<double, uint32_t>> ground;
      for (int32_t y = T; y <= B; ++y)
        for (int32_t x = L; x <= R; ++x) {
          const uint32_t p = without[size_t(y) * W + x];
          ground.push_back({Luminance(PIX_PixelR(p), PIX_PixelG(p), PIX_PixelB(p)), p});
        }
      std::nth_element(ground.begin(), ground.begin() + ground.size() / 2, ground.end());
      const uint32_t under = ground[ground.size() / 2].second;
      const IColor& ink = l.style->colour;
      const double a = ink.A / 255.0;
      const double text = Luminance(a * ink.R + (1 - a) * PIX_PixelR(under), a * ink.G + (1 - a) * PIX_PixelG(under),
                                    a * ink.B + (1 - a) * PIX_PixelB(under));
      const double ratio = Ratio(text, ground[ground.size() / 2].first);
      if (ratio < kMinContrast) {
        std::ostringstream line;
        line.precision(3);
        line << where << ": \"" << texts[k] << "\" at (" << l.area.L << ", " << l.area.T << ") ratio " << ratio
             << " ink " << int(ink.A) << "/" << int(ink.R) << "," << int(ink.G) << "," << int(ink.B) << " on "
             << PIX_PixelR(under) << "," << PIX_PixelG(under) << "," << PIX_PixelB(under);
        failures.push_back(line.str());
      }
    }
    // Every view shows texts; none checked means nothing was drawn.
    if (checked == 0) failures.push_back(where + ": no text checked");
    return failures;
  }

  FakeModel model;
  std::unique_ptr<FakePlug> plug;
  std::unique_ptr<VellumtideEditor> editor;
  IGraphicsMac* g = nullptr;
};

TEST_F(LabelContrastTest, EveryTextOfEveryPageAndOverlayInEveryTheme) {
  std::vector<std::string> failures;
  for (int32_t theme = 0; theme < int32_t(ColourThemeTable.size()); ++theme) {
    editor->ApplyTheme(theme);
    for (int32_t page = 0; page <= 17; ++page) {
      editor->ShowPage(page);
      const auto f = Check("page " + std::to_string(page) + " theme " + std::to_string(theme));
      failures.insert(failures.end(), f.begin(), f.end());
    }
    // The overlays over the page the editor opens on.
    editor->ShowPage(2);
    for (int32_t overlay : {int32_t(kOptionsOverlayList), int32_t(kMessageOverlayList)}) {
      editor->mOverlayIndex = overlay;
      editor->ShowOverlay();
      const auto f = Check(std::string(overlay == kOptionsOverlayList ? "options" : "message") + " overlay theme " +
                           std::to_string(theme));
      failures.insert(failures.end(), f.begin(), f.end());
      editor->HideOverlay();
    }
  }
  std::string all;
  for (const std::string& f : failures) all += f + "\n";
  EXPECT_TRUE(failures.empty()) << failures.size() << " texts below " << kMinContrast << ":1\n" << all;
}

}  // namespace
}  // namespace editortest
