// PNG readers, the loader list and the writer.
#include <gtest/gtest.h>
#include <unistd.h>
#include <zlib.h>

#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <random>
#include <string>
#include <sys/stat.h>
#include <vector>

#include "png_fixture.h"
#include "raster/pix_area.h"
#include "raster/pix_bitmap_utils.h"
#include "raster/pix_membitmap.h"
#include "raster/pix_png.h"
#include "raster_test_util.h"

namespace {

using rt::At;

// Gives a path inside the output folder and makes that folder first. The result of mkdir is
// ignored because the folder usually exists already; only its last level is created.
std::string TempPath(const std::string& name) {
  const std::string dir = std::string(VT_RASTER_OUTPUT_DIR);
  mkdir(dir.c_str(), 0755);
  return dir + "/" + name;
}

rt::PngLayout Grey8() {
  rt::PngLayout s;
  s.width = 3, s.height = 2, s.colourType = PNG_COLOR_TYPE_GRAY, s.depth = 8;
  s.rows = {0, 100, 255, 7, 8, 9};
  return s;
}
// Indexes 0, 1, 2, 1 should decode to alpha 0, 128, 255, 128. Index 0 is fully transparent, yet
// the test expects its red to survive, so the reader must not clear or premultiply colours.
rt::PngLayout PaletteWithTransparency() {
  rt::PngLayout s;
  s.width = 4, s.height = 1, s.colourType = PNG_COLOR_TYPE_PALETTE, s.depth = 8;
  s.palette = {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}};
  s.transparency = {0, 128};  // the third entry stays opaque
  s.rows = {0, 1, 2, 1};
  return s;
}
// Samples are two bytes each, in the order R, G, B, A. The expected pixels keep just the high
// byte: the first pixel's blue 0x00FF must become 0x00, where rounding to the nearest 8-bit value
// would give 0x01.
rt::PngLayout Rgba16() {
  rt::PngLayout s;
  s.width = 2, s.height = 1, s.colourType = PNG_COLOR_TYPE_RGB_ALPHA, s.depth = 16;
  s.rows = {0x12, 0x34, 0xAB, 0xCD, 0x00, 0xFF, 0x80, 0x01, 0xFF, 0xFF, 0x00, 0x00, 0x7F, 0xFF, 0x01, 0x02};
  return s;
}
// Four 2-bit samples fill one byte: 0x1B is 00 01 10 11. Spread to 8 bits they are multiplied by
// 85, so 0, 1, 2, 3 become 0, 85, 170, 255.
rt::PngLayout Grey2Interlaced() {
  rt::PngLayout s;
  s.width = 4, s.height = 3, s.colourType = PNG_COLOR_TYPE_GRAY, s.depth = 2, s.interlaced = true;
  s.rows = {0x1B, 0xE4, 0x55};  // 0 1 2 3 / 3 2 1 0 / 1 1 1 1
  return s;
}

// Lists pixels row by row and stops at the width, so stride padding stays out of the comparison.
std::vector<RasterPixel> PixelsOf(PIX_IBitmap* b) {
  std::vector<RasterPixel> out;
  for (int y = 0; y < b->PixelHeight(); ++y)
    for (int x = 0; x < b->PixelWidth(); ++x) out.push_back(At(b, x, y));
  return out;
}

