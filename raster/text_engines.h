#pragma once
// The two engine instances (process-wide, never deleted).
#include <algorithm>

#include "raster/emu_context.h"
#include "raster/text_engine.h"

TextEngine* FreeTypeTextEngine();
TextEngine* BoxGlyphTextEngine();

// Blends one coverage value (0..255) of colour 0xRRGGBB into a pixel's R, G
// and B bytes; the A byte stays.
inline RasterPixel BlendTextCoverage(RasterPixel d, int rgb, int coverage) {
  if (coverage <= 0) return d;
  auto mix = [coverage](int db, int cb) { return (cb * coverage + db * (255 - coverage) + 127) / 255; };
  const int r = mix(int(d >> 8 & 255), rgb >> 16 & 255), g = mix(int(d >> 16 & 255), rgb >> 8 & 255),
            b = mix(int(d >> 24), rgb & 255);
  return (d & 255u) | RasterPixel(r) << 8 | RasterPixel(g) << 16 | RasterPixel(b) << 24;
}

// The pixels text may touch: the whole context, cut to its clip while text
// is drawn clipped. Edges as a RasterRect (right and bottom exclusive), in 64 bits.
struct TextArea {
  int64_t left, top, right, bottom;
};
inline TextArea DrawableTextArea(const EmuContext* ctx) {
  TextArea a{0, 0, ctx->width, ctx->height};
  if (ctx->clipped) {
    a.left = std::max<int64_t>(a.left, ctx->clip.left), a.top = std::max<int64_t>(a.top, ctx->clip.top);
    a.right = std::min<int64_t>(a.right, ctx->clip.right), a.bottom = std::min<int64_t>(a.bottom, ctx->clip.bottom);
  }
  return a;
}
