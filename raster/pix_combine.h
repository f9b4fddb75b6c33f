#pragma once
// The per-pixel combine step shared by every drawing family, and the small
// helpers each family uses to pick its pixel loop once per call.
//
// Integer only: divisions truncate toward zero (C++ semantics), which is what
// the combine formulas are defined with, so none of them may be replaced by
// a shift where the numerator can be negative.
#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>

#include "raster/pix_types.h"

static_assert(std::endian::native == std::endian::little, "pixels are addressed as little-endian words");

namespace pix {

// Alpha arrives from callers as a float; anything outside 0..1 (and NaN) is
// clamped here so that every weight lies in 0..256.
inline float ClampAlpha(float alpha) {
  if (!(alpha > 0.0f)) return 0.0f;
  return alpha < 1.0f ? alpha : 1.0f;
}

// trunc(alpha x 256), the product exact in float and double.
inline int WeightOf(float alpha) { return int(double(ClampAlpha(alpha)) * 256.0); }

// A float is usable as a coordinate when it is finite and well inside the
// int range, so that every later conversion to int is defined.
inline bool SaneCoord(double v) { return v > -1.0e8 && v < 1.0e8; }

// A 64-bit sum or difference of ints, saturated to the int range.
inline int ClampToInt(int64_t v) { return int(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX)); }

inline int Clamp255(int v) { return v < 0 ? 0 : (v > 255 ? 255 : v); }
inline int64_t Clamp255(int64_t v) { return v < 0 ? 0 : (v > 255 ? 255 : v); }

inline uint32_t Half(uint32_t p) { return (p >> 1) & 0x7F7F7F7Fu; }
inline uint32_t Quarter(uint32_t p) { return (p >> 2) & 0x3F3F3F3Fu; }
inline uint32_t Eighth(uint32_t p) { return (p >> 3) & 0x1F1F1F1Fu; }

// Each byte (c + d) >> 1, exact per byte (not the word-wise half).
inline uint32_t ByteAverage(uint32_t d, uint32_t c) {
  return (d & c) + (((d ^ c) >> 1) & 0x7F7F7F7Fu);
}

inline uint32_t Pack(int a, int r, int g, int b) {
  return uint32_t(a & 255) | uint32_t(r & 255) << 8 | uint32_t(g & 255) << 16 | uint32_t(b & 255) << 24;
}

// --- byte formulas of modes 0..4 (d destination byte, s source value, w weight) ---

inline int CopyByte(int d, int s, int w) { return s + (d - s) * (256 - w) / 256; }
inline int AddByte(int d, int s, int w) { return Clamp255(d + s * w / 256); }
inline int DodgeByte(int d, int s, int w) {
  int q = 256 - s * w / 256;
  return Clamp255(q >= 2 ? d * 256 / q : d * 256);
}
inline int MultiplyByte(int d, int s, int w) { return int(uint32_t((s * w + (256 - w) * 256) * d) >> 16); }
inline int OverlayByte(int d, int s, int w) {
  int m = s * w + (256 - w) * 128;
  int v = ((32768 - m) * d / 256 + m) * d;
  return Clamp255(v >> 15);
}

// The whole-pixel hue, saturation and value shift.
uint32_t HsvAdjustPixel(uint32_t d, int sa, int sr, int sg, int sb, int w);

template <int M>
struct Combine;