// Decodes each layout from memory, compares it with literal pixels, then reads the same bytes
// through a file and compares the two bitmaps. The literals therefore cover both readers.
TEST(PngRead, DecodesToARGB) {
  struct Case {
    const char* name;
    rt::PngLayout layout;
    std::vector<RasterPixel> expected;
  } cases[] = {
      {"grey 8-bit", Grey8(),
       {PIX_MakePixel(255, 0, 0, 0), PIX_MakePixel(255, 100, 100, 100), PIX_MakePixel(255, 255, 255, 255),
        PIX_MakePixel(255, 7, 7, 7), PIX_MakePixel(255, 8, 8, 8), PIX_MakePixel(255, 9, 9, 9)}},
      {"palette with tRNS", PaletteWithTransparency(),
       {PIX_MakePixel(0, 255, 0, 0), PIX_MakePixel(128, 0, 255, 0), PIX_MakePixel(255, 0, 0, 255),
        PIX_MakePixel(128, 0, 255, 0)}},
      {"RGBA 16-bit", Rgba16(), {PIX_MakePixel(0x80, 0x12, 0xAB, 0x00), PIX_MakePixel(0x01, 0xFF, 0x00, 0x7F)}},
      {"grey 2-bit interlaced", Grey2Interlaced(),
       {PIX_MakePixel(255, 0, 0, 0), PIX_MakePixel(255, 85, 85, 85), PIX_MakePixel(255, 170, 170, 170),
        PIX_MakePixel(255, 255, 255, 255), PIX_MakePixel(255, 255, 255, 255), PIX_MakePixel(255, 170, 170, 170),
        PIX_MakePixel(255, 85, 85, 85), PIX_MakePixel(255, 0, 0, 0), PIX_MakePixel(255, 85, 85, 85),
        PIX_MakePixel(255, 85, 85, 85), PIX_MakePixel(255, 85, 85, 85), PIX_MakePixel(255, 85, 85, 85)}},
  };
  for (const Case& c : cases) {
    const std::vector<uint8_t> bytes = rt::EncodePng(c.layout);
    ASSERT_FALSE(bytes.empty()) << c.name;
    std::unique_ptr<PIX_IBitmap> fromMemory(PIX_ReadPngMemory(bytes.data(), int(bytes.size()), nullptr));
    ASSERT_NE(fromMemory, nullptr) << c.name;
    // The stride counts pixels, and widths 2 and 3 have to be padded to reach a multiple of 4.
    EXPECT_EQ(fromMemory->RowStride() % 4, 0);
    EXPECT_EQ(PixelsOf(fromMemory.get()), c.expected) << c.name;
    const std::string path = TempPath("decode.png");
    ASSERT_TRUE(rt::WriteFile(path, bytes));
    std::unique_ptr<PIX_IBitmap> fromFile(PIX_ReadPngFile(path.c_str(), nullptr));
    ASSERT_NE(fromFile, nullptr) << c.name;
    EXPECT_EQ(PIX_CompareBitmaps(fromMemory.get(), fromFile.get(), nullptr), 0) << c.name;
  }
}

// A bitmap passed in comes back as the same pointer, so the caller still owns it and must not
// delete the result. One target starts larger than the image and the other smaller, so both
// directions of resizing are covered.
TEST(PngRead, ResizesAGivenBitmapAndReturnsIt) {
  const std::vector<uint8_t> bytes = rt::EncodePng(Grey8());
  PIX_MemBitmap into(40, 40, 4);
  EXPECT_EQ(PIX_ReadPngMemory(bytes.data(), int(bytes.size()), &into), &into);
  EXPECT_EQ(into.PixelWidth(), 3);
  EXPECT_EQ(into.PixelHeight(), 2);
  const std::string path = TempPath("resize.png");
  ASSERT_TRUE(rt::WriteFile(path, bytes));
  PIX_MemBitmap other(1, 1, 0);
  EXPECT_EQ(PIX_ReadPngFile(path.c_str(), &other), &other);
  EXPECT_EQ(other.PixelWidth(), 3);
}

TEST(PngRead, RefusesShortOrForeignData) {
  const std::vector<uint8_t> bytes = rt::EncodePng(Grey8());
  // A PNG signature is 8 bytes long, so 7 cannot hold one.
  EXPECT_EQ(PIX_ReadPngMemory(bytes.data(), 7, nullptr), nullptr);
  std::vector<uint8_t> wrong(bytes.begin(), bytes.begin() + 8);
  // Byte 1 of the signature is 'P'; the length stays sufficient, so only the content can cause the
  // refusal.
  wrong[1] = 'Q';
  EXPECT_EQ(PIX_ReadPngMemory(wrong.data(), 8, nullptr), nullptr);
  EXPECT_EQ(PIX_ReadPngMemory(bytes.data(), -5, nullptr), nullptr);
  const std::string text = TempPath("not-a-png.png");
  ASSERT_TRUE(rt::WriteFile(text, {'h', 'e', 'l', 'l', 'o', ' ', 'w', 'o', 'r', 'l', 'd', '\n'}));
  EXPECT_EQ(PIX_ReadPngFile(text.c_str(), nullptr), nullptr);
  EXPECT_EQ(PIX_ReadPngFile(TempPath("missing.png").c_str(), nullptr), nullptr);
  EXPECT_EQ(PIX_ReadPngNone("x.png", nullptr), nullptr);
}

