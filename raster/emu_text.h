#pragma once
// Text drawn (or measured) by the text engine into a drawing context, in the
// font selected into it.
#include <cstdint>

#include "raster/emu_context.h"

struct EmuTextMetrics {
  int32_t height;
  int32_t ascent;
  int32_t descent;
  int32_t leading;
  int32_t averageWidth;
};

// Flags of EmuPaintText.
constexpr int EmuTextMeasure = 0x1;      // set rect.right and rect.bottom, draw nothing
constexpr int EmuTextCentreV = 0x2;
constexpr int EmuTextCentreH = 0x4;
constexpr int EmuTextBottom = 0x10;      // before EmuTextCentreV
constexpr int EmuTextRight = 0x20;       // before EmuTextCentreH
constexpr int EmuTextSingleLine = 0x40;  // line feeds become blanks
constexpr int EmuTextLiteralAmp = 0x80;  // otherwise '&' is dropped and the next byte kept
constexpr int EmuTextNoClip = 0x100;

// Line metrics of the selected font (the fallback label font without one);
// m receives 16, 12, 4, 3, 10 first. False for a null or pooled context or m.
bool EmuMeasureFont(EmuContext* ctx, EmuTextMetrics* m);

// Draws text (length < 0: up to its terminating zero) in rect, or measures
// it; returns its height, 0 when nothing was measured or drawn. The text is
// UTF-8; at most 4095 bytes are taken, cut at a character boundary.
int EmuPaintText(EmuContext* ctx, const char* text, int length, RasterRect* rect, int flags);
