#pragma once
// Draws the pictures of the editor's image table and writes them as PNG
// files. The output depends on nothing but the table, the recipes and the
// installed faces: no clock, no random seed, no time stamp in the files.
#include <memory>
#include <string>

#include "editor/image_table.h"
#include "raster/pix_membitmap.h"

namespace art {
class FontSet;
}

// The picture of one row of the table at the row's size, with every frame
// drawn; null when the picture has no recipe or its recipe does not match
// the row (a selector with a text count other than the frame count). Fonts
// come from the set given, or from a set of the call's own.
std::unique_ptr<PIX_MemBitmap> DrawEditorImage(const EditorImage& image, art::FontSet* fonts = nullptr);

// Every picture of the table into the folder as <name>.png. False, with one
// line on standard error, at the first picture that cannot be drawn or written.
bool WriteEditorImages(const std::string& folder);
