// Pictures placed at a position: the background with the editor's panel
// structure, the tab rows, lane captions, the time scale, the row diagrams,
// the logo, the alert sign and the maker's badge.
#include <cmath>

#include "editor/tools/art_families.h"
#include "editor/tools/art_style.h"
#include "shared/preset_paths.h"

namespace art {

namespace {

void Panel(Canvas& c, double x, double y, double w, double h, Colour face = kPanel) {
  c.RoundRect(x, y, w, h, 6, kPanelEdge);
  c.RoundRect(x + 1, y + 1, w - 2, h - 2, 5, face);
}

// A recessed box of the pictures, rounder than the controls' one.
void PictureWell(Canvas& c, double x, double y, double w, double h) {
  c.RoundRect(x, y, w, h, 4, kWellEdge, 0.7);
  c.RoundRect(x + 1, y + 1, w - 2, h - 2, 3.5, kWell);
}

// A group box of the bottom bar: an outline with its title set into the
// top edge.
void Group(Canvas& c, double x, double y, double w, double h, std::string_view title) {
  c.RoundRectOutline(x, y, w, h, 5, 1, kPanelEdge);
  const Font f{8};
  const double tw = c.TextWidth(title, f) + 8;
  c.Fill(x + (w - tw) / 2, y - 1, tw, 3, kFooter);
  c.Text(title, x, y - 6, w, 12, f, kInkFaint);
}

// The ground of a value label: the label's rectangle, one pixel larger.
void LabelPlate(Canvas& c, double x, double y, double w, double h, Colour plate) {
  c.RoundRect(x - 1, y - 1, w + 2, h + 2, 3, kLabelPlateEdge);
  c.RoundRect(x, y, w, h, 2.5, plate);
}

}  // namespace

// Coordinates below are the editor's: the line rows start at y 112 and lie
// 98 apart; the page area spans x 512 to 1062, the light column 1064 to
// 1120 and the master column 1122 to 1212.
FrameDrawer Background() {
  return [](Canvas& c, int, int) {
    c.Fill(0, 0, c.Width(), c.Height(), kGround);

    // Header: tap pad, parameter readout, preset display.
    c.Fill(0, 0, c.Width(), 64, kHeader);
    c.Fill(0, 64, c.Width(), 1, kPanelEdge);
    c.RoundRect(30, 8, 50, 55, 5, kButtonEdge);
    c.RoundRectGradient(31, 9, 48, 53, 4.5, kButton, kButtonDark);
    c.Text("TAP", 30, 11, 50, 12, {8}, kInkDim);
    // The wells run with the header's buttons (y 19 to 53) and hold the
    // readout and preset texts (y 31 to 53).
    PictureWell(c, 84, 21, 420, 34);
    c.Text("PARAMETER", 88, 8, 100, 12, {8}, kInkFaint, Align::Left);
    PictureWell(c, 561, 21, 466, 34);
    c.Fill(782, 26, 1, 24, kWellEdge);
    c.Text("PRESET", 565, 8, 100, 12, {8}, kInkFaint, Align::Left);

    // Delay-line strips: line number, input selector box, and the titles of
    // the five knob columns above the first strip.
    const char* columns[] = {"INPUT", "PAN", "FEEDBACK", "LEVEL", "FX SEND"};
    for (int k = 0; k < 5; ++k) c.Text(columns[k], 77 + 86 * k, 94, 80, 12, {9}, kInkDim);
    c.Text("IN", 38, 94, 30, 12, {9}, kInkDim);
    for (int line = 0; line < 4; ++line) {
      const double top = 108 + 98 * line;
      Panel(c, 20, top, 488, 96);
      c.Text(std::to_string(line + 1), 21, top, 18, 96, {14}, kInkFaint);
      PictureWell(c, 38, top + 42, 30, 25);
      for (int k = 0; k < 5; ++k) LabelPlate(c, 87 + 86 * k, top + 82, 60, 12, kStripLabelPlate);
    }

    // Page area (the slot area of the effect pages), light column with the
    // modulation tabs, master column.
    Panel(c, 512, 108, 550, 400);
    Panel(c, 1064, 108, 56, 400);
    Panel(c, 1122, 26, 90, 482);
    c.Text("MASTER FX", 1122, 10, 90, 12, {8}, kInkFaint);
    PictureWell(c, 1124, 30, 86, 24);
    c.Text("BYPASS", 1151, 80, 58, 24, {8}, kInkDim, Align::Left);
    for (int n = 0; n < 4; ++n) LabelPlate(c, 1124, 193 + 98 * n, 80, 12, kMasterLabelPlate);

    // Bottom bar and its groups.
    c.Fill(0, 516, c.Width(), 104, kFooter);
    c.Fill(0, 516, c.Width(), 1, kPanelEdge);
    c.RoundRect(45, 590, 62, 15, 3, kPaperPlate);
    Group(c, 181, 524, 134, 84, "MODULATION");
    Group(c, 326, 524, 142, 84, "DELAY");
    Group(c, 471, 524, 114, 84, "LIMITER");
    Group(c, 590, 524, 362, 84, "OUTPUT");
    Group(c, 957, 524, 158, 92, "METERS");
    Group(c, 1126, 524, 68, 84, "MASTER");
    for (int line = 0; line < 4; ++line)
      c.Text(std::to_string(line + 1), 961 + 20 * line, 602, 18, 10, {7}, kInkFaint);
    c.Text("OUT", 1043, 602, 24, 10, {7}, kInkFaint);
    c.Text("IN", 1072, 602, 39, 10, {7}, kInkFaint);
  };
}

FrameDrawer Tabs(std::vector<std::string> names, bool vertical) {
  return [names, vertical](Canvas& c, int frame, int frames) {
    // A strip of one frame is the row's inactive look: no tab lit.
    const int lit = frames > 1 ? frame : -1;
    const int n = int(names.size());
    const double step = (vertical ? c.Height() : c.Width()) / double(n);
    for (int i = 0; i < n; ++i) {
      const bool on = i == lit;
      const double x = vertical ? 0 : i * step, y = vertical ? i * step : 0;
      const double w = vertical ? c.Width() : step, h = vertical ? step : c.Height();
      // Greys only: the editor tints tabs with theme colours by multiplying.
      const Colour face = on ? Scale(kWhite, 0.8) : Scale(kWhite, 0.16);
      const Colour ink = on ? Scale(kWhite, 0.08) : Scale(kWhite, 0.6);
      c.RoundRect(x + 1, y + 1, w - 2, h - 2, 4, Scale(kWhite, on ? 0.95 : 0.26));
      c.RoundRect(x + 2, y + 2, w - 4, h - 4, 3.5, face);
      if (vertical)
        c.TextUp(names[size_t(i)], x, y, w, h, {10}, ink);
      else
        c.Text(names[size_t(i)], x, y, w, h, c.Fit(names[size_t(i)], w - 8, {10}), ink);
    }
  };
}

FrameDrawer LaneCaption(std::string name) {
  return [name](Canvas& c, int, int) {
    const double W = c.Width(), H = c.Height();
    // White on dark grey: the editor multiplies it with the lane's colour.
    c.RoundRect(1, 0, W - 2, H, 4, Scale(kWhite, 0.3));
    c.RoundRect(2, 1, W - 4, H - 2, 3.5, Scale(kWhite, 0.1));
    if (H > W * 1.2)
      c.TextUp(name, 1, 0, W - 2, H, {10}, kWhite);
    else
      c.Text(name, 1, 0, W - 2, H, c.Fit(name, W - 6, {9}), kWhite);
  };
}

FrameDrawer TimeScale() {
  return [](Canvas& c, int, int) {
    // The sliders' caps travel from x 8 to 278 over 1 to 4000 ms on a cubic
    // curve (the delay-time parameters' own shape).
    auto x = [](double ms) { return 8.0 + 270.0 * std::cbrt((ms - 1.0) / 3999.0); };
    const double labelled[] = {10, 100, 250, 500, 1000, 2000, 4000};
    const double minor[] = {1, 5, 20, 50, 200, 750, 1500, 3000};
    const double base = c.Height() - 1;
    c.Fill(x(1), base - 1, x(4000) - x(1) + 1, 1, kInkFaint);
    for (double ms : minor) c.Fill(std::round(x(ms)), base - 3, 1, 3, kInkFaint);
    for (double ms : labelled) {
      const double at = std::round(x(ms));
      c.Fill(at, base - 5, 1, 5, kInkDim);
      const std::string s = std::to_string(int(ms));
      const double w = c.TextWidth(s, {7});
      const double left = std::min(at - w / 2, c.Width() - w);
      c.Text(s, left, 0, w, base - 6, {7}, kInkDim, Align::Left);
    }
    c.Text("ms", 0, 0, 14, base - 6, {7}, kInkFaint, Align::Left);
  };
}

namespace {

void NodeBox(Canvas& c, double x, double y, double w, double h, std::string_view label, Colour edge) {
  c.RoundRect(x, y, w, h, 3, edge);
  c.RoundRect(x + 1, y + 1, w - 2, h - 2, 2.5, kWell);
  c.Text(label, x, y, w, h, {8}, kInk);
}

void Arrow(Canvas& c, double x1, double y1, double x2, double y2, Colour ink) {
  c.Line(x1, y1, x2 - 3, y2, 1.5, ink);
  c.Polygon({x2, y2, x2 - 5, y2 - 3, x2 - 5, y2 + 3}, ink);
}

}  // namespace

FrameDrawer LogicDiagram() {
  return [](Canvas& c, int, int) {
    // Two sources into the combining operation, out to the modulation bus.
    c.RoundRect(0, 0, c.Width(), c.Height(), 5, kPanelEdge, 0.6);
    NodeBox(c, 6, 8, 24, 16, "S1", kInkFaint);
    NodeBox(c, 6, 40, 24, 16, "S2", kInkFaint);
    c.Line(30, 16, 42, 16, 1.5, kInkDim);
    c.Line(42, 16, 50, 28, 1.5, kInkDim);
    c.Line(30, 48, 42, 48, 1.5, kInkDim);
    c.Line(42, 48, 50, 36, 1.5, kInkDim);
    c.Disc(56, 32, 10, kAccent);
    c.Disc(56, 32, 8.5, kWell);
    c.Text("f", 46, 22, 20, 20, {11}, kAccent);
    Arrow(c, 66, 32, 90, 32, kInkDim);
  };
}

FrameDrawer FeedbackDiagram() {
  return [](Canvas& c, int, int) {
    // The four lines' signals summed back into this line.
    c.RoundRect(0, 0, c.Width(), c.Height(), 5, kPanelEdge, 0.6);
    for (int j = 0; j < 4; ++j) {
      const double y = 4 + 14.5 * j;
      NodeBox(c, 6, y, 18, 12, std::to_string(j + 1), kInkFaint);
      c.Line(24, y + 6, 48, 32, 1.2, kInkDim);
    }
    c.Disc(54, 32, 8, kAccent);
    c.Disc(54, 32, 6.5, kWell);
    c.Line(50, 32, 58, 32, 1.5, kAccent);
    c.Line(54, 28, 54, 36, 1.5, kAccent);
    Arrow(c, 62, 32, 90, 32, kInkDim);
    c.Text("FB", 64, 36, 26, 14, {8}, kInkDim);
  };
}

FrameDrawer Logo() {
  return [](Canvas& c, int, int) {
    const double W = c.Width();
    // Echoes: one wave and its repeats, each smaller and fainter.
    for (int e = 0; e < 4; ++e) {
      const double amp = 16.0 * std::pow(0.62, e), x0 = 28 + 30 * e, alpha = 1.0 - 0.22 * e;
      std::vector<double> pts;
      for (int i = 0; i <= 40; ++i) {
        const double u = i / 40.0;
        pts.push_back(x0 + 60 * u);
        pts.push_back(38 - amp * std::sin(u * 2 * kPi) * std::sin(u * kPi));
      }
      c.Polyline(pts, 2.2, e == 0 ? kAccent : kInk, alpha);
    }
    c.Text("VELLUMTIDE", 0, 70, W, 24, c.Fit("VELLUMTIDE", W - 4, {22, false}), kInk);
    c.Text("STEREO MULTI-LINE DELAY", 0, 98, W, 14, {8}, kInkDim);
  };
}

FrameDrawer AlertSign() {
  return [](Canvas& c, int, int) {
    const double W = c.Width(), H = c.Height();
    c.Polygon({W / 2, 4, W - 3, H - 6, 3, H - 6}, kAccent);
    c.Polygon({W / 2, 11, W - 10, H - 10, 10, H - 10}, Scale(kAccent, 0.9));
    c.RoundRect(W / 2 - 2.5, 22, 5, 18, 2.5, kHeader);
    c.Disc(W / 2, 46, 3, kHeader);
  };
}

FrameDrawer MakerBadge() {
  return [](Canvas& c, int frame, int) {
    const double W = c.Width(), H = c.Height();
    const bool lit = frame > 0;
    c.RoundRectOutline(1, 1, W - 2, H - 2, 6, 1, lit ? kAccent : kPanelEdge);
    const std::string name(MakerFolderName);
    c.Text(name, 0, 8, W, 24, c.Fit(name, W - 10, {13}), lit ? kInk : kInkDim);
    c.Text("WEBSITE", 0, 32, W, 14, {7}, lit ? kAccent : kInkFaint);
  };
}

}  // namespace art
