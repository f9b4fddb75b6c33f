// Effect icons and the effect grids. An icon is a tile with the effect's
// name under a small graph: a wave as the effect shapes it, or the
// frequency response of a filter.
#include <cmath>
#include <cstdint>

#include "editor/tools/art_families.h"
#include "editor/tools/art_style.h"

namespace art {

namespace {

// The graph box in DrawIcon is cut from this size: 8 pixels off each side leave 80 for the curve,
// so one sample falls on each pixel column.
constexpr double kIconW = 96, kIconH = 64;

// A curve of the graph: heights 0 (bottom) to 1 (top) across 0..1.
struct Curve {
  // A plain function pointer, so the lambdas in CurvesOf must stay without captures; constants go
  // into their bodies.
  double (*height)(double u);
  bool main;  // in the accent colour; otherwise a faint reference
};

// Maps a signal of -1 to 1 onto heights 0.08 to 0.92, so a full-scale wave stays clear of the
// box's edges and zero lands on the centre line.
double Wave(double v) { return 0.5 + 0.42 * v; }
double Sine(double cycles, double u) { return std::sin(2 * kPi * cycles * u); }
// Magnitude of a filter on a log-frequency axis, as a height: 0 dB at 0.6.
double Level(double magnitude) { return std::clamp(0.6 + 0.12 * std::log2(magnitude), 0.0, 1.0); }
// Frequency relative to a corner at position at, over four octaves each way.
double Rel(double u, double at) { return std::exp2((u - at) * 8.0); }
double LowPass(double f, double order, double q) {
  if (order == 2) return 1.0 / std::sqrt((1 - f * f) * (1 - f * f) + f * f / (q * q));
  return 1.0 / std::sqrt(1 + std::pow(f, 2 * order));
}
// Mirrors the low pass about its corner by inverting the frequency. f must not be zero; Rel yields
// only positive values.
double HighPass(double f, double order) { return LowPass(1.0 / f, order, 0.707); }
double Bump(double u, double at, double width) { return std::exp(-std::pow((u - at) / width, 2)); }

// Noise from a fixed sequence, so every run draws the same icon.
double NoiseAt(double u) {
  // Holds one value for each 1/48 of the width, then scrambles the step number. The arithmetic is
  // unsigned, so overflow wraps and the result is the same everywhere.
  uint32_t s = uint32_t(std::floor(u * 48)) * 2654435761u + 12345u;
  s ^= s >> 15, s *= 2246822519u, s ^= s >> 13;
  return Wave((s % 2001) / 1000.0 - 1.0);
}

// Curves are drawn in list order, so a later one lies over an earlier one. A picture without a
// case gives an empty list, and the icon then shows just the box and its centre line.
std::vector<Curve> CurvesOf(IconPicture p) {
  switch (p) {
    case IconPicture::Off:
      return {{[](double) { return 0.5; }, false}};
    case IconPicture::FreqShift:
      // The phase is 2u + 2.5u², so the local rate climbs from 2 to 7 cycles across the graph.
      return {{[](double u) { return Wave(Sine(2 + 2.5 * u, u)); }, true}};
    case IconPicture::RingMod:
      return {{[](double u) { return Wave(Sine(1.5, u)); }, false},
              {[](double u) { return Wave(Sine(1.5, u) * Sine(8, u)); }, true}};
    case IconPicture::Phaser:
      return {{[](double u) { return 0.8 - 0.6 * Bump(u, 0.3, 0.05) - 0.6 * Bump(u, 0.62, 0.05); }, true}};
    case IconPicture::PitchShift:
      return {{[](double u) { return Wave(Sine(2, u)); }, false}, {[](double u) { return Wave(Sine(3, u)); }, true}};
    case IconPicture::PitchShiftStereo:
      return {{[](double u) { return Wave(Sine(2, u)); }, false},
              {[](double u) { return Wave(0.8 * Sine(3, u)); }, true},
              {[](double u) { return Wave(0.8 * Sine(1.5, u)); }, true}};
    case IconPicture::WaveShape:
      return {{[](double u) { return Wave(2 * u - 1); }, false},
              {[](double u) {
                 const double x = 2 * u - 1;
                 // The sine outweighs the straight part's slope in places, so the curve turns back
                 // on itself as a wave folder does.
                 return Wave(std::sin(2.2 * kPi * x) * 0.35 + x * 0.65);
               },
               true}};
    case IconPicture::Saturate:
      // Dividing by tanh(3) brings the flattened peaks back to full height.
      return {{[](double u) { return Wave(std::tanh(3 * Sine(2, u)) / std::tanh(3.0)); }, true}};
    case IconPicture::Rectify:
      // Rectifying one cycle gives two humps, which line up in number with the two cycles of the
      // reference; 2x - 1 stretches them over the full height.
      return {{[](double u) { return Wave(Sine(2, u)); }, false},
              {[](double u) { return Wave(2 * std::fabs(Sine(1, u)) - 1); }, true}};
    case IconPicture::Destroy:
      // Overdrives, clips, then rounds to half steps, leaving five levels: a sine of 0.3 becomes
      // 0.75 and rounds to 1.
      return {{[](double u) { return Wave(std::round(std::clamp(2.5 * Sine(2, u), -1.0, 1.0) * 2) / 2); }, true}};
    case IconPicture::Noise:
      return {{NoiseAt, true}};
    case IconPicture::SampleRate:
      return {{[](double u) { return Wave(Sine(1.5, u)); }, false},
              {[](double u) { return Wave(Sine(1.5, std::floor(u * 14) / 14)); }, true}};
    case IconPicture::BitDepth:
      // Rounding to thirds leaves seven levels: 0.5 becomes 1.5, rounds to 2 and is drawn as 0.67.
      return {{[](double u) { return Wave(Sine(1.5, u)); }, false},
              {[](double u) { return Wave(std::round(Sine(1.5, u) * 3) / 3); }, true}};
    case IconPicture::ResonantFilter:
      return {{[](double u) { return Level(LowPass(Rel(u, 0.55), 2, 3.0)); }, true}};
    case IconPicture::SteepFilter:
      return {{[](double u) { return Level(LowPass(Rel(u, 0.4), 4, 0)); }, true},
              {[](double u) { return Level(HighPass(Rel(u, 0.65), 4)); }, false}};
    case IconPicture::GentleFilter:
      return {{[](double u) { return Level(LowPass(Rel(u, 0.45), 2, 0.707)); }, true},
              {[](double u) { return Level(HighPass(Rel(u, 0.6), 2)); }, false}};
    case IconPicture::Peak:
      return {{[](double u) { return 0.45 + 0.4 * Bump(u, 0.5, 0.1); }, true}};
    case IconPicture::BandPass:
      return {{[](double u) {
                 const double f = Rel(u, 0.5);
                 // The term f - 1/f vanishes at the centre, giving height 0.6, and is symmetric on
                 // the log axis: one octave either way gives a magnitude of 0.217, height 0.34.
                 return Level(1.0 / std::sqrt(1 + 9 * (f - 1 / f) * (f - 1 / f)));
               },
               true}};
    case IconPicture::Comb:
      return {{[](double u) { return 0.5 + 0.38 * std::cos(2 * kPi * 6 * u); }, true}};
    case IconPicture::Vowel:
      return {{[](double u) { return 0.15 + 0.65 * Bump(u, 0.3, 0.07) + 0.45 * Bump(u, 0.66, 0.08); }, true}};
    case IconPicture::Compressor:
      // The faint diagonal is output equal to input. The main curve follows it up to half, then
      // rises at a quarter of the slope, ending at 0.61 instead of 0.95.
      return {{[](double u) { return 0.05 + 0.9 * u; }, false},
              {[](double u) { return 0.05 + 0.9 * (u < 0.5 ? u : 0.5 + (u - 0.5) / 4); }, true}};
    case IconPicture::Band:
      // Multiplying the magnitudes puts the two filters in series, so what remains is the range
      // between their corners.
      return {{[](double u) { return Level(LowPass(Rel(u, 0.72), 2, 0.707) * HighPass(Rel(u, 0.28), 2)); }, true}};
    case IconPicture::VariableBand:
      return {{[](double u) { return Level(LowPass(Rel(u, 0.85), 1, 0) * HighPass(Rel(u, 0.15), 1)); }, false},
              {[](double u) { return Level(LowPass(Rel(u, 0.68), 4, 0) * HighPass(Rel(u, 0.32), 4)); }, true}};
  }
  return {};
}

}  // namespace

void DrawIcon(Canvas& c, double x, double y, const IconLook& look) {
  c.RoundRect(x, y, kIconW, kIconH, 6, kButtonEdge);
  c.RoundRectGradient(x + 1, y + 1, kIconW - 2, kIconH - 2, 5.5, kButton, kButtonDark);
  // The graph's box.
  const double gx = x + 8, gy = y + 6, gw = kIconW - 16, gh = 34;
  c.RoundRect(gx - 2, gy - 2, gw + 4, gh + 4, 3, kWell);
  c.Fill(gx, gy + gh / 2, gw, 1, kTrack);
  for (const Curve& curve : CurvesOf(look.picture)) {
    std::vector<double> pts;
    for (int i = 0; i <= int(gw); ++i) {
      pts.push_back(gx + i);
      // Flips the height, since y grows downwards: 1 lands at gy + 1, 0 at gy + 33, and 0.5 at gy
      // + 17, on the centre line.
      pts.push_back(gy + gh - 1 - (gh - 2) * curve.height(i / gw));
    }
    const bool off = look.picture == IconPicture::Off;
    c.Polyline(pts, curve.main ? 1.8 : 1.2, curve.main ? kAccent : (off ? kInkFaint : kInkDim),
               curve.main ? 1.0 : 0.6);
  }
  c.Text(look.name, x + 3, y + kIconH - 20, kIconW - 6, 18, c.Fit(look.name, kIconW - 8, {10}, 7), kInk);
}

// The drawer keeps its own copy of the look because it runs after this call has returned. It
// ignores the frame number, so every frame is alike.
FrameDrawer EffectIcon(IconLook look) {
  return [look](Canvas& c, int, int) { DrawIcon(c, 0, 0, look); };
}

FrameDrawer EffectGrid(std::vector<IconLook> cells) {
  return [cells](Canvas& c, int, int) {
    // Opaque: the grid covers the page while it is open.
    c.Fill(0, 0, c.Width(), c.Height(), kPanel);
    const double cw = c.Width() / 5, ch = c.Height() / 5;
    // Fills five rows of five from the left: cell 7 goes to column 2, row 1, counted from 0.
    // Places past the end of the list get an empty outline, and entries after the 25th are not
    // drawn.
    for (int i = 0; i < 25; ++i) {
      const double x = (i % 5) * cw, y = (i / 5) * ch;
      if (i < int(cells.size()))
        DrawIcon(c, x + std::floor((cw - kIconW) / 2), y + std::floor((ch - kIconH) / 2), cells[size_t(i)]);
      else
        c.RoundRectOutline(x + 6, y + 6, cw - 12, ch - 12, 6, 1, kPanelEdge);
    }
  };
}

}  // namespace art
