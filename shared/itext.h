#pragma once
// A text style. The field order is fixed: controls copy whole styles and the
// text drawing caches its font in the style itself.
#include <cstddef>
#include <array>
#include <cstdint>
#include <string_view>

#include "shared/framework_colours.h"
#include "shared/icolor.h"

class PIX_IFont;

// A font name in its 32-byte field: at most 31 characters, the rest zero.
constexpr std::array<char, 32> FontName(std::string_view name) {
  std::array<char, 32> field{};
  for (size_t i = 0; i < name.size() && i + 1 < field.size(); ++i) field[i] = name[i];
  return field;
}

struct IText {
  std::array<char, 32> fontName = FontName("Monaco");
  int32_t size = 10;
  IColor colour = TextDefaultColours[0];
  IColor entryBackground = TextDefaultColours[1];
  IColor entryText = TextDefaultColours[2];
  int32_t style = 0;        // 1 bold, 2 italic
  int32_t alignment = 1;    // 0 left, 1 centred, 2 right
  int32_t orientation = 0;  // degrees
  int32_t quality = 0;
  // Filled by the text drawing on first use; never owned by the style.
  PIX_IFont* cachedFont = nullptr;

  friend constexpr bool operator==(const IText&, const IText&) = default;
};
