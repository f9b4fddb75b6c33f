// State blocks from a seeded mutation loop must keep the properties of
// CheckStateRead; the seed blocks are also written out as the corpus the
// fuzz target starts from.
#include <filesystem>
#include <fstream>
#include <limits>
#include <random>

#include "model_fixture.h"
#include "state_properties.h"

namespace {

// One block per version gate, truncated blocks, negative counts,
// out-of-range fields and NaN values.
std::vector<std::vector<uint8_t>> SeedBlocks(Vellumtide& plug) {
  std::vector<std::vector<uint8_t>> seeds;
  TestBlock base;
  base.values = DefaultValues(plug);
  base.name = "Seed";
  base.bank = "U:";
  base.key = "/User Presets/";
  base.checked = 1;
  for (int32_t version : {0x10201, 0x10200, 0x101FF, 0x10160, 0x1015F, 0x1015C, 0x1015B, 0x10101, 0x10100, 0x833,
                          0x832, 0x800}) {
    TestBlock s = base;
    s.version = version;
    s.values[309] = 3;  // a tapped line on the MIX route: migrated below 0x10200
    s.values[313] = 6;
    s.values[108] = 13;
    seeds.push_back(BlockBytes(s));
  }
  const std::vector<uint8_t> full = BlockBytes(base);
  for (size_t n : {size_t(0), size_t(3), size_t(30), size_t(121), full.size() - 8 * 600, full.size() - 1})
    seeds.emplace_back(full.begin(), full.begin() + long(n));
  TestBlock oldCut = base;
  oldCut.version = 0x10100;
  oldCut.values.resize(600);
  seeds.push_back(BlockBytes(oldCut));

  std::vector<uint8_t> negative = full;
  const int32_t minusOne = -1;
  std::memcpy(negative.data() + 20, &minusOne, 4);
  seeds.push_back(negative);

  TestBlock wild = base;
  wild.theme = 99;
  wild.page = 1000;
  wild.readout = 5000;
  wild.attenuation = std::numeric_limits<double>::quiet_NaN();
  wild.checked = -7;
  for (size_t i = 0; i < wild.values.size(); i += 7) wild.values[i] = std::numeric_limits<double>::quiet_NaN();
  for (size_t i = 3; i < wild.values.size(); i += 11) wild.values[i] = 1e300;
  seeds.push_back(BlockBytes(wild));
  return seeds;
}

// One mutation: flip bytes, overwrite a word with a boundary value, cut,
// insert or drop bytes.
void Mutate(std::vector<uint8_t>& b, std::mt19937& rng) {
  auto at = [&](size_t n) { return std::uniform_int_distribution<size_t>(0, n ? n - 1 : 0)(rng); };
  static const int32_t kWords[] = {0, -1, 1, 0x7fffffff, int32_t(0x80000000), 0x10200, 0x10201, 17, 18, 1095};
  switch (rng() % 5) {
    case 0:
      for (int k = 0; k < 4 && !b.empty(); ++k) b[at(b.size())] ^= uint8_t(1u << (rng() % 8));
      break;
    case 1:
      if (b.size() >= 4) {
        const int32_t w = kWords[rng() % std::size(kWords)];
        std::memcpy(b.data() + at(b.size() - 3), &w, 4);
      }
      break;
    case 2:
      b.resize(at(b.size() + 1));
      break;
    case 3:
      b.insert(b.begin() + long(at(b.size() + 1)), size_t(1 + rng() % 9), uint8_t(rng()));
      break;
    default:
      if (!b.empty()) {
        const size_t from = at(b.size());
        b.erase(b.begin() + long(from), b.begin() + long(std::min(b.size(), from + 1 + rng() % 9)));
      }
  }
}

TEST(StateMutation, SeedsAndMutationsKeepTheStateSound) {
  Vellumtide plug{IPlugInstanceInfo{}};
  const std::vector<std::vector<uint8_t>> seeds = SeedBlocks(plug);

  // The corpus the fuzz target starts from.
  const std::filesystem::path dir(VT_FUZZ_SEED_DIR);
  std::filesystem::create_directories(dir);
  for (size_t k = 0; k < seeds.size(); ++k)
    std::ofstream(dir / ("seed-" + std::to_string(k)), std::ios::binary)
        .write(reinterpret_cast<const char*>(seeds[k].data()), std::streamsize(seeds[k].size()));

  for (const auto& s : seeds) ASSERT_EQ(CheckStateRead(plug, s.data(), s.size()), "") << s.size() << " bytes";
  std::mt19937 rng(1234);
  for (int round = 0; round < 600; ++round) {
    std::vector<uint8_t> b = seeds[rng() % seeds.size()];
    for (int k = 1 + int(rng() % 3); k > 0; --k) Mutate(b, rng);
    ASSERT_EQ(CheckStateRead(plug, b.data(), b.size()), "") << "round " << round;
  }
}

}  // namespace
