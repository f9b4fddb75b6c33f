#pragma once
// Every picture of the editor: the file name the layout fetches it by, its
// resource id, the size of the whole PNG, its frame count and how its frames
// lie. The rows run in the order the layout loads the pictures: the
// background first, then the run of loads before the controls are made, the
// 23 effect icons, and last the highlight picture, which is loaded where its
// control is made.
//
// The image generator draws exactly these pictures at exactly these sizes,
// and the build reads the list of files it installs from the quoted file
// names below, so this table is the one place that names them.
//
// Sizes follow the layout. A film strip's frame is the rectangle of the
// controls drawn with it: a frame shorter than the rectangle would let the
// next frame show below it, a narrower one only leaves a margin. Where the
// controls of one strip have rectangles of different sizes, the frame takes
// the tallest height and the narrowest width, and its picture is drawn to
// look right in the smallest rectangle. Pictures placed at a position fill
// the space up to their neighbours.
#include <array>
#include <cstdint>
#include <string_view>

struct EditorImage {
  std::string_view file;  // "Resources/img/" + name + ".png"
  int32_t id;
  int32_t width;   // of the PNG
  int32_t height;  // of the PNG: frames x frame height
  int32_t frames;
  bool horizontal;  // frames side by side; every strip here stacks them

  constexpr int32_t frameHeight() const { return height / frames; }
  // The file name without its folder and extension ("bg").
  constexpr std::string_view name() const {
    std::string_view n = file.substr(file.rfind('/') + 1);
    return n.substr(0, n.rfind('.'));
  }
};

namespace editor_image_detail {
// A strip of `frames` frames of frameWidth x frameHeight, stacked.
constexpr EditorImage Strip(std::string_view file, int32_t id, int32_t frameWidth, int32_t frameHeight,
                            int32_t frames) {
  return {file, id, frameWidth, frameHeight * frames, frames, false};
}
}  // namespace editor_image_detail

inline constexpr int kEditorImageCount = 120;

