#pragma once
// How the editor presents the five knobs of each effect: knob image, greying,
// modulation controls, defaults, steps, curves and the effect's icon. Ids 38
// to 45 are the master effects (master choice n has id 38 + n).
#include <cstddef>
#include <array>
#include <cstdint>
#include <initializer_list>

#include "shared/bitmap_descriptor.h"
#include "shared/slot_effect_icons.h"

struct SlotEffectStyle {
  int32_t effectId;
  // Knob i (and the tap-lane faders of parameter i) use the second image.
  std::array<bool, 5> splitImage;
  // The effect does not use parameter i: its knob, modulation controls and
  // caption are greyed.
  std::array<bool, 5> greyed;
  // Parameter i takes no modulation: its modulation controls are hidden.
  std::array<bool, 5> fixed;
  // Given to parameter i when the effect is newly chosen; the knob's
  // double-click default.
  std::array<float, 5> defaultValue;
  // 0: continuous; n >= 1: the knob snaps to multiples of 1/n.
  std::array<int32_t, 5> steps;
  // Curve exponent of the knob; when not 0 also the parameter's shape.
  std::array<float, 5> shape;
  const BitmapDescriptor* icon;

  friend constexpr bool operator==(const SlotEffectStyle&, const SlotEffectStyle&) = default;
};

namespace slot_style_detail {
// The knobs (numbered 1 to 5) whose flag is set.
constexpr std::array<bool, 5> Knobs(std::initializer_list<int> knobs) {
  std::array<bool, 5> flags{};
  for (int k : knobs) flags[size_t(k - 1)] = true;
  return flags;
}
inline constexpr std::array<bool, 5> kNone{};
inline constexpr std::array<bool, 5> kAll{true, true, true, true, true};
inline constexpr std::array<float, 5> kLinear{1, 1, 1, 1, 1};
inline constexpr std::array<int32_t, 5> kContinuous{};
constexpr const BitmapDescriptor* Icon(size_t n) { return &SlotEffectIcons[n]; }
}  // namespace slot_style_detail

