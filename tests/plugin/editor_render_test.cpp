// The editor of an instance opened through the component entry, with audio
// rendered between its ticks: the envelope followers' GATE controls follow
// the engine's input flags, the input meter follows a connected input, and
// the page and tab rows a preset load brings.
#include <gtest/gtest.h>

#include "gui/controls/bound_buttons.h"
#include "gui/controls/display_controls.h"
#include "gui/controls/knob_controls.h"
#include "gui/controls/text_menu_controls.h"
#include "gui/igraphics_surface.h"
#include "open_unit.h"
#include "plugin/property_ids.h"
#include "preset_fixture.h"

namespace {

constexpr int32_t kEnvOn = 988;
constexpr int32_t kEnvMode = 990;
constexpr int32_t kEnvSource = 992;
constexpr int32_t kGate = 1;
constexpr int32_t kInMono = 0;
constexpr int32_t kSideChain = 15;

void Set(OpenUnit& u, int32_t param, float value) {
  ASSERT_EQ(AudioUnitSetParameter(u.unit, UInt32(param), kAUScopeGlobal, 0, value, 0), noErr);
}

void RenderAndTick(OpenUnit& u, int blocks) {
  for (int i = 0; i < blocks; ++i) {
    u.Render(512);
    u.plug->Editor().EditorTick();
  }
}

// The GATE controls of a follower: threshold and hold knobs with their
// labels, and the threshold marker.
std::vector<bool> GateControlsGreyed(VellumtideEditor& ed, int32_t follower) {
  const VellumtideEditor::EnvelopeFollower& f = ed.mEnvFollowers[size_t(follower)];
  return {f.knobs[4]->mGreyed, f.knobs[6]->mGreyed, f.captions[4]->mGreyed, f.captions[6]->mGreyed,
          f.secondMarker->mGreyed};
}

TEST(EditorRender, FollowerGateControlsFollowTheEnginesInputFlag) {
  OpenUnit u(44100.0, TestInput::kSquare);
  VellumtideEditor& ed = u.plug->Editor();
  const VellumtideEditor::EnvelopeFollower& f = ed.mEnvFollowers[0];
  const std::vector<bool> live(5, false), greyed(5, true);
  Set(u, kEnvOn, 1);
  Set(u, kEnvSource, kInMono);
  Set(u, kEnvMode, kGate);
  RenderAndTick(u, 8);
  u.plug->ShowPage(7);
  EXPECT_EQ(GateControlsGreyed(ed, 0), live);
  EXPECT_FALSE(f.secondMarker->mHidden);
  EXPECT_FALSE(f.levelBar->mGreyed);

  // No side chain is connected: the follower has no input.
  Set(u, kEnvSource, kSideChain);
  RenderAndTick(u, 8);
  u.plug->ShowPage(7);
  EXPECT_EQ(GateControlsGreyed(ed, 0), greyed);
  EXPECT_TRUE(f.levelBar->mGreyed);

  // FOLLOWER mode: greyed with an input too, and the marker hidden.
  Set(u, kEnvSource, kInMono);
  Set(u, kEnvMode, 0);
  RenderAndTick(u, 8);
  u.plug->ShowPage(7);
  EXPECT_EQ(GateControlsGreyed(ed, 0), greyed);
  EXPECT_TRUE(f.secondMarker->mHidden);
  EXPECT_FALSE(f.levelBar->mGreyed);

  // Switched off: no input in the engine.
  Set(u, kEnvMode, kGate);
  Set(u, kEnvOn, 0);
  RenderAndTick(u, 8);
  u.plug->ShowPage(7);
  EXPECT_EQ(GateControlsGreyed(ed, 0), greyed);
  EXPECT_TRUE(f.levelBar->mGreyed);
}

TEST(EditorRender, InputMeterMovesOnlyWhileTheInputIsConnected) {
  OpenUnit u(44100.0, TestInput::kSquare);
  IGuiControl* meter = u.plug->Editor().mInputMeter1;
  RenderAndTick(u, 20);
  const double fed = meter->GetValue();
  EXPECT_GT(fed, 0.5);
  // The host takes the input away: the meter keeps its last value rather
  // than falling as it would for silence.
  AURenderCallbackStruct none{nullptr, nullptr};
  ASSERT_EQ(AudioUnitSetProperty(u.unit, kAUPropertySetRenderCallback, kAUScopeInput, 0, &none, sizeof none), noErr);
  RenderAndTick(u, 20);
  EXPECT_EQ(meter->GetValue(), fed);
}

// A preset loaded as a host loads it shows the page it was saved on, though
// the user showed another, and lights that page's tab; one saved on a step
// page shows it as page 2's page, with page 2's tab lit.
TEST(EditorRender, APresetShowsItsPageAndLightsItsTab) {
  presettest::PresetTree tree;
  tree.File("User Presets/Gates.txt", presettest::PresetText(14, "LastPage\n6\nEParams:\n"));
  tree.File("User Presets/Steps.txt", presettest::PresetText(14, "LastPage\n12\nEParams:\nDelayMode1 3\n"));
  OpenUnit u(44100.0);
  Vellumtide& p = *u.plug;
  VellumtideEditor& ed = p.Editor();
  const auto load = [&u](const std::string& key) {
    ASSERT_EQ(AudioUnitSetProperty(u.unit, vtprop::kPresetLoad, kAUScopeGlobal, 0, key.data(), UInt32(key.size())),
              noErr);
  };
  const auto shown = [&ed](int32_t page) {
    const auto& list = *ed.PageList(page);
    return std::count_if(list.begin(), list.end(), [](const IGuiControl* c) { return !c->mHidden; });
  };
  // The user picks page 3 on the tab row.
  auto& g = static_cast<IGraphicsSurface&>(*p.GetGUI());
  const IRECT& row = ed.mPageTabs->mRECT;
  const MouseModifiers left{true};
  g.DispatchMouseDown(row.L + row.W() * 7 / 10, (row.T + row.B) / 2, &left);
  g.DispatchMouseUp(row.L + row.W() * 7 / 10, (row.T + row.B) / 2, &left);
  ASSERT_EQ(p.CurrentPage(), 3);
  const double tabs = ed.mPageTabs->GetValue();
  ASSERT_EQ(tabs, 0.75);

  load("/User Presets/Gates");
  EXPECT_EQ(p.CurrentPage(), 6);
  EXPECT_GT(shown(6), 0);
  EXPECT_EQ(shown(3), 0);
  EXPECT_EQ(ed.mModPageTabs->GetValue(), 1.0 / 3.0);
  EXPECT_EQ(ed.mPageTabs->GetValue(), tabs);

  load("/User Presets/Steps");
  EXPECT_EQ(p.CurrentPage(), 12);
  EXPECT_EQ(p.Page2Target(), 12);
  EXPECT_GT(shown(12), 0);
  EXPECT_EQ(shown(6), 0);
  EXPECT_EQ(ed.mPageTabs->GetValue(), 0.5);
  EXPECT_EQ(p.GetEngine().presetLoading.load(), 0);
}

}  // namespace
