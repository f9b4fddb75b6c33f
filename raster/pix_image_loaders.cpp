// The process-wide list of image loaders; the PNG loader enters itself at
// load time.
#include <strings.h>

#include <cstring>

#include "raster/pix_png.h"

namespace {

// Null before any constructor runs, so the entry object below can safely link into it.
ImageLoaderRecord* gLoaderHead = nullptr;
ImageLoaderRecord gPngLoader{};

struct PngLoaderEntry {
  PngLoaderEntry() {
    gPngLoader.load = PngLoaderLoad;
    gPngLoader.fileTypes = PngLoaderFileTypes;
    // New records go in front of the list.
    gPngLoader.next = gLoaderHead;
    gLoaderHead = &gPngLoader;
  }
} gPngLoaderEntry;

}  // namespace

ImageLoaderRecord* PIX_ImageLoaders() { return gLoaderHead; }

PIX_IBitmap* PngLoaderLoad(const char* path, bool checkExtension, PIX_IBitmap* into) {
  if (!path) return nullptr;
  if (checkExtension) {
    const char* tail = nullptr;
    // Separators count too, so a dot in a directory name is no extension: "a.png/b" leaves "/b"
    // and is refused.
    for (const char* p = path; *p; ++p)
      if (*p == '.' || *p == '/' || *p == '\\') tail = p;
    if (!tail || strcasecmp(tail, ".png") != 0) return nullptr;
  }
  return PIX_ReadPngFile(path, into);
}

// Description and pattern each end in a zero; the literal's own zero closes the list.
const char* PngLoaderFileTypes() { return "PNG files (*.PNG)\0*.PNG\0"; }
