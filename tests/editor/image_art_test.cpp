// The editor's images as the generator draws them: sizes from the table,
// frames that differ and move the right way, opaque backgrounds, and the
// same bytes on every run.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>

#include "editor/image_table.h"
#include "editor/tools/art_canvas.h"
#include "editor/tools/image_art.h"
#include "raster/pix_pixel_ops.h"
#include "scratch_folder.h"

namespace {

// Every picture drawn once for the whole program: drawing them all takes a
// while under the sanitizers.
const std::unique_ptr<PIX_MemBitmap>& Drawn(const EditorImage& image) {
  static art::FontSet fonts;
  static std::map<std::string_view, std::unique_ptr<PIX_MemBitmap>> drawn;
  auto it = drawn.find(image.name());
  if (it == drawn.end()) it = drawn.emplace(image.name(), DrawEditorImage(image, &fonts)).first;
  return it->second;
}
const EditorImage& Row(const char* name) { return *FindEditorImage(name); }

RasterPixel At(PIX_IBitmap* b, const EditorImage& image, int frame, int x, int y) {
  return PIX_ReadPixel(b, x, frame * image.frameHeight() + y);
}

bool FramesEqual(PIX_IBitmap* b, const EditorImage& image, int f1, int f2) {
  for (int y = 0; y < image.frameHeight(); ++y)
    for (int x = 0; x < image.width; ++x)
      if (At(b, image, f1, x, y) != At(b, image, f2, x, y)) return false;
  return true;
}

// Light seen in a frame: each pixel's channels weighted by its cover.
double Light(PIX_IBitmap* b, const EditorImage& image, int frame) {
  double sum = 0;
  for (int y = 0; y < image.frameHeight(); ++y)
    for (int x = 0; x < image.width; ++x) {
      const RasterPixel p = At(b, image, frame, x, y);
      sum += (PIX_PixelR(p) + PIX_PixelG(p) + PIX_PixelB(p)) * PIX_PixelA(p) / 255.0;
    }
  return sum;
}

std::string FileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST(ImageArt, EveryImageIsDrawnAtItsSizeWithSomethingInEachFrame) {
  for (const EditorImage& image : EditorImages) {
    const auto& b = Drawn(image);
    ASSERT_NE(b, nullptr) << image.name();
    EXPECT_EQ(b->PixelWidth(), image.width) << image.name();
    EXPECT_EQ(b->PixelHeight(), image.height) << image.name();
    for (int f = 0; f < image.frames; ++f) EXPECT_GT(Light(b.get(), image, f), 0.0) << image.name() << " frame " << f;
  }
}

TEST(ImageArt, NeighbouringFramesDiffer) {
  // Knob positions, choices, switch states and meter levels: each frame
  // shows something the one before does not.
  for (const EditorImage& image : EditorImages) {
    const auto& b = Drawn(image);
    ASSERT_NE(b, nullptr) << image.name();
    for (int f = 1; f < image.frames; ++f)
      EXPECT_FALSE(FramesEqual(b.get(), image, f - 1, f)) << image.name() << " frames " << f - 1 << ", " << f;
  }
}

TEST(ImageArt, KnobPointersTurnFromLowerLeftToLowerRight) {
  // The pointer (white, or cyan on depth knobs; value arcs are amber) lies
  // left of the centre and low in the first frame, right of it in the last.
  auto pointer = [](RasterPixel p) { return PIX_PixelA(p) > 128 && PIX_PixelG(p) > 170 && PIX_PixelB(p) > 200; };
  for (const char* name : {"knob_hard_main", "knob_hard_main_sp", "hard_mod", "knob_hard_small", "knob_hard_small_sp",
                           "knob_soft", "knob_soft_sp", "knob_soft_mod", "spread", "direct_in", "mod_level", "width"}) {
    const EditorImage& image = Row(name);
    const auto& b = Drawn(image);
    ASSERT_NE(b, nullptr) << name;
    auto count = [&](int frame, bool left) {
      int n = 0;
      for (int y = image.frameHeight() / 2; y < image.frameHeight(); ++y)
        for (int x = left ? 0 : image.width / 2; x < (left ? image.width / 2 : image.width); ++x)
          n += pointer(At(b.get(), image, frame, x, y));
      return n;
    };
    const int last = image.frames - 1;
    EXPECT_GT(count(0, true), 0) << name;
    EXPECT_EQ(count(0, false), 0) << name;
    EXPECT_EQ(count(last, true), 0) << name;
    EXPECT_GT(count(last, false), 0) << name;
  }
}

TEST(ImageArt, FadersMoveTheirCapAlongTheTrack) {
  // The cap's bright middle line: left in the first frame of a horizontal
  // fader, right in the last; low, then high, in a vertical one.
  for (const char* name : {"fader", "delay_time_sm", "input_att"}) {
    const EditorImage& image = Row(name);
    const auto& b = Drawn(image);
    ASSERT_NE(b, nullptr) << name;
    const bool horizontal = image.width > image.frameHeight();
    const double length = horizontal ? image.width : image.frameHeight();
    // Where along the track the brightest pixels of a frame lie.
    auto where = [&](int frame) {
      int best = -1;
      double sum = 0, n = 0;
      for (int y = 0; y < image.frameHeight(); ++y)
        for (int x = 0; x < image.width; ++x) {
          const RasterPixel p = At(b.get(), image, frame, x, y);
          const int light = (PIX_PixelR(p) + PIX_PixelG(p) + PIX_PixelB(p)) * PIX_PixelA(p) / 255;
          const double along = horizontal ? x : image.frameHeight() - 1 - y;
          if (light > best) best = light, sum = 0, n = 0;
          if (light == best) sum += along, ++n;
        }
      return sum / n;
    };
    EXPECT_LT(where(0), length / 4) << name;
    EXPECT_GT(where(image.frames - 1), length * 3 / 4) << name;
  }
}

TEST(ImageArt, MetersAndTheActivityLampGrowFrameByFrame) {
  for (const char* name : {"VU", "lfo_vu", "LEDyel", "tap_swell", "delay_fade"}) {
    const EditorImage& image = Row(name);
    const auto& b = Drawn(image);
    ASSERT_NE(b, nullptr) << name;
    for (int f = 1; f < image.frames; ++f)
      EXPECT_GT(Light(b.get(), image, f), Light(b.get(), image, f - 1)) << name << " frame " << f;
  }
}

TEST(ImageArt, LampsLightUpInTheirOnFrame) {
  for (const char* name : {"round_white", "round_white_big", "delay_time_radio_sm", "gate_length",
                           "delay_tap_step_mod"}) {
    const EditorImage& image = Row(name);
    const auto& b = Drawn(image);
    ASSERT_NE(b, nullptr) << name;
    EXPECT_GT(Light(b.get(), image, 1), Light(b.get(), image, 0) * 1.3) << name;
  }
}

TEST(ImageArt, BackgroundAndEffectGridsAreOpaque) {
  // The background is copied without its alpha, and a grid covers the page.
  for (const char* name : {"bg", "FXselect", "FXselect2"}) {
    const EditorImage& image = Row(name);
    const auto& b = Drawn(image);
    ASSERT_NE(b, nullptr) << name;
    int seeThrough = 0;
    for (int y = 0; y < image.height; ++y)
      for (int x = 0; x < image.width; ++x) seeThrough += PIX_PixelA(PIX_ReadPixel(b.get(), x, y)) != 255;
    EXPECT_EQ(seeThrough, 0) << name;
  }
}

TEST(ImageArt, TwoRunsWriteTheSameFiles) {
  scratch::Folder a("vt-images"), b("vt-images");
  ASSERT_TRUE(WriteEditorImages(a.Path()));
  ASSERT_TRUE(WriteEditorImages(b.Path()));
  for (const EditorImage& image : EditorImages) {
    const std::string name = std::string(image.name()) + ".png";
    const std::string one = FileBytes(a.Path() + "/" + name), two = FileBytes(b.Path() + "/" + name);
    ASSERT_FALSE(one.empty()) << name;
    EXPECT_EQ(one, two) << name;
    EXPECT_EQ(one.find("tIME"), std::string::npos) << name;
  }
  EXPECT_FALSE(WriteEditorImages(a.Path() + "/missing-folder"));
}

}  // namespace
