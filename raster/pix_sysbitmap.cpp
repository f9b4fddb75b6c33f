/*
 * Owns a drawing context and exposes its pixels as a bitmap; SetSize keeps that context while its
 * allocation is large enough and otherwise replaces it.
 */
#include "raster/pix_sysbitmap.h"

#include "raster/emu_context.h"

PIX_SysBitmap::PIX_SysBitmap(int width, int height) { SetSize(width, height); }

PIX_SysBitmap::~PIX_SysBitmap() { EmuReleaseContext(mContext); }

bool PIX_SysBitmap::SetSize(int width, int height) {
  if (width == mWidth && height == mHeight) return false;
  mWidth = width;
  mHeight = height;
  if (width && height && mContext && mPixels && mAllocStride >= width && mAllocHeight >= height) return true;
  // The sum is formed in 64 bits so that it cannot overflow; a width of 5 gives a stride of 8.
  mAllocStride = int32_t((int64_t(width) + 3) & ~int64_t(3));
  mAllocHeight = height;
  EmuReleaseContext(mContext);
  mContext = nullptr;
  mPixels = nullptr;
  if (height < 1 || width < 1 || width > 0x7FFFFFFC) return false;
  mContext = EmuCreateBitmapContext(mAllocStride, height);
  if (mContext)
    mPixels = EmuContextPixels(mContext);
  else
    mWidth = mHeight = 0;
  return true;
}
