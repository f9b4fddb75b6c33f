#pragma once
// Area operations: rectangle fill, blit, coverage mask and softening.
// Each clips to the destination (and the source) first; null bitmaps, null
// pixels, empty areas and zero weights draw nothing.
#include <cstdint>

#include "raster/pix_types.h"

void PIX_SolidRect(PIX_IBitmap* dest, int x, int y, int w, int h, RasterPixel colour, float alpha, int mode);

// srcRect null means the whole source.
void PIX_DrawBitmapRect(PIX_IBitmap* dest, PIX_IBitmap* src, int dstX, int dstY, const RasterRect* srcRect, float alpha,
                        int mode);
void PIX_DrawBitmap(PIX_IBitmap* dest, PIX_IBitmap* src, int dstX, int dstY, int srcX, int srcY, int srcW, int srcH,
                    float alpha, int mode);

// mask: maskW x maskH coverage bytes (0 = none, 255 = full), rows maskW apart.
void PIX_DrawCoverageMask(PIX_IBitmap* dest, int x, int y, RasterPixel colour, const uint8_t* mask, int maskW, int maskH,
                          float alpha, int mode);
// The same with the mask's row span given apart from its width.
void PIX_DrawCoverageMaskSpan(PIX_IBitmap* dest, int x, int y, RasterPixel colour, const uint8_t* mask, int maskW,
                              int maskH, int64_t maskSpan, float alpha, int mode);

// Centre 1/2 plus neighbours; dest and src may be the same bitmap.
void PIX_SoftenArea(PIX_IBitmap* dest, PIX_IBitmap* src, int dstX, int dstY, int srcX, int srcY, int w, int h);
