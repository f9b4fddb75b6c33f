/*
 * Two constant tables, built by lambdas at compile time, hold the readout formats and the knob
 * captions under one numbering. Each lambda starts from empty lists and fills in the numbers in
 * use, some of them by copying a list set earlier. The two look-up functions at the end check the
 * number against the table and the item against the list's own count, and answer null or no value
 * instead of reading outside. Captions also cover 38 to 55, which have no formats, so a hit in one
 * table promises nothing for the other.
 */
#pragma once
// The texts around the slot-effect knobs: per effect id the readout format of
// each of its five parameters, and the caption lists of the knobs. Caption
// lists 0..37, 56 and 57 belong to effect ids; 38 + t to master effect type
// t; 46..55 to the delay modes, tap depths, LFO, logic, feedback-matrix,
// envelope and gate knobs. Ids without effect have empty entries.
#include <cstddef>
#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "shared/readout_format.h"

// One more than the highest number in use, 57. It sizes both tables and bounds both look-ups, so a
// list numbered 58 needs this raised first.
inline constexpr int kSlotEffectTextCount = 58;

// A list of up to N items, fixed in size so the tables can be constants.
template <class T, size_t N>
struct BoundedList {
  // How many entries of items are in use. Nothing checks it against N, so code that fills a list
  // directly has to keep it within 0..N, or View would span memory beyond the array.
  int32_t count = 0;
  std::array<T, N> items{};

  // The span points into this list and must not outlive it; the tables below last as long as the
  // program.
  constexpr std::span<const T> View() const { return {items.data(), size_t(count)}; }
};

using SlotEffectFormatList = BoundedList<ReadoutFormat, 5>;
using CaptionList = BoundedList<std::string_view, 8>;

namespace slot_text_detail {
constexpr SlotEffectFormatList Formats(ReadoutFormat p1, ReadoutFormat p2, ReadoutFormat p3, ReadoutFormat p4,
                                       ReadoutFormat p5) {
  return {5, {p1, p2, p3, p4, p5}};
}
// The count comes from the number of arguments, so a shorter list needs no padding: four texts
// give count 4 and leave items 4 to 7 unused. A ninth text does not compile.
template <class... Texts>
constexpr CaptionList Captions(Texts... texts) {
  return {int32_t(sizeof...(texts)), {std::string_view(texts)...}};
}
}  // namespace slot_text_detail