inline constexpr std::array<SlotEffectStyle, 37> SlotEffectStyleTable = [] {
  using namespace slot_style_detail;
  return std::array<SlotEffectStyle, 37>{{
      {0, kNone, kAll, kAll, {0, 0, 0, 0, 0}, kContinuous, kLinear, Icon(0)},                         // OFF
      {1, Knobs({1, 4}), kNone, Knobs({2}), {0.5f, 0, 0, 0.5f, 1}, {0, 2, 0, 0, 0}, kLinear, Icon(1)},  // FREQ SHIFT
      {2, Knobs({4}), kNone, kNone, {0.1f, 0, 1, 0.5f, 1}, kContinuous, kLinear, Icon(2)},              // RING MOD
      {3, Knobs({4}), kNone, Knobs({3, 5}), {0.5f, 1, 0, 0.5f, 0.5f}, {0, 0, 7, 0, 0}, kLinear, Icon(3)},  // PHASE
      {6, Knobs({5}), kNone, Knobs({1}), {0, 0, 0, 0, 0.5f}, {7, 0, 0, 0, 0}, kLinear, Icon(4)},  // WAVE SHAPE
      // The shapers; each feedback-slot form fixes knob 3 to four filter
      // modes and mixes half wet by default.
      {14, Knobs({4}), kNone, kNone, {0, 1, 0, 0.5f, 1}, kContinuous, kLinear, Icon(5)},                 // SATURATE
      {15, Knobs({4}), kNone, Knobs({3}), {0, 1, 0, 0.5f, 0.5f}, {0, 0, 4, 0, 0}, kLinear, Icon(5)},
      {16, Knobs({4}), kNone, kNone, {0, 1, 0, 0.5f, 1}, kContinuous, kLinear, Icon(6)},                 // RECTIFY
      {17, Knobs({4}), kNone, Knobs({3}), {0, 1, 0, 0.5f, 0.5f}, {0, 0, 4, 0, 0}, kLinear, Icon(6)},
      {18, Knobs({4}), kNone, kNone, {0, 1, 0, 0.5f, 1}, kContinuous, kLinear, Icon(7)},                 // DESTROY
      {19, Knobs({4}), kNone, Knobs({3}), {0, 1, 0, 0.5f, 0.5f}, {0, 0, 4, 0, 0}, kLinear, Icon(7)},
      {20, Knobs({4}), kNone, kNone, {0, 1, 0, 0.5f, 1}, kContinuous, kLinear, Icon(8)},                 // NOISE
      {21, Knobs({4}), kNone, Knobs({3}), {0, 1, 0, 0.5f, 0.5f}, {0, 0, 4, 0, 0}, kLinear, Icon(8)},
      {23, Knobs({4}), kNone, kNone, {0, 0, 0, 0.5f, 1}, kContinuous, kLinear, Icon(9)},                 // LOFI I
      {24, Knobs({4}), kNone, Knobs({3}), {0, 0, 0, 0.5f, 0.5f}, {0, 0, 4, 0, 0}, kLinear, Icon(9)},
      {22, kNone, kNone, kNone, {0, 0, 0, 0, 1}, kContinuous, kLinear, Icon(10)},                        // LOFI II
      {29, Knobs({3}), kNone, Knobs({4}), {0.5f, 0, 0.5f, 0, 1}, {0, 0, 0, 3, 0}, kLinear, Icon(11)},  // MULTI SVF
      {30, Knobs({3}), kNone, Knobs({4}), {0.5f, 0, 0.5f, 0, 1}, {0, 0, 0, 1, 0}, kLinear, Icon(12)},  // HP/LP 24dB
      {31, Knobs({3}), kNone, Knobs({4}), {0.5f, 0, 0.5f, 0, 1}, {0, 0, 0, 3, 0}, kLinear, Icon(13)},  // MULTI 12dB
      // The feedback-slot form also fixes knob 2 to three slopes.
      {32, Knobs({3}), kNone, Knobs({2, 4}), {0.5f, 0, 0.5f, 0, 1}, {0, 3, 0, 3, 0}, kLinear, Icon(13)},
      {56, kNone, kNone, Knobs({4}), {0, 0.7f, 0, 0, 1}, {0, 0, 0, 5, 0}, kLinear, Icon(14)},  // DRIVE LP+HP
      {57, kNone, kNone, Knobs({2, 4}), {0, 0, 0.7f, 0, 1}, {0, 3, 0, 3, 0}, kLinear, Icon(15)},  // VARAIBLE LPHP
      {34, Knobs({3}), kNone, Knobs({4}), {0.5f, 0, 0.5f, 0, 1}, {0, 0, 0, 2, 0}, kLinear, Icon(16)},  // PHASEBP
      {33, Knobs({3, 4}), kNone, Knobs({5}), {0.5f, 0, 0.5f, 0.5f, 1}, kContinuous, kLinear, Icon(17)},  // PEAK
      {37, kNone, kNone, Knobs({1, 2, 3, 4}), {0, 0, 0, 0, 0}, kContinuous, kLinear, Icon(18)},  // COMPRESSOR
      {35, Knobs({5}), kNone, kNone, {0, 0.5f, 0, 0.5f, 0.5f}, kContinuous, kLinear, Icon(19)},  // COMB
      {4, Knobs({1, 2, 4}), kNone, kNone, {0.5f, 0.5f, 0.5f, 0.5f, 0.5f}, {24, 0, 0, 0, 0}, kLinear,
       Icon(20)},  // PITCH SHIFT
      {5, Knobs({1, 2}), kNone, kNone, {0.5f, 0.5f, 0.5f, 0.1f, 0.5f}, {24, 24, 0, 0, 0}, kLinear,
       Icon(21)},  // PITCH SHIFT ST
      {36, Knobs({3}), kNone, Knobs({2, 5}), {0, 0, 0.5f, 0, 0}, {0, 3, 0, 0, 0}, kLinear, Icon(22)},  // VOWEL
      // Master effects: only image, default, steps and curve apply to their
      // knobs.
      {38, kNone, kNone, kNone, {0, 0, 0, 0, 0}, kContinuous, kLinear, Icon(0)},  // OFF
      {42, Knobs({1, 3, 4}), kNone, kNone, {0.5f, 0, 0.5f, 0.5f, 0}, kContinuous, kLinear, Icon(0)},  // FIX EQ
      {43, Knobs({1, 3}), kNone, kNone, {0.5f, 0.25f, 0.5f, 0.65f, 0}, kContinuous, {1, 4, 1, 4, 1},
       Icon(0)},  // 2 BAND EQ
      {44, Knobs({1, 3}), kNone, kNone, {0.5f, 0.25f, 0.5f, 0.5f, 0}, kContinuous, {1, 1, 1, 2, 1},
       Icon(0)},  // LO/HI SHELF
      {45, kNone, Knobs({4, 5}), kNone, {0, 1, 0, 0, 0}, {0, 0, 0, 5, 0}, kLinear, Icon(0)},  // DRIVE LP+HP
      {39, kNone, kNone, kNone, {0.25f, 0.5f, 0.3f, 0.4f, 0}, kContinuous, kLinear, Icon(0)},  // VELLUM
      {40, kNone, kNone, kNone, {0.4f, 0.1f, 0.2f, 0.5f, 0}, kContinuous, kLinear, Icon(0)},   // REVERB
      {41, kNone, kNone, kNone, {0.5f, 0.1f, 0.1f, 0.2f, 0}, kContinuous, kLinear, Icon(0)},   // ROOM
  }};
}();

// The style of an effect id, searched from the last record to the first;
// null for an id without one.
constexpr const SlotEffectStyle* FindSlotEffectStyle(int32_t effectId) {
  for (size_t i = SlotEffectStyleTable.size(); i-- > 0;)
    if (SlotEffectStyleTable[i].effectId == effectId) return &SlotEffectStyleTable[i];
  return nullptr;
}
