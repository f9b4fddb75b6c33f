#pragma once
// Scaled blit: a fractional source rectangle into an integer destination
// rectangle, nearest, bilinear or (when shrinking by 1.7 or more with the
// bilinear filter) a 3 x 3 or 5 x 5 box average; negative destination sizes
// mirror. The mode word's filter bits (0xFF00) choose the sampling.
#include "raster/pix_types.h"

void PIX_DrawBitmapScaled(PIX_IBitmap* dest, PIX_IBitmap* src, int dx, int dy, int dw, int dh, float srcX, float srcY,
                          float srcW, float srcH, float alpha, int mode);
