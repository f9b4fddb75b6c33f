// The editor command: the plug-in's editor driven headless (and through the
// live backend under SDL's dummy video driver) by scripts.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "host_run.h"
#include "raster/pix_membitmap.h"
#include "raster/pix_png.h"

namespace hosttest {
namespace {

class EditorTest : public EditorCommandTest {
 protected:
  RunResult Ok(const std::string& script, std::vector<std::string> more = {}) {
    more.insert(more.begin(), {"--script", Script(script), "--out", tmp_.Path("frame.png")});
    RunResult r = Editor(more);
    EXPECT_EQ(r.exitCode, 0) << r.err;
    return r;
  }
};

TEST_F(EditorTest, KnobDragMovesByDragOverGearingTimesHeight) {
  // The modulation rate knob of the bottom bar: 56 pixels high, gearing 4,
  // 0..100 from 30; shift is ten times finer.
  const struct {
    const char* script;
    const char* last;
  } cases[] = {{"drag 213 580 213 524 8\n", "event: value 1058 55"},
               {"drag 213 580 213 524 8 shift\n", "event: value 1058 32.5"},
               // Far past the bottom end: the value stops at 0.
               {"drag 213 580 213 524 8\ndrag 213 540 213 619 8\ndrag 213 540 213 619 8\n", "event: value 1058 0"}};
  for (const auto& c : cases) {
    const RunResult r = Ok(c.script);
    const auto events = Lines(r.out, "event:");
    ASSERT_GE(events.size(), 3u) << r.out;
    EXPECT_EQ(events.front(), "event: begin 1058");
    EXPECT_EQ(events[events.size() - 2], c.last) << c.script;
    EXPECT_EQ(events.back(), "event: end 1058");
  }
}

TEST_F(EditorTest, DoubleClickRestoresTheDefault) {
  const RunResult r = Ok("drag 213 580 213 524\ndouble 213 560\n");
  EXPECT_EQ(Lines(r.out, "event: value 1058").back(), "event: value 1058 30");
  EXPECT_TRUE(Lines(r.out, "changed:").empty());
}

// The menu the user picks from is the readout's parameter: the master
// knobs take the chosen effect's defaults inside the gesture (the host
// hears the events of one interval together, each kind once per parameter).
TEST_F(EditorTest, TextMenuSetsTheMasterEffectInsideTheGesture) {
  const RunResult r = Ok("menu 2\nclick 1160 40\n");
  EXPECT_EQ(Lines(r.out, "event:"),
            (std::vector<std::string>{"event: begin 1052", "event: value 1052 2", "event: value 1054 40",
                                      "event: value 1055 10", "event: value 1056 20", "event: value 1057 50",
                                      "event: end 1052"}));
  EXPECT_EQ(Lines(r.out, "menu:"),
            std::vector<std::string>{"menu: 0 \"OFF\" checked | 1 \"VELLUM\" | 2 \"REVERB\" | 3 \"ROOM\" | 4 \"FIX EQ\" | "
                                     "5 \"2 BAND EQ\" | 6 \"LO/HI SHELF\" | 7 \"DRIVE LP+HP\" -> \"REVERB\""});
  EXPECT_EQ(Lines(r.out, "changed:"), (std::vector<std::string>{"changed: 1052 2", "changed: 1054 40", "changed: 1055 10",
                                                                 "changed: 1056 20", "changed: 1057 50"}));
  const RunResult cancelled = Ok("menu cancel\nclick 1160 40\n");
  EXPECT_TRUE(Lines(cancelled.out, "changed:").empty());
  // A prompt without an answer is dismissed and logged.
  const RunResult unanswered = Ok("click 1160 40\n");
  EXPECT_EQ(Lines(unanswered.out, "menu:").size(), 1u);
  EXPECT_NE(unanswered.out.find("-> dismissed"), std::string::npos);
}

TEST_F(EditorTest, FrameAtScaleTwoDoublesEveryPixel) {
  const std::string one = tmp_.Path("one.png"), two = tmp_.Path("two.png");
  RunResult r1 = Editor({"--out", one});
  RunResult r2 = Editor({"--scale", "2", "--out", two});
  ASSERT_EQ(r1.exitCode, 0) << r1.err;
  ASSERT_EQ(r2.exitCode, 0) << r2.err;
  EXPECT_NE(r1.out.find("frame: 1240x620"), std::string::npos);
  EXPECT_NE(r2.out.find("frame: 2480x1240"), std::string::npos);
  PIX_IBitmap* a = PIX_ReadPngFile(one.c_str(), nullptr);
  PIX_IBitmap* b = PIX_ReadPngFile(two.c_str(), nullptr);
  ASSERT_TRUE(a && b);
  ASSERT_EQ(a->PixelWidth(), 1240);
  ASSERT_EQ(b->PixelWidth(), 2480);
  ASSERT_EQ(b->PixelHeight(), 1240);
  int64_t mismatches = 0;
  for (int y = 0; y < 1240; ++y)
    for (int x = 0; x < 2480; ++x)
      mismatches += b->PixelData()[int64_t(y) * b->RowStride() + x] !=
                    a->PixelData()[int64_t(y / 2) * a->RowStride() + x / 2];
  EXPECT_EQ(mismatches, 0);
  delete a;
  delete b;
}

TEST_F(EditorTest, LiveBackendUnderTheDummyDriverPrintsTheSameEvents) {
  const std::string script = Script("drag 213 580 213 524 8\nmenu 2\nclick 1160 40\n");
  const RunResult headless = Editor({"--script", script, "--out", tmp_.Path("h.png")});
  const RunResult live = Editor({"--window", "--script", script}, {"SDL_VIDEODRIVER=dummy"});
  ASSERT_EQ(live.exitCode, 0) << live.err;
  EXPECT_EQ(Lines(live.out, "event:"), Lines(headless.out, "event:"));
  EXPECT_EQ(Lines(live.out, "changed:"), Lines(headless.out, "changed:"));
  const RunResult none = Editor({"--window", "--script", script}, {"-u", "DISPLAY", "-u", "WAYLAND_DISPLAY", "-u",
                                                                   "SDL_VIDEODRIVER"});
  EXPECT_NE(none.exitCode, 0);
  EXPECT_TRUE(none.out.empty());
  EXPECT_EQ(std::count(none.err.begin(), none.err.end(), '\n'), 1) << none.err;
}

TEST_F(EditorTest, BadInputGivesOneLineAndWritesNothing) {
  const std::string out = tmp_.Path("never.png");
  const struct {
    std::string script;
    std::string says;
  } cases[] = {{"tick\njump 3 4\n", "line 2: unknown command 'jump'"},
               {"click 1240 10\n", "line 1: point (1240, 10) is outside the 1240 x 620 editor"},
               {"wheel 10 10 fast\n", "line 1: bad number 'fast'"},
               {"set 5000=1\n", "line 1: parameter 5000 does not exist"},
               // A bad token is quoted escaped and cut to 40 bytes; a
               // script's bytes above 0x7F are escaped as well.
               {"jump\x1b[2J" + std::string(100, 'x') + "\n",
                "line 1: unknown command 'jump\\x1b[2J" + std::string(32, 'x') + "...'"},
               {"cl\xff\xe9" "ck 1 2\n", "line 1: unknown command 'cl\\xff\\xe9ck'"}};
  for (const auto& c : cases) {
    const RunResult r = Editor({"--script", Script(c.script), "--out", out});
    EXPECT_NE(r.exitCode, 0) << c.script;
    EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
    EXPECT_TRUE(r.out.empty()) << r.out;
    EXPECT_FALSE(std::ifstream(out).good());
  }
  const RunResult unreadable = Editor({"--script", tmp_.Path("missing.txt"), "--out", out});
  EXPECT_NE(unreadable.err.find("cannot read script"), std::string::npos);
  // The script's name is escaped like any other text of the line.
  const std::string oddName = tmp_.Path("odd\nname\x01.txt");
  std::ofstream(oddName) << "jump\n";
  const RunResult odd = Editor({"--script", oddName, "--out", out});
  EXPECT_EQ(odd.err, "vellumtide-host: error: script " + tmp_.Path("odd\\x0aname\\x01.txt") +
                         " line 1: unknown command 'jump'\n");
  // A refused page names the range.
  const RunResult page = Editor({"--page", "18", "--out", out});
  EXPECT_NE(page.exitCode, 0);
  EXPECT_EQ(page.err, "vellumtide-host: error: --page 18 is refused (status -10851): the editor's pages are 0..17\n");
  EXPECT_EQ(Editor({"--page", "17", "--out", out}).exitCode, 0);
}

}  // namespace
}  // namespace hosttest
