// The per-tick refresh: meters, the level fader, timed labels, messages
// recorded by other threads, and port calls made off the editor's thread.
#include <cmath>
#include <thread>

#include "editor/meter_scale.h"
#include "editor_fixture.h"
#include "shared/attenuation.h"

namespace logictest {
namespace {

using TickTest = EditorLogicTest;

// A peak of 0.001 is -60 dB and still shows at about 6 % of the scale. NaN has to come out as 0,
// or it would carry on through later arithmetic on the level.
TEST(MeterScale, FullScaleAMillesimalPeakAndSilence) {
  EXPECT_EQ(MeterLevel(1.0), 1.0);
  EXPECT_NEAR(MeterLevel(0.001), 0.0587, 0.001);
  EXPECT_EQ(MeterLevel(0.0), 0.0);
  EXPECT_EQ(MeterLevel(std::nan("")), 0.0);
}

TEST_F(TickTest, LevelFaderSetsTheAttenuationAndShowsItForItsTime) {
  Instance& in = Open();
  VellumtideEditor& ed = in.Ed();
  in.Tick();
  // The fader is not linear in dB: halfway gives -4 dB, not the -6 dB midway between its ends.
  const struct {
    double knob;
    const char* text;
  } cases[] = {{0.5, "-4dB"}, {0.0, "-12dB"}, {1.0, "0dB"}};
  for (const auto& c : cases) {
    ed.mLevelKnob->SetValue(c.knob);
    ed.mLevelKnob->MarkChanged(false);
    in.Tick();
    EXPECT_EQ(in.Plug().Attenuation(), c.knob);
    EXPECT_DOUBLE_EQ(in.Plug().AttenuationGain(), AttenuationGain(AttenuationDb(c.knob)));
    EXPECT_EQ(Text(ed.mLevelLabel), c.text);
  }
  // At 44100 Hz a value stays up 110 ticks, then the caption returns.
  in.Tick(110);
  EXPECT_EQ(Text(ed.mLevelLabel), "0dB");
  EXPECT_TRUE(ed.mLevelLabel->mHighlighted);
  // The loop's last tick put "0dB" up and 110 more kept it, so this is the first tick that shows
  // the caption again.
  in.Tick();
  EXPECT_EQ(Text(ed.mLevelLabel), "ATT");
  EXPECT_FALSE(ed.mLevelLabel->mHighlighted);
}

TEST_F(TickTest, MessageRecordedElsewhereShowsAtTheNextTickOnce) {
  Instance& in = Open();
  VellumtideEditor& ed = in.Ed();
  in.Tick();
  // Joining at once means the message is already recorded when the label is checked: recording
  // alone shows nothing, the tick does.
  std::thread([&] { in.Plug().GetEngine().Context().PostMessage(1); }).join();
  EXPECT_TRUE(ed.mMessageLabel->mHidden);
  in.Tick();
  EXPECT_FALSE(ed.mMessageLabel->mHidden);
  EXPECT_EQ(Text(ed.mMessageLabel).substr(0, 15), "Could not alloc");
  ed.HideOverlay();
  // A further tick must not bring the message back, since the first one used it up.
  in.Tick();
  EXPECT_TRUE(ed.mMessageLabel->mHidden);
}

TEST_F(TickTest, PortCallsFromAnotherThreadWaitForTheTick) {
  Instance& in = Open();
  VellumtideEditor& ed = in.Ed();
  in.Tick();
  // The thread has ended before the checks, so labels still unchanged can only mean that the calls
  // are waiting for the tick.
  std::thread([&] {
    ed.ShowMessage(7);
    ed.SetTempoLabel(133);
    ed.ShowHeaderReadout("•", " PR", "FREQ SHIFT", "12.50 Hz");
  }).join();
  EXPECT_TRUE(ed.mMessageLabel->mHidden);
  EXPECT_EQ(Text(ed.mTempoLabel), "");
  in.Tick();
  EXPECT_FALSE(ed.mMessageLabel->mHidden);
  EXPECT_EQ(Text(ed.mTempoLabel), "133");
  EXPECT_EQ(Text(ed.mReadoutLabels[2]), "FREQ SHIFT");
  EXPECT_EQ(Text(ed.mReadoutLabels[3]), "12.50 Hz");
}

TEST_F(TickTest, FullMailboxRefreshesEveryControlFromTheModel) {
  Instance& in = Open();
  VellumtideEditor& ed = in.Ed();
  in.Tick();
  in.Edit(68, 40.0);
  // Taken after the edit, this is the knob position that belongs to 40.0, to be found again after
  // the flood of calls.
  const double shown = ed.mStripKnobs[0][2].value->GetValue();
  std::thread([&] {
    // Far more calls than the mailbox holds. Both 0.99 and theme 4 differ from what the model has,
    // so a stale call that won over the refresh would show.
    for (int i = 0; i < 5000; ++i) ed.ShowParamValue(68, 0.99);
    ed.ApplyTheme(4);
  }).join();
  in.Plug().SetColourTheme(5);
  in.Tick();
  // Lost calls do not count: the knob shows its parameter, the theme is
  // the model's.
  EXPECT_EQ(ed.mStripKnobs[0][2].value->GetValue(), shown);
  // Compares addresses, so the editor must use row 5 of the table itself.
  EXPECT_EQ(ed.ThemeColours().Pointer(0), &ColourThemeTable[5][0]);
}

}  // namespace
}  // namespace logictest