// Rewrites the IHDR size fields (and the chunk's CRC, so that only the size is wrong).
std::vector<uint8_t> WithDeclaredSize(std::vector<uint8_t> bytes, uint32_t w, uint32_t h) {
  // Writes a 32-bit value with the most significant byte first, as PNG stores its integers.
  auto put = [&](size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) bytes[at + size_t(i)] = uint8_t(v >> (24 - 8 * i));
  };
  // The 8-byte signature, 4-byte length and 4-byte type put the width at offset 16 and the height
  // at 20.
  put(16, w);
  put(20, h);
  // The CRC covers the type and the 13 data bytes, 17 bytes from offset 12, and is stored right
  // after them at 29. It has to be computed after both size fields are written.
  put(29, uint32_t(crc32(crc32(0, nullptr, 0), bytes.data() + 12, 17)));
  return bytes;
}

// The cases cover one long side in either direction, two sides of 10000 that are large only as an
// area of 100 million pixels, a zero width, and the largest sizes PNG permits. The header CRC is
// valid in each, so a checksum failure cannot hide a missing size check.
TEST(PngRead, OversizedHeadersAreRefusedBeforeAnyAllocation) {
  const std::vector<uint8_t> bytes = rt::EncodePng(Grey8());
  struct Case {
    uint32_t w, h;
  } cases[] = {{40000, 2}, {2, 32769}, {10000, 10000}, {0, 5}, {0x7FFFFFFF, 0x7FFFFFFF}};
  for (const Case& c : cases) {
    const std::vector<uint8_t> big = WithDeclaredSize(bytes, c.w, c.h);
    PIX_MemBitmap into(5, 5, 4);
    EXPECT_EQ(PIX_ReadPngMemory(big.data(), int(big.size()), &into), nullptr) << c.w << "x" << c.h;
    EXPECT_EQ(into.PixelWidth(), 5);  // untouched: nothing was sized for the image
  }
}

// The second argument of load decides whether the extension matters. With true, ".PnG" is accepted
// whatever its letter case and ".bak" is refused; with false, the same ".bak" file loads by its
// content.
TEST(PngLoader, ExtensionCheckAndFileTypes) {
  const std::vector<uint8_t> bytes = rt::EncodePng(Grey8());
  const std::string mixed = TempPath("image.PnG"), backup = TempPath("image.PNG.bak");
  ASSERT_TRUE(rt::WriteFile(mixed, bytes));
  ASSERT_TRUE(rt::WriteFile(backup, bytes));
  ImageLoaderRecord* head = PIX_ImageLoaders();
  ASSERT_NE(head, nullptr);
  std::unique_ptr<PIX_IBitmap> a(head->load(mixed.c_str(), true, nullptr));
  EXPECT_NE(a, nullptr);
  EXPECT_EQ(head->load(backup.c_str(), true, nullptr), nullptr);
  std::unique_ptr<PIX_IBitmap> b(head->load(backup.c_str(), false, nullptr));
  EXPECT_NE(b, nullptr);
  // The type list is a run of terminated strings: a description, its pattern, then an empty string
  // as the end mark. Stepping by the length plus one moves past each terminator.
  const char* types = head->fileTypes();
  EXPECT_STREQ(types, "PNG files (*.PNG)");
  types += std::strlen(types) + 1;
  EXPECT_STREQ(types, "*.PNG");
  types += std::strlen(types) + 1;
  EXPECT_STREQ(types, "");
}

// Finds the folder of the running test through /proc/self/exe, or gives an empty string if the
// link cannot be read.
std::string ProgramFolder() {
  char buf[4096];
  ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
  if (n <= 0) return {};
  // readlink adds no terminator, so the string is built from the returned length.
  std::string path(buf, size_t(n));
  return path.substr(0, path.rfind('/'));
}