inline constexpr std::array<EditorImage, kEditorImageCount> EditorImages = [] {
  using editor_image_detail::Strip;
  return std::array<EditorImage, kEditorImageCount>{{
      // The editor's background, the whole 1240 x 620 surface.
      Strip("Resources/img/bg.png", 5, 1240, 620, 1),
      // Strip knobs and the master column's knobs: 80 x 80 rectangles; the
      // cover hides such a knob.
      Strip("Resources/img/knob_hard_main.png", 52, 80, 80, 100),
      Strip("Resources/img/knob_hard_main_sp.png", 53, 80, 80, 100),
      Strip("Resources/img/knob_hard_main_hidden.png", 51, 80, 80, 1),
      // Bottom-bar knobs: 52 to 62 wide, 56 high; the caption under each
      // is 52 wide.
      Strip("Resources/img/knob_hard_small.png", 55, 52, 56, 51),
      Strip("Resources/img/knob_hard_small_sp.png", 56, 52, 56, 51),
      Strip("Resources/img/hard_mod.png", 54, 80, 80, 100),
      // Slot, mode, LFO, follower, gate, logic and step-depth knobs: 56 x 56.
      Strip("Resources/img/knob_soft.png", 57, 56, 56, 51),
      Strip("Resources/img/knob_soft_sp.png", 59, 56, 56, 51),
      Strip("Resources/img/knob_soft_mod.png", 58, 56, 56, 51),
      // LFO phase fader: 119 x 12.
      Strip("Resources/img/fader.png", 32, 119, 12, 51),
      // Header buttons, from y 19 down to the readout row's bottom at 53.
      Strip("Resources/img/options.png", 101, 48, 34, 2),
      Strip("Resources/img/save_hilite.png", 80, 42, 34, 2),
      // LFO wave arrows, 28 apart, above the wave display at y + 26.
      Strip("Resources/img/arrow_left.png", 1, 26, 24, 2),
      Strip("Resources/img/arrow_right.png", 4, 26, 24, 2),
      // Preset arrows, 26 apart, left of the folder label at x 563.
      Strip("Resources/img/arrow_p_left.png", 2, 24, 34, 2),
      Strip("Resources/img/arrow_p_right.png", 3, 24, 34, 2),
      // Theme arrows of the options overlay, 28 apart, beside the theme name.
      Strip("Resources/img/arrow_fill_left.png", 10001, 26, 20, 2),
      Strip("Resources/img/arrow_fill_right.png", 10004, 26, 20, 2),
      // Bottom-bar meters, 20 apart.
      Strip("Resources/img/VU.png", 95, 18, 60, 51),
      // Activity lamp under a strip's input selector.
      Strip("Resources/img/LEDyel.png", 61, 14, 14, 31),
      // On switches: centred under the strip's 26-wide input selector and on
      // the 52-wide "SEND" caption; above the selector at y + 27.
      Strip("Resources/img/switch1_grey.png", 94, 24, 24, 2),
      Strip("Resources/img/button_red.png", 6, 44, 40, 2),
      // Main tabs: five 110-wide tabs above the page area, down to the
      // status dots at y 92. Modulation tabs: four 98-high tabs beside the
      // light column, one per line row, up to the master column.
      Strip("Resources/img/page_select.png", 83, 550, 20, 5),
      Strip("Resources/img/page_select_off.png", 84, 550, 20, 1),
      Strip("Resources/img/mod_select.png", 81, 32, 392, 4),
      Strip("Resources/img/mod_select_off.png", 82, 32, 392, 1),
      // Lane tools, 31 apart; LFO invert and reverse, 28 apart; gate tools,
      // 32 apart and 24 high.
      Strip("Resources/img/wavinv.png", 67, 28, 24, 2),
      Strip("Resources/img/wavrev.png", 68, 28, 24, 2),
      // LFO choosers, 20 apart, from x 695 to the glide knob.
      Strip("Resources/img/lfo_pol.png", 62, 100, 18, 3),
      Strip("Resources/img/lfo_run.png", 63, 100, 18, 3),
      Strip("Resources/img/lfo_unit.png", 65, 100, 18, 4),
      Strip("Resources/img/lfo_trig.png", 64, 100, 18, 14),
      // Unit level lights: beside a 14-wide light, up to the modulation tabs.
      Strip("Resources/img/lfo_vu.png", 66, 6, 16, 51),
      // The delay row at y + 180: time base, mode, switch, route and the
      // mode's last control, each up to the next one's position; 24 high
      // like the grain-fade knob's rectangle.
      Strip("Resources/img/delay_timebase.png", 23, 56, 24, 11),
      // Time scale over the 286-wide delay-time sliders, above them.
      Strip("Resources/img/delay_time_label.png", 21, 286, 19, 1),
      Strip("Resources/img/delay_mode.png", 13, 88, 24, 4),
      Strip("Resources/img/delay_link.png", 12, 38, 24, 2),
      Strip("Resources/img/delay_fade.png", 9, 46, 24, 101),
      // Mix row tiles: 65 x 66 like the row's knobs, 67 apart.
      Strip("Resources/img/panpos.png", 10, 65, 66, 2),
      Strip("Resources/img/delay_pp.png", 14, 46, 24, 9),
      // Step cells, 18 apart: 16 wide lines 16 buttons up with the markers
      // across the 286-wide factor rows; the lower row is 16 high.
      Strip("Resources/img/delay_time_radio_sm.png", 24, 16, 16, 2),
      // Delay-time sliders: 286 wide, 15 and 16 high.
      Strip("Resources/img/delay_time_sm.png", 22, 286, 16, 101),
      Strip("Resources/img/delay_taps_fb.png", 17, 46, 24, 17),
      Strip("Resources/img/delay_taps_di.png", 16, 38, 24, 2),
      // Lane captions left of the 64-high lanes, up to the sliders at x 558;
      // the effect-step caption beside its 16-high button row.
      Strip("Resources/img/step_label_time.png", 91, 34, 64, 1),
      Strip("Resources/img/step_label_level.png", 89, 34, 64, 1),
      Strip("Resources/img/step_label_pan.png", 90, 34, 64, 1),
      Strip("Resources/img/step_label_fx1.png", 87, 34, 64, 1),
      Strip("Resources/img/step_label_fx2.png", 88, 34, 64, 1),
      Strip("Resources/img/step_label_fx_on.png", 880, 34, 16, 1),
      // Step-page choice: it shares its place with the 48 x 20 tap-swell
      // knob, which is made after it, so its A/B face lies in the 16 pixels
      // right of the knob, up to the swing knob at x 929.
      Strip("Resources/img/step_edit_select.png", 86, 64, 20, 2),
      Strip("Resources/img/step_width.png", 92, 46, 24, 4),
      Strip("Resources/img/delay_tap_step_mod.png", 19, 16, 16, 2),
      // Lane shift buttons: 36 apart in the 30-wide column left of the tools.
      Strip("Resources/img/step_move_l.png", 97, 28, 34, 2),
      Strip("Resources/img/step_move_r.png", 98, 28, 34, 2),
      Strip("Resources/img/delay_fb_prop.png", 11, 46, 24, 2),
      Strip("Resources/img/delay_rev_trig.png", 15, 46, 24, 4),
      Strip("Resources/img/mfx_source.png", 69, 65, 66, 5),
      Strip("Resources/img/direct_out.png", 27, 65, 66, 4),
      Strip("Resources/img/direct_in.png", 26, 65, 66, 101),
      // Effect grids over the slot area: 5 x 5 cells of 109 x 76.
      Strip("Resources/img/FXselect.png", 35, 545, 380, 1),
      Strip("Resources/img/FXselect2.png", 36, 545, 380, 1),
      Strip("Resources/img/width.png", 96, 65, 66, 101),
      Strip("Resources/img/swap.png", 93, 65, 66, 3),
      // Page-9 switch right of the main tabs.
      Strip("Resources/img/slot_set.png", 85, 50, 18, 2),
      Strip("Resources/img/mod_level.png", 71, 65, 66, 101),
      Strip("Resources/img/spread.png", 73, 65, 66, 51),
      // Lights and status dots, 16 apart; round switches left of the row's
      // pictures at x 550.
      Strip("Resources/img/round_white.png", 79, 14, 14, 2),
      Strip("Resources/img/round_white_big.png", 78, 26, 26, 2),
      // Modulation source, centred in both knob sizes.
      Strip("Resources/img/mod_pu.png", 72, 34, 32, 15),
      // Gate step faders 20 x 40, lane sliders 20 x 64, 18 apart.
      Strip("Resources/img/gate_fader.png", 42, 20, 40, 51),
      Strip("Resources/img/gate_fader_sp.png", 43, 20, 40, 51),
      Strip("Resources/img/gate_fader_big.png", 40, 20, 64, 51),
      Strip("Resources/img/gate_fader_big_sp.png", 41, 20, 64, 51),
      // The gate row at y + 184, each up to the next one's position.
      Strip("Resources/img/gate_sync.png", 45, 56, 24, 2),
      Strip("Resources/img/gate_direction.png", 39, 45, 24, 4),
      Strip("Resources/img/gate_timebase.png", 49, 55, 24, 22),
      Strip("Resources/img/gate_length.png", 44, 16, 16, 2),
      Strip("Resources/img/gate_pol.png", 46, 65, 24, 3),
      // Pattern buttons: the 24-high menus they open, 92 wide for the lanes.
      Strip("Resources/img/gate_preset.png", 48, 56, 24, 1),
      Strip("Resources/img/gate_preset_big.png", 47, 92, 24, 1),
      // Follower column from x 550 to the knobs' captions at x 663.
      Strip("Resources/img/env_mode.png", 28, 100, 32, 2),
      Strip("Resources/img/env_source.png", 31, 100, 20, 17),
      Strip("Resources/img/env_monitor.png", 29, 100, 32, 2),
      Strip("Resources/img/env_out.png", 30, 100, 32, 2),
      // Row pictures at (554, y + 131), left of the first knob's caption.
      Strip("Resources/img/matrix.png", 70, 96, 64, 1),
      Strip("Resources/img/fb_matrix.png", 34, 96, 64, 1),
      Strip("Resources/img/close.png", 7, 80, 26, 1),
      Strip("Resources/img/open_step_edit.png", 75, 56, 24, 5),
      Strip("Resources/img/copy.png", 8, 28, 24, 2),
      Strip("Resources/img/paste.png", 76, 28, 24, 2),
      // The two bottom-bar faders: 20 x 40.
      Strip("Resources/img/input_att.png", 99, 20, 40, 12),
      // Tap swell knob: 48 x 20.
      Strip("Resources/img/tap_swell.png", 100, 48, 20, 12),
      // About box: the logo left of the highlight at x 835, above the text.
      Strip("Resources/img/Logo.png", 102, 200, 120, 1),
      Strip("Resources/img/Alert.png", 103, 60, 60, 1),
      // Effect icons: the slot's choice button at (554, y + 131), like the
      // row pictures; the grids show them in their cells.
      Strip("Resources/img/fxic_off.png", 1000, 96, 64, 1),
      Strip("Resources/img/fxic_frq.png", 1001, 96, 64, 1),
      Strip("Resources/img/fxic_rm.png", 1002, 96, 64, 1),
      Strip("Resources/img/fxic_comp.png", 1003, 96, 64, 1),
      Strip("Resources/img/fxic_cheb.png", 1004, 96, 64, 1),
      Strip("Resources/img/fxic_ps1.png", 1005, 96, 64, 1),
      Strip("Resources/img/fxic_pk.png", 1006, 96, 64, 1),
      Strip("Resources/img/fxic_dest.png", 1007, 96, 64, 1),
      Strip("Resources/img/fxic_phb.png", 1008, 96, 64, 1),
      Strip("Resources/img/fxic_ps2.png", 1009, 96, 64, 1),
      Strip("Resources/img/fxic_comb.png", 1010, 96, 64, 1),
      Strip("Resources/img/fxic_bt.png", 1011, 96, 64, 1),
      Strip("Resources/img/fxic_svf.png", 1012, 96, 64, 1),
      Strip("Resources/img/fxic_lofi1.png", 1013, 96, 64, 1),
      Strip("Resources/img/fxic_lofi2.png", 1113, 96, 64, 1),
      Strip("Resources/img/fxic_nois.png", 1014, 96, 64, 1),
      Strip("Resources/img/fxic_rect.png", 1015, 96, 64, 1),
      Strip("Resources/img/fxic_sat.png", 1016, 96, 64, 1),
      Strip("Resources/img/fxic_ph.png", 1017, 96, 64, 1),
      Strip("Resources/img/fxic_lphp.png", 1019, 96, 64, 1),
      Strip("Resources/img/fxic_varilphp.png", 1020, 96, 64, 1),
      Strip("Resources/img/fxic_vow.png", 1018, 96, 64, 1),
      Strip("Resources/img/fxic_ws.png", 1021, 96, 64, 1),
      // Maker badge of the bottom bar (above the version label, left of the
      // reset button), also beside the logo in the about box.
      Strip("Resources/img/label_hilight.png", 60, 100, 56, 2),
  }};
}();

// The row of a picture by name ("knob_soft"); null when there is none.
constexpr const EditorImage* FindEditorImage(std::string_view name) {
  for (const EditorImage& image : EditorImages)
    if (image.name() == name) return &image;
  return nullptr;
}
