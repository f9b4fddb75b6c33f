#pragma once
// A loaded image as the controls use it. The bitmap belongs to the bitmap
// cache; controls copy the whole record by value.
#include <cstdint>

class PIX_IBitmap;

struct BitmapDescriptor {
  PIX_IBitmap* bitmap = nullptr;
  int32_t width = 0;
  int32_t height = 0;
  // Frames are stacked vertically unless horizontal is set.
  int32_t frames = 1;
  bool horizontal = false;

  friend constexpr bool operator==(const BitmapDescriptor&, const BitmapDescriptor&) = default;
};
