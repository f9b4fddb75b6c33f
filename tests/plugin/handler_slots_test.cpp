// The effect slots: type changes and their objects, the slot parameters'
// values, depths and sources, and the tap lanes of a tapped line.
#include <cmath>
#include <memory>
#include <typeinfo>

#include "handler_fixture.h"
#include "engine/ring_mod.h"
#include "plugin/mapping/handler_trace.h"
#include "shared/effect_picker.h"

namespace {

constexpr int32_t kPre1 = 0, kFb1 = 4, kPost2 = 9;

// The index of slot parameter k of a slot: value, depth or source.
int32_t ValueIndex(int32_t slot, int32_t k) { return 116 + 36 * k + slot; }
int32_t DepthIndex(int32_t slot, int32_t k) { return ValueIndex(slot, k) + 12; }
int32_t SourceIndex(int32_t slot, int32_t k) { return ValueIndex(slot, k) + 24; }

// The user picks a position in a slot's grid.
void Pick(Handled& m, int32_t slot, int32_t position) {
  m.plug->SetSlotPicked(slot, true);
  m.Edit(104 + slot, position);
}

TEST(HandlerSlots, EveryPickerPositionBuildsItsPairs) {
  Handled m;
  for (int32_t slot : {kPre1, kFb1, kPost2}) {
    const EffectPickerOrder order = EffectPickerOrders[slot / 4 == 1 ? kFeedbackPicker : kPrePostPicker];
    const int32_t pairs = slot >= 8 ? 16 : 1;
    for (int32_t position = 0; position <= 24; ++position) {
      Pick(m, slot, 1);  // FREQ SHIFT in either list, before each position
      Pick(m, slot, position);
      const Engine::Slot& s = m.engine().GetSlot(slot);
      ASSERT_EQ(s.instances.count, 2 * pairs);
      if (position >= int32_t(order.size())) {
        // No effect there: the slot keeps its effect and the position.
        EXPECT_EQ(s.type.load(), 1) << slot << " " << position;
        EXPECT_EQ(m.Param(104 + slot).Value(), 1.0);
        continue;
      }
      const int32_t id = order[size_t(position)];
      EXPECT_EQ(s.type.load(), id);
      for (int32_t p = 0; p < pairs; ++p) {
        const DSPShell* left = s.instances.items[size_t(2 * p)].get();
        const DSPShell* right = s.instances.items[size_t(2 * p + 1)].get();
        ASSERT_EQ(left != nullptr, id != 0);
        ASSERT_EQ(right != nullptr, id != 0);
        if (!left) continue;
        EXPECT_EQ(typeid(*left), typeid(*right));
        const bool onePolarity = id == 22 || id == 56 || id == 57;
        EXPECT_EQ(left->polarity, 1.0);
        EXPECT_EQ(right->polarity, onePolarity ? 1.0 : -1.0) << id;
        // Only the first pair follows the switch.
        EXPECT_EQ(left->bypass.load(), p == 0 ? 1 : 0) << id;  // FXOn is off
        if (id == 2) {
          // Each right instance follows the left one of its own pair.
          EXPECT_TRUE(static_cast<const RingMod*>(right)->Synced());
          EXPECT_EQ(s.instances.items[size_t(2 * p)].use_count(), 2);
        }
      }
    }
  }
}

TEST(HandlerSlots, PickingResetsTheSlotAndOffEmptiesIt) {
  Handled m;
  Pick(m, kPost2, 16);  // PEAK
  EXPECT_EQ(m.Param(ValueIndex(kPost2, 0)).Value(), 50.0);  // its defaults
  EXPECT_EQ(m.Param(ValueIndex(kPost2, 4)).Value(), 100.0);
  m.Set(DepthIndex(kPost2, 1), 80);
  m.Set(SourceIndex(kPost2, 1), 2);
  m.Set(296 + kPost2, 1);
  EXPECT_EQ(m.engine().GetSlot(kPost2).on.load(), 1);

  m.port.Clear();
  Pick(m, kPost2, 0);  // OFF
  const Engine::Slot& s = m.engine().GetSlot(kPost2);
  EXPECT_EQ(s.instances.count, 32);
  for (int32_t i = 0; i < 32; ++i) EXPECT_EQ(s.instances.items[size_t(i)], nullptr);
  EXPECT_EQ(m.Param(296 + kPost2).Value(), 0.0);  // switched off as a user edit
  EXPECT_EQ(s.on.load(), 0);
  for (int32_t k = 0; k < 5; ++k) {
    EXPECT_EQ(m.Param(ValueIndex(kPost2, k)).Value(), 0.0);
    EXPECT_EQ(m.Param(DepthIndex(kPost2, k)).Value(), 0.0);
    EXPECT_EQ(m.Param(SourceIndex(kPost2, k)).Value(), 0.0);
    EXPECT_EQ(s.paramDepth[size_t(k)].load(), 0.0);
  }
  EXPECT_TRUE(m.port.Saw("grey-reason slot-on(9,0,0) 64 1"));
  EXPECT_TRUE(m.port.Saw("grey-reason slot-on(9,1,0) 64 1"));
  EXPECT_TRUE(m.port.Saw("hide-picker 9"));
  EXPECT_EQ(m.port.Last("readout"), ReadoutLine(kLine2, "", "", ""));

  // The switch of an empty slot falls back to off at once.
  m.Set(296 + kPost2, 1);
  EXPECT_EQ(m.Param(296 + kPost2).Value(), 0.0);
}

// A host's automation of a type changes the slot only after the user picked
// in it; the effect the slot holds is not compared.
TEST(HandlerSlots, RebuildGate) {
  Handled m;
  m.Set(113, 16);
  EXPECT_EQ(m.engine().GetSlot(kPost2).type.load(), 0);
  EXPECT_EQ(m.Param(113).Value(), 16.0);
  m.plug->SetSlotPicked(kPost2, true);
  m.Set(113, 16);
  EXPECT_EQ(m.engine().GetSlot(kPost2).type.load(), 33);
  const DSPShell* before = m.engine().GetSlot(kPost2).instances.items[0].get();
  m.Set(SourceIndex(kPost2, 0), 1);
  m.Set(113, 16);  // the same effect again: new objects, defaults pushed
  EXPECT_NE(m.engine().GetSlot(kPost2).instances.items[0].get(), before);
  EXPECT_EQ(m.Param(SourceIndex(kPost2, 0)).Value(), 0.0);
}

// A restore rebuilds every slot from the block's positions and keeps the
// block's parameter values; old blocks' positions move to today's lists.
TEST(HandlerSlots, RestoresRebuildWithoutDefaults) {
  Handled m;
  TestBlock block;
  block.values = DefaultValues(*m.plug);
  block.values[104] = 14;  // HP/LP 24dB
  block.values[ValueIndex(kPre1, 0)] = 12.5;
  block.values[296] = 1;
  ASSERT_GT(m.Restore(BlockBytes(block)), 0);
  EXPECT_EQ(m.engine().GetSlot(kPre1).type.load(), 30);
  EXPECT_EQ(m.engine().GetSlot(kPre1).instances.items[0]->bypass.load(), 0);
  EXPECT_EQ(m.Param(ValueIndex(kPre1, 0)).Value(), 12.5);

  struct Case {
    int32_t version, index;
    double stored;
    int32_t effectId;
  };
  const Case cases[] = {{0x10160, 108, 13, 37}, {0x10161, 108, 13, 57}, {0x1015F, 104, 18, 34}, {0x1015F, 104, 24, 0}};
  for (const Case& c : cases) {
    Handled old;
    TestBlock b;
    b.version = c.version;
    b.values = DefaultValues(*old.plug);
    b.values[size_t(c.index)] = c.stored;
    ASSERT_GT(old.Restore(BlockBytes(b)), 0);
    EXPECT_EQ(old.engine().GetSlot(c.index - 104).type.load(), c.effectId) << std::hex << c.version;
  }
}

TEST(HandlerSlots, DepthsSourcesAndTheirReadouts) {
  Handled m;
  Pick(m, kPre1, 1);  // FREQ SHIFT
  m.Edit(128, 50);
  EXPECT_EQ(m.engine().GetSlot(kPre1).paramDepth[0].load(), 0.125);
  EXPECT_EQ(m.Readout(), ReadoutLine(kLine1, " PR", "FREQ SHIFT MOD", "12.50 %"));
  EXPECT_EQ(m.port.Last("caption"), "caption slot-caption(0,0,0) \"12.50 %\" 3528 \"FREQ\"");

  // A source on the fifth parameter of a COMB reaches all 32 objects but not
  // the mix; on a FREQ SHIFT it also modulates the mix.
  Pick(m, kPost2, 20);
  m.Set(293, 3);
  const Engine::Slot& s = m.engine().GetSlot(kPost2);
  for (int32_t i = 0; i < 32; ++i) EXPECT_EQ(s.instances.items[size_t(i)]->source[4].load(), m.engine().ModBlock(3));
  EXPECT_EQ(s.wetMod.load(), nullptr);
  Pick(m, kPost2, 1);
  m.Set(293, 3);
  EXPECT_EQ(s.wetMod.load(), m.engine().ModBlock(3));

  // Back to OFF: the depth knob hides and the value is handled again.
  std::vector<HandlerCall> trace;
  SetHandlerTrace(&trace);
  m.port.Clear();
  m.Set(293, 0);
  SetHandlerTrace(nullptr);
  EXPECT_EQ(trace, (std::vector<HandlerCall>{{293, 0}, {269, 1}}));
  EXPECT_TRUE(m.port.Saw("hide-reason slot-depth(9,4,0) 2 1"));
  EXPECT_TRUE(m.port.Saw("mod-flag slot-remote(9,4,0) 0"));
  EXPECT_TRUE(m.port.With("readout").empty());  // a source has no header readout
}

TEST(HandlerSlots, ModeParametersReadAsWords) {
  struct Case {
    int32_t position;  // PRE/POST picker
    int32_t k;
    double value;
    const char* name;
    const char* word;
  };
  const Case cases[] = {
      {12, 0, 100, "SHAPE MODE", "ASYM2"}, {12, 0, 0, "SHAPE MODE", "SATURATE"}, {14, 3, 49.99, "FILTER MODE", "LP"},
      {14, 3, 50, "FILTER MODE", "HP"},    {13, 3, 100, "FILTER MODE", "BP2"},   {18, 3, 100, "LP SLOPE", "48db"},
  };
  for (const Case& c : cases) {
    Handled m;
    Pick(m, kPre1, c.position);
    m.Edit(ValueIndex(kPre1, c.k), c.value);
    EXPECT_EQ(m.Readout(), ReadoutLine(kLine1, " PR", c.name, c.word)) << c.word;
  }
  // A FEEDBACK slot's word, with the markers of its line and position.
  Handled fb;
  Pick(fb, 6, 11);  // MULTI 12dB in line 3's FEEDBACK slot
  fb.Edit(ValueIndex(6, 3), 0);
  EXPECT_EQ(fb.Readout(), ReadoutLine(kLine3, " FB", "FILTER MODE", "LP"));

  // A source shown on its caption with a word format names the source.
  Handled m;
  Pick(m, kPre1, 12);
  m.Edit(SourceIndex(kPre1, 0), 1);
  EXPECT_EQ(m.port.Last("caption"), "caption slot-caption(0,0,0) \"LFO1\" 3528 \"MODE\"");
}

// A tapped line's lanes give each tap its own value of one POST parameter.
class Lanes : public ::testing::Test {
 protected:
  void SetUp() override {
    m.Set(309, 3);  // line 2 TAPPED
    Pick(m, kPost2, 16);  // PEAK: parameter 3 is its centred band offset
    m.plug->SetReadoutParam(-1);
  }
  // The offset parameter 3 gives each object (bipolar: 2v - 1 squared, signed).
  double Offset(int32_t instance) {
    return m.engine().GetSlot(kPost2).instances.items[size_t(instance)]->offset.load();
  }
  Handled m;
};

TEST_F(Lanes, ExclusiveChoicesAndTheirRelease) {
  m.Set(369, 2);
  EXPECT_EQ(m.mapping().TapLane(0, 1).choice, 2);
  m.port.Clear();
  m.Set(373, 2);  // the other lane takes parameter 2: lane 0 switches off
  EXPECT_EQ(m.Param(369).Value(), 0.0);
  EXPECT_EQ(m.mapping().TapLane(0, 1).choice, 0);
  EXPECT_EQ(m.mapping().TapLane(1, 1).choice, 2);
  EXPECT_TRUE(m.port.Saw("grey-reason lane-steps(1,0,0) 256 1"));

  // Lane 0 on parameter 3: every tap mixes its step into the slot's value.
  m.Set(ValueIndex(kPost2, 2), 50);
  m.Set(576 + 16 + 5, 100);  // TapDelay2 Step6 FX P1
  m.Set(369, 3);
  EXPECT_TRUE(m.mapping().TapLane(0, 1).bipolar);
  EXPECT_NE(Offset(10), Offset(0));
  // Back to parameter 1: every object returns to the slot's own value.
  m.Set(369, 1);
  for (int32_t i = 0; i < 32; ++i) EXPECT_EQ(Offset(i), Offset(0)) << i;
  // Outside the tapped mode a choice is not taken.
  m.Set(309, 0);
  m.Set(369, 4);
  EXPECT_EQ(m.mapping().TapLane(0, 1).choice, 1);

  m.Set(381, 4);
  EXPECT_EQ(m.plug->TapQuantSteps(1, 4), 4);
  m.Set(381, 0);
  EXPECT_EQ(m.plug->TapQuantSteps(1, 4), 0);
}

TEST_F(Lanes, StepModulationOfTheLaneParameterPerTap) {
  m.Set(369, 2);
  m.plug->SetStepModMask(0, 1, 0b101);  // taps 1 and 3 have step modulation
  m.Set(SourceIndex(kPost2, 1), 4);
  const Engine::Slot& s = m.engine().GetSlot(kPost2);
  const double* plain = s.paramDepthNow[1].now.Address();
  const double* zero = m.engine().Context().ZeroModValue();
  for (int32_t tap = 0; tap < 16; ++tap) {
    const double* expected = tap == 0 || tap == 2 ? plain : zero;
    EXPECT_EQ(s.instances.items[size_t(2 * tap)]->depth[1].load(), expected) << tap;
    EXPECT_EQ(s.instances.items[size_t(2 * tap + 1)]->depth[1].load(), expected) << tap;
  }
  // Other parameters keep the slot's depth on every tap: as set where the
  // effect glides that depth itself, else the slot's glided one.
  m.Set(SourceIndex(kPost2, 0), 4);
  const auto& tap1 = s.instances.items[2];
  EXPECT_EQ(tap1->depth[0].load(),
            tap1->MovesOwnDepth(0) ? s.paramDepth[0].Address() : s.paramDepthNow[0].now.Address());
}

TEST_F(Lanes, StepReadoutsOfTheChosenParameter) {
  m.Set(369, 4);  // PEAK's gain
  m.Edit(576 + 16 + 2, 75);
  EXPECT_EQ(m.Readout(), ReadoutLine(kLine2, "", "PEAK GAIN STEP 3", "12.0 dB"));

  // A mode parameter's step reads as the mode of the mixed value.
  Handled w;
  w.Set(308, 3);
  Pick(w, 8, 14);  // HP/LP 24dB in line 1's POST slot; its parameter 4 is the mode
  w.Set(368, 4);
  w.Edit(576 + 2, 100);
  EXPECT_EQ(w.Readout(), ReadoutLine(kLine1, "", "FILTER MODE STEP 3", "HP"));
}

}  // namespace
