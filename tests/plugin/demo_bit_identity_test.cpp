// The demo state's output, bit for bit, through the render entry: four lines
// in the four delay modes (the tapped one with its taps on), slot effects,
// the master reverb and the limiter, at every processor level this machine
// has (the instance's own start-up chooses the level, on the machine presented
// as one of that level). A level the machine has but the references lack
// fails: the references are taken on a machine of the highest level, for
// every level. Changes meant only to make rendering faster must keep every
// digest; a deliberate change of the output retakes them all:
//   VT_UPDATE_GOLDEN=1 build/release/bin/test_plugin --gtest_filter='DemoBitIdentity*'
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "bit_digests.h"
#include "open_unit.h"
#include "vector/frame/dispatch.h"
#include "vector/kit/kit.h"
#include "vector/kit/level_cpu.h"

namespace {

// The demo's parameter settings (index, value), as scripts/demo-state makes
// them; the slot switches follow the effects, since an empty slot cannot be
// on. A host's change of an effect type builds the slot only once the user
// has picked in it (a fresh instance keeps the value alone), so the test
// picks in the demo's three slots first, as the demo's state restore
// rebuilds them: otherwise none of the slot effects would be heard.
constexpr std::pair<UInt32, float> kDemo[] = {
    {0, 1},     {1, 1},     {2, 1},     {3, 1},     {308, 0},   {309, 1},    {310, 2},    {311, 3},
    {56, -60},  {57, 60},   {58, -25},  {59, 25},   {68, 55},   {69, 40},    {70, 45},    {71, 35},
    {80, -6},   {81, -9},   {82, -8},   {83, -10},  {92, 40},   {93, 40},    {94, 40},    {95, 40},
    {104, 6},   {116, 60},  {152, 70},  {188, 20},  {224, 50},  {260, 100},  {109, 1},    {121, 55},
    {157, 0},   {193, 0},   {229, 50},  {265, 100}, {113, 20},  {125, 40},   {161, 60},   {197, 10},
    {233, 80},  {269, 50},  {1052, 2},  {1054, 60}, {1055, 30}, {1056, 20},  {1057, 50},  {1062, 80},
    {1063, 1},  {296, 1},   {301, 1},   {305, 1},
};
// And line 4's tap switches, which are no parameters (tap rows 6 and 7,
// its left and right taps; bit k is tap k + 1).
constexpr std::pair<int32_t, int32_t> kDemoTaps[] = {{6, 85}, {7, 170}};
// The slots the demo fills: line 1 PRE, line 2 FEEDBACK and line 2 POST.
constexpr int32_t kDemoSlots[] = {0, 5, 9};

TEST(DemoBitIdentityTest, DemoStateAtEveryLevelBothRatesAndBlockSizes) {
  struct Case {
    double rate;
    UInt32 block;
    uint64_t digest = 0;
  };
  DigestReferences refs(std::string(VT_PLUGIN_GOLDEN_DIR) + "/demo_digests.txt");
  for (int level = 0; level <= 4; ++level) {
    if (!vpkit::levelSupported(level)) continue;
    SCOPED_TRACE("level " + std::to_string(level));
    vpkit::MachineAtLevel machine(level);
    std::vector<Case> cases = {{44100.0, 1}, {44100.0, 512}, {96000.0, 1}, {96000.0, 512}};
    // Each instance is built here, at the level; the renderings are
    // independent and run side by side, which keeps the test's time short.
    std::vector<std::unique_ptr<OpenUnit>> units;
    for (const Case& c : cases) {
      units.push_back(std::make_unique<OpenUnit>(c.rate, TestInput::kNoise));
      ASSERT_EQ(vp::currentLevel(), level);
      for (int32_t slot : kDemoSlots) units.back()->plug->SetSlotPicked(slot, true);
      for (const auto& [index, value] : kDemo)
        ASSERT_EQ(AudioUnitSetParameter(units.back()->unit, index, kAUScopeGlobal, 0, value, 0), noErr) << index;
      for (const auto& [row, mask] : kDemoTaps) units.back()->plug->SetTapMask(row, mask);
      // A switch stays on only in a slot that holds its effect.
      for (int32_t slot : kDemoSlots) ASSERT_EQ(units.back()->plug->GetParam(296 + slot)->Value(), 1.0) << slot;
    }
    std::vector<std::thread> threads;
    for (size_t k = 0; k < cases.size(); ++k) {
      threads.emplace_back([&c = cases[k], &u = *units[k]] {
        BitDigest d;
        const UInt32 frames = UInt32(c.rate * 3.0);
        for (UInt32 done = 0; done < frames; done += c.block) {
          if (u.Render(c.block) != noErr) return;
          d.Add(u.left.data(), c.block);
          d.Add(u.right.data(), c.block);
        }
        c.digest = d.Value();
      });
    }
    for (std::thread& t : threads) t.join();
    for (const Case& c : cases)
      refs.Check("demo/" + std::to_string(int(c.rate)) + "/" + std::to_string(c.block), level, c.digest);
  }
}

}  // namespace
