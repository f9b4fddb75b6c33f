#pragma once
// The effect pickers: the value of a slot's effect-type parameter is a
// position in one of these lists, and the entry there is the effect id.
#include <cstddef>
#include <array>
#include <cstdint>
#include <optional>
#include <span>

using EffectPickerOrder = std::span<const int32_t>;

inline constexpr std::array<int32_t, 15> FeedbackPickerOrder{0, 1, 2, 4, 5, 15, 17, 19, 21, 24, 22, 32, 56, 57, 37};
inline constexpr std::array<int32_t, 23> PrePostPickerOrder{0,  1,  2,  3,  4,  5,  14, 16, 18, 20, 23, 22,
                                                            6,  29, 30, 31, 33, 56, 57, 34, 35, 36, 37};

// [0] serves the four feedback slots, [1] the pre and post slots.
inline constexpr int kFeedbackPicker = 0;
inline constexpr int kPrePostPicker = 1;
inline constexpr std::array<EffectPickerOrder, 2> EffectPickerOrders{FeedbackPickerOrder, PrePostPickerOrder};

// The effect id of a choice; none for a choice outside the picker's list.
constexpr std::optional<int32_t> PickedEffectId(EffectPickerOrder order, int64_t choice) {
  if (choice < 0 || choice >= int64_t(order.size())) return std::nullopt;
  return order[size_t(choice)];
}
