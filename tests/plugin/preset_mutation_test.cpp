// Seeded mutations of preset files loaded into one instance: the load
// always ends, every parameter stays in its range, and refused files change
// nothing. The seeds are also the fuzz target's corpus.
#include <random>

#include "preset_fixture.h"
#include "preset_read_properties.h"

namespace presettest {
namespace {

// The texts cover current and older versions, values the migration changes, a key that appears
// twice, numbers beyond float's range such as 1e40, and headers that are refused because the
// version is absent or negative. An empty body under a good header is a seed too.
std::vector<std::string> SeedFiles() {
  return {
      PresetText(14, "DelayTaps\n1 2 3 4 5 6 7 8 \nLastPage\n12\nStepFX\n1 2 3 4 \nStepMod\n1 2 3 4 5 6 7 8 \n\n"
                     "EParams:\nInputGain1 -20.5\nFeedback1 0.5\nLevel2 -6\nFX1PR 18\nLFORate1 250\nLFOSync1 3\n"
                     "Logic3Smooth 0\nLogic3Smooth 5\n"),
      PresetText(2, "StepMod\n1 2 4 8 0 0 0 0 0 0 0 0 0 0 16 1\nEParams:\nLFOFreqModDepth1 100\nLevel1 0\n"
                    "Timebase1 7\nTapTimebase2 9\nFX1FB 10\nLFOWave1 19\nDelayMode2 3\nDelayRoute2 6\nFeedback2 160\n"),
      PresetText(13, "EParams:\nFX2FB 13\nFX3PO 24\nLevel3 1e40\nLevel4 -1e-45\n"),
      PresetText(14, ""),
      "Vellumtide V. 1.2.0r14 PresetFile!\n",
      "Vellumtide V. 1.2.0r14 PresetFile!\nPresetVersion: -2\n",
      "Vellumtide\n",
  };
}

// Makes one random edit in place. An empty text is accepted: the overwrite and the erase then do
// nothing, and the other two cases work on position 0.
void Mutate(std::string& b, std::mt19937& rng) {
  // Words the format gives a meaning to, plus number texts at the edges: 2147483648 is one more
  // than an int32_t can hold.
  static const char* const kTokens[] = {" ", "\n", "-", ".", "e", "9", "EParams:", "StepMod", "DelayTaps",
                                        "LastPage", "StepFX", "PresetVersion:", "nan", "inf", "2147483648"};
  // Gives an index from 0 to n - 1, and 0 for n == 0, where the modulo would be undefined. Callers
  // pass size() + 1 where the end of the text is a valid position too.
  auto at = [&rng](size_t n) { return n ? size_t(rng() % n) : 0; };
  switch (rng() % 4) {
    case 0:
      if (!b.empty()) b[at(b.size())] = char(rng());
      break;
    case 1:
      b.insert(at(b.size() + 1), kTokens[rng() % std::size(kTokens)]);
      break;
    case 2:
      // Asks for 1 to 8 bytes; erase stops at the end of the text by itself.
      if (!b.empty()) b.erase(at(b.size()), 1 + rng() % 8);
      break;
    default:
      b = b.substr(0, at(b.size() + 1));
  }
}

TEST(PresetMutation, SeedsAndMutationsKeepTheInstanceSound) {
  PresetTree t;
  PresetModel m;
  const std::vector<std::string> seeds = SeedFiles();
  const fs::path dir(VT_PRESET_FUZZ_SEED_DIR);
  fs::create_directories(dir);
  for (size_t k = 0; k < seeds.size(); ++k) WriteBytes(dir / ("seed-" + std::to_string(k)), seeds[k]);

  // The size is passed along because a mutated text may hold zero bytes.
  auto check = [&m](const std::string& b) {
    return CheckPresetRead(*m.plug, reinterpret_cast<const uint8_t*>(b.data()), b.size());
  };
  // The unchanged seeds go first, so a failure here is not the work of a mutation.
  for (const std::string& s : seeds) ASSERT_EQ(check(s), "") << s;
  // The seed is fixed so that a failing round comes back on the next run. All rounds share one
  // instance, so each load starts from the values the previous one left.
  std::mt19937 rng(4321);
  for (int round = 0; round < 300; ++round) {
    std::string b = seeds[rng() % seeds.size()];
    for (int k = 1 + int(rng() % 3); k > 0; --k) Mutate(b, rng);
    ASSERT_EQ(check(b), "") << "round " << round << ":\n" << b;
  }
}

}  // namespace
}  // namespace presettest
