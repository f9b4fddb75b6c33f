// Selectors, switches, lamps, step cells and buttons: whatever shows a state
// or a choice. Selectors write each choice's own text; switches differ
// between their off and on frames.
#include <cmath>

#include "editor/tools/art_families.h"
#include "editor/tools/art_style.h"

namespace art {

namespace {

// Text fitted into a box: one line at the largest size from `size` down
// that fits, or, when that is small and the box is high enough, two lines
// broken after the blank or slash nearest the middle, if they come larger.
void BoxText(Canvas& c, const std::string& text, double x, double y, double w, double h, int size, Colour colour) {
  // The last argument lets the text shrink to size 5, below the default floor of 6 in Fit.
  const Font one = c.Fit(text, w, {size}, 5);
  size_t cut = std::string::npos;
  // Distances from the middle are compared doubled, which keeps them whole for odd lengths. In
  // "A/B C" (5 characters) the slash at 1 scores 3 and the blank at 3 scores 1, so the blank wins.
  // On a tie the earlier one stays.
  for (size_t i = 0; i < text.size(); ++i)
    if ((text[i] == ' ' || text[i] == '/') &&
        (cut == std::string::npos || std::abs(int(2 * i) - int(text.size())) < std::abs(int(2 * cut) - int(text.size()))))
      cut = i;
  // Losing one size is accepted before a break is tried, so a text wanted at 10 stays on one line
  // at 9. Without a blank or slash there is nothing to break at.
  if (one.size >= size - 1 || h < 20 || cut == std::string::npos) {
    c.Text(text, x, y, w, h, one, colour);
    return;
  }
  // A slash stays at the end of the first line, while a blank is dropped: "S/H" gives "S/" and
  // "H".
  const std::string a = text.substr(0, text[cut] == '/' ? cut + 1 : cut), b = text.substr(cut + 1);
  // Each line gets half the height, so the size is capped there as well: a box 22 high allows at
  // most 11.
  const int most = std::min(size, int(h / 2));
  // Both lines take the smaller of the two fitted sizes so that they match.
  const Font two{std::min(c.Fit(a, w, {most}, 5).size, c.Fit(b, w, {most}, 5).size)};
  if (two.size <= one.size) {
    c.Text(text, x, y, w, h, one, colour);
    return;
  }
  // The two boxes overlap by two pixels around the middle. This draws the lines together: their
  // centres lie h / 2 - 1 apart instead of h / 2.
  c.Text(a, x, y, w, h / 2 + 1, two, colour);
  c.Text(b, x, y + h / 2 - 1, w, h / 2 + 1, two, colour);
}

// A recessed display box.
void Well(Canvas& c, double x, double y, double w, double h) {
  // The edge is a full rectangle and the inside is painted over it one pixel smaller on each side,
  // which leaves a one-pixel border. The order matters.
  c.RoundRect(x, y, w, h, 3, kWellEdge);
  c.RoundRect(x + 1, y + 1, w - 2, h - 2, 2.5, kWell);
}

// A raised button face, pressed or not.
void ButtonFace(Canvas& c, double x, double y, double w, double h, bool pressed, double radius = 3) {
  // The shadow sits one pixel lower than the face, and both are h - 1 high, so together they fill
  // exactly h and the bottom row shows only shadow. Callers centre their text in h - 1 for that
  // reason.
  c.RoundRect(x, y + 1, w, h - 1, radius, kBlack, 0.5);
  c.RoundRect(x, y, w, h - 1, radius, pressed ? kAccent : kButtonEdge);
  if (pressed)
    c.RoundRectGradient(x + 1, y + 1, w - 2, h - 3, radius - 0.5, Scale(kAccentDeep, 1.25), kAccentDeep);
  else
    c.RoundRectGradient(x + 1, y + 1, w - 2, h - 3, radius - 0.5, kButton, kButtonDark);
}

// The triangle points down, is 5 wide and 3 high, and ends 2 pixels left of `right`. Callers that
// draw it keep 8 pixels free of text.
void MenuMark(Canvas& c, double right, double cy) {
  c.Polygon({right - 7, cy - 1.5, right - 2, cy - 1.5, right - 4.5, cy + 1.5}, kInkDim);
}

// A small round lamp.
void LampDot(Canvas& c, double cx, double cy, double r, bool on) {
  if (on) {
    // The glow reaches 2 pixels beyond r, so a caller has to leave that room around the lamp. It
    // goes first, as the lamp and its highlight are painted over it.
    c.Disc(cx, cy, r + 2, kAccent, 0.25);
    c.Disc(cx, cy, r, kAccent);
    c.Disc(cx - r * 0.25, cy - r * 0.3, r * 0.45, Mix(kAccent, kWhite, 0.6));
  } else {
    c.Disc(cx, cy, r, kBlack);
    c.Disc(cx, cy, r - 1, kTrack);
  }
}

}  // namespace

// The title is placed first and takes its share of the frame; the face is then drawn in the box
// that remains. The look is captured by value, so the drawer stays valid after this call returns.
FrameDrawer Choice(ChoiceLook k) {
  return [k](Canvas& c, int frame, int frames) {
    const double W = c.Width(), H = c.Height();
    // Used by the Lamp face alone. A strip of one frame counts as off, although its only frame is
    // also its last.
    const bool on = frame == frames - 1 && frames > 1;
    double bx = 0, by = 0, bw = W, bh = H;  // the display box
    if (k.titlePlace == TitlePlace::Top) {
      // Big tiles get a plate behind title and box.
      const bool tile = H >= 40;
      // Outside tiles the title takes 38% of the height but at least 9 pixels: H = 30 gives 11, H
      // = 20 gives 9 rather than 7.
      const double th = tile ? 18 : std::max(9.0, std::floor(H * 0.38));
      if (tile) {
        c.RoundRect(0, 0, W, H, 4, kPanelEdge);
        c.RoundRect(1, 1, W - 2, H - 2, 3.5, Mix(kPanel, kButtonDark, 0.5));
      }
      c.Text(k.title, 2, tile ? 3 : 0, W - 4, th - (tile ? 3 : 0), c.Fit(k.title, W - 4, {tile ? 9 : 7}, 6), kInkDim);
      if (tile) {
        // Segments use all the height there is, other faces at most 24, centred in the space below
        // the title. For H = 60 a Value box is 24 high and by = 18 + (60 - 18 - 4 - 24) / 2 = 25.
        const double boxH = k.face == ChoiceFace::Segments ? H - th - 8 : std::min(24.0, H - th - 8);
        bx = 5, bw = W - 10, bh = boxH, by = th + (H - th - 4 - boxH) / 2;
      } else {
        by = th, bh = H - th;
      }
    } else if (k.titlePlace == TitlePlace::Left) {
      const double tw = std::floor(W * 0.4);
      c.Text(k.title, 1, 0, tw - 1, H, {7}, kInkDim, Align::Left);
      bx = tw, bw = W - tw;
    }

    switch (k.face) {
      case ChoiceFace::Value: {
        Well(c, bx, by, bw, bh);
        const double mark = k.menu ? 8 : 0;
        // Frames past the end of the list repeat the last text. The list must hold at least one,
        // or the index would be -1.
        BoxText(c, k.texts[size_t(std::min<int>(frame, int(k.texts.size()) - 1))], bx + 3, by + 1, bw - 6 - mark,
                bh - 2, k.textSize, kInk);
        if (k.menu) MenuMark(c, bx + bw - 2, by + bh / 2);
        break;
      }
      case ChoiceFace::Segments: {
        Well(c, bx, by, bw, bh);
        const int n = int(k.texts.size());
        // The well's two edge pixels are left out before dividing: a box 62 wide with three texts
        // gives segments of 20, starting at 1, 21 and 41 from its left.
        const double sw = (bw - 2) / n;
        for (int i = 0; i < n; ++i) {
          const double sx = bx + 1 + i * sw;
          // The lit plate starts one pixel in, which leaves the column at sx to the divider. The
          // first segment needs no divider because the well's edge is there.
          if (i == frame) c.RoundRect(sx + 1, by + 2, sw - 2, bh - 4, 2, kAccentDeep);
          if (i > 0) c.Fill(sx, by + 3, 1, bh - 6, kWellEdge);
          BoxText(c, k.texts[size_t(i)], sx + 2, by + 1, sw - 4, bh - 2, k.textSize, i == frame ? kInk : kInkFaint);
        }
        break;
      }
      case ChoiceFace::Lamp: {
        // The face is drawn released in both states; only the lamp and the ink of the label tell
        // them apart.
        ButtonFace(c, bx, by, bw, bh, false);
        // The radius shrinks in low boxes to keep the lamp inside the face: a height of 12 gives
        // 3.
        const double r = std::min(4.0, bh / 2 - 3);
        LampDot(c, bx + 4 + r, by + bh / 2 - 0.5, r, on);
        // The lamp ends at bx + 4 + 2 * r and its glow 2 pixels further, exactly where the label's
        // box begins.
        const double tx = bx + 2 * r + 6;
        BoxText(c, k.texts.front(), tx, by, bw - (tx - bx) - 2, bh - 1, k.textSize, on ? kInk : kInkDim);
        break;
      }
    }
  };
}

FrameDrawer ModSourceTag(std::vector<std::string> sources) {
  return [sources](Canvas& c, int frame, int) {
    const double W = c.Width(), H = c.Height();
    // The frame indexes the list directly, so there must be a source for every frame of the strip.
    const std::string& s = sources[size_t(frame)];
    if (frame == 0) {
      c.Text(s, 0, 0, W, H, {7}, kInkFaint);
      return;
    }
    const Font f = c.Fit(s, W - 8, {8}, 6);
    // The plate leaves 4 pixels on each side of the text. The limit to W matters when even size 6
    // is too wide, since Fit then returns that size anyway.
    const double tw = std::min(W, c.TextWidth(s, f) + 8.0), th = 13;
    c.RoundRect((W - tw) / 2, (H - th) / 2, tw, th, 3, kWell, 0.9);
    c.RoundRectOutline((W - tw) / 2, (H - th) / 2, tw, th, 3, 1, kMod, 0.7);
    c.Text(s, 0, 0, W, H, f, kMod);
  };
}

FrameDrawer Toggle() {
  return [](Canvas& c, int frame, int) {
    const double W = c.Width(), H = c.Height();
    const bool on = frame > 0;
    // A slot with a lever that stands up when on.
    const double sw = W * 0.5, sx = (W - sw) / 2;
    c.RoundRect(sx - 1, 1, sw + 2, H - 2, sw / 2 + 1, kWellEdge);
    c.RoundRect(sx, 2, sw, H - 4, sw / 2, on ? kAccentDeep : kWell);
    // The lever is two pixels narrower than the slot, which leaves a gap of one pixel all round.
    // With W = 20 and H = 30 it is 8 across, with its top at 19 when off and at 3 when on.
    const double lever = sw - 2, ly = on ? 3 : H - 3 - lever;
    c.Disc(W / 2, ly + lever / 2 + 1, lever / 2, kBlack, 0.5);
    c.DiscGradient(W / 2, ly + lever / 2, lever / 2, kKnobTop, kKnobBottom);
    c.Disc(W / 2, ly + lever / 2, lever / 5, on ? kAccent : kInkFaint);
  };
}

FrameDrawer Lamp(bool big) {
  return [big](Canvas& c, int frame, int) {
    // The radius follows the height alone, so a frame narrower than it is high would cut the lamp
    // at the sides.
    const double r = c.Height() / 2.0, cx = c.Width() / 2.0, cy = r;
    const bool on = frame > 0;
    if (big) {
      // A round push switch: dark rim, face lit white when on.
      c.Disc(cx, cy + 1, r - 1, kBlack, 0.5);
      c.Disc(cx, cy, r - 1, Scale(kWhite, 0.32));
      c.DiscGradient(cx, cy, r - 2.5, on ? Scale(kWhite, 0.95) : Scale(kWhite, 0.24),
                     on ? Scale(kWhite, 0.78) : Scale(kWhite, 0.14));
      c.Disc(cx, cy, r * 0.28, on ? kWhite : Scale(kWhite, 0.45));
    } else {
      c.Disc(cx, cy, r - 0.5, Scale(kWhite, 0.3));
      c.Disc(cx, cy, r - 2, on ? Scale(kWhite, 0.95) : Scale(kWhite, 0.12));
      if (on) c.Disc(cx - 1, cy - 1, r * 0.3, kWhite);
    }
  };
}

FrameDrawer Cell(CellLook k) {
  return [k](Canvas& c, int frame, int) {
    const double W = c.Width(), H = c.Height();
    const bool on = frame > 0;
    if (k.tinted) {
      // The editor writes the step number in light grey over the cell and
      // then multiplies both by a theme colour; the face stays near black
      // in both frames, so that the number reads in the darkest tint, and
      // the lit cell shows by a wide bright rim.
      const double rim = on ? 2 : 1;
      c.RoundRect(1, 1, W - 2, H - 2, 3, Scale(kWhite, on ? 0.95 : 0.3));
      // The corner radius shrinks by half the rim width, to 2 when lit and 2.5 when not, and the
      // face shrinks by the rim on all sides.
      c.RoundRect(1 + rim, 1 + rim, W - 2 - 2 * rim, H - 2 - 2 * rim, 3 - rim / 2, Scale(kWhite, 0.06));
    } else {
      c.RoundRect(1, 1, W - 2, H - 2, 3, on ? kAccent : kWellEdge);
      c.RoundRect(2, 2, W - 4, H - 4, 2.5, on ? kAccentDeep : kWell);
    }
    // The dot comes last so that the face does not cover it.
    if (k.marked) c.Disc(W / 2, H / 2, 2.5, on ? kAccent : kInkFaint);
  };
}

namespace {

// Positions are fractions of h, half the glyph's size, and so scale with it, while stroke widths
// stay fixed in pixels. y grows downwards. The left and right glyphs mirror each other, so a
// change to one belongs in its partner too.
void DrawGlyph(Canvas& c, Glyph g, double cx, double cy, double s, Colour ink) {
  const double h = s / 2;
  switch (g) {
    case Glyph::None:
      break;
    case Glyph::ArrowLeft:
      c.Polygon({cx + h * 0.6, cy - h, cx + h * 0.6, cy + h, cx - h * 0.7, cy}, ink);
      break;
    case Glyph::ArrowRight:
      c.Polygon({cx - h * 0.6, cy - h, cx - h * 0.6, cy + h, cx + h * 0.7, cy}, ink);
      break;
    case Glyph::ChevronLeft:
      c.Polyline({cx + h * 0.4, cy - h, cx - h * 0.5, cy, cx + h * 0.4, cy + h}, 2.0, ink);
      break;
    case Glyph::ChevronRight:
      c.Polyline({cx - h * 0.4, cy - h, cx + h * 0.5, cy, cx - h * 0.4, cy + h}, 2.0, ink);
      break;
    case Glyph::ShiftLeft:
      c.Polygon({cx - h, cy, cx - h * 0.1, cy - h * 0.7, cx - h * 0.1, cy + h * 0.7}, ink);
      c.Fill(cx - h * 0.1, cy - 1, h * 1.1, 2, ink);
      c.Fill(cx + h - 1.5, cy - h * 0.8, 1.5, h * 1.6, ink);
      break;
    case Glyph::ShiftRight:
      c.Polygon({cx + h, cy, cx + h * 0.1, cy - h * 0.7, cx + h * 0.1, cy + h * 0.7}, ink);
      c.Fill(cx - h, cy - 1, h * 1.1, 2, ink);
      c.Fill(cx - h, cy - h * 0.8, 1.5, h * 1.6, ink);
      break;
    case Glyph::Invert:
      // A ramp falling (the rising one turned upside down), with its axis.
      c.Fill(cx - h, cy - 0.5, 2 * h, 1, ink, 0.35);
      // Four points give two falling ramps joined by the vertical jump at cx.
      c.Polyline({cx - h, cy - h * 0.8, cx, cy + h * 0.8, cx, cy - h * 0.8, cx + h, cy + h * 0.8}, 1.5, ink);
      break;
    case Glyph::Reverse:
      // A ramp running backwards, with an arrow to the left under it.
      c.Polyline({cx - h, cy + h * 0.3, cx - h, cy - h * 0.8, cx, cy + h * 0.3, cx, cy - h * 0.8, cx + h,
                  cy + h * 0.3},
                 1.5, ink);
      // The shaft begins at -0.6 h, inside the arrow head whose base is at -0.5 h, so no gap shows
      // between them.
      c.Line(cx - h * 0.6, cy + h * 0.85, cx + h, cy + h * 0.85, 1.2, ink);
      c.Polygon({cx - h, cy + h * 0.85, cx - h * 0.5, cy + h * 0.55, cx - h * 0.5, cy + h * 1.15}, ink);
      break;
    case Glyph::Copy:
      // The rear sheet is fainter and drawn first. Both are outlines, so its lines remain visible
      // through the front one.
      c.RoundRectOutline(cx - h * 0.9, cy - h * 0.9, h * 1.2, h * 1.3, 1.5, 1.3, ink, 0.6);
      c.RoundRectOutline(cx - h * 0.3, cy - h * 0.4, h * 1.2, h * 1.3, 1.5, 1.3, ink);
      break;
    case Glyph::Paste:
      c.RoundRectOutline(cx - h * 0.75, cy - h * 0.75, h * 1.5, h * 1.75, 1.5, 1.3, ink);
      // The clip spans -0.95 h to -0.55 h and so straddles the board's top edge at -0.75 h.
      c.RoundRect(cx - h * 0.35, cy - h * 0.95, h * 0.7, h * 0.4, 1, ink);
      c.Fill(cx - h * 0.4, cy + h * 0.05, h * 0.8, 1.2, ink, 0.7);
      c.Fill(cx - h * 0.4, cy + h * 0.45, h * 0.8, 1.2, ink, 0.7);
      break;
  }
}

}  // namespace

FrameDrawer Button(ButtonLook k) {
  return [k](Canvas& c, int frame, int) {
    const double W = c.Width(), H = c.Height();
    const bool pressed = frame > 0;
    // The half-pixel inset puts the outline through the centres of the outermost pixels, where
    // Shape gives a cover of 0.5, so the rim comes out soft.
    ButtonFace(c, 0.5, 0.5, W - 1, H - 1, pressed);
    const Colour ink = pressed ? kWhite : kInk;
    // A glyph takes precedence: with one set, neither the label nor the menu mark is drawn.
    if (k.glyph != Glyph::None) {
      DrawGlyph(c, k.glyph, W / 2, H / 2 - 0.5, std::min(W, H) * 0.5, ink);
    } else {
      const double mark = k.menu ? 8 : 0;
      // The text is fitted 2 pixels narrower than its box to keep it off the rim. With a menu mark
      // the box loses 8 on the right, which moves the label's centre 4 to the left.
      c.Text(k.label, 2, 0, W - 4 - mark, H - 1, c.Fit(k.label, W - 6 - mark, {k.labelSize}), ink);
      if (k.menu) MenuMark(c, W - 3, H / 2 - 0.5);
    }
  };
}

FrameDrawer TextButton(std::string label, bool menu) {
  // The values are matched to ButtonLook's fields by position, so reordering those fields would
  // change their meaning here.
  return Button({Glyph::None, std::move(label), 10, menu});
}

FrameDrawer ResetButton() {
  return [](Canvas& c, int frame, int) {
    const double W = c.Width();
    const bool pressed = frame > 0;
    // Sizes here are fixed, not taken from the frame: the rim spans 22 pixels across and the
    // caption ends at row 38, so a smaller frame cuts the picture.
    const double r = 10, cx = W / 2, cy = 12;
    c.Disc(cx, cy + 1.5, r + 1, kBlack, 0.5);
    c.Disc(cx, cy, r + 1, Scale(kRed, 0.35));
    c.DiscGradient(cx, cy, r, pressed ? Scale(kRed, 0.75) : Mix(kRed, kWhite, 0.25),
                   pressed ? Scale(kRed, 0.55) : Scale(kRed, 0.8));
    c.Text("RESET", 0, 26, W, 12, {9}, kInkDim);
  };
}

FrameDrawer LabelSwitch(std::vector<std::string> labels, int textSize) {
  return [labels, textSize](Canvas& c, int frame, int) {
    const double W = c.Width(), H = c.Height();
    const bool lit = frame > 0;
    ButtonFace(c, 0.5, 0.5, W - 1, H - 1, lit);
    // Every frame needs its own label, as the index is not limited to the list.
    const std::string& s = labels[size_t(frame)];
    c.Text(s, 2, 0, W - 4, H - 1, c.Fit(s, W - 6, {textSize}), lit ? kWhite : kInk);
  };
}

FrameDrawer PageVariantSwitch(double faceLeft) {
  return [faceLeft](Canvas& c, int frame, int) {
    // Only the face right of the tap-swell knob is drawn; the rest of the
    // frame lies under that knob and stays clear.
    const double W = c.Width(), H = c.Height(), w = W - faceLeft;
    // The face looks pressed in both frames because one of the two pages is always chosen; only
    // the letter changes.
    ButtonFace(c, faceLeft, 0.5, w - 0.5, H - 1, true);
    c.Text(frame == 0 ? "A" : "B", faceLeft, 0, w, H - 1, {11}, kWhite);
  };
}

}  // namespace art
