/*
 * Scales colours and draws film-strip frames and tints for the controls. DrawFilmstripFrame gets
 * its source offset from FilmstripOffset and applies it along the strip's direction only.
 */
#include "gui/controls/blend_control.h"

#include <algorithm>

#include "gui/igraphics_surface.h"
#include "gui/raster_calls.h"

IColor ScaleRGB(const IColor& c, double factor) {
  // Truncated before clamping: 255 at factor 0.5 gives 127, and 200 at 1.5 gives 300, held to 255.
  const auto scale = [factor](int32_t v) { return std::clamp(TruncInt(v * factor), 0, 255); };
  return IColor{c.A, scale(c.R), scale(c.G), scale(c.B)};
}

int32_t FilmstripOffset(const BitmapDescriptor& bitmap, double p) {
  const int32_t n = bitmap.frames;
  if (n < 2) return 0;
  const int32_t f = TruncInt(p);
  if (f < 0) return 0;
  // k counts frames from 1 and stops at the last: with 4 frames over 50 pixels, p = 9 gives k = 4
  // and an offset of 37.5 + 0.5 = 38.
  const int32_t k = std::min(f + 1, n);
  if (k < 2) return 0;
  const int32_t span = bitmap.horizontal ? bitmap.width : bitmap.height;
  return TruncInt(double(k - 1) * span / n + 0.5);
}

void DrawFilmstripFrame(IGraphicsSurface* surface, const BitmapDescriptor& bitmap, double p, const IRECT& rect,
                        const IChannelBlend& blend) {
  const int32_t offset = FilmstripOffset(bitmap, p);
  surface->DrawBitmapFrame(&bitmap, &rect, bitmap.horizontal ? offset : 0, bitmap.horizontal ? 0 : offset, &blend);
}

void DrawTintOverlay(IGraphicsSurface* surface, const IRECT& rect, const IColor& colour) {
  PIX_SolidRect(surface->GetDrawBitmap(), rect.L, rect.T, rect.W(), rect.H(), ColourToPixel(colour), 1.0f,
                Multiply | BlendUseAlpha);
}
