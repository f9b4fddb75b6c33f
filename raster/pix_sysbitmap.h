#pragma once
// A bitmap whose pixels belong to a drawing context, so that text can be
// drawn into it by the text engine.
#include <cstdint>

#include "raster/pix_types.h"

class PIX_SysBitmap : public PIX_IBitmap {
 public:
  PIX_SysBitmap(int width, int height);
  ~PIX_SysBitmap() override;
  PIX_SysBitmap(const PIX_SysBitmap&) = delete;
  PIX_SysBitmap& operator=(const PIX_SysBitmap&) = delete;

  RasterPixel* PixelData() override { return mPixels; }
  int PixelWidth() override { return mWidth; }
  int PixelHeight() override { return mHeight; }
  // The context's width: a multiple of 4, kept when the bitmap shrinks.
  int RowStride() override { return mAllocStride; }
  bool IsBottomUp() override { return false; }
  // A shrink keeps the context and its pixels; a growth makes a new, zeroed
  // context. A width or height below 1 releases the context and returns
  // false (the size is still stored, without pixels).
  bool SetSize(int width, int height) override;
  EmuContext* DrawingContext() override { return mContext; }
  intptr_t ExtensionCall(int, void*) override { return 0; }

 private:
  int32_t mWidth = 0;
  int32_t mHeight = 0;
  EmuContext* mContext = nullptr;
  RasterPixel* mPixels = nullptr;
  int32_t mAllocStride = 0;
  int32_t mAllocHeight = 0;
};