// A "%s" format marks a readout that is a word (a mode or slope name) which
// the parameter handler supplies; it never receives a number.
inline constexpr std::array<SlotEffectFormatList, kSlotEffectTextCount> SlotEffectParamFormats = [] {
  using slot_text_detail::Formats;
  // Every list starts with count 0. Ids not assigned below, such as 7 or 38 to 55, keep it, and
  // the look-up returns null for them.
  std::array<SlotEffectFormatList, kSlotEffectTextCount> t{};
  t[0] = Formats({}, {}, {}, {}, {});
  // The unit brings its own leading space because it follows the number directly: 1.5 with "%.2f"
  // and " Hz" reads "1.50 Hz".
  t[1] = Formats({"FREQ SHIFT", "%.2f", " Hz"}, {"FREQSHIFT SCALE", "%.0f", " x"}, {"FRQ SHIFT FB", "%.0f", " %"},
                 {"FRQ SHIFT SPREAD", "%.1f", " %"}, {"FREQSHIFT MIX", "%.1f", " %"});
  t[2] = Formats({"RINGMOD FREQ", "%.1f", " Hz"}, {"RINGMOD SHAPE", "%.0f", " %"}, {"RINGMOD WIDTH", "%.0f", " %"},
                 {"RINGMOD SPREAD", "%.1f", " %"}, {"RINGMOD MIX", "%.1f", " %"});
  t[3] = Formats({"PHASE BASE", "%.0f", " %"}, {"PHASE DEPTH", "%.1f", " %"}, {"PHASE STAGES", "%.0f", ""},
                 {"PHASE SPREAD", "%.1f", " %"}, {"PHASE FEEDBACK", "%.1f", " %"});
  t[4] = Formats({"PITCH COARSE", "%.0f", " ST"}, {"PITCH FINE", "%.0f", " CNT"}, {"PITCH BUF SIZE", "%.1f", " ms"},
                 {"PITCH SPREAD", "%.1f", " %"}, {"PITCH SHIFT MIX", "%.1f", " %"});
  t[5] = Formats({"PITCH1 COARSE ", "%.0f", " ST"}, {"PITCH2 COARSE", "%.0f", " ST"},
                 {"PITCH BUF SIZE", "%.1f", " ms"}, {"PITCH DETUNE", "%.1f", " %"}, {"PITCH SHIFT MIX", "%.1f", " %"});
  t[6] = Formats({"SHAPE MODE", "%s", ""}, {"GAIN", "%.1f", " dB"}, {"FILTER FREQ", "%.0f", " Hz"},
                 {"FILTER Q", "%.0f", " %"}, {"SHAPE FILTER SPREAD", "%.1f", " %"});
  // The shapers share their texts; a feedback-slot form shows a filter mode
  // in place of the resonance.
  t[14] = Formats({"SHAPE AMOUNT ", "%.0f", " %"}, {"SHAPER FILTER FREQ", "%.0f", " HZ"},
                  {"FILTER RES", "%.1f", " %"}, {"SHAPE FILTER SPREAD", "%.1f", " %"}, {"SHAPE MIX ", "%.1f", " %"});
  t[15] = Formats({"SHAPE AMOUNT ", "%.0f", " %"}, {"SHAPER FILTER FREQ", "%.0f", " HZ"},
                  {"FILTER MODE", "%s", ""}, {"SHAPE FILTER SPREAD", "%.1f", " %"}, {"SHAPE MIX ", "%.1f", " %"});
  // These are copies, so t[14] and t[15] have to be complete by now; a change made to either
  // further down would not reach the other ids.
  t[16] = t[18] = t[20] = t[14];
  t[17] = t[19] = t[21] = t[15];
  t[22] = Formats({"LOFI DRIVE ", "%.0f", "%"}, {"LOFI NOISE", "%.0f", " %"}, {"LOFI DOWNSAMPLE", "%.0f", " %"},
                  {"LOFI BITCRUSH", "%.0f", " %"}, {"LOFI MIX ", "%.1f", " %"});
  t[23] = Formats({"LOFI AMOUNT ", "%.0f", " %"}, {"LOFI FILTER FREQ", "%.0f", " HZ"}, {"LOFI RES", "%.1f", " %"},
                  {"LOFI FILTER SPREAD", "%.1f", " %"}, {"LOFI MIX ", "%.1f", " %"});
  t[24] = Formats({"LOFI AMOUNT ", "%.0f", " %"}, {"LOFI FILTER FREQ", "%.0f", " HZ"}, {"FILTER MODE", "%s", ""},
                  {"LOFI FILTER SPREAD", "%.1f", " %"}, {"LOFI MIX ", "%.1f", " %"});
  t[29] = Formats({"FILTER FREQ", "%.0f", " HZ"}, {"FILTER Q", "%.0f", " %"}, {"FILTER SPREAD", "%.1f", " %"},
                  {"FILTER MODE", "%s", ""}, {"FILTER MIX", "%.1f", " %"});
  t[30] = t[31] = t[29];
  // Id 32 cannot share the texts of 29: its parameter 2 is a slope shown as a word, where 29 shows
  // Q as a number.
  t[32] = Formats({"FILTER FREQ", "%.0f", " HZ"}, {"FILTER SLOPE", "%s", ""}, {"FILTER SPREAD", "%.1f", " %"},
                  {"FILTER MODE", "%s", ""}, {"FILTER MIX", "%.1f", " %"});
  t[33] = Formats({"FILTER FREQ", "%.0f", " HZ"}, {"FILTER Q", "%.0f", " %"}, {"FILTER SPREAD", "%.1f", " %"},
                  {"PEAK GAIN", "%.1f", " dB"}, {"DIM", "%.1f", " %"});
  t[34] = Formats({"PHASEBP FILTER FREQ", "%.0f", " HZ"}, {"FILTER Q", "%.0f", " %"},
                  {"FILTER SPREAD", "%.1f", " %"}, {"FILTER POLES", "%.0f", ""}, {"PHASEBP MIX", "%.1f", " %"});
  t[35] = Formats({"COMB FRQ", "%.2f", " Hz"}, {"COMB FEEDBACK", "%.0f", " %"}, {"COMB HIPASS", "%.0f", " Hz"},
                  {"COMB LOPASS", "%.0f", " Hz"}, {"COMB SPREAD", "%.1f", " %"});
  t[36] = Formats({"VOWEL POS", "%.0f", " %"}, {"VOWEL SET", "%.0f", ""}, {"VOWEL SPREAD", "%.1f", " %"},
                  {"VOWEL GAIN", "%.1f", " dB"}, {"VOWEL DIM", "%.1f", " %"});
  // The release format "%.f" has a precision without digits, which printf takes as zero, so 12.3
  // reads "12 ms".
  t[37] = Formats({"COMP THRESHOLD", "%.1f", " dB"}, {"COMP RATIO", "%.1f", " : 1"}, {"COMP ATTACK", "%.1f", " ms"},
                  {"COMP RELEASE", "%.f", " ms"}, {"COMP GAIN", "%.1f", " dB"});
  t[56] = Formats({"FILTER FREQ", "%.0f", " HZ"}, {"FILTER FREQ", "%.0f", " HZ"}, {"GAIN", "%.1f", " %"},
                  {"FILTER MODE", "%s", ""}, {"FILTER MIX", "%.1f", " %"});
  t[57] = Formats({"HP FREQ", "%.0f", " HZ"}, {"HP SLOPE", "%s", ""}, {"LP FREQ", "%.0f", " HZ"},
                  {"LP SLOPE", "%s", ""}, {"FILTER MIX", "%.1f", " %"});
  return t;
}();

