/*
 * Hands out ready-made outlines for six small radii, so that a caller can blend a fixed square of
 * coverage bytes instead of walking the circle. The plain squares are turned from drawn rows into
 * bytes at compile time, the antialiased ones are written as bytes, and both use 255 for full
 * coverage. One table ties each radius to its side and its two squares, and the lookup scans that
 * table. All of it is constant static data, so a returned pointer stays valid for the whole run
 * and must not be freed.
 */
#include "raster/pix_circle_masks.h"

#include <array>
#include <cstddef>

namespace {

// '#' full coverage, '.' none.
template <std::size_t N>
constexpr std::array<uint8_t, N - 1> Plain(const char (&rows)[N]) {
  // N counts the string's closing zero, which the result leaves out: four rows of four characters
  // give N = 17 and 16 bytes. The rows join without separators, so row 1, column 3 of a mask with
  // side 5 is byte 8.
  std::array<uint8_t, N - 1> out{};
  for (size_t i = 0; i + 1 < N; ++i) out[i] = rows[i] == '#' ? 255 : 0;
  return out;
}

// Half radii give an even side with no middle pixel, whole radii an odd side with one.
constexpr auto kPlain15 = Plain(".##."
                                "#..#"
                                "#..#"
                                ".##.");
constexpr auto kPlain20 = Plain("..#.."
                                ".#.#."
                                "#...#"
                                ".#.#."
                                "..#..");
constexpr auto kPlain25 = Plain("..##.."
                                ".#..#."
                                "#....#"
                                "#....#"
                                ".#..#."
                                "..##..");
constexpr auto kPlain30 = Plain("..###.."
                                ".#...#."
                                "#.....#"
                                "#.....#"
                                "#.....#"
                                ".#...#."
                                "..###..");
constexpr auto kPlain35 = Plain("..####.."
                                ".##..##."
                                "##....##"
                                "#......#"
                                "#......#"
                                "##....##"
                                ".##..##."
                                "..####..");
constexpr auto kPlain40 = Plain("..#####.."
                                ".##...##."
                                "##.....##"
                                "#.......#"
                                "#.......#"
                                "#.......#"
                                "##.....##"
                                ".##...##."
                                "..#####..");

// The antialiased tables use the same row-by-row layout as the plain ones. Their source lines need
// not end where a mask row ends, so count by the side when editing.
constexpr uint8_t kSmooth15[] = {79, 255, 255, 79, 255, 15, 15, 255, 255, 15, 15, 255, 79, 255, 255, 79};
constexpr uint8_t kSmooth20[] = {15,  191, 255, 191, 15,  191, 209, 79,  209, 191, 255, 79, 0,
                                 79,  255, 191, 209, 79,  209, 191, 15,  191, 255, 191, 15};
constexpr uint8_t kSmooth25[] = {15,  191, 255, 255, 191, 15,  191, 209, 79, 79,  209, 191,
                                 255, 79,  0,   0,   79,  255, 255, 79,  0,  0,   79,  255,
                                 191, 209, 79,  79,  209, 191, 15,  191, 255, 255, 191, 15};
// Not symmetric about the diagonal: 48 beside the left and right extremes of
// the middle row, 64 inside the top and bottom extremes of the middle column.
constexpr uint8_t kSmooth30[] = {0,   143, 255, 255, 255, 143, 0,   143, 255, 97,  64,  97,  255, 143, 255, 112, 0,
                                 0,   0,   112, 255, 255, 48,  0,   0,   0,   48,  255, 255, 112, 0,   0,   0,   112,
                                 255, 143, 255, 97,  64,  97,  255, 143, 0,   143, 255, 255, 255, 143, 0};
constexpr uint8_t kSmooth35[] = {0,   79,  222, 255, 255, 222, 79,  0,   79,  255, 176, 64,  64,  176, 255, 79,
                                 222, 176, 0,   0,   0,   0,   176, 222, 255, 64,  0,   0,   0,   0,   64,  255,
                                 255, 64,  0,   0,   0,   0,   64,  255, 222, 176, 0,   0,   0,   0,   176, 222,
                                 79,  255, 176, 64,  64,  176, 255, 79,  0,   79,  222, 255, 255, 222, 79,  0};
constexpr uint8_t kSmooth40[] = {
    0,   31,  176, 255, 255, 255, 176, 31,  0,   31,  240, 209, 79,  64,  79,  209, 240, 31,  176, 209, 15,
    0,   0,   0,   15,  209, 176, 255, 79,  0,   0,   0,   0,   0,   79,  255, 255, 48,  0,   0,   0,   0,
    0,   48,  255, 255, 79,  0,   0,   0,   0,   0,   79,  255, 176, 209, 15,  0,   0,   0,   15,  209, 176,
    31,  240, 209, 79,  64,  79,  209, 240, 31,  0,   31,  176, 255, 255, 255, 176, 31,  0};

// The array lengths follow from the initializers, so these checks tie each one to its side
// squared. A value dropped or added stops the build instead of shifting the rows or letting a
// reader run past the end.
static_assert(sizeof kSmooth15 == 16 && sizeof kSmooth20 == 25 && sizeof kSmooth25 == 36);
static_assert(sizeof kSmooth30 == 49 && sizeof kSmooth35 == 64 && sizeof kSmooth40 == 81);
static_assert(kPlain15.size() == 16 && kPlain20.size() == 25 && kPlain25.size() == 36);
static_assert(kPlain30.size() == 49 && kPlain35.size() == 64 && kPlain40.size() == 81);

// Both pointers have the same type, so swapping the plain and antialiased entries would still
// compile.
const CircleMask kMasks[] = {
    {1.5f, 4, kPlain15.data(), kSmooth15}, {2.0f, 5, kPlain20.data(), kSmooth20}, {2.5f, 6, kPlain25.data(), kSmooth25},
    {3.0f, 7, kPlain30.data(), kSmooth30}, {3.5f, 8, kPlain35.data(), kSmooth35}, {4.0f, 9, kPlain40.data(), kSmooth40},
};

}  // namespace

const CircleMask* FindCircleMask(float radius) {
  // Comparing floats for equality works here because multiples of one half are exact in binary. A
  // radius of 2.5 matches, 2.501 does not, and NaN matches nothing.
  for (const CircleMask& m : kMasks)
    if (m.radius == radius) return &m;
  return nullptr;
}
