#include "raster/pix_combine.h"

#include <array>

namespace pix {
namespace {

// T[0] = 0, T[i] = floor(65536 / i) - 1: reciprocals for the hue and
// saturation divisions.
constexpr std::array<uint16_t, 256> MakeReciprocals() {
  std::array<uint16_t, 256> t{};
  for (int i = 1; i < 256; ++i) t[size_t(i)] = uint16_t(65536 / i - 1);
  return t;
}
constexpr std::array<uint16_t, 256> kReciprocal = MakeReciprocals();

}  // namespace

uint32_t HsvAdjustPixel(uint32_t d, int sa, int sr, int sg, int sb, int w) {
  const int r = int(d >> 8 & 255), g = int(d >> 16 & 255), b = int(d >> 24);
  int max, min, base, diff;
  if (r < g && g > b) {
    max = g;
    min = std::min(r, b);
    base = 128;
    diff = b - r;
  } else if (r >= g && b < r) {
    max = r;
    min = std::min(g, b);
    base = g < b ? 383 : 0;
    diff = g - b;
  } else {
    max = b;
    min = std::min(r, g);
    base = 256;
    diff = r - g;
  }
  const int delta = max - min;
  // Shifts are taken in 64 bits: the gradient and fade blits may hand in
  // weights and channels beyond a byte.
  int64_t hue = base + int64_t(diff) * (kReciprocal[size_t(delta)] + 1) / 1024;
  int64_t sat = int64_t(delta) * kReciprocal[size_t(max)] / 256;
  int64_t value = max;

  hue += (int64_t(sr) + sr / 2 - 192) * w / 256;
  if (hue < 0)
    hue += 384;
  else if (hue > 383)
    hue -= 384;
  // One wrap is all in-range weights ever need; larger shifts stay in the table.
  hue = std::clamp<int64_t>(hue, 0, 383);
  sat = std::clamp<int64_t>(sat + (int64_t(sg) - 128) * w / 128, 0, 255);
  value = std::clamp<int64_t>(value + (int64_t(sb) - 128) * w / 128, 0, 255);

  const int h = int(hue), s = int(sat), v = int(value);
  const int p = v * (256 - s) / 256;
  auto ramp = [v, s](int k) { return v * (16384 - k * s) / 16384; };
  int nr, ng, nb;
  if (h < 64) {
    nr = v, ng = ramp(64 - h), nb = p;
  } else if (h < 128) {
    nr = ramp(h - 64), ng = v, nb = p;
  } else if (h < 192) {
    nr = p, ng = v, nb = ramp(192 - h);
  } else if (h < 256) {
    nr = p, ng = ramp(h - 192), nb = v;
  } else if (h < 320) {
    nr = ramp(320 - h), ng = p, nb = v;
  } else {
    nr = v, ng = p, nb = ramp(h - 320);
  }
  return Pack(sa, nr, ng, nb);
}

}  // namespace pix
