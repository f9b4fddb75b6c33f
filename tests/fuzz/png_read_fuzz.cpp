// libFuzzer target: the PNG readers, from memory and from a file. Whatever
// the bytes, a reader answers an image within the stated limits or null,
// and an image read both ways is the same.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "raster/pix_png.h"
#include "raster/pix_types.h"

namespace {

[[noreturn]] void Fail(const char* what) {
  std::fprintf(stderr, "png read: %s\n", what);
  std::abort();
}

// The scratch file is unlinked as soon as it is made and reached through its
// descriptor's name, so nothing is left in /tmp however the run ends: at
// its time limit the fuzzer leaves without running exit handlers.
const std::string& ScratchFile() {
  static const std::string path = [] {
    char pattern[] = "/tmp/vt-png-fuzz-XXXXXX";
    const int fd = mkstemp(pattern);
    if (fd < 0) Fail("no scratch file");
    unlink(pattern);
    return "/proc/self/fd/" + std::to_string(fd);
  }();
  return path;
}

bool SamePixels(PIX_IBitmap* a, PIX_IBitmap* b) {
  const int w = a->PixelWidth(), h = a->PixelHeight();
  if (w != b->PixelWidth() || h != b->PixelHeight()) return false;
  for (int y = 0; y < h; ++y)
    if (std::memcmp(a->PixelData() + int64_t(y) * a->RowStride(), b->PixelData() + int64_t(y) * b->RowStride(),
                    size_t(w) * sizeof(RasterPixel)) != 0)
      return false;
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > size_t(1) << 24) return 0;
  std::unique_ptr<PIX_IBitmap> fromMemory(PIX_ReadPngMemory(data, int(size), nullptr));
  if (fromMemory) {
    const int w = fromMemory->PixelWidth(), h = fromMemory->PixelHeight();
    if (w < 1 || h < 1 || w > kPngMaxSide || h > kPngMaxSide || int64_t(w) * h > kPngMaxPixels)
      Fail("an image outside the limits");
  }
  FILE* f = std::fopen(ScratchFile().c_str(), "wb");
  if (!f || std::fwrite(data, 1, size, f) != size || std::fclose(f) != 0) Fail("the scratch file cannot be written");
  std::unique_ptr<PIX_IBitmap> fromFile(PIX_ReadPngFile(ScratchFile().c_str(), nullptr));
  if (bool(fromMemory) != bool(fromFile)) Fail("memory and file readers disagree");
  if (fromMemory && !SamePixels(fromMemory.get(), fromFile.get())) Fail("memory and file images differ");
  return 0;
}
