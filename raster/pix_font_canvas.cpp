/*
 * Hands out two process-wide bitmaps that are created on demand and grow to the largest width and
 * height asked for. A count of live fonts, raised by FontCreated and lowered by FontDestroyed,
 * decides when both are deleted. A canvas pointer must therefore not be kept beyond the last font.
 */
#include "raster/pix_font_canvas.h"

#include <algorithm>
#include <new>

#include "raster/emu_context.h"

namespace pix {
namespace {

// Fonts are used from the editor's thread only.
int gLiveFonts = 0;
PIX_SysBitmap* gGlyphCanvas = nullptr;
PIX_SysBitmap* gTextCanvas = nullptr;

PIX_SysBitmap* AtLeast(PIX_SysBitmap*& canvas, int w, int h, bool glyphColours) {
  if (!canvas) canvas = new (std::nothrow) PIX_SysBitmap(0, 0);
  if (!canvas) return nullptr;
  const int nw = std::max(canvas->PixelWidth(), w), nh = std::max(canvas->PixelHeight(), h);
  // A failed SetSize still returns the canvas, so callers must go by its actual size.
  if (canvas->SetSize(nw, nh) && glyphColours && canvas->DrawingContext()) {
    EmuAssignTextColor(canvas->DrawingContext(), 0xFFFFFF);
    EmuAssignBackMode(canvas->DrawingContext(), 1);
    EmuAssignBackColor(canvas->DrawingContext(), 0);
  }
  return canvas;
}

}  // namespace

PIX_SysBitmap* GlyphCanvas(int w, int h) { return AtLeast(gGlyphCanvas, w, h, true); }
PIX_SysBitmap* TextCanvas(int w, int h) { return AtLeast(gTextCanvas, w, h, false); }

void FontCreated() { ++gLiveFonts; }

void FontDestroyed() {
  if (--gLiveFonts > 0) return;
  delete gGlyphCanvas;
  delete gTextCanvas;
  gGlyphCanvas = gTextCanvas = nullptr;
}

int LiveFonts() { return gLiveFonts; }

}  // namespace pix
