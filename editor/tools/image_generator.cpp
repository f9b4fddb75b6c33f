// Draws the editor's images and writes them as PNG files under their editor
// file names into the folder given. The build runs it whenever it changes and
// installs the output into the plug-in bundle's resources folder.
#include <cstdio>

#include "editor/tools/image_art.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s OUTPUT-FOLDER\n", argv[0]);
    return 2;
  }
  return WriteEditorImages(argv[1]) ? 0 : 1;
}
