/*
 * Turns rows of the image table into bitmaps and PNG files. A row's name selects a recipe, which
 * is called once per frame on a canvas covering that frame's strip of one tall bitmap, frame 0 at
 * the top. The alpha is converted once all frames are drawn.
 */
#include "editor/tools/image_art.h"

#include <cstdio>

#include "editor/tools/art_canvas.h"
#include "editor/tools/image_recipes.h"
#include "raster/pix_area.h"
#include "raster/pix_png.h"

std::unique_ptr<PIX_MemBitmap> DrawEditorImage(const EditorImage& image, art::FontSet* fonts) {
  const art::Recipe* recipe = art::FindRecipe(image.name());
  if (!recipe || image.frames < 1 || image.height % image.frames != 0) return nullptr;
  // A choices count of 0 accepts any number of frames.
  if (recipe->choices != 0 && recipe->choices != image.frames) return nullptr;
  art::FontSet own;
  if (!fonts) fonts = &own;
  auto bitmap = std::make_unique<PIX_MemBitmap>(image.width, image.height, 4);
  // New bitmaps hold whatever the memory held: start transparent.
  PIX_SolidRect(bitmap.get(), 0, 0, image.width, image.height, 0, 1.0f, Copy);
  const int frameHeight = image.frameHeight();
  for (int f = 0; f < image.frames; ++f) {
    art::Canvas canvas(bitmap.get(), fonts, 0, f * frameHeight, image.width, frameHeight);
    recipe->draw(canvas, f, image.frames);
  }
  // Must run once, after the last frame, as it works on the whole bitmap.
  art::Unpremultiply(bitmap.get());
  return bitmap;
}

// One font set serves all images. Files written before a failure stay in the folder.
bool WriteEditorImages(const std::string& folder) {
  art::FontSet fonts;
  for (const EditorImage& image : EditorImages) {
    const std::string name(image.name());
    const auto bitmap = DrawEditorImage(image, &fonts);
    if (!bitmap) {
      std::fprintf(stderr, "no picture for %s\n", name.c_str());
      return false;
    }
    const std::string path = folder + "/" + name + ".png";
    if (!PIX_WritePngFile(path.c_str(), bitmap.get(), true)) {
      std::fprintf(stderr, "cannot write %s\n", path.c_str());
      return false;
    }
  }
  return true;
}
