#pragma once
// The drawing pieces of the window system the editor uses: a window's
// drawing context, pixel images drawn into it, colour spaces, and the
// pointer and size of the main display.
//
// Pixels are 32-bit words whose bytes in memory are A, R, G, B; images are
// taken with the first byte skipped (no alpha), so A never shows. A context
// draws into its window's backing image at the window's scale: user space
// is in points, one point is `scale` device pixels, y grows upward.
#include <cstddef>
#include <cstdint>

#include "platform/geometry.h"
#include "platform/types.h"

struct CGContext;
struct CGImage;
struct CGDataProvider;
struct CGColorSpace;
using CGContextRef = CGContext*;
using CGImageRef = CGImage*;
using CGDataProviderRef = CGDataProvider*;
using CGColorSpaceRef = CGColorSpace*;
using CGDirectDisplayID = uint32_t;
using CGError = int32_t;
using CGDataProviderReleaseDataCallback = void (*)(void* info, const void* data, size_t size);

enum : uint32_t { kCGImageAlphaNoneSkipFirst = 6 };
enum : int32_t { kCGRenderingIntentDefault = 0 };
enum : CGError { kCGErrorSuccess = 0, kCGErrorFailure = 1000 };

// A context over pixels (used by windows; the caller keeps the pixels).
struct CGContext {
  uint32_t* pixels;
  int32_t pixelWidth;
  int32_t pixelHeight;
  int64_t rowWords;
  double scale;
  NSRect clip;  // in user space; drawing outside it changes nothing
};

extern "C" {

// The size of a user-space size in device pixels.
VT_PLATFORM_API CGSize CGContextConvertSizeToDeviceSpace(CGContextRef context, CGSize size);

VT_PLATFORM_API CGDataProviderRef CGDataProviderCreateWithData(void* info, const void* data, size_t size,
                                                               CGDataProviderReleaseDataCallback release);
VT_PLATFORM_API void CGDataProviderRelease(CGDataProviderRef provider);
// Null unless 8 bits per component, 32 per pixel, the first byte skipped,
// and the provider holds height x bytesPerRow bytes.
VT_PLATFORM_API CGImageRef CGImageCreate(size_t width, size_t height, size_t bitsPerComponent, size_t bitsPerPixel,
                                         size_t bytesPerRow, CGColorSpaceRef space, uint32_t bitmapInfo,
                                         CGDataProviderRef provider, const double* decode, bool shouldInterpolate,
                                         int32_t intent);
VT_PLATFORM_API void CGImageRelease(CGImageRef image);
VT_PLATFORM_API size_t CGImageGetWidth(CGImageRef image);
VT_PLATFORM_API size_t CGImageGetHeight(CGImageRef image);
// Draws the image scaled (nearest pixel) into the rectangle, its first row
// at the top, clipped to the context's clip.
VT_PLATFORM_API void CGContextDrawImage(CGContextRef context, CGRect rect, CGImageRef image);

VT_PLATFORM_API CGColorSpaceRef CGColorSpaceCreateDeviceRGB(void);
VT_PLATFORM_API CGDirectDisplayID CGMainDisplayID(void);
// The display's colour space (the caller releases it).
VT_PLATFORM_API CGColorSpaceRef CGDisplayCopyColorSpace(CGDirectDisplayID display);
VT_PLATFORM_API void CGColorSpaceRelease(CGColorSpaceRef space);

VT_PLATFORM_API CGError CGDisplayHideCursor(CGDirectDisplayID display);
VT_PLATFORM_API CGError CGDisplayShowCursor(CGDirectDisplayID display);
// Position with its origin at the display's top left.
VT_PLATFORM_API CGError CGDisplayMoveCursorToPoint(CGDirectDisplayID display, CGPoint point);
VT_PLATFORM_API size_t CGDisplayPixelsHigh(CGDirectDisplayID display);
}
