// The editor's image table against the layout: every image the editor
// fetches, with its id and frame count, and sizes that fit every place the
// layout draws an image. Rectangles below are the layout's, in editor
// pixels; line rows lie 98 apart.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>
#include <string>

#include "editor/image_table.h"

namespace {

// Holds the editor's image table to a hand-written copy of the layout's numbers: first its rows
// and their order, then picture sizes against the rectangles, positions and neighbours where they
// are drawn. Nothing here builds the layout or draws a picture, so a control moved there must be
// moved in these numbers too. Size checks fetch a row by name through one lookup helper; for an
// unknown name it records a failure and returns a fallback row, so the test runs on. Three tables
// each feed a loop, and the single tests cover relations between pictures, such as centring, equal
// size and cell spacing.
const EditorImage& Image(const char* name) {
  const EditorImage* image = FindEditorImage(name);
  // A non-fatal check, because gtest's ASSERT macros return without a value and so cannot be used
  // in a function that returns one.
  EXPECT_NE(image, nullptr) << name;
  // Static, so that the reference handed back still refers to a living object after the call.
  static const EditorImage none{"Resources/img/none.png", 0, 0, 1, 1, false};
  return image ? *image : none;
}

// ------------------------------------------------------ what is fetched --

struct Fetched {
  // The bare name, without folder or extension; it is compared with what name() gives for the
  // table row.
  const char* name;
  // Ids follow no order: a row's place in the list is its load order, so 52 comes before 51 and
  // 10001 stands among small numbers.
  int id;
  // The number of equal pictures in the strip. It ties the strip's height to the frame's: 100
  // frames of a knob 80 high need a strip 8000 high.
  int frames;
};

// In the order the layout loads them: the background, the run before the
// controls, the icons, and the highlight loaded with its control.
const Fetched kFetched[] = {
    {"bg", 5, 1},
    {"knob_hard_main", 52, 100},
    {"knob_hard_main_sp", 53, 100},
    {"knob_hard_main_hidden", 51, 1},
    {"knob_hard_small", 55, 51},
    {"knob_hard_small_sp", 56, 51},
    {"hard_mod", 54, 100},
    {"knob_soft", 57, 51},
    {"knob_soft_sp", 59, 51},
    {"knob_soft_mod", 58, 51},
    {"fader", 32, 51},
    {"options", 101, 2},
    {"save_hilite", 80, 2},
    {"arrow_left", 1, 2},
    {"arrow_right", 4, 2},
    {"arrow_p_left", 2, 2},
    {"arrow_p_right", 3, 2},
    {"arrow_fill_left", 10001, 2},
    {"arrow_fill_right", 10004, 2},
    {"VU", 95, 51},
    {"LEDyel", 61, 31},
    {"switch1_grey", 94, 2},
    {"button_red", 6, 2},
    {"page_select", 83, 5},
    {"page_select_off", 84, 1},
    {"mod_select", 81, 4},
    {"mod_select_off", 82, 1},
    {"wavinv", 67, 2},
    {"wavrev", 68, 2},
    {"lfo_pol", 62, 3},
    {"lfo_run", 63, 3},
    {"lfo_unit", 65, 4},
    {"lfo_trig", 64, 14},
    {"lfo_vu", 66, 51},
    {"delay_timebase", 23, 11},
    {"delay_time_label", 21, 1},
    {"delay_mode", 13, 4},
    {"delay_link", 12, 2},
    {"delay_fade", 9, 101},
    {"panpos", 10, 2},
    {"delay_pp", 14, 9},
    {"delay_time_radio_sm", 24, 2},
    {"delay_time_sm", 22, 101},
    {"delay_taps_fb", 17, 17},
    {"delay_taps_di", 16, 2},
    {"step_label_time", 91, 1},
    {"step_label_level", 89, 1},
    {"step_label_pan", 90, 1},
    {"step_label_fx1", 87, 1},
    {"step_label_fx2", 88, 1},
    {"step_label_fx_on", 880, 1},
    {"step_edit_select", 86, 2},
    {"step_width", 92, 4},
    {"delay_tap_step_mod", 19, 2},
    {"step_move_l", 97, 2},
    {"step_move_r", 98, 2},
    {"delay_fb_prop", 11, 2},
    {"delay_rev_trig", 15, 4},
    {"mfx_source", 69, 5},
    {"direct_out", 27, 4},
    {"direct_in", 26, 101},
    {"FXselect", 35, 1},
    {"FXselect2", 36, 1},
    {"width", 96, 101},
    {"swap", 93, 3},
    {"slot_set", 85, 2},
    {"mod_level", 71, 101},
    {"spread", 73, 51},
    {"round_white", 79, 2},
    {"round_white_big", 78, 2},
    {"mod_pu", 72, 15},
    {"gate_fader", 42, 51},
    {"gate_fader_sp", 43, 51},
    {"gate_fader_big", 40, 51},
    {"gate_fader_big_sp", 41, 51},
    {"gate_sync", 45, 2},
    {"gate_direction", 39, 4},
    {"gate_timebase", 49, 22},
    {"gate_length", 44, 2},
    {"gate_pol", 46, 3},
    {"gate_preset", 48, 1},
    {"gate_preset_big", 47, 1},
    {"env_mode", 28, 2},
    {"env_source", 31, 17},
    {"env_monitor", 29, 2},
    {"env_out", 30, 2},
    {"matrix", 70, 1},
    {"fb_matrix", 34, 1},
    {"close", 7, 1},
    {"open_step_edit", 75, 5},
    {"copy", 8, 2},
    {"paste", 76, 2},
    {"input_att", 99, 12},
    {"tap_swell", 100, 12},
    {"Logo", 102, 1},
    {"Alert", 103, 1},
    {"fxic_off", 1000, 1},
    {"fxic_frq", 1001, 1},
    {"fxic_rm", 1002, 1},
    {"fxic_comp", 1003, 1},
    {"fxic_cheb", 1004, 1},
    {"fxic_ps1", 1005, 1},
    {"fxic_pk", 1006, 1},
    {"fxic_dest", 1007, 1},
    {"fxic_phb", 1008, 1},
    {"fxic_ps2", 1009, 1},
    {"fxic_comb", 1010, 1},
    {"fxic_bt", 1011, 1},
    {"fxic_svf", 1012, 1},
    {"fxic_lofi1", 1013, 1},
    {"fxic_lofi2", 1113, 1},
    {"fxic_nois", 1014, 1},
    {"fxic_rect", 1015, 1},
    {"fxic_sat", 1016, 1},
    {"fxic_ph", 1017, 1},
    {"fxic_lphp", 1019, 1},
    {"fxic_varilphp", 1020, 1},
    {"fxic_vow", 1018, 1},
    {"fxic_ws", 1021, 1},
    {"label_hilight", 60, 2},
};

// Rows are compared by index, so a picture that is added, dropped or moved in the table needs the
// same change at the same place in the list above. One row out of place makes the rows after it
// fail as well, up to where the two lists agree again.
TEST(ImageTable, HoldsEveryFetchedImageOnceInLoadOrder) {
  // Fatal on purpose: the loop counts up to the table's size but also indexes the list, and a
  // longer table would read past the list's end.
  ASSERT_EQ(std::size(kFetched), EditorImages.size());
  for (size_t i = 0; i < EditorImages.size(); ++i) {
    const EditorImage& image = EditorImages[i];
    EXPECT_EQ(image.name(), kFetched[i].name) << "row " << i;
    EXPECT_EQ(image.id, kFetched[i].id) << kFetched[i].name;
    EXPECT_EQ(image.frames, kFetched[i].frames) << kFetched[i].name;
  }
  // The loop compares bare names; here the first row's whole path is spelled out once.
  EXPECT_EQ(EditorImages.front().file, "Resources/img/bg.png");
  EXPECT_EQ(EditorImages.front().id, 5);
}

// Checks what must hold for a row whatever its picture, without the expected list. Uniqueness
// matters because rows are looked up by name here, and a second row with the same name could not
// be told from the first.
TEST(ImageTable, RowsAreWholeStripsWithDistinctNamesAndIds) {
  std::set<int> ids;
  std::set<std::string_view> names;
  for (const EditorImage& image : EditorImages) {
    // Copied into a std::string because a string literal and a string_view cannot be joined with
    // +.
    const std::string name(image.name());
    EXPECT_EQ(image.file, "Resources/img/" + name + ".png");
    // insert() reports false in second when the value is already in the set, so the later of two
    // equal ids is the one named in the failure.
    EXPECT_TRUE(ids.insert(image.id).second) << name;
    EXPECT_TRUE(names.insert(image.name()).second) << name;
    EXPECT_GT(image.width, 0) << name;
    EXPECT_GT(image.frameHeight(), 0) << name;
    // A remainder would mean that the frames are not equally high, and the cut between them would
    // drift further with each frame.
    EXPECT_EQ(image.height % image.frames, 0) << name;
    EXPECT_FALSE(image.horizontal) << name;
    // Compares addresses, not contents: the lookup must return the table's own row and not a copy
    // or another row that looks the same.
    EXPECT_EQ(FindEditorImage(image.name()), &image);
  }
  EXPECT_EQ(FindEditorImage("missing"), nullptr);
}

// The size is exact because the other numbers are measured on this area; the meters in the bottom
// bar, for example, are bounded by its lower edge at 620.
TEST(ImageTable, BackgroundCoversTheEditor) {
  EXPECT_EQ(Image("bg").width, 1240);
  EXPECT_EQ(Image("bg").height, 620);
}

// ---------------------------------------------- explicit rectangles ----

// A control built from a rectangle draws its frame from the rectangle's
// top-left corner, as tall and wide as the rectangle. The frame therefore
// takes the tallest of its rectangles' heights (a shorter frame would let
// the next one show below it) and the narrowest of their widths (a wider one
// would be cut).
struct RectUse {
  // Must be a name in the image table; a misspelt one fails in the lookup and again in the size
  // comparison.
  const char* image;
  // Right and bottom are exclusive, so the size is a plain difference: 77 .. 157 is 80 pixels
  // wide.
  int left, top, right, bottom;
  const char* control;
};

// Repeated rows for one picture matter where their sizes differ, since the smallest width and the
// largest height decide. A new control with a narrower or taller rectangle therefore changes the
// size the picture must have, even if the other rows stay as they are.
const RectUse kRectUses[] = {
    {"knob_hard_main", 77, 112, 157, 192, "strip knob, line 1"},
    {"knob_hard_main", 421, 406, 501, 486, "strip knob, line 4, last column"},
    {"knob_hard_main", 1125, 112, 1205, 192, "master knob"},
    {"knob_hard_main_sp", 163, 112, 243, 192, "strip panning knob"},
    {"knob_hard_main_sp", 1125, 406, 1205, 486, "master knob, second look"},
    {"hard_mod", 77, 112, 157, 192, "strip depth knob"},
    {"knob_hard_small", 187, 536, 239, 592, "modulation rate"},
    {"knob_hard_small", 255, 536, 309, 592, "modulation depth"},
    {"knob_hard_small", 1134, 536, 1186, 592, "master-effect level"},
    {"knob_hard_small", 692, 536, 744, 592, "dry"},
    {"knob_hard_small", 528, 536, 580, 592, "limiter boost"},
    {"knob_hard_small", 760, 536, 812, 592, "wet"},
    {"knob_hard_small", 828, 536, 880, 592, "width"},
    {"knob_hard_small_sp", 332, 536, 384, 592, "master feedback"},
    {"knob_hard_small_sp", 412, 536, 474, 592, "time scale"},
    {"knob_hard_small_sp", 896, 536, 948, 592, "gain"},
    {"knob_soft", 658, 126, 714, 182, "slot knob"},
    {"knob_soft", 986, 420, 1042, 476, "slot knob, column 5, line 4"},
    {"knob_soft", 890, 126, 946, 182, "LFO rate"},
    {"knob_soft", 994, 126, 1050, 182, "grain size, tap time, low-pass, gate depth"},
    {"knob_soft", 929, 126, 985, 182, "high-pass, cross-fade, swing, gate smoothing"},
    {"knob_soft", 994, 224, 1050, 280, "time step depth"},
    {"knob_soft", 994, 260, 1050, 316, "effect 1 step depth"},
    {"knob_soft", 994, 377, 1050, 433, "effect 2 step depth"},
    {"knob_soft", 810, 126, 866, 182, "LFO glide"},
    {"knob_soft", 970, 126, 1026, 182, "LFO depth"},
    {"knob_soft", 668, 126, 724, 182, "follower gain"},
    {"knob_soft", 923, 420, 979, 476, "follower 2 release"},
    {"knob_soft", 904, 126, 960, 182, "logic smoothing"},
    {"knob_soft", 986, 126, 1042, 182, "logic output"},
    {"knob_soft_sp", 658, 126, 714, 182, "logic source 1"},
    {"knob_soft_sp", 740, 126, 796, 182, "logic source 2"},
    {"knob_soft_sp", 678, 126, 734, 182, "feedback-matrix knob"},
    {"knob_soft_sp", 864, 126, 920, 182, "delay spread"},
    {"knob_soft_sp", 929, 126, 985, 182, "grain speed"},
    {"knob_soft_mod", 658, 126, 714, 182, "slot depth knob"},
    {"knob_soft_mod", 864, 126, 920, 182, "mode cluster depth knob"},
    {"knob_soft_mod", 986, 126, 1042, 182, "logic output depth"},
    {"fader", 558, 187, 677, 199, "LFO phase"},
    {"delay_fade", 794, 180, 840, 204, "grain fade"},
    {"delay_time_sm", 558, 143, 844, 158, "delay time left"},
    {"delay_time_sm", 558, 160, 844, 176, "delay time right"},
    {"spread", 527, 130, 592, 196, "left/right offset"},
    {"direct_in", 594, 130, 659, 196, "direct in"},
    {"mod_level", 661, 130, 726, 196, "modulation"},
    {"width", 929, 130, 994, 196, "line width"},
    {"input_att", 496, 542, 516, 582, "limiter mode"},
    {"input_att", 614, 542, 634, 582, "editor level"},
    {"tap_swell", 864, 152, 912, 172, "tap swell"},
    {"gate_fader", 558, 142, 578, 182, "gate step fader"},
    {"gate_fader", 828, 436, 848, 476, "gate 4 step 16"},
    {"gate_fader_sp", 558, 142, 578, 182, "gate step fader, second look"},
    {"gate_fader_big", 558, 228, 578, 292, "time slider"},
    {"gate_fader_big", 558, 326, 578, 390, "level slider"},
    {"gate_fader_big", 558, 264, 578, 328, "effect 1 slider"},
    {"gate_fader_big", 558, 381, 578, 445, "effect 2 slider"},
    {"gate_fader_big_sp", 558, 424, 578, 488, "pan slider"},
    // A pattern button opens the menu at its own rectangle.
    {"gate_preset_big", 894, 224, 986, 248, "lane preset menu"},
};

// Gathers the rectangles by picture first and compares afterwards, since no single rectangle gives
// the size. For knob_hard_small the widths are 52 and 54 and the heights all 56, so the frame must
// be exactly 52 wide and 56 high.
TEST(ImageTable, FramesMatchTheRectanglesOfTheirControls) {
  std::map<std::string, std::pair<int, int>> need;  // tallest height, narrowest width
  for (const RectUse& u : kRectUses) {
    // Only a picture's first rectangle is stored here; for later ones try_emplace leaves the
    // stored pair alone and returns it, so the two lines below can widen the demand. On the first
    // rectangle they change nothing.
    auto [it, fresh] = need.try_emplace(u.image, u.bottom - u.top, u.right - u.left);
    it->second.first = std::max(it->second.first, u.bottom - u.top);
    it->second.second = std::min(it->second.second, u.right - u.left);
  }
  for (const auto& [name, size] : need) {
    EXPECT_EQ(Image(name.c_str()).frameHeight(), size.first) << name;
    EXPECT_EQ(Image(name.c_str()).width, size.second) << name;
  }
}

// One picture serves both menus, so their rectangles must be equally high: both differences are
// 24. If one menu changes its height, the two checks can no longer pass together and that menu
// needs its own picture.
TEST(ImageTable, MenusAndButtonsShareTheirHeight) {
  // The tap-pattern menu (864, 180 .. 204) and the gate preset menu
  // (662, 184 .. 208) open where their pattern button lies.
  EXPECT_EQ(Image("gate_preset").frameHeight(), 204 - 180);
  EXPECT_EQ(Image("gate_preset").frameHeight(), 208 - 184);
}

// ------------------------------------------------- placed at a position --

// A picture placed at (x, y) takes its own size: it must end before the
// neighbour named (right and bottom bounds, exclusive edges).
struct Placed {
  const char* image;
  int x, y;
  // The first pixel that belongs to the neighbour, so a picture may end exactly on it.
  int right, bottom;
  // Printed when a check fails. Where two neighbours are given, the one to the right comes first
  // and the one below second.
  const char* until;
};

// The rows of one picture are checked one by one, so its tightest places decide together. wavinv
// has 31 x 48 pixels among the lane tools, 32 x 24 in a gate row and 28 x 26 in an LFO row, which
// leaves it at most 28 wide and 24 high.
const Placed kPlaced[] = {
    // Delay-line strips.
    {"switch1_grey", 41, 124, 77, 151, "first strip knob; input selector"},
    {"LEDyel", 46, 181, 77, 210, "first strip knob; next line row"},
    {"knob_hard_main_hidden", 77, 112, 163, 210, "next strip knob; next line row"},
    // Round switches of every page, left of the rows' pictures and boxes.
    {"round_white_big", 522, 146, 550, 210, "follower source; next line row"},
    {"round_white_big", 522, 440, 550, 504, "line 4's row: end of the page area"},
    // Row pictures and slot icons, left of the first knob's caption.
    {"matrix", 554, 131, 653, 210, "logic source caption; next line row"},
    {"fb_matrix", 554, 131, 653, 210, "the same place"},
    {"fxic_off", 554, 425, 653, 504, "slot caption; end of the page area"},
    // Delay controls, row y + 180.
    {"delay_timebase", 558, 180, 616, 210, "delay mode; next line row"},
    {"delay_mode", 616, 180, 706, 210, "link switch"},
    {"delay_link", 706, 180, 746, 210, "route"},
    {"delay_taps_di", 706, 180, 746, 210, "tap feedback"},
    {"delay_pp", 746, 180, 794, 210, "reverse trigger"},
    {"delay_taps_fb", 746, 180, 794, 210, "tap pan mode"},
    {"delay_rev_trig", 794, 180, 844, 210, "end of the sliders' column"},
    {"step_width", 794, 180, 844, 210, "end of the sliders' column"},
    {"delay_fb_prop", 794, 180, 844, 210, "end of the sliders' column"},
    {"delay_time_label", 558, 124, 844, 143, "delay-time sliders"},
    {"open_step_edit", 864, 126, 929, 152, "swing knob; step-page choice"},
    {"step_edit_select", 864, 152, 929, 180, "swing knob; tap-pattern button"},
    {"gate_preset", 864, 180, 924, 210, "mode caption 2; next line row"},
    // Step cells, 18 apart.
    {"delay_time_radio_sm", 828, 124, 846, 143, "step marker 16: upper step row"},
    {"delay_time_radio_sm", 828, 143, 846, 160, "upper step button 16: lower row"},
    {"delay_time_radio_sm", 828, 160, 846, 176, "lower step button 16: the lower row's rectangle"},
    {"delay_tap_step_mod", 558, 224, 576, 264, "effect-step button: effect 1 sliders"},
    {"delay_tap_step_mod", 558, 340, 576, 381, "effect 1 modulation button: effect 2 sliders"},
    {"delay_tap_step_mod", 828, 457, 846, 504, "effect 2 modulation button: end of the page area"},
    {"gate_length", 558, 126, 576, 142, "next cell; step faders"},
    // Lane captions and tools.
    {"step_label_time", 522, 228, 558, 326, "sliders; level caption"},
    {"step_label_level", 522, 326, 558, 424, "sliders; pan caption"},
    {"step_label_pan", 522, 424, 558, 504, "sliders; end of the page area"},
    {"step_label_fx_on", 522, 224, 558, 263, "effect-step buttons; effect 1 caption"},
    {"step_label_fx1", 522, 263, 558, 340, "sliders; effect 1 modulation buttons"},
    {"step_label_fx2", 522, 380, 558, 457, "sliders; effect 2 modulation buttons"},
    {"step_move_l", 864, 227, 894, 263, "preset button; move right"},
    {"step_move_r", 864, 263, 894, 322, "tool column; next lane's tools"},
    {"wavrev", 894, 250, 925, 274, "copy; invert"},
    {"copy", 925, 250, 956, 274, "paste; invert row"},
    {"paste", 956, 250, 994, 274, "depth knob; invert row"},
    {"wavinv", 894, 274, 925, 322, "copy column; next lane's tools"},
    {"gate_preset_big", 894, 224, 994, 250, "depth knob; reverse"},
    // Gate rows.
    {"wavinv", 858, 134, 890, 158, "reverse; copy"},
    {"wavrev", 890, 134, 929, 158, "smoothing knob; paste"},
    {"copy", 858, 158, 890, 224, "paste; next gate row"},
    {"paste", 890, 158, 929, 224, "smoothing knob; next gate row"},
    {"gate_timebase", 558, 184, 615, 224, "direction; next gate row"},
    {"gate_direction", 615, 184, 662, 224, "preset button"},
    {"gate_preset", 662, 184, 720, 224, "polarity"},
    {"gate_pol", 720, 184, 787, 224, "sync"},
    {"gate_sync", 787, 184, 858, 224, "lane tools"},
    // LFO rows.
    {"arrow_left", 558, 120, 586, 146, "next wave; wave display"},
    {"arrow_right", 586, 120, 624, 146, "invert; wave display"},
    {"wavinv", 624, 120, 652, 146, "reverse; wave display"},
    {"wavrev", 652, 120, 695, 146, "polarity; wave display"},
    {"lfo_pol", 695, 118, 805, 138, "glide caption; sync unit"},
    {"lfo_unit", 695, 138, 805, 158, "run mode"},
    {"lfo_run", 695, 158, 805, 178, "trigger"},
    {"lfo_trig", 695, 178, 805, 210, "next line row"},
    // Envelope followers.
    {"env_source", 550, 154, 663, 176, "gain caption; mode"},
    {"env_mode", 550, 176, 663, 211, "output"},
    {"env_out", 550, 211, 663, 246, "monitor"},
    {"env_monitor", 550, 246, 663, 342, "the second follower's on switch"},
    // Mix rows.
    {"direct_out", 728, 130, 795, 228, "master-effect source; next line row"},
    {"mfx_source", 795, 130, 862, 228, "pan position"},
    {"panpos", 862, 130, 929, 228, "width knob"},
    {"swap", 996, 130, 1064, 228, "light column"},
    // Header, tabs and lights.
    {"arrow_p_left", 510, 19, 536, 70, "next preset; page tabs"},
    {"arrow_p_right", 536, 19, 563, 70, "folder label; page tabs"},
    {"save_hilite", 1029, 19, 1073, 70, "options button"},
    {"options", 1073, 19, 1126, 70, "master-effect menu"},
    {"page_select", 515, 70, 1069, 92, "page-9 switch; status dots"},
    {"slot_set", 1069, 73, 1125, 116, "master column; modulation tabs"},
    {"mod_select", 1088, 116, 1125, 528, "master knobs; bottom bar"},
    {"round_white", 1068, 130, 1082, 146, "level light; next light"},
    {"round_white", 534, 92, 550, 112, "next status dot; strip knobs"},
    {"lfo_vu", 1082, 129, 1088, 145, "modulation tabs; next light"},
    // Master column and bottom bar.
    {"switch1_grey", 1125, 80, 1205, 112, "master knob"},
    {"switch1_grey", 652, 548, 692, 588, "dry knob; captions"},
    {"VU", 961, 540, 981, 620, "next meter"},
    {"VU", 1093, 540, 1134, 620, "master-effect level knob"},
    {"label_hilight", 25, 528, 136, 591, "reset button; version label"},
    {"button_red", 136, 548, 187, 620, "modulation rate knob"},
    // Overlays.
    {"label_hilight", 835, 210, 1024, 354, "about box; about text"},
    {"Logo", 631, 210, 835, 354, "logo highlight; about text"},
    {"arrow_fill_left", 674, 146, 702, 176, "next theme; colour-set box"},
    {"arrow_fill_right", 702, 146, 734, 176, "theme name; colour-set box"},
};

// These are upper limits only: a picture that is too small passes here. Exact sizes come from the
// rectangle test and from the centring tests below.
TEST(ImageTable, PlacedPicturesEndBeforeTheirNeighbours) {
  for (const Placed& p : kPlaced) {
    const EditorImage& image = Image(p.image);
    EXPECT_LE(p.x + image.width, p.right) << p.image << " at " << p.x << ", " << p.y << ": " << p.until;
    // One frame's height counts, not the strip's, as a single frame is shown at a time.
    EXPECT_LE(p.y + image.frameHeight(), p.bottom) << p.image << " at " << p.x << ", " << p.y << ": " << p.until;
  }
}

// A picture is centred when twice its offset plus its size equals the knob's size; doubling avoids
// halves. The main knob gives 80 - 46 = 34 wide and 80 - 48 = 32 high, and the small knob gives
// the same from 56 - 22 and 56 - 24, so one tag fits both.
TEST(ImageTable, ModulationSourceSitsInTheMiddleOfBothKnobSizes) {
  // At (x + 23, y + 24) on an 80 x 80 knob, at (x + 11, y + 12) on a 56 x 56 one.
  const EditorImage& tag = Image("mod_pu");
  EXPECT_EQ(2 * 23 + tag.width, Image("knob_hard_main").width);
  EXPECT_EQ(2 * 24 + tag.frameHeight(), Image("knob_hard_main").frameHeight());
  EXPECT_EQ(2 * 11 + tag.width, Image("knob_soft").width);
  EXPECT_EQ(2 * 12 + tag.frameHeight(), Image("knob_soft").frameHeight());
}

// The cover must match exactly: a smaller one would leave a rim of the knob in view, and a larger
// one would reach beyond it.
TEST(ImageTable, CoverHidesAWholeMainKnob) {
  EXPECT_EQ(Image("knob_hard_main_hidden").width, Image("knob_hard_main").width);
  // Frame heights are compared because the cover has 1 frame and the knob 100, so their strips
  // differ in height.
  EXPECT_EQ(Image("knob_hard_main_hidden").frameHeight(), Image("knob_hard_main").frameHeight());
}

// Two spans share a middle when the sums of their edges are equal, so 2x + width must equal left +
// right. For the strip switch that is 82 + 24 = 106.
TEST(ImageTable, SwitchesSitOnTheirColumnsAndCaptions) {
  // The strip's on switch on the input selector (40 .. 66), the LED under
  // it, the send switch on its caption (638 .. 690).
  EXPECT_EQ(2 * 41 + Image("switch1_grey").width, 40 + 66);
  // Leaves 106 - 92 = 14 pixels for the LED's width.
  EXPECT_EQ(2 * 46 + Image("LEDyel").width, 40 + 66);
  // The same switch picture again: 1328 - 1304 is also 24, so neither place can move without the
  // other check failing.
  EXPECT_EQ(2 * 652 + Image("switch1_grey").width, 638 + 690);
}

TEST(ImageTable, StepCellsLineUpWithTheFactorButtons) {
  // The factor rows lay 16 buttons across 558 .. 844 with the gap
  // trunc((286 - 16 w) / 15); the markers above them stand 18 apart.
  const EditorImage& cell = Image("delay_time_radio_sm");
  // Truncated towards zero, as in the formula above. A cell 16 wide leaves 286 - 256 = 30 pixels,
  // a gap of 2 and a step of 18; at 17 wide only 14 are left, the gap drops to 0 and the step is
  // 17.
  const int gap = int((844 - 558 - 16 * cell.width) / 15.0);
  EXPECT_EQ(cell.width + gap, 18);
  // Both rows hold a whole button: 143 .. 160 and 160 .. 176.
  EXPECT_LE(cell.frameHeight(), 176 - 160);
  // The upper row is 17 high and the lower one 16, so the lower row sets the limit as the numbers
  // stand.
  EXPECT_LE(cell.frameHeight(), 160 - 143);
}

// Together with its row in the placement table, which ends at 929, this keeps the choice between
// 49 and 65 pixels wide.
TEST(ImageTable, StepPageChoiceShowsBesideTheTapSwellKnob) {
  // Both stand at (864, 152) on a step page and the knob (48 wide) is made
  // later, so only the choice's part right of it can be seen and pressed.
  EXPECT_GT(Image("step_edit_select").width, 912 - 864);
}

TEST(ImageTable, TabRowsSplitEvenlyAndTheirOffPicturesMatch) {
  const EditorImage& main = Image("page_select");
  const EditorImage& mod = Image("mod_select");
  // The frame count is also the number of tabs: page tabs divide the width and modulation tabs the
  // height. A remainder would shift the later tabs against equal shares.
  EXPECT_EQ(main.width % main.frames, 0);
  EXPECT_EQ(mod.frameHeight() % mod.frames, 0);
  for (auto [on, off] : {std::pair{"page_select", "page_select_off"}, std::pair{"mod_select", "mod_select_off"}}) {
    EXPECT_EQ(Image(off).width, Image(on).width) << off;
    // The off pictures have one frame and the others 5 and 4, so only the height of a frame can be
    // compared.
    EXPECT_EQ(Image(off).frameHeight(), Image(on).frameHeight()) << off;
  }
  // Each modulation tab runs beside its own unit's lights: LFOs 130 .. 194,
  // gates 230 .. 294, followers 342 .. 374, logic 422 .. 486.
  const int tab = mod.frameHeight() / mod.frames;
  // Start and end of each unit's lights, top tab first. With tabs starting at 116, the four ranges
  // together allow a tab height of 93 to 102: the last unit needs 4 tabs to reach 486 and 3 tabs
  // to end by 422.
  const int lights[4][2] = {{130, 194}, {230, 294}, {342, 374}, {422, 486}};
  for (int i = 0; i < 4; ++i) {
    EXPECT_LE(116 + i * tab, lights[i][0]) << i;
    EXPECT_GE(116 + (i + 1) * tab, lights[i][1]) << i;
  }
}

TEST(ImageTable, EffectGridsCoverTheSlotArea) {
  for (const char* name : {"FXselect", "FXselect2"}) {
    const EditorImage& grid = Image(name);
    // 5 x 5 whole cells from (513, 122) over every slot knob and caption
    // (658 .. 1042, 126 .. 493), inside the page area.
    EXPECT_EQ(grid.width % 5, 0) << name;
    // Whole cells also mean that the divisions by 5 further down lose nothing.
    EXPECT_EQ(grid.frameHeight() % 5, 0) << name;
    // The right edge of the fifth slot knob: four columns 82 apart and a knob 56 wide end at 1042.
    // With the limit of 1064 below, the grid is 530 to 550 wide in steps of 5.
    EXPECT_GE(513 + grid.width, 658 + 82 * 4 + 56) << name;
    // The first line's captions end at 199 and the fourth line lies 3 x 98 lower, at 493. With the
    // limit of 516, the grid's height is 375 to 390.
    EXPECT_GE(122 + grid.frameHeight(), 199 + 98 * 3) << name;
    EXPECT_LE(513 + grid.width, 1064) << name;
    EXPECT_LE(122 + grid.frameHeight(), 516) << name;
    // Each cell shows a whole effect icon.
    EXPECT_GE(grid.width / 5, Image("fxic_off").width) << name;
    // As the grid is at most 390 high, a cell and so an icon can be at most 78.
    EXPECT_GE(grid.frameHeight() / 5, Image("fxic_off").frameHeight()) << name;
  }
}

// Lets fxic_off speak for every effect icon: the placement table and the grid test measure only
// that one. Icons are found by their prefix, so a new one is covered without a change here.
TEST(ImageTable, IconsShareOneSize) {
  for (const EditorImage& image : EditorImages)
    if (image.name().starts_with("fxic_")) {
      EXPECT_EQ(image.width, Image("fxic_off").width) << image.name();
      EXPECT_EQ(image.height, Image("fxic_off").height) << image.name();
    }
}

TEST(ImageTable, OverlayPicturesStayInTheMessageBox) {
  // The close button is centred by x = trunc(525 + (530 - w) / 2) at y 444,
  // the alert icon by x = 790 - w / 2 at y 194, above the text at 304; the
  // message box is (560, 154, 1024, 484).
  const EditorImage& close = Image("close");
  // Centred on 790, while the box's middle is 792, so the left edge is the tighter one. A button
  // 31 wide starts at 774.5, cut to 774.
  const int closeX = int(525.0 + (530 - close.width) * 0.5);
  EXPECT_GE(closeX, 560);
  EXPECT_LE(closeX + close.width, 1024);
  EXPECT_LE(444 + close.frameHeight(), 484);
  const EditorImage& alert = Image("Alert");
  EXPECT_GE(790 - alert.width / 2, 560);
  // The half width is an integer, so an odd pixel falls to the right: 41 wide runs from 770 to
  // 811. Writing -w/2 + w as w/2 would lose that pixel.
  EXPECT_LE(790 - alert.width / 2 + alert.width, 1024);
  EXPECT_LE(194 + alert.frameHeight(), 304);
}

}  // namespace