template <>
struct Combine<Copy> {
  static uint32_t Apply(uint32_t d, int sa, int sr, int sg, int sb, int w) {
    return Pack(CopyByte(int(d & 255), sa, w), CopyByte(int(d >> 8 & 255), sr, w), CopyByte(int(d >> 16 & 255), sg, w),
                CopyByte(int(d >> 24), sb, w));
  }
};
template <>
struct Combine<Add> {
  static uint32_t Apply(uint32_t d, int sa, int sr, int sg, int sb, int w) {
    return Pack(AddByte(int(d & 255), sa, w), AddByte(int(d >> 8 & 255), sr, w), AddByte(int(d >> 16 & 255), sg, w),
                AddByte(int(d >> 24), sb, w));
  }
};
template <>
struct Combine<Dodge> {
  static uint32_t Apply(uint32_t d, int sa, int sr, int sg, int sb, int w) {
    return Pack(DodgeByte(int(d & 255), sa, w), DodgeByte(int(d >> 8 & 255), sr, w),
                DodgeByte(int(d >> 16 & 255), sg, w), DodgeByte(int(d >> 24), sb, w));
  }
};
template <>
struct Combine<Multiply> {
  static uint32_t Apply(uint32_t d, int sa, int sr, int sg, int sb, int w) {
    return Pack(MultiplyByte(int(d & 255), sa, w), MultiplyByte(int(d >> 8 & 255), sr, w),
                MultiplyByte(int(d >> 16 & 255), sg, w), MultiplyByte(int(d >> 24), sb, w));
  }
};
template <>
struct Combine<Overlay> {
  static uint32_t Apply(uint32_t d, int sa, int sr, int sg, int sb, int w) {
    return Pack(OverlayByte(int(d & 255), sa, w), OverlayByte(int(d >> 8 & 255), sr, w),
                OverlayByte(int(d >> 16 & 255), sg, w), OverlayByte(int(d >> 24), sb, w));
  }
};
template <>
struct Combine<HsvAdjust> {
  static uint32_t Apply(uint32_t d, int sa, int sr, int sg, int sb, int w) { return HsvAdjustPixel(d, sa, sr, sg, sb, w); }
};

// A colour's four bytes taken apart once per call.
struct Channels {
  int a, r, g, b;
  explicit Channels(RasterPixel c) : a(int(c & 255)), r(int(c >> 8 & 255)), g(int(c >> 16 & 255)), b(int(c >> 24)) {}
};

template <int M>
inline uint32_t Mix(uint32_t d, const Channels& s, int w) {
  return Combine<M>::Apply(d, s.a, s.r, s.g, s.b, w);
}

template <int M>
inline uint32_t CombineWord(uint32_t d, uint32_t s, int w) {
  return Combine<M>::Apply(d, int(s & 255), int(s >> 8 & 255), int(s >> 16 & 255), int(s >> 24), w);
}

// The blit's per-pixel rule with BlendUseAlpha: the source pixel's own A
// byte sA weights it, ws = trunc(w8 x (sA + 1) / 256).
template <int M>
inline uint32_t CombineUseAlpha(uint32_t d, uint32_t s, int w8) {
  int sa = int(s & 255);
  if (sa == 0 && (M == Copy || M == Add || M == Multiply)) return d;
  int ws = w8 * (sa + 1) / 256;
  if constexpr (M == Copy) {
    int a = std::min(255, int(d & 255) + ws);
    return Pack(a, CopyByte(int(d >> 8 & 255), int(s >> 8 & 255), ws), CopyByte(int(d >> 16 & 255), int(s >> 16 & 255), ws),
                CopyByte(int(d >> 24), int(s >> 24), ws));
  } else if constexpr (M == HsvAdjust) {
    return HsvAdjustPixel(d, sa, int(s >> 8 & 255), int(s >> 16 & 255), int(s >> 24), ws);
  } else {
    return CombineWord<M>(d, s, ws);
  }
}

// Copy with BlendUseAlpha at full weight: mixes by 255 - sA, not 256 - ws.
inline uint32_t CopyUseAlphaFull(uint32_t d, uint32_t s) {
  int sa = int(s & 255);
  if (sa == 0) return d;
  if (sa == 255) return s;
  auto mix = [sa](int db, int sb) { return sb + (db - sb) * (255 - sa) / 256; };
  return Pack(std::min(255, int(d & 255) + sa), mix(int(d >> 8 & 255), int(s >> 8 & 255)),
              mix(int(d >> 16 & 255), int(s >> 16 & 255)), mix(int(d >> 24), int(s >> 24)));
}