inline constexpr std::array<CaptionList, kSlotEffectTextCount> SlotEffectCaptions = [] {
  using slot_text_detail::Captions;
  std::array<CaptionList, kSlotEffectTextCount> t{};
  t[0] = Captions("", "", "", "", "");
  t[1] = Captions("FREQ", "SCALE", "FB", "SPREAD", "MIX");
  t[2] = Captions("FREQ", "SHAPE", "WIDTH", "SPREAD", "MIX");
  t[3] = Captions("PHASE", "DEPTH", "STAGES", "SPREAD", "FB");
  t[4] = Captions("COARSE", "FINE", "SIZE", "DETUNE", "MIX");
  t[5] = Captions("COARSE L", "COARSE R", "SIZE", "DETUNE", "MIX");
  t[6] = Captions("MODE", "GAIN", "FREQ", "Q", "SPREAD");
  t[14] = t[16] = t[18] = t[20] = Captions("GAIN", "LOPASS", "Q", "SPREAD", "MIX");
  t[15] = t[17] = t[19] = t[21] = Captions("GAIN", "FREQ", "MODE", "SPREAD", "MIX");
  t[22] = Captions("DRIVE", "NOISE", "DNSAMPLE", "BITCRUSH", "MIX");
  t[23] = Captions("RATE", "HIPASS", "Q", "SPREAD", "MIX");
  t[24] = Captions("RATE", "FREQ", "MODE", "SPREAD", "MIX");
  t[29] = t[30] = t[31] = Captions("FREQ", "Q", "SPREAD", "MODE", "MIX");
  t[32] = Captions("FREQ", "SLOPE", "SPREAD", "MODE", "MIX");
  t[33] = Captions("FREQ", "Q", "SPREAD", "GAIN", "DIM");
  t[34] = Captions("FREQ", "Q", "SPREAD", "POLES", "MIX");
  t[35] = Captions("FREQ", "FB", "HIPASS", "LOPASS", "SPREAD");
  t[36] = Captions("VOWEL POS", "MODE", "SPREAD", "GAIN", "DIM");
  t[37] = Captions("THRESH", "RATIO", "ATTACK", "RELEASE", "GAIN");
  // Master effects, 38 + master type.
  t[38] = Captions("", "", "", "", "");
  // Master choice 1 lands here, as 38 + 1 = 39.
  t[39] = Captions("SIZE", "DECAY", "MOD", "DAMP");
  t[40] = Captions("SIZE", "PREDELAY", "HIPASS", "DAMP");
  t[41] = Captions("SIZE", "PREDELAY", "HIPASS", "DAMP");
  t[42] = Captions("LO GAIN", "MID FREQ", "MID GAIN", "HI GAIN");
  t[43] = Captions("GAIN 1", "FREQ 1", "GAIN 2", "FREQ 2");
  t[44] = Captions("LO GAIN", "LO FREQ", "HI GAIN", "HI FREQ");
  t[45] = Captions("HI PASS", "LO PASS", "GAIN", "MODE");
  // Delay read modes FORWARD, BACKWARD, TAPPED; GRAIN is 50, since 49 holds
  // the tap modulation depths' caption.
  t[46] = Captions("SPREAD", "HI PASS", "LO PASS");
  t[47] = Captions("POSITION", "X-FADE", "LO PASS");
  t[48] = Captions("--", "SWING", "TAP TIME");
  t[49] = Captions("DEPTH");
  // Adding a delay mode's number to 46 does not always find its list: GRAIN is choice 2, but 46 +
  // 2 = 48 holds the captions of TAPPED, which is choice 3.
  t[50] = Captions("POSITION", "SPEED", "SIZE");
  t[51] = Captions("GLIDE", "RATE", "DEPTH");
  t[52] = Captions("SOURCE 1", "SOURCE 2", "MODE", "SMOOTH", "DEPTH");
  // Eight captions fill a CaptionList completely, so one more needs a larger N in that alias.
  t[53] = Captions("FB SLOT 1", "FB SLOT 2", "FB SLOT 3", "FB SLOT 4");
  t[54] = Captions("GAIN", "LOCUT", "HICUT", "DEPTH", "THRESHOLD", "ATTACK", "HOLD", "RELEASE");
  t[55] = Captions("GLIDE", "DEPTH");
  t[56] = Captions("FREQ HP", "FREQ LP", "GAIN", "MODE", "MIX");
  t[57] = Captions("FREQ HP", "HP SLOPE", "FREQ LP", "LP SLOPE", "MIX");
  return t;
}();

