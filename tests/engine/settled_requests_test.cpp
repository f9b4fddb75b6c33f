// A request made while nothing moves reaches the blocks. The blocks look at
// switches and modulation depths only where a setter has raised its word
// or something still moves, so each setter that can come while every
// line rests is tried here once everything has settled.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "engine_rig.h"

namespace {

struct Request {
  std::string name;
  std::function<void(Engine&)> make;
  std::function<bool(const Engine&)> taken;
};

TEST(SettledRequests, EveryRequestMadeWhileNothingMovesIsTaken) {
  const std::vector<Request> requests = {
      {"slot parameter depth", [](Engine& e) { e.SetSlotParamDepth(0, 1, 0.4); },
       [](const Engine& e) { return e.GetSlot(0).paramDepthNow[1].now == 0.4; }},
      {"slot parameter modulation", [](Engine& e) { e.SetSlotParamMod(4, 2, 1.0, 0.3); },
       [](const Engine& e) { return e.GetSlot(4).paramDepthNow[2].now == 0.3; }},
      {"delay position modulation", [](Engine& e) { e.SetDelayMod(0, 1, 1.0, 0.2); },
       [](const Engine& e) { return e.GetLine(0).delayModDepthNow[1].now == 0.2; }},
      {"delay time modulation", [](Engine& e) { e.SetDelayMod(0, 0, 1.0, 0.001); },
       [](const Engine& e) { return e.GetLine(0).delayTimeDepthNow[0].now == 0.001; }},
      {"feedback modulation", [](Engine& e) { e.SetFeedbackMod(0, 1.0, 0.25); },
       [](const Engine& e) { return e.GetLine(0).feedbackDepthNow.now == 0.25; }},
      {"global modulation depth", [](Engine& e) { e.SetLineModDepth(0, 7.0); },
       [](const Engine& e) { return e.GetLine(0).modDepthNow.now == 7.0; }},
      {"slot switch", [](Engine& e) { e.SetSlotOn(0, true); },
       [](const Engine& e) { return e.GetSlot(0).onInForce; }},
      {"line switch", [](Engine& e) { e.SetLineOn(1, true); },
       [](const Engine& e) { return e.GetLine(1).lineOnInForce; }},
      {"delay switch", [](Engine& e) { e.SetDelayOn(0, false); },
       [](const Engine& e) { return !e.GetLine(0).delayOnInForce; }},
      {"delay mode", [](Engine& e) { e.SetLineMode(0, 1.0); },
       [](const Engine& e) { return e.GetLine(0).modeInForce == 1; }},
  };
  for (const Request& r : requests) {
    EngineRig rig;
    rig.Set("setup=default");
    rig.Set("line1.pre.effect=31");
    rig.Silence(44100);
    ASSERT_FALSE(r.taken(*rig.engine)) << r.name;
    r.make(*rig.engine);
    rig.Silence(22050);
    EXPECT_TRUE(r.taken(*rig.engine)) << r.name;
  }
}

}  // namespace
