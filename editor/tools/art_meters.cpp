// Meters and the activity lamp: each frame shows a little more than the one
// before, from nothing (the first frame) to full (the last).
#include <algorithm>
#include <cmath>

#include "editor/tools/art_families.h"
#include "editor/tools/art_style.h"

namespace art {

FrameDrawer LevelMeter() {
  return [](Canvas& c, int frame, int frames) {
    const double t = FrameValue(frame, frames);
    const double W = c.Width(), H = c.Height();
    c.RoundRect(0, 0, W, H, 3, kWellEdge);
    c.RoundRect(1, 1, W - 2, H - 2, 2.5, kWell);
    // Segments of 2 pixels with 1-pixel gaps, from the bottom up; the top
    // ones turn amber, then red.
    const double x = 4, w = W - 8, bottom = H - 3, top = 3;
    const int segments = int((bottom - top + 1) / 3);
    // The segment at the level lights in part, so every frame shows more
    // than the one before.
    const double level = t * segments;
    for (int i = 0; i < segments; ++i) {
      const double y = bottom - 3 * i - 2;
      const double at = double(i) / segments;
      const Colour hue = at >= 0.85 ? kRed : at >= 0.65 ? kAccent : kGreen;
      const double lit = std::clamp(level - i, 0.0, 1.0);
      c.Fill(x, y, w, 2, Mix(Scale(hue, 0.18), hue, lit));
    }
  };
}

FrameDrawer LevelLight() {
  return [](Canvas& c, int frame, int frames) {
    const double t = FrameValue(frame, frames);
    const double W = c.Width(), H = c.Height();
    c.Fill(0, 0, W, H, Scale(kWhite, 0.1));
    // The bar, in white so that the editor's tint gives it the unit's
    // colour; its top row is partly covered between whole pixels.
    const double inner = H - 2, level = inner * t;
    if (level > 0) c.Fill(1, H - 1 - level, W - 2, level, kWhite);
  };
}

FrameDrawer ActivityLed() {
  return [](Canvas& c, int frame, int frames) {
    const double t = FrameValue(frame, frames);
    const double r = c.Width() / 2.0, cx = r, cy = c.Height() / 2.0;
    const Colour dark{72, 54, 22}, bright{255, 212, 96};
    c.Disc(cx, cy, r - 0.5, kBlack);
    c.Disc(cx, cy, r - 1.5, Mix(dark, bright, t * 0.8));
    // The lit core grows with the activity.
    if (t > 0) c.Disc(cx, cy, (r - 2) * (0.25 + 0.75 * t), Mix(kAccent, bright, t), 0.5 + 0.5 * t);
    c.Disc(cx - r * 0.3, cy - r * 0.3, r * 0.22, kWhite, 0.15 + 0.5 * t);
  };
}

}  // namespace art
