// The demo state's output, bit for bit, through the render entry: four lines
// in the four delay modes (the tapped one with its taps on), slot effects,
// the master reverb and the limiter.
// Changes meant only to make rendering faster must keep every digest; a
// deliberate change of the output regenerates them (VT_UPDATE_GOLDEN=1).
// The instance chooses the processor level itself when it is built, so this
// rendering runs at the machine's level (the engine's own digests cover the
// others).
#include <gtest/gtest.h>

#include <string>
#include <utility>

#include "bit_digests.h"
#include "open_unit.h"
#include "vector/frame/dispatch.h"

namespace {

// The demo's parameter settings (index, value), as scripts/demo-state makes
// them; the slot switches follow the effects, since an empty slot cannot be
// on.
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

TEST(DemoBitIdentityTest, DemoStateAtBothRatesAndBlockSizes) {
  DigestReferences refs(std::string(VT_PLUGIN_GOLDEN_DIR) + "/demo_digests.txt");
  // References exist for the levels of the machines that recorded them.
  const int level = vp::currentLevel();
  if (!refs.Updating() && !refs.Has("demo/44100/1", level))
    GTEST_SKIP() << "no demo digests recorded at processor level " << level << " (VT_UPDATE_GOLDEN=1 records them)";
  for (double rate : {44100.0, 96000.0}) {
    for (UInt32 block : {1u, 512u}) {
      OpenUnit u(rate, TestInput::kNoise);
      for (const auto& [index, value] : kDemo)
        ASSERT_EQ(AudioUnitSetParameter(u.unit, index, kAUScopeGlobal, 0, value, 0), noErr) << index;
      for (const auto& [row, mask] : kDemoTaps) u.plug->SetTapMask(row, mask);
      BitDigest d;
      const UInt32 frames = UInt32(rate * 3.0);
      for (UInt32 done = 0; done < frames; done += block) {
        ASSERT_EQ(u.Render(block), noErr);
        d.Add(u.left.data(), block);
        d.Add(u.right.data(), block);
      }
      refs.Check("demo/" + std::to_string(int(rate)) + "/" + std::to_string(block), level, d.Value());
    }
  }
}

}  // namespace
