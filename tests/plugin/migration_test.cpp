// Values of state blocks saved by older versions, moved to today's meaning
// once, while the block is restored.
#include "model_fixture.h"

namespace {

// A restored block of `version` with the given values changed.
void RestoreWith(Model& m, int32_t version, std::initializer_list<std::pair<int32_t, double>> values,
                 int32_t readout = -1) {
  TestBlock s;
  s.version = version;
  s.readout = readout;
  s.values = DefaultValues(*m.plug);
  for (auto [i, v] : values) s.values[size_t(i)] = v;
  ASSERT_GT(m.Restore(BlockBytes(s)), 0);
  EXPECT_EQ(m.plug->LoadStateVersion(), 0);
}

TEST(Migration, EffectTypesInsertedSince) {
  struct Case {
    int32_t version;
    int32_t index;
    double stored;
    double restored;
  };
  const Case cases[] = {
      {0x10160, 108, 13, 14},  // FX1 FB
      {0x10161, 108, 13, 13},
      {0x10160, 108, 12, 12},
      {0x1015F, 104, 24, 24},  // FX1 PR: 25 for the handler, held to the range
      {0x1015F, 112, 18, 19},  // FX1 PO
      {0x10160, 104, 18, 18},
      {0x10200, 108, 13, 13},
  };
  for (const Case& c : cases) {
    Model m;
    RestoreWith(m, c.version, {{c.index, c.stored}});
    EXPECT_EQ(m.Param(c.index).Value(), c.restored) << std::hex << c.version << std::dec << " " << c.index;
  }
}

TEST(Migration, ReadoutParameterIsNotMigratedTwice) {
  Model m;
  RestoreWith(m, 0x1015F, {{104, 18}}, 104);
  EXPECT_EQ(m.Param(104).Value(), 19.0);
  EXPECT_EQ(m.plug->ReadoutParam(), 104);

  Model tapped;
  RestoreWith(tapped, 0x10100, {{309, 3}, {313, 6}}, 313);
  EXPECT_DOUBLE_EQ(tapped.Param(69).Value(), 35.0);  // scaled once, with the readout on its route
}

TEST(Migration, TappedLinesWithTheMixRouteFeedBackLess) {
  Model m;
  RestoreWith(m, 0x10100, {{309, 3}, {311, 3}, {313, 6}, {315, 6}, {312, 6}, {314, 5}, {71, 160}});
  EXPECT_EQ(m.Param(68).Value(), 50.0);  // route MIX, but not tapped
  EXPECT_DOUBLE_EQ(m.Param(69).Value(), 35.0);
  EXPECT_EQ(m.Param(70).Value(), 50.0);  // tapped is not set on line 3
  EXPECT_DOUBLE_EQ(m.Param(71).Value(), 112.0);
  EXPECT_TRUE(m.plug->LegacyTappedLine(1));
  EXPECT_FALSE(m.plug->LegacyTappedLine(0));

  Model current;
  RestoreWith(current, 0x10200, {{309, 3}, {313, 6}});
  EXPECT_EQ(current.Param(69).Value(), 50.0);
}

}  // namespace
