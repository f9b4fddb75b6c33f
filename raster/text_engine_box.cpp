// A deterministic text engine for exact tests: fixed metrics per point size
// and one box per visible character.
#include <algorithm>
#include <cmath>

#include "raster/emu_context.h"
#include "raster/text_engines.h"

namespace {

class BoxGlyphEngine final : public TextEngine {
 public:
  // Any name, null included, gives the same face, which lives inside the engine; the other methods
  // therefore ignore the face they are passed.
  TextFace* Resolve(const char* name, std::string* faceName) override {
    if (faceName) *faceName = "BoxGlyph";
    return &mFace;
  }

  bool Metrics(TextFace*, double size, TextMetrics* out) override {
    *out = {kBoxAscent * size, kBoxDescent * size, kBoxLeading * size};
    return true;
  }

  bool MeasureLine(TextFace*, double size, const char32_t*, int count, double* width) override {
    *width = count * kBoxAdvance * size;
    return true;
  }

  bool DrawLine(TextFace*, double size, const char32_t* text, int count, EmuContext* ctx, double x, double baseline,
                int rgb) override {
    RasterPixel* pixels = EmuContextPixels(ctx);
    if (!pixels) return false;
    const TextArea area = DrawableTextArea(ctx);
    const double top = baseline - kBoxInkHeight * size, bottom = baseline;
    for (int i = 0; i < count; ++i) {
      const double pen = x + i * kBoxAdvance * size;
      // Blanks and control codes draw nothing but still take up an advance, since the pen is
      // computed from i.
      if (text[i] <= 32) continue;
      const double left = pen + kBoxInkLeft * size, right = pen + kBoxInkRight * size;
      // Widens the box to whole pixels, then cuts it to the area. At size 10 with x 0 and baseline
      // 10 the box spans 1 to 5 across and 3 to 10 down, so columns 1 to 4 and rows 3 to 9 are
      // visited.
      const int64_t x0 = std::max<int64_t>(area.left, int64_t(std::floor(left))), x1 = std::min<int64_t>(area.right, int64_t(std::ceil(right)));
      const int64_t y0 = std::max<int64_t>(area.top, int64_t(std::floor(top))), y1 = std::min<int64_t>(area.bottom, int64_t(std::ceil(bottom)));
      for (int64_t py = y0; py < y1; ++py) {
        const double cy = std::min(bottom, double(py + 1)) - std::max(top, double(py));
        for (int64_t px = x0; px < x1; ++px) {
          int coverage;
          if (ctx->antialias) {
            const double cx = std::min(right, double(px + 1)) - std::max(left, double(px));
            // Covered width times covered height is the share of the pixel inside the box; half a
            // pixel gives int(127.5), that is 127.
            coverage = int(cx * cy * 255.0);
          } else {
            // Without antialiasing a pixel is filled whole when its centre lies strictly inside
            // the box.
            coverage = px + 0.5 > left && px + 0.5 < right && py + 0.5 > top && py + 0.5 < bottom ? 255 : 0;
          }
          RasterPixel* p = pixels + py * ctx->width + px;
          *p = BlendTextCoverage(*p, rgb, coverage);
        }
      }
    }
    return true;
  }

  void Shutdown() override {}

 private:
  TextFace mFace{};
};

}  // namespace

TextEngine* BoxGlyphTextEngine() {
  // Never deleted: exit handlers may still reach it after static destructors ran.
  static BoxGlyphEngine* engine = new BoxGlyphEngine;
  return engine;
}
