#pragma once
// The texts of the user-visible failure messages, by code. Each text shows
// as two lines.
#include <algorithm>
#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

struct MessageEntry {
  int32_t code;
  std::string_view text;
};

// Sorted by code; code 2 was never given a text.
inline constexpr std::array<MessageEntry, 7> MessageTable{{
    {0, "No Error"},
    {1, "Could not allocate enough memory!\nPlease close and restart VELLUMTIDE after freeing up space!"},
    {3, "Preset was not saved to USER PRESET Folder!\nPreset won't be visible in the Preset Menu."},
    {4, "Could not find the Presets folder!\nPlease re-install VELLUMTIDE!"},
    {5, "Could not write Preset file!\nPlease re-install VELLUMTIDE!"},
    {6, "Can't write into Fatory Preset Folder!\nPlease save to User Preset Folder!"},
    {7, "Saved data is newer than the actual VELLUMTIDE version!\nCan't restore saved state!"},
}};

static_assert(std::ranges::is_sorted(MessageTable, {}, &MessageEntry::code));

// The text of a message code; none for a code without one.
constexpr std::optional<std::string_view> FindMessage(int32_t code) {
  auto it = std::ranges::lower_bound(MessageTable, code, {}, &MessageEntry::code);
  if (it == MessageTable.end() || it->code != code) return std::nullopt;
  return it->text;
}
