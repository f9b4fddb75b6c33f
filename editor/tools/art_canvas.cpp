/*
 * Draws shapes and text into one frame of a bitmap. A shape method hands Shape a bounding box, a
 * function giving the signed distance to the outline (negative inside) and a paint giving the
 * colour at a point. Text is rendered into a scratch bitmap with a cached face, then composed
 * pixel by pixel through Blend, which clips to the frame and keeps the bitmap premultiplied.
 * Unpremultiply turns a finished bitmap into straight alpha, so it has to come after all drawing.
 */
#include "editor/tools/art_canvas.h"

#include <cstdint>

#include "raster/emu_context.h"
#include "raster/pix_area.h"
#include "raster/pix_font.h"
#include "raster/pix_membitmap.h"
#include "raster/pix_pixel_ops.h"
#include "raster/text_engine.h"  // EmuCreateFontWithName

namespace art {

namespace {

RasterPixel PixelOf(Colour c) { return PIX_MakePixel(255, c.r, c.g, c.b); }

// Distance from p to the segment a-b.
double SegmentDistance(double px, double py, double ax, double ay, double bx, double by) {
  const double dx = bx - ax, dy = by - ay;
  const double len2 = dx * dx + dy * dy;
  // t is the nearest point's place along a-b, clamped so that points past an end measure to that
  // end: a = (0, 0), b = (10, 0), p = (13, 4) give t = 1 and distance 5. A segment of no length
  // takes t = 0, which avoids dividing by zero.
  const double t = len2 > 0 ? std::clamp(((px - ax) * dx + (py - ay) * dy) / len2, 0.0, 1.0) : 0.0;
  return std::hypot(px - ax - t * dx, py - ay - t * dy);
}

// Signed distance to a box with rounded corners (negative inside).
double RoundBoxDistance(double px, double py, double x, double y, double w, double h, double r) {
  // Cutting r to half the shorter side keeps the half sizes below from going negative.
  r = std::min({r, w / 2, h / 2});
  // q is the offset from the nearest corner circle's centre, with all four corners folded into
  // one. A 10 x 10 box at the origin with r = 2 and the point (13, 5) give q = (5, -3) and 5 + 0 -
  // 2 = 3, the gap to the right side.
  const double qx = std::fabs(px - (x + w / 2)) - (w / 2 - r), qy = std::fabs(py - (y + h / 2)) - (h / 2 - r);
  return std::hypot(std::max(qx, 0.0), std::max(qy, 0.0)) + std::min(std::max(qx, qy), 0.0) - r;
}

// Colour along a vertical span, for gradients.
struct VerticalPaint {
  Colour top, bottom;
  double y0, y1;
  // Rows beyond the span keep the end colours, and a span of no height takes weight 0 instead of
  // dividing by zero.
  Colour operator()(double, double y) const {
    return Mix(top, bottom, y1 > y0 ? std::clamp((y - y0) / (y1 - y0), 0.0, 1.0) : 0.0);
  }
};
// Called the same way as VerticalPaint, so Shape can take either.
struct SolidPaint {
  Colour c;
  Colour operator()(double, double) const { return c; }
};

}  // namespace

// ---------------------------------------------------------------- fonts --

struct FontSet::Entry {
  Font font;
  // A Face points at this member. Entries are allocated one by one, so the pointer stays good when
  // mEntries grows, for as long as the entry itself lives.
  PIX_CachedFont cached;
  // Rows of the capitals' ink below the top of the text box.
  int capTop = 0, capBottom = 0;
};

// Defaulted here, not in the header, because deleting an Entry needs its full definition.
FontSet::FontSet() = default;
FontSet::~FontSet() = default;

Face FontSet::Get(Font font) {
  // Size and condensed are the whole key: a further Font field that changes the look must join
  // this test, or two fonts would share one face.
  for (auto& e : mEntries)
    if (e->font.size == font.size && e->font.condensed == font.condensed)
      return {&e->cached, e->capTop, e->capBottom};
  auto entry = std::make_unique<Entry>();
  entry->font = font;
  EmuObject* object = EmuCreateObject(EmuKindFont);
  object->font = EmuCreateFontWithName(font.condensed ? "DejaVu Sans Condensed Bold" : "Futura Bold",
                                       double(font.size));
  object->antialias = 4;
  entry->cached.UsePlatformFont(object, FontOwnsObject);
  // Where the capitals lie in the text box: drawn once into a scratch
  // bitmap, so that text can be centred on them whatever the face.
  const int side = font.size * 3;
  PIX_MemBitmap scratch(side, side, 4);
  PIX_SolidRect(&scratch, 0, 0, side, side, 0, 1.0f, Copy);
  entry->cached.ExchangeTextColor(PixelOf({255, 255, 255}));
  RasterRect r{0, 0, side, side};
  entry->cached.RenderText(&scratch, "H", -1, &r, 0);
  // The bounds start crossed, so the first inked pixel sets both. capBottom is exclusive: ink in
  // rows 4 to 13 gives 4 and 14. The threshold of 127 leaves out faint antialiased edge rows.
  entry->capTop = side, entry->capBottom = 0;
  for (int y = 0; y < side; ++y)
    for (int x = 0; x < side; ++x)
      if (PIX_PixelA(PIX_ReadPixel(&scratch, x, y)) > 127) {
        entry->capTop = std::min(entry->capTop, y);
        entry->capBottom = std::max(entry->capBottom, y + 1);
      }
  // Still crossed means that no pixel passed the threshold; the font size then stands in for the
  // capitals' height.
  if (entry->capBottom <= entry->capTop) entry->capTop = 0, entry->capBottom = font.size;
  mEntries.push_back(std::move(entry));
  // entry is empty after the move, so the result is read from the stored one.
  Entry& e = *mEntries.back();
  return {&e.cached, e.capTop, e.capBottom};
}

// --------------------------------------------------------------- canvas --

Canvas::Canvas(PIX_IBitmap* bitmap, FontSet* fonts, int x, int y, int width, int height)
    : mBitmap(bitmap), mFonts(fonts), mX(x), mY(y), mW(width), mH(height) {}

void Canvas::Blend(int x, int y, Colour c, double alpha) {
  // x and y count from the frame's corner, not the bitmap's.
  if (x < 0 || y < 0 || x >= mW || y >= mH || alpha <= 0.0) return;
  // Every byte, the A byte too, moves toward the opaque colour by alpha:
  // the "over" of premultiplied pixels. (The library's fills take the
  // weight as the source's A byte, which would thin opaque pixels.)
  const double a = std::min(alpha, 1.0);
  const RasterPixel d = PIX_ReadPixel(mBitmap, mX + x, mY + y);
  auto mix = [a](int from, int to) { return int(std::lround(from + (to - from) * a)); };
  // Red 200 at alpha 0.5 over a clear pixel gives A 128 and R 100, which is 200 already weighted
  // by its cover. Over an opaque pixel A stays 255.
  const RasterPixel out = PIX_MakePixel(mix(PIX_PixelA(d), 255), mix(PIX_PixelR(d), c.r), mix(PIX_PixelG(d), c.g),
                                        mix(PIX_PixelB(d), c.b));
  PIX_WritePixel(mBitmap, mX + x, mY + y, out, 1.0f, Copy);
}

void Canvas::Fill(double x, double y, double w, double h, Colour c, double alpha) {
  RoundRect(x, y, w, h, 0.0, c, alpha);
}

void Canvas::FillGradient(double x, double y, double w, double h, Colour top, Colour bottom, double alpha) {
  RoundRectGradient(x, y, w, h, 0.0, top, bottom, alpha);
}

void Canvas::RoundRect(double x, double y, double w, double h, double radius, Colour c, double alpha) {
  Shape(x, y, x + w, y + h, alpha, [&](double px, double py) { return RoundBoxDistance(px, py, x, y, w, h, radius); },
        SolidPaint{c});
}

void Canvas::RoundRectGradient(double x, double y, double w, double h, double radius, Colour top, Colour bottom,
                               double alpha) {
  // The gradient runs over the shape's own height, wherever it lies in the frame.
  Shape(x, y, x + w, y + h, alpha, [&](double px, double py) { return RoundBoxDistance(px, py, x, y, w, h, radius); },
        VerticalPaint{top, bottom, y, y + h});
}

void Canvas::RoundRectOutline(double x, double y, double w, double h, double radius, double width, Colour c,
                              double alpha) {
  Shape(x, y, x + w, y + h, alpha,
        [&](double px, double py) {
          const double d = RoundBoxDistance(px, py, x, y, w, h, radius);
          // Negative only while d lies between -width and 0, so the stroke lies wholly inside the
          // box. With width 2, d = -1 gives -1 (mid-stroke) and d = -5 gives 3 (the hollow
          // middle).
          return std::max(d, -d - width);
        },
        SolidPaint{c});
}

void Canvas::Disc(double cx, double cy, double r, Colour c, double alpha) {
  Shape(cx - r, cy - r, cx + r, cy + r, alpha, [&](double px, double py) { return std::hypot(px - cx, py - cy) - r; },
        SolidPaint{c});
}

void Canvas::DiscGradient(double cx, double cy, double r, Colour top, Colour bottom, double alpha) {
  Shape(cx - r, cy - r, cx + r, cy + r, alpha, [&](double px, double py) { return std::hypot(px - cx, py - cy) - r; },
        VerticalPaint{top, bottom, cy - r, cy + r});
}

void Canvas::Ring(double cx, double cy, double r, double width, Colour c, double alpha) {
  // Unlike the box outline, the stroke is centred on r: r = 10 and width 4 cover radii 8 to 12.
  // The bounding box is padded by the full width, twice what the stroke needs, which leaves room
  // for its soft edge.
  Shape(cx - r - width, cy - r - width, cx + r + width, cy + r + width, alpha,
        [&](double px, double py) { return std::fabs(std::hypot(px - cx, py - cy) - r) - width / 2; },
        SolidPaint{c});
}

void Canvas::Arc(double cx, double cy, double r, double width, double a0, double a1, Colour c, double alpha) {
  // The angle test below needs a0 to be the lower end, so the ends may be given in either order.
  if (a1 < a0) std::swap(a0, a1);
  const double x0 = PolarX(cx, r, a0), y0 = PolarY(cy, r, a0);
  const double x1 = PolarX(cx, r, a1), y1 = PolarY(cy, r, a1);
  Shape(cx - r - width, cy - r - width, cx + r + width, cy + r + width, alpha,
        [&](double px, double py) {
          // Angle of the point, clockwise from up, in the arc's own turn.
          double a = std::atan2(px - cx, -(py - cy)) * 180.0 / kPi;
          while (a < a0) a += 360.0;
          // The angle is only ever raised by whole turns, so a0 must be at least -180. For an arc
          // from 300 to 420, a point at 30 degrees becomes 390 and is inside; one at 200 becomes
          // 560 and is not.
          if (a <= a1) return std::fabs(std::hypot(px - cx, py - cy) - r) - width / 2;
          // Beyond the ends, the distance to the nearer end point gives the arc round caps.
          return std::min(std::hypot(px - x0, py - y0), std::hypot(px - x1, py - y1)) - width / 2;
        },
        SolidPaint{c});
}

void Canvas::Line(double x1, double y1, double x2, double y2, double width, Colour c, double alpha) {
  // The distance is to a segment, so the ends are round, and two equal points draw a dot.
  Shape(std::min(x1, x2) - width, std::min(y1, y2) - width, std::max(x1, x2) + width, std::max(y1, y2) + width, alpha,
        [&](double px, double py) { return SegmentDistance(px, py, x1, y1, x2, y2) - width / 2; }, SolidPaint{c});
}

void Canvas::Polyline(const std::vector<double>& xy, double width, Colour c, double alpha) {
  // xy holds x, y pairs; fewer than two points make no line.
  if (xy.size() < 4) return;
  double x0 = xy[0], y0 = xy[1], x1 = xy[0], y1 = xy[1];
  for (size_t i = 0; i + 1 < xy.size(); i += 2) {
    x0 = std::min(x0, xy[i]), x1 = std::max(x1, xy[i]);
    y0 = std::min(y0, xy[i + 1]), y1 = std::max(y1, xy[i + 1]);
  }
  // One shape for the whole line, so that its joints are not drawn twice.
  Shape(x0 - width, y0 - width, x1 + width, y1 + width, alpha,
        [&](double px, double py) {
          // The smallest distance over all segments joins them into one shape. Six values are
          // three points, so i takes 0 and 2 for two segments.
          double d = 1e9;
          for (size_t i = 0; i + 3 < xy.size(); i += 2)
            d = std::min(d, SegmentDistance(px, py, xy[i], xy[i + 1], xy[i + 2], xy[i + 3]));
          return d - width / 2;
        },
        SolidPaint{c});
}

void Canvas::Polygon(const std::vector<double>& xy, Colour c, double alpha) {
  const size_t n = xy.size() / 2;
  if (n < 3) return;
  double area = 0, x0 = xy[0], y0 = xy[1], x1 = xy[0], y1 = xy[1];
  for (size_t i = 0; i < n; ++i) {
    const size_t j = (i + 1) % n;
    // Sums to twice the signed area; only the sign is used, to tell which way the points run.
    area += xy[2 * i] * xy[2 * j + 1] - xy[2 * j] * xy[2 * i + 1];
    x0 = std::min(x0, xy[2 * i]), x1 = std::max(x1, xy[2 * i]);
    y0 = std::min(y0, xy[2 * i + 1]), y1 = std::max(y1, xy[2 * i + 1]);
  }
  // Makes the edge distances below positive outside for either direction of the points. Their
  // maximum describes the overlap of half-planes, so the polygon has to be convex: a notch would
  // not be drawn as given.
  const double turn = area > 0 ? 1.0 : -1.0;
  Shape(x0, y0, x1, y1, alpha,
        [&](double px, double py) {
          // Largest signed distance to the edges' lines: exact inside and
          // along the edges, which is all the antialiasing needs.
          double d = -1e9;
          for (size_t i = 0; i < n; ++i) {
            const size_t j = (i + 1) % n;
            const double ex = xy[2 * j] - xy[2 * i], ey = xy[2 * j + 1] - xy[2 * i + 1];
            const double len = std::hypot(ex, ey);
            // A repeated point makes an edge without a direction, and dividing by its length would
            // fail.
            if (len == 0) continue;
            d = std::max(d, turn * ((px - xy[2 * i]) * ey - (py - xy[2 * i + 1]) * ex) / len);
          }
          return d;
        },
        SolidPaint{c});
}

// ----------------------------------------------------------------- text --

int Canvas::TextWidth(std::string_view text, Font font) {
  PIX_CachedFont* f = mFonts->Get(font).font;
  // The text is passed with length -1 and so must end in a zero, which a string_view does not
  // promise.
  const std::string s(text);
  RasterRect m{0, 0, 0, 0};
  // Without a bitmap this call only measures, leaving the extent in m.
  f->RenderText(nullptr, s.c_str(), -1, &m, 0x1);
  return m.right;
}

// Tries one size less at a time and stops at minSize without measuring there, so the result may
// still be too wide. Each size measured stays in the font set as a face of its own.
Font Canvas::Fit(std::string_view text, double width, Font font, int minSize) {
  while (font.size > minSize && TextWidth(text, font) > width) --font.size;
  return font;
}

void Canvas::Text(std::string_view text, double x, double y, double w, double h, Font font, Colour c, Align align,
                  double alpha) {
  if (text.empty()) return;
  const Face face = mFonts->Get(font);
  const std::string s(text);
  RasterRect extent{0, 0, 0, 0};
  face.font->RenderText(nullptr, s.c_str(), -1, &extent, 0x1);
  // Text without ink extent would ask for an empty scratch bitmap.
  if (extent.right <= 0 || extent.bottom <= 0) return;
  double left = x;
  // Text wider than its box sticks out equally on both sides: 120 in a box of 100 starts at x -
  // 10.
  if (align == Align::Centre) left = x + (w - extent.right) / 2;
  if (align == Align::Right) left = x + w - extent.right;
  // Puts the middle of the capitals on the middle of the box. With y = 0, h = 20 and capitals in
  // rows 4 to 14, top is 1 and they land on 5 to 15.
  const double top = y + h / 2 - (face.capTop + face.capBottom) / 2.0;
  // Drawn apart and then composed, so that the text, whatever its box, never
  // reaches past the frame into a neighbouring one.
  PIX_MemBitmap scratch(extent.right, extent.bottom, 4);
  PIX_SolidRect(&scratch, 0, 0, extent.right, extent.bottom, 0, 1.0f, Copy);
  // The cached face is shared by every text of this font, so its colour is set before each
  // drawing.
  face.font->ExchangeTextColor(PixelOf(c));
  RasterRect at{0, 0, extent.right, extent.bottom};
  face.font->RenderText(&scratch, s.c_str(), -1, &at, 0);
  Compose(&scratch, int(std::lround(left)), int(std::lround(top)), false, alpha);
}

void Canvas::TextUp(std::string_view text, double x, double y, double w, double h, Font font, Colour c,
                    double alpha) {
  // Drawn level into a scratch picture as wide as the box is high, then
  // turned a quarter counter-clockwise into the box.
  const int sw = int(std::ceil(h)), sh = int(std::ceil(w));
  PIX_MemBitmap scratch(sw, sh, 4);
  PIX_SolidRect(&scratch, 0, 0, sw, sh, 0, 1.0f, Copy);
  Canvas level(&scratch, mFonts, 0, 0, sw, sh);
  // Drawn at full alpha, since Compose applies the caller's alpha and would otherwise apply it
  // twice. The level canvas clips text longer than the box is high.
  level.Text(text, 0, 0, sw, sh, font, c, Align::Centre, 1.0);
  Compose(&scratch, int(x), int(y), true, alpha);
}

// In a turned picture 100 wide, source (0, 0) lands on (x, y + 99), so the text starts at the
// bottom and reads upward.
void Canvas::Compose(PIX_IBitmap* src, int x, int y, bool turned, double alpha) {
  const int sw = src->PixelWidth(), sh = src->PixelHeight();
  for (int v = 0; v < sh; ++v)
    for (int u = 0; u < sw; ++u) {
      const RasterPixel p = PIX_ReadPixel(src, u, v);
      const int a = PIX_PixelA(p);
      // Skipping clear pixels also keeps the division below from having a zero divisor.
      if (a == 0) continue;
      // Premultiplied: the colour is the pixel's own divided by its cover.
      auto un = [a](int channel) { return std::min(255, channel * 255 / a); };
      // Blend weights the colour itself, so it needs the unweighted one: 100 at cover 128 becomes
      // 199, and Blend brings it back to about 100 on a clear pixel.
      const Colour pc{un(PIX_PixelR(p)), un(PIX_PixelG(p)), un(PIX_PixelB(p))};
      // Turned: source (u, v) lands on (x + v, y + sw - 1 - u).
      if (turned)
        Blend(x + v, y + sw - 1 - u, pc, alpha * a / 255.0);
      else
        Blend(x + u, y + v, pc, alpha * a / 255.0);
    }
}

// To be run once per bitmap, since a second pass would brighten translucent pixels again.
void Unpremultiply(PIX_IBitmap* bitmap) {
  const int w = bitmap->PixelWidth(), h = bitmap->PixelHeight();
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const RasterPixel p = PIX_ReadPixel(bitmap, x, y);
      const int a = PIX_PixelA(p);
      // At full cover both forms are the same.
      if (a == 255) continue;
      // Adding a / 2 rounds to nearest: v = 50 at a = 100 gives 128, not 127. Clear pixels get
      // colour 0.
      auto un = [a](int v) { return a == 0 ? 0 : std::min(255, (v * 255 + a / 2) / a); };
      PIX_WritePixel(bitmap, x, y, PIX_MakePixel(a, un(PIX_PixelR(p)), un(PIX_PixelG(p)), un(PIX_PixelB(p))),
                     1.0f, Copy);
    }
}

}  // namespace art
