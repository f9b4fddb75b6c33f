/*
 * Encodes a small image with libpng into a byte vector and can save such bytes to disk. EncodePng
 * derives the row length and row pointers from the packed data, and libpng hands its output to
 * Append, which adds it to the result vector. A libpng error ends in an empty vector, so callers
 * test for that.
 */
#include "png_fixture.h"

#include <cstdio>

namespace rt {
namespace {

void Append(png_structp png, png_bytep data, png_size_t n) {
  auto* out = static_cast<std::vector<uint8_t>*>(png_get_io_ptr(png));
  out->insert(out->end(), data, data + n);
}
void Flush(png_structp) {}

}  // namespace

std::vector<uint8_t> EncodePng(const PngLayout& s) {
  std::vector<uint8_t> out;
  std::vector<png_bytep> rows;
  // The row length comes from the data, not from width and depth: 6 bytes over 2 rows give 3. The
  // height must not be zero.
  const size_t rowBytes = s.rows.size() / size_t(s.height);
  for (int y = 0; y < s.height; ++y) rows.push_back(const_cast<png_bytep>(s.rows.data() + size_t(y) * rowBytes));
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    out.clear();
    return out;
  }
  png_set_write_fn(png, &out, Append, Flush);
  png_set_IHDR(png, info, png_uint_32(s.width), png_uint_32(s.height), s.depth, s.colourType,
               s.interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  if (!s.palette.empty()) png_set_PLTE(png, info, s.palette.data(), int(s.palette.size()));
  if (!s.transparency.empty())
    png_set_tRNS(png, info, const_cast<png_bytep>(s.transparency.data()), int(s.transparency.size()), nullptr);
  // The palette and transparency have to be set before this call writes the leading chunks.
  png_write_info(png, info);
  // Takes full rows even for an interlaced image; libpng makes the passes itself.
  png_write_image(png, rows.data());
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return out;
}

bool WriteFile(const std::string& path, const std::vector<uint8_t>& bytes) {
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  const bool ok = bytes.empty() || std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  // Closing comes first in the expression, so the file is closed even after a short write.
  return std::fclose(f) == 0 && ok;
}

}  // namespace rt
