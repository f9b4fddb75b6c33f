// Knobs, faders and bars: whatever turns or slides with its value. The
// first frame shows the minimum and the last the maximum.
#include <cmath>

#include "editor/tools/art_families.h"
#include "editor/tools/art_style.h"

namespace art {

namespace {

// The knob's travel: 270 degrees around the bottom gap.
constexpr double kStart = -135.0, kEnd = 135.0;
double AngleOf(double t) { return kStart + (kEnd - kStart) * t; }

}  // namespace

std::vector<std::string> Texts(std::initializer_list<std::string_view> texts) {
  std::vector<std::string> out;
  for (std::string_view t : texts) out.emplace_back(t);
  return out;
}

FrameDrawer Knob(KnobLook k) {
  return [k](Canvas& c, int frame, int frames) {
    const double t = FrameValue(frame, frames);
    const double body = k.radius - k.arcWidth / 2 - std::max(2.0, k.radius * 0.1);
    const Colour arc = k.kind == KnobKind::Depth ? kMod : kAccent;
    const bool split = k.kind == KnobKind::Split || k.kind == KnobKind::Depth;
    if (!k.title.empty()) {
      // A titled knob stands on a plate like the selector tiles beside it.
      c.RoundRect(0, 0, c.Width(), c.Height(), 4, kPanelEdge);
      c.RoundRect(1, 1, c.Width() - 2, c.Height() - 2, 3.5, Mix(kPanel, kButtonDark, 0.5));
    }

    if (k.kind == KnobKind::Cover) {
      // Hides the knob under it: the panel's own colour over the whole
      // travel, and an empty, dimmed knob.
      c.Disc(k.cx, k.cy, k.radius + k.arcWidth / 2 + 2, kPanel);
      c.Arc(k.cx, k.cy, k.radius, k.arcWidth, kStart, kEnd, kTrack, 0.5);
      c.Disc(k.cx, k.cy + 1.5, body + 1, kBlack, 0.35);
      c.DiscGradient(k.cx, k.cy, body, Scale(kKnobTop, 0.6), Scale(kKnobBottom, 0.7));
      c.Line(k.cx - body * 0.3, k.cy, k.cx + body * 0.3, k.cy, 2.0, kInkFaint);
      return;
    }

    // Track and value.
    c.Arc(k.cx, k.cy, k.radius, k.arcWidth, kStart, kEnd, kTrack);
    const double from = split ? 0.0 : kStart, to = AngleOf(t);
    if (std::fabs(to - from) > 0.5) c.Arc(k.cx, k.cy, k.radius, k.arcWidth, from, to, arc);
    if (split) {
      // The centre mark, just outside the track.
      const double r0 = k.radius + k.arcWidth / 2 + 0.5, r1 = r0 + std::max(2.0, k.arcWidth * 0.6);
      c.Line(k.cx, k.cy - r0, k.cx, k.cy - r1, 1.5, kInkDim);
    }

    // Body: shadow, lit from above, dark rim.
    c.Disc(k.cx, k.cy + 1.5, body + 1, kBlack, 0.45);
    c.Disc(k.cx, k.cy, body + 0.8, kKnobEdge);
    c.DiscGradient(k.cx, k.cy, body, kKnobTop, kKnobBottom);
    c.DiscGradient(k.cx, k.cy, body * 0.78, Scale(kKnobTop, 0.85), Scale(kKnobBottom, 1.05));

    // Pointer, from near the rim inwards, leaving the centre for the
    // modulation source shown there.
    const double a = AngleOf(t), w = std::max(2.0, body * 0.11);
    const Colour pointer = k.kind == KnobKind::Depth ? kMod : kInk;
    c.Line(Canvas::PolarX(k.cx, body * 0.5, a), Canvas::PolarY(k.cy, body * 0.5, a),
           Canvas::PolarX(k.cx, body * 0.9, a), Canvas::PolarY(k.cy, body * 0.9, a), w, pointer);

    if (!k.title.empty()) c.Text(k.title, 2, 3, c.Width() - 4, 15, c.Fit(k.title, c.Width() - 4, {9}, 6), kInkDim);
  };
}

FrameDrawer Fader(FaderLook f) {
  return [f](Canvas& c, int frame, int frames) {
    const double t = FrameValue(frame, frames);
    const double across = f.extent > 0 ? f.extent : (f.horizontal ? c.Height() : c.Width());
    const double length = f.horizontal ? c.Width() : c.Height();
    const double mid = across / 2;
    const double from = f.margin + f.capLength / 2, to = length - f.margin - f.capLength / 2;
    const double at = from + (to - from) * t;  // cap centre along the track
    // Maps (along, across) to the frame: along runs up for vertical faders.
    auto X = [&](double along, double acr) { return f.horizontal ? along : acr; };
    auto Y = [&](double along, double acr) { return f.horizontal ? acr : length - along; };
    auto Box = [&](double a0, double a1, double c0, double c1, double r, Colour col, double alpha) {
      const double x0 = std::min(X(a0, c0), X(a1, c1)), x1 = std::max(X(a0, c0), X(a1, c1));
      const double y0 = std::min(Y(a0, c0), Y(a1, c1)), y1 = std::max(Y(a0, c0), Y(a1, c1));
      c.RoundRect(x0, y0, x1 - x0, y1 - y0, r, col, alpha);
    };

    for (int i = 0; i < f.ticks; ++i) {
      const double p = from + (to - from) * i / std::max(1, f.ticks - 1);
      Box(p - 0.5, p + 0.5, 0.5, mid - f.trackWidth / 2 - 1.5, 0, kInkFaint, 1.0);
    }
    Box(f.margin, length - f.margin, mid - f.trackWidth / 2, mid + f.trackWidth / 2, f.trackWidth / 2, kWell, 1.0);
    Box(f.margin, at, mid - f.trackWidth / 2 + 0.5, mid + f.trackWidth / 2 - 0.5, f.trackWidth / 2, kAccent, 0.9);
    // Cap: shadow, body, a line across its middle.
    Box(at - f.capLength / 2 + 0.5, at + f.capLength / 2 + 0.5, mid - f.capWidth / 2 + 1, mid + f.capWidth / 2 + 1,
        2.0, kBlack, 0.4);
    Box(at - f.capLength / 2, at + f.capLength / 2, mid - f.capWidth / 2, mid + f.capWidth / 2, 2.0, kButtonEdge,
        1.0);
    Box(at - f.capLength / 2 + 1, at + f.capLength / 2 - 1, mid - f.capWidth / 2 + 1, mid + f.capWidth / 2 - 1, 1.5,
        kKnobTop, 1.0);
    Box(at - 0.75, at + 0.75, mid - f.capWidth / 2 + 2, mid + f.capWidth / 2 - 2, 0, kInk, 1.0);
  };
}

FrameDrawer StepBar(StepBarLook s) {
  return [s](Canvas& c, int frame, int frames) {
    const double t = FrameValue(frame, frames);
    // Two pixels each side stay clear: neighbouring steps overlap there.
    const double x = 3, w = c.Width() - 6, top = 1, bottom = c.Height() - 1, h = bottom - top;
    c.RoundRect(x, top, w, h, 2, kWell);
    // The 2-pixel cap runs from the bottom (0) to the top (1); the bar fills
    // between it and its base.
    const double cap = (bottom - 3) - (h - 4) * t;
    const double base = s.split ? top + h / 2 : bottom - 1;
    if (s.split) c.Fill(x, base - 0.5, w, 1, kInkFaint);
    const double y0 = std::min(base, cap + 1), y1 = std::max(base, cap + 1);
    if (y1 - y0 > 0) c.Fill(x + 1, y0, w - 2, y1 - y0, kAccentDeep);
    c.Fill(x + 1, cap, w - 2, 2, kAccent);
  };
}

FrameDrawer MiniBar(MiniBarLook m) {
  return [m](Canvas& c, int frame, int frames) {
    const double t = FrameValue(frame, frames);
    const double titleH = c.Height() * 0.45;
    c.Text(m.title, 0, 0, c.Width(), titleH, c.Fit(m.title, c.Width(), {8}), kInkDim);
    const double x = 2, y = titleH + 1, w = c.Width() - 4, h = c.Height() - titleH - 3;
    c.RoundRect(x, y, w, h, 2, kWell);
    if (m.segments > 0) {
      const double gap = 1, sw = (w - 2 - gap * (m.segments - 1)) / m.segments;
      const int lit = int(std::lround(t * m.segments));
      for (int i = 0; i < m.segments; ++i)
        c.Fill(x + 1 + i * (sw + gap), y + 1, sw, h - 2, i < lit ? kAccent : kTrack);
    } else if (t > 0) {
      c.Fill(x + 1, y + 1, (w - 2) * t, h - 2, kAccent);
    }
  };
}

}  // namespace art
