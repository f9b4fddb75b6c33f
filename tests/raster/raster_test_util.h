#pragma once
// Helpers of the raster tests: bitmaps with known contents, pixel access and
// comparison against the reference images in tests/raster/golden/.
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "raster/pix_membitmap.h"
#include "raster/pix_types.h"

namespace rt {

constexpr RasterPixel kWhite = PIX_MakePixel(255, 255, 255, 255);
constexpr RasterPixel kBlack = PIX_MakePixel(255, 0, 0, 0);

// A memory bitmap (row alignment 4) filled with one word.
std::unique_ptr<PIX_MemBitmap> Filled(int w, int h, RasterPixel fill);
RasterPixel At(PIX_IBitmap* b, int x, int y);
void Set(PIX_IBitmap* b, int x, int y, RasterPixel p);
// Pixels that differ from `fill`, as "x,y" strings in row order.
std::vector<std::string> Changed(PIX_IBitmap* b, RasterPixel fill);
// The R byte of every pixel that is not 0, keyed "x,y": the weights of a
// white drawing on an all-zero bitmap.
std::map<std::string, int> Weights(PIX_IBitmap* b);
// An opaque source with R = step x, G = step y and B = 100.
std::unique_ptr<PIX_MemBitmap> Numbered(int w, int h, int step);
// Weight w such that a Copy of white over black gives bytes w x 255 / 256:
// reads the R byte back as the weight the pixel was drawn with.
int WeightFromRed(PIX_IBitmap* b, int x, int y);

// Compares with golden/<name>.png (all four bytes). On a mismatch it reports
// the box around the differences and writes <name>-actual.png and
// <name>-diff.png into the build tree. With VT_UPDATE_GOLDEN=1 in the
// environment the reference is rewritten instead (by hand only).
::testing::AssertionResult MatchesGolden(PIX_IBitmap* actual, const std::string& name);
// The same with a tolerance, for images drawn by the installed font engine:
// at most maxFraction of the pixels may have a byte that differs by more
// than maxByteDiff (a pixel-exact match is not expected there).
::testing::AssertionResult MatchesGoldenWithin(PIX_IBitmap* actual, const std::string& name, int maxByteDiff,
                                               double maxFraction);

}  // namespace rt

namespace rt {
// An opaque background with R rising to the right and G rising downwards,
// so that every combine mode leaves a visible, position-dependent result.
std::unique_ptr<PIX_MemBitmap> Gradient(int w, int h);
}  // namespace rt
