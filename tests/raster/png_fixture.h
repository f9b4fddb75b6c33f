#pragma once
// Small PNG images made in memory for the reader tests.
#include <png.h>

#include <cstdint>
#include <string>
#include <vector>

namespace rt {

struct PngLayout {
  int width = 1;
  int height = 1;
  int colourType = PNG_COLOR_TYPE_RGB;
  int depth = 8;
  std::vector<uint8_t> rows;  // packed rows exactly as stored in the file (16-bit big-endian)
  std::vector<png_color> palette;
  std::vector<uint8_t> transparency;  // tRNS entries of a palette image
  bool interlaced = false;
};

std::vector<uint8_t> EncodePng(const PngLayout& layout);
bool WriteFile(const std::string& path, const std::vector<uint8_t>& bytes);

}  // namespace rt
