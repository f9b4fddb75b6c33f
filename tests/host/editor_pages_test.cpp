// The editor as the host drives it, end to end: every page, the overlays,
// reference frames, tab clicks against --page, and the scripts of the
// editor's logic read from the host's event lines.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <memory>
#include <sstream>

#include "host_run.h"
#include "raster/pix_membitmap.h"
#include "raster/pix_png.h"
#include "shared/colour_themes.h"

namespace hosttest {
namespace {

// The number at the end of an event or changed line.
double LastNumber(const std::string& line) { return std::atof(line.substr(line.rfind(' ') + 1).c_str()); }

using Image = std::unique_ptr<PIX_IBitmap>;

Image Read(const std::string& path) { return Image(PIX_ReadPngFile(path.c_str(), nullptr)); }

uint32_t Pixel(const Image& b, int x, int y) { return b->PixelData()[int64_t(y) * b->RowStride() + x]; }

// A frame matches its reference when no channel of any pixel differs by
// more than 6, but for at most 40 pixels: text drawn by another font
// version may move a few edge pixels, a moved, missing or recoloured
// control changes hundreds.
struct Difference {
  int64_t pixels = 0;
  int worst = 0;
};
Difference Compare(const Image& a, const Image& b) {
  Difference d;
  for (int y = 0; y < a->PixelHeight(); ++y)
    for (int x = 0; x < a->PixelWidth(); ++x) {
      const uint32_t p = Pixel(a, x, y), q = Pixel(b, x, y);
      int worst = 0;
      for (int s = 0; s < 32; s += 8) worst = std::max(worst, std::abs(int((p >> s) & 255) - int((q >> s) & 255)));
      if (worst > 6) ++d.pixels;
      d.worst = std::max(d.worst, worst);
    }
  return d;
}
constexpr int64_t kMaxDifferentPixels = 40;

class EditorPagesTest : public EditorCommandTest {
 protected:
  // The editor command with its frame written to out.
  RunResult Editor(std::vector<std::string> args, const std::string& out) {
    args.insert(args.end(), {"--out", out});
    RunResult r = EditorCommandTest::Editor(args);
    EXPECT_EQ(r.exitCode, 0) << r.err;
    return r;
  }
  RunResult Run(const std::string& script, std::vector<std::string> more = {}) {
    more.insert(more.begin(), {"--script", Script(script)});
    return Editor(more, tmp_.Path("frame.png"));
  }
  // Compares a frame with its reference image (rewritten instead with
  // VT_UPDATE_GOLDEN=1).
  void ExpectReference(const std::string& frame, const std::string& name) {
    const std::string golden = std::string(VT_EDITOR_GOLDEN_DIR) + "/" + name;
    const char* update = std::getenv("VT_UPDATE_GOLDEN");
    if (update && std::string(update) == "1") {
      std::ifstream in(frame, std::ios::binary);
      std::ofstream(golden, std::ios::binary) << in.rdbuf();
      return;
    }
    Image want = Read(golden), got = Read(frame);
    ASSERT_TRUE(want) << "no reference " << golden;
    ASSERT_TRUE(got);
    ASSERT_EQ(got->PixelWidth(), want->PixelWidth());
    ASSERT_EQ(got->PixelHeight(), want->PixelHeight());
    const Difference d = Compare(got, want);
    EXPECT_LE(d.pixels, kMaxDifferentPixels) << name << ": worst channel difference " << d.worst;
  }
};

TEST_F(EditorPagesTest, EveryPageRenders) {
  for (int page = 0; page < 18; ++page) {
    const std::string out = tmp_.Path("page" + std::to_string(page) + ".png");
    const RunResult r = Editor({"--page", std::to_string(page)}, out);
    EXPECT_NE(r.out.find("frame: 1240x620"), std::string::npos) << page;
    EXPECT_TRUE(Read(out)) << page;
  }
}

// Line 1 in TAPPED mode for its step page; the options overlay opened by
// its button and left a few ticks.
TEST_F(EditorPagesTest, PagesAndTheOptionsOverlayMatchTheirReferences) {
  const struct {
    std::vector<std::string> args;
    const char* name;
  } cases[] = {{{"--page", "1"}, "editor_page1.png"},
               {{"--page", "2"}, "editor_page2.png"},
               {{"--page", "6"}, "editor_page6.png"},
               {{"--set", "308=3", "--page", "10"}, "editor_page10.png"},
               {{"--page", "14"}, "editor_page14.png"},
               {{"--script", Script("drag 289 180 289 130 10\ntick 2\n")}, "editor_page2_readout.png"},
               {{"--script", Script("click 1090 30\ntick 5\n")}, "editor_options.png"}};
  for (const auto& c : cases) {
    const std::string out = tmp_.Path(c.name);
    Editor(c.args, out);
    ExpectReference(out, c.name);
  }
}

TEST_F(EditorPagesTest, MessageOverlayShowsAFailedPresetSave) {
  const RunResult r = Run("file /nonexistent-folder/none/Preset.txt\nclick 1049 35\ntick 4\n");
  Image frame = Read(tmp_.Path("frame.png"));
  ASSERT_TRUE(frame);
  // The message box covers the page area.
  Image plain = Read((Editor({}, tmp_.Path("plain.png")), tmp_.Path("plain.png")));
  EXPECT_NE(Pixel(frame, 790, 300), Pixel(plain, 790, 300));
  EXPECT_NE(r.out.find("panel: save"), std::string::npos) << r.out;
}

TEST_F(EditorPagesTest, ClickingATabGivesThePagesFrame) {
  for (int page = 0; page < 9; ++page) {
    const int x = page < 5 ? 515 + 110 * page + 55 : 1104;
    const int y = page < 5 ? 80 : 116 + 98 * (page - 5) + 49;
    const std::string clicked = tmp_.Path("clicked.png"), direct = tmp_.Path("direct.png");
    // Away from the tab afterwards, as the --page frame has no pointer
    // over it.
    Editor({"--script", Script("click " + std::to_string(x) + " " + std::to_string(y) + "\nmove 20 610\ntick 4\n")},
           clicked);
    Editor({"--page", std::to_string(page), "--script", Script("move 20 610\ntick 4\n")}, direct);
    const Difference d = Compare(Read(clicked), Read(direct));
    EXPECT_EQ(d.pixels, 0) << "page " << page << ", worst " << d.worst;
  }
}

// The knob under the remote one takes its value over before the gesture
// begins; the host hears the events of the drag together, on its run loop:
// the takeover's value, then the one gesture, the value (read back when it
// is heard) risen from 50.
TEST_F(EditorPagesTest, DraggingTheFeedbackKnobSendsOneGestureOfRisingValues) {
  const RunResult r = Run("drag 289 180 289 130 10\n");
  const auto events = Lines(r.out, "event:");
  ASSERT_EQ(events.size(), 3u) << r.out;
  EXPECT_EQ(events[0].rfind("event: value 68 ", 0), 0u) << events[0];
  EXPECT_GT(LastNumber(events[0]), 50.0);
  EXPECT_EQ(events[1], "event: begin 68");
  EXPECT_EQ(events[2], "event: end 68");
  EXPECT_EQ(Lines(r.out, "changed: 68"), std::vector<std::string>{"changed: 68 " + events[0].substr(16)});
}

TEST_F(EditorPagesTest, EffectGridPicksOnReleaseThePressAloneNothing) {
  // The grid is 545 x 380 at (513, 122): cells of 109 x 76; SATURATE is
  // item 6 of the PRE list, row 1 column 1.
  const RunResult pressed = Run("click 570 145\nmove 676 236\ndown 676 236\ntick\n", {"--page", "1"});
  EXPECT_TRUE(Lines(pressed.out, "changed: 104").empty()) << pressed.out;
  const RunResult r = Run("click 570 145\nmove 676 236\nclick 676 236\ntick\n", {"--page", "1"});
  EXPECT_EQ(Lines(r.out, "changed: 104"), std::vector<std::string>{"changed: 104 6"}) << r.out;
  EXPECT_FALSE(Lines(r.out, "event: value 104 6").empty());
}

TEST_F(EditorPagesTest, ThemeChosenInTheOptionsRepaintsTheFrame) {
  const std::string before = tmp_.Path("before.png");
  Editor({"--script", Script("click 1090 30\ntick 5\n")}, before);
  Run("click 1090 30\ntick 5\nmenu 3\nclick 788 156\ntick 5\n");
  Image a = Read(before), b = Read(tmp_.Path("frame.png"));
  ASSERT_TRUE(a && b);
  // The preview's first dot shows key 0 of the theme; the tabs are tinted
  // anew outside the overlay.
  const auto argb = [](const IColor& c) { return uint32_t(c.A) | c.R << 8 | c.G << 16 | uint32_t(c.B) << 24; };
  EXPECT_EQ(Pixel(a, 859, 155), argb(ColourThemeTable[0][0]));
  EXPECT_EQ(Pixel(b, 859, 155), argb(ColourThemeTable[3][0]));
  EXPECT_NE(Pixel(a, 680, 76), Pixel(b, 680, 76));
}

TEST_F(EditorPagesTest, DrawingAcrossTheTapTimeLaneSetsTheStepsCrossed) {
  const RunResult r = Run("drag 561 290 700 232 20\n", {"--set", "308=3", "--page", "10"});
  std::vector<double> steps(16, -1.0);
  for (const std::string& l : Lines(r.out, "event: value ")) {
    const int param = std::atoi(l.substr(13).c_str());
    if (param >= 384 && param < 400) steps[size_t(param - 384)] = LastNumber(l);
  }
  // Columns 0 to 7 crossed, each set higher than the one before.
  for (int s = 0; s < 8; ++s) EXPECT_GE(steps[size_t(s)], 0.0) << s;
  for (int s = 1; s < 8; ++s) EXPECT_GT(steps[size_t(s)], steps[size_t(s - 1)]) << s;
  for (int s = 9; s < 16; ++s) EXPECT_EQ(steps[size_t(s)], -1.0) << s;
}

TEST_F(EditorPagesTest, TwoTapsTwelveTicksApartSetLineOnesTimeTo480) {
  const RunResult r = Run("menu 0\nclick 55 35 right\nclick 55 35\ntick 12\nclick 55 35\n");
  EXPECT_EQ(Lines(r.out, "changed: 344"), std::vector<std::string>{"changed: 344 480"}) << r.out;
}

// A tap right after a page change still drives the target, but does not
// keep the window open: the next tick closes it, and a tap after that
// changes nothing.
TEST_F(EditorPagesTest, TapAfterAPageTabWithoutATickDoesNotKeepTheTarget) {
  const RunResult r = Run("menu 0\nclick 55 35 right\ntick\nclick 790 80\nclick 55 35\ntick 12\nclick 55 35\n");
  EXPECT_EQ(Lines(r.out, "event: value 344").size(), 1u) << r.out;
  EXPECT_TRUE(Lines(r.out, "changed: 344 480").empty()) << r.out;
}

// A slot switched on from its own page: the knob's centre turns the knob.
TEST_F(EditorPagesTest, SlotKnobTurnsAfterItsSwitchOnItsOwnPage) {
  const RunResult r =
      Run("click 570 145\nmove 676 236\nclick 676 236\ntick\nclick 535 159\ntick\ndrag 850 154 850 114\n",
          {"--page", "1"});
  EXPECT_EQ(Lines(r.out, "changed: 296"), std::vector<std::string>{"changed: 296 1"}) << r.out;
  EXPECT_EQ(Lines(r.out, "changed: 188").size(), 1u) << r.out;
  EXPECT_FALSE(Lines(r.out, "event: begin 188").empty()) << r.out;
  EXPECT_TRUE(Lines(r.out, "menu:").empty()) << r.out;
}

// The step page's effect choosers write in the theme's keys 9 and 10, in
// the first instance of a process too.
TEST_F(EditorPagesTest, StepPageChoosersShowTheThemeColours) {
  Editor({"--page", "14"}, tmp_.Path("page14.png"));
  Image frame = Read(tmp_.Path("page14.png"));
  ASSERT_TRUE(frame);
  const auto argb = [](const IColor& c) { return uint32_t(c.A) | c.R << 8 | c.G << 16 | uint32_t(c.B) << 24; };
  // "PARAM 1:" at (863, 342, 1055, 357), "PARAM 2:" at (863, 459, 1055, 474).
  const auto has = [&](int top, uint32_t colour) {
    for (int y = top; y < top + 15; ++y)
      for (int x = 863; x < 1055; ++x)
        if (Pixel(frame, x, y) == colour) return true;
    return false;
  };
  EXPECT_TRUE(has(342, argb(ColourThemeTable[0][9])));
  EXPECT_TRUE(has(459, argb(ColourThemeTable[0][10])));
}

}  // namespace
}  // namespace hosttest
