#pragma once
// Whole-bitmap utilities: run fill through a column, comparison (with a box
// around the differences), 2 x 2 downsampling and copying.
#include "raster/pix_types.h"

// Recolours the pixels matching pixel (x, y) under compareMask in the rows
// through column x: each taken pixel becomes (pixel & andMask) | orBits.
void PIX_FillRunsThroughColumn(PIX_IBitmap* dest, int x, int y, RasterPixel orBits, RasterPixel compareMask,
                               RasterPixel andMask);
// 0 when equal under mask. Different widths give width(b) - width(a), then
// heights likewise; null bitmaps order before others. With diffOut the result
// is 1 for any difference and diffOut receives the box holding them all
// ({0, 0, 0, 0} when equal).
int PIX_CompareBitmapsMasked(PIX_IBitmap* a, PIX_IBitmap* b, RasterPixel mask, RasterBox* diffOut);
int PIX_CompareBitmaps(PIX_IBitmap* a, PIX_IBitmap* b, RasterBox* diffOut);
// dest (c, r) = the per-byte quarter sum of src's 2 x 2 block at (2c, 2r).
void PIX_DownsampleHalf(PIX_IBitmap* dest, PIX_IBitmap* src);
// Resizes dest to src and copies all four bytes of every pixel.
void PIX_CopyBitmap(PIX_IBitmap* dest, PIX_IBitmap* src);
