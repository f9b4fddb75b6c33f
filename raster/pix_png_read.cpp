// PNG readers: from a file, from memory and from the main bundle's resources.
#include <png.h>

#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include "platform/cf.h"
#include "raster/pix_combine.h"
#include "raster/pix_membitmap.h"
#include "raster/pix_png.h"

namespace {

struct MemoryCursor {
  const uint8_t* next;
  int32_t left;
  int64_t zerosGiven;  // bytes supplied past the end of the data
};

// Past the end of the data a request reads zeros, and libpng's own checks
// decide whether the image is damaged. The zeros are bounded: a damaged chunk
// length could otherwise have a few bytes of input skip gigabytes of them.
constexpr int64_t kMaxZerosPastEnd = 65536;

void ReadFromMemory(png_structp png, png_bytep out, png_size_t n) {
  auto* c = static_cast<MemoryCursor*>(png_get_io_ptr(png));
  std::memset(out, 0, n);
  size_t take = c->left > 0 ? (n < size_t(c->left) ? n : size_t(c->left)) : 0;
  if (take) {
    std::memcpy(out, c->next, take);
    c->next += take;
    c->left -= int32_t(take);
  }
  c->zerosGiven += int64_t(n - take);
  if (c->zerosGiven > kMaxZerosPastEnd) png_error(png, "read far past the end of the data");
}

// Reads the header, asks for the transformations that deliver A, R, G, B
// per pixel, and decodes into into (or a new bitmap). memoryOrderRows puts
// image row i at PixelData + i x RowStride whatever IsBottomUp says.
// libpng errors jump back here; nothing with a destructor may live in this
// frame, and whatever is changed after setjmp is volatile.
PIX_IBitmap* Decode(png_structp png, png_infop info, PIX_IBitmap* into, bool memoryOrderRows) {
  PIX_IBitmap* volatile created = nullptr;
  png_bytep* volatile rows = nullptr;
  if (setjmp(png_jmpbuf(png))) {
    std::free(rows);
    delete created;
    return nullptr;
  }
  // libpng itself refuses wider or taller headers before allocating.
  png_set_user_limits(png, kPngMaxSide, kPngMaxSide);
  png_read_info(png, info);
  png_uint_32 width = 0, height = 0;
  int depth = 0, colourType = 0;
  png_get_IHDR(png, info, &width, &height, &depth, &colourType, nullptr, nullptr, nullptr);
  if (width < 1 || height < 1 || width > png_uint_32(kPngMaxSide) || height > png_uint_32(kPngMaxSide) ||
      uint64_t(width) * height > uint64_t(kPngMaxPixels))
    return nullptr;

  bool alpha = (colourType & PNG_COLOR_MASK_ALPHA) != 0;
  if (colourType == PNG_COLOR_TYPE_PALETTE) png_set_palette_to_rgb(png);
  if (colourType == PNG_COLOR_TYPE_GRAY && depth < 8) png_set_expand_gray_1_2_4_to_8(png);
  if (png_get_valid(png, info, PNG_INFO_tRNS)) {
    png_set_tRNS_to_alpha(png);
    alpha = true;
  }
  if (depth == 16) png_set_strip_16(png);
  if (depth < 8) png_set_packing(png);
  if (colourType == PNG_COLOR_TYPE_GRAY || colourType == PNG_COLOR_TYPE_GRAY_ALPHA) png_set_gray_to_rgb(png);
  if (alpha)
    png_set_swap_alpha(png);
  else
    png_set_filler(png, 0xFF, PNG_FILLER_BEFORE);
  png_set_interlace_handling(png);
  png_read_update_info(png, info);
  if (png_get_rowbytes(png, info) != size_t(width) * 4) return nullptr;

  PIX_IBitmap* bitmap = into;
  if (bitmap) {
    bitmap->SetSize(int(width), int(height));
  } else {
    bitmap = new (std::nothrow) PIX_MemBitmap(int(width), int(height), 4);
    if (!bitmap) return nullptr;
    created = bitmap;
  }
  if (bitmap->PixelWidth() != int(width) || bitmap->PixelHeight() != int(height) || !bitmap->PixelData()) {
    delete created;
    return nullptr;
  }
  rows = static_cast<png_bytep*>(std::malloc(size_t(height) * sizeof(png_bytep)));
  if (!rows) {
    delete created;
    return nullptr;
  }
  if (memoryOrderRows) {
    RasterPixel* base = bitmap->PixelData();
    const int64_t stride = bitmap->RowStride();
    for (png_uint_32 i = 0; i < height; ++i) rows[i] = reinterpret_cast<png_bytep>(base + int64_t(i) * stride);
  } else {
    const pix::PixelView v = pix::ViewOf(bitmap);
    for (png_uint_32 i = 0; i < height; ++i) rows[i] = reinterpret_cast<png_bytep>(v.Row(i));
  }
  png_read_image(png, rows);
  std::free(rows);
  return bitmap;
}

// Makes libpng's read structures, lets setup attach the input, decodes and
// frees the structures again.
template <class Setup>
PIX_IBitmap* ReadPng(PIX_IBitmap* into, bool memoryOrderRows, Setup setup) {
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  PIX_IBitmap* result = nullptr;
  if (info) {
    setup(png);
    result = Decode(png, info, into, memoryOrderRows);
  }
  png_destroy_read_struct(png ? &png : nullptr, info ? &info : nullptr, nullptr);
  return result;
}

}  // namespace

PIX_IBitmap* PIX_ReadPngFile(const char* path, PIX_IBitmap* into) {
  if (!path) return nullptr;
  FILE* file = std::fopen(path, "rb");
  if (!file) return nullptr;
  PIX_IBitmap* result = ReadPng(into, false, [file](png_structp png) { png_init_io(png, file); });
  std::fclose(file);
  return result;
}

PIX_IBitmap* PIX_ReadPngMemory(const void* data, int length, PIX_IBitmap* into) {
  if (!data || length < 8 || png_sig_cmp(static_cast<png_const_bytep>(data), 0, 8) != 0) return nullptr;
  MemoryCursor cursor{static_cast<const uint8_t*>(data), length, 0};
  return ReadPng(into, true, [&cursor](png_structp png) { png_set_read_fn(png, &cursor, ReadFromMemory); });
}

PIX_IBitmap* PIX_ReadPngResource(const char* name, PIX_IBitmap* into) {
  static const char kResources[] = "/Contents/Resources/";
  constexpr size_t kMaxBundlePath = 1536, kMaxName = 400;
  if (!name || std::strlen(name) > kMaxName) return nullptr;
  CFBundleRef bundle = CFBundleGetMainBundle();
  if (!bundle) return nullptr;
  CFURLRef url = CFBundleCopyBundleURL(bundle);
  if (!url) return nullptr;
  char path[kMaxBundlePath + sizeof kResources + kMaxName];
  path[0] = 0;
  CFStringRef text = CFURLCopyFileSystemPath(url, kCFURLPOSIXPathStyle);
  CFRelease(url);
  if (!text) return nullptr;
  bool ok = CFStringGetCString(text, path, CFIndex(kMaxBundlePath), kCFStringEncodingUTF8);
  CFRelease(text);
  if (!ok || !path[0]) return nullptr;
  std::strcat(path, kResources);
  std::strcat(path, name);
  return PIX_ReadPngFile(path, into);
}

PIX_IBitmap* PIX_ReadPngNone(const char*, PIX_IBitmap*) { return nullptr; }
