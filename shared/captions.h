#pragma once
// Short caption texts shared by the parameter names, readouts and labels.
#include <array>
#include <string_view>

// The bottom bar's captions in order; single words also serve as readout
// captions, and "ATT" gives the level label its caption back.
inline constexpr std::array<std::string_view, 13> CaptionWords{
    "RATE", "DEPTH", "OFFSET", "SCALE", "MODE", "BOOST", "ATT", "SEND", "DRY", "WET", "WIDTH", "GAIN", "LEVEL"};

// Appended to slot parameter names and readouts: pre, feedback, post slot
// (slot number / 4).
inline constexpr std::array<std::string_view, 3> SlotPositionSuffixes{" PR", " FB", " PO"};

// Entry k marks delay line k + 1 with k + 1 bullets.
inline constexpr std::array<std::string_view, 4> BulletLabels{
    "  \u2022  ", " \u2022\u2022 ", " \u2022\u2022\u2022 ", " \u2022\u2022\u2022\u2022 "};

inline constexpr std::array<std::string_view, 8> DigitLabels{"1", "2", "3", "4", "5", "6", "7", "8"};