// Builds the bundle layout beside the test program, which is where the resource reader is expected
// to look. The two folder levels are made one after the other because mkdir creates a single
// level.
TEST(PngResource, ReadsFromTheMainBundlesResourcesFolder) {
  const std::string resources = ProgramFolder() + "/Contents/Resources";
  mkdir((ProgramFolder() + "/Contents").c_str(), 0755);
  mkdir(resources.c_str(), 0755);
  ASSERT_TRUE(rt::WriteFile(resources + "/raster-test.png", rt::EncodePng(PaletteWithTransparency())));
  std::unique_ptr<PIX_IBitmap> b(PIX_ReadPngResource("raster-test.png", nullptr));
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(At(b.get(), 1, 0), PIX_MakePixel(128, 0, 255, 0));
  // A name of 401 characters must give null, just like a name that does not exist.
  EXPECT_EQ(PIX_ReadPngResource(std::string(401, 'a').c_str(), nullptr), nullptr);
  EXPECT_EQ(PIX_ReadPngResource("no-such-image.png", nullptr), nullptr);
}

// Writes with alpha and expects an identical bitmap back, then writes without alpha and expects
// opaque pixels with unchanged colours.
TEST(PngWrite, RoundTripKeepsAllFourBytes) {
  auto b = rt::Filled(5, 3, 0);
  // Alpha is x * 60, so column 0 is fully transparent but still has colours; the exact comparison
  // would expose a writer or reader that drops them.
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 5; ++x) rt::Set(b.get(), x, y, PIX_MakePixel(x * 60, y * 100, 7, 255 - x));
  const std::string path = TempPath("roundtrip.png");
  ASSERT_TRUE(PIX_WritePngFile(path.c_str(), b.get(), true));
  std::unique_ptr<PIX_IBitmap> back(PIX_ReadPngFile(path.c_str(), nullptr));
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(PIX_CompareBitmaps(b.get(), back.get(), nullptr), 0);
  ASSERT_TRUE(PIX_WritePngFile(path.c_str(), b.get(), false));
  back.reset(PIX_ReadPngFile(path.c_str(), nullptr));
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(At(back.get(), 2, 1), PIX_MakePixel(255, 100, 7, 253));  // opaque RGB
  // A bitmap without pixels and a path in a folder that does not exist must both be reported as
  // false.
  PIX_MemBitmap empty(0, 0, 0);
  EXPECT_FALSE(PIX_WritePngFile(path.c_str(), &empty, true));
  EXPECT_FALSE(PIX_WritePngFile((TempPath("no-dir") + "/x/y.png").c_str(), b.get(), true));
}

// libpng reports every refused image on standard error; the sweep keeps
// those thousands of lines out of the test log.
class QuietStderr {
 public:
  // Works on descriptor 2 rather than on a stream, so output from libpng is caught too. The
  // duplicate keeps the old target reachable until the destructor puts it back.
  QuietStderr() : mSaved(dup(2)) {
    int null = open("/dev/null", O_WRONLY);
    dup2(null, 2);
    // Descriptor 2 now refers to /dev/null by itself, so this one is no longer needed.
    close(null);
  }
  // Runs at the end of the scope, also when a failed assertion leaves the test early.
  ~QuietStderr() {
    dup2(mSaved, 2);
    close(mSaved);
  }

 private:
  int mSaved;
};

// Chunk starts (offsets of their length fields) after the signature.
std::vector<size_t> ChunkOffsets(const std::vector<uint8_t>& b) {
  std::vector<size_t> out;
  // A chunk takes at least 12 bytes: length, type and CRC of 4 each. The bound keeps the reads of
  // the length field inside the vector.
  for (size_t at = 8; at + 12 <= b.size();) {
    out.push_back(at);
    const uint32_t len = uint32_t(b[at]) << 24 | uint32_t(b[at + 1]) << 16 | uint32_t(b[at + 2]) << 8 | b[at + 3];
    // The length field counts the data alone. The header chunk at 8 has 13 data bytes, so the next
    // one starts at 8 + 12 + 13 = 33.
    at += 12 + len;
  }
  return out;
}

