// The editor's buttons that are not bound to a parameter: the envelope
// listen switches and the LFO wave arrows, with or without an editor.
#include "model_fixture.h"

namespace {

TEST(ButtonActions, AtMostOneFollowerIsListenedTo) {
  Model m;
  Vellumtide& p = *m.plug;
  p.ToggleExclusivePair(1);
  EXPECT_TRUE(p.EnvListen(1));
  m.port.Clear();
  p.ToggleExclusivePair(0);  // ENV2 listened, ENV1 pressed
  EXPECT_TRUE(p.EnvListen(0));
  EXPECT_FALSE(p.EnvListen(1));
  EXPECT_EQ(m.port.TextsOf({"listen"}), std::vector<std::string>{"listen 1 off"});
  p.ToggleExclusivePair(0);  // ENV1 pressed again
  EXPECT_FALSE(p.EnvListen(0) || p.EnvListen(1));
  p.ToggleExclusivePair(2);  // no such switch
  EXPECT_FALSE(p.EnvListen(0) || p.EnvListen(1));
}

// Counts the host notifications of parameter changes.
class CountingVellumtide : public Vellumtide {
 public:
  using Vellumtide::Vellumtide;
  void NotifyHostParamValue(int32_t paramIdx, double normalised) override {
    notified.push_back(paramIdx);
    Vellumtide::NotifyHostParamValue(paramIdx, normalised);
  }
  std::vector<int32_t> notified;
};

TEST(ButtonActions, LfoArrowsStepTheWaveWithWrapAround) {
  RecordingEditorPort port;
  CountingVellumtide p(IPlugInstanceInfo{}, &port);
  struct Case {
    int32_t lfo;
    double from;
    bool up;
    double to;
  };
  const Case cases[] = {{2, 26, true, 0}, {0, 0, false, 26}, {1, 14, true, 15}, {3, 5, false, 4}};
  for (const Case& c : cases) {
    const int32_t index = 836 + c.lfo;
    p.GetParam(index)->SetValue(c.from);
    p.notified.clear();
    port.Clear();
    p.StepChoiceParam(c.lfo, c.up);
    EXPECT_EQ(p.GetParam(index)->Value(), c.to) << c.lfo;
    EXPECT_EQ(p.ReadoutParam(), index);
    EXPECT_EQ(p.notified, std::vector<int32_t>{index});
    EXPECT_EQ(port.TextsOf({"wave menu"}), std::vector<std::string>{"wave menu " + std::to_string(c.lfo) + " " +
                                                      std::to_string(c.to / 26.0)});
  }
  // Without an editor the step is the same edit.
  Vellumtide headless(IPlugInstanceInfo{});
  headless.StepChoiceParam(1, false);
  EXPECT_EQ(headless.GetParam(837)->Value(), 26.0);
}

}  // namespace
