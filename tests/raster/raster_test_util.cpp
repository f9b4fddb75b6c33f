/*
 * Creates test bitmaps and turns their pixels into strings, maps or gtest results that a test can
 * compare. The other bitmap makers start from Filled and overwrite its pixels through Set. The
 * golden comparison loads a reference PNG, accepts equal or tolerated images, and otherwise writes
 * the actual image and, if the sizes agree, a difference image before it reports failure.
 */
#include <gtest/gtest.h>

#include "raster_test_util.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>

#include "raster/pix_bitmap_utils.h"
#include "raster/pix_png.h"

namespace rt {

std::unique_ptr<PIX_MemBitmap> Filled(int w, int h, RasterPixel fill) {
  auto b = std::make_unique<PIX_MemBitmap>(w, h, 4);
  // Runs over the stride, not the width, so padding words get the fill value too.
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < b->RowStride(); ++x) b->PixelData()[int64_t(y) * b->RowStride() + x] = fill;
  return b;
}

// There is no range check, so x and y must lie inside the bitmap. The stride counts pixels, and
// the 64-bit product keeps the row offset from overflowing an int.
RasterPixel At(PIX_IBitmap* b, int x, int y) { return b->PixelData()[int64_t(y) * b->RowStride() + x]; }
void Set(PIX_IBitmap* b, int x, int y, RasterPixel p) { b->PixelData()[int64_t(y) * b->RowStride() + x] = p; }

std::vector<std::string> Changed(PIX_IBitmap* b, RasterPixel fill) {
  std::vector<std::string> out;
  for (int y = 0; y < b->PixelHeight(); ++y)
    for (int x = 0; x < b->PixelWidth(); ++x)
      if (At(b, x, y) != fill) out.push_back(std::to_string(x) + "," + std::to_string(y));
  return out;
}

// The whole word decides whether a pixel is listed, so opaque black appears with weight 0. Keys
// sort as text, with "10,0" before "2,0".
std::map<std::string, int> Weights(PIX_IBitmap* b) {
  std::map<std::string, int> out;
  for (int y = 0; y < b->PixelHeight(); ++y)
    for (int x = 0; x < b->PixelWidth(); ++x)
      if (At(b, x, y)) out[std::to_string(x) + "," + std::to_string(y)] = PIX_PixelR(At(b, x, y));
  return out;
}

// Keep x * step and y * step within 255, because each is stored in one colour byte.
std::unique_ptr<PIX_MemBitmap> Numbered(int w, int h, int step) {
  auto b = Filled(w, h, 0);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) Set(b.get(), x, y, PIX_MakePixel(255, x * step, y * step, 100));
  return b;
}

int WeightFromRed(PIX_IBitmap* b, int x, int y) { return PIX_PixelR(At(b, x, y)); }

::testing::AssertionResult MatchesGolden(PIX_IBitmap* actual, const std::string& name) {
  // With a byte tolerance of 0 the counting loop is skipped, so any difference fails.
  return MatchesGoldenWithin(actual, name, 0, 0.0);
}

::testing::AssertionResult MatchesGoldenWithin(PIX_IBitmap* actual, const std::string& name, int maxByteDiff,
                                               double maxFraction) {
  // Appended in place: GCC 12 at -O1 (the ThreadSanitizer build) misreads
  // the moves of a chain of string + and reports an out-of-bounds copy.
  std::string golden = VT_RASTER_GOLDEN_DIR;
  golden.append("/").append(name).append(".png");
  const char* update = std::getenv("VT_UPDATE_GOLDEN");
  // Only the exact value "1" rewrites the reference; other values compare as usual.
  if (update && std::string(update) == "1") {
    if (!PIX_WritePngFile(golden.c_str(), actual, true)) return ::testing::AssertionFailure() << "cannot write " << golden;
    return ::testing::AssertionSuccess() << "rewrote " << golden;
  }
  std::unique_ptr<PIX_IBitmap> expected(PIX_ReadPngFile(golden.c_str(), nullptr));
  if (!expected) return ::testing::AssertionFailure() << "no reference image " << golden;
  RasterBox box{};
  const int c = PIX_CompareBitmaps(expected.get(), actual, &box);
  if (c == 0) return ::testing::AssertionSuccess();
  int64_t beyond = 0;
  const bool sameSize =
      expected->PixelWidth() == actual->PixelWidth() && expected->PixelHeight() == actual->PixelHeight();
  // Equal sizes are required because the loop reads both bitmaps at the same coordinates.
  if (sameSize && maxByteDiff > 0) {
    for (int y = 0; y < actual->PixelHeight(); ++y)
      for (int x = 0; x < actual->PixelWidth(); ++x) {
        const RasterPixel p = At(actual, x, y), q = At(expected.get(), x, y);
        // Checks the four bytes of a pixel one by one and stops at the first that is too far off,
        // so a pixel counts once. For a 64 x 48 image, 31 such pixels are a fraction of about
        // 0.01.
        for (int k = 0; k < 32; k += 8)
          if (std::abs(int(p >> k & 255) - int(q >> k & 255)) > maxByteDiff) {
            ++beyond;
            break;
          }
      }
    const double fraction = double(beyond) / (double(actual->PixelWidth()) * actual->PixelHeight());
    if (fraction <= maxFraction) return ::testing::AssertionSuccess();
  }
  const std::string dir = VT_RASTER_OUTPUT_DIR;
  mkdir(dir.c_str(), 0755);
  // Written before the size check, so a result of the wrong size can be looked at as well.
  PIX_WritePngFile((dir + "/" + name + "-actual.png").c_str(), actual, true);
  auto failure = ::testing::AssertionFailure() << name << " differs from its reference";
  if (expected->PixelWidth() != actual->PixelWidth() || expected->PixelHeight() != actual->PixelHeight())
    return failure << ": size " << actual->PixelWidth() << "x" << actual->PixelHeight() << ", expected "
                   << expected->PixelWidth() << "x" << expected->PixelHeight();
  // Difference image: white where equal, red where any byte differs.
  auto diff = Filled(actual->PixelWidth(), actual->PixelHeight(), kWhite);
  // Marks exact differences, including those the tolerance would accept, so there can be more red
  // pixels than the message counts.
  for (int y = 0; y < actual->PixelHeight(); ++y)
    for (int x = 0; x < actual->PixelWidth(); ++x)
      if (At(actual, x, y) != At(expected.get(), x, y)) Set(diff.get(), x, y, PIX_MakePixel(255, 255, 0, 0));
  PIX_WritePngFile((dir + "/" + name + "-diff.png").c_str(), diff.get(), false);
  if (maxByteDiff > 0) failure << " (" << beyond << " pixels beyond the tolerance)";
  return failure << " in the box x " << box.x << " y " << box.y << " w " << box.width << " h " << box.height
                 << "; images in " << dir;
}

}  // namespace rt

namespace rt {
// Dividing by the width or height minus one makes the last column or row reach 255. The lower
// bound of 1 avoids a division by zero for a single column or row.
std::unique_ptr<PIX_MemBitmap> Gradient(int w, int h) {
  auto b = Filled(w, h, 0);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      Set(b.get(), x, y, PIX_MakePixel(255, x * 255 / std::max(1, w - 1), y * 255 / std::max(1, h - 1), 96));
  return b;
}
}  // namespace rt
