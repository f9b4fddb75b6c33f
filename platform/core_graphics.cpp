/*
 * Wraps caller-owned pixels as images and draws them into a window's backing pixels, and passes
 * pointer requests to the current backend. A provider describes the bytes, an image keeps its own
 * copy of that description, and drawing reads the bytes through it. The pixels themselves are not
 * copied until they are drawn, so they must outlive each image made from them.
 */
#include "platform/core_graphics.h"

#include <algorithm>
#include <cmath>
#include <new>

#include "platform/ui_backend.h"

struct CGDataProvider {
  void* info;
  const void* data;
  size_t size;
  CGDataProviderReleaseDataCallback release;
};

struct CGImage {
  size_t width;
  size_t height;
  size_t bytesPerRow;
  CGDataProviderRef provider;
};

struct CGColorSpace {
  int kind;
};

extern "C" {

CGSize CGContextConvertSizeToDeviceSpace(CGContextRef context, CGSize size) {
  if (!context) return size;
  return {size.width * context->scale, size.height * context->scale};
}

CGDataProviderRef CGDataProviderCreateWithData(void* info, const void* data, size_t size,
                                               CGDataProviderReleaseDataCallback release) {
  // When allocation fails the result is null and release has not been called, so the data still
  // belongs to the caller.
  return new (std::nothrow) CGDataProvider{info, data, size, release};
}

void CGDataProviderRelease(CGDataProviderRef provider) {
  if (!provider) return;
  // Runs before the delete because its arguments are read from the record. A provider without a
  // callback leaves its data alone.
  if (provider->release) provider->release(provider->info, provider->data, provider->size);
  delete provider;
}

CGImageRef CGImageCreate(size_t width, size_t height, size_t bitsPerComponent, size_t bitsPerPixel,
                         size_t bytesPerRow, CGColorSpaceRef, uint32_t bitmapInfo, CGDataProviderRef provider,
                         const double*, bool, int32_t) {
  if (!provider || !provider->data || width == 0 || height == 0 || bitsPerComponent != 8 || bitsPerPixel != 32 ||
      bitmapInfo != kCGImageAlphaNoneSkipFirst || bytesPerRow < width * 4 || bytesPerRow % 4 != 0)
    return nullptr;
  // Dividing avoids overflow in height * bytesPerRow: 1000 bytes at 400 per row hold 2 whole rows,
  // so a height of 3 is refused.
  if (height > provider->size / bytesPerRow) return nullptr;
  // The image holds on to the provider as the real one retains it; here the
  // caller's release simply must come after the image's. Copy the record.
  auto* copy = new (std::nothrow) CGDataProvider{nullptr, provider->data, provider->size, nullptr};
  if (!copy) return nullptr;
  auto* image = new (std::nothrow) CGImage{width, height, bytesPerRow, copy};
  if (!image) delete copy;
  return image;
}

void CGImageRelease(CGImageRef image) {
  if (!image) return;
  // Deletes the image's private record directly; the pixel bytes and the caller's own provider are
  // untouched.
  delete image->provider;
  delete image;
}

size_t CGImageGetWidth(CGImageRef image) { return image ? image->width : 0; }
size_t CGImageGetHeight(CGImageRef image) { return image ? image->height : 0; }

void CGContextDrawImage(CGContextRef c, CGRect rect, CGImageRef image) {
  if (!c || !c->pixels || !image || NSIsEmptyRect(rect)) return;
  const NSRect area = NSIntersectionRect(rect, c->clip);
  if (NSIsEmptyRect(area)) return;
  const double s = c->scale;
  // Device pixels whose centres lie inside the area; device row 0 is the top.
  auto clampi = [](double v, int32_t hi) { return int32_t(std::clamp(v, 0.0, double(hi))); };
  // Subtracting 0.5 before ceil selects pixels by centre, with the end exclusive, so rectangles
  // sharing an edge don't both draw the same pixel.
  const int32_t x0 = clampi(std::ceil(area.origin.x * s - 0.5), c->pixelWidth);
  const int32_t x1 = clampi(std::ceil(NSMaxX(area) * s - 0.5), c->pixelWidth);
  const double H = c->pixelHeight;
  // User y grows upward but rows grow downward, so the area's top gives the first row. At scale 2
  // and height 100, y from 10 to 30 covers rows 40 to 79.
  const int32_t y0 = clampi(std::ceil(H - NSMaxY(area) * s - 0.5), c->pixelHeight);
  const int32_t y1 = clampi(std::ceil(H - area.origin.y * s - 0.5), c->pixelHeight);
  const double left = rect.origin.x * s, top = H - NSMaxY(rect) * s;
  // Source steps come from the full rect, not the clipped area, so clipping crops the image
  // without rescaling it.
  const double sx = double(image->width) / (rect.size.width * s);
  const double sy = double(image->height) / (rect.size.height * s);
  const auto* src = static_cast<const uint8_t*>(image->provider->data);
  for (int32_t y = y0; y < y1; ++y) {
    const int64_t iy = std::min<int64_t>(int64_t((y + 0.5 - top) * sy), int64_t(image->height) - 1);
    if (iy < 0) continue;
    const auto* row = reinterpret_cast<const uint32_t*>(src + iy * int64_t(image->bytesPerRow));
    uint32_t* out = c->pixels + y * c->rowWords;
    for (int32_t x = x0; x < x1; ++x) {
      // An image 4 wide over 8 device pixels has sx 0.5: at offset 5, 5.5 * 0.5 = 2.75 picks
      // column 2. The min guards the last column against rounding.
      const int64_t ix = std::min<int64_t>(int64_t((x + 0.5 - left) * sx), int64_t(image->width) - 1);
      if (ix < 0) continue;
      // The skipped first byte is not alpha: the window shows opaque pixels.
      out[x] = row[ix] | 0xFFu;
    }
  }
}

CGColorSpaceRef CGColorSpaceCreateDeviceRGB(void) { return new (std::nothrow) CGColorSpace{1}; }
CGDirectDisplayID CGMainDisplayID(void) { return 1; }
CGColorSpaceRef CGDisplayCopyColorSpace(CGDirectDisplayID display) {
  // Null for an id other than the one CGMainDisplayID returns.
  return display == 1 ? new (std::nothrow) CGColorSpace{2} : nullptr;
}
void CGColorSpaceRelease(CGColorSpaceRef space) { delete space; }

CGError CGDisplayHideCursor(CGDirectDisplayID) {
  return PlatformCurrentBackend().SetCursorHidden(true) ? kCGErrorSuccess : kCGErrorFailure;
}
CGError CGDisplayShowCursor(CGDirectDisplayID) {
  return PlatformCurrentBackend().SetCursorHidden(false) ? kCGErrorSuccess : kCGErrorFailure;
}
// The display id is ignored; the backend's success flag becomes the status code.
CGError CGDisplayMoveCursorToPoint(CGDirectDisplayID, CGPoint point) {
  return PlatformCurrentBackend().MoveCursor(point) ? kCGErrorSuccess : kCGErrorFailure;
}
size_t CGDisplayPixelsHigh(CGDirectDisplayID) { return size_t(PlatformCurrentBackend().MainDisplayHeight()); }
}
