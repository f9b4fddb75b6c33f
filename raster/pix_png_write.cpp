// PNG writer for snapshots, reference images and generated images.
#include <png.h>

#include <csetjmp>
#include <cstdio>
#include <cstdlib>

#include "raster/pix_combine.h"
#include "raster/pix_png.h"

namespace {

// A failed write is answered by the writer's false result (its caller says
// what failed in one line of its own), so libpng's own error and warning
// texts are not printed.
[[noreturn]] void QuietError(png_structp png, png_const_charp) { png_longjmp(png, 1); }
void QuietWarning(png_structp, png_const_charp) {}

// libpng errors jump back here; nothing with a destructor lives in this frame.
// The caller has set where the bytes go (a stream or a write function).
bool Encode(png_structp png, png_infop info, const pix::PixelView& v, bool keepAlpha) {
  png_bytep* volatile rows = nullptr;
  if (setjmp(png_jmpbuf(png))) {
    std::free(rows);
    return false;
  }
  rows = static_cast<png_bytep*>(std::malloc(size_t(v.height) * sizeof(png_bytep)));
  if (!rows) return false;
  for (int i = 0; i < v.height; ++i) rows[i] = reinterpret_cast<png_bytep>(v.Row(i));
  png_set_IHDR(png, info, png_uint_32(v.width), png_uint_32(v.height), 8,
               keepAlpha ? PNG_COLOR_TYPE_RGB_ALPHA : PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  // Pixels are A, R, G, B in memory: move alpha behind the colour, or drop it.
  if (keepAlpha)
    png_set_swap_alpha(png);
  else
    png_set_filler(png, 0, PNG_FILLER_BEFORE);
  png_write_image(png, rows);
  png_write_end(png, nullptr);
  std::free(rows);
  return true;
}

}  // namespace

bool PIX_WritePngFile(const char* path, PIX_IBitmap* src, bool keepAlpha) {
  const pix::PixelView v = pix::ViewOf(src);
  if (!path || !v.row0) return false;
  FILE* file = std::fopen(path, "wb");
  if (!file) return false;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, QuietError, QuietWarning);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  if (info) png_init_io(png, file);
  bool ok = info && Encode(png, info, v, keepAlpha);
  png_destroy_write_struct(png ? &png : nullptr, info ? &info : nullptr);
  ok = std::fclose(file) == 0 && ok;
  if (!ok) std::remove(path);
  return ok;
}

namespace {

struct WriteTarget {
  bool (*write)(void* context, const void* data, size_t bytes);
  void* context;
};

void WriteThrough(png_structp png, png_bytep data, png_size_t bytes) {
  const WriteTarget* t = static_cast<const WriteTarget*>(png_get_io_ptr(png));
  if (!t->write(t->context, data, bytes)) png_error(png, "write failed");
}

void FlushNothing(png_structp) {}

}  // namespace

bool PIX_WritePng(PIX_IBitmap* src, bool keepAlpha, bool (*write)(void* context, const void* data, size_t bytes),
                  void* context) {
  const pix::PixelView v = pix::ViewOf(src);
  if (!write || !v.row0) return false;
  WriteTarget target{write, context};
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, QuietError, QuietWarning);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  if (info) png_set_write_fn(png, &target, &WriteThrough, &FlushNothing);
  const bool ok = info && Encode(png, info, v, keepAlpha);
  png_destroy_write_struct(png ? &png : nullptr, info ? &info : nullptr);
  return ok;
}
