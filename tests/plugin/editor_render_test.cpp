// The editor of an instance opened through the component entry, with audio
// rendered between its ticks: the envelope followers' GATE controls follow
// the engine's input flags, the input meter follows a connected input, and
// the page and tab rows while a preset loads.
#include <gtest/gtest.h>

#include "gui/controls/bound_buttons.h"
#include "gui/controls/display_controls.h"
#include "gui/controls/knob_controls.h"
#include "gui/controls/text_menu_controls.h"
#include "open_unit.h"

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

// While a preset loads the page shown stays, but a request for page 2 still
// shows (and makes current) the step page it stands for; the tab rows are
// set to the page only then.
TEST(EditorRender, PageAndTabsWhileAPresetLoads) {
  OpenUnit u(44100.0);
  Vellumtide& p = *u.plug;
  VellumtideEditor& ed = p.Editor();
  p.ShowPage(12);
  p.ShowPage(5);
  ASSERT_EQ(p.CurrentPage(), 5);
  const double tabs = ed.mPageTabs->GetValue();
  p.ShowPage(3);
  EXPECT_EQ(p.CurrentPage(), 3);
  EXPECT_EQ(ed.mPageTabs->GetValue(), tabs);

  p.GetEngine().presetLoading.store(1);
  p.ShowPage(6);
  EXPECT_EQ(p.CurrentPage(), 3);
  EXPECT_EQ(ed.mModPageTabs->GetValue(), 1.0 / 3.0);
  p.ShowPage(2);
  EXPECT_EQ(p.CurrentPage(), 12);
  EXPECT_EQ(ed.mPageTabs->GetValue(), 0.5);
  p.GetEngine().presetLoading.store(0);
}

}  // namespace
