/*
 * Owns a heap pixel buffer that is handed out aligned to 64 bytes. SetSize pads the rows, reuses
 * the buffer while it is large enough and otherwise grows it; a failed or invalid size leaves an
 * empty bitmap. Pointers from PixelData must be fetched again after a size change.
 */
#include "raster/pix_membitmap.h"

#include <cstdlib>

namespace {

// Rounding up can skip 63 bytes, which is why each allocation asks for 63 extra.
RasterPixel* Aligned64(void* p) {
  return p ? reinterpret_cast<RasterPixel*>((reinterpret_cast<uintptr_t>(p) + 63) & ~uintptr_t(63)) : nullptr;
}

}  // namespace

PIX_MemBitmap::PIX_MemBitmap(int width, int height, unsigned rowAlignment) {
  if (rowAlignment >= 2) {
    // Keeps the lowest set bit, a power of two as the mask needs: 12 gives 4 and mask 3, so width
    // 5 is padded to 8.
    unsigned lowest = rowAlignment & (0u - rowAlignment);
    if (lowest > 16) lowest = 16;
    mRowMask = int32_t(lowest) - 1;
  }
  if (width >= 1 && height >= 1) SetSize(width, height);
}

PIX_MemBitmap::~PIX_MemBitmap() { std::free(mBuffer); }

RasterPixel* PIX_MemBitmap::PixelData() { return Aligned64(mBuffer); }

// Returns false only if the size is unchanged; true also covers failure, so check the size
// afterwards.
bool PIX_MemBitmap::SetSize(int width, int height) {
  if (width == mWidth && height == mHeight) return false;
  mWidth = width;
  mHeight = height;
  int64_t bytes = 0;
  if (width >= 1 && height >= 1) bytes = int64_t(height) * ((int64_t(width) + mRowMask) & ~int64_t(mRowMask)) * 4;
  if (bytes <= 0 || bytes > INT32_MAX) {
    std::free(mBuffer);
    mBuffer = nullptr;
    mCapacity = mWidth = mHeight = 0;
    return true;
  }
  if (mBuffer && mCapacity >= bytes) return true;
  if (mBuffer) {
    int64_t capacity = bytes + bytes / 4;
    void* grown = capacity <= INT32_MAX ? std::realloc(mBuffer, size_t(capacity) + 63) : nullptr;
    if (grown) {
      mBuffer = grown;
      mCapacity = int32_t(capacity);
    } else {
      // A failed realloc leaves the old block allocated.
      std::free(mBuffer);
      mBuffer = std::malloc(size_t(bytes) + 63);
      mCapacity = int32_t(bytes);
    }
  } else {
    mBuffer = std::malloc(size_t(bytes) + 63);
    mCapacity = int32_t(bytes);
  }
  if (!mBuffer) mCapacity = mWidth = mHeight = 0;
  return true;
}
