/*
 * Builds a table from picture names to drawing recipes and answers lookups in it. Small helpers
 * turn shared looks and texts into the drawers of the art families, and MakeRecipes files the
 * results under their names. Effect icons take a longer path: a picker entry's effect id leads
 * through its style to an icon record, and that record's file name selects the graph to draw.
 * FindRecipe builds the table on its first call and afterwards only reads it, so callers can keep
 * the pointers it returns.
 */
#include "editor/tools/image_recipes.h"

#include <map>
#include <string>

#include "shared/effect_picker.h"
#include "shared/name_tables.h"
#include "shared/slot_effect_icons.h"
#include "shared/slot_effect_styles.h"

namespace art {

namespace {

// Looks that several pictures share.
constexpr double kMainR = 36.5, kSoftR = 25.5, kSmallR = 23.5, kTileR = 20;
// The last field is the drawn-in title. It stays empty in the main, soft and small looks, and
// TileKnob is the one that fills it.
KnobLook MainKnob(KnobKind kind) { return {kind, 40, 40, kMainR, 5, ""}; }
KnobLook SoftKnob(KnobKind kind) { return {kind, 28, 28, kSoftR, 4, ""}; }
KnobLook SmallKnob(KnobKind kind) { return {kind, 26, 26, kSmallR, 4, ""}; }
// The mix row's knobs have no captions of their own: the title is drawn in.
KnobLook TileKnob(KnobKind kind, std::string title) { return {kind, 32.5, 42.5, kTileR, 4, std::move(title)}; }

// Wraps a Choice drawer and records how many texts it picks from. The count is taken first because
// the texts are moved into the drawer, and braced initialisers run left to right, so a size read
// in the second place would come from a moved-from vector. The texts "OFF" and "ON" give choices =
// 2.
Recipe Selector(std::vector<std::string> texts, std::string title, TitlePlace place, bool menu, int size = 10) {
  const int n = int(texts.size());
  return {Choice({std::move(texts), std::move(title), place, ChoiceFace::Value, menu, size}), n};
}
// Like Selector, it counts before the move, but the title place, the text size of 9 and the
// absence of a menu mark are fixed.
Recipe Segmented(std::vector<std::string> texts, std::string title) {
  const int n = int(texts.size());
  return {Choice({std::move(texts), std::move(title), TitlePlace::Top, ChoiceFace::Segments, false, 9}), n};
}
// Uses the Choice drawer with a single label. It leaves choices at 0, so the picture does not
// count as a selector.
Recipe LampSwitch(std::string label, int size = 9) {
  return {Choice({{std::move(label)}, "", TitlePlace::None, ChoiceFace::Lamp, false, size})};
}
Recipe GlyphButton(Glyph g) { return {Button({g, "", 9, false})}; }

// The graph of each effect icon, by its file name.
const std::map<std::string_view, IconPicture>& IconPictures() {
  // Built once, on the first call. The keys are views of string literals, so they stay valid for
  // the whole run. A new icon file needs an entry here under its stem, because IconOfRecord looks
  // it up with at().
  static const std::map<std::string_view, IconPicture> pictures{
      {"fxic_off", IconPicture::Off},          {"fxic_frq", IconPicture::FreqShift},
      {"fxic_rm", IconPicture::RingMod},       {"fxic_ph", IconPicture::Phaser},
      {"fxic_ps1", IconPicture::PitchShift},   {"fxic_ps2", IconPicture::PitchShiftStereo},
      {"fxic_ws", IconPicture::WaveShape},     {"fxic_sat", IconPicture::Saturate},
      {"fxic_rect", IconPicture::Rectify},     {"fxic_dest", IconPicture::Destroy},
      {"fxic_nois", IconPicture::Noise},       {"fxic_lofi1", IconPicture::SampleRate},
      {"fxic_lofi2", IconPicture::BitDepth},   {"fxic_svf", IconPicture::ResonantFilter},
      {"fxic_cheb", IconPicture::SteepFilter}, {"fxic_bt", IconPicture::GentleFilter},
      {"fxic_pk", IconPicture::Peak},          {"fxic_phb", IconPicture::BandPass},
      {"fxic_comb", IconPicture::Comb},        {"fxic_vow", IconPicture::Vowel},
      {"fxic_comp", IconPicture::Compressor},  {"fxic_lphp", IconPicture::Band},
      {"fxic_varilphp", IconPicture::VariableBand},
  };
  return pictures;
}

// Strips the folder and the last extension: "a/fxic_off.png" becomes "fxic_off". Without a slash,
// rfind gives npos and npos + 1 wraps to 0, so the whole name is kept; without a dot, substr(0,
// npos) also keeps everything. The result is a view into the argument's characters, which must
// outlive it.
std::string_view Stem(std::string_view file) {
  std::string_view n = file.substr(file.rfind('/') + 1);
  return n.substr(0, n.rfind('.'));
}

// The icon record an effect id's style points at; -1 for none.
int IconRecordOf(int32_t effectId) {
  // The style holds a pointer into SlotEffectIcons, so the index is found by comparing addresses,
  // not contents: two records with equal contents would still count as different icons.
  for (const SlotEffectStyle& s : SlotEffectStyleTable)
    if (s.effectId == effectId)
      for (size_t n = 0; n < SlotEffectIcons.size(); ++n)
        if (s.icon == &SlotEffectIcons[n]) return int(n);
  return -1;
}

// An icon's look: its graph and the name of the first picker entry shown
// with it.
IconLook IconOfRecord(int record) {
  // The record must be a valid index into SlotEffectIconSources, never the -1 of IconRecordOf.
  IconLook look;
  // SlotEffectIconSources is indexed by the same record number as SlotEffectIcons, so the two
  // tables must keep the same order. A stem that IconPictures lacks makes at() throw
  // std::out_of_range.
  look.picture = IconPictures().at(Stem(SlotEffectIconSources[size_t(record)].file));
  for (size_t i = 0; i < PrePostPickerOrder.size(); ++i)
    if (IconRecordOf(PrePostPickerOrder[i]) == record) {
      // Names run parallel to the picker order: position i in one is position i in the other. If
      // no entry uses the record, the name keeps its default.
      look.name = std::string(SlotEffectNames[i]);
      // Several effects can share one icon; stopping here keeps the first one's name.
      break;
    }
  return look;
}

// The cells of a grid: each choice's icon under the picker's own name.
std::vector<IconLook> GridCells(EffectPickerOrder order, NameTable names) {
  // Cells follow the picker order, so cell i stands for order[i]. The names must have at least as
  // many entries as the order, and each id in it needs a style with an icon.
  std::vector<IconLook> cells;
  for (size_t i = 0; i < order.size(); ++i) {
    IconLook look = IconOfRecord(IconRecordOf(order[i]));
    // Replaces the name IconOfRecord found. That one belongs to the first pre/post entry with this
    // icon, which is wrong for a later effect sharing it and for a picker with its own names.
    look.name = std::string(names[i]);
    cells.push_back(look);
  }
  return cells;
}

// The keys are views: literals for the fixed names, and parts of the file names in
// SlotEffectIconSources for the icons, so those strings must outlive the map. Entries are assigned
// through operator[], so a repeated name would silently replace the earlier recipe.
std::map<std::string_view, Recipe> MakeRecipes() {
  std::map<std::string_view, Recipe> r;
  // A recipe given only a drawer keeps choices at its default of 0.
  r["bg"] = {Background()};

  // Knobs.
  r["knob_hard_main"] = {Knob(MainKnob(KnobKind::Value))};
  r["knob_hard_main_sp"] = {Knob(MainKnob(KnobKind::Split))};
  r["knob_hard_main_hidden"] = {Knob(MainKnob(KnobKind::Cover))};
  r["hard_mod"] = {Knob(MainKnob(KnobKind::Depth))};
  r["knob_hard_small"] = {Knob(SmallKnob(KnobKind::Value))};
  r["knob_hard_small_sp"] = {Knob(SmallKnob(KnobKind::Split))};
  r["knob_soft"] = {Knob(SoftKnob(KnobKind::Value))};
  r["knob_soft_sp"] = {Knob(SoftKnob(KnobKind::Split))};
  r["knob_soft_mod"] = {Knob(SoftKnob(KnobKind::Depth))};
  r["spread"] = {Knob(TileKnob(KnobKind::Split, "OFFSET"))};
  r["direct_in"] = {Knob(TileKnob(KnobKind::Value, "DIRECT IN"))};
  r["mod_level"] = {Knob(TileKnob(KnobKind::Value, "MOD"))};
  r["width"] = {Knob(TileKnob(KnobKind::Value, "WIDTH"))};

  // Faders and bars.
  r["fader"] = {Fader({true, 8, 10, 4, 3, 0, 12})};
  // The lower slider is 16 high, the upper 15: the bottom row stays clear.
  r["delay_time_sm"] = {Fader({true, 8, 12, 4, 4, 0, 15})};
  r["input_att"] = {Fader({false, 6, 16, 4, 3, 4, 20})};
  r["gate_fader"] = {StepBar({false})};
  r["gate_fader_sp"] = {StepBar({true})};
  r["gate_fader_big"] = {StepBar({false})};
  r["gate_fader_big_sp"] = {StepBar({true})};
  r["delay_fade"] = {MiniBar({"FADE", 0})};
  r["tap_swell"] = {MiniBar({"SWELL", 11})};

  // Selectors: the chosen text of each parameter's own name table.
  r["mod_pu"] = {ModSourceTag(Texts(ModSourceNames)), int(ModSourceNames.size())};
  // The number of choices follows the name table, so adding a name to PolarityNames changes this
  // picture and gate_pol together.
  r["lfo_pol"] = Selector(Texts(PolarityNames), "POLARITY", TitlePlace::Left, true, 9);
  r["lfo_run"] = Selector(Texts(LfoModeNames), "MODE", TitlePlace::Left, true, 9);
  r["lfo_unit"] = Selector(Texts(LfoSyncNames), "SYNC", TitlePlace::Left, true, 9);
  r["lfo_trig"] = Selector(Texts(LfoTriggerNames), "TRIGGER", TitlePlace::Left, true, 9);
  r["env_source"] = Selector(Texts(EnvelopeSourceNames), "SOURCE", TitlePlace::Left, true, 9);
  r["delay_timebase"] = Selector(Texts(DelayTimebaseNames), "TIME BASE", TitlePlace::Top, true, 9);
  r["delay_mode"] = Selector(Texts(DelayModeNames), "MODE", TitlePlace::Top, true, 9);
  r["delay_pp"] = Selector(Texts(DelayRouteNames), "ROUTE", TitlePlace::Top, true, 9);
  r["delay_taps_fb"] = Selector(Texts(TapFeedbackNames), "FEEDBACK", TitlePlace::Top, true, 9);
  r["delay_rev_trig"] = Selector(Texts(ReverseTriggerNames), "TRIGGER", TitlePlace::Top, true, 9);
  // The tap pan mode's texts need the whole height: no title.
  r["step_width"] = Selector(Texts(TapPanModeNames), "", TitlePlace::None, false, 9);
  r["delay_taps_di"] = Selector(Texts(TapOutputNames), "OUT", TitlePlace::Top, false, 9);
  // The gate row's boxes are narrow: no menu mark, the whole box for text.
  r["gate_timebase"] = Selector(Texts(GateTimebaseNames), "", TitlePlace::None, false);
  r["gate_direction"] = Selector(Texts(GateDirectionNames), "", TitlePlace::None, false);
  r["gate_pol"] = Selector(Texts(PolarityNames), "", TitlePlace::None, false);
  r["mfx_source"] = Selector(Texts(MasterFxSourceNames), "M-FX SOURCE", TitlePlace::Top, true);
  r["direct_out"] = Selector(Texts(DirectOutPointNames), "DIRECT OUT", TitlePlace::Top, true);
  // These texts are written out here instead of coming from a name table, so they must be kept in
  // step with the parameter by hand.
  r["panpos"] = Selector(Texts({"OFF", "ON"}), "PAN POS", TitlePlace::Top, false);
  r["swap"] = Selector(Texts(OutputModeNames), "OUTPUT", TitlePlace::Top, false);
  r["env_mode"] = Segmented(Texts(EnvelopeModeNames), "MODE");
  r["env_out"] = Segmented(Texts(EnvelopeOutputNames), "OUTPUT");

  // Switches and lamps.
  r["switch1_grey"] = {Toggle()};
  r["delay_link"] = LampSwitch("LINK");
  r["delay_fb_prop"] = LampSwitch("FB PROP", 8);
  r["gate_sync"] = LampSwitch("SYNC");
  r["env_monitor"] = LampSwitch("MONITOR", 10);
  r["round_white"] = {Lamp(false)};
  r["round_white_big"] = {Lamp(true)};
  r["delay_time_radio_sm"] = {Cell({false, false})};
  r["gate_length"] = {Cell({true, false})};
  r["delay_tap_step_mod"] = {Cell({false, true})};
  // Both texts are the same, so the wording does not show which state the switch is in.
  r["slot_set"] = {LabelSwitch(Texts({"MIX", "MIX"}), 9)};
  r["open_step_edit"] = {LabelSwitch(Texts({"STEPS", "STEPS 1", "STEPS 2", "STEPS 3", "STEPS 4"}), 9)};
  r["step_edit_select"] = {PageVariantSwitch(48)};

  // Buttons.
  r["options"] = {TextButton("OPTIONS", false)};
  r["save_hilite"] = {TextButton("SAVE", false)};
  r["close"] = {TextButton("CLOSE", false)};
  r["gate_preset"] = {TextButton("PATTERN", true)};
  r["gate_preset_big"] = {TextButton("PATTERN", true)};
  r["button_red"] = {ResetButton()};
  r["arrow_left"] = GlyphButton(Glyph::ChevronLeft);
  r["arrow_right"] = GlyphButton(Glyph::ChevronRight);
  // Draws the same glyph as arrow_left. Lookup is by exact name, so each picture needs its own
  // entry even when the drawing is shared.
  r["arrow_p_left"] = GlyphButton(Glyph::ChevronLeft);
  r["arrow_p_right"] = GlyphButton(Glyph::ChevronRight);
  r["arrow_fill_left"] = GlyphButton(Glyph::ArrowLeft);
  r["arrow_fill_right"] = GlyphButton(Glyph::ArrowRight);
  r["wavinv"] = GlyphButton(Glyph::Invert);
  r["wavrev"] = GlyphButton(Glyph::Reverse);
  r["copy"] = GlyphButton(Glyph::Copy);
  r["paste"] = GlyphButton(Glyph::Paste);
  r["step_move_l"] = GlyphButton(Glyph::ShiftLeft);
  r["step_move_r"] = GlyphButton(Glyph::ShiftRight);

  // Meters.
  r["VU"] = {LevelMeter()};
  r["lfo_vu"] = {LevelLight()};
  r["LEDyel"] = {ActivityLed()};

  // Tabs, captions and pictures.
  const auto mainTabs = Texts({"MATRIX", "PRE FX", "DELAY", "FEEDBACK FX", "POST FX"});
  // Each tab list is used by two pictures, so keeping it in one place gives both the same captions
  // in the same order.
  const auto modTabs = Texts({"LFO", "GATES", "ENVELOPE", "LOGIC"});
  r["page_select"] = {Tabs(mainTabs, false)};
  // Gets the same drawer arguments as page_select, so nothing in the recipe itself tells the two
  // pictures apart.
  r["page_select_off"] = {Tabs(mainTabs, false)};
  r["mod_select"] = {Tabs(modTabs, true)};
  r["mod_select_off"] = {Tabs(modTabs, true)};
  r["step_label_time"] = {LaneCaption("TIME")};
  r["step_label_level"] = {LaneCaption("LEVEL")};
  r["step_label_pan"] = {LaneCaption("PAN")};
  r["step_label_fx1"] = {LaneCaption("FX 1")};
  r["step_label_fx2"] = {LaneCaption("FX 2")};
  r["step_label_fx_on"] = {LaneCaption("FX")};
  r["delay_time_label"] = {TimeScale()};
  r["matrix"] = {LogicDiagram()};
  r["fb_matrix"] = {FeedbackDiagram()};
  r["Logo"] = {Logo()};
  r["Alert"] = {AlertSign()};
  r["label_hilight"] = {MakerBadge()};

  // Effect icons and the two grids.
  for (size_t n = 0; n < SlotEffectIconSources.size(); ++n)
    r[Stem(SlotEffectIconSources[n].file)] = {EffectIcon(IconOfRecord(int(n)))};
  r["FXselect"] = {EffectGrid(GridCells(PrePostPickerOrder, SlotEffectNames))};
  // The feedback picker has its own order and names, which must be passed as a pair; the graphs
  // still come from the shared icon records.
  r["FXselect2"] = {EffectGrid(GridCells(FeedbackPickerOrder, FeedbackSlotEffectNames))};
  return r;
}

}  // namespace

const Recipe* FindRecipe(std::string_view name) {
  // Initialised once, even with several threads calling. The map is const from then on, so
  // pointers to its recipes stay valid until the program ends.
  static const std::map<std::string_view, Recipe> recipes = MakeRecipes();
  const auto it = recipes.find(name);
  return it == recipes.end() ? nullptr : &it->second;
}

}  // namespace art
