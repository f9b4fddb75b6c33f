#pragma once
// A bitmap whose pixels live in a heap block of its own.
#include <cstdint>

#include "raster/pix_types.h"

class PIX_MemBitmap : public PIX_IBitmap {
 public:
  // rowAlignment: rows start every 2^k pixels, 2^k the lowest set bit of the
  // value, at most 16; below 2 means no alignment. The size is set only when
  // both width and height are at least 1.
  PIX_MemBitmap(int width, int height, unsigned rowAlignment);
  ~PIX_MemBitmap() override;
  PIX_MemBitmap(const PIX_MemBitmap&) = delete;
  PIX_MemBitmap& operator=(const PIX_MemBitmap&) = delete;

  RasterPixel* PixelData() override;
  int PixelWidth() override { return mWidth; }
  int PixelHeight() override { return mHeight; }
  int RowStride() override { return (mWidth + mRowMask) & ~mRowMask; }
  bool IsBottomUp() override { return false; }
  // Keeps the block while it is large enough; grows it by a quarter more than
  // needed. Pixels after a resize are not cleared. A size that cannot be had
  // leaves a 0 x 0 bitmap without pixels (and still returns true).
  bool SetSize(int width, int height) override;
  EmuContext* DrawingContext() override { return nullptr; }
  intptr_t ExtensionCall(int, void*) override { return 0; }

  int32_t Capacity() const { return mCapacity; }

 private:
  void* mBuffer = nullptr;
  int32_t mWidth = 0;
  int32_t mHeight = 0;
  int32_t mCapacity = 0;
  int32_t mRowMask = 0;
};
