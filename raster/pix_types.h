#pragma once
// Pixels, rectangles, the raster mode word and the abstract bitmap that every
// drawing operation of the raster library works on.
#include <cstdint>

// One pixel: bytes A, R, G, B in memory, so A | R << 8 | G << 16 | B << 24
// as a little-endian word. Colours handed to drawing calls use the same layout.
using RasterPixel = uint32_t;

constexpr RasterPixel PIX_MakePixel(int a, int r, int g, int b) {
  return RasterPixel(a & 255) | RasterPixel(r & 255) << 8 | RasterPixel(g & 255) << 16 | RasterPixel(b & 255) << 24;
}
constexpr int PIX_PixelA(RasterPixel p) { return int(p & 255); }
constexpr int PIX_PixelR(RasterPixel p) { return int(p >> 8 & 255); }
constexpr int PIX_PixelG(RasterPixel p) { return int(p >> 16 & 255); }
constexpr int PIX_PixelB(RasterPixel p) { return int(p >> 24 & 255); }

// Right and bottom are exclusive.
struct RasterRect {
  int32_t left;
  int32_t top;
  int32_t right;
  int32_t bottom;
};

// A box as position and size (not edges).
struct RasterBox {
  int32_t x;
  int32_t y;
  int32_t width;
  int32_t height;
};

// Low byte of the mode word: how a source is combined into the destination.
enum RasterBlendMode : int32_t {
  Copy = 0,
  Add = 1,
  Dodge = 2,
  Multiply = 3,
  Overlay = 4,
  HsvAdjust = 5,
};

// Mode word bits beside the blend mode.
constexpr int32_t BlendUseAlpha = 0x10000;     // fill: colour A scales alpha; blits: source A weights each pixel
constexpr int32_t BlendChannelCopy = 0xF0;     // blit only: bits 2..3 destination byte, bits 0..1 source byte
constexpr int32_t RasterFilterMask = 0xFF00;   // scaled, warped and rotated blits
constexpr int32_t FilterBilinear = 0x100;      // any other filter value samples the nearest pixel

struct EmuContext;

class PIX_IBitmap {
 public:
  virtual ~PIX_IBitmap() = default;
  // First pixel of the top row (of the bottom row when IsBottomUp); null without pixels.
  virtual RasterPixel* PixelData() = 0;
  virtual int PixelWidth() = 0;
  virtual int PixelHeight() = 0;
  // Distance between rows in pixels, at least the width.
  virtual int RowStride() = 0;
  virtual bool IsBottomUp() = 0;
  // False when the size is unchanged; each implementation says the rest.
  virtual bool SetSize(int width, int height) = 0;
  virtual EmuContext* DrawingContext() = 0;
  // 0 from both implementations; the text renderer takes the platform path
  // only when code 0x59555678 answers 0.
  virtual intptr_t ExtensionCall(int code, void* data) = 0;
};
