// Lookups into the constant tables: messages, picker orders, effect styles
// and the slot-effect texts.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "shared/effect_picker.h"
#include "shared/messages.h"
#include "shared/slot_effect_styles.h"
#include "shared/slot_effect_texts.h"

namespace {

// Checks the lookups into the constant tables with keys that are present and keys that are not. A
// miss comes back either as an empty optional or as a null pointer, depending on the lookup, and
// both forms are tested. The tests only read and do not depend on each other's order. Some
// expected values are written out, while others are derived from a second table, such as the
// picker orders that name the ids the style table has to cover.
TEST(Messages, FindsExactlyTheDefinedCodes) {
  EXPECT_EQ(FindMessage(0), "No Error");
  for (int32_t code : {1, 3, 4, 5, 6, 7}) {
    std::optional<std::string_view> text = FindMessage(code);
    // Ends the test on a miss, because the next check dereferences the optional.
    ASSERT_TRUE(text) << code;
    EXPECT_EQ(std::count(text->begin(), text->end(), '\n'), 1) << code;
  }
  EXPECT_NE(FindMessage(6)->find("Fatory"), std::string_view::npos);
  for (int32_t code : {2, -1, 8, 99}) EXPECT_FALSE(FindMessage(code)) << code;
}

TEST(EffectPicker, ChoicesBeyondTheListPickNothing) {
  struct Case {
    int picker;
    int64_t choice;
    std::optional<int32_t> id;
  };
  // Each list is probed at its last valid choice and one past it: 14 and 15 for feedback, 22 and
  // 23 for pre/post. The choice 1 << 40 has all its low 32 bits clear, so a lookup that narrowed
  // it to 32 bits would see 0 and wrongly pick the first entry.
  const Case cases[] = {
      {kFeedbackPicker, 0, 0},     {kFeedbackPicker, 5, 15},  {kFeedbackPicker, 13, 57},
      {kFeedbackPicker, 14, 37},   {kFeedbackPicker, 15, {}}, {kFeedbackPicker, -1, {}},
      {kPrePostPicker, 12, 6},     {kPrePostPicker, 18, 57},  {kPrePostPicker, 22, 37},
      {kPrePostPicker, 23, {}},    {kPrePostPicker, 24, {}},  {kPrePostPicker, int64_t(1) << 40, {}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(PickedEffectId(EffectPickerOrders[size_t(c.picker)], c.choice), c.id) << c.picker << " " << c.choice;
}

TEST(SlotEffectStyles, EveryProducedIdHasExactlyOneRecord) {
  // A set, because an id offered by both pickers must still have just one record.
  std::set<int32_t> ids(FeedbackPickerOrder.begin(), FeedbackPickerOrder.end());
  ids.insert(PrePostPickerOrder.begin(), PrePostPickerOrder.end());
  for (int32_t master = 38; master <= 45; ++master) ids.insert(master);
  for (int32_t id : ids) {
    EXPECT_EQ(std::ranges::count(SlotEffectStyleTable, id, &SlotEffectStyle::effectId), 1) << id;
    const SlotEffectStyle* style = FindSlotEffectStyle(id);
    ASSERT_NE(style, nullptr) << id;
    EXPECT_EQ(style->effectId, id);
  }
  // With one record found for each id above, equal sizes leave no room for a record with any other
  // id.
  EXPECT_EQ(ids.size(), SlotEffectStyleTable.size());
  for (int32_t id : {-1, 7, 13, 25, 46, 55, 58}) EXPECT_EQ(FindSlotEffectStyle(id), nullptr) << id;
}

TEST(SlotEffectStyles, FeedbackFormsDifferOnlyInTheirModeKnobs) {
  // Shapers: knob 3 becomes a fixed four-step mode, knob 5 mixes half wet.
  for (auto [pre, feedback] : {std::pair{14, 15}, {16, 17}, {18, 19}, {20, 21}, {23, 24}}) {
    // Starts from a copy of the pre form and changes only the fields meant to differ, so comparing
    // whole records catches any other difference. Knob 3 is index 2 and knob 5 is index 4.
    SlotEffectStyle expected = *FindSlotEffectStyle(pre);
    expected.effectId = feedback;
    expected.fixed[2] = true;
    expected.steps[2] = 4;
    expected.defaultValue[4] = 0.5f;
    EXPECT_TRUE(*FindSlotEffectStyle(feedback) == expected) << feedback;
  }
  // The multimode filter: knob 2 becomes a fixed three-step slope.
  SlotEffectStyle expected = *FindSlotEffectStyle(31);
  expected.effectId = 32;
  expected.fixed[1] = true;
  expected.steps[1] = 3;
  EXPECT_TRUE(*FindSlotEffectStyle(32) == expected);
  EXPECT_EQ(FindSlotEffectStyle(43)->shape, (std::array<float, 5>{1, 4, 1, 4, 1}));
  EXPECT_EQ(FindSlotEffectStyle(44)->shape, (std::array<float, 5>{1, 1, 1, 2, 1}));
}

TEST(SlotEffectStyles, EachPrePostEffectHasAnIconOfItsOwn) {
  // Compares icons by address, so the pictures need not be loaded. Two effects sharing an icon
  // would collapse into one entry.
  std::set<const BitmapDescriptor*> icons;
  for (int32_t id : PrePostPickerOrder) icons.insert(FindSlotEffectStyle(id)->icon);
  EXPECT_EQ(icons.size(), size_t(kSlotEffectIconCount));
  for (const SlotEffectStyle& style : SlotEffectStyleTable) EXPECT_TRUE(icons.count(style.icon)) << style.effectId;
}

TEST(SlotEffectTexts, AccessOutsideReportsNone) {
  EXPECT_EQ(SlotEffectParamFormat(37, 3)->format, "%.f");
  EXPECT_EQ(SlotEffectParamFormat(34, 4)->displayName, "PHASEBP MIX");
  // An entry that exists with an empty text is a hit, distinct from the misses below.
  EXPECT_EQ(SlotEffectParamFormat(0, 4)->displayName, "");
  EXPECT_EQ(SlotEffectCaption(54, 7), "RELEASE");
  EXPECT_EQ(SlotEffectCaption(38, 4), "");
  for (auto [id, item] : {std::pair{-1, 0}, {58, 0}, {7, 0}, {45, 0}, {1, 5}, {1, -1}})
    EXPECT_EQ(SlotEffectParamFormat(id, item), nullptr) << id << " " << item;
  for (auto [list, item] : {std::pair{-1, 0}, {58, 0}, {10, 0}, {49, 1}, {39, 4}, {54, 8}, {1, -1}})
    EXPECT_FALSE(SlotEffectCaption(list, item)) << list << " " << item;
}

}  // namespace
