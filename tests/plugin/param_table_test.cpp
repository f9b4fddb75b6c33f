// The parameter table as the host and the presets see it: the full
// definition listing against a golden file transcribed from the design
// tables, kind counts, preset keys and a few definitions by name.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>

#include "framework/ieffect_au.h"
#include "plugin/lfo_waves.h"
#include "plugin/params/define_params.h"
#include "plugin/params/param_index.h"

namespace {

// A framework instance with the plug-in's neutral parameters, defined.
struct DefinedTable {
  // The members exist before this body runs, so the definitions go into a finished plug, and keys
  // receives one preset key per parameter index.
  DefinedTable() : plug(IPlugInstanceInfo{}, pidx::kCount, 0, "2-2", "t", "", "m", 1, 2, 3, 0) {
    keys = DefineAllParams(plug, waves.Names());
  }
  // Declared ahead of plug, so it is built before plug and destroyed after it; keep that order.
  LfoWaveList waves;
  IEffectAU plug;
  std::vector<std::string> keys;
};

// Ten significant digits without trailing zeros: 0.5 gives "0.5" and 20000 gives "20000". Another
// format would change the listing's text and break the match with the golden file.
std::string Number(double v) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.10g", v);
  return buf;
}

const char* KindName(int32_t type) {
  switch (type) {
    case IParam::kTypeBool: return "boolean";
    case IParam::kTypeInt: return "integer";
    case IParam::kTypeEnum: return "enumerated";
    case IParam::kTypeDouble: return "continuous";
    default: return "untyped";
  }
}

// One line per parameter in index order. The golden comparison is byte for byte, so each separator
// and space here is part of the expected text.
std::string Listing(const IEffectBase& plug) {
  std::ostringstream out;
  for (int32_t i = 0; i < plug.NParams(); ++i) {
    const IParam& p = *plug.GetParam(i);
    std::string line = std::to_string(i) + " | " + p.mName + " | " + KindName(p.mType) + " | " + Number(p.mMin) +
                       ".." + Number(p.mMax) + " | " + Number(p.mDefault) + " | " + Number(p.mStep) + " | \"" +
                       p.mLabel + "\" | " + Number(p.mShape) + " | " + std::to_string(p.mDisplayPrecision) + " | " +
                       (p.mCanAutomate ? "A" : "") + (p.mIsMeta ? "M" : "") + (p.mNegateDisplay ? "N" : "") + " |";
    // Display texts follow the last bar as value:"text"; a parameter with none ends its line at
    // that bar.
    for (int32_t t = 0; t < p.DisplayTextCount(); ++t)
      line += " " + std::to_string(p.DisplayTextAt(t).value) + ":\"" + p.DisplayTextAt(t).text + "\"";
    out << line << "\n";
  }
  return out.str();
}

TEST(ParamTable, ListingMatchesTheGoldenFile) {
  DefinedTable t;
  const std::string listing = Listing(t.plug);
  const auto golden = std::filesystem::path(VT_PLUGIN_GOLDEN_DIR) / "param_table.txt";
  // Binary mode keeps line endings as stored, so the golden file needs plain "\n" endings to
  // match.
  std::ifstream in(golden, std::ios::binary);
  ASSERT_TRUE(in) << "missing " << golden;
  std::ostringstream expected;
  expected << in.rdbuf();
  if (listing != expected.str()) {
    // The failure message doesn't say which line differs; this copy can be diffed against the
    // golden file.
    std::ofstream(std::filesystem::path(::testing::TempDir()) / "param_table.txt") << listing;
    FAIL() << "listing differs; written to " << ::testing::TempDir() << "param_table.txt";
  }
}

TEST(ParamTable, KindCountsDefaultValuesAndPresetKeys) {
  DefinedTable t;
  std::map<int32_t, int32_t> kinds;
  for (int32_t i = 0; i < t.plug.NParams(); ++i) {
    const IParam& p = *t.plug.GetParam(i);
    // A kind missing from the expected map gets an entry of its own here, so an untyped parameter
    // fails the comparison too.
    ++kinds[p.mType];
    EXPECT_EQ(p.Value(), p.mDefault) << i;
  }
  EXPECT_EQ(kinds, (std::map<int32_t, int32_t>{{IParam::kTypeBool, 2},
                                               {IParam::kTypeInt, 76},
                                               {IParam::kTypeEnum, 263},
                                               {IParam::kTypeDouble, 754}}));

  // Stops the test on a wrong size, since the lookups below index keys unchecked.
  ASSERT_EQ(t.keys.size(), size_t(pidx::kCount));
  EXPECT_EQ(t.keys[44], "InputGain1");
  EXPECT_EQ(t.keys[761], "DelayL/RLink2");
  EXPECT_EQ(t.keys[864], "LFORate1");
  std::map<std::string, std::vector<int32_t>> owners;
  for (int32_t i = 0; i < pidx::kCount; ++i) owners[t.keys[size_t(i)]].push_back(i);
  std::vector<std::vector<int32_t>> shared;
  for (const auto& [key, indices] : owners)
    if (indices.size() > 1) shared.push_back(indices);
  // The map yields groups in key order; sorting puts them in index order, as in the expected list.
  std::sort(shared.begin(), shared.end());
  EXPECT_EQ(shared, (std::vector<std::vector<int32_t>>{
                        {1021, 1022}, {1029, 1030}, {1037, 1038}, {1041, 1042}, {1045, 1046}}));
  // Index 1022 has this key as well, being paired with 1021 above.
  EXPECT_EQ(t.keys[1021], "Logic3Source1Depth");
}

}  // namespace
