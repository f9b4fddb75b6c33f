#pragma once
// The image generator's drawing surface: one frame of a picture, drawn with
// the raster library. Shapes are antialiased from their distance functions
// and composed over what is there; text goes through the raster library's
// cached font on fixed faces.
//
// Every colour is opaque and translucency comes from the alpha arguments, so
// the library's weighted copy (which also blends the A byte) leaves each
// pixel in premultiplied form. Finish turns the picture into the straight
// alpha a PNG holds.
#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "raster/pix_types.h"

class PIX_CachedFont;

namespace art {

struct Colour {
  int r, g, b;
};

constexpr Colour Mix(Colour a, Colour b, double t) {
  auto m = [t](int x, int y) { return int(x + (y - x) * t + 0.5); };
  return {m(a.r, b.r), m(a.g, b.g), m(a.b, b.b)};
}
constexpr Colour Scale(Colour c, double f) {
  auto s = [f](int x) { return std::clamp(int(x * f + 0.5), 0, 255); };
  return {s(c.r), s(c.g), s(c.b)};
}

inline constexpr double kPi = 3.14159265358979323846;
// Angles of the generator are in degrees, clockwise from straight up.
inline double Rad(double degrees) { return degrees * kPi / 180.0; }

enum class Align { Left, Centre, Right };

// Faces of the text: a condensed bold face for the tight spaces of the
// controls, or "Futura" (the editor's own label face) for wider text.
struct Font {
  int size;
  bool condensed = true;
};

// A font of the set with the rows its capitals take below the top of the
// text box.
struct Face {
  PIX_CachedFont* font;
  int capTop;
  int capBottom;
};

// The fonts of one run, made on first use and freed with the set.
class FontSet {
 public:
  FontSet();
  ~FontSet();
  FontSet(const FontSet&) = delete;
  FontSet& operator=(const FontSet&) = delete;
  Face Get(Font font);

 private:
  struct Entry;
  std::vector<std::unique_ptr<Entry>> mEntries;
};

class Canvas {
 public:
  // The frame (x, y, width, height) of the bitmap; coordinates below are
  // relative to its top-left corner and nothing is drawn outside it.
  Canvas(PIX_IBitmap* bitmap, FontSet* fonts, int x, int y, int width, int height);

  int Width() const { return mW; }
  int Height() const { return mH; }

  void Fill(double x, double y, double w, double h, Colour c, double alpha = 1.0);
  // Rows from top to bottom colour.
  void FillGradient(double x, double y, double w, double h, Colour top, Colour bottom, double alpha = 1.0);
  void RoundRect(double x, double y, double w, double h, double radius, Colour c, double alpha = 1.0);
  void RoundRectGradient(double x, double y, double w, double h, double radius, Colour top, Colour bottom,
                         double alpha = 1.0);
  // An outline of the given width inside the box.
  void RoundRectOutline(double x, double y, double w, double h, double radius, double width, Colour c,
                        double alpha = 1.0);
  void Disc(double cx, double cy, double r, Colour c, double alpha = 1.0);
  void DiscGradient(double cx, double cy, double r, Colour top, Colour bottom, double alpha = 1.0);
  void Ring(double cx, double cy, double r, double width, Colour c, double alpha = 1.0);
  // A stroke along the circle of radius r from angle a0 to a1 (degrees,
  // either order) with round ends.
  void Arc(double cx, double cy, double r, double width, double a0, double a1, Colour c, double alpha = 1.0);
  // A stroke with round ends.
  void Line(double x1, double y1, double x2, double y2, double width, Colour c, double alpha = 1.0);
  // A polyline of strokes.
  void Polyline(const std::vector<double>& xy, double width, Colour c, double alpha = 1.0);
  // A convex polygon, points as x, y pairs in either turning order.
  void Polygon(const std::vector<double>& xy, Colour c, double alpha = 1.0);

  // Text in a box, vertically centred on its capitals.
  void Text(std::string_view text, double x, double y, double w, double h, Font font, Colour c,
            Align align = Align::Centre, double alpha = 1.0);
  // The same turned a quarter counter-clockwise, reading upwards.
  void TextUp(std::string_view text, double x, double y, double w, double h, Font font, Colour c,
              double alpha = 1.0);
  int TextWidth(std::string_view text, Font font);
  // The largest size from font.size down to minSize at which the text fits
  // the width (minSize when none does).
  Font Fit(std::string_view text, double width, Font font, int minSize = 6);

  // The point at distance r and angle a from (cx, cy).
  static double PolarX(double cx, double r, double a) { return cx + r * std::sin(Rad(a)); }
  static double PolarY(double cy, double r, double a) { return cy - r * std::cos(Rad(a)); }

  // Covers the pixels of the box whose centres give a distance below 0
  // (antialiased over one pixel); paint gives the colour at a point.
  template <class Distance, class Paint>
  void Shape(double x0, double y0, double x1, double y1, double alpha, Distance distance, Paint paint) {
    const int left = std::max(0, int(std::floor(x0)) - 1), top = std::max(0, int(std::floor(y0)) - 1);
    const int right = std::min(mW, int(std::ceil(x1)) + 1), bottom = std::min(mH, int(std::ceil(y1)) + 1);
    for (int py = top; py < bottom; ++py)
      for (int px = left; px < right; ++px) {
        const double d = distance(px + 0.5, py + 0.5);
        const double cover = std::clamp(0.5 - d, 0.0, 1.0);
        if (cover > 0.0) Blend(px, py, paint(px + 0.5, py + 0.5), alpha * cover);
      }
  }

  // Composes one pixel over what is there.
  void Blend(int x, int y, Colour c, double alpha);
  // Composes a premultiplied picture with its top-left corner at (x, y);
  // turned, it goes a quarter counter-clockwise, its left edge at the bottom.
  void Compose(PIX_IBitmap* src, int x, int y, bool turned, double alpha);

 private:
  PIX_IBitmap* mBitmap;
  FontSet* mFonts;
  int mX, mY, mW, mH;
};

// Turns premultiplied pixels into straight alpha, in place.
void Unpremultiply(PIX_IBitmap* bitmap);

}  // namespace art
