#pragma once
// How each picture of the editor's image table is drawn: its family and look.
#include <string_view>

#include "editor/tools/art_families.h"

namespace art {

struct Recipe {
  FrameDrawer draw;
  // For selectors: how many texts they choose from (one per frame); 0 for
  // other pictures.
  int choices = 0;
};

// The recipe of a picture by name ("knob_soft"); null when there is none.
const Recipe* FindRecipe(std::string_view name);

}  // namespace art
