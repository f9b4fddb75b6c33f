#pragma once
// The two scratch system bitmaps shared by every cached font: the glyph
// canvas (glyphs rendered white on black) and the text canvas (platform
// text for destinations without a drawing context). Made 0 x 0 on first
// need, deleted with the last font.
#include "raster/pix_sysbitmap.h"

namespace pix {

// Grows the canvas to at least w x h; the glyph canvas's context is set to
// white text on a black background box whenever it is resized.
PIX_SysBitmap* GlyphCanvas(int w, int h);
PIX_SysBitmap* TextCanvas(int w, int h);

void FontCreated();
void FontDestroyed();
int LiveFonts();

}  // namespace pix
