#pragma once
// The two engine instances (process-wide, never deleted).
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