// Format of parameter `item` (0..4) of effect `effectId`; null when the id
// or the item has none.
constexpr const ReadoutFormat* SlotEffectParamFormat(int64_t effectId, int64_t item) {
  // The range is checked on the 64-bit value before the cast to size_t, where -1 would turn into a
  // huge index.
  if (effectId < 0 || effectId >= kSlotEffectTextCount) return nullptr;
  const SlotEffectFormatList& list = SlotEffectParamFormats[size_t(effectId)];
  // Items count from 0, so an effect's parameter 1 is item 0: id 1 with item 0 gives "FREQ SHIFT",
  // and item 5 gives null.
  if (item < 0 || item >= list.count) return nullptr;
  return &list.items[size_t(item)];
}

// Caption `item` of caption list `listId`; none outside the list.
constexpr std::optional<std::string_view> SlotEffectCaption(int64_t listId, int64_t item) {
  if (listId < 0 || listId >= kSlotEffectTextCount) return std::nullopt;
  const CaptionList& list = SlotEffectCaptions[size_t(listId)];
  // The limit is the list's count, not the eight places of its array: list 39 has four captions,
  // so item 3 gives "DAMP" and item 4 gives none.
  if (item < 0 || item >= list.count) return std::nullopt;
  return list.items[size_t(item)];
}