// Every damaged image gives null or an image libpng accepted, and a given
// bitmap stays usable either way.
void Check(const std::vector<uint8_t>& bytes, size_t length, PIX_MemBitmap& given) {
  // Decodes the same bytes twice, first into a bitmap made by the reader and then into the given
  // one, since the two differ in ownership and in what a failure leaves behind. A failed ASSERT
  // leaves only this function, so the sweep goes on to its next input.
  std::unique_ptr<PIX_IBitmap> fresh(PIX_ReadPngMemory(bytes.data(), int(length), nullptr));
  if (fresh) {
    ASSERT_GT(fresh->PixelWidth() * fresh->PixelHeight(), 0);
  }
  // Kept as a plain pointer because a non-null result is the caller's own bitmap.
  PIX_IBitmap* r = PIX_ReadPngMemory(bytes.data(), int(length), &given);
  if (r) {
    ASSERT_EQ(r, &given);
  }
  // Resizing, drawing and reading the last pixel shows that size and storage still agree after a
  // failed or partial decode.
  given.SetSize(3, 3);
  PIX_SolidRect(&given, 0, 0, 3, 3, rt::kWhite, 1.0f, Copy);
  ASSERT_EQ(At(&given, 2, 2), rt::kWhite);
}

TEST(PngRead, MutationSweepNeverCrashes) {
  QuietStderr quiet;
  // The fixed seed makes a failing round repeatable.
  std::mt19937 random(20240611u);
  PIX_MemBitmap given(3, 3, 4);
  const rt::PngLayout samples[] = {Grey8(), PaletteWithTransparency(), Rgba16(), Grey2Interlaced()};
  for (const rt::PngLayout& layout : samples) {
    const std::vector<uint8_t> good = rt::EncodePng(layout);
    // Truncation at every length.
    for (size_t n = 0; n < good.size(); ++n) Check(good, n, given);
    // Flipped bits anywhere, one to four at a time.
    for (int round = 0; round < 1500; ++round) {
      std::vector<uint8_t> b = good;
      const int flips = 1 + int(random() % 4);
      // Two flips may hit the same bit and cancel out, so a round can also pass an undamaged
      // image.
      for (int i = 0; i < flips; ++i) b[random() % b.size()] ^= uint8_t(1u << (random() % 8));
      Check(b, b.size(), given);
    }
    // Bad CRCs and bad lengths of every chunk.
    for (size_t at : ChunkOffsets(good)) {
      const uint32_t len = uint32_t(good[at]) << 24 | uint32_t(good[at + 1]) << 16 | uint32_t(good[at + 2]) << 8 | good[at + 3];
      std::vector<uint8_t> b = good;
      // Skips the length, type and data to reach the first byte of the CRC.
      b[at + 8 + len] ^= 0x5A;
      Check(b, b.size(), given);
      // For the closing chunk, whose length is 0, the first value changes nothing and len - 1
      // wraps to 0xFFFFFFFF.
      for (uint32_t bad : {0u, len + 1, len - 1, 0x7FFFFFFFu, 0xFFFFFFFFu, 100000u}) {
        b = good;
        for (int i = 0; i < 4; ++i) b[at + size_t(i)] = uint8_t(bad >> (24 - 8 * i));
        Check(b, b.size(), given);
      }
    }
    // Zero and huge declared sizes with a valid header CRC.
    for (uint32_t side : {0u, 1u, 32768u, 32769u, 65535u, 0x7FFFFFFFu, 0x80000000u, 0xFFFFFFFFu}) {
      // Rewriting the header keeps the byte count, so the original size still applies.
      Check(WithDeclaredSize(good, side, 2), good.size(), given);
      Check(WithDeclaredSize(good, 3, side), good.size(), given);
    }
  }
  // The file reader goes through the same decoder; a few truncations through it.
  const std::vector<uint8_t> good = rt::EncodePng(Rgba16());
  const std::string path = TempPath("truncated.png");
  // The cuts leave an empty file, the bare signature, a header that ends just after its width, and
  // half of the file.
  for (size_t n : {size_t(0), size_t(8), size_t(20), good.size() / 2}) {
    ASSERT_TRUE(rt::WriteFile(path, std::vector<uint8_t>(good.begin(), good.begin() + long(n))));
    EXPECT_EQ(PIX_ReadPngFile(path.c_str(), &given), nullptr) << n;
  }
}

}  // namespace