// Calls f(std::integral_constant<int, M>{}) for blend modes 0..5; mode bytes
// 6..255 call nothing. The mode is thereby resolved once per call.
template <class F>
inline void WithMode(int mode, F&& f) {
  switch (mode & 0xFF) {
    case Copy: f(std::integral_constant<int, Copy>{}); break;
    case Add: f(std::integral_constant<int, Add>{}); break;
    case Dodge: f(std::integral_constant<int, Dodge>{}); break;
    case Multiply: f(std::integral_constant<int, Multiply>{}); break;
    case Overlay: f(std::integral_constant<int, Overlay>{}); break;
    case HsvAdjust: f(std::integral_constant<int, HsvAdjust>{}); break;
    default: break;
  }
}

// Calls f(put) once per call, put(pixel, weight) combining colour into the
// pixel at that weight in the mode's combine. With shortcuts (for callers
// that draw every pixel at weight w) Copy at 256 stores the colour and Copy
// at 128 takes the exact byte average.
template <class F>
inline void WithSolidPut(int mode, RasterPixel colour, int w, bool shortcuts, F&& f) {
  const Channels s(colour);
  WithMode(mode, [&](auto mt) {
    constexpr int M = decltype(mt)::value;
    if (shortcuts && M == Copy && w == 256)
      f([colour](RasterPixel* p, int) { *p = colour; });
    else if (shortcuts && M == Copy && w == 128)
      f([colour](RasterPixel* p, int) { *p = ByteAverage(*p, colour); });
    else
      f([s](RasterPixel* p, int pw) { *p = Mix<M>(*p, s, pw); });
  });
}

// Copy at weights 64, 128, 192 and 256 on the whole word: each byte is
// halved or quartered before the sum, which differs slightly from CopyByte.
// For those weights calls f(op), op(pixel) giving the new pixel, and returns
// true; any other weight calls nothing and returns false.
template <class F>
inline bool WithQuarterCopy(int w, RasterPixel colour, F&& f) {
  switch (w) {
    case 256: f([colour](uint32_t) { return colour; }); return true;
    case 192: f([c3 = Half(colour) + Quarter(colour)](uint32_t d) { return Quarter(d) + c3; }); return true;
    case 128: f([hc = Half(colour)](uint32_t d) { return Half(d) + hc; }); return true;
    case 64: f([qc = Quarter(colour)](uint32_t d) { return Half(d) + Quarter(d) + qc; }); return true;
    default: return false;
  }
}

// Row addressing of a bitmap: row y (0 = top) lies at row0 + y x step, so a
// bottom-up bitmap is walked with a negative step.
struct PixelView {
  RasterPixel* row0 = nullptr;
  int64_t step = 0;
  int width = 0;
  int height = 0;
  RasterPixel* Row(int64_t y) const { return row0 + y * step; }
  RasterPixel* At(int64_t x, int64_t y) const { return row0 + y * step + x; }
  // Never true for a view without rows.
  bool Contains(int64_t x, int64_t y) const { return row0 && x >= 0 && y >= 0 && x < width && y < height; }
};

// Cuts the rectangle x, y, w, h to the view; false when nothing is left or
// the view has no rows.
inline bool ClipToView(const PixelView& v, int64_t* x, int64_t* y, int64_t* w, int64_t* h) {
  if (*x < 0) *w += *x, *x = 0;
  if (*y < 0) *h += *y, *y = 0;
  if (!v.row0 || *x >= v.width || *y >= v.height || *w <= 0 || *h <= 0) return false;
  *w = std::min<int64_t>(*w, v.width - *x);
  *h = std::min<int64_t>(*h, v.height - *y);
  return true;
}

// Null pixels, an empty size or a zero stride give a view without rows.
inline PixelView ViewOf(PIX_IBitmap* b) {
  PixelView v;
  if (!b) return v;
  RasterPixel* p = b->PixelData();
  int w = b->PixelWidth(), h = b->PixelHeight(), s = b->RowStride();
  if (!p || w < 1 || h < 1 || s < 1) return v;
  v.width = w;
  v.height = h;
  if (b->IsBottomUp()) {
    v.row0 = p + int64_t(h - 1) * s;
    v.step = -int64_t(s);
  } else {
    v.row0 = p;
    v.step = s;
  }
  return v;
}

}  // namespace pix
