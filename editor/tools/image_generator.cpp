// Draws the editor's images with the raster library and writes them as PNG
// files under their editor file names into the folder given. The build runs
// it and installs the output into the plug-in bundle's resources folder.
// Output is deterministic: fixed sizes, colours and no clock.
//
// Sizes: "bg.png" is the 1240 x 620 editor; the main knob's frame is the
// 80 x 80 rectangle of the strip knobs; the on switch's frame is 40 x 20.
#include <cmath>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "raster/pix_area.h"
#include "raster/pix_line.h"
#include "raster/pix_membitmap.h"
#include "raster/pix_png.h"

namespace {

constexpr double kPi = 3.14159265358979323846;

RasterPixel rgb(int r, int g, int b) { return PIX_MakePixel(255, r, g, b); }

void fill(PIX_IBitmap* b, int x, int y, int w, int h, RasterPixel c) { PIX_SolidRect(b, x, y, w, h, c, 1.0f, Copy); }

// A filled disc from horizontal spans, its edge pixels weighted by coverage
// along the span (enough for a picture, no antialiasing library needed).
void disc(PIX_IBitmap* b, double cx, double cy, double r, RasterPixel c) {
  for (int y = int(std::floor(cy - r)); y <= int(std::ceil(cy + r)); ++y) {
    const double dy = y + 0.5 - cy;
    if (std::fabs(dy) >= r) continue;
    const double half = std::sqrt(r * r - dy * dy);
    const double left = cx - half, right = cx + half;
    const int x0 = int(std::ceil(left)), x1 = int(std::floor(right));
    if (x1 > x0) fill(b, x0, y, x1 - x0, 1, c);
    PIX_SolidRect(b, x0 - 1, y, 1, 1, c, float(x0 - left), Copy);
    PIX_SolidRect(b, x1, y, 1, 1, c, float(right - x1), Copy);
  }
}

void thickLine(PIX_IBitmap* b, double x1, double y1, double x2, double y2, RasterPixel c) {
  for (double d : {-0.75, 0.0, 0.75}) {
    PIX_StrokeLineF(b, float(x1 + d), float(y1), float(x2 + d), float(y2), c, 1.0f, Copy, true);
    PIX_StrokeLineF(b, float(x1), float(y1 + d), float(x2), float(y2 + d), c, 1.0f, Copy, true);
  }
}

// The editor's panel structure: header, four line rows 98 pixels apart with
// their separators, the slot area, the master column and the bottom bar.
void drawBackground(PIX_IBitmap* b) {
  fill(b, 0, 0, 1240, 620, rgb(34, 34, 40));
  fill(b, 0, 0, 1240, 60, rgb(24, 24, 30));
  for (int line = 0; line < 4; ++line) {
    const int top = 100 + 98 * line;
    fill(b, 10, top, 630, 94, rgb(42, 42, 50));
    fill(b, 650, top, 460, 94, rgb(40, 40, 48));
    fill(b, 1120, top, 110, 94, rgb(44, 44, 52));
    PIX_StrokeLine(b, 10, top + 96, 1230, top + 96, rgb(30, 30, 30), 1.0f, Copy, false);
  }
  fill(b, 0, 500, 1240, 120, rgb(26, 26, 32));
  PIX_StrokeLine(b, 0, 60, 1239, 60, rgb(60, 60, 70), 1.0f, Copy, false);
  PIX_StrokeLine(b, 0, 500, 1239, 500, rgb(60, 60, 70), 1.0f, Copy, false);
}

// A knob whose pointer turns from minimum (frame 0, down left) to maximum
// (the last frame, down right) over 270 degrees.
void drawKnobFrame(PIX_IBitmap* b, int top, int frame, int frames) {
  const double size = 80, cx = size / 2, cy = top + size / 2;
  disc(b, cx, cy, 34, rgb(20, 20, 24));
  disc(b, cx, cy, 30, rgb(70, 70, 80));
  const double t = frames > 1 ? double(frame) / (frames - 1) : 0.0;
  const double angle = (-135.0 + 270.0 * t) * kPi / 180.0;
  const double dx = std::sin(angle), dy = -std::cos(angle);
  thickLine(b, cx + dx * 8, cy + dy * 8, cx + dx * 27, cy + dy * 27, rgb(235, 235, 235));
  // The value as an arc of ticks around the knob, lit up to the pointer.
  for (int k = 0; k <= 20; ++k) {
    const double a = (-135.0 + 270.0 * k / 20.0) * kPi / 180.0;
    const RasterPixel c = k / 20.0 <= t + 1e-9 ? rgb(230, 180, 60) : rgb(60, 60, 66);
    disc(b, cx + std::sin(a) * 37, cy - std::cos(a) * 37, 1.6, c);
  }
}

// Off (dark) and on (lit) frames of a two-state switch.
void drawSwitchFrame(PIX_IBitmap* b, int top, int frame, int) {
  fill(b, 0, top, 40, 20, rgb(18, 18, 22));
  fill(b, 2, top + 2, 36, 16, frame ? rgb(60, 170, 80) : rgb(55, 55, 62));
  fill(b, frame ? 22 : 4, top + 4, 14, 12, frame ? rgb(220, 240, 220) : rgb(120, 120, 128));
}

struct Image {
  const char* name;
  int width;
  int frameHeight;
  int frames;
  std::function<void(PIX_IBitmap*, int top, int frame, int frames)> draw;
};

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s OUTPUT-FOLDER\n", argv[0]);
    return 2;
  }
  const std::string folder = argv[1];
  const std::vector<Image> images = {
      {"bg", 1240, 620, 1, [](PIX_IBitmap* b, int, int, int) { drawBackground(b); }},
      {"knob_hard_main", 80, 80, 100, drawKnobFrame},
      {"switch1_grey", 40, 20, 2, drawSwitchFrame},
  };
  for (const Image& image : images) {
    PIX_MemBitmap bitmap(image.width, image.frameHeight * image.frames, 4);
    // New bitmaps hold whatever the memory held: start transparent.
    PIX_SolidRect(&bitmap, 0, 0, image.width, image.frameHeight * image.frames, 0, 1.0f, Copy);
    for (int f = 0; f < image.frames; ++f) image.draw(&bitmap, f * image.frameHeight, f, image.frames);
    const std::string path = folder + "/" + image.name + ".png";
    if (!PIX_WritePngFile(path.c_str(), &bitmap, true)) {
      std::fprintf(stderr, "cannot write %s\n", path.c_str());
      return 1;
    }
  }
  return 0;
}
