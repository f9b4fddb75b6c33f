// The shared constants, written out in a plain text form and compared byte
// for byte with golden files transcribed by hand from the design tables.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "shared/attenuation.h"
#include "shared/captions.h"
#include "shared/colour_themes.h"
#include "shared/effect_picker.h"
#include "shared/framework_colours.h"
#include "shared/messages.h"
#include "shared/name_tables.h"
#include "shared/slot_effect_styles.h"
#include "shared/slot_effect_texts.h"

namespace {

// Renders the shared constant tables as text and holds each rendering against a stored one. Each
// test fills a single stream from top to bottom, with a bracketed title for each section and then
// its entries, and only at the end compares the whole string with what Golden reads. The order of
// the writes is therefore part of the expected text, and a table that is moved, added or resized
// needs the same change in its golden file. Golden reads in binary so that line endings arrive
// untranslated. A file that cannot be opened records a failure and yields an empty text, so the
// comparison fails too.
std::string Golden(const char* name) {
  std::ifstream in(std::filesystem::path(VT_GOLDEN_DIR) / name, std::ios::binary);
  EXPECT_TRUE(in) << "missing golden file " << name;
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// Keeps every entry on one line and makes empty texts and outer spaces visible. The backslash is
// escaped as well as the newline, otherwise a real line break and a literal backslash followed by
// n would read the same.
std::string Quoted(std::string_view text) {
  std::string out = "\"";
  for (char c : text) {
    if (c == '\\')
      out += "\\\\";
    else if (c == '\n')
      out += "\\n";
    else
      out += c;
  }
  return out + "\"";
}

// The size in the title line comes from the table itself, and an empty name still takes a line of
// its own, so the number of lines below matches it.
void Table(std::ostream& out, const std::string& name, NameTable items) {
  out << "[" << name << "] " << items.size() << "\n";
  for (std::string_view item : items) out << Quoted(item) << "\n";
}

// The format string is written out as plain text and is not applied to a value here.
void Format(std::ostream& out, const ReadoutFormat& f) {
  out << Quoted(f.displayName) << " " << Quoted(f.format) << " " << Quoted(f.unit) << "\n";
}

// Alpha comes first: an opaque pure red reads 255 255 0 0.
void Colour(std::ostream& out, const IColor& c) { out << c.A << " " << c.R << " " << c.G << " " << c.B << "\n"; }

// Widening to double lets one function take float and integer arrays alike. %g drops trailing
// zeros and keeps six significant digits, so 0.5f gives 0.5, 4 gives 4, and a float 0.1 does not
// show its rounding tail. Differences beyond the sixth digit do not reach the golden text.
std::string Numbers(const auto& values) {
  std::string out;
  char number[32];
  for (auto v : values) {
    std::snprintf(number, sizeof number, "%g", double(v));
    // The space goes in front of each value but the first, so {1, 4, 1} gives "1 4 1" with nothing
    // trailing.
    out += (out.empty() ? "" : " ") + std::string(number);
  }
  return out;
}

// One digit for each flag in array order: with only the third set, the result is 00100.
std::string Flags(const std::array<bool, 5>& flags) {
  std::string out;
  for (bool f : flags) out += f ? '1' : '0';
  return out;
}

TEST(Golden, NameTablesCaptionsOrdersMessagesAndSlotTexts) {
  std::ostringstream out;
  Table(out, "DelayTimebaseNames", DelayTimebaseNames);
  Table(out, "DelayTimebaseSuffixes", DelayTimebaseSuffixes);
  // The titles count from 1 and the array from 0, so element 0 appears under "LineInputShortNames
  // 1".
  for (size_t k = 0; k < LineInputShortNames.size(); ++k)
    Table(out, "LineInputShortNames " + std::to_string(k + 1), LineInputShortNames[k]);
  Table(out, "LogicOpNames", LogicOpNames);
  Table(out, "MasterFxSourceNames", MasterFxSourceNames);
  Table(out, "SlotEffectNames", SlotEffectNames);
  Table(out, "FeedbackSlotEffectNames", FeedbackSlotEffectNames);
  Table(out, "SlotChannelNames", SlotChannelNames);
  Table(out, "MasterEffectNames", MasterEffectNames);
  Table(out, "LfoModeNames", LfoModeNames);
  Table(out, "LfoTriggerNames", LfoTriggerNames);
  Table(out, "StepPresetNames", StepPresetNames);
  Table(out, "StepPatternNames", StepPatternNames);
  Table(out, "ReverseTriggerNames", ReverseTriggerNames);
  Table(out, "GateDirectionNames", GateDirectionNames);
  Table(out, "GateTimebaseNames", GateTimebaseNames);
  for (size_t k = 0; k < LineInputNames.size(); ++k)
    Table(out, "LineInputNames " + std::to_string(k + 1), LineInputNames[k]);
  Table(out, "DirectOutPointNames", DirectOutPointNames);
  Table(out, "PolarityNames", PolarityNames);
  Table(out, "LfoSyncNames", LfoSyncNames);
  Table(out, "DelayModeNames", DelayModeNames);
  Table(out, "DelayRouteNames", DelayRouteNames);
  Table(out, "TapCountNames", TapCountNames);
  Table(out, "TapFeedbackNames", TapFeedbackNames);
  Table(out, "TapOutputNames", TapOutputNames);
  Table(out, "EnvelopeModeNames", EnvelopeModeNames);
  Table(out, "EnvelopeOutputNames", EnvelopeOutputNames);
  Table(out, "EnvelopeSourceNames", EnvelopeSourceNames);
  Table(out, "StepCountNames", StepCountNames);
  Table(out, "TapFxParamNames", TapFxParamNames);
  Table(out, "TapPanModeNames", TapPanModeNames);
  Table(out, "ModSourceNames", ModSourceNames);
  Table(out, "OutputModeNames", OutputModeNames);
  Table(out, "ColourThemeNames", ColourThemeNames);
  Table(out, "CaptionWords", CaptionWords);
  Table(out, "SlotPositionSuffixes", SlotPositionSuffixes);
  Table(out, "BulletLabels", BulletLabels);
  Table(out, "DigitLabels", DigitLabels);
  // The count is taken from the order itself, but the ids are read through EffectPickerOrders, so
  // a picker index wired to the wrong list shows up as a mismatch.
  out << "[FeedbackPickerOrder] " << FeedbackPickerOrder.size() << "\n";
  for (int32_t id : EffectPickerOrders[kFeedbackPicker]) out << id << "\n";
  out << "[PrePostPickerOrder] " << PrePostPickerOrder.size() << "\n";
  for (int32_t id : EffectPickerOrders[kPrePostPicker]) out << id << "\n";
  out << "[MessageTable] " << MessageTable.size() << "\n";
  for (const MessageEntry& m : MessageTable) out << m.code << " " << Quoted(m.text) << "\n";
  out << "[SlotEffectParamFormats] " << SlotEffectParamFormats.size() << "\n";
  // The position in the table is the effect id. An id without formats still gets its # line, which
  // keeps the numbering in the golden file free of gaps.
  for (size_t id = 0; id < SlotEffectParamFormats.size(); ++id) {
    out << "#" << id << " " << SlotEffectParamFormats[id].count << "\n";
    for (const ReadoutFormat& f : SlotEffectParamFormats[id].View()) Format(out, f);
  }
  out << "[SlotEffectCaptions] " << SlotEffectCaptions.size() << "\n";
  for (size_t id = 0; id < SlotEffectCaptions.size(); ++id) {
    out << "#" << id << " " << SlotEffectCaptions[id].count << "\n";
    for (std::string_view caption : SlotEffectCaptions[id].View()) out << Quoted(caption) << "\n";
  }
  // A single record, so its title carries no count.
  out << "[AttenuationReadoutFormat]\n";
  Format(out, AttenuationReadoutFormat);
  EXPECT_EQ(out.str(), Golden("name_tables.txt"));
}

TEST(Golden, Colours) {
  std::ostringstream out;
  // The colours are separate members that cannot be looped over, so they are listed by hand; a new
  // member is covered only once it is added here.
  const std::pair<const char*, IColor> named[] = {
      {"transparent", FrameworkColours.transparent}, {"black", FrameworkColours.black},
      {"grey", FrameworkColours.grey},               {"white", FrameworkColours.white},
      {"red", FrameworkColours.red},                 {"green", FrameworkColours.green},
      {"blue", FrameworkColours.blue},               {"yellow", FrameworkColours.yellow},
      {"orange", FrameworkColours.orange}};
  out << "[FrameworkColours] " << std::size(named) << "\n";
  for (const auto& [name, colour] : named) {
    out << name << " ";
    Colour(out, colour);
  }
  out << "[TextDefaultColours] " << TextDefaultColours.size() << "\n";
  for (const IColor& c : TextDefaultColours) Colour(out, c);
  out << "[PaletteColours] " << PaletteColours.size() << "\n";
  for (const IColor& c : PaletteColours) Colour(out, c);
  out << "[ColourThemeTable] " << ColourThemeTable.size() << "\n";
  // Names and colours are parallel tables joined by index, so ColourThemeNames needs an entry for
  // each theme in ColourThemeTable.
  for (size_t i = 0; i < ColourThemeTable.size(); ++i) {
    out << "#" << i << " " << ColourThemeNames[i] << "\n";
    for (const IColor& c : ColourThemeTable[i]) Colour(out, c);
  }
  EXPECT_EQ(out.str(), Golden("colours.txt"));
}

TEST(Golden, SlotEffectStyles) {
  std::ostringstream out;
  out << "[SlotEffectStyleTable] " << SlotEffectStyleTable.size() << "\n";
  for (const SlotEffectStyle& s : SlotEffectStyleTable) {
    // A style holds a pointer into SlotEffectIcons, and its distance from the start selects the
    // source at the same position: a pointer to the third icon gives 2 and so
    // SlotEffectIconSources[2]. This needs both arrays in the same order and every style pointing
    // into SlotEffectIcons. The icon itself is not read, so it does not matter whether it has been
    // filled.
    const SlotEffectIconSource& icon = SlotEffectIconSources[size_t(s.icon - SlotEffectIcons.data())];
    out << s.effectId << " split=" << Flags(s.splitImage) << " greyed=" << Flags(s.greyed)
        << " fixed=" << Flags(s.fixed) << " default=" << Numbers(s.defaultValue) << " steps=" << Numbers(s.steps)
        << " shape=" << Numbers(s.shape) << " icon=" << icon.file << " " << icon.resourceId << "\n";
  }
  EXPECT_EQ(out.str(), Golden("slot_effect_styles.txt"));
}

}  // namespace
